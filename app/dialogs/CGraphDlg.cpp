/*
 * Edits an equaliser curve on a graph and manages the named filters it can be loaded from or saved
 * to. The graph works on the public profile member by address, so Load and Reset change that
 * object in place and then repaint. The caller fills profile and filterName, calls Initialise and
 * shows the dialog. modified_ records unsaved edits and, with the list selection, decides which
 * buttons are enabled, so code that changes either calls UpdateButtons afterwards. CreateNew
 * stands in for an empty name while the dialog is open, and OnDone turns it back.
 */
#include "app/dialogs/CGraphDlg.h"

#include "app/controls/CGraphButton.h"
#include "app/dialogs/ToolTipTable.h"
#include "foundation/Format.h"
#include "foundation/Prompt.h"
#include "settings/SavedFilters.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

CGraphDlg::CGraphDlg(SavedFilters &filters, wxWindow *parent) : filters_(filters) {
    Create(parent, 181, L"Graphical Filter Editor", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE);
    auto *top = new wxBoxSizer(wxHORIZONTAL);
    auto *left = new wxBoxSizer(wxVERTICAL);
    auto *graphRow = new wxBoxSizer(wxHORIZONTAL);
    graph_ = new CGraphButton(this, Graph, wxDefaultPosition, FromDIP(wxSize(520, 280)));
    graphRow->Add(graph_, 1, wxEXPAND);
    auto *spin = new wxSpinButton(this, Spin, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL);
    // The range reaches to both sides of 0 so that either arrow can move the value from its
    // resting place.
    spin->SetRange(-1000, 1000);
    spin->SetValue(0);
    graphRow->Add(spin, 0, wxALIGN_TOP | wxLEFT, 4);
    left->Add(graphRow, 1, wxEXPAND);
    auto *below = new wxBoxSizer(wxHORIZONTAL);
    // Sized for its longer caption, which it shows while on.
    lfExpand_ = new wxToggleButton(this, LfExpand, L"LF Expand - On");
    lfExpand_->SetMinSize(lfExpand_->GetBestSize());
    lfExpand_->SetLabel(L"LF Expand");
    below->Add(lfExpand_, 0, wxRIGHT, 10);
    readout_ = new wxStaticText(this, Readout, L"", wxDefaultPosition, FromDIP(wxSize(260, -1)));
    below->Add(readout_, 1, wxALIGN_CENTER_VERTICAL);
    left->Add(below, 0, wxEXPAND | wxTOP, 6);
    top->Add(left, 1, wxEXPAND | wxALL, 8);

    auto *right = new wxBoxSizer(wxVERTICAL);
    right->Add(new wxStaticText(this, wxID_ANY, L"Filters:"), 0);
    list_ =
        new wxChoice(this, FilterList, wxDefaultPosition, FromDIP(wxSize(270, -1)), 0, nullptr, wxCB_SORT);
    right->Add(list_, 0, wxEXPAND | wxBOTTOM, 6);
    auto addButton = [&](int id, const wchar_t *label) {
        auto *button = new wxButton(this, id, label);
        right->Add(button, 0, wxEXPAND | wxBOTTOM, 4);
        return button;
    };
    addButton(Update, L"Update");
    addButton(DeleteFilter, L"Delete Filter");
    addButton(UndoChanges, L"Undo Changes");
    addButton(Reset, L"Reset");
    auto *saveBox = new wxStaticBoxSizer(wxVERTICAL, this, L"Save New Filter: Enter Name Below");
    name_ = new wxTextCtrl(saveBox->GetStaticBox(), NameEdit, L"");
    // Inset from the box's frame, which GTK draws around the children's own extent.
    saveBox->Add(name_, 0, wxEXPAND | wxALL, 4);
    saveBox->Add(new wxButton(saveBox->GetStaticBox(), Save, L"Save"), 0,
                 wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
    right->Add(saveBox, 0, wxEXPAND | wxTOP | wxBOTTOM, 6);
    right->AddStretchSpacer();
    right->Add(new wxButton(this, wxID_CANCEL, L"Done"), 0, wxEXPAND);
    top->Add(right, 0, wxEXPAND | wxTOP | wxBOTTOM | wxRIGHT, 8);
    SetSizerAndFit(top);

    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnGraphChanged(); }, Graph);
    Bind(
        wxEVT_SPIN,
        [this, spin](wxSpinEvent &event) {
            // The arrows move the scale one step; the spin's own value only counts the presses.
            const int change = event.GetPosition() > 0 ? 1 : -1;
            // Back to 0, so that the sign of the next position again tells which arrow was
            // pressed. From index 3, up asks for 4 and down for 2.
            spin->SetValue(0);
            // Keeps the index the graph returns, not the one requested, so the next press steps
            // from there.
            rangeIndex_ = graph_->SetVerticalRangeIndex(rangeIndex_ + change);
        },
        Spin);
    Bind(
        wxEVT_TOGGLEBUTTON, [this](wxCommandEvent &) { OnLfExpand(); }, LfExpand);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent &) {
            // This changes the profile directly, so the repaint and the modified mark are done by
            // hand. The stored filter stays as it was until Update or Save.
            profile.Reset();
            graph_->Refresh();
            modified_ = true;
            UpdateButtons();
        },
        Reset);
    // Handling this id here makes Done end with OK instead of the cancel result wxDialog would
    // give. The window's close box takes the same path below.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnDone(); }, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent &) { OnDone(); });
    Bind(
        wxEVT_CHOICE, [this](wxCommandEvent &) { OnListChosen(); }, FilterList);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent &) {
            // No overwrite question here, since replacing the selected filter is the purpose of
            // the button. The dialog closes only if the save succeeded.
            if (SaveAs(list_->GetStringSelection().ToStdWstring(), false))
                EndModal(wxID_OK);
        },
        Update);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnDelete(); }, DeleteFilter);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent &) {
            Load(filterName);
            modified_ = false;
            UpdateButtons();
        },
        UndoChanges);
    Bind(
        wxEVT_TEXT, [this](wxCommandEvent &) { UpdateButtons(); }, NameEdit);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnSave(); }, Save);
    // Outside the graph the read-out means nothing; the graph keeps the keys for its points.
    Bind(wxEVT_MOTION, [this](wxMouseEvent &event) {
        readout_->SetLabel(L"");
        graph_->SetCursorShape(CGraphButton::ArrowCursor);
        graph_->SetFocus();
        event.Skip();
    });
}

void CGraphDlg::Initialise() {
    // The graph gets the address of profile before the profile is loaded. That works because Load
    // fills the same object and repaints.
    graph_->SetReadout(readout_);
    graph_->SetEqualizerProfile(&profile, 10);
    list_->Append(CreateNew);
    // Has to be noted before filterName receives the placeholder, as an empty name is the only
    // sign of a new filter.
    const bool isNew = filterName.empty();
    if (isNew)
        filterName = CreateNew;
    rangeIndex_ = 3;
    for (int i = 0; i < filters_.GetCount(); ++i)
        list_->Append(filters_.ElementAt(i).Name);
    // The items have to be in the list before one can be selected by its text.
    list_->SetStringSelection(filterName);
    if (isNew) {
        name_->ChangeValue(profile.GetName());
        // A new curve may arrive with a name in its profile, which is offered in the name field.
        // In that case OnDone returns an empty filterName.
        clearNameOnDone_ = !profile.GetName().empty();
        SetTitle(L"Graphic Filter Editor - New Filter");
    } else {
        // Suggests a name for a copy, such as "Warm_" for "Warm", so that saving doesn't aim at
        // the original at once.
        name_->ChangeValue(filterName + L"_");
        // Replaces whatever the caller put in profile with the stored filter of that name.
        Load(filterName);
        clearNameOnDone_ = false;
    }
    UpdateButtons();
    EnableToolTips();
    CentreOnParent();
}

void CGraphDlg::GetToolTipText(int id, std::wstring &text) {
    static const ToolTipTable tips = {
        {Graph, L"click left button to add, right button to remove points"},
        {Spin, L"adjust the vertical scale"},
        {LfExpand, L"expand the scale to show the bottom 10% of the frequency range"},
        {wxID_CANCEL, L"finished editing; return to main filter window"},
        {FilterList, L"select a filter to edit"},
        {Update, L"save changes to the selected filter"},
        {DeleteFilter, L"delete the selected filter"},
        {UndoChanges, L"undo changes to selected filter"},
        {NameEdit, L"enter a name for your new filter"},
        {Save, L"save your new filter"},
    };
    // The graph's and Done's own texts win over any string of the same id.
    if (id == Graph || id == wxID_CANCEL)
        text.clear();
    TipFromTable(tips, id, text);
}

// Makes name the current filter and updates graph and caption. It leaves modified_, the list and
// the name field alone, so callers set those themselves.
void CGraphDlg::Load(const std::wstring &name) {
    // The placeholder has no stored profile, so the curve now on the graph stays as the start of
    // the new filter.
    if (name != CreateNew)
        filters_.GetProfile(name, profile);
    graph_->Refresh();
    filterName = name;
    SetTitle(name.empty() || name == CreateNew ? std::wstring(L"Graphic Filter Editor - New Filter")
                                               : Format(L"Graphic Filter Editor - %s", name));
}

// Writes the current curve to the store and makes name the current filter. Any false return comes
// before filterName, the list and modified_ are touched, so the user can go on editing.
bool CGraphDlg::SaveAs(const std::wstring &name, bool ask) {
    if (ask && filters_.Contains(name) &&
        ShowMessageBox(Format(L"The Filter, \"%s\" already exists. Do you want to overwrite it?", name),
                       MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    switch (filters_.CheckName(name)) {
    case SavedFilters::NameCheck::Valid:
        break;
    case SavedFilters::NameCheck::ReservedKey:
        ShowMessageBox(L"A filter cannot be named \"Filt\" followed by digits. Enter another name.", MB_OK);
        return false;
    case SavedFilters::NameCheck::CaseClash:
        ShowMessageBox(L"Another filter has this name in other letter case. Enter another name.", MB_OK);
        return false;
    // No message here: OnSave has already reported an empty name, and Update is disabled without a
    // named selection.
    case SavedFilters::NameCheck::Empty:
        return false;
    }
    // Both calls come before SetProfile so that the profile is stored in the state they leave it
    // in.
    profile.SetTableMode(false);
    profile.UpdateTable();
    if (!filters_.SetProfile(name, profile))
        return false;
    filters_.Save(false);
    // The comparison is case-sensitive. An overwritten filter is already listed and must not
    // appear twice.
    if (list_->FindString(name, true) == wxNOT_FOUND)
        list_->Append(name);
    list_->SetStringSelection(name);
    filterName = name;
    modified_ = false;
    name_->ChangeValue(L"");
    SetTitle(Format(L"Graphic Filter Editor - %s", name));
    UpdateButtons();
    return true;
}

// Derives the button states from modified_, the list and the name field. After an edit to a named
// filter, Update, Undo Changes and Save are enabled and Delete Filter is not; without edits only
// Delete Filter is. With the placeholder selected, Update and Delete Filter stay disabled.
void CGraphDlg::UpdateButtons() {
    const std::wstring text = list_->GetStringSelection().ToStdWstring();
    const bool named = text != CreateNew && !text.empty();
    FindWindow(Update)->Enable(modified_ && named);
    FindWindow(DeleteFilter)->Enable(!modified_ && named);
    FindWindow(UndoChanges)->Enable(modified_);
    name_->Enable(modified_);
    FindWindow(Save)->Enable(modified_);
    // Save is the default button while the name field holds text, otherwise Done is. This is why
    // typing in that field calls this method.
    auto *defaultButton = wxDynamicCast(
        FindWindow(name_->GetValue().empty() ? static_cast<int>(wxID_CANCEL) : static_cast<int>(Save)),
        wxButton);
    if (defaultButton)
        defaultButton->SetDefault();
}

void CGraphDlg::OnGraphChanged() {
    modified_ = true;
    UpdateButtons();
}

void CGraphDlg::OnLfExpand() {
    const bool on = lfExpand_->GetValue();
    graph_->SetLowFrequencyExpand(on);
    lfExpand_->SetLabel(on ? L"LF Expand - On" : L"LF Expand");
    graph_->ClearSelection();
}

void CGraphDlg::OnListChosen() {
    const std::wstring chosen = list_->GetStringSelection().ToStdWstring();
    if (modified_) {
        // The list already shows the new choice, but filterName still holds the filter being
        // edited, so it selects the wording and lets the list be put back on "No".
        const wchar_t *question = filterName == CreateNew
                                      ? L"Your new filter has not been saved. Abandon filter?"
                                      : L"Your changes have not been saved. Abandon changes?";
        if (ShowMessageBox(question, MB_YESNO | MB_ICONQUESTION) != IDYES) {
            list_->SetStringSelection(filterName);
            return;
        }
    }
    Load(chosen);
    modified_ = false;
    name_->ChangeValue(chosen == CreateNew ? std::wstring() : chosen + L"_");
    UpdateButtons();
}

void CGraphDlg::OnDone() {
    if (clearNameOnDone_)
        filterName.clear();
    // The placeholder must not reach the caller, who gets an empty name for a curve that belongs
    // to no saved filter.
    if (filterName == CreateNew)
        filterName.clear();
    // EndModal is valid only while the dialog runs modally.
    if (IsModal())
        EndModal(wxID_OK);
}

void CGraphDlg::OnDelete() {
    if (ShowMessageBox(Format(L"The Filter, \"%s\" will be permanently deleted. Really delete?", filterName),
                       MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // If the store refuses, the list and the graph stay as they are.
    if (!filters_.Remove(filterName))
        return;
    filters_.Save(false);
    const int index = list_->FindString(filterName, true);
    if (index != wxNOT_FOUND)
        list_->Delete(static_cast<unsigned>(index));
    filterName.clear();
    graph_->ClearSelection();
    // Load sets filterName to the empty string it is given, so the placeholder has to be assigned
    // after this call.
    Load(L"");
    name_->ChangeValue(L"");
    list_->SetStringSelection(CreateNew);
    filterName = CreateNew;
    UpdateButtons();
}

void CGraphDlg::OnSave() {
    const std::wstring name = name_->GetValue().ToStdWstring();
    if (name.empty()) {
        ShowMessageBox(L"You have not specified a name for the new filter. Enter a new name before saving.",
                       MB_OK);
        return;
    }
    // A refused name or a "No" to overwriting keeps the dialog open with the typed name still in
    // place.
    if (SaveAs(name, true))
        EndModal(wxID_OK);
}
