/*
 * Passes the tool windows' requests on to the waveform view, and reaches the main window only
 * through that view's host. The host can be null, so calls that need it do nothing or give zeros.
 */
#include "app/views/ClickViewToolHost.h"

#include "app/controls/CFaderButton.h"
#include "app/views/CClickView.h"
#include "app/views/ViewHost.h"

bool ClickViewToolHost::IsPlaying() const {
    return view_.IsPlaying();
}

void ClickViewToolHost::StopPlayback() {
    view_.StopPlayback();
}

void ClickViewToolHost::PlayBlock(int mode, bool cutPreview, bool repeat) {
    // A profile block is heard alone, over and over; a cut is heard in what surrounds it, with or
    // without the block.
    if (repeat) {
        view_.PlayBlock(mode, true);
        return;
    }
    // Set ahead of Audition, so that the choice is already in place when playback starts.
    view_.SetCutPreviewRequested(cutPreview);
    view_.Audition(mode);
}

void ClickViewToolHost::CancelBlock() {
    view_.OnCancelBlock();
    view_.Refresh();
}

void ClickViewToolHost::ResetBlock() {
    // Unlike CancelBlock, requests no repaint itself.
    view_.OnCancelBlock();
}

void ClickViewToolHost::EnableMainControls(bool enable) {
    if (ViewHost *frame = view_.GetHost())
        frame->EnableControls(enable);
}

void ClickViewToolHost::RepaintView() {
    view_.Refresh();
}

void ClickViewToolHost::FocusView() {
    view_.SetFocus();
}

void ClickViewToolHost::GetFadeHandles(int64_t &fade, int64_t &silence) {
    // Zeroed first, so both outputs are defined even without a host or strip.
    fade = silence = 0;
    ViewHost *frame = view_.GetHost();
    const CFaderButton *strip = frame ? frame->GetFaderStrip() : nullptr;
    if (!strip)
        return;
    // The strip's x goes in unshifted, which relies on strip and view sharing one x origin.
    fade = view_.PositionFromX(strip->GetFadeX());
    silence = view_.PositionFromX(strip->GetSilenceX());
}
