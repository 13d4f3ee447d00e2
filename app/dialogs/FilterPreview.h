#pragma once
// The filter test panel's work on the recording, without its window: a few seconds around the current
// correction are filtered in the working copy with the dialog's settings, the result is kept so that
// playing again without a change does not filter again, and leaving puts the exact samples back.
#include "audio/SampleBuffer.h"
#include "settings/FilterOptions.h"

#include <cstdint>
#include <functional>

class CPellar3Doc;
class Progress;

class FilterPreview {
public:
    enum class Prepared {
        Cached,     // the kept result still fits the settings
        Filtered,   // filtered anew
        Unfiltered, // the range is in place but holds no filtered samples (original play or a failed run)
    };

    FilterPreview(CPellar3Doc &doc, const FilterOptions &settings);
    ~FilterPreview();

    // Sets up the test range for the settings and, for a mode other than 0, filters it.
    // beforeFiltering runs just before a filter run starts (the panel stops playback there).
    Prepared Prepare(const FilterOptions &settings, int mode, Progress *progress,
                     const std::function<void()> &beforeFiltering = {});
    // Writes the kept result into the working copy again; false when there is none.
    bool WriteFilteredBack();
    // Puts the samples the range held before back while keeping the range (and the kept result).
    bool WriteOriginalBack();
    // Puts the samples the range held before back and clears the document's block; a second call
    // does nothing. The kept result goes too: with the range gone it could no longer be taken back.
    void Restore();

    bool HasRange() const { return rangeEnd_ > rangeStart_; }
    int64_t GetRangeStart() const { return rangeStart_; }
    int64_t GetRangeEnd() const { return rangeEnd_; }
    bool IsFilteredValid() const { return filteredValid_; }
    // Filter runs so far (each one a full run over the range).
    int GetFilterRuns() const { return filterRuns_; }
    const FilterOptions &GetSettings() const { return settings_; }
    FilterOptions &GetSettings() { return settings_; }

private:
    CPellar3Doc &doc_;
    FilterOptions settings_;
    SampleBuffer original_;
    SampleBuffer filtered_;
    bool filteredValid_ = false;
    int64_t rangeStart_ = 0;
    int64_t rangeEnd_ = 0;
    int filterRuns_ = 0;
};
