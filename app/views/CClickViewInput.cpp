// The mouse and the keys in the waveform view: blocks dragged, moved and resized, track boundaries
// dragged, the wheel and the arrow, page and up/down keys that step, scroll and walk the corrections.
#include "app/views/CClickView.h"

#include "app/base/CommandTables.h"
#include "app/views/CClickList.h"
#include "app/views/ViewHost.h"
#include "document/CPellar3Doc.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The range includes both ends, so an edge at 100 is hit from 96 to 104. The tests for the inside
// of a block use strict comparisons with the same 4 pixels, which keeps the two zones from
// overlapping.
bool Near(int x, int edge) {
    return std::abs(x - edge) <= 4;
}

} // namespace

// ---- mouse ----

void CClickView::OnLeftDown(wxMouseEvent &event) {
    // The cases are tried in a fixed order, and an earlier one hides the later ones: playback,
    // Shift in adjust mode, an edge of the highlight, then the block. Only the block cases get as
    // far as setting dragActive_.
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
    // Moves the correction to the clicked position and keeps its width. Track boundaries are left
    // out.
    if (adjustMode_ && event.ShiftDown() && !current->IsTrackMarker()) {
        doc_.EditCorrection(doc_.GetCurrentIndex(), current->width, FilePositionFromX(x));
        Repaint();
        return;
    }
    // An empty highlight (right not beyond left) has no edges to grab, so the press goes on to the
    // block code.
    if (EdgeGrabAllowed() && highlightRight_ > highlightLeft_ &&
        (Near(x, highlightLeft_) || Near(x, highlightRight_))) {
        CaptureMouse();
        StartAdjustInsert();
        // StartAdjustInsert decides whether adjust mode begins. The drag takes its flag from the
        // result, so OnMotion changes nothing if the mode was not entered.
        edgeDrag_ = adjustMode_;
        return;
    }
    // A track boundary is current right after loading: away from its handle a drag still makes a
    // block, or the first drag would do nothing.
    if (adjustMode_)
        return;
    // Both limits are cut to the visible part of the data, because DragTo clamps in pixels. While
    // width_ is still 0 the client size stands in for it.
    dataStartX_ = std::max(0, XFromFilePosition(doc_.GetRecording().start));
    dataEndX_ = std::min(width_ ? width_ : GetClientSize().x, XFromFilePosition(doc_.GetRecording().end));
    moveBlock_ = false;
    if (HasBlock()) {
        const int left = XFromFilePosition(blockStart_), right = XFromFilePosition(blockEnd_);
        // A block under 10 pixels wide has no inside: with edges at 100 and 109 no x is both above
        // 104 and below 105. Such a block can be resized but not moved, and where both edges are
        // near the left one wins.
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
            // A press outside the block cancels it, except during noise capture, with the cut
            // window open or with Control held, when the block stays as it is.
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
        // The block starts at the shortest length DragTo accepts, centred on the pointer. At a
        // rate of 44100 with framesPerDivision_ at 900 that is 245 pixels. It is then shifted, not
        // shortened, to stay within the data.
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
        // The block starts empty. dragLeft_ stays as the anchor while DragTo moves dragRight_,
        // which may end up on either side of it.
        dragLeft_ = dragRight_ = x;
    }
    // With the mouse captured, motion and the button release still arrive when the pointer leaves
    // the window. OnLeftUp gives the capture back.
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
    doc_.Flags().hoverPosition = FilePositionFromX(x);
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
        // Once an edge is held, the sizing cursor stays even if the pointer gets ahead of the
        // edge.
        if (edgeDrag_ || Near(x, highlightLeft_) || Near(x, highlightRight_))
            cursor = wxCURSOR_SIZEWE;
        if (edgeDrag_ && event.LeftIsDown()) {
            Click *record = CurrentRecord();
            const int width = width_ ? width_ : GetClientSize().x;
            if (!record->IsTrackMarker()) {
                // The width grows with the distance from the middle of the view, on either side
                // alike, and stops at 300. With framesPerDivision_ at 50, 10 pixels give 4 * (10 *
                // 50 / 25) = 80, while 100 pixels would give 800 and are cut to 300.
                const int64_t d = std::abs(x - width / 2);
                AdjustWidth(static_cast<int32_t>(std::min<int64_t>(4 * (d * framesPerDivision_ / 25), 300)));
            } else if (x >= dataLeft_ && x <= dataRight_) {
                // For a boundary being dragged, type holds the pixel offset from the middle of the
                // view: x = 430 in a view 800 wide stores 30. OnLeftUp reads a value other than 0
                // as a boundary that has moved.
                record->type = x - width / 2;
                Repaint();
            }
        }
    }
    SetCursor(wxCursor(cursor));
}

void CClickView::DragTo(int x) {
    if (moveBlock_) {
        // These are the furthest shifts that keep the block within the data: a block from 300 to
        // 500 in data from 0 to 800 may move by -300 to 300. The max keeps lo <= hi for a block
        // wider than the visible data, since std::clamp is undefined otherwise.
        const int lo = dataStartX_ - dragLeft_, hi = std::max(lo, dataEndX_ - dragRight_);
        const int dx = std::clamp(x - lastX_, lo, hi);
        dragLeft_ += dx;
        dragRight_ += dx;
        // This stores the pointer, not the clamped shift, so a block held at the limit starts back
        // as soon as the pointer turns round. OnLeftUp also compares against it.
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
    // The capture is released before the early return below, so no path out of here keeps the
    // mouse.
    if (HasCapture())
        ReleaseMouse();
    // Where the button came up is the drag's last step.
    if (dragActive_ && event.GetX() != (moveBlock_ ? lastX_ : dragRight_))
        DragTo(event.GetX());
    const Click *current = CurrentRecord();
    // Without a document or a record, or during playback, the drag is dropped and no block or
    // boundary is committed.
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

// Unlike OnDoubleClick, this also works during noise capture and with the cut window open; only
// adjust mode blocks it.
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
    // A step outside 1 to the maximum is ignored, not clamped, and causes no repaint.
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
    // In a view 800 wide with framesPerDivision_ at 50, one press moves 200, or 1600 with Shift.
    // The max keeps Shift from giving a zero step in a view under 100 wide.
    int64_t d = repeat * framesPerDivision_ * (shift ? std::max(1, width / 100) : 1) * 4;
    if (!right)
        d = -d;
    // The step is added in spliced positions and converted back only for MoveCursor, after which
    // the result is clamped to the recording.
    const int64_t target = doc_.FileToSplicedPosition(current->GetBasePosition()) + d;
    if (!doc_.IsWaveDisplaySelected()) {
        // In the track display the cursor stops at the next boundary.
        const int marker = right ? doc_.FindNextTrackMarker() : doc_.FindPreviousTrackMarker();
        if (marker > 0) {
            const int64_t at = doc_.FileToSplicedPosition(doc_.GetRecords().Clicks()[marker].position);
            // Only a step that would pass the boundary becomes a jump to it; one that lands
            // exactly on it goes through MoveCursor.
            if ((right && target > at) || (!right && target < at)) {
                RunCommand(right ? cmd::NextTrackMarker : cmd::PreviousTrackMarker);
                return;
            }
        }
    }
    doc_.SetScrolling(true);
    if (ViewHost *frame = host_)
        frame->ResetIdleCounter();
    doc_.MoveCursor(
        std::clamp(doc_.SplicedToFilePosition(target), doc_.GetRecording().start, doc_.GetRecording().end));
    doc_.SetScrolling(false);
    Repaint();
}

void CClickView::UpDownKey(bool down, bool shift, int repeat) {
    if (adjustMode_) {
        // Up widens and down narrows by 4 for each repeat, so three presses of down take off 12.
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
    ClickArray &clicks = doc_.GetRecords().Clicks();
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
        // The first and last entries of the array are never chosen. Running into either end keeps
        // the last visible record reached, even with repeats left over.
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
    // Add can hand back an earlier press; it must act before the new one to keep the order of the
    // keys.
    if (flushed.count > 0)
        StepKey(flushed.key, flushed.modifiers, flushed.count);
    if (!kept) {
        // A press that was not kept acts at once, as a single step.
        StepKey(key, event.GetModifiers(), 1);
    } else if (!repeatScheduled_) {
        repeatScheduled_ = true;
        CallAfter([this] {
            // Cleared before the step runs, so that a key arriving meanwhile can schedule its own
            // call. The count may be 0 if the presses were already handed out.
            repeatScheduled_ = false;
            const KeyRepeat::Press press = keyRepeat_.Take();
            if (press.count > 0)
                StepKey(press.key, press.modifiers, press.count);
        });
    }
}

void CClickView::StepKey(int key, int modifiers, int repeat) {
    // The checks of OnKeyDown are made again because this can run later through CallAfter, when
    // the document, the record or the mode may have changed.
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
