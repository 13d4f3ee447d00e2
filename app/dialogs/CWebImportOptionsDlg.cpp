#include "app/dialogs/CWebImportOptionsDlg.h"

#include "app/controls/CEnumComboBox.h"
#include "foundation/Prompt.h"
#include "lookup/Discogs.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

namespace {

// What the field of a credential that is stored but did not open holds: hidden like any credential, it
// shows that something is stored, and clearing it is how the user forgets it. No credential has this
// character.
constexpr wchar_t UnopenedMark = L'\u2022';
const std::wstring UnopenedField(8, UnopenedMark);

struct CredentialField {
    int id;
    const wchar_t *name;
    std::wstring WebImportOptions::*value;
};

const CredentialField CredentialFields[] = {
    {CWebImportOptionsDlg::Key, L"DiscogsKey", &WebImportOptions::DiscogsKey},
    {CWebImportOptionsDlg::Secret, L"DiscogsSecret", &WebImportOptions::DiscogsSecret},
    {CWebImportOptionsDlg::Token, L"DiscogsToken", &WebImportOptions::DiscogsToken},
};

const CredentialField &FieldOf(int id) {
    for (const CredentialField &field : CredentialFields)
        if (field.id == id)
            return field;
    return CredentialFields[0];
}

} // namespace

CWebImportOptionsDlg::CWebImportOptionsDlg(Discogs &client, const WebImportOptions &current, wxWindow *parent)
    : client_(client), settings_(current) {
    Create(parent, 265, L"Web Import");
    auto *top = new wxBoxSizer(wxVERTICAL);
    auto *discogs = new wxStaticBoxSizer(wxVERTICAL, this, L"Discogs");
    const int wrap = FromDIP(360);
    auto *intro =
        new wxStaticText(discogs->GetStaticBox(), wxID_ANY,
                         L"Discogs requires authentication to use search and image features. You can "
                         L"log on to Discogs and create an application to give non-user specific "
                         L"access:");
    intro->Wrap(wrap);
    discogs->Add(intro, 0, wxALL, 6);
    auto *grid = new wxFlexGridSizer(2, 6, 8);
    grid->AddGrowableCol(1);
    // The credentials are never shown in clear once stored: the fields hide what they hold.
    auto addSecret = [&](const wchar_t *label, int id) {
        grid->Add(new wxStaticText(discogs->GetStaticBox(), wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(new wxTextCtrl(discogs->GetStaticBox(), id, FieldText(id), wxDefaultPosition, wxDefaultSize,
                                 wxTE_PASSWORD),
                  1, wxEXPAND);
    };
    addSecret(L"Consumer Key", Key);
    addSecret(L"Consumer Secret", Secret);
    discogs->Add(grid, 0, wxEXPAND | wxALL, 6);
    auto *beware =
        new wxStaticText(discogs->GetStaticBox(), wxID_ANY,
                         L"Alternatively, you can generate an access token. Beware that this token "
                         L"grants access to your entire account. ");
    beware->Wrap(wrap);
    discogs->Add(beware, 0, wxALL, 6);
    auto *tokenRow = new wxFlexGridSizer(2, 6, 8);
    tokenRow->AddGrowableCol(1);
    tokenRow->Add(new wxStaticText(discogs->GetStaticBox(), wxID_ANY, L"Token"), 0, wxALIGN_CENTER_VERTICAL);
    tokenRow->Add(new wxTextCtrl(discogs->GetStaticBox(), Token, FieldText(Token), wxDefaultPosition,
                                 wxDefaultSize, wxTE_PASSWORD),
                  1, wxEXPAND);
    discogs->Add(tokenRow, 0, wxEXPAND | wxALL, 6);
    discogs->Add(new wxButton(discogs->GetStaticBox(), Test, L"Test"), 0, wxALIGN_RIGHT | wxALL, 6);
    top->Add(discogs, 0, wxEXPAND | wxALL, 10);

    auto *images = new wxStaticBoxSizer(wxHORIZONTAL, this, L"Images");
    images->Add(new wxStaticText(images->GetStaticBox(), wxID_ANY, L"Download"), 0,
                wxALIGN_CENTER_VERTICAL | wxALL, 6);
    auto *download = new CEnumComboBox<ImageDownloadMode>(images->GetStaticBox(), Download);
    download->SetValue(static_cast<int>(settings_.ImageDownload));
    images->Add(download, 0, wxALL, 6);
    top->Add(images, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(top);

    // The field hides what it holds, so dots kept in front of what the user types would be stored
    // unseen as part of the credential: any change to the mark replaces it whole.
    for (const CredentialField &field : CredentialFields)
        if (settings_.IsUnopened(field.name))
            FindWindow(field.id)->Bind(wxEVT_TEXT, [this, id = field.id](wxCommandEvent &event) {
                event.Skip();
                // Not inside GTK's own change of the text: a paste still moves the cursor after it.
                CallAfter([this, id] { ReplaceMark(id); });
            });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnTest(); }, Test);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent &) {
            TakeControls();
            EndModal(wxID_OK);
        },
        wxID_OK);
    CentreOnParent();
}

std::wstring CWebImportOptionsDlg::FieldText(int id) const {
    const CredentialField &field = FieldOf(id);
    return settings_.IsUnopened(field.name) ? UnopenedField : settings_.*field.value;
}

namespace {

// What is left of a field that showed the mark once the mark is taken out: what the user typed.
std::wstring WithoutMark(std::wstring text) {
    std::erase(text, UnopenedMark);
    return text;
}

} // namespace

void CWebImportOptionsDlg::ReplaceMark(int id) {
    auto *edit = wxDynamicCast(FindWindow(id), wxTextCtrl);
    const std::wstring text = edit->GetValue().ToStdWstring();
    if (text == UnopenedField || text.find(UnopenedMark) == std::wstring::npos)
        return;
    edit->ChangeValue(WithoutMark(text));
    edit->SetInsertionPointEnd();
}

void CWebImportOptionsDlg::TakeControls() {
    for (const CredentialField &field : CredentialFields) {
        std::wstring text = wxDynamicCast(FindWindow(field.id), wxTextCtrl)->GetValue().ToStdWstring();
        if (settings_.IsUnopened(field.name)) {
            // Left as it was shown, the stored credential stays; cleared, it is forgotten; typed into,
            // what was typed replaces it: the mark is never part of a credential.
            const bool kept = text == UnopenedField;
            text = kept ? std::wstring() : WithoutMark(text);
            settings_.ForgetUnopened(field.name, !kept && text.empty());
        }
        settings_.*field.value = text;
    }
    auto *download = static_cast<CEnumComboBox<ImageDownloadMode> *>(FindWindow(Download));
    if (download->GetSelection() >= 0)
        settings_.ImageDownload = static_cast<ImageDownloadMode>(download->GetValue());
}

void CWebImportOptionsDlg::OnTest() {
    TakeControls();
    std::wstring message;
    wxBusyCursor busy;
    // What the user typed is what is tested, not the credentials stored before.
    const bool ok = client_.TestCredentials(settings_, message);
    ShowMessageBox(message, MB_OK | (ok ? MB_ICONINFORMATION : MB_ICONERROR));
}
