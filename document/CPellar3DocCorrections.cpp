// The document's side of applying, removing and undoing corrections, the selection they keep, the
// Block menu's "Remove Corrections", the preset marker of "Insert Cue", and the selection's steps that
// reach the records, the tracks and the cuts (selecting a record or a block, moving the cursor).
#include "document/CPellar3Doc.h"

#include "document/DocumentSettings.h"
#include "document/DocumentViews.h"
#include "foundation/Prompt.h"
#include "settings/ViewOptions.h"

#include <algorithm>

// The editor does the repairs; its cancel mark is copied whatever the result, so GetCancelMark()
// speaks of this run and not of an earlier one.
bool CPellar3Doc::ApplyCorrections(ClickArray &clicks, Progress *progress) {
    const bool completed = editor_.ApplyCorrections(clicks, progress);
    cancelMark_ = editor_.GetCancelMark();
    return completed;
}

int CPellar3Doc::DropDeclinedCorrections(ClickArray &clicks) {
    return editor_.DropDeclined(clicks);
}

void CPellar3Doc::RepairRange(int64_t start, int64_t end, Progress *progress) {
    editor_.RepairRange(start, end, progress);
}

bool CPellar3Doc::UndoCorrection(int index) {
    return editor_.UndoCorrection(index);
}

bool CPellar3Doc::EditCorrection(int index, int32_t width, int64_t position) {
    return editor_.EditCorrection(index, width, position);
}

bool CPellar3Doc::RemoveCurrentClick() {
    return editor_.RemoveCurrentClick();
}

void CPellar3Doc::RemoveCorrectionsInBlock(bool keepCuts, bool keepUser, Progress *progress) {
    // SetBlock() keeps the block's records as an index range, which is inverted when no record
    // lies in the block.
    if (selection_.GetBlockLast() < selection_.GetBlockFirst())
        return;
    editor_.RemoveCorrectionsInBlock(selection_.GetBlockFirst(), selection_.GetBlockLast(), keepCuts,
                                     keepUser, progress);
    scratchClicks_.RemoveAll();
    // The removal shifts record indices, so the same bounds are set again to find the block's
    // first and last record anew.
    SetBlock(selection_.GetBlockStart(), selection_.GetBlockEnd());
}

bool CPellar3Doc::RestoreOriginal(int64_t length, Progress *progress) {
    return editor_.RestoreOriginal(length, progress);
}

// Adds a marker and makes it current. It goes in as ClickTypePreset; SelectClick(), reached
// through GoToClick(), turns it into ClickTypeTemp, so it disappears once another record is
// selected. Both limits of the clickable range are allowed.
bool CPellar3Doc::InsertMarker(int64_t position) {
    if (position < recording_.clickableStart || position > recording_.clickableEnd) {
        if (views_)
            views_->Beep();
        return false;
    }
    // Rounded down to a multiple of four, then shifted by the alignment offset: with an offset of
    // 2, both 1000 and 1003 give 1002.
    const int64_t at = recording_.alignmentOffset + (position / 4) * 4;
    const int index = clicks_.FindPosition(at);
    InsertRecordAt(index, Click(at, 1, ClickTypePreset));
    const int64_t block = at / recording_.clickCountBlockSize;
    if (block >= 0 && size_t(block) < recording_.clickCounts.size())
        ++recording_.clickCounts[size_t(block)];
    GoToClick(index);
    return true;
}

void CPellar3Doc::FillCorrectionList() {
    editor_.FillCorrectionList();
}

bool CPellar3Doc::IsListTooLong() {
    return editor_.IsListTooLong();
}

// a and b lie on the spliced timeline and are mapped to the file first. The count is the
// difference of two list indices, less the records under cuts starting between them: indices 20
// and 50 give 30, and a cut covering records 30 to 34 leaves 25.
int CPellar3Doc::CountCorrectionsBetween(int64_t a, int64_t b) {
    const int64_t from = SplicedToFilePosition(a);
    const int64_t to = SplicedToFilePosition(b);
    int count = clicks_.FindPosition(to) - clicks_.FindPosition(from);
    // The records under a cut are not on the spliced timeline.
    for (const ExcludeBlock &block : cuts_.Blocks()) {
        if (block.start <= from || block.start >= to)
            continue;
        // A cut covers its splice zones too: 1000 to 2000 with a splice of 80 reaches from 920 up
        // to, not including, 2080. The limits keep the list's first and last entries out.
        const int first = std::max(clicks_.FindPosition(block.start - block.splice), 1);
        const int last = std::min(clicks_.FindPosition(block.end + block.splice) - 1, clicks_.GetCount() - 2);
        if (last >= first)
            count -= last - first + 1;
    }
    return count;
}

void CPellar3Doc::OnRemoveCorrections() {
    if (!HasBlock())
        return;
    if (ShowMessageBox(L"All corrections in the block will be permanently removed and \nthe original "
                       L"waveform restored.\nReally Remove?",
                       MB_OKCANCEL | MB_ICONWARNING) != IDOK)
        return;
    if (views_)
        views_->SetClickViewBusy(true);
    RemoveCorrectionsInBlock(true, true, nullptr);
    if (views_) {
        views_->SetClickViewBusy(false);
        views_->UpdateAllViews();
    }
}

void CPellar3Doc::OnDelete() {
    // With filters applied, even a block is left to the view's delete command.
    if (HasBlock() && !AreFiltersApplied()) {
        OnRemoveCorrections();
        return;
    }
    // The view asks first and knows adjust mode, playback, splices and cues.
    if (views_)
        views_->DeleteCurrent();
}

// Makes a record current and brings cursor, track and display along; returns its file position, or
// 0 without a current record. Index -1 stands for the free cursor; others are clamped to 1 to
// count - 2, leaving out the two end entries.
int64_t CPellar3Doc::SelectClick(int index) {
    selection_.BeginUpdate();
    // The record being adjusted stays current.
    if (views_ && views_->IsAdjusting())
        index = selection_.GetCurrentIndex();
    // The temporary marker lives only while it is current.
    if (IsTempMarkerCurrent() && index != selection_.GetCurrentIndex()) {
        const int marker = selection_.GetCurrentIndex();
        // Later records have moved down by one: with the marker at 5, a request for 8 becomes 7.
        if (RemoveCurrentClick() && index > marker)
            --index;
    }
    if (index == -1) {
        SetCurrentRecord(-1);
    } else {
        // Drops the block; a start of 0 keeps SetBlock() from calling back into this method.
        SetBlock(0, 0);
        const int last = clicks_.GetCount() - 2;
        if (last < 1) {
            SetCurrentRecord(0);
        } else {
            index = std::clamp(index, 1, last);
            // Types below ClickTypeExcludeBlock are passed over, but the last record is taken
            // whatever its type.
            while (index < last && clicks_[index].type < ClickTypeExcludeBlock)
                ++index;
            SetCurrentRecord(index);
            if (selection_.Current()->type == ClickTypePreset)
                selection_.Current()->type = ClickTypeTemp;
        }
    }
    if (selection_.Current()) {
        const Click &current = *selection_.Current();
        if (autoSwitchToTrackView_ && current.type != ClickTypeExcludeBlock && current.type != ClickTypeTemp)
            SetWaveDisplay(current.width >= 0);
        // A width below -1 carries the track number, so -6 gives track 3; otherwise the position
        // decides.
        const int track = current.width < -1 ? current.width / -2 : GetTrackAt(current.position);
        if (trackList_.GetCurrentTrack() != 0)
            trackList_.SetCurrentTrack(track);
        selection_.SetCursorPosition(FileToSplicedPosition(current.position));
    }
    selection_.NotifyChanged();
    selection_.EndUpdate();
    return selection_.Current() ? selection_.Current()->position : 0;
}

// Equal bounds clear the block; a start other than 0 then also selects the current record again,
// which returns the cursor to it.
void CPellar3Doc::SetBlock(int64_t start, int64_t end) {
    selection_.BeginUpdate();
    if (start == end) {
        selection_.DropBlock();
        if (start != 0 && selection_.Current())
            SelectClick(selection_.GetCurrentIndex());
        selection_.NotifyChanged();
        selection_.EndUpdate();
        return;
    }
    selection_.SetBlockBounds(std::max(start, recording_.start), std::min(end, recording_.end));
    // Inside a block the cursor is the free cursor record, at the current record's place.
    if (selection_.Current() && selection_.GetCurrentIndex() != -1)
        selection_.GetFreeCursor().position = selection_.Current()->position;
    selection_.GetFreeCursor().type = ClickTypeMarker;
    // Must precede the index searches below: leaving a temporary marker removes it, and later
    // records move down.
    SelectClick(-1);
    const int last = clicks_.GetCount() - 2;
    const int firstIndex = std::max(clicks_.FindPosition(selection_.GetBlockStart()), 1);
    const int lastIndex = std::min(last, clicks_.FindPosition(selection_.GetBlockEnd()) - 1);
    int groupFirst = 0, groupLast = 0;
    int blockFirst = firstIndex;
    if (firstIndex <= last) {
        // An edge inside a group takes in the whole group: if record 10 belongs to a group from 8
        // to 12, the block's records start at 8.
        editor_.GetGroup(clicks_, firstIndex, groupFirst, groupLast);
        blockFirst = groupFirst;
    }
    int blockLast = lastIndex;
    if (lastIndex >= 1) {
        editor_.GetGroup(clicks_, lastIndex, groupFirst, groupLast);
        blockLast = groupLast;
    }
    selection_.SetBlockRecords(blockFirst, blockLast);
    selection_.NotifyChanged();
    selection_.EndUpdate();
}

int64_t CPellar3Doc::GoToClick(int index) {
    SelectClick(index);
    if (!selection_.Current())
        return 0;
    const int64_t key = GetListKey(*selection_.Current());
    if (views_)
        views_->ScrollCorrectionListTo(key);
    // Rounded down in steps of four from the recording's start: with a start of 2, key position
    // 1001 gives 998.
    return recording_.start + ((Selection::ListKeyPosition(key) - recording_.start) / 4) * 4;
}

void CPellar3Doc::MoveCursor(int64_t position) {
    if (position < 0 || position > recording_.end)
        return;
    // Here the cursor stays free and no marker is inserted; elsewhere it settles on a record at
    // exactly this position or gets a temporary marker.
    if (position < recording_.clickableStart || position > recording_.clickableEnd || HasBlock() ||
        selection_.IsScrolling()) {
        selection_.GetFreeCursor().position = position;
        selection_.GetFreeCursor().type = ClickTypeMarker;
        SelectClick(-1);
        return;
    }
    selection_.BeginUpdate();
    if (IsTempMarkerCurrent())
        RemoveCurrentClick();
    const int index = clicks_.FindPosition(position);
    if (index >= 1 && index + 1 < clicks_.GetCount() && clicks_[index].position == position)
        SelectClick(index);
    else
        InsertMarker(position);
    selection_.EndUpdate();
}

void CPellar3Doc::SetBlockRange(int64_t start, int64_t end) {
    SetBlock(start, end);
    if (views_)
        views_->UpdateAllViews();
}

void CPellar3Doc::ClearBlock() {
    // Any equal pair other than 0 would do: it clears the block and selects the current record
    // again.
    SetBlock(10, 10);
    if (views_)
        views_->UpdateAllViews();
}

void CPellar3Doc::SetBlockAndZoom(int64_t start, int64_t end) {
    if (views_ && (views_->IsPlaying() || views_->IsAdjusting()))
        return;
    selection_.BeginUpdate();
    if (IsTempMarkerCurrent())
        RemoveCurrentClick();
    // The middle of the block in steps of four: 1000 and 2000 give (125 + 250) * 4 = 1500, plus
    // the alignment offset.
    selection_.GetFreeCursor().position = (start / 8 + end / 8) * 4 + recording_.alignmentOffset;
    selection_.GetFreeCursor().type = ClickTypeMarker;
    // With the free cursor already current, SetBlock() does not overwrite the position just set.
    SelectClick(-1);
    SetBlock(start, end);
    selection_.EndUpdate();
    ZoomToBlock(start, end);
}

void CPellar3Doc::SetScrolling(bool scrolling) {
    // The flag has to change first, because MoveCursor() leaves the cursor free while scrolling is
    // on.
    selection_.SetScrollingFlag(scrolling);
    if (!scrolling && selection_.GetCurrentIndex() == -1)
        MoveCursor(selection_.GetFreeCursor().position);
}

void CPellar3Doc::SwitchDisplayForMarker() {
    if (!selection_.GetFadeEditorRecord())
        return;
    if (autoSwitchToTrackView_)
        SetWaveDisplay(false);
    ViewOptions &view = settings_.GetViewOptions();
    // Asked after the switch above, so the scale changed is that of the display now selected.
    if (IsWaveDisplaySelected())
        view.WaveScale = 13;
    else
        view.TrackScale = 4;
}
