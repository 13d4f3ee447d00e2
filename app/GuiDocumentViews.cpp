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
    if (CClickView *view = ClickView()) {
        // Its edits need a listed record: it learns whether the free cursor record stands in for one.
        view->SetCursorIsFree(core_.GetCurrentIndex() == -1);
        view->FollowDocument();
    }
}

void GuiDocument::DeleteCurrent() {
    if (CClickView *view = ClickView())
        view->DeleteCurrent();
}

void GuiDocument::SuspendDrawing(bool suspend) {
    if (CClickView *view = ClickView())
        view->SetPaintSuspended(suspend);
}
