// How the user edits in the waveform view: the current correction's width and place adjusted
// (Adjust/Insert, Shrink) and put back on cancel, cues inserted, corrections removed and found, and the
// block and track boundaries that the mouse drags, with the rules of when each is allowed.
#include "app/views/CClickView.h"

#include "app/base/CommandTables.h"
#include "app/controls/CFaderButton.h"
#include "app/playback/PlaybackEngine.h"
#include "app/views/CPellar3View.h"
#include "app/views/ViewHost.h"
#include "document/CPellar3Doc.h"
#include "document/PublishedFormat.h"
#include "foundation/Prompt.h"
#include "settings/ScanOptions.h"
#include "settings/ViewOptions.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The widest width code a correction takes.
constexpr int32_t kMaxWidthCode = 300;
// Frames per division from which a correction's edges are too close together to grab.
constexpr int64_t kGrabLimit = 1000;

} // namespace

// ---- rules ----

bool CClickView::IsTrackBoundaryCurrent() const {
    const Click *current = CurrentRecord();
    return current && current->IsTrackMarker();
}

// Three separate grounds allow a grab. The zoom and filter tests apply to the first only, so at
// 1000 frames per division a track marker can still be grabbed, and so can a correction in adjust
// mode.
bool CClickView::EdgeGrabAllowed() const {
    const Click *current = CurrentRecord();
    if (!current || cursorIsFree_)
        return false;
    const bool editable = !doc_.GetFilterState().AreFiltersApplied();
    return (editable && !insideSplice_ && framesPerDivision_ < kGrabLimit) || current->IsTrackMarker() ||
           adjustMode_;
}

// The shared rule for removing a correction and for switching its channels. Temporary markers are
// refused here but not in AdjustAllowed, since adjusting one is how a correction is inserted.
bool CClickView::EditingAllowed(bool forChannel) const {
    const Click *current = CurrentRecord();
    if (!paintedOnce_ || !current || current->IsTrackMarker() || cursorIsFree_ ||
        current->type == ClickTypeTemp || IsPlaying() || insideSplice_ || adjustMode_ || HasBlock())
        return false;
    const bool editable = !doc_.GetFilterState().AreFiltersApplied();
    // Applied filters block changes to corrections. A cue can still be removed under filters, but
    // it never takes a channel change.
    if (forChannel)
        return editable && current->type != ClickTypeCue;
    return editable || current->type == ClickTypeCue;
}

bool CClickView::AdjustAllowed() const {
    const Click *current = CurrentRecord();
    return paintedOnce_ && current && !current->IsTrackMarker() && !IsPlaying() && !insideSplice_ &&
           !HasBlock() && !cursorIsFree_ && doc_.IsWaveDisplaySelected() &&
           !doc_.GetFilterState().AreFiltersApplied();
}

// ---- adjust mode ----

void CClickView::StartAdjust() {
    // This entry applies the rules first. StartAdjustInsert doesn't check them itself, and it also
    // handles track markers, which AdjustAllowed refuses.
    if (AdjustAllowed())
        StartAdjustInsert();
}

void CClickView::StartAdjustInsert() {
    Click *current = CurrentRecord();
    // A second start while adjusting must stop here, or adjustOriginal_ would be overwritten by
    // the half-edited record and cancel could no longer restore the first state.
    if (adjustMode_ || !current || doc_.GetCurrentIndex() < 1)
        return;
    ViewHost *frame = host_;
    if (doc_.IsWaveDisplaySelected() && framesPerDivision_ > 999 &&
        (doc_.Flags().autoSwitchToTrackView || current->IsCorrection())) {
        if (ShowMessageBox(L"To Adjust/Insert a correction, the horizontal scale needs to be "
                           L"expanded\nContinuing will reset the Horizontal Scale to 100 samples per "
                           L"division.\nContinue with Adjust/Insert?",
                           MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        if (frame) {
            frame->SetHorizontalScale(5, true);
            framesPerDivision_ = std::max<int64_t>(1, frame->GetFramesPerDivision());
        } else {
            // Without a host, the value is taken from the same step, 5, that the frame would have
            // been given.
            framesPerDivision_ = published_format::GetWaveZoomSteps()[5];
        }
    }
    // A full copy, taken before the type and width change below. EndAdjust restores from it, and a
    // copied type of ClickTypeTemp tells it that this was an insertion.
    adjustOriginal_ = *current;
    adjustIndex_ = doc_.GetCurrentIndex();
    adjustMode_ = true;
    std::wstring instruction = L"Use the Mouse and/or Cursor Keys\nto adjust Width or Position";
    if (current->IsTrackMarker())
        instruction = L"Use the Mouse to adjust\nTrack Boundary Position";
    else if (shrinkMode_)
        instruction = L"Use the Mouse and/or Cursor Keys\nto make further adjustments";
    std::wstring caption = L"User Adjust Mode";
    // Remembered now because the type is overwritten further down.
    const bool inserting = current->type == ClickTypeTemp;
    if (shrinkMode_)
        caption = L"Shrink Correction";
    else if (inserting) {
        caption = L"Insert Correction";
        current->rank = -1;
    }
    if (onAdjustStarted)
        onAdjustStarted(caption, instruction);
    SetFocus();
    if (inserting) {
        // The marker becomes the user's own correction; with the scan's normal width it starts that
        // wide, with the narrow one it keeps the marker's own width.
        current->type = ClickTypeUser;
        const ScanOptions *scan = doc_.GetScanOptions();
        // With no scan options the normal width applies. The mask replaces the width code alone
        // and keeps the flag bits. Code 100 then becomes 104 through AdjustWidth, while a narrow
        // marker of code 20 becomes 24.
        if (!scan || scan->ZoDidok.CorWidth == CorrectionWidth::Normal)
            current->width = (current->width & ~Click::WidthCodeMask) | 100;
        AdjustWidth(current->GetWidthCode() + 4);
        doc_.SetModifiedFlag(true);
    }
    Repaint();
}

// Ends the mode for both outcomes and does nothing when the mode is off, so a repeated call is
// harmless. Accept keeps the edits already made in the record; cancel undoes them from
// adjustOriginal_.
void CClickView::EndAdjust(bool accept) {
    if (!adjustMode_)
        return;
    adjustMode_ = false;
    shrinkMode_ = false;
    edgeDrag_ = false;
    Click *current = doc_.GetClick(doc_.GetCurrentIndex());
    if (!accept && current) {
        // The edit window's cancel: the record goes back to what it was before the adjustment.
        const int index = doc_.GetCurrentIndex();
        if (adjustOriginal_.IsTrackMarker()) {
            // During a boundary drag the type field of a marker holds the drag offset, so it is
            // set back to 0.
            current->type = 0;
            if (current->position != adjustOriginal_.position) {
                // A marker's negated width codes its track and side: half of it is the track, and
                // odd means the end. Width -5 is the end of track 2, and -4 is its start.
                const int track = -adjustOriginal_.width / 2;
                CTrackArray &tracks = doc_.GetTrackList().Tracks();
                if (track >= 1 && track < tracks.GetCount()) {
                    // The track list holds display positions while records hold file positions, so
                    // the old place is converted before it goes back into the list.
                    const int64_t display = doc_.FileToSplicedPosition(adjustOriginal_.position);
                    (-adjustOriginal_.width % 2 == 1 ? tracks[track].end : tracks[track].start) = display;
                }
                doc_.EditCorrection(index, -1, adjustOriginal_.position);
            }
        } else if (adjustOriginal_.type == ClickTypeTemp) {
            // An insertion cancelled: the correction goes again.
            doc_.RemoveCurrentClick();
            doc_.MoveCursor(adjustOriginal_.position);
        } else {
            doc_.EditCorrection(index, adjustOriginal_.width, adjustOriginal_.position);
            // The record is fetched again after the edit instead of trusting the old pointer.
            // EditCorrection takes only width and position, so type and rank are put back by hand.
            if (Click *again = doc_.GetClick(doc_.GetCurrentIndex())) {
                again->type = adjustOriginal_.type;
                again->rank = adjustOriginal_.rank;
            }
        }
    } else if (accept) {
        doc_.SetModifiedFlag(true);
    }
    Repaint();
}

// Commands come through here to end an adjustment. If the window callback is unset or returns
// false, EndAdjust is called directly so that the mode still ends.
void CClickView::CloseEditWindow(bool accept) {
    // The window's own Apply runs the commit (fades, boundary checks, list rows) and hides it, so no
    // left-over Abort can undo an edit already accepted.
    if (!onCloseEditWindow || !onCloseEditWindow(accept))
        EndAdjust(accept);
    SetFocus();
}

void CClickView::AdjustWidth(int32_t code) {
    Click *current = CurrentRecord();
    if (!current || current->IsTrackMarker())
        return;
    code = std::clamp(code, 0, kMaxWidthCode);
    // Only the code under the mask changes, so the channel flags survive. A request for 310 is
    // stored as 300. The modified flag is left to the callers and to EndAdjust on accept.
    doc_.EditCorrection(doc_.GetCurrentIndex(), (current->width & ~Click::WidthCodeMask) | code, 0);
    Repaint();
}

// The distance is in bytes and isn't rounded here, so callers should pass multiples of 4 to stay
// on whole frames.
void CClickView::MoveCurrentBy(int64_t bytes) {
    Click *current = CurrentRecord();
    if (!current || current->IsTrackMarker())
        return;
    doc_.EditCorrection(doc_.GetCurrentIndex(), current->width, current->position + bytes);
    Repaint();
}

void CClickView::Shrink() {
    // The flag is needed only while StartAdjustInsert picks its caption and instruction. It is
    // cleared straight after, even when the user declined the zoom.
    shrinkMode_ = true;
    StartAdjustInsert();
    shrinkMode_ = false;
    // The original was copied before this step, so cancel brings back the full width. The integer
    // division gives about a third, in multiples of 4: code 100 becomes 8 * 4 = 32, and codes
    // under 12 become 0.
    if (adjustMode_)
        if (Click *current = CurrentRecord())
            AdjustWidth(current->GetWidthCode() / 12 * 4);
}

// ---- corrections and cues ----

bool CClickView::RemoveCurrent(int channelFlag) {
    // A channelFlag of 0 removes the record after a question. Another value flips that flag on a
    // correction without asking, but a cue is removed whatever the flag.
    Click *current = CurrentRecord();
    if (!current)
        return false;
    const bool cue = current->type == ClickTypeCue;
    if (cue) {
        if (ShowMessageBox(L"The Cue Marker will be removed.\nReally Remove?", MB_OKCANCEL | MB_ICONQUESTION,
                           L"Remove Cue Marker") == IDCANCEL)
            return false;
    } else if (channelFlag == 0) {
        if (ShowMessageBox(L"The Current correction will be permanently removed and \nthe original "
                           L"waveform restored.\nReally Remove?",
                           MB_OKCANCEL | MB_ICONQUESTION, L"Remove Correction") == IDCANCEL)
            return false;
    }
    // Done while the record still exists, because its position is the key to the entry in the cue
    // list.
    if (cue)
        doc_.RemoveCuePosition(current->position);
    if (channelFlag != 0 && !cue) {
        const int index = doc_.GetCurrentIndex();
        // The exclusive or makes the command its own reverse: a second call clears the flag again.
        // The record then counts as the user's own correction.
        doc_.EditCorrection(index, current->width ^ channelFlag, 0);
        if (Click *again = doc_.GetClick(doc_.GetCurrentIndex()))
            again->type = ClickTypeUser;
    } else {
        // Copied first, since current must not be used once the record is removed. The cursor then
        // stays at the same place.
        const int64_t position = current->position;
        if (!doc_.RemoveCurrentClick())
            return false;
        doc_.MoveCursor(position);
    }
    doc_.SetModifiedFlag(true);
    Repaint();
    return true;
}

bool CClickView::DeleteCurrent() {
    return IsCommandEnabled(cmd::RemoveCurrent) && RemoveCurrent(0);
}

bool CClickView::InsertCue() {
    const Click *current = CurrentRecord();
    if (!current)
        return false;
    int64_t display;
    if (IsPlaying()) {
        // While playing, the cue goes behind the play position. The rate is subtracted as bytes:
        // at 44100 that is 11025 frames of 4 bytes, a quarter of a second. A further cue within a
        // quarter of that distance from the last one is refused, and a negative lastCue_ means
        // there is none.
        const int64_t rate = engine_->GetDeviceRate(SampleRate());
        display = engine_->GetPlayPosition() - rate;
        if (lastCue_ >= 0 && std::llabs(display - lastCue_) < rate / 4)
            return false;
    } else {
        display = doc_.FileToSplicedPosition(current->GetBasePosition());
        if (lastCue_ >= 0 && std::llabs(display - lastCue_) <= 16)
            return false;
    }
    lastCue_ = display;
    // Stays one frame inside both ends of the recording. std::clamp needs its upper limit to be no
    // lower than the lower one, which the max ensures for a very short recording: start 44 and end
    // 46 give 48 for both.
    int64_t file = std::clamp(doc_.SplicedToFilePosition(display), doc_.GetRecording().start + 4,
                              std::max(doc_.GetRecording().start + 4, doc_.GetRecording().end - 4));
    ClickArray &clicks = doc_.GetRecords().Clicks();
    const int found = clicks.FindPosition(file);
    // A position is kept only if a temporary marker stands exactly there; otherwise it moves one
    // frame down, for example from 1000 to 996.
    if (!(found >= 1 && found < clicks.GetCount() && clicks[found].type == ClickTypeTemp &&
          clicks[found].position == file))
        file -= 4;
    doc_.MoveCursor(0);
    std::vector<uint32_t> &cues = doc_.GetTrackList().CuePositions();
    // The list entry goes in before the marker and is taken out again if the insertion fails, so
    // no listed cue is left without its record.
    cues.push_back(static_cast<uint32_t>(file));
    if (!doc_.InsertMarker(file)) {
        cues.pop_back();
        return false;
    }
    // The list keeps where the marker really went (a whole frame from the data origin).
    if (Click *marker = doc_.GetClick(doc_.GetCurrentIndex())) {
        marker->type = ClickTypeCue;
        cues.back() = static_cast<uint32_t>(marker->position);
    }
    doc_.SetModifiedFlag(true);
    if (ViewHost *frame = host_)
        if (CPellar3View *lower = frame->GetLowerView())
            lower->MarkCue(display);
    Repaint();
    return true;
}

bool CClickView::Find(bool next) {
    const Click *current = CurrentRecord();
    if (!current)
        return false;
    const int wanted = options_.GetFindMagnitude();
    if (wanted == ClickTypeTimed) {
        if (adjustMode_)
            return false;
        const int64_t rate = SampleRate();
        // The factor 1000 / 250 is the 4 bytes of a frame, so this is the time in bytes: 2 seconds
        // at 44100 give 352800.
        const auto jump = static_cast<int64_t>(options_.FindTime * 1000 * rate / 250);
        int64_t p = current->position + (next ? jump : -jump);
        p = std::clamp(p, doc_.GetRecording().start,
                       std::max(doc_.GetRecording().start, doc_.GetRecording().end));
        // Puts the position back on the frame grid of the recording, which needn't begin at a
        // multiple of 4. With start 46 the remainder is 2, so 1003 becomes 1002.
        p = p / 4 * 4 + doc_.GetRecording().start % 4;
        if (p == current->position)
            return false;
        doc_.MoveCursor(p);
        Repaint();
        return true;
    }
    ClickArray &clicks = doc_.GetRecords().Clicks();
    int i;
    // With index -1 the cursor isn't on a record, so the search starts from its position.
    // Otherwise it starts one record further on, or the current one would be found again.
    if (doc_.GetCurrentIndex() == -1) {
        i = clicks.FindPosition(current->position);
        if (!next)
            --i;
    } else {
        i = doc_.GetCurrentIndex() + (next ? 1 : -1);
    }
    // The first and last entries of the array are never candidates, which also ends the search
    // when nothing matches.
    for (; i >= 1 && i <= clicks.GetCount() - 2; i += next ? 1 : -1) {
        const Click &c = clicks[i];
        if (c.IsHidden() || c.IsTrackMarker())
            continue;
        // A negative choice asks for exactly that type; any other is a lower limit for positive
        // types. A choice of 3 finds types 3 and 5 but not 2.
        if (wanted < 0 ? c.type == wanted : c.type >= wanted && c.type > 0) {
            doc_.GoToClick(i);
            Repaint();
            return true;
        }
    }
    wxBell();
    return false;
}

bool CClickView::SelectNear(int64_t p) {
    ClickArray &clicks = doc_.GetRecords().Clicks();
    // The reach is compared with byte positions, so 100 frames per division give 100 bytes, or 25
    // frames.
    const int64_t reach = framesPerDivision_;
    if (doc_.IsWaveDisplaySelected()) {
        const int i = clicks.FindPosition(p);
        // A correction inside a cut block is not on the display.
        if (i >= 1 && i <= clicks.GetCount() - 2 && !clicks[i].IsTrackMarker() && !clicks[i].IsHidden() &&
            clicks[i].position - p <= reach) {
            doc_.GoToClick(i);
            Repaint();
            return true;
        }
    } else {
        // On the track display the search covers both sides of p and takes the first marker that
        // counts. The wave display tests just the one record that FindPosition gives.
        for (int i = std::max(1, clicks.FindPosition(p - reach)); i <= clicks.GetCount() - 2; ++i) {
            const Click &c = clicks[i];
            if (c.position - p > reach)
                break;
            // For a gapless list only end markers count, plus -2, the start of track 1. So -5, the
            // end of track 2, can be picked, but -6, the start of track 3, can't.
            const bool counts = !doc_.GetTrackList().IsGapless() || (-c.width) % 2 == 1 || c.width == -2;
            if (c.IsTrackMarker() && counts) {
                doc_.GoToClick(i);
                Repaint();
                return true;
            }
        }
    }
    // With no record in reach the cursor goes to the bare position, provided it lies strictly
    // inside the recording.
    if (p > doc_.GetRecording().start && p < doc_.GetRecording().end) {
        doc_.MoveCursor(p);
        Repaint();
        return true;
    }
    return false;
}

// ---- blocks ----

void CClickView::ShowTrackBoundary(const Click *record) {
    ViewHost *frame = host_;
    CFaderButton *fader = frame ? frame->GetFaderStrip() : nullptr;
    if (!fader)
        return;
    const bool marker = record && record->IsTrackMarker();
    fader->ShowBoundary(marker ? -record->width : -1);
    // The strip is hidden only for an ordinary correction under automatic switching, and even then
    // it stays if the wave display is on and the signature flag is set.
    const bool show = !record || marker || !doc_.Flags().autoSwitchToTrackView ||
                      (doc_.IsWaveDisplaySelected() && doc_.Flags().signature);
    fader->Show(show);
    fader->Refresh();
    Repaint();
}

void CClickView::FollowDocument() {
    // The strip follows a change of the current record only.
    const Click *current = CurrentRecord();
    // The index alone isn't enough: a cursor that isn't on a record keeps index -1 wherever it
    // goes, so its position is compared too.
    if (doc_.GetCurrentIndex() != shownIndex_ || (current && current->position != shownPosition_)) {
        shownIndex_ = doc_.GetCurrentIndex();
        shownPosition_ = current ? current->position : -1;
        if (!adjustMode_)
            ShowTrackBoundary(current);
    }
    // During a drag or with the cut window open, the view's own edges lead and must not be
    // overwritten. Otherwise the document leads, and a block it no longer has is cleared here too.
    if (!dragActive_ && !cutWindowOpen_) {
        if (doc_.GetSelection().HasBlock()) {
            blockStart_ = doc_.GetSelection().GetBlockStart();
            blockEnd_ = doc_.GetSelection().GetBlockEnd();
        } else if (HasBlock()) {
            blockStart_ = blockEnd_ = 0;
            dragLeft_ = dragRight_ = 0;
        }
    }
    Repaint();
}

void CClickView::ResetBlock() {
    // Equal ends make a zero-length block. The highlight is updated last because it compares the
    // new columns with those drawn before.
    doc_.SetBlock(10, 10);
    dragActive_ = false;
    dragLeft_ = dragRight_ = 0;
    SetBlockEdges(0, 0);
    UpdateBlockHighlight();
}

void CClickView::OnCancelBlock() {
    ResetBlock();
}

void CClickView::UpdateBlockHighlight() {
    // The block is an overlay of the paint handler: only the columns its edges crossed change.
    int left = 0, right = 0;
    if (!BlockColumns(left, right))
        left = right = 0;
    const int height = GetClientSize().y;
    // Repaints the strip between an edge's old and new column with a pixel to spare. From 100 to
    // 120 it starts at 99 and is 22 wide; an edge that stayed put costs nothing.
    auto refresh = [&](int a, int b) {
        if (a != b)
            RefreshRect(wxRect(std::min(a, b) - 1, 0, std::abs(b - a) + 2, height), false);
    };
    refresh(prevBlockLeft_, left);
    refresh(prevBlockRight_, right);
    prevBlockLeft_ = left;
    prevBlockRight_ = right;
}

void CClickView::EndBlockDrag() {
    // The mouse may have moved leftwards, so the columns are sorted before they become positions.
    const int left = std::min(dragLeft_, dragRight_), right = std::max(dragLeft_, dragRight_);
    dragLeft_ = left;
    dragRight_ = right;
    // With the cut window open, a move of 4 pixels or less counts as a click and leaves the
    // existing block positions as they are.
    if (cutWindowOpen_ && right - left <= 4)
        return;
    // Without that window, 3 pixels are enough for a block. Anything shorter clears the view's
    // edges.
    if (right - left > 2) {
        const int64_t start = FilePositionFromX(left + 1), end = FilePositionFromX(right + 1);
        SetBlockEdges(start, end);
        doc_.SetBlock(start, end);
    } else {
        dragLeft_ = dragRight_ = 0;
        SetBlockEdges(0, 0);
    }
    UpdateBlockHighlight();
}

void CClickView::EndBoundaryDrag() {
    // The caller must make sure that a track marker is current, since the record is used without a
    // test.
    Click *marker = CurrentRecord();
    const int offset = marker->type;
    marker->type = 0;
    // The offset is in pixels, 50 to a division, and becomes bytes: 25 pixels at 1000 frames per
    // division are 500 frames, or 2000 bytes. Multiplying before dividing keeps small offsets from
    // vanishing.
    const int64_t display =
        doc_.FileToSplicedPosition(marker->GetBasePosition()) + offset * framesPerDivision_ / 50 * 4;
    // The sector is rounded down and the remainder of the data start added, so the boundary keeps
    // the recording's frame grid. File position 10000 with remainder 2 gives 4 * 2352 + 2 = 9410.
    const int64_t phase = doc_.GetRecording().start % 4;
    // Boundaries lie on whole CD sectors.
    const int64_t file = doc_.SplicedToFilePosition(display) / 2352 * 2352 + phase;
    const int track = -marker->width / 2;
    const bool end = -marker->width % 2 == 1;
    CTrackArray &tracks = doc_.GetTrackList().Tracks();
    // The list gets the display position of the rounded file position, not the raw drag position,
    // so list and record agree.
    if (track >= 1 && track < tracks.GetCount())
        (end ? tracks[track].end : tracks[track].start) = doc_.FileToSplicedPosition(file);
    doc_.EditCorrection(doc_.GetCurrentIndex(), -1, file);
    doc_.SetModifiedFlag(true);
    Repaint();
}
