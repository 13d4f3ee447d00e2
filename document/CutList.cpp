// Cut and splice: the cut blocks of the document, the mapping between the file and the spliced
// timeline, and the commands that make and undo a cut.
#include "document/CPellar3Doc.h"

#include "audio/ExcludeBlockSamples.h"
#include "document/DocumentViews.h"
#include "foundation/Prompt.h"

#include <algorithm>

namespace {

// The cross-fade periods in ms.
constexpr int kCrossFadeMs[3] = {5, 25, 100};
// A cut keeps this far from either end of the data.
constexpr int64_t kCutMargin = 100;

} // namespace

int64_t CPellar3Doc::FileToSplicedPosition(int64_t position) const {
    if (position >= segmentStart_ && position < segmentEnd_)
        return position - segmentOffset_;
    const int count = excludeBlocks_.GetCount();
    int i = 0;
    while (i < count && position >= excludeBlocks_[size_t(i)].start)
        ++i;
    if (count == 0 || i == 0) {
        segmentStart_ = start_;
        segmentOffset_ = 0;
    } else {
        segmentStart_ = excludeBlocks_[size_t(i - 1)].end;
        segmentOffset_ = excludeBlocks_[size_t(i - 1)].total;
    }
    segmentEnd_ = i < count ? excludeBlocks_[size_t(i)].start - excludeBlocks_[size_t(i)].splice : end_;
    return position - segmentOffset_;
}

int64_t CPellar3Doc::SplicedToFilePosition(int64_t position) const {
    return excludeBlocks_.SplicedToFilePosition(position);
}

int CPellar3Doc::FindNextCut(int64_t position) const {
    for (int i = 0; i < excludeBlocks_.GetCount(); ++i)
        if (excludeBlocks_[size_t(i)].start > position)
            return i;
    return -1;
}

int CPellar3Doc::CrossFadeLength() const {
    const int64_t rate = reader_.GetFormat().sampleRate;
    // Positions run 4 per frame whatever the channel count.
    return static_cast<int>(kCrossFadeMs[std::clamp(crossFadePeriod_, 0, 2)] * rate / 1000 * 4);
}

bool CPellar3Doc::GetCutRange(int64_t &start, int64_t &end, int &splice) {
    start = std::max(selection_.GetBlockStart(), start_ + kCutMargin);
    end = std::min(selection_.GetBlockEnd(), end_ - kCutMargin);
    // Pulled in from both ends, a block near the edges of a short recording can vanish.
    if (end <= start) {
        ShowMessageBox(L"The block lies too close to the ends of the recording to be cut.",
                       MB_OK | MB_ICONWARNING);
        return false;
    }
    const int64_t room = std::min(start - start_, end_ - end) - 8;
    splice = static_cast<int>(std::min<int64_t>(room, CrossFadeLength()));
    return true;
}

void CPellar3Doc::MergeOverlappingCuts(int64_t &start, int64_t &end, int splice) {
    firstTouchedCut_ = lastTouchedCut_ = -1;
    for (int i = 0; i < excludeBlocks_.GetCount(); ++i) {
        const ExcludeBlock &block = excludeBlocks_[size_t(i)];
        const int64_t s = block.start, t = block.end, q = block.splice;
        const bool touched = (end + splice >= s - q && end + splice <= t + q) ||
                             (t + q >= start - splice && t + q <= end + splice);
        if (!touched)
            continue;
        if (firstTouchedCut_ < 0)
            firstTouchedCut_ = i;
        lastTouchedCut_ = i;
    }
    for (int i = firstTouchedCut_; i >= 0 && i <= lastTouchedCut_; ++i) {
        start = std::min(start, excludeBlocks_[size_t(i)].start);
        end = std::max(end, excludeBlocks_[size_t(i)].end);
    }
}

int CPellar3Doc::InsertRecord(const Click &click) {
    int at = clicks_.FindPosition(click.position);
    const int last = clicks_.GetCount() - 1;
    while (at < last && clicks_[at].position == click.position)
        ++at;
    InsertRecordAt(at, click);
    return at;
}

void CPellar3Doc::InsertRecordAt(int index, const Click &click) {
    clicks_.InsertAt(index, click);
    // The current record may have moved up by one (and the array may have moved).
    if (selection_.GetCurrentIndex() >= index)
        SetCurrentRecord(selection_.GetCurrentIndex() + 1);
    else if (selection_.GetCurrentIndex() != 0)
        SetCurrentRecord(selection_.GetCurrentIndex());
    if (views_)
        views_->InsertCorrectionRow(index);
}

void CPellar3Doc::RemoveRecordAt(int index) {
    if (views_)
        views_->RemoveCorrectionRows({GetListKey(clicks_[index])});
    if (selection_.GetCurrentIndex() == index)
        SetCurrentRecord(0);
    clicks_.RemoveAt(index);
    if (selection_.GetCurrentIndex() > index)
        SetCurrentRecord(selection_.GetCurrentIndex() - 1);
    else if (selection_.GetCurrentIndex() != 0)
        SetCurrentRecord(selection_.GetCurrentIndex());
}

void CPellar3Doc::RenumberCutMarkers() {
    int number = 0;
    for (int i = 1; i + 1 < clicks_.GetCount(); ++i)
        if (clicks_[i].type == ClickTypeExcludeBlock) {
            clicks_[i].width = number;
            number += 4;
        }
}

bool CPellar3Doc::OnCutAndSplice() {
    if (!HasBlock())
        return false;
    if (views_)
        views_->SuspendDrawing(true);
    const auto resume = [this] {
        if (views_)
            views_->SuspendDrawing(false);
    };
    int64_t start = 0, end = 0;
    int splice = 0;
    if (!OnMergeTracksInBlock(true) || !GetCutRange(start, end, splice)) {
        resume();
        return false;
    }
    MergeOverlappingCuts(start, end, splice);

    // The joins come from the audio beside the cut, which no other cut changes: build them before
    // anything is removed, so a read failure leaves the cuts as they were.
    ExcludeBlock block(start, end, splice);
    if (!reader_.PrepareSpliceFades(block)) {
        resume();
        ShowMessageBox(reader_.GetErrorText(), MB_OK | MB_ICONERROR);
        return false;
    }
    if (firstTouchedCut_ >= 0)
        for (int n = lastTouchedCut_ - firstTouchedCut_ + 1; n > 0; --n)
            RemoveCut(firstTouchedCut_);

    int index = 0;
    while (index < excludeBlocks_.GetCount() && excludeBlocks_[size_t(index)].start < start)
        ++index;
    excludeBlocks_.insert(excludeBlocks_.begin() + index, std::move(block));
    excludeBlocks_.RecomputeTotals();
    DropSpliceCache();

    selection_.DropBlock();
    MarkCorrectionsUnderCuts();
    RebuildAfterCut();
    FillCorrectionList();

    selection_.BeginUpdate();
    InsertRecord(Click(end + (splice / 8) * 4, 0, ClickTypeExcludeBlock));
    RenumberCutMarkers();
    DropSpliceCache();
    resume();
    int marker = 1;
    while (marker + 1 < clicks_.GetCount() &&
           !(clicks_[marker].type == ClickTypeExcludeBlock && clicks_[marker].width == 4 * index))
        ++marker;
    SelectClick(marker);
    selection_.EndUpdate();
    modified_ = true;
    if (views_) {
        if (views_->IsWaveDisplaySelected())
            views_->SetHorizontalScale(8);
        views_->HideCutTool();
    }
    return true;
}

bool CPellar3Doc::OnUndoCut() {
    if (!selection_.Current() || selection_.GetCurrentIndex() < 1 ||
        selection_.Current()->type != ClickTypeExcludeBlock)
        return false;
    const int index = selection_.Current()->width / 4;
    if (index < 0 || index >= excludeBlocks_.GetCount())
        return false;
    if (views_)
        views_->SuspendDrawing(true);
    const int64_t start = excludeBlocks_[size_t(index)].start;
    const int64_t end = excludeBlocks_[size_t(index)].end;
    const int64_t splice = excludeBlocks_[size_t(index)].splice;
    selection_.BeginUpdate();
    RemoveCut(index);
    SetBlock(start - splice, end + splice);
    // Only what this cut hid comes back: records under another cut stay hidden.
    for (int i = 1; i + 1 < clicks_.GetCount(); ++i) {
        Click &click = clicks_[i];
        if (click.position < selection_.GetBlockStart() || click.position > selection_.GetBlockEnd() ||
            click.type > Click::HiddenTypeLimit)
            continue;
        bool underOther = false;
        for (const ExcludeBlock &other : excludeBlocks_)
            underOther |=
                click.position >= other.start - other.splice && click.position < other.end + other.splice;
        if (!underOther)
            click.type += Click::HiddenTypeOffset;
    }
    FillCorrectionList();
    RebuildAfterCut();
    if (views_)
        views_->SuspendDrawing(false);
    if (start == end) {
        ClearBlock();
        MoveCursor(start);
    } else {
        SetBlockAndZoom(start, end);
    }
    selection_.EndUpdate();
    modified_ = true;
    return true;
}

void CPellar3Doc::RemoveCut(int index) {
    excludeBlocks_.RemoveWithSamples(index);
    for (int i = 1; i + 1 < clicks_.GetCount(); ++i) {
        Click &click = clicks_[i];
        if (click.type != ClickTypeExcludeBlock)
            continue;
        if (click.width == 4 * index) {
            RemoveRecordAt(i);
            --i;
        } else if (click.width > 4 * index) {
            click.width -= 4;
        }
    }
    excludeBlocks_.RecomputeTotals();
    DropSpliceCache();
}

void CPellar3Doc::MarkCorrectionsUnderCuts() {
    bool moved = false;
    for (const ExcludeBlock &block : excludeBlocks_) {
        const int first = std::max(clicks_.FindPosition(block.start - block.splice), 1);
        for (int i = first; i + 1 < clicks_.GetCount() && clicks_[i].position < block.end + block.splice;
             ++i) {
            Click &click = clicks_[i];
            if (click.width >= 0 && click.type == ClickTypeTemp) {
                RemoveRecordAt(i);
                --i;
            } else if (click.width >= 0 && click.type >= ClickTypeTimed) {
                click.type -= Click::HiddenTypeOffset;
            } else if (click.width < 0) {
                click.position = block.start - 12;
                moved = true;
            }
        }
    }
    // A boundary moved to the cut's start keeps the list in position order.
    if (moved && clicks_.GetCount() > 2) {
        std::stable_sort(clicks_.begin() + 1, clicks_.end() - 1,
                         [](const Click &a, const Click &b) { return a.position < b.position; });
        SetCurrentRecord(0);
    }
}

void CPellar3Doc::InsertCutMarkers() {
    for (int i = 0; i < excludeBlocks_.GetCount(); ++i) {
        const ExcludeBlock &block = excludeBlocks_[size_t(i)];
        InsertRecord(Click(block.end + (block.splice / 8) * 4, 4 * i, ClickTypeExcludeBlock));
    }
    MarkCorrectionsUnderCuts();
}

void CPellar3Doc::RebuildAfterCut() {
    cuePositions_.clear();
    struct Boundary {
        int32_t width;
        int64_t position;
    };
    std::vector<Boundary> boundaries;
    for (int i = 1; i + 1 < clicks_.GetCount(); ++i) {
        const Click &click = clicks_[i];
        if (click.IsTrackMarker())
            boundaries.push_back({click.width, click.position});
        else if (click.type == ClickTypeCue)
            cuePositions_.push_back(static_cast<uint32_t>(click.position));
    }
    RemoveTrackMarkers();
    const int64_t sideStart = FileToSplicedPosition(start_);
    const int64_t sideEnd = FileToSplicedPosition(end_);
    tracks_[0].start = sideStart;
    tracks_[0].end = sideEnd;
    // Boundaries go on the list's own sector grid (from the data start), so that those the cut did
    // not move stay where they were.
    for (const Boundary &boundary : boundaries) {
        int64_t b = FileToSplicedPosition(boundary.position);
        if (b != sideEnd)
            b = tracks_.SnapToSector(b);
        b = std::max(b, tracks_.GetEarliestBoundary());
        const int track = -boundary.width / 2;
        if (track < 1 || track >= tracks_.GetCount())
            continue;
        if (boundary.width % 2 == 0)
            tracks_[track].start = b;
        else
            tracks_[track].end = b;
    }
    RebuildTrackMarkers();
    if (views_) {
        views_->SetDataEnd(sideEnd);
        views_->SetHorizontalScale(views_->GetHorizontalScale());
    }
}

void CPellar3Doc::GetClickRange(const Click &click, int64_t margin, int64_t &start, int64_t &end) const {
    // A record's position lies on the file timeline already: no mapping through the cuts.
    const int64_t base = click.GetBasePosition();
    start = std::clamp(base - margin, start_, end_);
    end = std::clamp(base + margin, start_, end_);
}
