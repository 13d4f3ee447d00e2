// Cut and splice: the commands that make and undo a cut, with the records and markers they move (the
// blocks and the spliced timeline are the cut list's).
#include "document/CPellar3Doc.h"

#include "audio/ExcludeBlockSamples.h"
#include "document/DocumentViews.h"
#include "foundation/Prompt.h"

#include <algorithm>

// Inserts in position order, after records already at the same position but before the list's last
// entry, and returns the index used: with equal positions at 3 and 4, the new record gets 5.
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
    // The row's key is computed from the record, so this comes before the record is removed.
    if (views_)
        views_->RemoveCorrectionRows({GetListKey(clicks_[index])});
    if (selection_.GetCurrentIndex() == index)
        SetCurrentRecord(0);
    clicks_.RemoveAt(index);
    // Mirrors InsertRecordAt(): removing record 5 turns current index 7 into 6, while a lower
    // index is set again because the array has changed.
    if (selection_.GetCurrentIndex() > index)
        SetCurrentRecord(selection_.GetCurrentIndex() - 1);
    else if (selection_.GetCurrentIndex() != 0)
        SetCurrentRecord(selection_.GetCurrentIndex());
}

// A cut marker's width holds four times the index of its cut, so the third marker gets 8.
// Numbering in list order relies on the markers standing in the same order as the cut blocks.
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
    // The number of removals is fixed before the loop. Removing a cut moves the later ones down,
    // so the same index is removed repeatedly: cuts 2 to 4 take three removals at 2.
    if (cuts_.GetFirstTouchedCut() >= 0)
        for (int n = cuts_.GetLastTouchedCut() - cuts_.GetFirstTouchedCut() + 1; n > 0; --n)
            RemoveCut(cuts_.GetFirstTouchedCut());

    // The blocks stay sorted by start; the index found here also identifies the new cut's marker
    // below.
    int index = 0;
    while (index < cuts_.Blocks().GetCount() && cuts_.Blocks()[size_t(index)].start < start)
        ++index;
    cuts_.BlocksForChange().insert(cuts_.BlocksForChange().begin() + index, std::move(block));
    cuts_.BlocksForChange().RecomputeTotals();
    cuts_.DropSpliceCache();

    selection_.DropBlock();
    MarkCorrectionsUnderCuts();
    RebuildAfterCut();
    FillCorrectionList();

    selection_.BeginUpdate();
    // The marker stands half a splice after the cut's end, rounded down to a multiple of four: a
    // splice of 100 adds 48. Its width of 0 is provisional; the renumbering sets it and raises the
    // markers of later cuts.
    InsertRecord(Click(end + (splice / 8) * 4, 0, ClickTypeExcludeBlock));
    RenumberCutMarkers();
    cuts_.DropSpliceCache();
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

// Works on the cut whose marker is current; a marker width of 8 means cut 2. Removes the cut,
// brings back the records it hid and leaves its former range as the block.
bool CPellar3Doc::OnUndoCut() {
    if (!selection_.Current() || selection_.GetCurrentIndex() < 1 ||
        selection_.Current()->type != ClickTypeExcludeBlock)
        return false;
    const int index = selection_.Current()->width / 4;
    if (index < 0 || index >= cuts_.Blocks().GetCount())
        return false;
    if (views_)
        views_->SuspendDrawing(true);
    // Copied because RemoveCut() erases the block these values come from.
    const int64_t start = cuts_.Blocks()[size_t(index)].start;
    const int64_t end = cuts_.Blocks()[size_t(index)].end;
    const int64_t splice = cuts_.Blocks()[size_t(index)].splice;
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
        // The same range as in MarkCorrectionsUnderCuts(), splice zones included and the far end
        // excluded, so hiding and showing agree.
        for (const ExcludeBlock &other : cuts_.Blocks())
            underOther |=
                click.position >= other.start - other.splice && click.position < other.end + other.splice;
        if (!underOther)
            click.type += Click::HiddenTypeOffset;
    }
    FillCorrectionList();
    RebuildAfterCut();
    if (views_)
        views_->SuspendDrawing(false);
    // A cut of no length leaves no range to select, so the cursor goes to its place instead.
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

// Takes out the cut with its samples and its marker, and lowers the numbers of later markers:
// without cut 1, the marker with width 8 gets 4. Hidden records stay hidden; OnUndoCut() brings
// them back.
void CPellar3Doc::RemoveCut(int index) {
    cuts_.BlocksForChange().RemoveWithSamples(index);
    for (int i = 1; i + 1 < clicks_.GetCount(); ++i) {
        Click &click = clicks_[i];
        if (click.type != ClickTypeExcludeBlock)
            continue;
        if (click.width == 4 * index) {
            RemoveRecordAt(i);
            // The next record has moved into this index and must be looked at too.
            --i;
        } else if (click.width > 4 * index) {
            click.width -= 4;
        }
    }
    cuts_.BlocksForChange().RecomputeTotals();
    cuts_.DropSpliceCache();
}

// Treats the records within a cut and its splice zones by kind: temporary markers are removed,
// corrections from ClickTypeTimed up are hidden by lowering their type, and records with a
// negative width move to 12 before the cut's start.
void CPellar3Doc::MarkCorrectionsUnderCuts() {
    bool moved = false;
    for (const ExcludeBlock &block : cuts_.Blocks()) {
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
        // After sorting, an index may name a different record, so the old current index can't be
        // kept.
        SetCurrentRecord(0);
    }
}

void CPellar3Doc::InsertCutMarkers() {
    for (int i = 0; i < cuts_.Blocks().GetCount(); ++i) {
        const ExcludeBlock &block = cuts_.Blocks()[size_t(i)];
        // The width is final here, since i is the cut's own index; no renumbering is needed.
        InsertRecord(Click(block.end + (block.splice / 8) * 4, 4 * i, ClickTypeExcludeBlock));
    }
    MarkCorrectionsUnderCuts();
}

void CPellar3Doc::RebuildAfterCut() {
    trackList_.FollowCuts();
    if (views_) {
        // The views work on the spliced timeline, so the recording's end is mapped through the
        // cuts.
        views_->SetDataEnd(FileToSplicedPosition(recording_.end));
        views_->SetHorizontalScale(views_->GetHorizontalScale());
    }
}

void CPellar3Doc::GetClickRange(const Click &click, int64_t margin, int64_t &start, int64_t &end) const {
    // A record's position lies on the file timeline already: no mapping through the cuts.
    const int64_t base = click.GetBasePosition();
    // Near the recording's edges the range gets shorter: base 100 with margin 500 gives 0 to 600
    // when the recording starts at 0.
    start = std::clamp(base - margin, recording_.start, recording_.end);
    end = std::clamp(base + margin, recording_.start, recording_.end);
}
