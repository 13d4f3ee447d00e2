#pragma once
// Running the filters over the working copy: hiss and hum reduction against measured noise profiles,
// rumble, graphic and record-curve equalising and treble, written into the working copy and removed
// again by restoring the originals and re-applying the corrections; the filter preview of a range; the
// noise profiles' automatic ranges, their measuring and showing. What the runs leave behind is the
// filter state's.
#include "document/FilterState.h"

#include <cstdint>
#include <functional>
#include <vector>

class ClickArray;
class CTrackArray;
class CutList;
class DocumentViews;
class FilterOptions;
class FirFilter;
class InputFileReader;
class Progress;
class SampleBuffer;
class ScanOptions;
class Selection;

class FilterRunner {
public:
    // What the filter runs reach of the rest of the document.
    struct Context {
        InputFileReader &reader;
        FilterState &state;
        // A run covers the selected block; a preview and a restore set it for their range.
        Selection &selection;
        // Cut blocks get their corrected joins rebuilt, and a profile under a cut cannot be shown.
        CutList &cuts;
        // Whether any correction is on record: the end records and the boundaries are none.
        const ClickArray &clicks;
        const CTrackArray &tracks;
        // One level per 4096 positions: the quietest gap of the automatic profile range.
        const std::vector<int> &blockLevels;
        // The document's processing state and the position where a whole-file scan stopped.
        int &processingState;
        int64_t &cancelMark;
        // The first position of the data and the end of the recording.
        std::function<int64_t()> dataStart;
        std::function<int64_t()> dataEnd;
        std::function<DocumentViews *()> views;
        // The document's filter settings (the interactive "Settings" group's).
        std::function<FilterOptions &()> settings;
        // The scan settings, whose hiss value follows a noise run (null: none).
        std::function<ScanOptions *()> scanOptions;
        // A batch is running: it keeps scaled samples after a gain change.
        std::function<bool()> batchRunning;
        // The document's record work: the originals restored over a length (0xFFFFFFFF: all), every
        // correction applied again, the corrections of a range applied again.
        std::function<bool(int64_t, Progress *)> restoreOriginal;
        std::function<void(Progress *)> applyCorrections;
        std::function<void(int64_t, int64_t)> repairRange;
        // Says why the reader failed; false.
        std::function<bool()> showReaderError;
        // The two channels' roughness around a position; false when it cannot be read.
        std::function<bool(int64_t, float &, float &)> measureChannelRoughness;
        std::function<void(int64_t, int64_t)> setBlockAndZoom;
        std::function<void()> forgetPeak;
        std::function<void()> markModified;
    };

    // Filter modes: 1124 replaces earlier filtering.
    static constexpr int FilterModeReplace = 1124;
    // The noise profiles' bins.
    static constexpr int NoiseProfileBins = 4096;

    explicit FilterRunner(Context context) : c_(std::move(context)) {}
    FilterRunner(const FilterRunner &) = delete;
    FilterRunner &operator=(const FilterRunner &) = delete;

    // The document's filter settings (the interactive "Settings" group's).
    FilterOptions &GetFilterSettings();
    // Runs the document's filters over the file under a modal progress; 1 done, 2 cancelled (the
    // unfiltered, corrected recording restored).
    [[nodiscard]] int ApplyFilters(int mode);
    // The noise-reduction run over the selected block (the data when none); 0, or the stop position.
    int64_t ApplyNoiseFilters(const FilterOptions &filters, int auditionMode, Progress *progress);
    // The FIR filter over the selected block (the data when none); 0 or the stop position.
    int64_t ApplyFir(const FirFilter &filter, Progress *progress);
    int64_t ApplyTreble(int value, Progress *progress);
    // The noise filters (when any is on), then the treble step; marks the audio filtered after each
    // that finishes. 0, or where the first unfinished one stopped. The treble step reports to
    // trebleProgress when one is given.
    int64_t RunFilterChain(const FilterOptions &filters, bool anyFilter, int treble, Progress *progress,
                           Progress *trebleProgress = nullptr);
    // The filter preview on a range: 0, a stop position, or -1 (treble stopped after the noise run).
    int64_t ApplyFiltersToRange(int64_t start, int64_t end, const FilterOptions &filters, bool restoreFirst,
                                Progress *progress);
    // The working copy's samples of the range [start, end) (whole frames) into the buffer; false when
    // they cannot be read.
    [[nodiscard]] bool ReadRangeSamples(int64_t start, int64_t end, SampleBuffer &buffer);
    // "Remove Filtering", after asking; true when the unfiltered recording was restored.
    [[nodiscard]] bool OnRemoveFiltering();
    // The corrected join of every cut block built again from the working copy.
    void RebuildCorrectedSplices();
    // Restores the originals over the length (0xFFFFFFFF: the whole file), re-applies the corrections
    // and rebuilds the corrected joins.
    void RecoverUnfiltered(int64_t length, bool withCorrections, Progress *progress);
    // Whether a change of the gains works the repairs and applied filters out again from the originals
    // (rather than leaving the samples scaled): a session restore would work them out so.
    bool RedoesAtNewGains() const;
    // The repaired and filtered samples (or only the cut joins) brought to the gains now in force. With
    // copied the working copy already holds the originals at these gains over the whole data. The
    // passes move the bar of the progress given (null: none) from its start to its end.
    void RedoAtNewGains(bool copied, Progress *bar);
    // The tape path of the whole-file scan: captures the profile and runs the hiss filter.
    void ApplyTapeHissFilter(ScanOptions &options, Progress *progress);
    // Whether any correction is on record.
    bool HasCorrections() const;

    // Sets up and measures the noise profiles; true when they hold only noise. The automatic search for
    // a range tells its notice through progress: an operation's own display (the batch writes it into
    // its log); without one, through a window of the search's own. told (when given) says whether the
    // search told the first profile unreliable.
    bool CaptureNoiseProfile(bool fromBlock, int auditionMode, Progress *progress = nullptr,
                             bool *told = nullptr);
    bool CaptureSecondNoiseProfile(int auditionMode);
    // Selects and zooms to the range profile index (0 first, 1 second) was measured from; false without
    // a range, and with "Unable to show profile." when a cut (with its splice either side) overlaps it.
    [[nodiscard]] bool ShowProfileBlock(int index);
    // The automatic range of the profile: lead-in, lead-out or the quietest gap; false when none.
    [[nodiscard]] bool FindNoiseRange(NoiseProfile &profile, Progress *progress);
    // Where sound begins going forward (+1) or backward (-1) from the position; -1 when nowhere.
    int64_t FindSoundEdge(int64_t position, int direction);
    [[nodiscard]] bool MeasureNoiseProfile(NoiseProfile &profile, int auditionMode);
    [[nodiscard]] bool MeasureRange(int64_t start, int64_t end, int auditionMode);
    [[nodiscard]] bool MeasureProfileRange(NoiseProfile &profile);
    bool CheckBlockIsNoise(int auditionMode);
    // After the profiles changed: the noise filters run again over the unfiltered recording.
    void ReapplyNoiseFilters();

private:
    DocumentViews *Views() const { return c_.views(); }
    // The position just past the last frame of the data.
    int64_t DataEndPosition() const;
    // The selected block, or the data when none is selected.
    void GetProcessingRange(int64_t &start, int64_t &end) const;
    // After the gains changed: the corrections and the applied filters worked out again from the
    // originals at the new gains, as a session restore works them out.
    void RedoRepairsAndFilters(bool copied, Progress *bar);
    // The corrections (with any) applied again over the originals just restored, and the joins rebuilt;
    // the repairs move the bar of repairBar (null: none), a task of the progress ends with them.
    void ReapplyCorrections(bool withCorrections, Progress *progress, Progress *repairBar = nullptr);

    Context c_;
};
