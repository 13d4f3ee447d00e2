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
    auto addSecret = [&](const wchar_t *label, int id, const std::wstring &value) {
        grid->Add(new wxStaticText(discogs->GetStaticBox(), wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(new wxTextCtrl(discogs->GetStaticBox(), id, value, wxDefaultPosition, wxDefaultSize,
                                 wxTE_PASSWORD),
                  1, wxEXPAND);
    };
    addSecret(L"Consumer Key", Key, settings_.DiscogsKey);
    addSecret(L"Consumer Secret", Secret, settings_.DiscogsSecret);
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
    tokenRow->Add(new wxTextCtrl(discogs->GetStaticBox(), Token, settings_.DiscogsToken, wxDefaultPosition,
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

void CWebImportOptionsDlg::TakeControls() {
    const auto text = [this](int id) {
        return wxDynamicCast(FindWindow(id), wxTextCtrl)->GetValue().ToStdWstring();
    };
    settings_.DiscogsKey = text(Key);
    settings_.DiscogsSecret = text(Secret);
    settings_.DiscogsToken = text(Token);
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
