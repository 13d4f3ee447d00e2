/*
 * Builds the resample settings window over choice_, a working set of list indexes and a flag made
 * from the caller's options. The constructor fills the controls from choice_, and nothing flows
 * back while the user edits. On OK, OnOk reads the controls into choice_ and has it apply itself
 * to options_; this code writes nothing on Cancel. options_ is a reference, so the caller's object
 * must outlive the dialog.
 */
#include "app/dialogs/CResampleDlg.h"

#include "foundation/Format.h"
#include "foundation/Prompt.h"
#include "settings/ResampleOptions.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

CResampleDlg::CResampleDlg(ResampleOptions &options, int currentRate, int currentBits, wxWindow *parent)
    : options_(options), choice_(options) {
    Create(parent, 242, L"Resample Settings");
    auto *top = new wxBoxSizer(wxVERTICAL);
    auto *grid = new wxFlexGridSizer(2, 6, 8);
    auto addChoice = [&](const wchar_t *label, int id, std::initializer_list<const wchar_t *> items,
                         int index) {
        grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        auto *list = new wxChoice(this, id);
        for (const wchar_t *item : items)
            list->Append(item);
        list->SetSelection(index);
        grid->Add(list, 0, wxEXPAND);
    };
    // Just the selected position travels back to choice_, so the order of the items in these lists
    // is part of the data: inserting or moving one changes what an index stands for.
    addChoice(L"Sample Rate:", RateList, {L"44100", L"48000", L"88200", L"96000"}, choice_.rateIndex);
    addChoice(L"Bits:", BitsList, {L"16", L"24"}, choice_.bitsIndex);
    addChoice(L"Dither:", DitherList,
              {L"auto dither", L"no dither (default)", L"no noise shaping", L"triangular shaping",
               L"ATH shaping", L"less dither than ATH"},
              choice_.ditherIndex);
    addChoice(L"PDF:", PdfList, {L"rectangular (default)", L"triangular", L"Gaussian"}, choice_.pdfIndex);
    top->Add(grid, 0, wxALL, 10);
    auto *twoPass = new wxCheckBox(this, TwoPass, L"Two Pass");
    twoPass->SetValue(choice_.twoPass);
    top->Add(twoPass, 0, wxLEFT | wxRIGHT, 10);
    std::wstring info;
    if (currentRate)
        info = Format(L"The current file sample rate is %d/%d", currentRate, currentBits);
    top->Add(new wxStaticText(this, Info, info), 0, wxALL, 10);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(top);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnOk(); }, wxID_OK);
    EnableToolTips();
    CentreOnParent();
}

void CResampleDlg::OnOk() {
    auto index = [this](int id) { return wxDynamicCast(FindWindow(id), wxChoice)->GetSelection(); };
    choice_.rateIndex = index(RateList);
    choice_.bitsIndex = index(BitsList);
    choice_.ditherIndex = index(DitherList);
    choice_.pdfIndex = index(PdfList);
    choice_.twoPass = wxDynamicCast(FindWindow(TwoPass), wxCheckBox)->GetValue();
    // The returned warning is information, not a veto: it is shown if there is one, and the dialog
    // closes with OK either way.
    std::wstring warning = choice_.Apply(options_);
    if (!warning.empty())
        ShowMessageBox(warning, MB_OK);
    EndModal(wxID_OK);
}
