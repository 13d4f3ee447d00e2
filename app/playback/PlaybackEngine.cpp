/*
 * Plays a byte range of the timeline through a fixed set of buffers. Start opens the device and
 * queues the first buffers; Pump must then be called repeatedly to take back finished ones and
 * have FillBuffer refill them, until the range is read out and none is in flight. A null stream_
 * means that nothing is open. Positions and lengths are in bytes, 4 to a stereo frame.
 */
#include "app/playback/PlaybackEngine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

PlaybackEngine::PlaybackEngine(AudioBackend &backend, Reader reader)
    : backend_(backend), reader_(std::move(reader)), buffers_(kBufferCount) {
    // FillBuffer stays within kBufferBytes, so its resize need not allocate during playback.
    for (AudioBuffer &b : buffers_)
        b.data.reserve(kBufferBytes);
}

PlaybackEngine::~PlaybackEngine() {
    Stop();
}

// Positions 1, 2 and 3 give 1, 2 and 4. Position 0 would truncate to 0, so the result is held at 1
// or more.
int PlaybackEngine::SpeedDivisor(int position) {
    return std::max(1, static_cast<int>(std::pow(2.0, position - 1)));
}

// The gain at byte position q, from 0 to 1. With a fade-in of 4000 bytes ending at 4000, q = 1000
// leaves 3000 to go, so r is 0.75: the linear gain is 0.25, the exponential one about 0.0056.
// Where both fades overlap, their gains multiply.
double PlaybackEngine::FadeGain(const PlaybackRange &range, int64_t q) {
    double g = 1;
    if (range.fadeInLength > 0) {
        const int64_t a = std::min(range.fadeInEnd - q, range.fadeInLength);
        if (a > 0) {
            const double r = double(a) / double(range.fadeInLength);
            g = range.linearFades ? 1 - r : std::pow(0.001, r);
        }
    }
    if (range.fadeOutLength > 0 && range.fadeOutStart != INT64_MAX) {
        const int64_t b = std::min(q - range.fadeOutStart, range.fadeOutLength);
        if (b > 0) {
            const double r = double(b) / double(range.fadeOutLength);
            g *= range.linearFades ? 1 - r : std::pow(0.001, r);
        }
    }
    return g;
}

bool PlaybackEngine::Start(int device, int sampleRate, const PlaybackRange &range, ErrorObject &error) {
    Stop();
    range_ = range;
    // Whole frames only: a range from 0 to 1002 ends at 1000.
    range_.end -= (range_.end - range_.start) % 4;
    if (range_.end <= range_.start)
        return false;
    const AudioFormat format{GetDeviceRate(sampleRate), 2, 16};
    // A device still held by another program often frees within moments: wait a little between tries
    // instead of spinning, and give up after about a second. Any other failure is told at once.
    const int attempts = std::max(1, openAttempts);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // Cleared for each try, so that an earlier busy answer does not remain after a later
        // success.
        error = ErrorObject();
        stream_ = backend_.Open(AudioDirection::Output, device, format, error);
        if (stream_ || !backend_.WasLastOpenBusy())
            break;
        if (attempt + 1 < attempts)
            std::this_thread::sleep_for(std::chrono::milliseconds(openWaitMs));
    }
    if (!stream_)
        return false;
    readPosition_ = range_.start;
    spliceQueued_ = false;
    // The preview's cut lies outside the range: nothing to skip.
    if (range_.skipStart >= 0 && (range_.skipStart < range_.start || range_.skipStart > range_.end)) {
        // A negative skipStart switches the skip off in FillBuffer and in GetPlayPosition.
        range_.skipStart = range_.skipEnd = -1;
        range_.splice.clear();
    }
    queued_ = returned_ = inFlight_ = underruns_ = 0;
    bytesQueued_ = 0;
    // Queued before the stream starts, so that it has data at once. A short range runs out before
    // all buffers are used, which is no error.
    for (AudioBuffer &b : buffers_)
        if (!FillBuffer(b))
            break;
    playing_ = true;
    paused_ = false;
    stream_->Start();
    return true;
}

void PlaybackEngine::Shape(int16_t *values, int64_t frames, int64_t position) const {
    const bool fades = range_.fades && (range_.fadeInLength > 0 || range_.fadeOutLength > 0);
    double g = 1;
    for (int64_t f = 0; f < frames; ++f) {
        // The gain is worked out once every 20 frames and held in between, which spares a power
        // per frame.
        if (fades && f % 20 == 0)
            g = FadeGain(range_, position + f * 4);
        values[f * 2] = range_.leftOn ? static_cast<int16_t>(values[f * 2] * g) : int16_t(0);
        values[f * 2 + 1] = range_.rightOn ? static_cast<int16_t>(values[f * 2 + 1] * g) : int16_t(0);
    }
}

// Fills and queues one buffer from the read position. False means that the range is read out or
// the stream did not take the buffer.
bool PlaybackEngine::FillBuffer(AudioBuffer &buffer) {
    if (readPosition_ >= range_.end)
        return false;
    const bool atSkip = range_.skipStart >= 0 && readPosition_ == range_.skipStart;
    // The previewed cut sounds as its cross-fade, then playback goes on after it.
    const bool splice = atSkip && !spliceQueued_ && !range_.splice.empty();
    if (atSkip && !splice)
        readPosition_ = range_.skipEnd;
    int64_t length = std::min<int64_t>(SpliceBytes() / 4 * 4, kBufferBytes);
    if (!splice) {
        if (readPosition_ >= range_.end)
            return false;
        int64_t limit = range_.end;
        // Ends the buffer exactly at the cut, because the test for the skip above is an equality:
        // a read that ran across skipStart would never see it.
        if (range_.skipStart > readPosition_)
            limit = std::min(limit, range_.skipStart);
        length = std::min<int64_t>(limit - readPosition_, kBufferBytes);
        if (length <= 0)
            return false;
    }
    buffer.data.resize(static_cast<size_t>(length));
    auto *values = reinterpret_cast<int16_t *>(buffer.data.data());
    if (splice)
        std::copy_n(range_.splice.data(), length / 2, values);
    else
        reader_(range_.mode, values, readPosition_, length);
    Shape(values, length / 4, readPosition_);
    buffer.user = static_cast<intptr_t>(readPosition_);
    buffer.bytesDone = 0;
    buffer.aborted = false;
    if (!stream_->Queue(buffer))
        return false;
    // Moved on only after the buffer was queued. spliceQueued_ keeps the fade from being queued
    // twice, even if the cut is empty and the read position stays at skipStart.
    spliceQueued_ = spliceQueued_ || splice;
    readPosition_ = splice ? std::min(range_.end, range_.skipEnd) : readPosition_ + length;
    bytesQueued_ += length;
    ++queued_;
    ++inFlight_;
    return true;
}

bool PlaybackEngine::Pump() {
    if (!stream_)
        return false;
    for (AudioBuffer *done : stream_->TakeCompleted()) {
        ++returned_;
        --inFlight_;
        if (playing_ && !done->aborted)
            FillBuffer(*done);
    }
    if (playing_ && !paused_ && inFlight_ == 0 && readPosition_ < range_.end)
        ++underruns_;
    // Reading to the end is not enough: the stream is dropped only when the last queued buffer is
    // back, so that the tail is heard.
    if (playing_ && inFlight_ == 0 && readPosition_ >= range_.end) {
        playing_ = false;
        stream_.reset();
    }
    return playing_;
}

void PlaybackEngine::Pause(bool pause) {
    if (!stream_ || pause == paused_)
        return;
    if (pause)
        stream_->Pause();
    else
        stream_->Start();
    paused_ = pause;
}

void PlaybackEngine::Stop() {
    if (!stream_)
        return;
    playing_ = false;
    stream_->Reset();
    // The error and the returned buffers must be fetched before the stream is released below.
    stopError_ = stream_->GetResetError();
    for (AudioBuffer *done : stream_->TakeCompleted()) {
        (void)done;
        ++returned_;
        --inFlight_;
    }
    stream_.reset();
    paused_ = false;
}

int64_t PlaybackEngine::GetPlayPosition() const {
    if (!stream_)
        return range_.start;
    int64_t p = range_.start + stream_->GetFramesDone() * 4;
    // Past the previewed cut's splice the cursor jumps over what the cut takes out.
    if (range_.skipStart >= 0 && p >= range_.skipStart)
        p += range_.skipEnd - range_.skipStart - SpliceBytes();
    return p;
}
