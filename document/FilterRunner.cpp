// The document's filters: hiss and hum reduction against measured noise profiles, rumble, graphic and
// record-curve equalising and treble, written into the working copy and removed again by restoring the
// originals and re-applying the corrections; the noise profiles' ranges and measurements; the filter
// state's session form.
#include "document/CPellar3Doc.h"

#include "audio/ExcludeBlockSamples.h"
#include "document/DocumentSettings.h"
#include "document/DocumentViews.h"
#include "dsp/AudioProcessorFir.h"
#include "dsp/AudioProcessorNoiseReduction.h"
#include "dsp/FirFilter.h"
#include "foundation/ArchiveHelper.h"
#include "foundation/Progress.h"
#include "foundation/Prompt.h"
#include "settings/FilterOptions.h"
#include "settings/ScanOptions.h"

#include <algorithm>
#include <cstring>

namespace {

// The automatic profile's distances in position units: 0.4 s, 0.2 s and 0.1 s of 44.1 kHz stereo.
constexpr int64_t kFarFromSound = 70400;
constexpr int64_t kNearSound = 35200;
constexpr int64_t kHalfProfile = 17600;
constexpr int64_t kEndGuard = 2048;
// Measuring reads one transform of 4096 frames (0x4000 position units) a step.
constexpr int kProfileFrames = 4096;
constexpr int64_t kProfileStep = 0x4000;
// Each step of FindSoundEdge reads this many frames from its position.
constexpr int kEdgeFramesBefore = 256;
constexpr unsigned kUnreliableProfileNotice = 61449;
constexpr unsigned kUnreliableProfileWarning = 61453;
constexpr int64_t kWholeFile = 0xFFFFFFFF;

constexpr const wchar_t *kRemoveFilteringQuestion =
    L"All filtering will be removed and the unfiltered waveform will be restored.\nReally remove filtering?";
constexpr const wchar_t *kFilterCancelQuestion =
    L"Filtering will be removed and\nthe unfiltered wave will be restored.\nReally Cancel?";
constexpr const wchar_t *kProfileTooShort =
    L"The noise profile block is too short to be measured.\nSelect a block of at least 4096 samples.";

} // namespace

FilterOptions &CPellar3Doc::GetFilterSettings() {
    return settings_.GetFilterOptions();
}

bool CPellar3Doc::HasCorrections() const {
    // The end records, two per track entry and a temporary marker are no corrections.
    const int temp = IsTempMarkerCurrent() ? 1 : 0;
    return clicks_.GetCount() - 2 * trackList_.Tracks().GetCount() - temp >= 1;
}

void CPellar3Doc::GetProcessingRange(int64_t &start, int64_t &end) const {
    if (HasBlock()) {
        start = selection_.GetBlockStart();
        end = selection_.GetBlockEnd();
    } else {
        start = start_;
        end = GetDataEndPosition();
    }
}

void CPellar3Doc::RebuildCorrectedSplices() {
    // Cut blocks play a cross-faded join made from the working copy: after the audio around them
    // changed, the corrected join is built again.
    for (ExcludeBlock &block : cuts_.BlocksForChange())
        if (block.GetSamples())
            reader_.PrepareSpliceFade(block, AuditionCorrected);
}

void CPellar3Doc::RecoverUnfiltered(int64_t length, bool withCorrections, Progress *progress) {
    // Re-applying the corrections is part of the recovery: it is never cancelled.
    const int confirm = progress ? progress->SetConfirmCancel(0) : 0;
    if (!RestoreOriginal(length, progress))
        ShowReaderError();
    if (length == kWholeFile)
        filterState_.SetFiltered(false);
    if (withCorrections) {
        const int state = processingState_;
        ApplyCorrections(clicks_, nullptr);
        processingState_ = state;
        cancelMark_ = 0;
        if (progress)
            progress->NextTask();
    }
    RebuildCorrectedSplices();
    if (progress)
        progress->SetConfirmCancel(confirm);
}

void CPellar3Doc::RedoAtNewGains() {
    // Repairs and filters were worked out from the audio at the old gains: scaled, they would stay a
    // rounding step away from what a restore of the session works out at the new gains. A batch
    // saves no session and keeps its own filter values, so it keeps the scaled samples.
    if (!runningBatch_ && (HasCorrections() || filterState_.IsFiltered()))
        RedoRepairsAndFilters();
    else
        RebuildCorrectedSplices();
}

void CPellar3Doc::RedoRepairsAndFilters() {
    const bool filtered = filterState_.IsFiltered();
    const int state = processingState_;
    const AppliedFilters applied = filterState_.Applied();
    const FilterOptions filters = filterState_.GetFiltersAsApplied();
    RecoverUnfiltered(kWholeFile, HasCorrections(), nullptr);
    filterState_.Applied() = applied;
    if (filtered) {
        // A restore filters the whole recording, whatever block is selected now.
        const int64_t blockStart = selection_.GetBlockStart(), blockEnd = selection_.GetBlockEnd();
        selection_.SetBlockBounds(0, 0);
        const int treble = filters.TrebleEnabled ? filters.Treble : 0;
        if (RunFilterChain(filters, filters.GetActiveFilters() != 0, treble, nullptr) != 0) {
            RecoverUnfiltered(kWholeFile, HasCorrections(), nullptr);
            filterState_.Applied() = AppliedFilters();
        }
        selection_.SetBlockBounds(blockStart, blockEnd);
    }
    processingState_ = state;
}

int CPellar3Doc::ApplyFilters(int mode) {
    ForgetPeak();
    FilterOptions &settings = GetFilterSettings();
    NoiseProfile &first = filterState_.GetNoiseProfiles()[0];
    const bool humApplies = settings.HumEnabled && first.sourceStart != 0;
    const int hiss = settings.HissEnabled ? settings.HissSubtractValue : 0;
    const int treble = settings.TrebleEnabled ? settings.Treble : 0;
    const bool anyFilter = settings.GetActiveFilters() != 0;
    const bool replacing = filterState_.IsFiltered() && mode == FilterModeReplace;
    const bool corrections = HasCorrections();

    std::unique_ptr<Progress> progress = views_ ? views_->CreateProgressDialog(L"Applying Filters") : nullptr;
    if (progress) {
        progress->SetConfirmCancel(1);
        if (replacing) {
            progress->AddTask(L"Remove existing filters", true);
            if (corrections)
                progress->AddTask(L"Recover Corrections", true);
        }
        if (anyFilter) {
            progress->AddTask(settings.GetSummary() + L" Filter", true);
            progress->SetDefaultQuestion(kFilterCancelQuestion);
        }
        if (treble != 0)
            progress->AddTask(treble > 0 ? L"Treble Lift" : L"Treble Cut", true);
    }

    if (replacing)
        RecoverUnfiltered(kWholeFile, corrections, progress.get());

    AppliedFilters &applied = filterState_.Applied();
    applied.rumble = applied.rumble || settings.RumbleEnabled;
    applied.hum = applied.hum || humApplies;
    applied.hissPasses = std::min(applied.hissPasses + hiss, 3);
    applied.treble = std::clamp(applied.treble + treble, -6, 6);
    if (settings.GraphicEnabled && !settings.GraphicFilter.empty())
        applied.graphicProfileName = settings.GraphicFilter;

    const int64_t stop = RunFilterChain(settings, anyFilter, treble, progress.get());
    if (stop == 0) {
        SetModifiedFlag();
        if (views_)
            views_->UpdateAllViews();
        return 1;
    }

    if (progress) {
        ProgressTaskArray undo;
        undo.Add(L"Recover Waveform", false);
        if (corrections)
            undo.Add(L"Recover Corrections", false);
        progress->RestartAfterCancel(nullptr, undo);
    }
    const bool whole = corrections || filterState_.IsFiltered();
    RecoverUnfiltered(whole ? kWholeFile : stop - start_, corrections, progress.get());
    // What was filtered is gone again: the record of it too.
    filterState_.Applied() = AppliedFilters();
    SetModifiedFlag();
    if (views_)
        views_->UpdateAllViews();
    return 2;
}

int64_t CPellar3Doc::ApplyNoiseFilters(const FilterOptions &filters, int auditionMode, Progress *progress) {
    int64_t start = 0, end = 0;
    GetProcessingRange(start, end);
    filterState_.SetStopPosition(0);
    CaptureNoiseProfile(false, auditionMode);
    const NoiseProfile *second =
        filterState_.IsSecondProfileInUse() ? &filterState_.GetNoiseProfiles()[1] : nullptr;
    bool unreliable = filterState_.GetNoiseProfiles()[0].sourceStart != 0 &&
                      filterState_.GetNoiseProfiles()[0].verdict == NoiseProfile::MayHoldMusic;
    if (second && second->sourceStart != 0 && second->verdict == NoiseProfile::MayHoldMusic)
        unreliable = true;
    if (unreliable && progress)
        progress->ReportNotice(kUnreliableProfileNotice);
    processingState_ = StateProcessingAborted;
    filterState_.SetActiveFilters(filters.GetActiveFilters());
    if (scanOptions_)
        scanOptions_->Subtractor = filters.HissEnabled ? filters.HissSubtractValue : 0;

    AudioProcessorNoiseReduction processor(NoiseProfileBins, filters, &filterState_.GetNoiseProfiles()[0],
                                           second, reader_.GetFormat().sampleRate);
    PositionRange range{start, end};
    const int result = processor.Process(reader_, range, progress);
    if (result == 1) {
        processingState_ = StateReadyToSave;
        if (filters.HumEnabled)
            filterState_.Applied().hum = true;
        RebuildCorrectedSplices();
        return 0;
    }
    if (result == 0) {
        // A failed run counts as stopped at the end of its range, so that all of it is restored.
        ShowMessageBox(processor.GetErrorText(), MB_OK | MB_ICONERROR);
        filterState_.SetStopPosition(std::max<int64_t>(range.end, start_ + 4));
    } else {
        filterState_.SetStopPosition(std::max<int64_t>(processor.GetCancelPosition(), start_ + 4));
    }
    return filterState_.GetStopPosition();
}

int64_t CPellar3Doc::ApplyFir(const FirFilter &filter, Progress *progress) {
    int64_t start = 0, end = 0;
    GetProcessingRange(start, end);
    AudioProcessorFir processor(filter);
    PositionRange range{start, end};
    const int result = processor.Process(reader_, range, progress);
    RebuildCorrectedSplices();
    if (result == 1)
        return 0;
    if (result == 0) {
        ShowMessageBox(processor.GetErrorText(), MB_OK | MB_ICONERROR);
        return std::max<int64_t>(range.end, start_ + 4);
    }
    return std::max<int64_t>(processor.GetCancelPosition(), start_ + 4);
}

int64_t CPellar3Doc::ApplyTreble(int value, Progress *progress) {
    const FirFilterTreble filter(reader_.GetFormat().sampleRate, value);
    return ApplyFir(filter, progress);
}

bool CPellar3Doc::ReadRangeSamples(int64_t start, int64_t end, SampleBuffer &buffer) {
    return reader_.ReadWorkSamples(reader_.PositionToOffset(start), reader_.CountToBytes(end - start), buffer,
                                   true) != 0;
}

int64_t CPellar3Doc::ApplyFiltersToRange(int64_t start, int64_t end, const FilterOptions &filters,
                                         bool restoreFirst, Progress *progress) {
    start = std::max(start, start_);
    end = std::min(end, GetDataEndPosition());
    if (end <= start)
        return 0;
    if (restoreFirst) {
        const int64_t from = reader_.PositionToOffset(start);
        const int64_t to = reader_.PositionToOffset(end);
        if (!reader_.CopyOriginalToWork(from, to - from))
            ShowReaderError();
        else if (GetFilterSettings().Replace != FilterApplyMode::Replace)
            RepairRange(start, end, nullptr);
    }
    // The preview runs on the range as on a selected block.
    const int64_t savedStart = selection_.GetBlockStart(), savedEnd = selection_.GetBlockEnd();
    selection_.SetBlockBounds(start, end);
    int64_t result = 0;
    if (filters.GetActiveFilters() != 0)
        result = ApplyNoiseFilters(filters, AuditionOriginal, progress);
    if (result == 0 && filters.TrebleEnabled && filters.Treble != 0)
        result = ApplyTreble(filters.Treble, progress) != 0 ? -1 : 0;
    selection_.SetBlockBounds(savedStart, savedEnd);
    return result;
}

bool CPellar3Doc::OnRemoveFiltering() {
    if (ShowMessageBox(kRemoveFilteringQuestion, MB_OKCANCEL) != IDOK)
        return false;
    const bool corrections = HasCorrections();
    std::unique_ptr<Progress> progress = views_ ? views_->CreateProgressDialog(L"Remove Filtering") : nullptr;
    if (progress) {
        progress->SetConfirmCancel(1);
        progress->AddTask(L"Remove existing filters", true);
        if (corrections)
            progress->AddTask(L"Recover Corrections", true);
    }
    RecoverUnfiltered(kWholeFile, corrections, progress.get());
    ForgetPeak();
    SetModifiedFlag();
    if (views_)
        views_->UpdateAllViews();
    return true;
}

bool CPellar3Doc::CaptureNoiseProfile(bool fromBlock, int auditionMode) {
    NoiseProfile &first = filterState_.GetNoiseProfiles()[0];
    bool found = false;
    if (fromBlock) {
        if (!HasBlock())
            return false;
        first.sourceStart = selection_.GetBlockStart();
        first.sourceEnd = selection_.GetBlockEnd();
    } else if (first.sourceStart == 0) {
        std::unique_ptr<Progress> status =
            views_ ? views_->CreateProgressDialog(L"Finding Noise Profile") : nullptr;
        found = FindNoiseRange(first, status.get());
    }
    if (first.sourceStart == 0)
        return false;
    const int foundState = first.verdict;
    bool onlyNoise = MeasureNoiseProfile(first, auditionMode);
    // A range that the search already judged unreliable stays so.
    if (found && foundState == NoiseProfile::MayHoldMusic) {
        first.verdict = NoiseProfile::MayHoldMusic;
        onlyNoise = false;
    }
    NoiseProfile &second = filterState_.GetNoiseProfiles()[1];
    if (filterState_.IsSecondProfileInUse() && !found && second.sourceStart != 0)
        onlyNoise = MeasureNoiseProfile(second, auditionMode) && onlyNoise;
    return onlyNoise;
}

bool CPellar3Doc::CaptureSecondNoiseProfile(int auditionMode) {
    if (!HasBlock())
        return false;
    NoiseProfile &second = filterState_.GetNoiseProfiles()[1];
    second.sourceStart = selection_.GetBlockStart();
    second.sourceEnd = selection_.GetBlockEnd();
    ShowMessageBox(L"The selected block has been captured", MB_OK | MB_ICONINFORMATION);
    return MeasureNoiseProfile(second, auditionMode);
}

bool CPellar3Doc::FindNoiseRange(NoiseProfile &profile, Progress *progress) {
    if (end_ - start_ < 2 * kFarFromSound)
        return false;
    profile.verdict = NoiseProfile::OnlyNoise;
    const int64_t a = FindSoundEdge(start_, +1);
    if (a >= 0 && start_ < a - kFarFromSound) {
        profile.sourceStart = a - kFarFromSound;
        profile.sourceEnd = a - kNearSound;
        return true;
    }
    const int64_t tail = end_ - kEndGuard;
    const int64_t c = FindSoundEdge(tail, -1);
    if (c >= 0 && c + kFarFromSound < tail) {
        profile.sourceStart = c + kNearSound;
        profile.sourceEnd = c + kFarFromSound;
        return true;
    }

    // The quietest level block between the edges of the sound (the first of equal ones).
    const int64_t from = a >= 0 ? a : start_;
    const int64_t to = c >= 0 ? c : end_;
    int64_t quietest = -1;
    int lowest = 0;
    for (int64_t p = from - from % LevelBlockSize; p < to; p += LevelBlockSize) {
        const auto index = static_cast<size_t>(p / LevelBlockSize);
        if (p < start_ || index >= blockLevels_.size())
            continue;
        if (quietest < 0 || blockLevels_[index] < lowest) {
            quietest = p;
            lowest = blockLevels_[index];
        }
    }
    if (quietest < 0)
        return false;
    int64_t f = FindSoundEdge(quietest, -1);
    int64_t g = FindSoundEdge(quietest, +1);
    if (f < 0)
        f = start_;
    if (g < 0)
        g = end_;
    const int64_t residue = start_ % 4;
    const int64_t middle = (f + g) / 2 / 4 * 4 + residue;
    profile.sourceStart = std::max(middle - kHalfProfile, start_);
    profile.sourceEnd = std::min(middle + kHalfProfile, end_);
    if (g - f < kNearSound) {
        profile.verdict = NoiseProfile::MayHoldMusic;
        if (progress)
            progress->ReportNotice(processingState_ == StateWaveNotCorrected ? kUnreliableProfileNotice
                                                                             : kUnreliableProfileWarning);
    }
    return true;
}

int64_t CPellar3Doc::FindSoundEdge(int64_t position, int direction) {
    const int frames = reader_.GetFormat().sampleRate <= 48000 ? 512 : 1024;
    const int64_t block = 4 * int64_t(frames);
    const int64_t channels = std::max<int>(reader_.GetFormat().channels, 1);
    const int64_t reach = channels * reader_.GetFormat().sampleRate * int64_t(620);
    const int64_t far =
        direction > 0 ? std::min(position + reach, end_ - block) : std::max(position - reach, start_);
    int score = 0;
    for (int64_t p = position; direction > 0 ? p < far : p > far; p += direction * block) {
        float left = 0, right = 0;
        if (!MeasureChannelRoughness(p + 4 * kEdgeFramesBefore, left, right))
            return -1;
        const int loud = (left > 1.0f ? 1 : 0) + (right > 1.0f ? 1 : 0);
        score = std::max(0, score + (loud == 2 ? 4 : loud == 1 ? 1 : -2));
        if (score > 20)
            return p;
    }
    return -1;
}

bool CPellar3Doc::MeasureNoiseProfile(NoiseProfile &profile, int auditionMode) {
    const int64_t start = profile.sourceStart, end = profile.sourceEnd;
    if (start == 0)
        return false;
    // Each level is a sum over the range divided by its number of whole transforms.
    const int64_t divisor = (end - start) / 2 / 8192;
    if (divisor <= 0) {
        ShowMessageBox(kProfileTooShort, MB_OK | MB_ICONWARNING);
        profile.verdict = NoiseProfile::MayHoldMusic;
        return false;
    }
    const int channels = std::clamp<int>(reader_.GetFormat().channels, 1, 2);
    const int rate = reader_.GetFormat().sampleRate;
    const int64_t align = std::max<int64_t>(reader_.GetFormat().blockAlign, 1);
    CTransform transform(kProfileFrames);
    std::vector<double> sums[2] = {std::vector<double>(kProfileFrames / 2),
                                   std::vector<double>(kProfileFrames / 2)};
    const BandEdges edges{20, 250, 4000, 20000};
    bool audio = false;
    SampleBuffer buffer;
    for (int64_t p = start; p < end; p += kProfileStep) {
        if (!reader_.ReadSamples(reader_.PositionToOffset(p), align * kProfileFrames, buffer, auditionMode,
                                 true))
            return ShowReaderError();
        const int read = buffer.GetCount() / channels;
        for (int c = 0; c < channels; ++c) {
            for (int i = 0; i < kProfileFrames; ++i)
                transform.buffer[static_cast<size_t>(i)] = i < read ? buffer.GetSample(i * channels + c) : 0;
            transform.ApplyWindow();
            transform.Transform(1);
            const BandLevels levels = transform.GetBandLevels(edges, rate);
            if (levels.band2 > levels.band1 && levels.band2 > levels.band3)
                audio = true;
            for (int k = 0; k < kProfileFrames / 2; ++k)
                sums[c][static_cast<size_t>(k)] += transform.GetMagnitude(2 * k);
        }
    }
    for (int c = 0; c < 2; ++c) {
        const std::vector<double> &sum = sums[channels == 2 ? c : 0];
        float *levels = profile.GetLevels(c);
        const int bins = std::min(profile.GetBinCount(), kProfileFrames / 2);
        for (int k = 0; k < bins; ++k)
            levels[k] = static_cast<float>(static_cast<int64_t>(sum[static_cast<size_t>(k)]) / divisor);
    }
    profile.verdict = audio ? NoiseProfile::MayHoldMusic : NoiseProfile::OnlyNoise;
    return !audio;
}

bool CPellar3Doc::MeasureRange(int64_t start, int64_t end, int auditionMode) {
    NoiseProfile scratch(NoiseProfileBins);
    scratch.sourceStart = start;
    scratch.sourceEnd = end;
    return MeasureNoiseProfile(scratch, auditionMode);
}

bool CPellar3Doc::MeasureProfileRange(NoiseProfile &profile) {
    if (profile.sourceStart == 0)
        return true;
    return MeasureNoiseProfile(profile, AuditionCorrected);
}

bool CPellar3Doc::CheckBlockIsNoise(int auditionMode) {
    return HasBlock() && MeasureRange(selection_.GetBlockStart(), selection_.GetBlockEnd(), auditionMode);
}

void CPellar3Doc::ReapplyNoiseFilters() {
    if (!filterState_.IsFiltered())
        return;
    for (NoiseProfile &profile : filterState_.GetNoiseProfiles())
        profile.verdict = NoiseProfile::OnlyNoise;
    if (filterState_.GetActiveFilters() & (FilterOptions::FilterHiss | FilterOptions::FilterHum))
        ApplyFilters(FilterModeReplace);
}

void CPellar3Doc::ApplyTapeHissFilter(ScanOptions &options, Progress *progress) {
    FilterOptions &filters = GetFilterSettings();
    filters.HumEnabled = false;
    filters.GraphicEnabled = false;
    filters.HissEnabled = true;
    filters.HissSubtractValue = options.Subtractor;
    if (progress)
        progress->NextTask();
    if (!CaptureNoiseProfile(false, AuditionCorrected)) {
        ShowMessageBox(L"The Hiss Filter is disabled because a noise profile could not be identified.",
                       MB_OK | MB_ICONWARNING);
        return;
    }
    // Only the hiss filter runs on a tape transfer.
    FilterOptions hissOnly(filters);
    hissOnly.RumbleEnabled = false;
    hissOnly.EqEnabled = false;
    hissOnly.TrebleEnabled = false;
    const int64_t stop = ApplyNoiseFilters(hissOnly, AuditionCorrected, progress);
    if (stop != 0) {
        cancelMark_ = stop;
        return;
    }
    filterState_.SetFiltered(true);
    filterState_.Applied().hissPasses = std::min(options.Subtractor, 3);
}

int64_t CPellar3Doc::RunFilterChain(const FilterOptions &filters, bool anyFilter, int treble,
                                    Progress *progress) {
    int64_t stop = 0;
    if (anyFilter) {
        stop = ApplyNoiseFilters(filters, AuditionCorrected, progress);
        if (stop == 0)
            filterState_.SetFiltered(true);
    }
    if (stop == 0 && treble != 0) {
        stop = ApplyTreble(treble, progress);
        if (stop == 0)
            filterState_.SetFiltered(true);
    }
    return stop;
}

bool CPellar3Doc::ShowProfileBlock(int index) {
    const NoiseProfile &profile = GetNoiseProfile(index);
    if (profile.sourceStart == 0 || profile.sourceEnd <= profile.sourceStart)
        return false;
    // Inside a cut the range is no longer on the timeline the view shows.
    for (const ExcludeBlock &block : cuts_.Blocks())
        if (profile.sourceStart <= block.end + block.splice &&
            profile.sourceEnd >= block.start - block.splice) {
            ShowMessageBox(L"Unable to show profile.", MB_OK | MB_ICONWARNING);
            return false;
        }
    SetBlockAndZoom(profile.sourceStart, profile.sourceEnd);
    return true;
}
