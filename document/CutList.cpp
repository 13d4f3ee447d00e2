// The cut blocks and the spliced timeline: see CutList.h.
#include "document/CutList.h"

#include "foundation/Prompt.h"

#include <algorithm>

namespace {

// The cross-fade periods in ms.
constexpr int kCrossFadeMs[3] = {5, 25, 100};
// A cut keeps this far from either end of the data.
constexpr int64_t kCutMargin = 100;

} // namespace

int64_t CutList::FileToSplicedPosition(int64_t position) const {
    // DropSpliceCache sets both bounds to 0, so no position passes here and the search below runs.
    // Blocks changed without that call would still be mapped with the old offset.
    if (position >= segmentStart_ && position < segmentEnd_)
        return position - segmentOffset_;
    const int count = blocks_.GetCount();
    int i = 0;
    // Needs the blocks in ascending order of start; i ends as the number of cuts starting at or
    // before the position.
    while (i < count && position >= blocks_[size_t(i)].start)
        ++i;
    if (count == 0 || i == 0) {
        segmentStart_ = c_.dataStart();
        segmentOffset_ = 0;
    } else {
        segmentStart_ = blocks_[size_t(i - 1)].end;
        segmentOffset_ = blocks_[size_t(i - 1)].total;
    }
    // The kept stretch stops one splice short of the next cut: with a start of 1000 and a splice
    // of 20 it ends at 980, and position 990 is searched for again, with the same offset.
    segmentEnd_ = i < count ? blocks_[size_t(i)].start - blocks_[size_t(i)].splice : c_.dataEnd();
    return position - segmentOffset_;
}

int CutList::FindNextCut(int64_t position) const {
    for (int i = 0; i < blocks_.GetCount(); ++i)
        if (blocks_[size_t(i)].start > position)
            return i;
    return -1;
}

int CutList::CrossFadeLength() const {
    const int64_t rate = c_.sampleRate();
    // Positions run 4 per frame whatever the channel count.
    return static_cast<int>(kCrossFadeMs[std::clamp(crossFadePeriod_, 0, 2)] * rate / 1000 * 4);
}

bool CutList::GetCutRange(int64_t blockStart, int64_t blockEnd, int64_t &start, int64_t &end,
                          int &splice) const {
    start = std::max(blockStart, c_.dataStart() + kCutMargin);
    end = std::min(blockEnd, c_.dataEnd() - kCutMargin);
    // Pulled in from both ends, a block near the edges of a short recording can vanish.
    if (end <= start) {
        ShowMessageBox(L"The block lies too close to the ends of the recording to be cut.",
                       MB_OK | MB_ICONWARNING);
        return false;
    }
    // The margins above leave at least 100 on each side, so room is never below 92 and the splice
    // stays positive unless the cross-fade length itself is 0.
    const int64_t room = std::min(start - c_.dataStart(), c_.dataEnd() - end) - 8;
    splice = static_cast<int>(std::min<int64_t>(room, CrossFadeLength()));
    return true;
}

void CutList::MergeOverlappingCuts(int64_t &start, int64_t &end, int splice) {
    firstTouchedCut_ = lastTouchedCut_ = -1;
    for (int i = 0; i < blocks_.GetCount(); ++i) {
        const ExcludeBlock &block = blocks_[size_t(i)];
        const int64_t s = block.start, t = block.end, q = block.splice;
        // Two padded ranges meet when the end of one lies within the other, so testing both ends
        // covers either order and full enclosure. Ranges that share just one position count as
        // touching.
        const bool touched = (end + splice >= s - q && end + splice <= t + q) ||
                             (t + q >= start - splice && t + q <= end + splice);
        if (!touched)
            continue;
        if (firstTouchedCut_ < 0)
            firstTouchedCut_ = i;
        lastTouchedCut_ = i;
    }
    // Widening waits until the search is over, so every cut is judged against the range as passed
    // in. With no cut touched, i starts at -1 and the range stays as it was.
    for (int i = firstTouchedCut_; i >= 0 && i <= lastTouchedCut_; ++i) {
        start = std::min(start, blocks_[size_t(i)].start);
        end = std::max(end, blocks_[size_t(i)].end);
    }
}
