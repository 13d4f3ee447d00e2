#include "app/batch/CBatchDlg.h"

#include "app/CMainFrame.h"
#include "app/progress/ProgressBusy.h"
#include "app/progress/ProgressInputWindow.h"
#include "app/progress/ProgressPump.h"
#include "foundation/Prompt.h"

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

namespace {

// The text control ends lines with "\n" only.
std::wstring ToDisplayLines(const std::wstring &text) {
    std::wstring shown;
    shown.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')
            continue;
        shown += text[i];
    }
    return shown;
}

} // namespace

CBatchDlg::CBatchDlg(wxWindow *parent) {
    if (!wxXmlResource::Get()->LoadDialog(this, parent, "193"))
        return;
    log_ = XRCCTRL(*this, "1222", wxTextCtrl);
    bar_.Attach(XRCCTRL(*this, "1213", wxGauge));
    start_ = XRCCTRL(*this, "wxID_OK", wxButton);
    quit_ = XRCCTRL(*this, "wxID_CANCEL", wxButton);
    // Start comes alive with the file list.
    if (start_)
        start_->Disable();
    Bind(wxEVT_BUTTON, &CBatchDlg::OnQuit, this, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, &CBatchDlg::OnClose, this);
    if (CMainFrame *main = CMainFrame::Get())
        main->SetModelessDialog(this);
}

CBatchDlg::~CBatchDlg() {
    if (CMainFrame *main = CMainFrame::Get(); main && main->GetModelessDialog() == this)
        main->SetModelessDialog(nullptr);
}

void CBatchDlg::AppendLog(const std::wstring &text, int error) {
    if (!log_)
        return;
    log_->SetInsertionPointEnd();
    log_->SetDefaultStyle(error == 1 ? wxTextAttr(wxColour(255, 0, 0)) : wxTextAttr());
    log_->AppendText(ToDisplayLines(text));
    log_->SetDefaultStyle(wxTextAttr());
    log_->SetFocus();
    log_->ShowPosition(log_->GetLastPosition());
}

std::wstring CBatchDlg::GetLogText() const {
    return log_ ? log_->GetValue().ToStdWstring() : std::wstring();
}

void CBatchDlg::RunBatch(const std::function<void()> &loop) {
    running_ = 1;
    abort_ = 0;
    if (quit_) {
        quit_->SetLabel(L"Abort");
        quit_->Enable();
    }
    struct Finish {
        CBatchDlg &dialog;
        ~Finish() {
            dialog.running_ = 0;
            dialog.bar_.SetPos(dialog.bar_.GetMinimum());
            if (dialog.quit_) {
                dialog.quit_->SetLabel(L"Quit");
                dialog.quit_->Enable();
            }
        }
    } finish{*this};
    ProgressBusy busy;
    ProgressInputWindow input(this);
    loop();
}

void CBatchDlg::PumpMessages() {
    ProgressPump::Pump();
}

void CBatchDlg::AskAbort() {
    if (ShowMessageBox(L"Batch Processing will be aborted. Really abort?", MB_YESNO) != IDYES)
        return;
    abort_ = 1;
    AppendLog(L"All further processing will be aborted. Please Wait\r\n", 1);
    if (quit_)
        quit_->Disable();
}

void CBatchDlg::OnQuit(wxCommandEvent &) {
    if (running_) {
        AskAbort();
        return;
    }
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        Hide();
}

void CBatchDlg::OnClose(wxCloseEvent &event) {
    if (running_ && event.CanVeto()) {
        event.Veto();
        if (!abort_)
            AskAbort();
        return;
    }
    event.Skip();
}
