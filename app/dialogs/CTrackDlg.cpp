/*
 * Asks how tracks should be found again; the scan itself is left to the caller. The fields mode,
 * targetIndex and gapless carry the values both ways: OnInit copies them into the controls as the
 * dialog opens, and the Scan button copies the count and the check box back. mode follows the
 * radio buttons at once, so it may have changed even after Cancel.
 */
#include "app/dialogs/CTrackDlg.h"

#include "app/dialogs/ToolTipTable.h"
#include "foundation/Format.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

CTrackDlg::CTrackDlg(wxWindow *parent) {
    Create(parent, 275, L"Re-Scan for Tracks");
    auto *top = new wxBoxSizer(wxVERTICAL);
    auto *modes = new wxBoxSizer(wxVERTICAL);
    modes->Add(
        new wxRadioButton(this, AutoDetect, L"Auto-Detect", wxDefaultPosition, wxDefaultSize, wxRB_GROUP), 0,
        wxBOTTOM, 4);
    auto *assisted = new wxBoxSizer(wxHORIZONTAL);
    assisted->Add(new wxRadioButton(this, UserAssisted, L"User Assisted"), 0,
                  wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    assisted->Add(new wxStaticText(this, wxID_ANY, L"Target Track Count"), 0,
                  wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    auto *count = new wxChoice(this, TargetCount);
    // The 29 entries run from 2 to 30, so an entry's index is its count less 2. The limits 0 and
    // 28 in IndexForCount and OnInit depend on this range and must change with it.
    for (int n = 2; n <= 30; ++n)
        count->Append(Format(L"%d", n));
    assisted->Add(count, 0, wxALIGN_CENTER_VERTICAL);
    modes->Add(assisted, 0, wxBOTTOM, 4);
    modes->Add(new wxRadioButton(this, RemoveAll, L"Remove All"), 0, wxBOTTOM, 4);
    top->Add(modes, 0, wxALL, 10);
    top->Add(new wxCheckBox(this, Gapless, L"Gapless Track Boundaries (Disk-At-Once)"), 0, wxLEFT | wxRIGHT,
             10);
    auto *warning = new wxStaticText(
        this, Warning, L" All existing tracks will be deleted and new tracks will be generated");
    warning->SetForegroundColour(*wxRED);
    warning->SetBackgroundColour(*wxWHITE);
    top->Add(warning, 0, wxEXPAND | wxALL, 10);
    auto *buttons = new wxStdDialogButtonSizer;
    auto *scan = new wxButton(this, wxID_OK, L"Scan");
    scan->SetDefault();
    buttons->AddButton(scan);
    buttons->AddButton(new wxButton(this, wxID_CANCEL, L"Cancel"));
    buttons->Realize();
    top->Add(buttons, 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(top);

    // The button ids serve as the values of mode, which lets OnInit find the button to set from
    // mode alone.
    for (int id : {AutoDetect, UserAssisted, RemoveAll})
        Bind(
            wxEVT_RADIOBUTTON,
            [this](wxCommandEvent &event) {
                mode = event.GetId();
                UpdateTargetBox();
            },
            id);
    // This event comes when the dialog is shown, not while it is constructed, so fields set in
    // between still reach the controls.
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent &) { OnInit(); });
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent &) {
            // GetSelection gives -1 when nothing is selected; that becomes index 0, a target of 2
            // tracks.
            targetIndex = std::max(0, wxDynamicCast(FindWindow(TargetCount), wxChoice)->GetSelection());
            gapless = wxDynamicCast(FindWindow(Gapless), wxCheckBox)->GetValue();
            // The event is not skipped, so wxDialog's own OK handling does not run. EndModal
            // requires the dialog to have been opened with ShowModal.
            EndModal(wxID_OK);
        },
        wxID_OK);
    EnableToolTips();
    CentreOnParent();
}

// Turns a track count into an index of the target list, holding it within the list: 12 gives 10, 1
// gives 0 and 50 gives 28.
int CTrackDlg::IndexForCount(int count) {
    return std::clamp(count - 2, 0, 28);
}

void CTrackDlg::OnInit() {
    wxDynamicCast(FindWindow(TargetCount), wxChoice)->SetSelection(std::clamp(targetIndex, 0, 28));
    wxDynamicCast(FindWindow(Gapless), wxCheckBox)->SetValue(gapless);
    // Any unknown mode falls back to UserAssisted, so the lookup below always names one of the
    // three radio buttons.
    if (mode != AutoDetect && mode != RemoveAll)
        mode = UserAssisted;
    wxDynamicCast(FindWindow(mode), wxRadioButton)->SetValue(true);
    // SetValue sends no radio event, so the target list has to be brought into line by hand.
    UpdateTargetBox();
}

// The count applies only to the assisted scan, so the list is disabled for the other two modes.
void CTrackDlg::UpdateTargetBox() {
    FindWindow(TargetCount)->Enable(mode == UserAssisted);
}

void CTrackDlg::GetToolTipText(int id, std::wstring &text) {
    // Static, so the table is built once, at the first request for a tip.
    static const ToolTipTable tips = {
        {AutoDetect, L"automatically detect tracks"},
        {UserAssisted, L"provide a target number of tracks to find"},
        {RemoveAll, L"remove all track markers"},
        {TargetCount, L"enter the target number of tracks to find"},
        {Gapless, L"use for recordings without gaps between tracks"},
        {wxID_OK, L"scan for tracks"},
    };
    TipFromTable(tips, id, text);
}
