/*
 * Lets the user view, audition and replace the noise profile block while working in the main view.
 * It is shown and hidden instead of run modally, so Show resets its state each time it opens.
 * Create New, or choosing a lead-out that has no profile yet, sets newBlock_, and only then does
 * OnOk measure the selected block. profileIndex_ decides whether the result becomes the first or
 * the second profile. Both OK and Cancel finish through Leave, which returns the main window to
 * normal.
 */
#include "app/dialogs/CProfileDlg.h"

#include "app/dialogs/ToolTipTable.h"
#include "app/dialogs/ToolWindowHost.h"
#include "document/CPellar3Doc.h"
#include "foundation/Prompt.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

namespace {

constexpr const wchar_t *kAdjustText =
    L"Adjust the position or width of the block to ensure that it contains no "
    L"music and only noise.\nUse 'Create New' to cancel the current profile and "
    L"to set up a new one.";
constexpr const wchar_t *kCreateText =
    L"Move to a quiet section of the recording and use the left mouse button to drag-create a new block";

} // namespace

// Gives the position LeadOutDistance before the end of the data. When the data is shorter than
// that, the result is dataStart, so the cursor does not land ahead of the recording.
int64_t CProfileDlg::LeadOutPosition(int64_t dataStart, int64_t dataEnd) {
    return std::max(dataStart, dataEnd - LeadOutDistance);
}

CProfileDlg::CProfileDlg(CPellar3Doc &doc, ToolWindowHost &host, wxWindow *parent) : doc_(doc), host_(host) {
    Create(parent, 223, L"Edit Noise Profile", wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSTAY_ON_TOP);
    auto *top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, Instructions, kAdjustText, wxDefaultPosition,
                              wxSize(FromDIP(300), FromDIP(96))),
             0, wxEXPAND | wxALL, 8);
    auto *row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxButton(this, CreateNew, L"Create New"), 0, wxRIGHT, 8);
    auto *play = new wxButton(this, Play, L"");
    play->SetBitmap(wxArtProvider::GetBitmap(wxART_GO_FORWARD, wxART_BUTTON));
    auto *stop = new wxButton(this, Stop, L"");
    stop->SetBitmap(wxArtProvider::GetBitmap(wxART_CROSS_MARK, wxART_BUTTON));
    row->Add(play, 0, wxRIGHT, 4);
    row->Add(stop);
    top->Add(row, 0, wxLEFT | wxRIGHT, 8);
    auto *dual = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, L"Dual Profile for Shellac Discs"),
                                      wxHORIZONTAL);
    dual->Add(new wxCheckBox(dual->GetStaticBox(), DualEnable, L"Enable"), 0, wxRIGHT, 12);
    dual->Add(new wxRadioButton(dual->GetStaticBox(), LeadIn, L"Lead-In", wxDefaultPosition, wxDefaultSize,
                                wxRB_GROUP),
              0, wxRIGHT, 8);
    dual->Add(new wxRadioButton(dual->GetStaticBox(), LeadOut, L"Lead-Out"));
    top->Add(dual, 0, wxEXPAND | wxALL, 8);
    auto *buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, L"OK"), 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, L"Cancel"));
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 8);
    SetSizerAndFit(top);

    FindWindow(CreateNew)->Bind(wxEVT_BUTTON, [this](wxCommandEvent &) { OnCreateNew(); });
    play->Bind(wxEVT_BUTTON, [this](wxCommandEvent &) { OnPlay(); });
    stop->Bind(wxEVT_BUTTON, [this](wxCommandEvent &) { StopPlayback(); });
    FindWindow(DualEnable)->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent &) { OnDualEnable(); });
    FindWindow(LeadIn)->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent &) { OnLeadIn(); });
    FindWindow(LeadOut)->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent &) { OnLeadOut(); });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnOk(); }, wxID_OK);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnCancel(); }, wxID_CANCEL);
    // The close event is not passed on, so the window is hidden and not destroyed, and can be
    // shown again.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent &) { OnCancel(); });
    EnableToolTips();
}

// Each opening starts on the lead-in profile with no new block pending. SetValue sends no event,
// so OnDualEnable is called by hand to enable or disable the radio buttons. Hiding skips all of
// this.
bool CProfileDlg::Show(bool show) {
    if (show) {
        FindWindow(Instructions)->SetLabel(kAdjustText);
        wxDynamicCast(FindWindow(LeadIn), wxRadioButton)->SetValue(true);
        wxDynamicCast(FindWindow(DualEnable), wxCheckBox)
            ->SetValue(doc_.GetFilterState().IsSecondProfileInUse());
        OnDualEnable();
        newBlock_ = false;
        profileIndex_ = 1;
    }
    return CBaseDialog::Show(show);
}

// Drops the current block and gives the view the focus for drawing another. newBlock_ is what
// later makes OnOk capture a profile.
void CProfileDlg::OnCreateNew() {
    host_.ResetBlock();
    host_.RepaintView();
    host_.FocusView();
    FindWindow(Instructions)->SetLabel(kCreateText);
    newBlock_ = true;
}

void CProfileDlg::OnPlay() {
    // Play is ignored during playback or without a block.
    if (!host_.IsPlaying() && doc_.GetSelection().HasBlock())
        host_.PlayBlock(1, false, true);
}

void CProfileDlg::StopPlayback() {
    if (host_.IsPlaying())
        host_.StopPlayback();
}

// The setting goes to the document's filter state at once, without waiting for OK.
void CProfileDlg::OnDualEnable() {
    const bool on = wxDynamicCast(FindWindow(DualEnable), wxCheckBox)->GetValue();
    FindWindow(LeadIn)->Enable(on);
    FindWindow(LeadOut)->Enable(on);
    doc_.GetFilterState().SetSecondProfileInUse(on);
}

void CProfileDlg::ShowProfileBlock(int index) {
    doc_.ShowProfileBlock(index);
    host_.RepaintView();
}

// profileIndex_ counts from 1, while the index passed to ShowProfileBlock counts from 0. Lead-in
// is therefore 1 here and 0 there, and lead-out is 2 and 1.
void CProfileDlg::OnLeadIn() {
    profileIndex_ = 1;
    ShowProfileBlock(0);
}

void CProfileDlg::OnLeadOut() {
    profileIndex_ = 2;
    // A sourceStart of 0 is taken to mean that no second profile has been captured.
    if (doc_.GetFilterState().GetNoiseProfile(1).sourceStart != 0) {
        ShowProfileBlock(1);
        return;
    }
    const int64_t dataStart = doc_.GetReader().GetDataStart();
    // Positions advance by 4 for each frame, so 1000 frames starting at 44 end at 4044.
    const int64_t dataEnd = dataStart + 4 * doc_.GetReader().GetFrames();
    doc_.MoveCursor(LeadOutPosition(dataStart, dataEnd));
    // With no lead-out profile to show, the user goes straight to drawing one near the end of the
    // recording, and OK will capture it as the second profile.
    OnCreateNew();
}

// Resets the block, so anything that needs the selection has to be done before this call.
void CProfileDlg::Leave() {
    Hide();
    host_.EnableMainControls(true);
    host_.SetNoiseProfileMode(false);
    host_.ResetBlock();
    host_.RepaintView();
}

void CProfileDlg::OnOk() {
    // Playback must end first, because OnCancel, used below, only stops playback and stays open
    // while something is playing.
    StopPlayback();
    if (!doc_.GetSelection().HasBlock()) {
        ShowMessageBox(L"No block is selected. Select a block and try again.", MB_OK);
        return;
    }
    // No new block was asked for, so there is nothing to capture and the dialog simply closes.
    if (!newBlock_) {
        OnCancel();
        return;
    }
    // Too short for even one pair of transforms: no profile can be measured from it.
    if (doc_.GetSelection().GetBlockEnd() - doc_.GetSelection().GetBlockStart() < MinimumBlock) {
        ShowMessageBox(
            L"The selected block is too short for a noise profile.\nSelect a longer block and try again.",
            MB_OK | MB_ICONWARNING);
        return;
    }
    // The question appears only when the block fails the noise check. No is the default button,
    // and any answer but Yes keeps the dialog open to choose another block.
    if (!doc_.CheckBlockIsNoise(1) &&
        ShowMessageBox(
            L"The selected block appears to contain mid-frequency audio.\nEnsure that the block contains "
            L"only the noise (hiss and/or hum) to be removed. Do you want to use this block anyway?",
            MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
        return;
    if (profileIndex_ == 1)
        doc_.CaptureNoiseProfile(true, 1);
    else
        doc_.CaptureSecondNoiseProfile(1);
    // Comes after the capture, which works on the selected block that Leave resets, and before the
    // filters are applied again with the new profile.
    Leave();
    doc_.ReapplyNoiseFilters();
    host_.RepaintView();
}

void CProfileDlg::OnCancel() {
    // The first Cancel during playback only stops the sound; a second one closes the dialog.
    if (host_.IsPlaying()) {
        StopPlayback();
        return;
    }
    Leave();
}

void CProfileDlg::GetToolTipText(int id, std::wstring &text) {
    static const ToolTipTable tips = {
        {CreateNew, L"delete the current noise profile and create a new one"},
        {Play, L"loop audition selected block"},
        {Stop, L"stop auditioning"},
        {DualEnable, L"only use this option with shellac records (78's) see Help File for instructions"},
        {LeadIn, L"View lead-in profile"},
        {LeadOut, L"View lead-out profile"},
    };
    TipFromTable(tips, id, text);
}
