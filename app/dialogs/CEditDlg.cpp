/*
 * Ends an interactive edit of one item. Both buttons first take the host out of adjust mode, then
 * let the document's records commit or undo the edit with the help of saved_, and repaint only
 * after that, so the view shows the final state. The window is hidden, not destroyed, so the same
 * object can serve a later edit once saved_ is set anew.
 */
#include "app/dialogs/CEditDlg.h"

#include "app/dialogs/ToolWindowHost.h"
#include "document/CPellar3Doc.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

CEditDlg::CEditDlg(CPellar3Doc &doc, ToolWindowHost &host, wxWindow *parent) : doc_(doc), host_(host) {
    Create(parent, 140, L"User Adjust Mode", wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSTAY_ON_TOP);
    auto *top = new wxBoxSizer(wxVERTICAL);
    // Wide enough for the longest line of the instructions, which must not wrap.
    const int width =
        std::max(FromDIP(220), GetTextExtent(L"Use the Mouse and/or Cursor Keys").x + FromDIP(8));
    top->Add(new wxStaticText(this, Text, L"", wxDefaultPosition, wxSize(width, FromDIP(48))), 1,
             wxEXPAND | wxALL, 8);
    auto *buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, L"Apply"), 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, L"Abort"));
    top->Add(buttons, 0, wxALIGN_CENTER | wxALL, 8);
    SetSizerAndFit(top);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnApply(); }, wxID_OK);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnAbort(); }, wxID_CANCEL);
    // Closing the window is Abort: the item never stays half-moved.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent &) { OnAbort(); });
}

void CEditDlg::SetText(const std::wstring &text) {
    FindWindow(Text)->SetLabel(text);
}

void CEditDlg::OnAbort() {
    host_.EndAdjustMode();
    doc_.GetRecords().AbortEdit(saved_);
    host_.RepaintView();
    Hide();
}

// The fade handles are read from the host after adjust mode has ended, and CommitEdit gets them
// together with the item's earlier state.
void CEditDlg::OnApply() {
    host_.EndAdjustMode();
    int64_t fade = 0, silence = 0;
    host_.GetFadeHandles(fade, silence);
    doc_.GetRecords().CommitEdit(saved_, fade, silence);
    host_.RepaintView();
    Hide();
}
