// The level changes over the reader: see LevelControl.h.
#include "document/LevelControl.h"

#include "audio/ExcludeBlockSamples.h"
#include "audio/InputFileReader.h"
#include "document/DocumentViews.h"
#include "foundation/Progress.h"
#include "foundation/ProgressShare.h"
#include "foundation/Prompt.h"
#include "records/CTrackArray.h"
#include "records/ExcludeBlockArray.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Position units per chunk of the walks over the data.
constexpr int64_t kChunk = 0x40000;
// Where the repairs and filters are worked out again after the copy at the new gains, the copy takes
// this share of the bar: it only moves bytes, the others work on every sample.
constexpr int64_t kCopyShareDivisor = 5;
// A balance never takes the loudest sample beyond this.
constexpr double kBalanceCeiling = 32000.0;

constexpr const wchar_t *kUndoVolumeQuestion =
    L"Normalisation and Channel Balancing will be removed (if present). Really remove?";
constexpr const wchar_t *kNothingToNormalise =
    L"The recording is silent inside its tracks: there is no level to normalise to.";
constexpr const wchar_t *kSilentChannel =
    L"One channel of the recording is silent: the channels cannot be balanced.";
constexpr const wchar_t *kNoLevelChange = L"The level cannot be changed by this factor.";

// The sample in 16-bit terms for the peak: 8-bit as read, wider ones their top 16 bits, floats (held
// as value x 2^31) alike.
int To16(int sample, int bytesPerSample) {
    if (bytesPerSample <= 2)
        return sample;
    if (bytesPerSample == 3)
        return sample / 256;
    return sample / 65536;
}

bool IsUsableFactor(double factor) {
    return std::isfinite(factor) && factor > 0.0;
}

} // namespace

int64_t LevelControl::ChangeGains(float left, float right, int64_t to, Progress *progress) {
    const float oldLeft = c_.reader.leftGain, oldRight = c_.reader.rightGain;
    const int channels = std::max<int>(c_.reader.GetFormat().channels, 1);
    const double ratio[2] = {oldLeft != 0.0f ? double(left) / oldLeft : 0.0,
                             oldRight != 0.0f ? double(right) / oldRight : 0.0};
    SampleBuffer work, before, after;
    for (int64_t c = c_.dataStart(); c < to; c += kChunk) {
        if (progress && progress->SetPosition(c))
            return c;
        const int64_t offset = c_.reader.PositionToOffset(c);
        const int64_t bytes = c_.reader.CountToBytes(std::min(kChunk, to - c));
        if (!c_.reader.ReadWorkSamples(offset, bytes, work, true) ||
            !c_.reader.ReadOriginalSamples(offset, bytes, before) ||
            !c_.reader.ReadOriginalSamples(offset, bytes, after)) {
            c_.readerFailed();
            return c;
        }
        // The reader's own rule for originals times gains, so that untouched samples match exactly.
        before.ApplyGain(oldLeft, oldRight);
        after.ApplyGain(left, right);
        const int count = std::min({work.GetCount(), before.GetCount(), after.GetCount()});
        const double low = work.GetMinimum(), high = work.GetMaximum();
        for (int i = 0; i < count; ++i) {
            const int sample = work.GetSample(i);
            if (sample == before.GetSample(i)) {
                work.SetSample(i, after.GetSample(i));
            } else {
                const double scaled = std::round(double(sample) * ratio[channels == 2 ? i % 2 : 0]);
                work.SetSample(i, static_cast<int64_t>(std::clamp(scaled, low, high)));
            }
        }
        work.SetFileCount(count);
        if (!c_.reader.WriteBackSamples(work)) {
            c_.readerFailed();
            return c;
        }
        c_.reader.ReleasePagesBehind(offset);
    }
    c_.reader.leftGain = left;
    c_.reader.rightGain = right;
    return to;
}

int64_t LevelControl::CopyAtGains(float left, float right, Progress *progress) {
    InputFileReader &reader = c_.reader;
    reader.leftGain = left;
    reader.rightGain = right;
    const int64_t end = c_.dataEnd();
    for (int64_t c = c_.dataStart(); c < end; c += kChunk) {
        if (progress && progress->SetPosition(c))
            return c;
        const int64_t offset = reader.PositionToOffset(c);
        if (!reader.CopyOriginalToWork(offset, reader.CountToBytes(std::min(kChunk, end - c)))) {
            c_.readerFailed();
            return c;
        }
        reader.ReleasePagesBehind(offset);
    }
    // A part frame at the end of the data, which the restore copies too.
    const int64_t tail = reader.PositionToOffset(end);
    if (tail < reader.GetDataEnd() && !reader.CopyOriginalToWork(tail, reader.GetDataEnd() - tail)) {
        c_.readerFailed();
        return end - 1;
    }
    return end;
}

void LevelControl::Reset() {
    peak_ = -1;
    peakPosition_ = 0;
    // The sums belong to the recording scanned: a new one must not balance, or save, by the last one's.
    levelSum_ = 0;
    levelDifference_ = 0;
}

int LevelControl::ApplyGains(float left, float right, bool cancellable, Progress *progress) {
    if (!IsUsableFactor(left) || !IsUsableFactor(right)) {
        ShowMessageBox(kNoLevelChange, MB_OK | MB_ICONWARNING);
        return 0;
    }
    const float oldLeft = c_.reader.leftGain, oldRight = c_.reader.rightGain;
    const int64_t start = c_.dataStart(), end = c_.dataEnd();
    if (progress)
        progress->SetRange(start, end);
    Progress *walk = cancellable ? progress : nullptr;
    const bool redo = c_.redoesRepairs();
    // One bar over every pass: the copy at the new gains, then the repairs and filters worked out again.
    const int64_t copyEnd = redo ? start + (end - start) / kCopyShareDivisor : end;
    std::unique_ptr<ProgressShare> copyBar;
    if (progress && redo) {
        // A copy that may not be cancelled still moves the bar.
        if (cancellable)
            copyBar = std::make_unique<ProgressShare>(*progress, start, copyEnd);
        else
            copyBar = std::make_unique<ProgressPass>(*progress, start, copyEnd);
        copyBar->SetRange(start, end);
        walk = copyBar.get();
    }
    const int64_t reached = redo ? CopyAtGains(left, right, walk) : ChangeGains(left, right, end, walk);
    if (reached < end) {
        // A cancel (or a failure) leaves nothing half done: the chunks already changed go back to the
        // old gains, so the working copy stays the originals times one set of gains. After a copy the
        // document rebuilds the whole working copy at the old gains, repairs and filters with it.
        if (!redo) {
            c_.reader.leftGain = left;
            c_.reader.rightGain = right;
            ChangeGains(oldLeft, oldRight, reached, nullptr);
        }
        c_.reader.leftGain = oldLeft;
        c_.reader.rightGain = oldRight;
        c_.gainsChanged(false, nullptr);
        return 2;
    }
    if (progress && redo) {
        // Past the copy the change is made: the rest runs to its end, and the bar shows it.
        progress->EnableCancel(false);
        ProgressPass rest(*progress, copyEnd, end);
        c_.gainsChanged(true, &rest);
        progress->EnableCancel(true);
    } else {
        c_.gainsChanged(redo, nullptr);
    }
    c_.markModified();
    if (progress) {
        // The end is always shown: a change done within one refresh interval would leave the bar empty.
        (void)progress->SetPosition(end);
        progress->NextTask();
    }
    return 1;
}

int LevelControl::Amplify(double factor, Progress *progress) {
    if (factor == 1.0)
        return 1;
    if (!IsUsableFactor(factor)) {
        ShowMessageBox(kNoLevelChange, MB_OK | MB_ICONWARNING);
        return 0;
    }
    // The command's window says what is being done; a caller that planned its own steps keeps them,
    // and its choice of confirming a cancel.
    if (progress && progress->GetTaskCount() == 0)
        progress->AddTask(Format(L"Changing the level by %+.1f dB", 20.0 * std::log10(factor)),
                          progress->GetConfirmMode() == 1);
    return ScaleGains(factor, true, progress);
}

int LevelControl::ScaleGains(double factor, bool cancellable, Progress *progress) {
    // The peak is carried along rather than searched for again.
    const int peak = peak_;
    const int result = ApplyGains(static_cast<float>(c_.reader.leftGain * factor),
                                  static_cast<float>(c_.reader.rightGain * factor), cancellable, progress);
    if (result == 1 && peak >= 0)
        peak_ = static_cast<int>(peak * factor);
    return result;
}

int LevelControl::NormaliseTo(double levelDb, Progress *progress) {
    const int peak = GetPeakLevel();
    if (peak < 0)
        return 2;
    if (peak == 0) {
        // A factor of 0 would silence the recording and leave gains that cannot be undone.
        ShowMessageBox(kNothingToNormalise, MB_OK | MB_ICONWARNING);
        return 0;
    }
    return Amplify(std::pow(10.0, levelDb / 20.0) * 32768.0 / peak, progress);
}

bool LevelControl::GetBalanceEstimate(double &factor, double &estimateDb) const {
    const double leftSum = (levelSum_ - levelDifference_) / 2.0;
    const double rightSum = (levelSum_ + levelDifference_) / 2.0;
    if (!(leftSum > 0.0) || !(rightSum > 0.0) || c_.reader.rightGain <= 0.0f || c_.reader.leftGain <= 0.0f) {
        ShowMessageBox(kSilentChannel, MB_OK | MB_ICONWARNING);
        return false;
    }
    factor = std::sqrt(leftSum / rightSum) * std::sqrt(double(c_.reader.leftGain) / c_.reader.rightGain);
    estimateDb = 40.0 * std::log10(factor);
    return true;
}

int LevelControl::AdjustBalance(double d, bool remove, Progress *progress) {
    float left = 1.0f, right = 1.0f;
    if (!remove) {
        if (!IsUsableFactor(d)) {
            ShowMessageBox(kSilentChannel, MB_OK | MB_ICONWARNING);
            return 0;
        }
        double leftFactor = 1.0 / d, rightFactor = d;
        const int peak = FindMaxSample(progress);
        if (peak < 0)
            return 2;
        const double loudest = peak * std::max(leftFactor, rightFactor);
        if (peak > 0 && loudest > kBalanceCeiling) {
            leftFactor *= kBalanceCeiling / loudest;
            rightFactor *= kBalanceCeiling / loudest;
        }
        left = static_cast<float>(c_.reader.leftGain * leftFactor);
        right = static_cast<float>(c_.reader.rightGain * rightFactor);
    }
    if (progress)
        progress->SetTitle(remove ? L"Removing Normalisation and Channel Balance" : L"Adjusting Balance");
    const int result = ApplyGains(left, right, !remove, progress);
    ForgetPeak();
    return result;
}

int LevelControl::OnUndoVolumeChanges() {
    if (ShowMessageBox(kUndoVolumeQuestion, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return 0;
    std::unique_ptr<Progress> progress =
        c_.views() ? c_.views()->CreateProgressDialog(L"Removing Normalisation and Channel Balance")
                   : nullptr;
    const int result = AdjustBalance(1.0, true, progress.get());
    if (c_.views())
        c_.views()->Notify(change::ViewsUpdate{});
    return result;
}

int LevelControl::ScaleLevel(int levelDb, bool normalise, Progress *progress) {
    const int reference = normalise ? GetPeakLevel() : 32768;
    if (reference <= 0) {
        if (reference == 0 && progress)
            progress->ReportWarning(L"%s", std::wstring(kNothingToNormalise));
        return 0;
    }
    return ScaleGains(std::pow(10.0, levelDb / 20.0) * 32768.0 / reference, false, progress);
}

bool LevelControl::IsPeakCandidate(int64_t p) const {
    for (const ExcludeBlock &block : c_.cuts)
        if (p >= block.start - block.splice && p <= block.end + block.splice)
            return false;
    if (c_.tracks.GetCount() <= 1)
        return true;
    // The tracks lie on the spliced timeline, p on the file's: after a cut they part by the removed
    // length.
    const auto filePosition = [this](int64_t spliced) { return c_.cuts.SplicedToFilePosition(spliced); };
    if (p < filePosition(c_.tracks[1].start))
        return false;
    for (int i = 1; i < c_.tracks.GetCount(); ++i)
        if (p > filePosition(c_.tracks[i].start) && p < filePosition(c_.tracks[i].end))
            return true;
    return false;
}

int LevelControl::FindMaxSample(Progress *progress) {
    if (peak_ >= 0) {
        c_.showPeak(peakPosition_);
        return peak_;
    }
    const int channels = std::max<int>(c_.reader.GetFormat().channels, 1);
    const int bytes = c_.reader.GetFormat().bytesPerSample;
    int peak = 0;
    int64_t position = c_.dataStart();
    SampleBuffer buffer;
    const int64_t end = c_.dataEnd();
    if (progress)
        progress->SetRange(c_.dataStart(), end);
    for (int64_t c = c_.dataStart(); c < end; c += kChunk) {
        // A cancel leaves the peak unknown: a partial peak would make Normalise clip.
        if (c_.scanned() && progress && progress->SetPosition(c))
            return -1;
        const int64_t offset = c_.reader.PositionToOffset(c);
        if (!c_.reader.ReadWorkSamples(offset, c_.reader.CountToBytes(std::min(kChunk, end - c)), buffer,
                                       false)) {
            c_.readerFailed();
            return -1;
        }
        const int count = buffer.GetCount();
        for (int i = 0; i < count; ++i) {
            const int magnitude = std::abs(To16(buffer.GetSample(i), bytes));
            if (magnitude <= peak)
                continue;
            const int64_t p = c + int64_t(i / channels) * 4;
            if (IsPeakCandidate(p)) {
                peak = magnitude;
                position = p;
            }
        }
    }
    // The corrected joins of the cuts play in place of their blocks: their first halves count.
    for (const ExcludeBlock &block : c_.cuts) {
        const ExcludeBlockSamples *samples = block.GetSamples();
        if (!samples)
            continue;
        const SampleBuffer &join = samples->GetBuffer(AuditionCorrected);
        const int count = std::min(join.GetCount(), block.splice / 2);
        for (int i = 0; i < count; ++i) {
            const int magnitude = std::abs(To16(join.GetSample(i), bytes));
            if (magnitude > peak) {
                peak = magnitude;
                position = block.start - block.splice + 2 * int64_t(i);
            }
        }
    }
    // The end is always shown: the last chunk's start falls short of it.
    if (c_.scanned() && progress)
        (void)progress->SetPosition(end);
    peak_ = std::min(peak, 32768);
    peakPosition_ = position;
    c_.showPeak(peakPosition_);
    return peak_;
}

int LevelControl::GetPeakLevel() {
    if (peak_ >= 0)
        return peak_;
    std::unique_ptr<Progress> progress =
        c_.views() ? c_.views()->CreateProgressDialog(L"Finding Maximum Sample") : nullptr;
    // Its window says what it does from its first frame; a stop needs no question.
    if (progress)
        progress->AddTask(kFindPeakTask, false);
    return FindMaxSample(progress.get());
}
