// The filter runs: the working copy filtered over the selected block or the data, removed again by
// restoring the originals and re-applying the corrections; the noise profiles' ranges and measurements.
#include "document/FilterRunner.h"

#include "audio/ExcludeBlockSamples.h"
#include "audio/InputFileReader.h"
#include "audio/SampleBuffer.h"
#include "document/CutList.h"
#include "document/DocumentViews.h"
#include "document/ProcessingState.h"
#include "document/Recording.h"
#include "document/Selection.h"
#include "dsp/AudioProcessorFir.h"
#include "dsp/AudioProcessorNoiseReduction.h"
#include "dsp/FirFilter.h"
#include "dsp/Transform.h"
#include "foundation/ArchiveHelper.h"
#include "foundation/Progress.h"
#include "foundation/ProgressShare.h"
#include "foundation/Prompt.h"
#include "records/CTrackArray.h"
#include "records/ClickArray.h"
#include "settings/FilterOptions.h"
#include "settings/ScanOptions.h"

#include <algorithm>
#include <cstring>

namespace {

// The automatic profile's distances in position units: 0.4 s, 0.2 s and 0.1 s of 44.1 kHz stereo.
constexpr int64_t kFarFromSound = 70400;
// This is also the width of the ranges FindNoiseRange sets: 35200 positions are 8800 frames,
// enough for two whole transforms of 4096 frames in MeasureNoiseProfile.
constexpr int64_t kNearSound = 35200;
constexpr int64_t kHalfProfile = 17600;
// The backward search starts 512 frames before the end of the data. FindSoundEdge reads from 1024
// positions past each step, so a start at the end itself would read beyond the data.
constexpr int64_t kEndGuard = 2048;
// Measuring reads one transform of 4096 frames (0x4000 position units) a step.
constexpr int kProfileFrames = 4096;
constexpr int64_t kProfileStep = 0x4000;
// Each step of FindSoundEdge reads this many frames from its position.
constexpr int kEdgeFramesBefore = 256;
constexpr unsigned kUnreliableProfileNotice = 61449;
constexpr unsigned kUnreliableProfileWarning = 61453;
// Held in 64 bits this is 4294967295, not -1. It marks a whole restore, which RecoverUnfiltered
// tells apart from a partial one by comparing with it.
constexpr int64_t kWholeFile = 0xFFFFFFFF;

constexpr const wchar_t *kRemoveFilteringQuestion =
    L"All filtering will be removed and the unfiltered waveform will be restored.\nReally remove filtering?";
constexpr const wchar_t *kFilterCancelQuestion =
    L"Filtering will be removed and\nthe unfiltered wave will be restored.\nReally Cancel?";
constexpr const wchar_t *kProfileTooShort =
    L"The noise profile block is too short to be measured.\nSelect a block of at least 4096 samples.";

} // namespace

// A position counts four units a frame, whatever the file's channel count: 1000 frames from a data
// start of 44 end at 4044.
int64_t FilterRunner::DataEndPosition() const {
    return c_.dataStart() + 4 * c_.reader.GetFrames();
}

FilterOptions &FilterRunner::GetFilterSettings() {
    return c_.settings();
}

bool FilterRunner::HasCorrections() const {
    // The end records, two per track entry and a temporary marker are no corrections.
    const int temp = c_.selection.IsTempMarkerCurrent() ? 1 : 0;
    // With 3 track entries and 7 records, 7 - 6 leaves one correction and the answer is true. If a
    // temporary marker is current, it accounts for that last record and the answer is false.
    return c_.clicks.GetCount() - 2 * c_.tracks.GetCount() - temp >= 1;
}

// Callers steer a run through the selection: ApplyFiltersToRange sets its own bounds, and
// RedoRepairsAndFilters sets 0, 0 so that the run falls through to the whole data.
void FilterRunner::GetProcessingRange(int64_t &start, int64_t &end) const {
    if (c_.selection.HasBlock()) {
        start = c_.selection.GetBlockStart();
        end = c_.selection.GetBlockEnd();
    } else {
        start = c_.dataStart();
        end = DataEndPosition();
    }
}

void FilterRunner::RebuildCorrectedSplices() {
    // Cut blocks play a cross-faded join made from the working copy: after the audio around them
    // changed, the corrected join is built again.
    for (ExcludeBlock &block : c_.cuts.BlocksForChange())
        if (block.GetSamples())
            c_.reader.PrepareSpliceFade(block, AuditionCorrected);
}

void FilterRunner::RecoverUnfiltered(int64_t length, bool withCorrections, Progress *progress) {
    // Re-applying the corrections is part of the recovery: it is never cancelled.
    const int confirm = progress ? progress->SetConfirmCancel(0) : 0;
    if (!c_.restoreOriginal(length, progress))
        c_.showReaderError();
    // A partial restore leaves the flag alone. ApplyFilters asks for one only when the flag is
    // already off, so no filtered audio is left behind under a cleared flag.
    if (length == kWholeFile)
        c_.state.SetFiltered(false);
    // The repairs live in the working copy that the restore has just overwritten, so they can only
    // be applied after it.
    ReapplyCorrections(withCorrections, progress);
    if (progress)
        progress->SetConfirmCancel(confirm);
}

void FilterRunner::ReapplyCorrections(bool withCorrections, Progress *progress, Progress *repairBar) {
    if (withCorrections) {
        // Whatever applyCorrections does to the processing state is undone below, so re-applying
        // leaves the document in the state it had. The position where a scan stopped is dropped.
        const int state = c_.processingState;
        c_.applyCorrections(repairBar);
        c_.processingState = state;
        c_.cancelMark = 0;
        if (progress)
            progress->NextTask();
    }
    // The joins are rebuilt even without corrections, because the restored originals have changed
    // the audio they were made from.
    RebuildCorrectedSplices();
}

bool FilterRunner::RedoesAtNewGains() const {
    // Repairs and filters were worked out from the audio at the old gains: scaled, they would stay a
    // rounding step away from what a restore of the session works out at the new gains. A batch
    // saves no session and keeps its own filter values, so it keeps the scaled samples.
    return !c_.batchRunning() && (HasCorrections() || c_.state.IsFiltered());
}

void FilterRunner::RedoAtNewGains(bool copied, Progress *bar) {
    if (RedoesAtNewGains())
        RedoRepairsAndFilters(copied, bar);
    else
        RebuildCorrectedSplices();
    // The bar ends full whichever branch ran, also when no filter or repair moved it.
    if (bar)
        (void)bar->SetPosition(bar->GetRangeMaximum());
}

// Takes a copy of the filter state, brings the working copy back to repaired originals, then runs
// the same filters over it. The copies have to be taken first because the restore clears the
// filtered flag.
void FilterRunner::RedoRepairsAndFilters(bool copied, Progress *bar) {
    const bool filtered = c_.state.IsFiltered();
    const int state = c_.processingState;
    const AppliedFilters applied = c_.state.Applied();
    const FilterOptions filters = c_.state.GetFiltersAsApplied();
    const bool corrections = HasCorrections();
    const int treble = filters.TrebleEnabled ? filters.Treble : 0;
    const bool anyFilter = filters.GetActiveFilters() != 0;
    // The bar's shares: each filter run works on every sample many times over, the repairs on a few.
    const int64_t repairs = corrections ? 1 : 0;
    // With repairs, noise filters and treble the bar gets 1 + 3 + 3 = 7 units: repairs 0 to 1,
    // noise 1 to 4, treble 4 to 7. With treble alone among the filters the noise share is the
    // empty 1 to 1 and treble takes 1 to 4.
    const int64_t filtering = filtered ? 3 * ((anyFilter ? 1 : 0) + (treble != 0 ? 1 : 0)) : 0;
    std::unique_ptr<ProgressPass> repairBar, noiseBar, trebleBar;
    if (bar && repairs + filtering > 0) {
        bar->SetRange(0, repairs + filtering);
        const int64_t noiseEnd = repairs + (filtered && anyFilter ? 3 : 0);
        repairBar = std::make_unique<ProgressPass>(*bar, 0, repairs);
        noiseBar = std::make_unique<ProgressPass>(*bar, repairs, noiseEnd);
        trebleBar = std::make_unique<ProgressPass>(*bar, noiseEnd, repairs + filtering);
    }
    if (copied) {
        // The level change already wrote the originals at the new gains, as the restore copies them.
        c_.state.SetFiltered(false);
        ReapplyCorrections(corrections, nullptr, repairBar.get());
    } else {
        RecoverUnfiltered(kWholeFile, corrections, nullptr);
    }
    // The record is put back as it was, not added to: the run repeats the same filters, and
    // counting them as ApplyFilters does would count the hiss passes twice.
    c_.state.Applied() = applied;
    if (filtered) {
        // A restore filters the whole recording, whatever block is selected now.
        const int64_t blockStart = c_.selection.GetBlockStart(), blockEnd = c_.selection.GetBlockEnd();
        c_.selection.SetBlockBounds(0, 0);
        if (RunFilterChain(filters, anyFilter, treble, noiseBar.get(), trebleBar.get()) != 0) {
            // A run that stopped has filtered part of the data, perhaps after a complete noise
            // pass. The whole recording goes back to its repaired originals, and the record of
            // applied filters is emptied to match.
            RecoverUnfiltered(kWholeFile, HasCorrections(), nullptr);
            c_.state.Applied() = AppliedFilters();
        }
        c_.selection.SetBlockBounds(blockStart, blockEnd);
    }
    // ApplyNoiseFilters leaves its own processing state, aborted or ready to save. A change of
    // gains must not show there, so the state from before is put back.
    c_.processingState = state;
}

int FilterRunner::ApplyFilters(int mode) {
    c_.forgetPeak();
    FilterOptions &settings = GetFilterSettings();
    NoiseProfile &first = c_.state.GetNoiseProfiles()[0];
    // This looks at the profile before the run, so a range the automatic search finds later does
    // not count here. ApplyNoiseFilters sets the hum record itself when a run with hum finishes.
    const bool humApplies = settings.HumEnabled && first.sourceStart != 0;
    const int hiss = settings.HissEnabled ? settings.HissSubtractValue : 0;
    const int treble = settings.TrebleEnabled ? settings.Treble : 0;
    const bool anyFilter = settings.GetActiveFilters() != 0;
    // Replacing needs a restore only when the audio is filtered already; otherwise the working
    // copy can be filtered as it stands.
    const bool replacing = c_.state.IsFiltered() && mode == FilterModeReplace;
    const bool corrections = HasCorrections();

    std::unique_ptr<Progress> progress =
        Views() ? Views()->CreateProgressDialog(L"Applying Filters") : nullptr;
    if (progress) {
        progress->SetConfirmCancel(1);
        if (replacing) {
            // The tasks are added in the order in which the work below runs, since
            // ReapplyCorrections moves on to the next task when its repairs are done.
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

    AppliedFilters &applied = c_.state.Applied();
    applied.rumble = applied.rumble || settings.RumbleEnabled;
    applied.hum = applied.hum || humApplies;
    // The record adds up over runs that are not replaced, within limits: 2 hiss passes and 2 more
    // are recorded as 3, and a treble of 4 with 4 more as 6. It is written before the run and
    // emptied again if the run stops.
    applied.hissPasses = std::min(applied.hissPasses + hiss, 3);
    applied.treble = std::clamp(applied.treble + treble, -6, 6);
    if (settings.GraphicEnabled && !settings.GraphicFilter.empty())
        applied.graphicProfileName = settings.GraphicFilter;

    const int64_t stop = RunFilterChain(settings, anyFilter, treble, progress.get());
    if (stop == 0) {
        c_.markModified();
        if (Views())
            Views()->Notify(change::ViewsUpdate{});
        return 1;
    }

    if (progress) {
        ProgressTaskArray undo;
        undo.Add(L"Recover Waveform", false);
        if (corrections)
            undo.Add(L"Recover Corrections", false);
        progress->RestartAfterCancel(nullptr, undo);
    }
    // A partial restore will do only on a recording without corrections or finished filtering.
    // Re-applying covers all corrections, so all of them need originals beneath them. If the noise
    // run finished and treble stopped, the flag is already set and noise-filtered audio reaches
    // past the treble's stop position.
    const bool whole = corrections || c_.state.IsFiltered();
    RecoverUnfiltered(whole ? kWholeFile : stop - c_.dataStart(), corrections, progress.get());
    // What was filtered is gone again: the record of it too.
    c_.state.Applied() = AppliedFilters();
    c_.markModified();
    if (Views())
        Views()->Notify(change::ViewsUpdate{});
    // A run that failed ends here as well as a cancelled one, because both give a stop position
    // other than 0.
    return 2;
}

int64_t FilterRunner::ApplyNoiseFilters(const FilterOptions &filters, int auditionMode, Progress *progress) {
    int64_t start = 0, end = 0;
    GetProcessingRange(start, end);
    c_.state.SetStopPosition(0);
    // Only hiss and hum reduction work against the noise profiles: for the other filters none is
    // measured, and no notice speaks of one.
    const bool profilesInUse =
        (filters.GetActiveFilters() & (FilterOptions::FilterHiss | FilterOptions::FilterHum)) != 0;
    const NoiseProfile *second = nullptr;
    if (profilesInUse) {
        const NoiseProfile &first = c_.state.GetNoiseProfiles()[0];
        bool told = false;
        // The search runs only if the first profile has no range yet, but the measuring is done on
        // each run. The result is not used to refuse the run: a doubtful profile leads to a notice
        // and the filters still go ahead.
        CaptureNoiseProfile(false, auditionMode, progress, &told);
        if (c_.state.IsSecondProfileInUse())
            second = &c_.state.GetNoiseProfiles()[1];
        // A range the search has just judged unreliable was told about by the search.
        bool unreliable = first.sourceStart != 0 && first.verdict == NoiseProfile::MayHoldMusic && !told;
        if (second && second->sourceStart != 0 && second->verdict == NoiseProfile::MayHoldMusic)
            unreliable = true;
        if (unreliable && progress)
            progress->ReportNotice(kUnreliableProfileNotice);
    }
    // The state counts as aborted until the processor reports success, so both the failed and the
    // cancelled way out leave it so without setting it themselves.
    c_.processingState = StateProcessingAborted;
    c_.state.SetActiveFilters(filters.GetActiveFilters());
    if (c_.scanOptions())
        c_.scanOptions()->Subtractor = filters.HissEnabled ? filters.HissSubtractValue : 0;

    AudioProcessorNoiseReduction processor(NoiseProfileBins, filters, &c_.state.GetNoiseProfiles()[0], second,
                                           c_.reader.GetFormat().sampleRate);
    PositionRange range{start, end};
    // The processor answers 1 for finished and 0 for failed; other values mean cancelled. This
    // method turns that round: 0 is finished and a position is where it stopped.
    const int result = processor.Process(c_.reader, range, progress);
    if (result == 1) {
        c_.processingState = StateReadyToSave;
        if (filters.HumEnabled)
            c_.state.Applied().hum = true;
        RebuildCorrectedSplices();
        return 0;
    }
    if (result == 0) {
        // A failed run counts as stopped at the end of its range, so that all of it is restored.
        ShowMessageBox(processor.GetErrorText(), MB_OK | MB_ICONERROR);
        c_.state.SetStopPosition(std::max<int64_t>(range.end, c_.dataStart() + 4));
    } else {
        // The lower limit of one frame past the data start keeps a cancel at the very beginning
        // from being returned as 0, which means finished. It also gives ApplyFilters a restore
        // length of at least 4.
        c_.state.SetStopPosition(std::max<int64_t>(processor.GetCancelPosition(), c_.dataStart() + 4));
    }
    return c_.state.GetStopPosition();
}

int64_t FilterRunner::ApplyFir(const FirFilter &filter, Progress *progress) {
    int64_t start = 0, end = 0;
    GetProcessingRange(start, end);
    AudioProcessorFir processor(filter);
    PositionRange range{start, end};
    const int result = processor.Process(c_.reader, range, progress);
    // The joins are rebuilt before the result is looked at, because a run that stopped part of the
    // way has changed audio as well.
    RebuildCorrectedSplices();
    if (result == 1)
        return 0;
    if (result == 0) {
        ShowMessageBox(processor.GetErrorText(), MB_OK | MB_ICONERROR);
        return std::max<int64_t>(range.end, c_.dataStart() + 4);
    }
    return std::max<int64_t>(processor.GetCancelPosition(), c_.dataStart() + 4);
}

// A positive value lifts the treble and a negative one cuts it. The callers here leave the step
// out for 0.
int64_t FilterRunner::ApplyTreble(int value, Progress *progress) {
    const FirFilterTreble filter(c_.reader.GetFormat().sampleRate, value);
    return ApplyFir(filter, progress);
}

bool FilterRunner::ReadRangeSamples(int64_t start, int64_t end, SampleBuffer &buffer) {
    return c_.reader.ReadWorkSamples(c_.reader.PositionToOffset(start), c_.reader.CountToBytes(end - start),
                                     buffer, true) != 0;
}

int64_t FilterRunner::ApplyFiltersToRange(int64_t start, int64_t end, const FilterOptions &filters,
                                          bool restoreFirst, Progress *progress) {
    start = std::max(start, c_.dataStart());
    end = std::min(end, DataEndPosition());
    // A range that is empty after clamping to the data returns 0, the same answer as a finished
    // preview.
    if (end <= start)
        return 0;
    if (restoreFirst) {
        const int64_t from = c_.reader.PositionToOffset(start);
        const int64_t to = c_.reader.PositionToOffset(end);
        // The repairs of the range go back only over originals that were copied successfully, and
        // only when the Replace setting is something other than Replace. A failed copy is reported
        // and the filters still run on what is there.
        if (!c_.reader.CopyOriginalToWork(from, to - from))
            c_.showReaderError();
        else if (GetFilterSettings().Replace != FilterApplyMode::Replace)
            c_.repairRange(start, end);
    }
    // The preview runs on the range as on a selected block.
    const int64_t savedStart = c_.selection.GetBlockStart(), savedEnd = c_.selection.GetBlockEnd();
    // GetProcessingRange reads the selection, so the range is lent to it for the run. The user's
    // bounds must come back on every way out, which is why nothing returns before they are reset
    // below.
    c_.selection.SetBlockBounds(start, end);
    int64_t result = 0;
    if (filters.GetActiveFilters() != 0)
        result = ApplyNoiseFilters(filters, AuditionOriginal, progress);
    // A stopped treble step gives -1 instead of its position, whether or not a noise run came
    // before it. Unlike RunFilterChain, the preview does not set the filtered flag.
    if (result == 0 && filters.TrebleEnabled && filters.Treble != 0)
        result = ApplyTreble(filters.Treble, progress) != 0 ? -1 : 0;
    c_.selection.SetBlockBounds(savedStart, savedEnd);
    return result;
}

bool FilterRunner::OnRemoveFiltering() {
    if (ShowMessageBox(kRemoveFilteringQuestion, MB_OKCANCEL) != IDOK)
        return false;
    // This is asked before the recovery so that the task list and the re-applying go by the same
    // answer.
    const bool corrections = HasCorrections();
    std::unique_ptr<Progress> progress =
        Views() ? Views()->CreateProgressDialog(L"Remove Filtering") : nullptr;
    if (progress) {
        progress->SetConfirmCancel(1);
        progress->AddTask(L"Remove existing filters", true);
        if (corrections)
            progress->AddTask(L"Recover Corrections", true);
    }
    RecoverUnfiltered(kWholeFile, corrections, progress.get());
    c_.forgetPeak();
    c_.markModified();
    if (Views())
        Views()->Notify(change::ViewsUpdate{});
    return true;
}

// Takes the first profile's range from the block, keeps the one it has, or searches for one, in
// that order, and then measures it. True needs a range whose measurement shows only noise.
bool FilterRunner::CaptureNoiseProfile(bool fromBlock, int auditionMode, Progress *progress, bool *told) {
    NoiseProfile &first = c_.state.GetNoiseProfiles()[0];
    bool found = false;
    bool shown = false;
    if (told)
        *told = false;
    if (fromBlock) {
        if (!c_.selection.HasBlock())
            return false;
        first.sourceStart = c_.selection.GetBlockStart();
        first.sourceEnd = c_.selection.GetBlockEnd();
    } else if (first.sourceStart == 0) {
        std::unique_ptr<Progress> status;
        if (!progress && Views())
            status = Views()->CreateProgressDialog(L"Finding Noise Profile");
        Progress *display = progress ? progress : status.get();
        // The search's own window closes with the block it is declared in, before the measuring,
        // so only the fact that there was a display is carried further.
        shown = display != nullptr;
        found = FindNoiseRange(first, display);
    }
    // A start of 0 stands for no range throughout the profiles; here it means that the search
    // found nothing.
    if (first.sourceStart == 0)
        return false;
    // Measuring writes a new verdict over the search's, so the search's is kept here and put back
    // below if it was the doubtful one.
    const int foundState = first.verdict;
    if (told)
        *told = found && foundState == NoiseProfile::MayHoldMusic && shown;
    bool onlyNoise = MeasureNoiseProfile(first, auditionMode);
    // A range that the search already judged unreliable stays so.
    if (found && foundState == NoiseProfile::MayHoldMusic) {
        first.verdict = NoiseProfile::MayHoldMusic;
        onlyNoise = false;
    }
    NoiseProfile &second = c_.state.GetNoiseProfiles()[1];
    // The second profile is left alone when the first range has just been found by the search. Its
    // measuring stands to the left of the && so that it is carried out even when the first profile
    // was already judged doubtful.
    if (c_.state.IsSecondProfileInUse() && !found && second.sourceStart != 0)
        onlyNoise = MeasureNoiseProfile(second, auditionMode) && onlyNoise;
    return onlyNoise;
}

bool FilterRunner::CaptureSecondNoiseProfile(int auditionMode) {
    if (!c_.selection.HasBlock())
        return false;
    NoiseProfile &second = c_.state.GetNoiseProfiles()[1];
    // The range is recorded before it is measured, so it stays set even if the measuring then
    // finds the block too short or not pure noise.
    second.sourceStart = c_.selection.GetBlockStart();
    second.sourceEnd = c_.selection.GetBlockEnd();
    ShowMessageBox(L"The selected block has been captured", MB_OK | MB_ICONINFORMATION);
    return MeasureNoiseProfile(second, auditionMode);
}

bool FilterRunner::FindNoiseRange(NoiseProfile &profile, Progress *progress) {
    // Less than 140800 positions, about 0.8 s of 44.1 kHz stereo, leave no room for a range clear
    // of sound at either end.
    if (c_.dataEnd() - c_.dataStart() < 2 * kFarFromSound)
        return false;
    profile.verdict = NoiseProfile::OnlyNoise;
    // The lead-in is tried first. With sound found at 200044 and the data starting at 44, the
    // range is 129644 to 164844: it ends 0.2 s before the sound, as FindSoundEdge may place the
    // edge a little late.
    const int64_t a = FindSoundEdge(c_.dataStart(), +1);
    if (a >= 0 && c_.dataStart() < a - kFarFromSound) {
        profile.sourceStart = a - kFarFromSound;
        profile.sourceEnd = a - kNearSound;
        return true;
    }
    const int64_t tail = c_.dataEnd() - kEndGuard;
    const int64_t c = FindSoundEdge(tail, -1);
    // The lead-out mirrors the lead-in: the range lies 0.2 s to 0.4 s after the last sound and has
    // to end before the guarded tail.
    if (c >= 0 && c + kFarFromSound < tail) {
        profile.sourceStart = c + kNearSound;
        profile.sourceEnd = c + kFarFromSound;
        return true;
    }

    // The quietest level block between the edges of the sound (the first of equal ones).
    const int64_t from = a >= 0 ? a : c_.dataStart();
    const int64_t to = c >= 0 ? c : c_.dataEnd();
    int64_t quietest = -1;
    int lowest = 0;
    // The levels are indexed from position 0, not from the data start, so the first position is
    // rounded down to a block: with blocks of 4096, 10000 becomes 8192. Blocks that begin before
    // the data are skipped.
    for (int64_t p = from - from % Recording::LevelBlockSize; p < to; p += Recording::LevelBlockSize) {
        const auto index = static_cast<size_t>(p / Recording::LevelBlockSize);
        if (p < c_.dataStart() || index >= c_.blockLevels.size())
            continue;
        if (quietest < 0 || c_.blockLevels[index] < lowest) {
            quietest = p;
            lowest = c_.blockLevels[index];
        }
    }
    if (quietest < 0)
        return false;
    // Sound is looked for in both directions from the quiet spot. Where none is found the gap is
    // taken to reach the limit of the data.
    int64_t f = FindSoundEdge(quietest, -1);
    int64_t g = FindSoundEdge(quietest, +1);
    if (f < 0)
        f = c_.dataStart();
    if (g < 0)
        g = c_.dataEnd();
    const int64_t residue = c_.dataStart() % 4;
    // The rounding keeps the middle on a frame boundary counted from the data start. With a data
    // start of 46 and f + g of 200014, 100007 becomes 100004 and then 100006, which is 24990 whole
    // frames into the data.
    const int64_t middle = (f + g) / 2 / 4 * 4 + residue;
    profile.sourceStart = std::max(middle - kHalfProfile, c_.dataStart());
    profile.sourceEnd = std::min(middle + kHalfProfile, c_.dataEnd());
    // The range is 35200 positions wide around the middle, so in a narrower gap it runs into the
    // sound on both sides. It is used all the same, but marked as doubtful.
    if (g - f < kNearSound) {
        profile.verdict = NoiseProfile::MayHoldMusic;
        if (progress)
            progress->ReportNotice(c_.processingState == StateWaveNotCorrected ? kUnreliableProfileNotice
                                                                               : kUnreliableProfileWarning);
    }
    return true;
}

// Walks in steps of 512 or 1024 frames and keeps a score of how rough the steps are, so that a
// lone click does not pass for the start of sound.
int64_t FilterRunner::FindSoundEdge(int64_t position, int direction) {
    const int frames = c_.reader.GetFormat().sampleRate <= 48000 ? 512 : 1024;
    const int64_t block = 4 * int64_t(frames);
    const int64_t channels = std::max<int>(c_.reader.GetFormat().channels, 1);
    // For 44.1 kHz stereo this is 54684000 positions, or 310 s; for mono it is half that. Sound
    // further away than this counts as not found.
    const int64_t reach = channels * c_.reader.GetFormat().sampleRate * int64_t(620);
    const int64_t far = direction > 0 ? std::min(position + reach, c_.dataEnd() - block)
                                      : std::max(position - reach, c_.dataStart());
    int score = 0;
    for (int64_t p = position; direction > 0 ? p < far : p > far; p += direction * block) {
        float left = 0, right = 0;
        // A position that cannot be read ends the search with the same answer as no sound at all.
        if (!c_.measureChannelRoughness(p + 4 * kEdgeFramesBefore, left, right))
            return -1;
        const int loud = (left > 1.0f ? 1 : 0) + (right > 1.0f ? 1 : 0);
        // Both channels rough adds 4, one adds 1, none takes 2 away, and the score does not fall
        // below 0. Six steps in a row with both channels rough reach 24 and pass 20, so the
        // position returned lies five steps after the first of them. One click scores 4 and is
        // gone after two quiet steps.
        score = std::max(0, score + (loud == 2 ? 4 : loud == 1 ? 1 : -2));
        if (score > 20)
            return p;
    }
    return -1;
}

bool FilterRunner::MeasureNoiseProfile(NoiseProfile &profile, int auditionMode) {
    const int64_t start = profile.sourceStart, end = profile.sourceEnd;
    if (start == 0)
        return false;
    // Each level is a sum over the range divided by its number of whole transforms.
    const int64_t divisor = (end - start) / 2 / 8192;
    // A whole transform takes 16384 positions: a range of 16383 gives 0 and is refused, which also
    // keeps the division below from dividing by zero. The doubtful verdict stops a profile without
    // a measurement from passing as noise.
    if (divisor <= 0) {
        ShowMessageBox(kProfileTooShort, MB_OK | MB_ICONWARNING);
        profile.verdict = NoiseProfile::MayHoldMusic;
        return false;
    }
    const int channels = std::clamp<int>(c_.reader.GetFormat().channels, 1, 2);
    const int rate = c_.reader.GetFormat().sampleRate;
    const int64_t align = std::max<int64_t>(c_.reader.GetFormat().blockAlign, 1);
    CTransform transform(kProfileFrames);
    std::vector<double> sums[2] = {std::vector<double>(kProfileFrames / 2),
                                   std::vector<double>(kProfileFrames / 2)};
    const BandEdges edges{20, 250, 4000, 20000};
    bool audio = false;
    SampleBuffer buffer;
    for (int64_t p = start; p < end; p += kProfileStep) {
        // The sums are local until the loop is done, so a failed read returns false with the
        // profile's earlier levels untouched.
        if (!c_.reader.ReadSamples(c_.reader.PositionToOffset(p), align * kProfileFrames, buffer,
                                   auditionMode, true))
            return c_.showReaderError();
        const int read = buffer.GetCount() / channels;
        for (int c = 0; c < channels; ++c) {
            // Where the read brings fewer than 4096 frames, the rest of the transform is filled
            // with silence instead of what the previous one left there.
            for (int i = 0; i < kProfileFrames; ++i)
                transform.buffer[static_cast<size_t>(i)] = i < read ? buffer.GetSample(i * channels + c) : 0;
            transform.ApplyWindow();
            transform.Transform(1);
            const BandLevels levels = transform.GetBandLevels(edges, rate);
            // A single transform of either channel is enough: once the middle band stands above
            // both its neighbours, the whole range is taken to hold music.
            if (levels.band2 > levels.band1 && levels.band2 > levels.band3)
                audio = true;
            for (int k = 0; k < kProfileFrames / 2; ++k)
                sums[c][static_cast<size_t>(k)] += transform.GetMagnitude(2 * k);
        }
    }
    for (int c = 0; c < 2; ++c) {
        // A mono recording has one sum, which fills the levels of both channels.
        const std::vector<double> &sum = sums[channels == 2 ? c : 0];
        float *levels = profile.GetLevels(c);
        const int bins = std::min(profile.GetBinCount(), kProfileFrames / 2);
        // The sum is cut to a whole number and divided as one, so the levels are whole numbers
        // too: a sum of 7.9 over 2 transforms gives 3.
        for (int k = 0; k < bins; ++k)
            levels[k] = static_cast<float>(static_cast<int64_t>(sum[static_cast<size_t>(k)]) / divisor);
    }
    profile.verdict = audio ? NoiseProfile::MayHoldMusic : NoiseProfile::OnlyNoise;
    return !audio;
}

bool FilterRunner::MeasureRange(int64_t start, int64_t end, int auditionMode) {
    // Measuring writes levels and a verdict into the profile it is given; a scratch one keeps the
    // document's own profiles as they are.
    NoiseProfile scratch(NoiseProfileBins);
    scratch.sourceStart = start;
    scratch.sourceEnd = end;
    return MeasureNoiseProfile(scratch, auditionMode);
}

bool FilterRunner::MeasureProfileRange(NoiseProfile &profile) {
    // A profile without a range has nothing that could be doubtful, so it passes, whereas
    // MeasureNoiseProfile itself would answer false.
    if (profile.sourceStart == 0)
        return true;
    return MeasureNoiseProfile(profile, AuditionCorrected);
}

bool FilterRunner::CheckBlockIsNoise(int auditionMode) {
    return c_.selection.HasBlock() &&
           MeasureRange(c_.selection.GetBlockStart(), c_.selection.GetBlockEnd(), auditionMode);
}

void FilterRunner::ReapplyNoiseFilters() {
    if (!c_.state.IsFiltered())
        return;
    for (NoiseProfile &profile : c_.state.GetNoiseProfiles())
        profile.verdict = NoiseProfile::OnlyNoise;
    // A cancel restores the unfiltered recording itself: nothing is left to do either way.
    if (c_.state.GetActiveFilters() & (FilterOptions::FilterHiss | FilterOptions::FilterHum))
        (void)ApplyFilters(FilterModeReplace);
}

void FilterRunner::ApplyTapeHissFilter(ScanOptions &options, Progress *progress) {
    FilterOptions &filters = GetFilterSettings();
    // These changes are made to the document's own settings and stay there after the run, also
    // when no profile is found.
    filters.HumEnabled = false;
    filters.GraphicEnabled = false;
    filters.HissEnabled = true;
    filters.HissSubtractValue = options.Subtractor;
    if (progress)
        progress->NextTask();
    // False covers a profile that may hold music as well as a missing one, so the hiss filter is
    // dropped in both cases, unlike in ApplyNoiseFilters, which goes on with a notice.
    if (!CaptureNoiseProfile(false, AuditionCorrected, progress)) {
        ShowMessageBox(L"The Hiss Filter is disabled because a noise profile could not be identified.",
                       MB_OK | MB_ICONWARNING);
        return;
    }
    // Only the hiss filter runs on a tape transfer.
    FilterOptions hissOnly(filters);
    // These three are switched off in the copy alone; the document's settings keep them.
    hissOnly.RumbleEnabled = false;
    hissOnly.EqEnabled = false;
    hissOnly.TrebleEnabled = false;
    const int64_t stop = ApplyNoiseFilters(hissOnly, AuditionCorrected, progress);
    if (stop != 0) {
        // Nothing is restored here: the stop position is handed on through the cancel mark, and
        // the audio is not marked as filtered.
        c_.cancelMark = stop;
        return;
    }
    // The run did not go through RunFilterChain or ApplyFilters, so the flag and the record they
    // would set are set here. The hiss passes are assigned, not added to earlier ones.
    c_.state.SetFiltered(true);
    c_.state.Applied().hissPasses = std::min(options.Subtractor, 3);
}

int64_t FilterRunner::RunFilterChain(const FilterOptions &filters, bool anyFilter, int treble,
                                     Progress *progress, Progress *trebleProgress) {
    int64_t stop = 0;
    if (anyFilter) {
        stop = ApplyNoiseFilters(filters, AuditionCorrected, progress);
        if (stop == 0)
            c_.state.SetFiltered(true);
    }
    // Treble works on the output of a finished noise run. If treble stops, the flag set above
    // stays on, and that tells ApplyFilters to restore the whole file.
    if (stop == 0 && treble != 0) {
        stop = ApplyTreble(treble, trebleProgress ? trebleProgress : progress);
        if (stop == 0)
            c_.state.SetFiltered(true);
    }
    return stop;
}

// A cut hides the profile even if they only touch: with a cut from 10000 to 20000 and a splice of
// 500, a range that reaches 9500 or begins at 20500 is refused.
bool FilterRunner::ShowProfileBlock(int index) {
    const NoiseProfile &profile = c_.state.GetNoiseProfile(index);
    if (profile.sourceStart == 0 || profile.sourceEnd <= profile.sourceStart)
        return false;
    // Inside a cut the range is no longer on the timeline the view shows.
    for (const ExcludeBlock &block : c_.cuts.Blocks())
        if (profile.sourceStart <= block.end + block.splice &&
            profile.sourceEnd >= block.start - block.splice) {
            ShowMessageBox(L"Unable to show profile.", MB_OK | MB_ICONWARNING);
            return false;
        }
    c_.setBlockAndZoom(profile.sourceStart, profile.sourceEnd);
    return true;
}
