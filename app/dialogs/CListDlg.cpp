/*
 * Lets the user choose which corrections the list shows and stores that choice in the view
 * settings. RunListDialog seeds the dialog from the settings, and the dialog keeps its own
 * selection and limit, so Cancel leaves the settings untouched. Radio changes and OK both pass
 * through Clamp, so the limit handed back is within 0 to 99.
 */
#include "app/dialogs/CListDlg.h"

#include "document/CPellar3Doc.h"

#include <algorithm>
#include <cwchar>

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

CListDlg::CListDlg(ListSelectionMode selection, int limit, bool allAllowed, wxWindow *parent)
    : selection_(selection), limit_(limit) {
    Create(parent, 178, L"Correction List");
    auto *top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY,
                              L"Specify which corrections will be displayed in the correction list."),
             0, wxALL, 8);
    auto radio = [this](int id, const wchar_t *text, bool first = false) {
        auto *button =
            new wxRadioButton(this, id, text, wxDefaultPosition, wxDefaultSize, first ? wxRB_GROUP : 0);
        button->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent &) { OnRadio(); });
        return button;
    };
    top->Add(radio(All, L"All Corrections", true), 0, wxLEFT | wxRIGHT, 12);
    top->Add(new wxStaticText(this, wxID_ANY, L"Only corrections with magnitude:"), 0, wxALL, 8);
    top->Add(radio(Mag30, L"30+ (red)"), 0, wxLEFT | wxRIGHT, 24);
    top->Add(radio(Mag15, L"15+ (yelllow/red)"), 0, wxLEFT | wxRIGHT, 24);
    auto *row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(radio(Custom, L"Custom Limit"), 0, wxALIGN_CENTER_VERTICAL);
    row->Add(new wxTextCtrl(this, Limit, std::to_wstring(limit_), wxDefaultPosition, wxSize(FromDIP(50), -1)),
             0, wxLEFT, 8);
    top->Add(row, 0, wxLEFT | wxRIGHT, 24);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(top);

    FindWindow(All)->Enable(allAllowed);
    // Must run before the button for selection_ is set below, or the disabled "All" button would
    // end up chosen.
    if (!allAllowed && selection_ == ListSelectionMode::All)
        selection_ = ListSelectionMode::View30;
    // The values of ListSelectionMode double as control ids here and in OnRadio, so the two enums
    // must stay equal. SetValue sends no event, hence the direct OnRadio call.
    wxDynamicCast(FindWindow(static_cast<int>(selection_)), wxRadioButton)->SetValue(true);
    OnRadio();
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent &) {
            Clamp();
            EndModal(wxID_OK);
        },
        wxID_OK);
    CentreOnParent();
}

int CListDlg::ClampLimit(const std::wstring &text) {
    // "250" gives 99, "-5" gives 0, "12abc" gives 12, and text without a leading number gives 0.
    return static_cast<int>(std::clamp<long>(std::wcstol(text.c_str(), nullptr, 10), 0, 99));
}

void CListDlg::Clamp() {
    auto *edit = wxDynamicCast(FindWindow(Limit), wxTextCtrl);
    limit_ = ClampLimit(edit->GetValue().ToStdWstring());
    edit->ChangeValue(std::to_wstring(limit_));
}

void CListDlg::OnRadio() {
    for (int id : {All, Mag30, Mag15, Custom})
        if (wxDynamicCast(FindWindow(id), wxRadioButton)->GetValue())
            selection_ = static_cast<ListSelectionMode>(id);
    FindWindow(Limit)->Enable(selection_ == ListSelectionMode::User);
    Clamp();
}

bool RunListDialog(CPellar3Doc &doc, ViewOptions &view, wxWindow *parent) {
    // With a listLimit of 500, a count of 501 still allows "All" and 502 does not.
    const bool allAllowed = doc.GetRecords().Clicks().GetCount() - 1 <= doc.Flags().listLimit;
    CListDlg dialog(view.ClickListSelection, view.ClickListMagnitude, allAllowed, parent);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    // The settings must be updated before the list filter is applied again.
    view.ClickListMagnitude = dialog.GetLimit();
    view.ClickListSelection = dialog.GetSelection();
    view.Save(false);
    doc.ApplyListFilter();
    return true;
}
