/*
 * Lets the user choose a search criterion with its limit or interval, then stores the choice in
 * the view settings and starts the search. RunFindDialog seeds the dialog from ViewOptions and,
 * after OK, reads the values back through the getters. In between, the radio buttons update
 * selection_, which decides which inputs are enabled, and the presets write interval_ and its text
 * field together. Typed text reaches limit_ and interval_ only in OnFind, which validates both
 * fields before it closes the dialog.
 */
#include "app/dialogs/CFindDlg.h"

#include "app/base/CommandTables.h"
#include "app/dialogs/FindCriteria.h"
#include "app/dialogs/ToolTipTable.h"
#include "foundation/Prompt.h"

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

namespace {

// These ids are cast directly to and from FindSelectionMode, so the enum's values have to equal
// the radio button ids. A criterion missing here would show a button that OnCriterion never reads.
constexpr int kCriteria[] = {CFindDlg::Mag30, CFindDlg::Mag15, CFindDlg::Custom, CFindDlg::User,
                             CFindDlg::Cut,   CFindDlg::Cue,   CFindDlg::Timed};
// The constructor pairs this array with its captions by index, so the order has to stay 33, 45,
// 78.
constexpr int kPresets[] = {CFindDlg::Preset33, CFindDlg::Preset45, CFindDlg::Preset78};

} // namespace

CFindDlg::CFindDlg(FindSelectionMode selection, int limit, double interval, wxWindow *parent)
    : selection_(selection), limit_(limit), interval_(interval) {
    Create(parent, 177, L"Find Correction");
    auto *top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, L"Find ccrrections meeting these criteria:"), 0, wxALL, 8);
    auto *grid = new wxFlexGridSizer(2, 4, 8);
    // Only the first button carries wxRB_GROUP; the radio buttons created after it join its group,
    // so checking one unchecks the others.
    auto radio = [&](int id, const wchar_t *text, bool first = false) {
        auto *button =
            new wxRadioButton(this, id, text, wxDefaultPosition, wxDefaultSize, first ? wxRB_GROUP : 0);
        button->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent &) { OnCriterion(); });
        return button;
    };
    grid->Add(radio(Mag30, L"Magnitude 30+ (red)", true));
    // The grid has two columns, so a criterion without an input needs a spacer to fill its row.
    // Without it the next radio button would land in the second column.
    grid->AddSpacer(0);
    grid->Add(radio(Mag15, L"Magnitude 15+ (red/yellow)"));
    grid->AddSpacer(0);
    grid->Add(radio(Custom, L"Custom Limit"), 0, wxALIGN_CENTER_VERTICAL);
    auto *limitRow = new wxBoxSizer(wxHORIZONTAL);
    limitRow->Add(
        new wxTextCtrl(this, Limit, std::to_wstring(limit_), wxDefaultPosition, wxSize(FromDIP(50), -1)));
    limitRow->Add(new wxStaticText(this, wxID_ANY, L"magnitude"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
    grid->Add(limitRow);
    grid->Add(radio(User, L"User Cor.  (lt blue)"));
    grid->AddSpacer(0);
    grid->Add(radio(Cut, L"Cut Marker (dk blue)"));
    grid->AddSpacer(0);
    grid->Add(radio(Cue, L"Cue Marker (white)"));
    grid->AddSpacer(0);
    grid->Add(radio(Timed, L"Timed Jump"), 0, wxALIGN_CENTER_VERTICAL);
    auto *timeRow = new wxBoxSizer(wxHORIZONTAL);
    timeRow->Add(new wxTextCtrl(this, Interval, FindCriteria::FormatInterval(interval_), wxDefaultPosition,
                                wxSize(FromDIP(60), -1)));
    timeRow->Add(new wxStaticText(this, wxID_ANY, L"seconds"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
    grid->Add(timeRow);
    top->Add(grid, 0, wxLEFT | wxRIGHT, 12);
    auto *presets = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, L"Pre-Sets"), wxHORIZONTAL);
    const wchar_t *names[] = {L"33", L"45", L"78"};
    for (int i = 0; i < 3; ++i) {
        auto *preset = new wxToggleButton(presets->GetStaticBox(), kPresets[i], names[i], wxDefaultPosition,
                                          wxSize(FromDIP(40), -1));
        // The handler captures a copy of the id because the loop variable is gone by the time a
        // preset is pressed.
        const int id = kPresets[i];
        preset->Bind(wxEVT_TOGGLEBUTTON, [this, id](wxCommandEvent &) { OnPreset(id); });
        presets->Add(preset, 0, wxALL, 2);
    }
    top->Add(presets, 0, wxALL, 8);
    auto *buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, FindNext, L"Find Next"), 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, FindPrevious, L"Find Previous"), 0, wxRIGHT, 6);
    auto *cancel = new wxButton(this, wxID_CANCEL, L"Cancel");
    cancel->SetDefault();
    buttons->Add(cancel);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 8);
    SetSizerAndFit(top);

    // The stored mode is looked up as a window id. A value that matches no radio button gives null
    // and is skipped.
    if (auto *checked = wxDynamicCast(FindWindow(static_cast<int>(selection_)), wxRadioButton))
        checked->SetValue(true);
    // A preset starts pressed only when the stored interval matches one; otherwise all three stay
    // up.
    if (const auto preset = FindCriteria::MatchPreset(interval_))
        wxDynamicCast(FindWindow(*preset), wxToggleButton)->SetValue(true);
    ApplyEnabling();
    // Typing an interval of one's own clears the presets.
    FindWindow(Interval)->Bind(wxEVT_TEXT, [this](wxCommandEvent &) {
        // Runs for the user's edits only, as the program writes this field with ChangeValue, which
        // sends no wxEVT_TEXT. interval_ keeps its old value until OnFind reads the text.
        for (int id : kPresets)
            wxDynamicCast(FindWindow(id), wxToggleButton)->SetValue(false);
    });
    FindWindow(FindNext)->Bind(wxEVT_BUTTON, [this](wxCommandEvent &) { OnFind(1); });
    FindWindow(FindPrevious)->Bind(wxEVT_BUTTON, [this](wxCommandEvent &) { OnFind(0); });
    EnableToolTips();
    CentreOnParent();
}

// Works from selection_ alone, so it has to run after each change of that member. The interval
// field and the presets are enabled together.
void CFindDlg::ApplyEnabling() {
    FindWindow(Limit)->Enable(selection_ == FindSelectionMode::User);
    const bool timed = selection_ == FindSelectionMode::Timed;
    FindWindow(Interval)->Enable(timed);
    for (int id : kPresets)
        FindWindow(id)->Enable(timed);
}

// Polls the whole group instead of looking at the event, so OnFind can call it too. With Mag15
// checked, id 1145 becomes the new selection_; if no button is checked, the former value stays.
void CFindDlg::OnCriterion() {
    for (int id : kCriteria)
        if (wxDynamicCast(FindWindow(id), wxRadioButton)->GetValue())
            selection_ = static_cast<FindSelectionMode>(id);
    ApplyEnabling();
}

void CFindDlg::OnPreset(int id) {
    interval_ = FindCriteria::PresetInterval(id);
    // ChangeValue is needed here: SetValue would send wxEVT_TEXT, and that handler would release
    // the presets.
    wxDynamicCast(FindWindow(Interval), wxTextCtrl)->ChangeValue(FindCriteria::FormatInterval(interval_));
    // Toggle buttons don't exclude each other by themselves. Pressing 45 passes id 1171, which
    // sets that button and releases 1170 and 1172; pressing it again leaves it down.
    for (int other : kPresets)
        wxDynamicCast(FindWindow(other), wxToggleButton)->SetValue(other == id);
}

void CFindDlg::OnFind(int direction) {
    auto *limit = wxDynamicCast(FindWindow(Limit), wxTextCtrl);
    auto *interval = wxDynamicCast(FindWindow(Interval), wxTextCtrl);
    // Both fields are checked whichever criterion is selected, even when they are disabled. The
    // current limit_ and interval_ go in along with the texts.
    const FindCriteria::Result r = FindCriteria::Validate(
        limit->GetValue().ToStdWstring(), interval->GetValue().ToStdWstring(), limit_, interval_);
    // A rejected entry brings up a message but doesn't stop the search: the dialog still closes
    // with OK, using the values in the result. If both fields are rejected, two messages follow
    // each other.
    if (r.limitRejected)
        ShowMessageBox(L"Please enter an integer between 0 and 30.", MB_OK | MB_ICONWARNING);
    if (r.intervalRejected)
        ShowMessageBox(L"Please enter a number between -1000 and 1000.", MB_OK | MB_ICONWARNING);
    limit_ = r.limit;
    interval_ = r.interval;
    limit->ChangeValue(r.limitText);
    interval->ChangeValue(r.intervalText);
    OnCriterion();
    // 1 comes from Find Next and 0 from Find Previous; RunFindDialog turns it into the matching
    // command.
    direction_ = direction;
    EndModal(wxID_OK);
}

// The table is built at the first call and then shared by all instances of the dialog.
void CFindDlg::GetToolTipText(int id, std::wstring &text) {
    static const ToolTipTable tips = {
        {Mag30, L"find corrections magnitude 30 or more"},
        {Mag15, L"find corrections magnitude 15 or more"},
        {Custom, L"find corrections with magnitude greater than the custom limit"},
        {Limit, L"custom limit for correction searches"},
        {User, L"find the next/previous manual correction"},
        {Cut, L"find the next/previous cut & splice marker"},
        {Cue, L"find the next/previous cue marker"},
        {Timed, L"jump forward or back by the specified time period"},
        {Interval, L"enter a value for the timed jump (or select a preset)"},
        {Preset33, L"one revolution at 33 rpm"},
        {Preset45, L"one revolution at 45 rpm"},
        {Preset78, L"one revolution at 78 rpm"},
        {FindNext, L"search forward for the next search result"},
        {FindPrevious, L"search backward for the next search result"},
    };
    TipFromTable(tips, id, text);
}

// Returns true only after OK. Cancelling leaves the view settings untouched and sends no command.
bool RunFindDialog(ViewOptions &view, wxWindow *parent, wxWindow *commandTarget) {
    CFindDlg dialog(view.FindSelection, view.FindMagnitude, view.FindTime, parent);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    view.FindSelection = dialog.GetSelection();
    view.FindMagnitude = dialog.GetLimit();
    view.FindTime = dialog.GetInterval();
    view.Save(false);
    // Without a target the new settings are still saved and the result is true, but no search
    // starts.
    if (commandTarget) {
        // Find Next / Find Previous of the waveform view, with the criterion just chosen.
        // Under the id the window binds: commands this high are moved down for wx.
        wxCommandEvent find(wxEVT_MENU,
                            WxIdOf(dialog.GetDirection() == 1 ? cmd::FindNext : cmd::FindPrevious));
        // The event is copied into the target's queue and handled later from the event loop, so
        // the local object may go out of scope. The settings are already stored by then.
        commandTarget->GetEventHandler()->AddPendingEvent(find);
    }
    return true;
}
