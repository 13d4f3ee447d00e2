/*
 * Runs one recording from the device's filled buffers to a finished WAVE file. Poll takes the
 * buffers back and passes them to HandleBuffer, which measures levels, writes audio while
 * recording_ is set, and decides when to start or stop; the buttons mostly just flip the flags it
 * reads. Countdown, signal wait and automatic stop therefore advance only as buffers arrive. The
 * open input, the file header and the byte arithmetic all rest on rate_ and bits_, so these must
 * stay as they were when OpenInput ran. Finish ends the work in the order the file and streams
 * need.
 */
#include "app/record/RecordModel.h"

#include "foundation/Format.h"
#include "foundation/PathHelpers.h"
#include "foundation/Prompt.h"
#include "platform/File.h"
#include "settings/RecordOptions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace {

// Caps in bytes of audio, by sample depth. Both fit the unsigned 32-bit size fields WriteHeader
// fills. At 44100 Hz and 16 bits, 176400 bytes a second, the first allows 12173 seconds, or 202
// whole minutes.
constexpr int64_t kLimit16 = 2147418112;
constexpr int64_t kLimit24 = 3221159936;

// Lowest byte first, whatever the machine's own byte order: 44100 (0xAC44) in four bytes becomes
// 44 AC 00 00.
void PutLe(uint8_t *at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

int LocalSecondOfDay() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

// "h:" before the minutes from one hour on.
std::wstring HoursPrefix(int hours) {
    return hours > 0 ? Format(L"%d:", hours) : std::wstring();
}

} // namespace

RecordModel::RecordModel(AudioBackend &backend, RecordOptions &options, File &file, int inputDevice,
                         int outputDevice)
    : backend_(backend), options_(options), file_(file), inputDevice_(inputDevice),
      outputDevice_(outputDevice), preTrigger_(size_t(kPreTriggerBuffers) * 12288, 0),
      monitorRing_(kMonitorRingBytes, 0) {
    // An empty folder means the current directory. A failed query gives -1, which ComputeDiskLimit
    // takes as unknown rather than as a full disk.
    freeBytes = [](const std::wstring &folder) -> int64_t {
        std::error_code ec;
        const auto space = std::filesystem::space(ToFileSystemPath(folder.empty() ? L"." : folder), ec);
        return ec ? -1 : static_cast<int64_t>(space.available);
    };
    clock = LocalSecondOfDay;
    rate_ = options.RecordRate;
    bits_ = options.RecordBits == 24 ? 24 : 16;
    conversion_ = static_cast<int>(options.RecordConvertMode);
    ratio_ = options.RecordConvertRatio;
    duration_ = std::max(options.RecordTime, 1);
    SetMode(static_cast<int>(options.RecordMode));
}

// The streams must go before the buffers they were given. Left to the members' own destruction,
// which runs in reverse order of declaration, each buffer vector would be freed ahead of its
// stream.
RecordModel::~RecordModel() {
    SetMonitor(false);
    CloseInput();
}

void RecordModel::ProbeFormats() {
    for (int r = 0; r < 4; ++r) {
        supported_[r] = 0;
        for (const int bits : {16, 24})
            if (backend_.SupportsFormat(AudioDirection::Input, inputDevice_, {kRates[r], 2, bits}))
                supported_[r] |= bits == 16 ? 1 : 2;
    }
    const int wanted = options_.RecordBits == 24 ? 2 : 1;
    int index = -1;
    for (int r = 0; r < 4; ++r)
        if (kRates[r] == options_.RecordRate)
            index = r;
    // Depth wins over rate here: with 96000 Hz and 24 bits wanted, a device that takes 96000 only
    // at 16 bits but 44100 at both ends up at 44100 and 24 bits. The options are not written, so
    // the user's choice outlives a device that cannot meet it.
    if (index >= 0 && !(supported_[index] & wanted)) {
        for (int r = 0; r < 4; ++r)
            if (supported_[r]) {
                index = r;
                break;
            }
        if (supported_[index] & wanted)
            bits_ = wanted == 2 ? 24 : 16;
        else
            bits_ = supported_[index] == 1 ? 16 : 24;
    } else if (index >= 0) {
        bits_ = wanted == 2 ? 24 : 16;
    }
    if (index >= 0)
        rate_ = kRates[index];
}

std::wstring RecordModel::GetLostAudioText() const {
    return LostAudioText(lostFrames_ * 1000 / std::max(GetCaptureRate(), 1));
}

std::wstring RecordModel::LostAudioText(int64_t milliseconds) {
    return Format(L"%d ms of the recording %s lost: the program fell behind the sound card.", milliseconds,
                  ForCount(milliseconds, L"was", L"were"));
}

// The input runs slower than the rate written in the header, so playback at rate_ sounds faster
// than the source. Multiplying first keeps the integer division exact enough: 44100 * 45 / 78
// gives 25442.
int RecordModel::GetCaptureRate() const {
    if (conversion_ == static_cast<int>(RecordConversion::Convert7845))
        return rate_ * 45 / 78;
    if (conversion_ == static_cast<int>(RecordConversion::Custom))
        return static_cast<int>(rate_ * ratio_);
    return rate_;
}

// Format changes reach the device only through here, so call it again after changing rate, depth
// or conversion.
bool RecordModel::OpenInput() {
    CloseInput();
    error_.clear();
    ErrorObject error;
    input_ = backend_.Open(AudioDirection::Input, inputDevice_, {GetCaptureRate(), 2, bits_}, error);
    // The fallback sticks: inputDevice_ becomes -1, so later openings go straight to the default
    // device and do not ask again.
    if (!input_ && inputDevice_ >= 0) {
        // The remembered device is gone or refuses: the system's default stands in.
        ShowMessageBox(L"The Input Device is unavailable; using Sound Mapper instead.",
                       MB_OK | MB_ICONWARNING);
        inputDevice_ = -1;
        error = ErrorObject();
        input_ = backend_.Open(AudioDirection::Input, inputDevice_, {GetCaptureRate(), 2, bits_}, error);
    }
    if (!input_) {
        error_ = error.GetErrorText();
        return false;
    }
    const std::vector<AudioDeviceInfo> devices = backend_.ListDevices(AudioDirection::Input);
    const std::wstring name = inputDevice_ >= 0 && inputDevice_ < static_cast<int>(devices.size())
                                  ? devices[inputDevice_].name
                                  : std::wstring(kDefaultAudioDeviceName);
    deviceText_ = Format(L"Device: %s", name);
    // Sized in one step because the stream holds on to the queued elements; growing the vector
    // later would move them. The 200 buffers of 2048 frames cover about 9.3 seconds at 44100 Hz,
    // which is how long Poll may be held up before audio is lost.
    buffers_.assign(kInputBuffers, AudioBuffer());
    for (AudioBuffer &buffer : buffers_) {
        buffer.data.assign(static_cast<size_t>(GetBufferBytes()), 0);
        if (!input_->Queue(buffer)) {
            error_ = L"The input buffers could not be queued.";
            break;
        }
    }
    droppedSeen_ = 0;
    if (!input_->Start()) {
        error_ = L"The input device could not be started.";
        input_.reset();
        return false;
    }
    return true;
}

// Reset and TakeCompleted hand the buffers back before the stream is destroyed, and only then may
// their memory go. Audio filled since the last Poll is discarded.
void RecordModel::CloseInput() {
    if (input_) {
        input_->Reset();
        input_->TakeCompleted();
        input_.reset();
    }
    buffers_.clear();
    monitorWrite_ = 0;
}

int RecordModel::ComputeDiskLimit(std::wstring &message) {
    message.clear();
    const int64_t limit = bits_ == 24 ? kLimit24 : kLimit16;
    const int64_t free = freeBytes ? freeBytes(GetPathFolder(file_.GetPath())) : -1;
    int64_t available = limit;
    bool diskDecides = false;
    if (free >= 0) {
        // bits * rate / 4 is the bytes of one stereo second, so the factor 150 keeps ten minutes
        // of audio free. With 1,000,000,000 bytes free at 44100 Hz and 16 bits, 105,840,000 are
        // held back and 5068 seconds remain: 84 minutes, shown as 1hrs 24mins.
        const int64_t reserve = int64_t(bits_) * rate_ * 150;
        available = std::max<int64_t>(free - reserve, 0);
        if (available < limit)
            diskDecides = true;
        available = std::min(available, limit);
    }
    const int64_t seconds = available / (int64_t(bits_) * rate_ / 4);
    maxMinutes_ = static_cast<int>(seconds / 60);
    if (diskDecides)
        message = Format(L"Low Disk Space. Recording time will be limited to %dhrs %dmins", maxMinutes_ / 60,
                         maxMinutes_ % 60);
    // The duration is only ever lowered here; more free space on a later call does not bring back
    // a longer one.
    duration_ = std::min(duration_, maxMinutes_);
    return maxMinutes_;
}

// Picks the depth anew for the rate, so a depth chosen by the user has to be set after this call,
// not before.
void RecordModel::SetRate(int rate) {
    rate_ = rate;
    int index = 0;
    for (int r = 0; r < 4; ++r)
        if (kRates[r] == rate)
            index = r;
    bits_ = rate > 48000 && (supported_[index] & 2) ? 24 : 16;
    options_.RecordRate = rate_;
    options_.RecordBits = bits_;
}

// HandleBuffer splits the data by bits_, so an input still open at the other depth would be read
// with the wrong frame size until it is reopened.
void RecordModel::SetBits(int bits) {
    bits_ = bits == 24 ? 24 : 16;
    options_.RecordBits = bits_;
}

void RecordModel::SetConversion(int mode, float ratio) {
    conversion_ = mode;
    ratio_ = ratio;
    options_.RecordConvertMode = static_cast<RecordConversion>(mode);
    options_.RecordConvertRatio = ratio;
}

// Any mode other than Timed and Auto counts as manual, which leaves both flags off.
void RecordModel::SetMode(int mode) {
    if (recording_ || paused_)
        return;
    timed_ = mode == static_cast<int>(RecordStartMode::Timed);
    auto_ = mode == static_cast<int>(RecordStartMode::Auto);
    options_.RecordMode = static_cast<RecordStartMode>(mode);
}

RecordModel::Phase RecordModel::GetPhase() const {
    if (!input_)
        return Phase::NoDevice;
    if (recording_)
        return Phase::Recording;
    if (paused_)
        return Phase::Paused;
    if (countingDown_)
        return Phase::CountingDown;
    if (waiting_)
        return Phase::Waiting;
    return Phase::Idle;
}

// While paused, buffers are still drained and metered; only the writing stops, so continuing
// appends right after the last audio written.
bool RecordModel::OnRecord() {
    if (recording_) {
        recording_ = false;
        paused_ = true;
        return true;
    }
    if (paused_) {
        paused_ = false;
        recording_ = true;
        return true;
    }
    if (!input_)
        return false;
    if (haveRecording_ &&
        ShowMessageBox(L"Continuing will overwrite your existing recording",
                       MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2, L"Overwite Warning") != IDOK)
        return false;
    haveRecording_ = false;
    if (timed_ && delayed_) {
        countingDown_ = true;
        // Marks that no time has been worked out yet; GetStatusText leaves the digits off until
        // the first buffer replaces it.
        remaining_ = 0x7fffffff;
    } else if (auto_) {
        // Bars sink by just one pixel a buffer, so without this a loud sound from before the
        // button press could still trigger the recording.
        ClearPeak();
        waiting_ = true;
    } else {
        StartRecording();
    }
    return true;
}

void RecordModel::StartRecording() {
    recording_ = true;
    waiting_ = countingDown_ = peakReset_ = startNow_ = false;
    if (!timed_)
        duration_ = maxMinutes_ > 0 ? maxMinutes_ : duration_;
    bytesRecorded_ = 0;
    peak_ = kNoLevel;
    overload_[0] = overload_[1] = false;
    // Counted in units of two bytes, as HandleBuffer subtracts bytes / 2. One minute at 44100 Hz
    // and 16 bits is 5,292,000; each 8192-byte buffer takes 4096, so the count falls below zero,
    // and the recording ends, with the 1292nd.
    timedCountdown_ = int64_t(rate_) * duration_ * 60 / 8 * bits_;
    silenceCountdown_ = SilenceReset();
    lostFrames_ = 0;
    file_.SetLength(0);
    file_.Seek(0);
    WriteHeader(false);
    clearPeakPending_ = true;
    // Puts the sound from just before the trigger ahead of the recording: 20 buffers of 2048
    // frames, about 0.93 seconds at 44100 Hz. With the next slot at 5, the order is 5 to 19, then
    // 0 to 4.
    if (auto_) {
        // Oldest first: the store is a ring whose next slot holds the oldest buffer.
        const int count = PreTriggerCount();
        const size_t size = static_cast<size_t>(GetBufferBytes());
        for (int i = 0; i < count; ++i) {
            const int slot = (preTriggerNext_ + i) % count;
            file_.Write(preTrigger_.data() + size_t(slot) * size, size);
            bytesRecorded_ += static_cast<int64_t>(size);
        }
    }
}

// The first header only holds the place, as the sizes are unknown until Stop. It is written at the
// current position, so the caller seeks to 0 beforehand; the final one overwrites it in place and
// puts the position back at the end.
void RecordModel::WriteHeader(bool final) {
    uint8_t header[kHeaderBytes] = {};
    std::memcpy(header, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: the 44-byte header less 8 gives the 36 added
    // to the audio.
    PutLe(header + 4, final ? static_cast<uint32_t>(bytesRecorded_ + 36) : 110, 4);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    PutLe(header + 16, 16, 4);
    PutLe(header + 20, 1, 2);
    PutLe(header + 22, 2, 2);
    PutLe(header + 24, static_cast<uint32_t>(rate_), 4);
    PutLe(header + 28, static_cast<uint32_t>(rate_ * bits_ / 4), 4);
    PutLe(header + 32, static_cast<uint32_t>(bits_ / 4), 2);
    PutLe(header + 34, static_cast<uint32_t>(bits_), 2);
    std::memcpy(header + 36, "data", 4);
    PutLe(header + 40, final ? static_cast<uint32_t>(bytesRecorded_) : 0, 4);
    if (final) {
        const uint64_t end = file_.GetPosition();
        file_.Seek(0);
        file_.Write(header, kHeaderBytes);
        file_.Seek(end);
    } else {
        file_.Write(header, kHeaderBytes);
    }
}

void RecordModel::Stop() {
    if (recording_ || paused_) {
        recording_ = paused_ = false;
        haveRecording_ = true;
        WriteHeader(true);
    }
    countingDown_ = waiting_ = startNow_ = false;
}

// During a recording, clearing the mode flags disarms both stop checks in HandleBuffer, while the
// mode in the options stays. Before one, the start waits for the next buffer and the mode is kept,
// so a timed recording started early still ends after its duration.
void RecordModel::Override() {
    if (recording_ || paused_) {
        duration_ = maxMinutes_ > 0 ? maxMinutes_ : duration_;
        timed_ = auto_ = false;
        return;
    }
    if (countingDown_ || waiting_)
        startNow_ = true;
}

void RecordModel::ClearPeak() {
    clearPeakPending_ = true;
    overload_[0] = overload_[1] = false;
    // Outside a recording the peak stays, so the figure of the last take can still be read after
    // Stop.
    if (recording_) {
        peak_ = kNoLevel;
        peakReset_ = true;
    }
}

// Stop comes before CloseInput so that the header gets its final sizes.
bool RecordModel::Finish() {
    SetMonitor(false);
    if (recording_ || paused_ || countingDown_ || waiting_)
        Stop();
    CloseInput();
    return haveRecording_ && bytesRecorded_ > 0;
}

void RecordModel::Poll() {
    if (input_) {
        for (AudioBuffer *buffer : input_->TakeCompleted()) {
            if (!buffer->aborted)
                HandleBuffer(buffer->data.data(), buffer->bytesDone);
            // Requeueing cannot fail: every buffer taken back frees its place.
            (void)input_->Queue(*buffer);
        }
        if (input_) {
            const int64_t dropped = input_->GetFramesDropped();
            // The count seen moves on even when not recording, so that frames dropped while idle
            // are not charged to the next take.
            if (dropped > droppedSeen_) {
                if (recording_)
                    lostFrames_ += dropped - droppedSeen_;
                droppedSeen_ = dropped;
            }
        }
    }
    if (monitor_)
        FeedMonitor();
}

// Quiet signals use half the span between the extremes, which cancels a constant offset: 100 to
// 300 gives 100 and a level of -503, or -50.3 dB. The floor of 1 avoids the logarithm of zero and
// makes silence -903, still above kNoLevel. The cast drops the fraction, so a peak of 32400
// already reads 0 and counts as overload.
int RecordModel::LevelOf(int minimum, int maximum) {
    const int a = std::abs(maximum - minimum) / 2;
    const int value = a < 3000 ? a : std::max(std::abs(maximum), std::abs(minimum));
    const int v = std::max(value, 1);
    return static_cast<int>(200 * std::log10(v / 32768.0));
}

// Never less than 10 pixels, which is also what silence gives. UpdateMeter's thresholds are
// compared with these pixels, so the meter's width shifts the levels at which Auto starts and
// stops.
int RecordModel::LevelToPixel(int level, int width) {
    const int x = level <= -100 ? level + 430 : level * 10 / 3 + 630;
    return std::max(width * x / 640, 10);
}

void RecordModel::HandleBuffer(const uint8_t *data, size_t bytes) {
    const int sampleBytes = bits_ / 8;
    const size_t frameBytes = size_t(2 * sampleBytes);
    const size_t frames = bytes / frameBytes;
    int lo[2] = {32767, 32767}, hi[2] = {-32768, -32768};
    const bool everyFrame = rate_ <= 48000;
    for (size_t f = 0; f < frames; ++f) {
        const uint8_t *frame = data + f * frameBytes;
        int16_t values[2];
        for (int c = 0; c < 2; ++c) {
            // The upper two bytes of a 24-bit sample are its 16-bit value.
            const uint8_t *s = frame + c * sampleBytes + (sampleBytes - 2);
            values[c] = static_cast<int16_t>(s[0] | (s[1] << 8));
            lo[c] = std::min<int>(lo[c], values[c]);
            hi[c] = std::max<int>(hi[c], values[c]);
        }
        // Above 48 kHz every second frame is skipped, matching the halved rate at which SetMonitor
        // opens the output. The ring's size is a multiple of the 4-byte frame, so a copy never
        // runs past its end.
        if (monitor_ && (everyFrame || f % 2 == 0)) {
            std::memcpy(monitorRing_.data() + monitorWrite_, values, 4);
            monitorWrite_ = (monitorWrite_ + 4) % monitorRing_.size();
        }
    }
    // An empty buffer keeps the previous levels; its untouched start values would otherwise read
    // as full scale.
    for (int c = 0; c < 2 && frames > 0; ++c) {
        levels_[c] = LevelOf(lo[c], hi[c]);
        if (levels_[c] >= 0)
            overload_[c] = true;
    }

    if (recording_) {
        file_.Write(data, bytes);
        bytesRecorded_ += static_cast<int64_t>(bytes);
        for (int c = 0; c < 2; ++c)
            if (levels_[c] > peak_) {
                peak_ = levels_[c];
                // A position in bytes, taken after the whole buffer was added, so the peak's time
                // is accurate to one buffer.
                peakAt_ = bytesRecorded_;
            }
        if (timed_) {
            timedCountdown_ -= static_cast<int64_t>(bytes / 2);
            if (timedCountdown_ < 0) {
                UpdateMeter();
                Stop();
                return;
            }
        }
        if (auto_ && silenceCountdown_ < 0) {
            Stop();
            return;
        }
    }
    // Stored before startNow_ is checked. A buffer that trips the trigger sets the flag in
    // UpdateMeter; the next one is stored here, then StartRecording writes both from the ring, and
    // the one after goes straight to the file, without a gap.
    if (waiting_) {
        const int count = PreTriggerCount();
        const size_t size = static_cast<size_t>(GetBufferBytes());
        std::memcpy(preTrigger_.data() + size_t(preTriggerNext_) * size, data, std::min(bytes, size));
        preTriggerNext_ = (preTriggerNext_ + 1) % count;
    }
    if (countingDown_) {
        // A start time already past today means tomorrow: at 23:00 with a start at 01:00, 3600 -
        // 82800 + 86400 leaves 7200 seconds. The start needs an exact match, so a buffer must be
        // handled within that very second.
        int remaining = startSecond_ - clock();
        if (remaining < 0)
            remaining += 86400;
        remaining_ = remaining;
        if (remaining == 0) {
            countingDown_ = false;
            StartRecording();
        }
    }
    if (startNow_)
        StartRecording();
    UpdateMeter();
}

void RecordModel::UpdateMeter() {
    // Cleared before the new levels go in, so bars and marks restart from this buffer.
    if (clearPeakPending_) {
        bars_[0] = bars_[1] = peakMarks_[0] = peakMarks_[1] = 0;
        clearPeakPending_ = false;
    }
    for (int c = 0; c < 2; ++c) {
        const int pixel = LevelToPixel(levels_[c], meterWidth_);
        bars_[c] = std::max(pixel, bars_[c] - 1);
        peakMarks_[c] = std::max(peakMarks_[c], pixel);
    }
    if (auto_ && recording_) {
        // Both channels must be quiet. The count of 600 buffers lasts about 28 seconds at 44100
        // Hz, and one louder buffer starts it over. At the default width of 200, below 12 pixels
        // means -39.2 dB or less.
        if (bars_[0] < 12 && bars_[1] < 12)
            --silenceCountdown_;
        else
            silenceCountdown_ = SilenceReset();
    }
    // At a width of 200, more than 20 pixels takes a level of -36.2 dB or above, on either
    // channel.
    if (waiting_ && (bars_[0] > 20 || bars_[1] > 20))
        startNow_ = true;
}

std::wstring RecordModel::GetStatusText() const {
    switch (GetPhase()) {
    case Phase::NoDevice:
        return L"Status: No device selected";
    case Phase::Idle:
        return haveRecording_ ? L"Status: File Saved" : L"Status: Idle";
    case Phase::CountingDown:
        if (remaining_ == 0x7fffffff)
            return L" Status: Counting Down: ";
        return Format(L" Counting Down %02d:%02d:%02d ", remaining_ / 3600, remaining_ / 60 % 60,
                      remaining_ % 60);
    case Phase::Waiting:
        return L" Status: Waiting for signal: ";
    case Phase::Paused:
        return L"Status: Paused";
    case Phase::Recording:
        if (timed_ || auto_)
            return Format(L" Timed Recording: %d:%02d Hrs:Mins ", duration_ / 60, duration_ % 60);
        return L" Continuous Recording ";
    }
    return {};
}

std::wstring RecordModel::GetTimeText() const {
    const int64_t perSecond = int64_t(bits_) * rate_ / 4;
    const int64_t totalSeconds = bytesRecorded_ / std::max<int64_t>(perSecond, 1);
    const int seconds = static_cast<int>(totalSeconds % 60);
    const int minutes = static_cast<int>(bytesRecorded_ / std::max<int64_t>(int64_t(bits_) * rate_ * 15, 1));
    std::wstring text =
        Format(minutes >= 60 ? L"Time Recorded: %s%02d:%02d; " : L"Time Recorded: %s%d:%02d; ",
               HoursPrefix(minutes / 60), minutes % 60, seconds);
    // A begun minute is taken off whole and its rest shown as seconds. With 3 minutes set and 1:30
    // recorded, 3 - 1 - 1 leaves 1 and the seconds are 30; at exactly 1:00 the added 1 gives 2:00.
    const int left = std::max(duration_ - minutes - 1 + (seconds == 0 ? 1 : 0), 0);
    const int leftSeconds = seconds == 0 ? 0 : 60 - seconds;
    text += Format(left >= 60 ? L"\t\tTime Remaining: %s%02d:%02d" : L"\t\tTime Remaining: %s%d:%02d",
                   HoursPrefix(left / 60), left % 60, leftSeconds);
    if (!timed_)
        text += L" (max)";
    if (!recording_ && !paused_) {
        // The semicolon ends the recorded part, so cutting there drops the remaining time when
        // nothing is running.
        const size_t cut = text.find(L';');
        if (cut != std::wstring::npos)
            text.erase(cut);
    }
    return text;
}

std::wstring RecordModel::GetPeakText() const {
    if (peak_ == kNoLevel)
        return L"Peak Level: --- dB";
    const int64_t perSecond = std::max<int64_t>(int64_t(bits_) * rate_ / 4, 1);
    const int64_t at = peakAt_ / perSecond;
    std::wstring text = Format(L"Peak Level: %.1f dB at %02d:%02d", peak_ / 10.0, static_cast<int>(at / 60),
                               static_cast<int>(at % 60));
    if (peakReset_)
        text += L" (after manual reset)";
    return text;
}

bool RecordModel::SetMonitor(bool on) {
    if (!on) {
        if (monitor_) {
            monitor_->Reset();
            monitor_->TakeCompleted();
            monitor_.reset();
        }
        monitorBuffers_.clear();
        return true;
    }
    // A running monitor keeps the rate it was opened with; after a change of rate or conversion it
    // must be switched off and on again.
    if (monitor_)
        return true;
    int rate = rate_ <= 48000 ? rate_ : rate_ / 2;
    if (conversion_ == static_cast<int>(RecordConversion::Convert7845))
        rate = rate * 45 / 78;
    else if (conversion_ == static_cast<int>(RecordConversion::Custom))
        rate = static_cast<int>(rate * ratio_);
    ErrorObject error;
    monitor_ = backend_.Open(AudioDirection::Output, outputDevice_, {rate, 2, 16}, error);
    if (!monitor_) {
        error_ = error.GetErrorText();
        return false;
    }
    monitorRead_ = 0;
    // Silence until the first refill.
    monitorBuffers_.assign(kMonitorBuffers, AudioBuffer());
    // Nine buffers of 8192 bytes are about 0.42 seconds of silence at 44100 Hz, played before any
    // captured sound is heard.
    for (AudioBuffer &buffer : monitorBuffers_) {
        buffer.data.assign(kMonitorBufferBytes, 0);
        (void)monitor_->Queue(buffer);
    }
    monitor_->Start();
    return true;
}

void RecordModel::FeedMonitor() {
    for (AudioBuffer *buffer : monitor_->TakeCompleted()) {
        for (size_t done = 0; done < buffer->data.size();) {
            // Copies at most up to the ring's end, then goes on from its start. The caller makes
            // sure that monitor_ exists.
            const size_t n = std::min(buffer->data.size() - done, monitorRing_.size() - monitorRead_);
            std::memcpy(buffer->data.data() + done, monitorRing_.data() + monitorRead_, n);
            done += n;
            monitorRead_ = (monitorRead_ + n) % monitorRing_.size();
        }
        (void)monitor_->Queue(*buffer);
    }
}
