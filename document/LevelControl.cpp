// The document's level changes: Amplify, Normalise, Channel Balance, the batch's scaling and "Undo
// Volume Changes", and the cached peak that normalising and "Goto Max Sample" use.
//
// The working copy always holds the originals times the channel gains (plus corrections and
// filtering). A change of the gains therefore writes each sample that still equals its original times
// the old gains anew from the original times the new gains, so that a clipped sample comes back when
// the level is lowered again. Samples that corrections or filters changed are worked out again from the
// originals at the new gains, as restoring a session works them out.
#include "document/CPellar3Doc.h"

#include "audio/ExcludeBlockSamples.h"
#include "document/DocumentViews.h"
#include "foundation/Progress.h"
#include "foundation/Prompt.h"

#include <algorithm>
#include <cmath>

namespace {

// Position units per chunk of the walks over the data.
constexpr int64_t kChunk = 0x40000;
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

int64_t CPellar3Doc::ChangeGains(float left, float right, int64_t to, Progress *progress) {
    const float oldLeft = reader_.leftGain, oldRight = reader_.rightGain;
    const int channels = std::max<int>(reader_.GetFormat().channels, 1);
    const double ratio[2] = {oldLeft != 0.0f ? double(left) / oldLeft : 0.0,
                             oldRight != 0.0f ? double(right) / oldRight : 0.0};
    SampleBuffer work, before, after;
    for (int64_t c = start_; c < to; c += kChunk) {
        if (progress && progress->SetPosition(c))
            return c;
        const int64_t offset = reader_.PositionToOffset(c);
        const int64_t bytes = reader_.CountToBytes(std::min(kChunk, to - c));
        if (!reader_.ReadWorkSamples(offset, bytes, work, true) ||
            !reader_.ReadOriginalSamples(offset, bytes, before) ||
            !reader_.ReadOriginalSamples(offset, bytes, after)) {
            ShowReaderError();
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
        if (!reader_.WriteBackSamples(work)) {
            ShowReaderError();
            return c;
        }
        reader_.ReleasePagesBehind(offset);
    }
    reader_.leftGain = left;
    reader_.rightGain = right;
    return to;
}

void CPellar3Doc::RedoAtNewGains() {
    // Repairs and filters were worked out from the audio at the old gains: scaled, they would stay a
    // rounding step away from what a restore of the session works out at the new gains. A batch
    // saves no session and keeps its own filter values, so it keeps the scaled samples.
    if (!runningBatch_ && (HasCorrections() || filtered_))
        RedoRepairsAndFilters();
    else
        RebuildCorrectedSplices();
}

int CPellar3Doc::ApplyGains(float left, float right, bool cancellable, Progress *progress) {
    if (!IsUsableFactor(left) || !IsUsableFactor(right)) {
        ShowMessageBox(kNoLevelChange, MB_OK | MB_ICONWARNING);
        return 0;
    }
    const float oldLeft = reader_.leftGain, oldRight = reader_.rightGain;
    const int64_t end = GetDataEndPosition();
    if (progress)
        progress->SetRange(start_, end);
    const int64_t reached = ChangeGains(left, right, end, cancellable ? progress : nullptr);
    if (reached < end) {
        // A cancel (or a failure) leaves nothing half done: the chunks already changed go back to the
        // old gains, so the working copy stays the originals times one set of gains.
        reader_.leftGain = left;
        reader_.rightGain = right;
        ChangeGains(oldLeft, oldRight, reached, nullptr);
        reader_.leftGain = oldLeft;
        reader_.rightGain = oldRight;
        RedoAtNewGains();
        return 2;
    }
    RedoAtNewGains();
    SetModifiedFlag();
    if (progress)
        progress->NextTask();
    return 1;
}

int CPellar3Doc::Amplify(double factor, Progress *progress) {
    if (factor == 1.0)
        return 1;
    if (!IsUsableFactor(factor)) {
        ShowMessageBox(kNoLevelChange, MB_OK | MB_ICONWARNING);
        return 0;
    }
    return ScaleGains(factor, true, progress);
}

int CPellar3Doc::ScaleGains(double factor, bool cancellable, Progress *progress) {
    // The peak is carried along rather than searched for again.
    const int peak = peak_;
    const int result = ApplyGains(static_cast<float>(reader_.leftGain * factor),
                                  static_cast<float>(reader_.rightGain * factor), cancellable, progress);
    if (result == 1 && peak >= 0)
        peak_ = static_cast<int>(peak * factor);
    return result;
}

int CPellar3Doc::NormaliseTo(double levelDb, Progress *progress) {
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

bool CPellar3Doc::GetBalanceEstimate(double &factor, double &estimateDb) const {
    const double leftSum = (levelSum_ - levelDifference_) / 2.0;
    const double rightSum = (levelSum_ + levelDifference_) / 2.0;
    if (!(leftSum > 0.0) || !(rightSum > 0.0) || reader_.rightGain <= 0.0f || reader_.leftGain <= 0.0f) {
        ShowMessageBox(kSilentChannel, MB_OK | MB_ICONWARNING);
        return false;
    }
    factor = std::sqrt(leftSum / rightSum) * std::sqrt(double(reader_.leftGain) / reader_.rightGain);
    estimateDb = 40.0 * std::log10(factor);
    return true;
}

int CPellar3Doc::AdjustBalance(double d, bool remove, Progress *progress) {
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
        left = static_cast<float>(reader_.leftGain * leftFactor);
        right = static_cast<float>(reader_.rightGain * rightFactor);
    }
    if (progress)
        progress->SetTitle(remove ? L"Removing Normalisation and Channel Balance" : L"Adjusting Balance");
    const int result = ApplyGains(left, right, !remove, progress);
    ForgetPeak();
    return result;
}

int CPellar3Doc::OnUndoVolumeChanges() {
    if (ShowMessageBox(kUndoVolumeQuestion, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return 0;
    std::unique_ptr<Progress> progress =
        views_ ? views_->CreateProgressDialog(L"Removing Normalisation and Channel Balance") : nullptr;
    const int result = AdjustBalance(1.0, true, progress.get());
    if (views_)
        views_->UpdateAllViews();
    return result;
}

int CPellar3Doc::ScaleLevel(int levelDb, bool normalise, Progress *progress) {
    const int reference = normalise ? GetPeakLevel() : 32768;
    if (reference <= 0) {
        if (reference == 0 && progress)
            progress->ReportWarning(L"%s", std::wstring(kNothingToNormalise));
        return 0;
    }
    return ScaleGains(std::pow(10.0, levelDb / 20.0) * 32768.0 / reference, false, progress);
}

bool CPellar3Doc::IsPeakCandidate(int64_t p) const {
    for (const ExcludeBlock &block : excludeBlocks_)
        if (p >= block.start - block.splice && p <= block.end + block.splice)
            return false;
    if (tracks_.GetCount() <= 1)
        return true;
    if (p < tracks_[1].start)
        return false;
    for (int i = 1; i < tracks_.GetCount(); ++i)
        if (p > tracks_[i].start && p < tracks_[i].end)
            return true;
    return false;
}

int CPellar3Doc::FindMaxSample(Progress *progress) {
    if (peak_ >= 0) {
        MoveCursor(peakPosition_);
        return peak_;
    }
    const int channels = std::max<int>(reader_.GetFormat().channels, 1);
    const int bytes = reader_.GetFormat().bytesPerSample;
    int peak = 0;
    int64_t position = start_;
    SampleBuffer buffer;
    const int64_t end = GetDataEndPosition();
    if (progress)
        progress->SetRange(start_, end);
    for (int64_t c = start_; c < end; c += kChunk) {
        // A cancel leaves the peak unknown: a partial peak would make Normalise clip.
        if (scanned_ && progress && progress->SetPosition(c))
            return -1;
        const int64_t offset = reader_.PositionToOffset(c);
        if (!reader_.ReadWorkSamples(offset, reader_.CountToBytes(std::min(kChunk, end - c)), buffer,
                                     false)) {
            ShowReaderError();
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
    for (const ExcludeBlock &block : excludeBlocks_) {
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
    peak_ = std::min(peak, 32768);
    peakPosition_ = position;
    MoveCursor(peakPosition_);
    return peak_;
}

int CPellar3Doc::GetPeakLevel() {
    if (peak_ >= 0)
        return peak_;
    std::unique_ptr<Progress> progress =
        views_ ? views_->CreateProgressDialog(L"Finding Maximum Sample") : nullptr;
    return FindMaxSample(progress.get());
}
