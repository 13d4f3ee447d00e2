/*
 * Edits the title, artist, silences, fades and mono mark of a track, and can walk along a track
 * list without closing. Values move between list cells, member variables and controls: LoadRow and
 * WriteRow join the first two, ShowFields and TakeFields the last two. OnStep makes the full round
 * of take, write, move, load and show. OnOk only takes, leaving the values of the track then shown
 * in the members without writing its row. In defaultsMode the title is fixed and stepping is off.
 */
#include "app/dialogs/CFadeAdjustDlg.h"

#include "app/dialogs/CBaseDialog.h"
#include "app/dialogs/DialogButtons.h"
#include "app/dialogs/TrackTimes.h"
#include "foundation/Format.h"
#include "foundation/StringHelpers.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

constexpr int kTimeEdits[] = {CFadeAdjustDlg::PreSilence, CFadeAdjustDlg::FadeIn, CFadeAdjustDlg::FadeOut,
                              CFadeAdjustDlg::PostSilence};

wxTextCtrl *Edit(wxWindow *dialog, int id) {
    return wxDynamicCast(dialog->FindWindow(id), wxTextCtrl);
}

std::wstring Trimmed(std::wstring text) {
    return TrimLeft(TrimRight(text));
}

} // namespace

CFadeAdjustDlg::CFadeAdjustDlg(wxWindow *parent) {
    Create(parent, 180, caption);
    auto *top = new wxBoxSizer(wxVERTICAL);
    auto *grid = new wxFlexGridSizer(3, 6, 8);
    grid->AddGrowableCol(1);
    grid->Add(new wxStaticText(this, wxID_ANY, L"Track Title"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(new wxTextCtrl(this, Title, L"", wxDefaultPosition, FromDIP(wxSize(240, -1))), 1, wxEXPAND);
    grid->AddSpacer(0);
    grid->Add(new wxStaticText(this, wxID_ANY, L"Track Artist"), 0, wxALIGN_CENTER_VERTICAL);
    auto *artistBox =
        new wxComboBox(this, Artist, L"", wxDefaultPosition, wxDefaultSize, 0, nullptr, wxCB_DROPDOWN);
    grid->Add(artistBox, 1, wxEXPAND);
    grid->AddSpacer(0);
    const std::pair<const wchar_t *, int> times[] = {{L"Pre-Silence:", PreSilence},
                                                     {L"Fade In:", FadeIn},
                                                     {L"Fade Out:", FadeOut},
                                                     {L"Post-Silence:", PostSilence}};
    for (const auto &[label, id] : times) {
        grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        auto *edit = new wxTextCtrl(this, id, L"", wxDefaultPosition, FromDIP(wxSize(60, -1)));
        if (id == FadeIn || id == FadeOut)
            edit->SetMaxLength(4);
        // Times are limited when the edit loses the focus, not during typing, so a half-typed
        // number is left alone. Skip lets the control do its own focus handling.
        edit->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent &event) {
            LimitTimes();
            event.Skip();
        });
        grid->Add(edit, 0);
        grid->Add(new wxStaticText(this, wxID_ANY, L"sec."), 0, wxALIGN_CENTER_VERTICAL);
    }
    top->Add(grid, 0, wxEXPAND | wxALL, 10);
    top->Add(new wxCheckBox(this, Mono, L"&Mono"), 0, wxLEFT | wxRIGHT, 10);
    top->Add(MakeButtonRow(this,
                           {new wxButton(this, PrevTrack, L"Prev. Track"),
                            new wxButton(this, NextTrack, L"Next Track")},
                           false),
             0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(top);

    artistBox->Bind(wxEVT_SET_FOCUS, [this, artistBox](wxFocusEvent &event) {
        // A track without an artist offers the one of the track just left (the box's list of
        // artists may hold entries; only what the box shows counts).
        if (Trimmed(artist).empty() && artistBox->GetValue().empty() && !lastArtist.empty()) {
            // The offer is only put in the box and becomes the track's artist when TakeFields next
            // runs. It is selected so that typing replaces it.
            artistBox->SetValue(lastArtist);
            artistBox->SelectAll();
        }
        event.Skip();
    });
    // The members are read when the dialog is about to show, not in the constructor, so values set
    // on the object in between are used.
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent &) { OnInit(); });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnStep(-1); }, PrevTrack);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnStep(1); }, NextTrack);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnOk(); }, wxID_OK);
    CentreOnParent();
}

void CFadeAdjustDlg::OnInit() {
    SetTitle(caption);
    auto *artistBox = wxDynamicCast(FindWindow(Artist), wxComboBox);
    artistBox->Clear();
    if (list)
        for (long i = 0; i < list->GetItemCount(); ++i) {
            const wxString name = list->GetItemText(i, ColumnArtist);
            // Case counts in the comparison, so "Abba" and "ABBA" become two entries; rows without
            // an artist add none.
            if (!name.empty() && artistBox->FindString(name, true) == wxNOT_FOUND)
                artistBox->Append(name);
        }
    FitArtistBox();
    wxDynamicCast(FindWindow(Mono), wxCheckBox)->Enable(!monoLocked);
    // UpdateStepButtons is not run in this mode, as with a list present it could enable the step
    // buttons again.
    if (defaultsMode) {
        title = L"Track n";
        FindWindow(Title)->Disable();
        FindWindow(PrevTrack)->Disable();
        FindWindow(NextTrack)->Disable();
    }
    ShowFields();
    if (!defaultsMode) {
        UpdateStepButtons();
        Edit(this, Title)->SetFocus();
        Edit(this, Title)->SelectAll();
    }
}

// Times are trimmed because WriteRow pads them: a cell holding " 2.5" shows as "2.5". ChangeValue
// sends no text event.
void CFadeAdjustDlg::ShowFields() {
    Edit(this, Title)->ChangeValue(title);
    DDX_CBStringWString(this, Artist, artist, true);
    Edit(this, PreSilence)->ChangeValue(Trimmed(preSilence));
    Edit(this, FadeIn)->ChangeValue(Trimmed(fadeIn));
    Edit(this, FadeOut)->ChangeValue(Trimmed(fadeOut));
    Edit(this, PostSilence)->ChangeValue(Trimmed(postSilence));
    wxDynamicCast(FindWindow(Mono), wxCheckBox)->SetValue(mono);
}

// The times are limited first, because OK can be triggered by Enter while a time edit still has
// the focus and has not been checked. In defaultsMode the title is not read back.
void CFadeAdjustDlg::TakeFields() {
    LimitTimes();
    if (!defaultsMode)
        title = Edit(this, Title)->GetValue().ToStdWstring();
    DDX_CBStringWString(this, Artist, artist, false);
    preSilence = Edit(this, PreSilence)->GetValue().ToStdWstring();
    fadeIn = Edit(this, FadeIn)->GetValue().ToStdWstring();
    fadeOut = Edit(this, FadeOut)->GetValue().ToStdWstring();
    postSilence = Edit(this, PostSilence)->GetValue().ToStdWstring();
    mono = wxDynamicCast(FindWindow(Mono), wxCheckBox)->GetValue();
}

void CFadeAdjustDlg::LimitTimes() {
    for (int id : kTimeEdits) {
        wxTextCtrl *edit = Edit(this, id);
        const std::wstring limited = LimitTimeText(edit->GetValue().ToStdWstring());
        // An edit that is already within limits is not rewritten, so its caret stays put.
        if (edit->GetValue() != limited)
            edit->ChangeValue(limited);
    }
}

// Does nothing without a list or with a row outside it.
void CFadeAdjustDlg::WriteRow() {
    if (!list || row < 0 || row >= list->GetItemCount())
        return;
    list->SetItem(row, ColumnTitle, Trimmed(title));
    list->SetItem(row, ColumnArtist, Trimmed(artist));
    // The order must be that of the four neighbouring columns starting at ColumnPreSilence, here
    // and in LoadRow.
    const std::wstring *times[] = {&preSilence, &fadeIn, &fadeOut, &postSilence};
    // One decimal, padded to four characters: 2.5 becomes " 2.5" and 1.26 becomes " 1.3". Stepping
    // away from a track and back therefore shows its times rounded to tenths.
    for (int c = 0; c < 4; ++c)
        list->SetItem(row, ColumnPreSilence + c, Format(L"%4.1f", ParseSeconds(*times[c])));
    list->SetItem(row, ColumnMono, mono ? L"X" : L"");
}

// Needs a list and a valid row, which OnStep has checked. Mono is set only by a cell of exactly
// "X", the mark WriteRow uses.
void CFadeAdjustDlg::LoadRow() {
    title = list->GetItemText(row, ColumnTitle).ToStdWstring();
    artist = list->GetItemText(row, ColumnArtist).ToStdWstring();
    std::wstring *times[] = {&preSilence, &fadeIn, &fadeOut, &postSilence};
    for (int c = 0; c < 4; ++c)
        *times[c] = list->GetItemText(row, ColumnPreSilence + c).ToStdWstring();
    mono = list->GetItemText(row, ColumnMono) == L"X";
}

// With three rows, row 0 allows only Next, row 1 both with Next as the default, and row 2 only
// Prev. With a single row both are grey and the default button is left as it is.
void CFadeAdjustDlg::UpdateStepButtons() {
    const bool canPrev = list && row > 0;
    const bool canNext = list && row + 1 < list->GetItemCount();
    auto *prev = wxDynamicCast(FindWindow(PrevTrack), wxButton);
    auto *next = wxDynamicCast(FindWindow(NextTrack), wxButton);
    prev->Enable(canPrev);
    next->Enable(canNext);
    // The way on is the default: backwards only from the last row.
    if (canNext)
        next->SetDefault();
    else if (canPrev)
        prev->SetDefault();
}

void CFadeAdjustDlg::FitArtistBox() {
    auto *box = wxDynamicCast(FindWindow(Artist), wxComboBox);
    int widest = 0;
    for (unsigned i = 0; i < box->GetCount(); ++i)
        widest = std::max(widest, box->GetTextExtent(box->GetString(i)).GetWidth());
    // Adds to the widest name one character of slack, two edges and the width of a scroll bar.
    const int width = widest + box->GetCharWidth() + 2 * wxSystemSettings::GetMetric(wxSYS_EDGE_X, this) +
                      wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
    // The minimum width only grows, so a shorter set of names does not shrink the box.
    box->SetMinSize(wxSize(std::max(box->GetMinSize().GetWidth(), width), -1));
}

// step is -1 or 1. A target beyond either end returns before anything is taken or written.
void CFadeAdjustDlg::OnStep(int step) {
    if (defaultsMode || !list)
        return;
    const long target = row + step;
    if (target < 0 || target >= list->GetItemCount())
        return;
    // Must come before row changes, or the values of the track being left would land in the new
    // row.
    TakeFields();
    WriteRow();
    list->SetItemState(row, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    const std::wstring left = Trimmed(artist);
    // Only a step forward sets the artist to offer next. Leaving a track without an artist empties
    // it, so nothing is offered on the one after.
    if (step > 0)
        lastArtist = left;
    auto *artistBox = wxDynamicCast(FindWindow(Artist), wxComboBox);
    // An artist typed on the track just left joins the choices for the other tracks.
    if (!left.empty() && artistBox->FindString(left, true) == wxNOT_FOUND)
        artistBox->Append(left);
    row = target;
    list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                       wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    list->EnsureVisible(row);
    // Rows count from 0 and captions from 1: row 3 is "Track 4 Properties".
    caption = Format(L"Track %d Properties", int(row + 1));
    SetTitle(caption);
    LoadRow();
    ShowFields();
    UpdateStepButtons();
    Edit(this, Title)->SetFocus();
    Edit(this, Title)->SelectAll();
    FitArtistBox();
}

void CFadeAdjustDlg::OnOk() {
    TakeFields();
    EndModal(wxID_OK);
}
