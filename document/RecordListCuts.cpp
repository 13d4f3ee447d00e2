// Cut and splice on the records' side: the commands that make and undo a cut, with the records and
// markers they move (the blocks and the spliced timeline are the cut list's).
#include "document/RecordList.h"

#include "document/CorrectionEditor.h"
#include "document/CutList.h"
#include "document/Selection.h"
#include "document/TrackList.h"

#include "audio/ExcludeBlockSamples.h"
#include "audio/InputFileReader.h"
#include "audio/codecs/DataRange.h"
#include "document/DocumentViews.h"
#include "dsp/AudioProcessor.h"
#include "foundation/Prompt.h"

#include <algorithm>

int RecordList::InsertRecord(const Click &click) {
    int at = clicks_.FindPosition(click.position);
    const int last = clicks_.GetCount() - 1;
    // Steps past records at the same position but stops at the tail, which must remain the last
    // element. Inserting 200 among 100, 200, 200, 300 puts it before 300.
    while (at < last && clicks_[at].position == click.position)
        ++at;
    InsertRecordAt(at, click);
    return at;
}

void RecordList::InsertRecordAt(int index, const Click &click) {
    clicks_.InsertAt(index, click);
    // The current record may have moved up by one (and the array may have moved).
    if (c_.selection.GetCurrentIndex() >= index)
        c_.selection.SetCurrentRecord(c_.selection.GetCurrentIndex() + 1);
    else if (c_.selection.GetCurrentIndex() != 0)
        c_.selection.SetCurrentRecord(c_.selection.GetCurrentIndex());
    // Sent after the insertion, so the index it carries already names the new record.
    if (DocumentViews *views = Views())
        views->Notify(change::CorrectionRowInserted{index});
}

void RecordList::RemoveRecordAt(int index) {
    // The list key is made from the record itself, so this must come before the removal.
    if (DocumentViews *views = Views())
        views->Notify(change::CorrectionRowsRemoved{{Selection::GetListKey(clicks_[index])}});
    // Removing the current record leaves index 0 current, which the adjustment below does not
    // touch. Otherwise a current record behind the removed one moves down, for example from 7 to 6
    // when 4 is removed.
    if (c_.selection.GetCurrentIndex() == index)
        c_.selection.SetCurrentRecord(0);
    clicks_.RemoveAt(index);
    if (c_.selection.GetCurrentIndex() > index)
        c_.selection.SetCurrentRecord(c_.selection.GetCurrentIndex() - 1);
    else if (c_.selection.GetCurrentIndex() != 0)
        c_.selection.SetCurrentRecord(c_.selection.GetCurrentIndex());
}

// A cut marker's width holds four times the index of its cut, so the third marker gets 8.
// OnUndoCut and RemoveCut find the cut and its marker through this number, which requires markers
// and cuts to be in the same order.
void RecordList::RenumberCutMarkers() {
    int number = 0;
    for (int i = 1; i + 1 < clicks_.GetCount(); ++i)
        if (clicks_[i].type == ClickTypeExcludeBlock) {
            clicks_[i].width = number;
            number += 4;
        }
}

bool RecordList::GetCutRange(int64_t &start, int64_t &end, int &splice) const {
    return c_.cuts.GetCutRange(c_.selection.GetBlockStart(), c_.selection.GetBlockEnd(), start, end, splice);
}

bool RecordList::OnCutAndSplice() {
    if (!c_.selection.HasBlock())
        return false;
    if (DocumentViews *views = Views())
        views->SuspendDrawing(true);
    // Every way out after the suspension must resume drawing; on a read failure this happens
    // before the message box opens.
    const auto resume = [this] {
        if (DocumentViews *views = Views())
            views->SuspendDrawing(false);
    };
    int64_t start = 0, end = 0;
    int splice = 0;
    // The tracks in the block are merged first, and the cut range is asked for only if that
    // succeeded.
    if (!c_.tracks.OnMergeTracksInBlock(true) || !GetCutRange(start, end, splice)) {
        resume();
        return false;
    }
    c_.cuts.MergeOverlappingCuts(start, end, splice);

    // The joins come from the audio beside the cut, which no other cut changes: build them before
    // anything is removed, so a read failure leaves the cuts as they were.
    ExcludeBlock block(start, end, splice);
    if (!c_.reader.PrepareSpliceFades(block)) {
        resume();
        ShowMessageBox(c_.reader.GetErrorText(), MB_OK | MB_ICONERROR);
        return false;
    }
    if (c_.cuts.GetFirstTouchedCut() >= 0)
        for (int n = c_.cuts.GetLastTouchedCut() - c_.cuts.GetFirstTouchedCut() + 1; n > 0; --n)
            RemoveCut(c_.cuts.GetFirstTouchedCut());

    int index = 0;
    // Counts the cuts that start earlier, which keeps the blocks sorted by start. The same index
    // finds the new marker below.
    while (index < c_.cuts.Blocks().GetCount() && c_.cuts.Blocks()[size_t(index)].start < start)
        ++index;
    c_.cuts.BlocksForChange().insert(c_.cuts.BlocksForChange().begin() + index, std::move(block));
    // The totals and the splice cache depend on the list of cuts, so both are renewed before
    // anything maps positions through it.
    c_.cuts.BlocksForChange().RecomputeTotals();
    c_.cuts.DropSpliceCache();

    c_.selection.DropBlock();
    MarkCorrectionsUnderCuts();
    RebuildAfterCut();
    FillCorrectionList();

    c_.selection.BeginUpdate();
    // The marker lies half a splice behind the cut's end, rounded down to a multiple of 4: a
    // splice of 100 gives 48. Its width of 0 is provisional until the markers are renumbered.
    InsertRecord(Click(end + (splice / 8) * 4, 0, ClickTypeExcludeBlock));
    RenumberCutMarkers();
    c_.cuts.DropSpliceCache();
    resume();
    int marker = 1;
    // Searches by number, as inserting and renumbering do not tell where the marker ended up; for
    // cut 2 the width is 8.
    while (marker + 1 < clicks_.GetCount() &&
           !(clicks_[marker].type == ClickTypeExcludeBlock && clicks_[marker].width == 4 * index))
        ++marker;
    SelectClick(marker);
    c_.selection.EndUpdate();
    c_.markModified();
    // The removed block may have held the loudest sample, and the join is new audio.
    c_.forgetPeak();
    if (DocumentViews *views = Views()) {
        if (views->IsWaveDisplaySelected())
            views->SetHorizontalScale(8);
        views->HideCutTool();
    }
    return true;
}

bool RecordList::OnUndoCut() {
    // An index below 1 is the head or the free cursor record, neither of which is a cut marker in
    // the list.
    if (!c_.selection.Current() || c_.selection.GetCurrentIndex() < 1 ||
        c_.selection.Current()->type != ClickTypeExcludeBlock)
        return false;
    const int index = c_.selection.Current()->width / 4;
    if (index < 0 || index >= c_.cuts.Blocks().GetCount())
        return false;
    if (DocumentViews *views = Views())
        views->SuspendDrawing(true);
    // Copied out because RemoveCut erases the block these values come from.
    const int64_t start = c_.cuts.Blocks()[size_t(index)].start;
    const int64_t end = c_.cuts.Blocks()[size_t(index)].end;
    const int64_t splice = c_.cuts.Blocks()[size_t(index)].splice;
    c_.selection.BeginUpdate();
    RemoveCut(index);
    // Selects the cut with its splice margins, the area in which records were hidden. SetBlock
    // keeps the bounds inside the data, so the loop below reads them back from the selection.
    SetBlock(start - splice, end + splice);
    // Only what this cut hid comes back: records under another cut stay hidden.
    for (int i = 1; i + 1 < clicks_.GetCount(); ++i) {
        Click &click = clicks_[i];
        // Types above the limit are not hidden and must not be raised.
        if (click.position < c_.selection.GetBlockStart() || click.position > c_.selection.GetBlockEnd() ||
            click.type > Click::HiddenTypeLimit)
            continue;
        bool underOther = false;
        for (const ExcludeBlock &other : c_.cuts.Blocks())
            underOther |=
                click.position >= other.start - other.splice && click.position < other.end + other.splice;
        if (!underOther)
            click.type += Click::HiddenTypeOffset;
    }
    FillCorrectionList();
    RebuildAfterCut();
    if (DocumentViews *views = Views())
        views->SuspendDrawing(false);
    if (start == end) {
        // A cut of no length leaves no block to select. The block set above has to go first, as
        // MoveCursor would otherwise only place the free cursor.
        ClearBlock();
        MoveCursor(start);
    } else {
        SetBlockAndZoom(start, end);
    }
    c_.selection.EndUpdate();
    c_.markModified();
    // The restored block is heard again, the join no more.
    c_.forgetPeak();
    return true;
}

// Removes the block, its marker and the gap in the numbering: without cut 1, the marker with width
// 8 gets 4 and the one with 0 stays. Corrections hidden by the cut remain hidden here; OnUndoCut
// restores them itself.
void RecordList::RemoveCut(int index) {
    c_.cuts.BlocksForChange().RemoveWithSamples(index);
    for (int i = 1; i + 1 < clicks_.GetCount(); ++i) {
        Click &click = clicks_[i];
        if (click.type != ClickTypeExcludeBlock)
            continue;
        if (click.width == 4 * index) {
            RemoveRecordAt(i);
            // The next record has moved into this place and must be looked at too.
            --i;
        } else if (click.width > 4 * index) {
            click.width -= 4;
        }
    }
    c_.cuts.BlocksForChange().RecomputeTotals();
    c_.cuts.DropSpliceCache();
}

void RecordList::MarkCorrectionsUnderCuts() {
    bool moved = false;
    for (const ExcludeBlock &block : c_.cuts.Blocks()) {
        const int first = std::max(clicks_.FindPosition(block.start - block.splice), 1);
        for (int i = first; i + 1 < clicks_.GetCount() && clicks_[i].position < block.end + block.splice;
             ++i) {
            Click &click = clicks_[i];
            if (click.width >= 0 && click.type == ClickTypeTemp) {
                RemoveRecordAt(i);
                --i;
            } else if (click.width >= 0 && click.type >= ClickTypeTimed) {
                // Hiding lowers the type by a fixed offset, so the original type is kept and can
                // be restored by adding it again.
                click.type -= Click::HiddenTypeOffset;
            } else if (click.width < 0) {
                // A negative width is a track boundary. It is neither removed nor hidden but moved
                // to just before the cut.
                click.position = block.start - 12;
                moved = true;
            }
        }
    }
    // A boundary moved to the cut's start keeps the list in position order.
    if (moved && clicks_.GetCount() > 2) {
        // The head and tail stay outside the sort, and records at equal positions keep their
        // order.
        std::stable_sort(clicks_.begin() + 1, clicks_.end() - 1,
                         [](const Click &a, const Click &b) { return a.position < b.position; });
        // After sorting, the old index may name a different record, so no earlier selection is
        // kept.
        c_.selection.SetCurrentRecord(0);
    }
}

void RecordList::InsertCutMarkers() {
    for (int i = 0; i < c_.cuts.Blocks().GetCount(); ++i) {
        const ExcludeBlock &block = c_.cuts.Blocks()[size_t(i)];
        // The width comes straight from the cut's index, so no renumbering is needed: the third
        // cut's marker gets 8.
        InsertRecord(Click(block.end + (block.splice / 8) * 4, 4 * i, ClickTypeExcludeBlock));
    }
    MarkCorrectionsUnderCuts();
}

void RecordList::RebuildAfterCut() {
    c_.tracks.FollowCuts();
    if (DocumentViews *views = Views()) {
        // The data end is a file position and is mapped to the spliced timeline, where each cut
        // shortens it.
        views->Notify(change::DataEndMoved{c_.cuts.FileToSplicedPosition(c_.dataEnd())});
        views->SetHorizontalScale(views->GetHorizontalScale());
    }
}

void RecordList::GetClickRange(const Click &click, int64_t margin, int64_t &start, int64_t &end) const {
    // A record's position lies on the file timeline already: no mapping through the cuts.
    const int64_t base = click.GetBasePosition();
    // With a base of 1000 and a margin of 200 this is 800 to 1200, before the clamp trims what
    // lies outside the data.
    PositionRange range{base - margin, base + margin};
    ClampRangeToData(range, AudioProcessor::GetExtent(c_.reader));
    start = range.start;
    end = range.end;
}
