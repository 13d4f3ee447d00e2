#pragma once
// The cut blocks of the recording and the spliced timeline they make: the mapping between file and
// spliced positions (with the stretch mapped last kept, as the views map position after position),
// the cross-fade of a new cut, and the range a new cut takes with the cuts it touches.
#include "records/ExcludeBlockArray.h"

#include <algorithm>
#include <cstdint>
#include <functional>

class CutList {
public:
    // What the cuts reach of the rest of the document.
    struct Context {
        // The first position of the data and its end.
        std::function<int64_t()> dataStart;
        std::function<int64_t()> dataEnd;
        std::function<int64_t()> sampleRate;
    };

    explicit CutList(Context context) : c_(std::move(context)) {}
    CutList(const CutList &) = delete;
    CutList &operator=(const CutList &) = delete;

    // The blocks for reading; ForChange also forgets the stretch mapped last.
    const ExcludeBlockArray &Blocks() const { return blocks_; }
    ExcludeBlockArray &BlocksForChange() {
        DropSpliceCache();
        return blocks_;
    }
    void DropSpliceCache() const { segmentEnd_ = segmentStart_ = 0; }

    int64_t FileToSplicedPosition(int64_t position) const;
    // The file position of a position on the spliced timeline.
    int64_t SplicedToFilePosition(int64_t position) const { return blocks_.SplicedToFilePosition(position); }
    // The first cut starting after the position, -1 when none.
    int FindNextCut(int64_t position) const;

    // The cross-fade period: 0 short, 1 medium, 2 long; and its length in positions.
    int GetCrossFadePeriod() const { return crossFadePeriod_; }
    void SetCrossFadePeriod(int period) { crossFadePeriod_ = std::clamp(period, 0, 2); }
    int CrossFadeLength() const;
    // The block [blockStart, blockEnd) pulled inside the data, and the cross-fade that fits; false
    // (said) when nothing would be left to cut.
    bool GetCutRange(int64_t blockStart, int64_t blockEnd, int64_t &start, int64_t &end, int &splice) const;
    // Widens the range over the cuts that it (with its splice) touches, which it will replace; they
    // are remembered as the touched cuts.
    void MergeOverlappingCuts(int64_t &start, int64_t &end, int splice);
    // The first and last cut the last merge touched (-1: none).
    int GetFirstTouchedCut() const { return firstTouchedCut_; }
    int GetLastTouchedCut() const { return lastTouchedCut_; }

private:
    Context c_;
    ExcludeBlockArray blocks_;
    int crossFadePeriod_ = 0;
    // The stretch of the file timeline that FileToSplicedPosition mapped last (end <= start: none).
    mutable int64_t segmentStart_ = 0;
    mutable int64_t segmentEnd_ = 0;
    mutable int64_t segmentOffset_ = 0;
    int firstTouchedCut_ = -1;
    int lastTouchedCut_ = -1;
};
