// How the user works in the waveform view: blocks dragged, moved and resized with the mouse, the
// current correction's width and place adjusted (Adjust/Insert, Shrink) and put back on cancel, track
// boundaries dragged to a sector, cues inserted, corrections removed, the keys, the context menus and
// the view's commands with their enabling rules.
#include "app/views/CClickView.h"

#include "app/base/CommandTables.h"
#include "app/controls/CFaderButton.h"
#include "app/controls/CQuorvBar.h"
#include "app/playback/PlaybackEngine.h"
#include "app/views/CClickList.h"
#include "app/views/CPellar3View.h"
#include "app/views/ViewHost.h"
#include "document/CPellar3Doc.h"
#include "document/PublishedFormat.h"
#include "foundation/Prompt.h"
#include "settings/ScanOptions.h"
#include "settings/ViewOptions.h"

#include <algorithm>
#include <cstdlib>

#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/slider.h>

namespace {

constexpr int kPlayButton = cmd::PlayButton, kSpeedFaster = cmd::SpeedFaster, kSpeedSlower = cmd::SpeedSlower;
constexpr int kZoomInStep = cmd::ZoomInStep, kZoomOutStep = cmd::ZoomOutStep,
              kVerticalFiner = cmd::VerticalFiner, kVerticalCoarser = cmd::VerticalCoarser;
// Bytes that Skip Back goes back on the display timeline.
constexpr int64_t kSkipBack = 352000;
// The widest width code a correction takes.
constexpr int32_t kMaxWidthCode = 300;
// Frames per division from which a correction's edges are too close together to grab.
constexpr int64_t kGrabLimit = 1000;

bool Near(int x, int edge) {
    return std::abs(x - edge) <= 4;
}

} // namespace

// ---- rules ----

bool CClickView::IsTrackBoundaryCurrent() const {
    const Click *current = CurrentRecord();
    return current && current->IsTrackMarker();
}

bool CClickView::EdgeGrabAllowed() const {
    const Click *current = CurrentRecord();
    if (!current || doc_.GetCurrentIndex() == -1)
        return false;
    const bool editable = !doc_.AreFiltersApplied();
    return (editable && !insideSplice_ && framesPerDivision_ < kGrabLimit) || current->IsTrackMarker() ||
           adjustMode_;
}

bool CClickView::EditingAllowed(bool forChannel) const {
    const Click *current = CurrentRecord();
    if (!paintedOnce_ || !current || current->IsTrackMarker() || doc_.GetCurrentIndex() == -1 ||
        current->type == ClickTypeTemp || IsPlaying() || insideSplice_ || adjustMode_ || HasBlock())
        return false;
    const bool editable = !doc_.AreFiltersApplied();
    if (forChannel)
        return editable && current->type != ClickTypeCue;
    return editable || current->type == ClickTypeCue;
}

bool CClickView::AdjustAllowed() const {
    const Click *current = CurrentRecord();
    return paintedOnce_ && current && !current->IsTrackMarker() && !IsPlaying() && !insideSplice_ &&
           !HasBlock() && doc_.GetCurrentIndex() != -1 && doc_.IsWaveDisplaySelected() &&
           !doc_.AreFiltersApplied();
}

// ---- adjust mode ----

void CClickView::StartAdjust() {
    if (AdjustAllowed())
        StartAdjustInsert();
}

void CClickView::StartAdjustInsert() {
    Click *current = CurrentRecord();
    if (adjustMode_ || !current || doc_.GetCurrentIndex() < 1)
        return;
    ViewHost *frame = host_;
    if (doc_.IsWaveDisplaySelected() && framesPerDivision_ > 999 &&
        (doc_.GetAutoSwitchToTrackView() || current->IsCorrection())) {
        if (ShowMessageBox(L"To Adjust/Insert a correction, the horizontal scale needs to be "
                           L"expanded\nContinuing will reset the Horizontal Scale to 100 samples per "
                           L"division.\nContinue with Adjust/Insert?",
                           MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        if (frame) {
            frame->SetHorizontalScale(5, true);
            framesPerDivision_ = std::max<int64_t>(1, frame->GetFramesPerDivision());
        } else {
            framesPerDivision_ = published_format::GetWaveZoomSteps()[5];
        }
    }
    adjustOriginal_ = *current;
    adjustIndex_ = doc_.GetCurrentIndex();
    adjustMode_ = true;
    std::wstring instruction = L"Use the Mouse and/or Cursor Keys\nto adjust Width or Position";
    if (current->IsTrackMarker())
        instruction = L"Use the Mouse to adjust\nTrack Boundary Position";
    else if (shrinkMode_)
        instruction = L"Use the Mouse and/or Cursor Keys\nto make further adjustments";
    std::wstring caption = L"User Adjust Mode";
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
        if (!scan || scan->ZoDidok.CorWidth == CorrectionWidth::Normal)
            current->width = (current->width & ~Click::WidthCodeMask) | 100;
        AdjustWidth(current->GetWidthCode() + 4);
        doc_.SetModifiedFlag(true);
    }
    Repaint();
}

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
            current->type = 0;
            if (current->position != adjustOriginal_.position) {
                const int track = -adjustOriginal_.width / 2;
                CTrackArray &tracks = doc_.GetTracks();
                if (track >= 1 && track < tracks.GetCount()) {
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
    doc_.EditCorrection(doc_.GetCurrentIndex(), (current->width & ~Click::WidthCodeMask) | code, 0);
    Repaint();
}

void CClickView::MoveCurrentBy(int64_t bytes) {
    Click *current = CurrentRecord();
    if (!current || current->IsTrackMarker())
        return;
    doc_.EditCorrection(doc_.GetCurrentIndex(), current->width, current->position + bytes);
    Repaint();
}

void CClickView::Shrink() {
    shrinkMode_ = true;
    StartAdjustInsert();
    shrinkMode_ = false;
    if (adjustMode_)
        if (Click *current = CurrentRecord())
            AdjustWidth(current->GetWidthCode() / 12 * 4);
}

// ---- corrections and cues ----

bool CClickView::RemoveCurrent(int channelFlag) {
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
    if (cue)
        doc_.RemoveCuePosition(current->position);
    if (channelFlag != 0 && !cue) {
        const int index = doc_.GetCurrentIndex();
        doc_.EditCorrection(index, current->width ^ channelFlag, 0);
        if (Click *again = doc_.GetClick(doc_.GetCurrentIndex()))
            again->type = ClickTypeUser;
    } else {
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
    int64_t file = std::clamp(doc_.SplicedToFilePosition(display), doc_.GetStart() + 4,
                              std::max(doc_.GetStart() + 4, doc_.GetEnd() - 4));
    ClickArray &clicks = doc_.GetClicks();
    const int found = clicks.FindPosition(file);
    if (!(found >= 1 && found < clicks.GetCount() && clicks[found].type == ClickTypeTemp &&
          clicks[found].position == file))
        file -= 4;
    doc_.MoveCursor(0);
    std::vector<uint32_t> &cues = doc_.GetCuePositions();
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
        const auto jump = static_cast<int64_t>(options_.FindTime * 1000 * rate / 250);
        int64_t p = current->position + (next ? jump : -jump);
        p = std::clamp(p, doc_.GetStart(), std::max(doc_.GetStart(), doc_.GetEnd()));
        p = p / 4 * 4 + doc_.GetStart() % 4;
        if (p == current->position)
            return false;
        doc_.MoveCursor(p);
        Repaint();
        return true;
    }
    ClickArray &clicks = doc_.GetClicks();
    int i;
    if (doc_.GetCurrentIndex() == -1) {
        i = clicks.FindPosition(current->position);
        if (!next)
            --i;
    } else {
        i = doc_.GetCurrentIndex() + (next ? 1 : -1);
    }
    for (; i >= 1 && i <= clicks.GetCount() - 2; i += next ? 1 : -1) {
        const Click &c = clicks[i];
        if (c.IsHidden() || c.IsTrackMarker())
            continue;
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
    ClickArray &clicks = doc_.GetClicks();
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
        for (int i = std::max(1, clicks.FindPosition(p - reach)); i <= clicks.GetCount() - 2; ++i) {
            const Click &c = clicks[i];
            if (c.position - p > reach)
                break;
            const bool counts = !doc_.IsGapless() || (-c.width) % 2 == 1 || c.width == -2;
            if (c.IsTrackMarker() && counts) {
                doc_.GoToClick(i);
                Repaint();
                return true;
            }
        }
    }
    if (p > doc_.GetStart() && p < doc_.GetEnd()) {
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
    const bool show = !record || marker || !doc_.GetAutoSwitchToTrackView() ||
                      (doc_.IsWaveDisplaySelected() && doc_.IsSignature());
    fader->Show(show);
    fader->Refresh();
    Repaint();
}

void CClickView::FollowDocument() {
    cursorIsFree_ = doc_.GetCurrentIndex() == -1;
    // The strip follows a change of the current record only.
    const Click *current = CurrentRecord();
    if (doc_.GetCurrentIndex() != shownIndex_ || (current && current->position != shownPosition_)) {
        shownIndex_ = doc_.GetCurrentIndex();
        shownPosition_ = current ? current->position : -1;
        if (!adjustMode_)
            ShowTrackBoundary(current);
    }
    if (!dragActive_ && !cutWindowOpen_) {
        if (doc_.HasBlock()) {
            blockStart_ = doc_.GetBlockStart();
            blockEnd_ = doc_.GetBlockEnd();
        } else if (HasBlock()) {
            blockStart_ = blockEnd_ = 0;
            dragLeft_ = dragRight_ = 0;
        }
    }
    Repaint();
}

void CClickView::ResetBlock() {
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
    const int left = std::min(dragLeft_, dragRight_), right = std::max(dragLeft_, dragRight_);
    dragLeft_ = left;
    dragRight_ = right;
    if (cutWindowOpen_ && right - left <= 4)
        return;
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
    Click *marker = CurrentRecord();
    const int offset = marker->type;
    marker->type = 0;
    const int64_t display =
        doc_.FileToSplicedPosition(marker->GetBasePosition()) + offset * framesPerDivision_ / 50 * 4;
    const int64_t phase = doc_.GetStart() % 4;
    // Boundaries lie on whole CD sectors.
    const int64_t file = doc_.SplicedToFilePosition(display) / 2352 * 2352 + phase;
    const int track = -marker->width / 2;
    const bool end = -marker->width % 2 == 1;
    CTrackArray &tracks = doc_.GetTracks();
    if (track >= 1 && track < tracks.GetCount())
        (end ? tracks[track].end : tracks[track].start) = doc_.FileToSplicedPosition(file);
    doc_.EditCorrection(doc_.GetCurrentIndex(), -1, file);
    doc_.SetModifiedFlag(true);
    Repaint();
}

// ---- mouse ----

void CClickView::OnLeftDown(wxMouseEvent &event) {
    if (!DocumentAlive())
        return;
    SetFocus();
    const Click *current = CurrentRecord();
    if (!current)
        return;
    const int x = event.GetX();
    if (IsPlaying()) {
        RestartPlaybackAt(FilePositionFromX(x));
        return;
    }
    if (adjustMode_ && event.ShiftDown() && !current->IsTrackMarker()) {
        doc_.EditCorrection(doc_.GetCurrentIndex(), current->width, FilePositionFromX(x));
        Repaint();
        return;
    }
    if (EdgeGrabAllowed() && highlightRight_ > highlightLeft_ &&
        (Near(x, highlightLeft_) || Near(x, highlightRight_))) {
        CaptureMouse();
        StartAdjustInsert();
        edgeDrag_ = adjustMode_;
        return;
    }
    // A track boundary is current right after loading: away from its handle a drag still makes a
    // block, or the first drag would do nothing.
    if (adjustMode_)
        return;
    dataStartX_ = std::max(0, XFromFilePosition(doc_.GetStart()));
    dataEndX_ = std::min(width_ ? width_ : GetClientSize().x, XFromFilePosition(doc_.GetEnd()));
    moveBlock_ = false;
    if (HasBlock()) {
        const int left = XFromFilePosition(blockStart_), right = XFromFilePosition(blockEnd_);
        if (x > left + 4 && x < right - 4) {
            moveBlock_ = true;
            dragLeft_ = left;
            dragRight_ = right;
            lastX_ = x;
        } else if (Near(x, left)) {
            // The edge that moves is always the right-hand one of the pair.
            dragLeft_ = right;
            dragRight_ = left;
        } else if (Near(x, right)) {
            dragLeft_ = left;
            dragRight_ = right;
        } else {
            if (profileCapture_ || cutWindowOpen_ || event.ControlDown())
                return;
            if (onCutWindowCancel)
                onCutWindowCancel();
            cutWindowOpen_ = cutPreviewRequested_ = false;
            StopPlayback();
            OnCancelBlock();
            if (ViewHost *frame = host_)
                frame->EnableControls(true);
            return;
        }
    } else if (profileCapture_) {
        const int rate = SampleRate();
        const int w = static_cast<int>(int64_t(rate) * 5 / framesPerDivision_);
        dragLeft_ = x - w / 2;
        dragRight_ = dragLeft_ + w;
        if (dragLeft_ < dataStartX_) {
            dragLeft_ = dataStartX_;
            dragRight_ = dragLeft_ + w;
        }
        if (dragRight_ > dataEndX_) {
            dragRight_ = dataEndX_;
            dragLeft_ = dragRight_ - w;
        }
    } else {
        dragLeft_ = dragRight_ = x;
    }
    CaptureMouse();
    dragActive_ = true;
    UpdateBlockHighlight();
}

void CClickView::OnMotion(wxMouseEvent &event) {
    if (!DocumentAlive())
        return;
    const Click *current = CurrentRecord();
    if (!current)
        return;
    const int x = event.GetX();
    // The status bar shows the time under the pointer (the position is clamped to the data).
    doc_.SetHoverPosition(FilePositionFromX(x));
    wxStockCursor cursor = wxCURSOR_ARROW;
    if (HasBlock()) {
        const int left = XFromFilePosition(blockStart_), right = XFromFilePosition(blockEnd_);
        if (Near(x, left) || Near(x, right))
            cursor = wxCURSOR_SIZEWE;
        else if (x > left + 4 && x < right - 4)
            cursor = wxCURSOR_SIZING;
    }
    if (dragActive_ && event.LeftIsDown()) {
        DragTo(x);
        SetCursor(wxCursor(cursor));
        return;
    }
    if (!dragActive_ && EdgeGrabAllowed()) {
        if (edgeDrag_ || Near(x, highlightLeft_) || Near(x, highlightRight_))
            cursor = wxCURSOR_SIZEWE;
        if (edgeDrag_ && event.LeftIsDown()) {
            Click *record = CurrentRecord();
            const int width = width_ ? width_ : GetClientSize().x;
            if (!record->IsTrackMarker()) {
                const int64_t d = std::abs(x - width / 2);
                AdjustWidth(static_cast<int32_t>(std::min<int64_t>(4 * (d * framesPerDivision_ / 25), 300)));
            } else if (x >= dataLeft_ && x <= dataRight_) {
                record->type = x - width / 2;
                Repaint();
            }
        }
    }
    SetCursor(wxCursor(cursor));
}

void CClickView::DragTo(int x) {
    if (moveBlock_) {
        const int lo = dataStartX_ - dragLeft_, hi = std::max(lo, dataEndX_ - dragRight_);
        const int dx = std::clamp(x - lastX_, lo, hi);
        dragLeft_ += dx;
        dragRight_ += dx;
        lastX_ = x;
    } else {
        const int nx = std::clamp(x, dataStartX_, dataEndX_);
        const int d = std::abs(nx - dragLeft_);
        const int64_t rate = SampleRate();
        // A noise block holds a tenth of a second to a second; with the cut window a block must
        // stay wider than 7 pixels.
        const bool ok = profileCapture_
                            ? d >= rate * 5 / framesPerDivision_ && d <= rate * 50 / framesPerDivision_
                            : !cutWindowOpen_ || d > 7;
        if (ok)
            dragRight_ = nx;
    }
    UpdateBlockHighlight();
    if (profileCapture_ && onProfileBlockChanged)
        onProfileBlockChanged();
}

void CClickView::OnLeftUp(wxMouseEvent &event) {
    if (HasCapture())
        ReleaseMouse();
    // Where the button came up is the drag's last step.
    if (dragActive_ && event.GetX() != (moveBlock_ ? lastX_ : dragRight_))
        DragTo(event.GetX());
    const Click *current = CurrentRecord();
    if (!DocumentAlive() || !current || IsPlaying()) {
        dragActive_ = edgeDrag_ = moveBlock_ = false;
        return;
    }
    if (edgeDrag_ && current->IsTrackMarker() && current->type != 0)
        EndBoundaryDrag();
    if (dragActive_)
        EndBlockDrag();
    else if (cutWindowOpen_ && dragRight_ != dragLeft_)
        SetBlockEdges(FilePositionFromX(std::min(dragLeft_, dragRight_) + 1),
                      FilePositionFromX(std::max(dragLeft_, dragRight_) + 1));
    dragActive_ = edgeDrag_ = moveBlock_ = false;
}

void CClickView::OnDoubleClick(wxMouseEvent &event) {
    if (!DocumentAlive() || !CurrentRecord() || profileCapture_ || cutWindowOpen_ || adjustMode_ ||
        !paintedOnce_)
        return;
    if (!SelectNear(FilePositionFromX(event.GetX())))
        wxBell();
}

void CClickView::OnStripDoubleClick(int x) {
    if (!DocumentAlive() || !CurrentRecord() || adjustMode_)
        return;
    if (!SelectNear(FilePositionFromX(x)))
        wxBell();
}

void CClickView::StepHorizontal(int delta) {
    ViewHost *frame = host_;
    if (!frame)
        return;
    const int step = frame->GetHorizontalScaleIndex() + delta;
    if (step >= 1 && step <= frame->GetMaxHorizontalScaleIndex()) {
        frame->SetHorizontalScaleStep(step);
        Repaint();
    }
}

void CClickView::StepVertical(int delta) {
    ViewHost *frame = host_;
    if (!frame)
        return;
    const int step = frame->GetVerticalScaleIndex() + delta;
    if (step >= 1 && step <= 6) {
        frame->SetVerticalScaleIndex(step);
        Repaint();
    }
}

void CClickView::OnWheel(wxMouseEvent &event) {
    if (!DocumentAlive() || !CurrentRecord())
        return;
    const bool towards = event.GetWheelRotation() < 0;
    if (!event.ShiftDown())
        StepHorizontal(towards ? 1 : -1);
    else if (!autoScale_)
        StepVertical(towards ? 1 : -1);
}

// ---- keys ----

void CClickView::ArrowKey(bool right, int repeat, bool shift, bool ctrl) {
    const Click *current = CurrentRecord();
    const int width = width_ ? width_ : GetClientSize().x;
    if (adjustMode_) {
        int64_t d = 4;
        if (shift)
            d = framesPerDivision_ * 4;
        else if (ctrl)
            d = (width / 100) * framesPerDivision_ * 4;
        MoveCurrentBy((right ? 1 : -1) * repeat * d);
        return;
    }
    int64_t d = repeat * framesPerDivision_ * (shift ? std::max(1, width / 100) : 1) * 4;
    if (!right)
        d = -d;
    const int64_t target = doc_.FileToSplicedPosition(current->GetBasePosition()) + d;
    if (!doc_.IsWaveDisplaySelected()) {
        // In the track display the cursor stops at the next boundary.
        const int marker = right ? doc_.FindNextTrackMarker() : doc_.FindPreviousTrackMarker();
        if (marker > 0) {
            const int64_t at = doc_.FileToSplicedPosition(doc_.GetClicks()[marker].position);
            if ((right && target > at) || (!right && target < at)) {
                RunCommand(right ? cmd::NextTrackMarker : cmd::PreviousTrackMarker);
                return;
            }
        }
    }
    doc_.SetScrolling(true);
    if (ViewHost *frame = host_)
        frame->ResetIdleCounter();
    doc_.MoveCursor(std::clamp(doc_.SplicedToFilePosition(target), doc_.GetStart(), doc_.GetEnd()));
    doc_.SetScrolling(false);
    Repaint();
}

void CClickView::UpDownKey(bool down, bool shift, int repeat) {
    if (adjustMode_) {
        if (const Click *current = CurrentRecord())
            AdjustWidth(current->GetWidthCode() + (down ? -4 : 4) * repeat);
        return;
    }
    // Without Shift the keys walk the correction list's rows, as far as its filter shows them.
    ViewHost *frame = host_;
    CClickList *list = frame ? frame->GetClickList() : nullptr;
    if (!shift && list && list->GetDocument() == &doc_ && !list->GetSelectedRows().empty()) {
        list->MoveSelection(down ? repeat : -repeat);
        Repaint();
        return;
    }
    ClickArray &clicks = doc_.GetClicks();
    const int step = down ? 1 : -1;
    int next = doc_.GetCurrentIndex();
    // From the free cursor: the record at its position going on, the one before it going back.
    if (next == -1)
        next = clicks.FindPosition(CurrentRecord()->position) - (down ? 1 : 0);
    for (int n = 0; n < repeat; ++n) {
        int candidate = next + step;
        // Hidden records are not shown in the list: step over them.
        while (candidate >= 1 && candidate <= clicks.GetCount() - 2 && clicks[candidate].IsHidden())
            candidate += step;
        if (candidate < 1 || candidate > clicks.GetCount() - 2)
            break;
        next = candidate;
    }
    if (next >= 1 && next <= clicks.GetCount() - 2 && next != doc_.GetCurrentIndex()) {
        doc_.GoToClick(next);
        Repaint();
    }
}

void CClickView::OnKeyDown(wxKeyEvent &event) {
    if (!DocumentAlive()) {
        event.Skip();
        return;
    }
    const Click *current = CurrentRecord();
    const int key = event.GetKeyCode();
    // Keys the accelerator table also maps, for when the view gets them first.
    const struct {
        int key;
        int command;
    } routed[] = {{'Q', cmd::CancelBlock},   {WXK_ESCAPE, cmd::CancelPlayback},
                  {WXK_TAB, cmd::InsertCue}, {WXK_INSERT, cmd::AdjustInsert},
                  {WXK_BACK, cmd::SkipBack}, {WXK_RETURN, cmd::SkipBack}};
    if (!event.HasAnyModifiers()) {
        for (const auto &r : routed)
            if (key == r.key && IsCommandEnabled(r.command)) {
                RunCommand(r.command);
                return;
            }
        if (key == WXK_SPACE) {
            RunCommand(cmd::PauseKey);
            return;
        }
    }
    const bool stepKey = key == WXK_LEFT || key == WXK_RIGHT || key == WXK_UP || key == WXK_DOWN ||
                         key == WXK_PAGEUP || key == WXK_PAGEDOWN;
    if (!stepKey || !current || HasBlock() || (adjustMode_ && current->IsTrackMarker())) {
        event.Skip();
        return;
    }
    // A held key's repeats that pile up while the view is busy act once, with their count.
    KeyRepeat::Press flushed;
    const bool kept = keyRepeat_.Add(event, flushed);
    if (flushed.count > 0)
        StepKey(flushed.key, flushed.modifiers, flushed.count);
    if (!kept) {
        StepKey(key, event.GetModifiers(), 1);
    } else if (!repeatScheduled_) {
        repeatScheduled_ = true;
        CallAfter([this] {
            repeatScheduled_ = false;
            const KeyRepeat::Press press = keyRepeat_.Take();
            if (press.count > 0)
                StepKey(press.key, press.modifiers, press.count);
        });
    }
}

void CClickView::StepKey(int key, int modifiers, int repeat) {
    const Click *current = DocumentAlive() ? CurrentRecord() : nullptr;
    if (!current || HasBlock() || (adjustMode_ && current->IsTrackMarker()))
        return;
    const bool shift = (modifiers & wxMOD_SHIFT) != 0, ctrl = (modifiers & wxMOD_CONTROL) != 0;
    switch (key) {
    case WXK_LEFT:
    case WXK_RIGHT:
        ArrowKey(key == WXK_RIGHT, repeat, shift, ctrl);
        break;
    case WXK_UP:
    case WXK_DOWN:
        UpDownKey(key == WXK_DOWN, shift, repeat);
        break;
    case WXK_PAGEUP:
    case WXK_PAGEDOWN:
        PageKey(key == WXK_PAGEDOWN, repeat);
        break;
    default:
        break;
    }
}

// ---- context menu ----

std::unique_ptr<wxMenu> CClickView::MakeContextMenu() const {
    struct Entry {
        int id;
        const wchar_t *text;
        bool check;
    };
    static const Entry menu106[] = {{cmd::AuditionOriginal, L"Audition Original", false},
                                    {cmd::AuditionCorrected, L"Audition Corrected", false},
                                    {cmd::AuditionNoise, L"Audition Noise", false},
                                    {0, nullptr, false},
                                    {cmd::AdjustInsert, L"Adjust/Insert Correction", true},
                                    {cmd::ShrinkCorrection, L"Shrink Correction", false},
                                    {cmd::CutAndSplice, L"Cut and Splice", true},
                                    {0, nullptr, false},
                                    {cmd::SplitTrack, L"Split Track", false},
                                    {cmd::UndoCut, L"Undo Cut", false},
                                    {0, nullptr, false},
                                    {cmd::Scale, L"Scale", true},
                                    {cmd::ShowTrackTimes, L"Show Track Times", true},
                                    {cmd::HideNormalisation, L"Hide Normalisation", true}};
    static const Entry menu130[] = {{cmd::PlayBlockOriginal, L"Play Block - Original", false},
                                    {cmd::PlayBlockCorrected, L"Play Block - Corrected", false},
                                    {cmd::PlayBlockNoise, L"Play Block - Noise", false},
                                    {0, nullptr, false},
                                    {cmd::RemoveCorrections, L"Remove Corrections", false},
                                    {cmd::BlockReScan, L"Re-Scan", false},
                                    {cmd::BlockSuperScan, L"Super-Scan", false},
                                    {0, nullptr, false},
                                    {cmd::CutAndSplice, L"Cut and Splice", true},
                                    {cmd::MergeTracksInBlock, L"Merge Tracks in Block", false},
                                    {0, nullptr, false},
                                    {cmd::CancelBlock, L"Cancel Block\tQ", false}};
    auto menu = std::make_unique<wxMenu>();
    auto add = [&](const auto &entries) {
        for (const Entry &e : entries) {
            if (e.id == 0)
                menu->AppendSeparator();
            else if (e.check)
                menu->AppendCheckItem(WxIdOf(e.id), e.text);
            else
                menu->Append(WxIdOf(e.id), e.text);
        }
    };
    if (ContextMenuId() == 130)
        add(menu130);
    else
        add(menu106);
    return menu;
}

void CClickView::OnContextMenu(wxContextMenuEvent &event) {
    if (!DocumentAlive())
        return;
    wxPoint at = event.GetPosition();
    // From the keyboard the menu opens just inside the top-left corner.
    at = at == wxDefaultPosition ? wxPoint(5, 5) : ScreenToClient(at);
    std::unique_ptr<wxMenu> menu = MakeContextMenu();
    ViewHost *frame = host_;
    wxWindow *owner = frame ? static_cast<wxWindow *>(frame->GetHostWindow()) : this;
    owner->PopupMenu(menu.get(), owner->ScreenToClient(ClientToScreen(at)));
}

// ---- commands ----

void CClickView::BindControlBar() {
    ViewHost *frame = host_;
    CQuorvBar *bar = frame ? frame->GetControlBar() : nullptr;
    if (bar && bar->speed)
        bar->speed->Bind(wxEVT_SLIDER, [this](wxCommandEvent &e) {
            OnSpeedChanged(e.GetInt());
            e.Skip();
        });
    if (bar && bar->autoScale)
        bar->autoScale->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent &e) {
            SetAutoScale(e.IsChecked());
            e.Skip();
        });
}

bool CClickView::IsCommandEnabled(int id, bool *checked) {
    const Click *current = CurrentRecord();
    const bool painted = paintedOnce_ && current != nullptr;
    const bool idle = !IsPlaying();
    bool check = false, enable = true;
    switch (id) {
    case cmd::AuditionOriginal:
    case cmd::AuditionCorrected:
    case cmd::AuditionNoise:
        enable = painted && !current->IsTrackMarker() && idle;
        break;
    case cmd::PlayBlockOriginal:
    case cmd::PlayBlockCorrected:
    case cmd::PlayBlockNoise:
        enable = painted && idle && HasBlock();
        break;
    case cmd::PlayFromStart:
    case cmd::PlayFromCursor:
        enable = painted && idle && !adjustMode_;
        break;
    case cmd::Pause:
        enable = !idle;
        check = IsPaused();
        break;
    case cmd::PauseKey:
        enable = painted;
        break;
    case cmd::CancelPlayback:
    case cmd::SkipBack:
        enable = !idle || adjustMode_;
        break;
    case cmd::CancelBlock:
        enable = dragLeft_ != 0 || dragRight_ != 0 || HasBlock();
        break;
    case cmd::RemoveCurrent:
        enable = EditingAllowed(false);
        break;
    case cmd::LeftChannel:
    case cmd::RightChannel:
        enable = EditingAllowed(true);
        check = current && !current->IsTrackMarker() &&
                (current->width &
                 (id == cmd::LeftChannel ? Click::RightChannelOnly : Click::LeftChannelOnly)) == 0;
        break;
    case cmd::AdjustInsert:
        enable = AdjustAllowed();
        check = adjustMode_;
        break;
    case cmd::ShrinkCorrection:
        enable = EditingAllowed(true) && framesPerDivision_ <= 199;
        break;
    case cmd::InsertCue:
        enable = painted;
        break;
    case cmd::FindNext:
    case cmd::FindPrevious:
        enable = painted && idle;
        break;
    case cmd::NextTrackMarker:
        enable = painted && doc_.FindNextTrackMarker() > 0;
        break;
    case cmd::PreviousTrackMarker:
        enable = painted && doc_.FindPreviousTrackMarker() > 0;
        break;
    case cmd::AuditionBoundary:
        enable = painted && current->IsTrackMarker() && idle;
        break;
    case cmd::SplitTrack:
        enable = painted && idle && !adjustMode_ && !HasBlock();
        break;
    case cmd::HideNormalisation:
        check = hideNormalisation_;
        break;
    case cmd::BackgroundClassic:
    case cmd::BackgroundWhite:
    case cmd::BackgroundGrey:
        check = static_cast<int>(options_.Background) == id - cmd::BackgroundClassic;
        break;
    case cmd::ZoomIn:
        enable = host_ && host_->GetHorizontalScaleIndex() >= 2;
        break;
    case cmd::ZoomOut:
        enable = host_ && host_->GetHorizontalScaleIndex() < host_->GetMaxHorizontalScaleIndex() - 1;
        break;
    case cmd::ZoomToSelection:
        enable = blockStart_ != blockEnd_;
        break;
    case cmd::CutAndSplice:
        enable = HasBlock() || (current && doc_.GetCurrentIndex() >= 1 && !current->IsTrackMarker() &&
                                current->type >= ClickTypeMarker && doc_.IsWaveDisplaySelected());
        check = cutWindowOpen_;
        break;
    default:
        break;
    }
    if (checked)
        *checked = check;
    return enable;
}

bool CClickView::RunCommand(int id) {
    if (!DocumentAlive() || !IsCommandEnabled(id))
        return false;
    Click *current = CurrentRecord();
    switch (id) {
    case cmd::AuditionOriginal:
        return Audition(0);
    case cmd::AuditionCorrected:
        return Audition(1);
    case cmd::AuditionNoise:
        return Audition(2);
    case cmd::PlayBlockOriginal:
        return PlayBlock(0);
    case cmd::PlayBlockCorrected:
        return PlayBlock(1);
    case cmd::PlayBlockNoise:
        return PlayBlock(2);
    case cmd::PlayFromStart:
        return PlayTrack(0);
    case cmd::PlayFromCursor:
        return PlayTrack(resumePosition_ != 0 ? resumePosition_ : -1);
    case cmd::Pause:
        TogglePause();
        return true;
    case cmd::PauseKey:
        if (IsPlaying()) {
            TogglePause();
            return true;
        }
        return RunCommand(cmd::PlayFromCursor);
    case cmd::CancelPlayback:
        if (IsPlaying()) {
            keepPlaying_ = false;
            StopPlayback();
        } else if (adjustMode_) {
            CloseEditWindow(false);
        }
        return true;
    case cmd::SkipBack:
        if (IsPlaying())
            RestartPlaybackAt(doc_.SplicedToFilePosition(
                std::max<int64_t>(DataStartDisplay(), engine_->GetPlayPosition() - kSkipBack)));
        else if (adjustMode_)
            CloseEditWindow(true);
        return true;
    case kPlayButton:
        NextAuditionMode(wxGetKeyState(WXK_CONTROL));
        return true;
    case kSpeedFaster:
    case kSpeedSlower:
        if (ViewHost *frame = host_)
            if (CQuorvBar *bar = frame->GetControlBar(); bar && bar->speed) {
                const int value = std::clamp(bar->speed->GetValue() + (id == kSpeedSlower ? 1 : -1),
                                             bar->speed->GetMin(), bar->speed->GetMax());
                bar->speed->SetValue(value);
                OnSpeedChanged(value);
            }
        return true;
    case cmd::CancelBlock:
        OnCancelBlock();
        return true;
    case cmd::RemoveCurrent:
        return RemoveCurrent(0);
    case cmd::LeftChannel:
        return RemoveCurrent(Click::RightChannelOnly);
    case cmd::RightChannel:
        return RemoveCurrent(Click::LeftChannelOnly);
    case cmd::AdjustInsert:
        StartAdjustInsert();
        return adjustMode_;
    case cmd::ShrinkCorrection:
        Shrink();
        return adjustMode_;
    case cmd::InsertCue:
        return InsertCue();
    case cmd::FindNext:
    case cmd::FindPrevious:
        return Find(id == cmd::FindNext);
    case cmd::NextTrackMarker:
    case cmd::PreviousTrackMarker: {
        const int marker =
            id == cmd::NextTrackMarker ? doc_.FindNextTrackMarker() : doc_.FindPreviousTrackMarker();
        if (marker <= 0) {
            wxBell();
            return false;
        }
        doc_.GoToClick(marker);
        JumpPlayback(doc_.GetClicks()[marker].position);
        Repaint();
        return true;
    }
    case cmd::AuditionBoundary:
        auditionMode_ = 1;
        return AuditionSelection();
    case cmd::SplitTrack:
        if (doc_.SplitTrackAt(current->position)) {
            doc_.SetModifiedFlag(true);
            Repaint();
            return true;
        }
        return false;
    case cmd::HideNormalisation:
        hideNormalisation_ = !hideNormalisation_;
        Repaint();
        return true;
    case cmd::BackgroundClassic:
    case cmd::BackgroundWhite:
    case cmd::BackgroundGrey:
        options_.Background = static_cast<ViewBackground>(id - cmd::BackgroundClassic);
        options_.Save(false);
        Repaint();
        return true;
    case cmd::ZoomIn:
    case kZoomInStep:
        StepHorizontal(-1);
        return true;
    case cmd::ZoomOut:
    case kZoomOutStep:
        StepHorizontal(1);
        return true;
    case cmd::ZoomToSelection:
        doc_.SetBlockAndZoom(blockStart_, blockEnd_);
        Repaint();
        return true;
    case kVerticalFiner:
        StepVertical(-1);
        return true;
    case kVerticalCoarser:
        StepVertical(1);
        return true;
    case cmd::CutAndSplice: {
        if (!doc_.HasBlock()) {
            ViewHost *frame = host_;
            if (doc_.IsWaveDisplaySelected() && framesPerDivision_ >= 1000) {
                if (!askedCutZoom_ &&
                    ShowMessageBox(
                        L"To aid adjustment, the horizontal scale will\nbe expanded to 100 samples "
                        L"per division.\nContinue with Cut & Splice?",
                        MB_YESNO | MB_ICONQUESTION) != IDYES)
                    return false;
                askedCutZoom_ = true;
                if (frame) {
                    frame->SetHorizontalScale(5, true);
                    framesPerDivision_ = std::max<int64_t>(1, frame->GetFramesPerDivision());
                }
            }
            const int64_t at = current->position;
            doc_.SetBlock(at - 80, at + 80);
            SetBlockEdges(at - 80, at + 80);
        }
        if (ViewHost *frame = host_)
            frame->EnableControls(false);
        cutWindowOpen_ = true;
        if (onShowCutWindow)
            onShowCutWindow();
        Repaint();
        return true;
    }
    default:
        return false;
    }
}
