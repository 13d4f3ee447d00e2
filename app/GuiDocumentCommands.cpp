// The document's commands that need its windows: the lower view's displays, the status, the noise
// profile and its tool windows, and the context its update rules judge by.
#include "app/CMainFrame.h"
#include "app/GuiDocument.h"
#include "app/base/CommandTables.h"
#include "app/base/WindowPlacement.h"
#include "app/controls/CQuorvBar.h"
#include "app/dialogs/CCutDlg.h"
#include "app/dialogs/CEditDlg.h"
#include "app/dialogs/CNormaliseDlg.h"
#include "app/dialogs/CProfileDlg.h"
#include "app/dialogs/CStatusDlg.h"
#include "app/frame/DocumentCommandState.h"
#include "app/progress/DialogProgress.h"
#include "app/views/CClickView.h"
#include "app/views/CPellar3View.h"
#include "app/views/ClickViewToolHost.h"
#include "foundation/Prompt.h"

#include <wx/display.h>
#include <wx/radiobut.h>

namespace {

// Runs the document's window commands by changing the headless document or the stored view options
// and then bringing the windows into line. The main frame and the waveform view are looked up at
// the time of use and may be null, in which case the queries give a neutral answer and the window
// steps are skipped. EnsureToolWindows makes the tool windows once and wires them both ways: the
// host lets them end the view's modes, and the view's hooks fill, show or close them.
// OnEditNoiseProfile needs that wiring done before it touches the profile window.
CClickView *WaveView() {
    CMainFrame *frame = CMainFrame::Get();
    return frame ? frame->GetClickView() : nullptr;
}

} // namespace

// The context borrows pointers to the document and its view options, so it must not outlive this
// object. Without a waveform view the playing, adjusting and block states all come out false.
CommandContext GuiDocument::MakeCommandContext() const {
    CommandContext context;
    context.doc = &core_;
    context.view = &settings_.options.View;
    const CClickView *view = WaveView();
    context.hasClickView = view != nullptr;
    context.playing = view && view->IsPlaying();
    context.adjusting = IsAdjusting();
    context.showingBlock = view && view->HasBlock();
    return context;
}

void GuiDocument::ShowLowerDisplay(int mode) {
    // Mode 2 is switched on through SetSpectrogram alone; lowerViewMode is written here only for
    // the other modes. SetDisplay below therefore reads the flag back instead of using the
    // argument.
    if (mode == 2)
        core_.SetSpectrogram(true);
    else {
        core_.Flags().lowerViewMode = mode;
        core_.SetSpectrogram(false);
        // The overview starts again from the current record.
        if (mode == 0 && core_.GetProcessingState() > 0 && core_.GetCurrentIndex() != 0)
            core_.SelectClick(core_.GetCurrentIndex());
    }
    if (CPellar3View *lower = GetOverviewView())
        lower->SetDisplay(core_.Flags().lowerViewMode);
    RefreshLowerView();
}

// The flipped option is stored and also copied into the document's flags, so the two must change
// together. Both views are then told, as the lower one repaints and the waveform view shows the
// track boundary again.
void GuiDocument::OnSignature() {
    ViewOptions &view = settings_.options.View;
    view.Signature = !view.Signature;
    view.Save(false);
    core_.Flags().signature = view.Signature;
    if (CPellar3View *lower = GetOverviewView())
        lower->Refresh();
    if (CClickView *view = WaveView())
        view->ShowTrackBoundary(core_.GetSelection().Current().get());
}

void GuiDocument::OnDisplayRadio(bool waveChecked) {
    const Click *current = core_.GetSelection().Current().get();
    const bool trackBoundary = current && current->IsTrackMarker();
    // On a track boundary with the automatic track view the track display stays.
    core_.SetWaveDisplay(waveChecked && !(core_.Flags().autoSwitchToTrackView && trackBoundary));
    if (CClickView *view = WaveView())
        view->SetFocus();
}

void GuiDocument::OnSwitchDisplay() {
    core_.SetWaveDisplay(!core_.IsWaveDisplaySelected());
}

bool GuiDocument::IsProgressRunning() const {
    return ProgressBusy::IsActive();
}

bool GuiDocument::IsPlaying() const {
    const CClickView *view = WaveView();
    return view && view->IsPlaying();
}

// Without a main frame the answer is true, so the wave display counts as the default.
bool GuiDocument::IsWaveDisplaySelected() const {
    CMainFrame *frame = CMainFrame::Get();
    return !frame || frame->IsWaveMode();
}

void GuiDocument::SetWaveDisplay(bool wave) {
    if (CMainFrame *frame = CMainFrame::Get()) {
        frame->SetWaveMode(wave);
        // The trace separation is applied again from the stored option after the mode has changed.
        frame->ShowTraceSeparation(settings_.options.View.TraceSep);
    }
    if (CClickView *view = WaveView())
        view->ShowTrackBoundary(core_.GetSelection().Current().get());
}

int GuiDocument::GetHorizontalScale() const {
    CMainFrame *frame = CMainFrame::Get();
    return frame ? frame->GetHorizontalScaleIndex() : 0;
}

void GuiDocument::SetHorizontalScale(int step) {
    if (CMainFrame *frame = CMainFrame::Get())
        frame->SetHorizontalScale(step, frame->IsWaveMode());
}

void GuiDocument::OnStatus() {
    CStatusDlg dialog(GetDocumentStatusText(core_), L"Status", CMainFrame::Get());
    dialog.ShowModal();
}

void GuiDocument::OnEditNoiseProfile() {
    CMainFrame *frame = CMainFrame::Get();
    CClickView *view = WaveView();
    // Past this check EnsureToolWindows cannot return for want of a frame or view, so
    // profileWindow_ is set when it is used below.
    if (!frame || !view)
        return;
    EnsureToolWindows();
    frame->EnableControls(false);
    view->SetProfileCapture(true);
    // At the main window's right edge, a little below its top.
    const wxRect area = frame->GetScreenRect();
    // The window's right side is lined up with the frame's: a right edge at 1299 and a window 300
    // wide give x = 999.
    profileWindow_->Move(area.GetRight() - profileWindow_->GetSize().x, area.GetTop() + 60);
    profileWindow_->Show();
    core_.CaptureNoiseProfile(false, 1);
    frame->SetWaveMode(true);
    const NoiseProfile &first = core_.GetFilterState().GetNoiseProfile(0);
    // A profile counts as present only with a nonzero start and an end beyond it. A span of 500 to
    // 900 is shown as a block, while 0 to 900 or 500 to 500 brings up the message.
    if (first.sourceStart != 0 && first.sourceEnd > first.sourceStart)
        core_.ShowProfileBlock(0);
    else
        ShowMessageBox(
            L"A noise profile is not available.\nUse the 'Capture New Profile' command to manually "
            L"set a profile.",
            MB_OK | MB_ICONINFORMATION);
    view->Refresh();
}

void GuiDocument::OnNormalise() {
    CNormaliseDlg dialog(core_.GetPeakLevel(), false, CMainFrame::Get());
    if (dialog.ShowModal() != wxID_OK)
        return;
    std::unique_ptr<Progress> progress = CreateProgressDialog(L"Normalising Volume");
    core_.NormaliseTo(dialog.GetLevel(), progress.get());
    // The progress is ended before the redraw. UpdateAllViews carries no hint, which
    // GuiView::OnUpdate takes as a request to redraw every window.
    progress.reset();
    UpdateAllViews();
}

void GuiDocument::EnsureToolWindows() {
    CMainFrame *frame = CMainFrame::Get();
    CClickView *view = WaveView();
    // profileWindow_ stands for all three windows, since they are made together. A call that comes
    // before the frame or view exists does nothing, and a later call can still make them.
    if (profileWindow_ || !frame || !view)
        return;
    // The host comes first because the three constructors take it by reference.
    profileHost_ = std::make_unique<ClickViewToolHost>(*view);
    // The windows end the view's modes; what they commit or put back is the document's work.
    profileHost_->noiseProfileMode = [view](bool on) { view->SetProfileCapture(on); };
    profileHost_->endAdjust = [view] { view->EndAdjust(true); };
    profileHost_->endCut = [view] {
        view->SetCutWindowOpen(false);
        view->SetCutPreviewRequested(false);
    };
    profileWindow_ = new CProfileDlg(core_, *profileHost_, frame);
    editWindow_ = new CEditDlg(core_, *profileHost_, frame);
    cutWindow_ = new CCutDlg(core_, *profileHost_, frame);
    // The hooks capture plain pointers and own nothing, so they may run only while the windows,
    // the view and the document exist. They are set after the windows are made because they call
    // them without a null check.
    CProfileDlg *profile = profileWindow_;
    CEditDlg *edit = editWindow_;
    CCutDlg *cut = cutWindow_;
    CPellar3Doc *doc = &core_;
    view->onProfileBlockChanged = [profile] { profile->SetNewBlock(true); };
    view->onAdjustStarted = [edit, doc](const std::wstring &caption, const std::wstring &instruction) {
        // The record is handed over as the adjustment starts, before the window appears. With no
        // current record the window still opens, with its title and instruction.
        if (const Click *current = doc->GetSelection().Current().get())
            edit->SetSaved(*current);
        edit->SetTitle(caption);
        edit->SetText(instruction);
        edit->Show();
    };
    view->onCloseEditWindow = [edit](bool accept) {
        // False tells the view that no edit window was open, so nothing was applied or aborted
        // here.
        if (!edit->IsShown())
            return false;
        accept ? edit->OnApply() : edit->OnAbort();
        return true;
    };
    view->onShowCutWindow = [cut, view, frame] {
        // Beside the block the window asks the user to adjust, never over it.
        const wxRect screen = wxDisplay(frame).GetClientArea();
        const wxRect viewRect(view->ClientToScreen(wxPoint(0, 0)), view->GetClientSize());
        wxRect block = view->GetBlockScreenRect();
        // With no block to avoid, a strip one pixel wide in the middle of the view takes its
        // place: a view starting at x = 200 and 1000 wide gives a strip at x = 700.
        if (block.IsEmpty())
            block = wxRect(viewRect.GetLeft() + viewRect.GetWidth() / 2, viewRect.GetTop(), 1,
                           viewRect.GetHeight());
        cut->Move(PlaceBeside(block, cut->GetSize(), screen, frame->GetScreenPosition().y + 60));
        cut->Show();
    };
    view->onPlaybackEnded = [cut] { cut->EnablePreviewButtons(true); };
    view->onCutWindowCancel = [cut] { cut->Hide(); };
}
