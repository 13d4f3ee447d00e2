/*
 * Asks for a MusicBrainz release and copies its track durations into a Discogs release. OK runs a
 * chain: recognise the id, load the release, import the durations, close. A failure at any step
 * leaves the dialog open so the text can be corrected.
 */
#include "app/dialogs/TrackDurationDlg.h"

#include "app/base/ShellHelpers.h"
#include "app/dialogs/DialogButtons.h"
#include "foundation/Prompt.h"
#include "lookup/MusicBrainz.h"
#include "lookup/models/DiscogsRelease.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

// The release is held by reference and must outlive the dialog; the client is owned by it.
TrackDurationDlg::TrackDurationDlg(DiscogsRelease &release, wxWindow *parent,
                                   std::unique_ptr<MusicBrainz> client)
    : release_(release), client_(client ? std::move(client) : std::make_unique<MusicBrainz>()) {
    Create(parent, 267, L"Import track durations");
    auto *top = new wxBoxSizer(wxVERTICAL);
    auto *text =
        new wxStaticText(this, wxID_ANY,
                         L"Where track durations are not certain, they will often be missing on Discogs. "
                         L"Enter a URL to a musicbrainz release here to extract mussing track "
                         L"information. ");
    text->Wrap(FromDIP(380));
    top->Add(text, 0, wxALL, 10);
    // No member points to this edit; both handlers find it again by the Address id.
    top->Add(new wxTextCtrl(this, Address, L"", wxDefaultPosition, FromDIP(wxSize(380, -1))), 0,
             wxEXPAND | wxLEFT | wxRIGHT, 10);
    top->Add(MakeButtonRow(this, {new wxButton(this, ViewPage, L"View...")}), 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(top);
    // The handler does not skip the event, so the stock OK handling, which would close the dialog,
    // does not run after an early return.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnOk(); }, wxID_OK);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnView(); }, ViewPage);
    CentreOnParent();
}

// Defined here because the header merely declares MusicBrainz, and unique_ptr needs the complete
// type to delete it.
TrackDurationDlg::~TrackDurationDlg() = default;

void TrackDurationDlg::OnOk() {
    const std::wstring text = wxDynamicCast(FindWindow(Address), wxTextCtrl)->GetValue().ToStdWstring();
    // Text without a recognisable id ends here with no message.
    if (client_->GetReleaseId(text).empty())
        return;
    try {
        // Lives inside the try block, so the normal cursor is back before an error message
        // appears.
        wxBusyCursor busy;
        if (!client_->LoadRelease(text))
            return;
    } catch (const std::exception &error) {
        ShowMessageBox(GetWebErrorText(error), MB_OK);
        return;
    }
    // Uses the release that LoadRelease has just fetched, so the load has to come first.
    if (!release_.ImportDurations(client_->GetRelease())) {
        ShowMessageBox(
            L"The MusicBrainz release is different to the Discogs release. Track durations can't be "
            L"imported.",
            MB_OK);
        return;
    }
    EndModal(wxID_OK);
}

void TrackDurationDlg::OnView() {
    const std::wstring text = wxDynamicCast(FindWindow(Address), wxTextCtrl)->GetValue().ToStdWstring();
    if (!client_->ShowInBrowser(text))
        ReportPageNotOpened(client_->GetBrowserAddress(text));
}
