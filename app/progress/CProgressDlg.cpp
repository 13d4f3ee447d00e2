#include "app/progress/CProgressDlg.h"

#include "app/progress/CTaskListCtrl.h"
#include "app/progress/ModelessHost.h"
#include "app/progress/ProgressInputWindow.h"
#include "app/progress/ProgressPump.h"
#include "foundation/Format.h"
#include "resources/StringTable.h"

#include <cmath>

#include <gtk/gtk.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/time.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

namespace {

// The window that owns the dialog: the parent's top-level window, else the active one, else the
// main window; never one that closes on its own (the splash), which would take the dialog with it.
wxWindow *OwnerFor(wxWindow *parent) {
    if (parent)
        return wxGetTopLevelParent(parent);
    if (wxWindow *active = wxGetActiveWindow())
        if (wxWindow *top = wxGetTopLevelParent(active);
            top && top->IsShown() && !top->HasExtraStyle(wxWS_EX_TRANSIENT))
            return top;
    return wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
}

} // namespace

CProgressDlg::CProgressDlg(unsigned captionId) : captionId_(captionId ? captionId : kDefaultCaptionId) {}

CProgressDlg::~CProgressDlg() = default;

bool CProgressDlg::Create(wxWindow *parent, bool show) {
    if (!wxXmlResource::Get()->LoadDialog(this, OwnerFor(parent), "104"))
        return false;
    // The list is made straight inside the place the layout keeps for it. Moved there afterwards (as
    // the resource's way of attaching a control does), it would stay hidden until the program next goes
    // idle, which a running operation's pump does not do: the dialog's first frames would show no tasks.
    if (wxWindow *place = FindWindow("1119_container"))
        taskList_ = new CTaskListCtrl(place, kTaskListId);
    bar_.Attach(XRCCTRL(*this, "1003", wxGauge));
    cancel_ = XRCCTRL(*this, "wxID_CANCEL", wxButton);
    percent_ = XRCCTRL(*this, "1004", wxStaticText);
    status_ = XRCCTRL(*this, "1006", wxStaticText);
    detail_ = XRCCTRL(*this, "1424", wxStaticText);
    if (!bar_.GetGauge() || !cancel_ || !percent_ || !status_ || !detail_) {
        wxDialog::Destroy();
        return false;
    }
    GetSizer()->SetSizeHints(this);
    // It closes when its operation ends, whatever is open over it: no message or dialog may take it
    // as parent.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_TRANSIENT);

    SetRange(0, 100);
    SetTitle(LoadResourceString(captionId_));
    SetCurrentRows(0, -1);
    Bind(wxEVT_BUTTON, &CProgressDlg::OnCancel, this, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, &CProgressDlg::OnClose, this);
    Bind(wxEVT_CHAR_HOOK, &CProgressDlg::OnCharHook, this);
    Bind(wxEVT_ICONIZE, &CProgressDlg::OnIconize, this);
    Bind(wxEVT_PAINT, [this](wxPaintEvent &) {
        wxPaintDC dc(this);
        ++paints_;
        unpainted_ = false;
        drawnPosition_ = bar_.GetPosition();
        lastPaintAt_ = Now();
    });
    CentreOnParent();
    if (show)
        Reveal();
    return true;
}

void CProgressDlg::Reveal() {
    if (revealed_)
        return;
    revealed_ = true;
    // Only a dialog on the screen holds the program: one that never appears (an operation that ends
    // before it has anything to show) must not leave it disabled with nothing to say why. Shown
    // first, so that no moment has the windows disabled and the dialog not yet up.
    if (ModelessHost *main = ModelessHost::Get())
        main->SetModelessDialog(this);
    Show();
    input_ = std::make_unique<ProgressInputWindow>(this);
}

bool CProgressDlg::Destroy() {
    if (paints_ > 0) {
        // Its last frame shows where the operation stopped, however that fell between refreshes; a wait
        // that once went without a paint does not keep this one from being waited for.
        if (bar_.GetPosition() != drawnPosition_) {
            unpainted_ = false;
            ShowDrawn(true);
        }
        // A window destroyed right after its last frame would take that frame with it unseen: the
        // user would be left with the one before (a bar short of its end).
        while (CanBeDrawn() && Now() - lastPaintAt_ < kLastFrameHold) {
            ProgressPump::Pump();
            wxMilliSleep(2);
        }
    }
    input_.reset();
    if (ModelessHost *main = ModelessHost::Get())
        main->ForgetModelessDialog(this);
    return wxDialog::Destroy();
}

void CProgressDlg::SetPos(int64_t position) {
    ProgressPump::Pump();
    const bool changed = position != bar_.GetPosition();
    bar_.SetPos(position);
    UpdatePercent();
    // A window just shown is drawn before the operation goes on, however its position stands: else
    // it would be left on the screen undrawn (showing whatever lay beneath it) until the next refresh.
    // Not while it cannot be drawn (the main window minimised), nor after a wait that brought no paint:
    // each report would then pay for a refresh and a wait.
    if (revealed_ && paints_ == 0 && !unpainted_ && CanBeDrawn()) {
        ShowDrawn(true);
        return;
    }
    // A full bar is always seen before the dialog closes; other positions are not waited for more
    // than a few times a second, so an operation that reports very often is not slowed.
    if (!changed)
        return;
    if (position >= bar_.GetMaximum())
        ShowDrawn(true);
    else if (Now() - lastDrawnWait_ >= kWaitInterval)
        ShowDrawn(false);
}

void CProgressDlg::ShowStep(int64_t position) {
    bar_.SetPos(position);
    UpdatePercent();
    ShowDrawn(true);
}

int64_t CProgressDlg::Now() {
    return wxGetLocalTimeMillis().GetValue();
}

bool CProgressDlg::CanBeDrawn() const {
    if (!IsShownOnScreen())
        return false;
    // Before its first frame it may not be mapped yet; after it, a window manager may have unmapped it
    // behind the toolkit's back (another workspace, a main window minimised without telling us).
    GdkWindow *window = paints_ > 0 ? gtk_widget_get_window(GetHandle()) : nullptr;
    return !window || gdk_window_is_viewable(window);
}

void CProgressDlg::ShowDrawn(bool always) {
    const unsigned before = paints_;
    Refresh();
    const int64_t start = Now();
    if (shownAt_ == 0)
        shownAt_ = start;
    // A window whose wait ended without a paint is not waited for again until a paint comes (the one
    // asked for then may come with the next events). Otherwise waiting takes at most a small share of
    // the operation's time, except for the frames that must be seen: a new step and the end.
    if (unpainted_)
        ProgressPump::Pump();
    if (unpainted_ || (!always && waited_ * kWaitShareDivisor > start - shownAt_))
        return;
    while (paints_ == before && CanBeDrawn() && Now() - start < kLongestWait) {
        ProgressPump::Pump();
        if (paints_ == before)
            wxMilliSleep(2);
    }
    lastDrawnWait_ = Now();
    waited_ += lastDrawnWait_ - start;
    if (paints_ == before && CanBeDrawn())
        unpainted_ = true;
}

void CProgressDlg::SetRange(int64_t minimum, int64_t maximum) {
    bar_.SetRange(minimum, maximum);
    bar_.SetPos(minimum);
    UpdatePercent();
}

void CProgressDlg::SetStatusText(const std::wstring &text) {
    if (status_)
        status_->SetLabelText(text);
}

void CProgressDlg::SetDetailText(const std::wstring &text) {
    if (detail_)
        detail_->SetLabelText(text);
}

void CProgressDlg::SetCurrentRows(int current, int cancelled) {
    if (taskList_)
        taskList_->SetRows(current, cancelled);
}

bool CProgressDlg::TakeCancelPressed() {
    ProgressPump::Pump();
    bool pressed = cancelPressed_;
    cancelPressed_ = false;
    return pressed;
}

void CProgressDlg::EnableCancel(bool enable) {
    if (cancel_)
        cancel_->Enable(enable);
}

std::wstring CProgressDlg::GetPercentText() const {
    return percent_ ? percent_->GetLabelText().ToStdWstring() : std::wstring();
}

std::wstring CProgressDlg::GetStatusText() const {
    return status_ ? status_->GetLabelText().ToStdWstring() : std::wstring();
}

std::wstring CProgressDlg::GetDetailText() const {
    return detail_ ? detail_->GetLabelText().ToStdWstring() : std::wstring();
}

int CProgressDlg::Percent(int64_t minimum, int64_t maximum, int64_t position) {
    if (maximum == minimum)
        return 0;
    // In long double, so neither the differences nor a far-off position overflow.
    long double span = static_cast<long double>(maximum) - static_cast<long double>(minimum);
    long double offset = static_cast<long double>(position) - static_cast<long double>(minimum);
    long double percent = std::trunc(offset * 100 / span);
    if (percent == 100)
        return 100;
    return static_cast<int>(std::fmod(percent, 100.0L));
}

void CProgressDlg::UpdatePercent() {
    if (!percent_)
        return;
    int value = Percent(bar_.GetMinimum(), bar_.GetMaximum(), bar_.GetPosition());
    std::wstring text = Format(L"%d%c", value, L'%');
    if (percent_->GetLabelText().ToStdWstring() != text)
        percent_->SetLabelText(text);
}

void CProgressDlg::OnCancel(wxCommandEvent &) {
    cancelPressed_ = true;
}

void CProgressDlg::OnClose(wxCloseEvent &event) {
    // Closing the window is a request to stop, like Cancel; the owner closes the dialog.
    if (event.CanVeto()) {
        event.Veto();
        cancelPressed_ = true;
        return;
    }
    event.Skip();
}

void CProgressDlg::OnCharHook(wxKeyEvent &event) {
    // Enter must not close or cancel anything.
    if (event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER)
        return;
    event.Skip();
}

void CProgressDlg::OnIconize(wxIconizeEvent &event) {
    ModelessHost *main = ModelessHost::Get();
    if (event.IsIconized()) {
        Hide();
        if (main)
            main->MinimiseHost();
    } else {
        if (main)
            main->RestoreHost();
        Show();
    }
    event.Skip();
}
