/*
 * Runs the cut-and-splice window as a thin layer between the document, which holds the cross-fade
 * choice and makes the cut, and the host, which plays, repaints and leaves cut mode. Each showing
 * resets the splice length in both the window and the document. Previewing locks the preview
 * buttons until EnablePreviewButtons(true) is called. Apply and Abort both pass through Leave
 * first, then either cut or drop the block, and finally give the main controls back.
 */
#include "app/dialogs/CCutDlg.h"

#include "app/dialogs/ToolTipTable.h"
#include "app/dialogs/ToolWindowHost.h"
#include "document/CPellar3Doc.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

CCutDlg::CCutDlg(CPellar3Doc &doc, ToolWindowHost &host, wxWindow *parent) : doc_(doc), host_(host) {
    Create(parent, 236, L"Cut & Splice:", wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSTAY_ON_TOP);
    auto *top = new wxBoxSizer(wxVERTICAL);
    auto *text =
        new wxStaticText(this, wxID_ANY,
                         L"Adjust the position and width of the blue block if necessary;  then click "
                         L"'Apply' or 'Abort'.");
    text->Wrap(FromDIP(260));
    top->Add(text, 0, wxALL, 8);
    auto *lengths = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, L"Splice Length"), wxVERTICAL);
    const int ids[] = {Short, Medium, Long};
    const wchar_t *names[] = {L"Short (5mS)", L"Medium (25mS)", L"Long (100mS)"};
    for (int i = 0; i < 3; ++i) {
        // Only the first button carries wxRB_GROUP, so the three form one exclusive group.
        auto *radio = new wxRadioButton(lengths->GetStaticBox(), ids[i], names[i], wxDefaultPosition,
                                        wxDefaultSize, i == 0 ? wxRB_GROUP : 0);
        // The loop index is the period handed to the document: 0 for Short, 1 for Medium, 2 for
        // Long.
        radio->Bind(wxEVT_RADIOBUTTON, [this, i](wxCommandEvent &) { doc_.GetCuts().SetCrossFadePeriod(i); });
        lengths->Add(radio, 0, wxALL, 2);
    }
    top->Add(lengths, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    auto *audition = new wxBoxSizer(wxHORIZONTAL);
    auto iconButton = [&](int id, const wchar_t *caption, const wxArtID &art) {
        auto *button = new wxButton(this, id, caption);
        button->SetBitmap(wxArtProvider::GetBitmap(art, wxART_BUTTON));
        audition->Add(button, 0, wxALL, 2);
        return button;
    };
    iconButton(PreviewCut, L"Preview Cut", wxART_GO_FORWARD)->Bind(wxEVT_BUTTON, [this](wxCommandEvent &) {
        OnPreview(true);
    });
    iconButton(PreviewNoCut, L"Preview No Cut", wxART_GO_FORWARD)
        ->Bind(wxEVT_BUTTON, [this](wxCommandEvent &) { OnPreview(false); });
    iconButton(Stop, L"", wxART_CROSS_MARK)->Bind(wxEVT_BUTTON, [this](wxCommandEvent &) { OnStop(); });
    top->Add(audition, 0, wxALL, 6);
    auto *buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, L"Apply"), 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, L"Abort"));
    top->Add(buttons, 0, wxALIGN_CENTER | wxALL, 8);
    SetSizerAndFit(top);
    wxDynamicCast(FindWindow(Medium), wxRadioButton)->SetValue(true);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnApply(); }, wxID_OK);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnAbort(); }, wxID_CANCEL);
    // A close request counts as Abort; otherwise the view would stay in cut mode with the main
    // controls not re-enabled.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent &) { OnAbort(); });
    EnableToolTips();
}

bool CCutDlg::Show(bool show) {
    if (show) {
        // Medium is what the window offers first; the document cuts with what is checked.
        wxDynamicCast(FindWindow(Medium), wxRadioButton)->SetValue(true);
        // SetValue sends no radio event, so the document has to be told as well; 1 is Medium's
        // index in the constructor's loop.
        doc_.GetCuts().SetCrossFadePeriod(1);
        EnablePreviewButtons(true);
    }
    return CBaseDialog::Show(show);
}

void CCutDlg::EnablePreviewButtons(bool enable) {
    FindWindow(PreviewCut)->Enable(enable);
    FindWindow(PreviewNoCut)->Enable(enable);
}

void CCutDlg::OnPreview(bool cut) {
    if (host_.IsPlaying())
        return;
    host_.PlayBlock(1, cut, false);
    host_.FocusView();
    // Stays disabled after OnStop too, which does not enable the buttons itself.
    EnablePreviewButtons(false);
}

void CCutDlg::OnStop() {
    if (!host_.IsPlaying())
        return;
    host_.StopPlayback();
    host_.RepaintView();
}

// The common first half of Apply and Abort. Hide comes back through Show(false), which skips the
// reset of the splice length.
void CCutDlg::Leave() {
    Hide();
    host_.StopPlayback();
    host_.EndCutMode();
}

void CCutDlg::OnApply() {
    // Playback and cut mode end before the document is changed, so no preview is still running
    // during the cut.
    Leave();
    doc_.OnCutAndSplice();
    host_.EnableMainControls(true);
    host_.RepaintView();
}

void CCutDlg::OnAbort() {
    Leave();
    host_.CancelBlock();
    host_.EnableMainControls(true);
    host_.RepaintView();
}

void CCutDlg::GetToolTipText(int id, std::wstring &text) {
    static const ToolTipTable tips = {
        {Short, L"short splice (5mS cross-fade)"},
        {Medium, L"medium splice (25mS cross-fade)"},
        {Long, L"long splice (100mS cross-fade)"},
        {PreviewCut, L"audition with Cut & Splice applied"},
        {PreviewNoCut, L"audition original (without Cut & Splice)"},
        {Stop, L"stop auditioning"},
    };
    TipFromTable(tips, id, text);
}
