/*
 * Searches Discogs for releases and lets the user take one of the hits. A change in a field runs
 * UpdateButtons, which copies the controls into criteria_ and decides which buttons are usable.
 * OnSearch sends criteria_ and fills results_ and the list together, so a selected row serves as
 * an index into results_ for OnOk and OnView. OnSettings can change which criteria are usable at
 * all. Controls are found by their ids, so the credential and button rules can run only once the
 * constructor has made them.
 */
#include "app/dialogs/CDiscogsSearchDlg.h"

#include "app/base/ShellHelpers.h"
#include "app/controls/CEnumComboBox.h"
#include "app/dialogs/CSortableListCtrl.h"
#include "app/dialogs/CWebImportOptionsDlg.h"
#include "app/dialogs/DialogButtons.h"
#include "foundation/Format.h"
#include "foundation/Prompt.h"
#include "lookup/AlbumImport.h"
#include "lookup/Discogs.h"
#include "lookup/models/DiscogsEnums.h"
#include "settings/WebImportOptions.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/valtext.h>

namespace {

// Leaves out IdText, which stays usable without credentials, and the format list, which is not a
// text field and is switched separately.
constexpr int kCriteriaEdits[] = {CDiscogsSearchDlg::Artist,  CDiscogsSearchDlg::CatNo,
                                  CDiscogsSearchDlg::Album,   CDiscogsSearchDlg::Year,
                                  CDiscogsSearchDlg::Country, CDiscogsSearchDlg::Barcode};

// Zero gives an empty cell instead of whatever the name table holds for it.
template <class E> std::wstring EnumText(int value) {
    return value == 0 ? std::wstring() : EnumNameTable<E>::Get().GetWideName(value);
}

// A year of 1973 becomes "1973", while 0 leaves the cell empty rather than showing "0".
std::wstring NumberOrEmpty(int value) {
    return value == 0 ? std::wstring() : Format(L"%d", value);
}

} // namespace

CDiscogsSearchDlg::CDiscogsSearchDlg(Discogs &client, WebImportOptions &settings, wxWindow *parent)
    : client_(client), settings_(settings) {
    Create(parent, 262, L"Web Search", wxDefaultPosition, wxDefaultSize,
           wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    auto *top = new wxBoxSizer(wxVERTICAL);
    auto *grid = new wxFlexGridSizer(4, 6, 8);
    grid->AddGrowableCol(1);
    grid->AddGrowableCol(3);
    auto addLabel = [&](const wchar_t *label, int id) {
        labels_[id] = new wxStaticText(this, wxID_ANY, label);
        grid->Add(labels_[id], 0, wxALIGN_CENTER_VERTICAL);
    };
    auto addEdit = [&](const wchar_t *label, int id, bool digits) {
        addLabel(label, id);
        auto *edit = new wxTextCtrl(this, id, L"", wxDefaultPosition, wxDefaultSize, 0,
                                    digits ? wxTextValidator(wxFILTER_DIGITS) : wxDefaultValidator);
        grid->Add(edit, 1, wxEXPAND);
        // Bound only after the edit has its empty text: UpdateButtons also uses the list and the
        // OK button, which do not exist yet at this point.
        edit->Bind(wxEVT_TEXT, [this](wxCommandEvent &) { UpdateButtons(); });
    };
    addEdit(L"Artist", Artist, false);
    addEdit(L"CatNo", CatNo, false);
    addEdit(L"Album", Album, false);
    addLabel(L"Format", FormatList);
    auto *format = new CEnumComboBox<ReleaseFormat>(this, FormatList);
    format->SetValue(0);
    format->Bind(wxEVT_CHOICE, [this](wxCommandEvent &) { UpdateButtons(); });
    grid->Add(format, 1, wxEXPAND);
    addEdit(L"Year", Year, true);
    addEdit(L"Country", Country, false);
    addEdit(L"Barcode", Barcode, true);
    addEdit(L"ID/URL", IdText, false);
    top->Add(grid, 0, wxEXPAND | wxALL, 10);
    // Grey criteria and a grey Search say why here.
    // Made with the longest text, so the window keeps room for it.
    note_ = new wxStaticText(
        this, wxID_ANY,
        L"Searching by artist, album and the other fields needs a Discogs token (Settings...).\nWithout one, "
        L"paste a release id or release page address into ID/URL.");
    top->Add(note_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);

    auto *actions = new wxBoxSizer(wxHORIZONTAL);
    actions->Add(new wxButton(this, Settings, L"Settings..."), 0);
    actions->AddStretchSpacer();
    auto *search = new wxButton(this, Search, L"&Search");
    actions->Add(search, 0);
    top->Add(actions, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);

    list_ = new CSortableListCtrl(this, Results, FromDIP(wxSize(760, 260)));
    // Album takes what the other columns leave. Those add up to 500 units and 520 are set aside,
    // which keeps 20 spare. At 100% scaling a client width of 756 gives Album 236; a narrow list
    // still gives it 80 pixels.
    const int width = list_->GetClientSize().GetWidth();
    const std::pair<const wchar_t *, int> columns[] = {
        {L"Album", std::max(80, width - FromDIP(520))},
        {L"CatNo", FromDIP(80)},
        {L"Year", FromDIP(50)},
        {L"Format", FromDIP(60)},
        {L"Type", FromDIP(70)},
        {L"Country", FromDIP(60)},
        {L"Labels", FromDIP(80)},
        {L"Stereo", FromDIP(60)},
        {L"Discs", FromDIP(40)},
    };
    for (const auto &[heading, w] : columns)
        list_->AppendColumn(heading, wxLIST_FORMAT_LEFT, w);
    list_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent &) { UpdateButtons(); });
    list_->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent &) { UpdateButtons(); });
    list_->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent &) { OnOk(); });
    top->Add(list_, 1, wxEXPAND | wxALL, 10);

    // Search, not OK, is the default button.
    top->Add(MakeButtonRow(this, {new wxButton(this, View, L"&View in browser...")}, false), 0,
             wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);

    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnSearch(); }, Search);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnOk(); }, wxID_OK);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnView(); }, View);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnSettings(); }, Settings);

    ApplyCredentialsRule();
    // Enter runs the search.
    search->SetDefault();
    // Comes after SetSizerAndFit, so the window has been sized for the long note before its text
    // may be shortened or emptied.
    UpdateButtons();
    EnableToolTips();
    CentreOnParent();
}

void CDiscogsSearchDlg::ApplyCredentialsRule() {
    // Without credentials the service answers only lookups by id.
    const bool on = client_.HasCredentials();
    for (int id : kCriteriaEdits)
        FindWindow(id)->Enable(on);
    FindWindow(FormatList)->Enable(on);
    for (auto &[id, label] : labels_)
        label->Enable(on || id == IdText);
}

wxString CDiscogsSearchDlg::GetNote() const {
    return note_ ? note_->GetLabel() : wxString();
}

// Reads the grey fields too, so text typed while they were usable still reaches criteria_;
// IsSearchEnabled gets the client along with the criteria to judge them. The casts are not
// checked: these ids must belong to text controls, and FormatList to the enum combo box.
void CDiscogsSearchDlg::TakeCriteria() {
    const auto text = [this](int id) {
        return wxDynamicCast(FindWindow(id), wxTextCtrl)->GetValue().ToStdWstring();
    };
    criteria_.artist = text(Artist);
    criteria_.catalogueNumber = text(CatNo);
    criteria_.releaseTitle = text(Album);
    criteria_.year = text(Year);
    criteria_.country = text(Country);
    criteria_.barcode = text(Barcode);
    criteria_.idText = text(IdText);
    criteria_.format = static_cast<CEnumComboBox<ReleaseFormat> *>(FindWindow(FormatList))->GetValue();
}

// Search depends on the client and the criteria, while OK and View depend only on a selected row.
// Without credentials the note stays up even when an id makes Search usable.
void CDiscogsSearchDlg::UpdateButtons() {
    TakeCriteria();
    const bool canSearch = IsSearchEnabled(client_, criteria_);
    FindWindow(Search)->Enable(canSearch);
    std::wstring why;
    if (!client_.HasCredentials())
        why = L"Searching by artist, album and the other fields needs a Discogs token (Settings...).\n"
              L"Without one, paste a release id or release page address into ID/URL.";
    else if (!canSearch)
        why = L"Fill in a field, or paste a release id or address into ID/URL, to search.";
    // This runs on every keystroke, so the label and the layout are touched only when the text
    // differs.
    if (note_ && note_->GetLabel() != why) {
        note_->SetLabel(why);
        // The note's lines change with the credentials: keep them inside the window.
        Layout();
    }
    const bool selected = list_->GetSelectedRow() >= 0;
    FindWindow(wxID_OK)->Enable(selected);
    FindWindow(View)->Enable(selected);
}

// Empties the list and results_ before asking, so a hit of the previous search cannot be chosen
// after a failed one. When Search returns false no row is added and the focus stays where it was.
void CDiscogsSearchDlg::OnSearch() {
    TakeCriteria();
    list_->DeleteAllRows();
    results_.clear();
    try {
        // Ends with the try block, so the normal pointer is back before the error box appears.
        wxBusyCursor busy;
        if (client_.Search(results_, criteria_)) {
            for (const WebSearchResult &r : results_)
                list_->AddRow({r.title, r.catalogueNumber, NumberOrEmpty(r.year),
                               EnumText<ReleaseFormat>(r.format), EnumText<ReleaseKind>(r.kind), r.country,
                               r.labels, EnumText<ReleaseChannels>(r.channels), NumberOrEmpty(r.discs)});
            // The first row gets the focus but is not selected: the arrow keys start there, and OK
            // and View stay grey until a row is selected.
            if (!results_.empty())
                list_->SetItemState(0, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
            list_->SetFocus();
        }
    } catch (const std::exception &error) {
        // The error may come when some rows are already in, so both are emptied to keep rows and
        // results_ matching.
        results_.clear();
        list_->DeleteAllRows();
        ShowMessageBox(GetWebErrorText(error), MB_OK);
    }
    UpdateButtons();
}

// Activating a row also leads here, so the row is checked again instead of relying on OK being
// grey. An exception keeps the dialog open for another choice.
void CDiscogsSearchDlg::OnOk() {
    const long row = list_->GetSelectedRow();
    if (row < 0 || size_t(row) >= results_.size())
        return;
    try {
        wxBusyCursor busy;
        // Drops any earlier error, so the flag read further down tells only of this
        // TakeSearchResult call.
        client_.ClearError();
        TakeSearchResult(client_, results_[size_t(row)]);
    } catch (const std::exception &error) {
        ShowMessageBox(GetWebErrorText(error), MB_OK);
        return;
    }
    // The album is chosen even when album.json could not be written; the user is told.
    if (client_.GetErrorFlag())
        ShowMessageBox(client_.GetErrorText(), MB_OK | MB_ICONWARNING);
    EndModal(wxID_OK);
}

void CDiscogsSearchDlg::OnView() {
    const long row = list_->GetSelectedRow();
    if (row < 0 || size_t(row) >= results_.size())
        return;
    const int id = results_[size_t(row)].id;
    if (!client_.ShowReleasePage(id))
        ReportPageNotOpened(client_.GetReleasePageAddress(id));
}

void CDiscogsSearchDlg::OnSettings() {
    CWebImportOptionsDlg dialog(client_, settings_, this);
    if (dialog.ShowModal() != wxID_OK)
        return;
    // The new values go into the application's own object before it is saved. Credentials may have
    // changed in the dialog, so the criteria are enabled or greyed anew, and then the note and the
    // buttons follow.
    settings_ = dialog.GetSettings();
    settings_.Save(false);
    ApplyCredentialsRule();
    UpdateButtons();
}
