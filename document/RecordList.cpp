// The records' own steps: applying, removing and undoing corrections with the selection they keep,
// the Block menu's "Remove Corrections", the preset marker of "Insert Cue", and the selection's steps
// that reach the records, the tracks and the cuts (selecting a record or a block, moving the cursor).
#include "document/RecordList.h"

#include "document/CorrectionEditor.h"
#include "document/CutList.h"
#include "document/Selection.h"
#include "document/TrackList.h"

#include "document/DocumentViews.h"
#include "foundation/Prompt.h"
#include "settings/ViewOptions.h"

#include <algorithm>

// The context holds references, so the objects behind them must outlive this list.
RecordList::RecordList(Context context) : c_(std::move(context)) {}

bool RecordList::ApplyCorrections(ClickArray &clicks, Progress *progress) {
    const bool completed = c_.editor.ApplyCorrections(clicks, progress);
    // Copied whatever the result, so the shared mark follows the editor's latest run.
    c_.cancelMark = c_.editor.GetCancelMark();
    return completed;
}

int RecordList::DropDeclinedCorrections(ClickArray &clicks) {
    return c_.editor.DropDeclined(clicks);
}

void RecordList::RepairRange(int64_t start, int64_t end, Progress *progress) {
    c_.editor.RepairRange(start, end, progress);
}

bool RecordList::UndoCorrection(int index) {
    return c_.editor.UndoCorrection(index);
}

bool RecordList::EditCorrection(int index, int32_t width, int64_t position) {
    return c_.editor.EditCorrection(index, width, position);
}

bool RecordList::RemoveCurrentClick() {
    return c_.editor.RemoveCurrentClick();
}

void RecordList::RemoveCorrectionsInBlock(bool keepCuts, bool keepUser, Progress *progress) {
    // A block without records has its last index below its first, for example 4 and 5; there is
    // nothing to remove then.
    if (c_.selection.GetBlockLast() < c_.selection.GetBlockFirst())
        return;
    // When the originals cannot be read the failure is said there and the records stay with their
    // repairs; the block is selected again either way.
    (void)c_.editor.RemoveCorrectionsInBlock(c_.selection.GetBlockFirst(), c_.selection.GetBlockLast(),
                                             keepCuts, keepUser, progress);
    scratchClicks_.RemoveAll();
    // The removal shifts the array, so the block's first and last record indices are worked out
    // again from its unchanged bounds.
    SetBlock(c_.selection.GetBlockStart(), c_.selection.GetBlockEnd());
}

bool RecordList::RestoreOriginal(int64_t length, Progress *progress) {
    return c_.editor.RestoreOriginal(length, progress);
}

bool RecordList::InsertMarker(int64_t position) {
    if (position < c_.clickableStart() || position > c_.clickableEnd()) {
        if (DocumentViews *views = Views())
            views->Beep();
        return false;
    }
    // Rounds down to a multiple of 4 and then adds the offset: with an offset of 0, position 1003
    // gives 1000.
    const int64_t at = c_.alignmentOffset() + (position / 4) * 4;
    const int index = clicks_.FindPosition(at);
    // The record goes in as a preset; once GoToClick makes it current, SelectClick turns it into a
    // temporary marker. A previous temporary marker is removed there too, with the index corrected
    // for it.
    InsertRecordAt(index, Click(at, 1, ClickTypePreset));
    const int64_t block = at / c_.clickCountBlockSize();
    // The counts may not reach as far as this position, so the block number is checked before it
    // is used as an index.
    if (block >= 0 && size_t(block) < c_.clickCounts.size())
        ++c_.clickCounts[size_t(block)];
    GoToClick(index);
    return true;
}

void RecordList::FillCorrectionList() {
    c_.editor.FillCorrectionList();
}

bool RecordList::IsListTooLong() {
    return c_.editor.IsListTooLong();
}

// Works on index differences: if the two ends are found at 4 and 12, that is 8 records, and a cut
// that covers records 6 to 8 takes off 3 and leaves 5.
int RecordList::CountCorrectionsBetween(int64_t a, int64_t b) {
    const int64_t from = c_.cuts.SplicedToFilePosition(a);
    const int64_t to = c_.cuts.SplicedToFilePosition(b);
    int count = clicks_.FindPosition(to) - clicks_.FindPosition(from);
    // The records under a cut are not on the spliced timeline.
    for (const ExcludeBlock &block : c_.cuts.Blocks()) {
        if (block.start <= from || block.start >= to)
            continue;
        // Covers the cut with its splice margin on both sides, the same range
        // MarkCorrectionsUnderCuts works on; the limits keep the head and tail records out of the
        // count.
        const int first = std::max(clicks_.FindPosition(block.start - block.splice), 1);
        const int last = std::min(clicks_.FindPosition(block.end + block.splice) - 1, clicks_.GetCount() - 2);
        if (last >= first)
            count -= last - first + 1;
    }
    return count;
}

void RecordList::OnRemoveCorrections() {
    if (!c_.selection.HasBlock())
        return;
    if (ShowMessageBox(L"All corrections in the block will be permanently removed and \nthe original "
                       L"waveform restored.\nReally Remove?",
                       MB_OKCANCEL | MB_ICONWARNING) != IDOK)
        return;
    if (DocumentViews *views = Views())
        views->SetClickViewBusy(true);
    RemoveCorrectionsInBlock(true, true, nullptr);
    if (DocumentViews *views = Views()) {
        views->SetClickViewBusy(false);
        views->Notify(change::ViewsUpdate{});
    }
}

void RecordList::OnDelete() {
    // With filters applied, a block does not lead to the removal of its corrections; the key goes
    // to the view as it does without a block.
    if (c_.selection.HasBlock() && !c_.filtersApplied()) {
        OnRemoveCorrections();
        return;
    }
    // The view asks first and knows adjust mode, playback, splices and cues.
    if (DocumentViews *views = Views())
        views->DeleteCurrent();
}

// Every change of the current record here is followed by the display, track and cursor that go
// with it, inside one update. It works together with SetBlock, which calls back here, so the
// arguments of the calls between the two matter.
int64_t RecordList::SelectClick(int index) {
    c_.selection.BeginUpdate();
    // The record being adjusted stays current.
    if (Views() && Views()->IsAdjusting())
        index = c_.selection.GetCurrentIndex();
    // The temporary marker lives only while it is current.
    if (c_.selection.IsTempMarkerCurrent() && index != c_.selection.GetCurrentIndex()) {
        const int marker = c_.selection.GetCurrentIndex();
        // Removing the marker moves later records down by one: with the marker at 5, a request for
        // record 8 must become 7. The index stays as it is when the removal fails.
        if (RemoveCurrentClick() && index > marker)
            --index;
    }
    if (index == -1) {
        c_.selection.SetCurrentRecord(-1);
    } else {
        // The bounds must be zero here. Another equal pair makes SetBlock call SelectClick again
        // for the current record, and the two would call each other without end.
        SetBlock(0, 0);
        // Index 0 is the head and the last index is the tail, so the records proper run from 1 to
        // count - 2.
        const int last = clicks_.GetCount() - 2;
        if (last < 1) {
            c_.selection.SetCurrentRecord(0);
        } else {
            index = std::clamp(index, 1, last);
            // The search only goes forward and stops at the last record, which is taken even if it
            // is hidden.
            while (index < last && clicks_[index].type < ClickTypeExcludeBlock)
                ++index;
            c_.selection.SetCurrentRecord(index);
            if (c_.selection.Current()->type == ClickTypePreset)
                c_.selection.Current()->type = ClickTypeTemp;
        }
    }
    if (c_.selection.Current()) {
        const Click &current = *c_.selection.Current();
        // Cut markers and temporary markers leave the display as it is; otherwise a negative
        // width, which marks a track boundary, selects the track display.
        if (c_.autoSwitchToTrackView() && current.type != ClickTypeExcludeBlock &&
            current.type != ClickTypeTemp)
            c_.selection.SetWaveDisplay(current.width >= 0);
        // A width below -1 carries the track number itself, so -6 means track 3; for other widths
        // the track is looked up by position. It is applied only if some track is current already.
        const int track = current.width < -1 ? current.width / -2 : c_.tracks.GetTrackAt(current.position);
        if (c_.tracks.GetCurrentTrack() != 0)
            c_.tracks.SetCurrentTrack(track);
        // Records lie on the file timeline but the cursor on the spliced one, hence the mapping.
        c_.selection.SetCursorPosition(c_.cuts.FileToSplicedPosition(current.position));
    }
    c_.selection.NotifyChanged();
    c_.selection.EndUpdate();
    return c_.selection.Current() ? c_.selection.Current()->position : 0;
}

void RecordList::SetBlock(int64_t start, int64_t end) {
    c_.selection.BeginUpdate();
    if (start == end) {
        c_.selection.DropBlock();
        // A start of 0 only drops the block, which is what SelectClick relies on.
        if (start != 0 && c_.selection.Current())
            SelectClick(c_.selection.GetCurrentIndex());
        c_.selection.NotifyChanged();
        c_.selection.EndUpdate();
        return;
    }
    c_.selection.SetBlockBounds(std::max(start, c_.dataStart()), std::min(end, c_.dataEnd()));
    // Inside a block the cursor is the free cursor record, at the current record's place.
    if (c_.selection.Current() && c_.selection.GetCurrentIndex() != -1)
        c_.selection.GetFreeCursor().position = c_.selection.Current()->position;
    c_.selection.GetFreeCursor().type = ClickTypeMarker;
    SelectClick(-1);
    const int last = clicks_.GetCount() - 2;
    // Looked up only after SelectClick(-1), which may remove a temporary marker and so shift the
    // indices.
    const int firstIndex = std::max(clicks_.FindPosition(c_.selection.GetBlockStart()), 1);
    const int lastIndex = std::min(last, clicks_.FindPosition(c_.selection.GetBlockEnd()) - 1);
    int groupFirst = 0, groupLast = 0;
    int blockFirst = firstIndex;
    if (firstIndex <= last) {
        // Widens the edges to whole groups: if the first record found is 5 and its group runs from
        // 4 to 6, the block's records begin at 4. The last edge is widened upwards in the same
        // way.
        c_.editor.GetGroup(clicks_, firstIndex, groupFirst, groupLast);
        blockFirst = groupFirst;
    }
    int blockLast = lastIndex;
    if (lastIndex >= 1) {
        c_.editor.GetGroup(clicks_, lastIndex, groupFirst, groupLast);
        blockLast = groupLast;
    }
    c_.selection.SetBlockRecords(blockFirst, blockLast);
    c_.selection.NotifyChanged();
    c_.selection.EndUpdate();
}

int64_t RecordList::GoToClick(int index) {
    SelectClick(index);
    if (!c_.selection.Current())
        return 0;
    const int64_t key = Selection::GetListKey(*c_.selection.Current());
    if (DocumentViews *views = Views())
        views->Notify(change::CorrectionListScrolled{key});
    // Rounds down in steps of 4 counted from the data start, not from zero: with data from 44,
    // position 1003 gives 44 + 956 = 1000.
    return c_.dataStart() + ((Selection::ListKeyPosition(key) - c_.dataStart()) / 4) * 4;
}

void RecordList::MoveCursor(int64_t position) {
    if (position < 0 || position > c_.dataEnd())
        return;
    // Outside the clickable range, inside a block or during scrolling no marker is inserted; the
    // free cursor record takes the position instead.
    if (position < c_.clickableStart() || position > c_.clickableEnd() || c_.selection.HasBlock() ||
        c_.selection.IsScrolling()) {
        c_.selection.GetFreeCursor().position = position;
        c_.selection.GetFreeCursor().type = ClickTypeMarker;
        SelectClick(-1);
        return;
    }
    c_.selection.BeginUpdate();
    // The old marker goes before the lookup; otherwise the index could be off by one or point at
    // the marker itself.
    if (c_.selection.IsTempMarkerCurrent())
        RemoveCurrentClick();
    const int index = clicks_.FindPosition(position);
    // A record exactly at the position is selected rather than covered by a new marker; the head
    // and tail do not count as a match.
    if (index >= 1 && index + 1 < clicks_.GetCount() && clicks_[index].position == position)
        SelectClick(index);
    else
        InsertMarker(position);
    c_.selection.EndUpdate();
}

void RecordList::SetBlockRange(int64_t start, int64_t end) {
    SetBlock(start, end);
    if (DocumentViews *views = Views())
        views->Notify(change::ViewsUpdate{});
}

void RecordList::ClearBlock() {
    // Any equal pair other than zero would do: it drops the block and selects the current record
    // again.
    SetBlock(10, 10);
    if (DocumentViews *views = Views())
        views->Notify(change::ViewsUpdate{});
}

void RecordList::SetBlockAndZoom(int64_t start, int64_t end) {
    if (Views() && (Views()->IsPlaying() || Views()->IsAdjusting()))
        return;
    c_.selection.BeginUpdate();
    if (c_.selection.IsTempMarkerCurrent())
        RemoveCurrentClick();
    // The middle of the block in steps of 4: 1000 and 3000 give (125 + 375) * 4 = 2000, plus the
    // offset. Selecting the free cursor before SetBlock keeps it here, as SetBlock would otherwise
    // move it to the current record's place.
    c_.selection.GetFreeCursor().position = (start / 8 + end / 8) * 4 + c_.alignmentOffset();
    c_.selection.GetFreeCursor().type = ClickTypeMarker;
    SelectClick(-1);
    SetBlock(start, end);
    c_.selection.EndUpdate();
    c_.selection.ZoomToBlock(start, end);
}

void RecordList::SetScrolling(bool scrolling) {
    // The flag must be cleared before MoveCursor, which tests it and would otherwise leave the
    // free cursor where it is instead of selecting or inserting a record.
    c_.selection.SetScrollingFlag(scrolling);
    if (!scrolling && c_.selection.GetCurrentIndex() == -1)
        MoveCursor(c_.selection.GetFreeCursor().position);
}

void RecordList::SwitchDisplayForMarker() {
    if (!c_.selection.GetFadeEditorRecord())
        return;
    if (c_.autoSwitchToTrackView())
        c_.selection.SetWaveDisplay(false);
    ViewOptions &view = c_.viewOptions();
    // Read after the possible switch above, so the scale that is set belongs to the display now
    // selected.
    if (c_.selection.IsWaveDisplaySelected())
        view.WaveScale = 13;
    else
        view.TrackScale = 4;
}
