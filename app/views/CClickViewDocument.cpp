// What the document asks of the waveform view: stopping playback, whether the user is adjusting or
// playing, and inserting a cue where the document put its cursor.
#include "app/CMainFrame.h"
#include "app/GuiDocument.h"
#include "app/frame/CChildFrame.h"
#include "app/views/CClickView.h"

namespace {

CClickView *ClickView() {
    CMainFrame *frame = CMainFrame::Get();
    CChildFrame *wave = frame ? frame->GetWaveFrame() : nullptr;
    return wave ? dynamic_cast<CClickView *>(wave->GetView()) : nullptr;
}

} // namespace

void GuiDocument::StopPlayback() {
    if (CClickView *view = ClickView())
        view->StopPlayback();
}

bool GuiDocument::IsAdjusting() const {
    const CClickView *view = ClickView();
    return view && view->IsAdjustMode();
}

bool GuiDocument::IsPlaying() const {
    const CClickView *view = ClickView();
    return view && view->IsPlaying();
}

// The display choice and the horizontal scale are the main frame's.
bool GuiDocument::IsWaveDisplaySelected() const {
    const CMainFrame *frame = CMainFrame::Get();
    return !frame || frame->IsWaveMode();
}

void GuiDocument::SetWaveDisplay(bool wave) {
    if (CMainFrame *frame = CMainFrame::Get())
        frame->SetHorizontalScale(frame->GetHorizontalScaleIndex(), wave);
}

int GuiDocument::GetHorizontalScale() const {
    const CMainFrame *frame = CMainFrame::Get();
    return frame ? frame->GetHorizontalScaleIndex() : 0;
}

void GuiDocument::SetHorizontalScale(int step) {
    if (CMainFrame *frame = CMainFrame::Get())
        frame->SetHorizontalScale(step, frame->IsWaveMode());
}

int GuiDocument::GetClientWidth() const {
    const CClickView *view = ClickView();
    return view ? view->GetClientSize().x : 0;
}

void GuiDocument::InsertCueAt(int64_t position) {
    core_.MoveCursor(position);
    if (CClickView *view = ClickView())
        view->InsertCue();
}

void GuiDocument::RefreshClickView() {
    if (CClickView *view = ClickView())
        view->FollowDocument();
}
