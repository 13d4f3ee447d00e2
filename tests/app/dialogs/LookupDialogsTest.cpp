// The web search, disc, web-import settings and track duration dialogs under Xvfb, driven through
// their controls against a loopback album service, with a screenshot of each.
#include "app/dialogs/AlbumLookup.h"
#include "app/dialogs/CAlbumDlg.h"
#include "app/dialogs/CDiscogsSearchDlg.h"
#include "app/dialogs/CImportDiscDlg.h"
#include "app/dialogs/CSortableListCtrl.h"
#include "app/dialogs/CWebImportOptionsDlg.h"
#include "app/dialogs/TrackDurationDlg.h"
#include "foundation/CodePage.h"
#include "platform/DataProtection.h"
#include "platform/Registry.h"
#include "records/CTrackArray.h"
#include "settings/OptionsStoreRegistry.h"
#include "settings/WebImportOptions.h"
#include "tests/app/GuiTestSupport.h"
#include "tests/app/dialogs/DialogDriver.h"
#include "tests/audio/metadata/TestSupport.h"
#include "tests/platform/ScopedConfigFolder.h"
#include "tests/support/AlbumService.h"
#include "tests/support/TempFolder.h"

#include <cctype>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/radiobut.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

using namespace test_support;

namespace {

// Runs real modal dialogs against scripted HTTP answers, then checks both what the controls show
// and what is left in the client, the settings and the folder. A test scripts the service, builds
// a dialog around the fixture's client and hands RunModal a function that acts while the dialog is
// open; the checks after RunModal see the result code and the lasting state. Where a button opens
// a second dialog, the code that drives it is queued with CallAfter before the click, because the
// click returns only once that dialog has closed. Questions and messages land in the prompter,
// where a test counts and reads them.
constexpr const char *MusicBrainzId = "0f7a6b1e-3c4d-4e5f-8a9b-0c1d2e3f4a5b";

// A missing field fails the test here, but the fatal assertion leaves just this helper, so the
// caller's next step still runs. ChangeValue could not stand in for SetValue: it sends no event,
// and the dialogs enable their buttons as text arrives.
void Type(wxWindow *dialog, int id, const wxString &text) {
    auto *edit = wxDynamicCast(dialog->FindWindow(id), wxTextCtrl);
    ASSERT_NE(edit, nullptr) << id;
    // SetValue sends the text event, as typing does.
    edit->SetValue(text);
}

// Sets selection and focus together, with both bits in the mask so that both change. The pump
// afterwards lets pending events run before a test looks at buttons that depend on the selection.
void SelectRow(wxListCtrl *list, long row) {
    list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                       wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    guitest::Pump();
}

// The id must name a static text of this dialog, as the result of the cast is used directly.
std::wstring Label(wxWindow *dialog, int id) {
    return wxDynamicCast(dialog->FindWindow(id), wxStaticText)->GetLabel().ToStdWstring();
}

// Builds a release reply with one medium per entry of trackCounts, every track having the same
// length in milliseconds. {5, 1} gives two media, of five tracks and one track; {5} gives a single
// medium of five.
std::string MusicBrainzJson(const std::vector<int> &trackCounts, int length) {
    nlohmann::json media = nlohmann::json::array();
    for (int count : trackCounts) {
        nlohmann::json tracks = nlohmann::json::array();
        // Positions count from 1 and start again on each medium.
        for (int i = 1; i <= count; ++i)
            tracks.push_back({{"position", i}, {"length", length}, {"title", "T"}});
        media.push_back({{"trackcount", count}, {"tracks", tracks}});
    }
    return nlohmann::json{{"id", MusicBrainzId}, {"title", "Album"}, {"media", media}}.dump();
}

// One picture for two uses: a test serves it as the cover to download, another writes it to disk
// as a cover that is already there.
Bytes SmallPng() {
    return metadata_test::MakePng(8, 4);
}

// The modal dialog of type T that another dialog opened, once it is on screen.
template <class T> T *WaitForModal() {
    // Stays null when the wait ends without a match, so callers check the result before they use
    // it.
    T *dialog = nullptr;
    guitest::PumpUntil([&] {
        // A dialog is in wxTopLevelWindows from its construction on, before ShowModal has started.
        // Asking for modal and on screen keeps a test from pressing OK in a dialog whose modal
        // loop isn't running yet.
        for (wxWindow *window : wxTopLevelWindows)
            if (auto *found = dynamic_cast<T *>(window);
                found && found->IsModal() && found->IsShownOnScreen())
                dialog = found;
        return dialog != nullptr;
    });
    return dialog;
}

// Gives each test its own loopback service, temporary folder and empty settings. The lookup is
// declared last and so destroyed first, while the service, folder and settings it was set up with
// still exist.
class LookupDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        // Both the Discogs and the MusicBrainz addresses point at the same loopback service, so
        // one request count covers the two.
        lookup = std::make_unique<AlbumLookup>(settings, service.ApiOrigin(),
                                               service.ApiOrigin() + "/ws/2/release/");
        // The recording's path decides where the album's files go: tests find album.json and
        // album.001.png beside it in the folder. SetUp writes no side1.wav; the name is enough.
        lookup->SetRecording(folder.Wide("side1.wav"));
        // The release has five tracks: three of 3:00 on the first side, then B1 of 4:00 and B2
        // without a duration. The empty one lets a test see whether durations were filled in, and
        // the two sides let the disc dialog show three tracks or all five.
        std::vector<ReleaseTrack> tracks = SideTracks(3, "3:00");
        tracks.push_back({"B1", "Fourth", "4:00"});
        tracks.push_back({"B2", "Fifth", ""});
        service.api.Answer("/releases/249504", 200, MakeReleaseJson(249504, tracks, service.ImageOrigin()));
    }
    // Returned by reference, so a dialog and the checks after it work on the same client and its
    // loaded album.
    Discogs &Client() { return lookup->GetClient(); }

    AlbumService service;
    TempFolder folder{"quorvane-lookupdlg"};
    WebImportOptions settings;
    guitest::TestPrompter prompter;
    std::unique_ptr<AlbumLookup> lookup;
};

} // namespace

TEST_F(LookupDialogs, SearchWithoutCredentialsTakesAPastedAddressAndOkAsksNoMore) {
    CDiscogsSearchDlg dialog(Client(), settings);
    // Taken just before OK and compared after the dialog has closed. Equal counts show that OK
    // used the release the search had already fetched.
    size_t requestsBeforeOk = 0;
    const int result = guitest::RunModal(dialog, [&] {
        for (int id : {CDiscogsSearchDlg::Artist, CDiscogsSearchDlg::Country, CDiscogsSearchDlg::FormatList})
            EXPECT_FALSE(dialog.FindWindow(id)->IsEnabled()) << id;
        EXPECT_FALSE(dialog.FindWindow(CDiscogsSearchDlg::Search)->IsEnabled());
        EXPECT_FALSE(dialog.FindWindow(wxID_OK)->IsEnabled());
        // The dialog says why the criteria are grey and what still works.
        EXPECT_TRUE(dialog.GetNote().Contains(L"needs a Discogs token")) << dialog.GetNote();
        EXPECT_TRUE(dialog.GetNote().Contains(L"ID/URL")) << dialog.GetNote();
        guitest::SaveScreenshot(&dialog, "web-search-without-token");
        // The id is the number at the start of the last path part, 249504, which is the release
        // SetUp scripted; the title after it has to be ignored.
        Type(&dialog, CDiscogsSearchDlg::IdText, L"https://www.discogs.com/release/249504-Test-Album");
        ASSERT_TRUE(dialog.FindWindow(CDiscogsSearchDlg::Search)->IsEnabled());
        guitest::ClickButton(&dialog, CDiscogsSearchDlg::Search);
        ASSERT_EQ(dialog.GetList()->GetItemCount(), 1);
        EXPECT_EQ(dialog.GetList()->GetItemText(0, 0), L"Test Album");
        EXPECT_EQ(dialog.GetList()->GetItemText(0, 2), L"1975");
        EXPECT_EQ(dialog.GetList()->GetItemText(0, 3), L"Vinyl");
        SelectRow(dialog.GetList(), 0);
        EXPECT_TRUE(dialog.FindWindow(CDiscogsSearchDlg::View)->IsEnabled());
        guitest::SaveScreenshot(&dialog, "web-search");
        requestsBeforeOk = service.RequestCount();
        guitest::ClickButton(&dialog, wxID_OK);
    });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(service.RequestCount(), requestsBeforeOk);
    EXPECT_TRUE(Client().IsAlbumLoaded());
    EXPECT_EQ(Client().GetRelease().Title, L"Test Album");
    // OK does more than load the album into the client: the reply is also kept beside the
    // recording.
    EXPECT_TRUE(std::filesystem::exists(folder / "album.json"));
    EXPECT_TRUE(prompter.asked.empty());
}

TEST_F(LookupDialogs, SearchResultsSortAsTextAndOkTakesTheRowShownSelected) {
    // Set before the dialog is built, since the criteria are enabled from the start only when
    // there is a token.
    settings.DiscogsToken = L"secret-token";
    // The later year comes first on purpose. Row 0 is release 11 as received and release 12 once
    // sorted by year, so a dialog that looked up its results by row number would ask for the wrong
    // one.
    service.api.Answer("/database/search", 200, R"({"results": [
        {"id": 11, "title": "Later", "year": "1990", "country": "DE", "catno": "X 1"},
        {"id": 12, "title": "Earlier", "year": "1970", "country": "UK", "catno": "X 2"}]})");
    // A scripted failure for the release that OK will ask for, to see that the dialog survives it.
    service.api.Answer("/releases/12", 404, "{}");
    CDiscogsSearchDlg dialog(Client(), settings);
    const int result = guitest::RunModal(dialog, [&] {
        EXPECT_TRUE(dialog.FindWindow(CDiscogsSearchDlg::Country)->IsEnabled());
        Type(&dialog, CDiscogsSearchDlg::Country, L"UK");
        ASSERT_TRUE(dialog.FindWindow(CDiscogsSearchDlg::Search)->IsEnabled());
        guitest::ClickButton(&dialog, CDiscogsSearchDlg::Search);
        EXPECT_EQ(service.api.LastRequest().Header("Authorization"), "Discogs token=secret-token");
        ASSERT_EQ(dialog.GetList()->GetItemCount(), 2);
        // Column 2 holds the year; ascending, 1970 moves above 1990.
        dialog.GetList()->SortByColumn(2);
        EXPECT_EQ(dialog.GetList()->GetItemText(0, 0), L"Earlier");
        SelectRow(dialog.GetList(), 0);
        guitest::ClickButton(&dialog, wxID_OK);
        // The release of the row on screen was asked for; its failure is said and the dialog stays.
        EXPECT_EQ(service.api.LastRequest().path, "/releases/12");
        ASSERT_EQ(prompter.asked.size(), 1u);
        EXPECT_TRUE(dialog.IsModal());
        EXPECT_FALSE(Client().IsAlbumLoaded());
    });
    // Nothing in the function closed the dialog: OK failed and left it open, and RunModal then
    // ends it as cancelled.
    EXPECT_EQ(result, wxID_CANCEL);
}

TEST_F(LookupDialogs, WebImportSettingsHideCredentialsAndTestWhatWasTyped) {
    // A stored key and secret, with no token, so that the header checked below can come only from
    // what is typed into the token field.
    settings.DiscogsKey = L"stored-key";
    settings.DiscogsSecret = L"stored-secret";
    service.api.Answer("/database/search", 200, R"({"results": []})");
    CWebImportOptionsDlg dialog(Client(), settings);
    const int result = guitest::RunModal(dialog, [&] {
        for (int id : {CWebImportOptionsDlg::Key, CWebImportOptionsDlg::Secret, CWebImportOptionsDlg::Token})
            EXPECT_TRUE(dialog.FindWindow(id)->HasFlag(wxTE_PASSWORD)) << id;
        EXPECT_EQ(
            wxDynamicCast(dialog.FindWindow(CWebImportOptionsDlg::Download), wxChoice)->GetStringSelection(),
            L"Primary");
        // The token is typed but not yet accepted with OK. The Test button must use the fields as
        // they stand, and the token goes ahead of the stored key and secret.
        Type(&dialog, CWebImportOptionsDlg::Token, L"typed-token");
        guitest::ClickButton(&dialog, CWebImportOptionsDlg::Test);
        EXPECT_EQ(service.api.LastRequest().Header("Authorization"), "Discogs token=typed-token");
        ASSERT_EQ(prompter.asked.size(), 1u);
        EXPECT_EQ(prompter.asked[0].text, L"Login succeeded.");
        EXPECT_EQ(prompter.asked[0].type, unsigned(MB_OK | MB_ICONINFORMATION));
        // A second answer for the same path replaces the first, so the same button now meets a
        // refused login.
        service.api.Answer("/database/search", 401, "{}");
        guitest::ClickButton(&dialog, CWebImportOptionsDlg::Test);
        ASSERT_EQ(prompter.asked.size(), 2u);
        EXPECT_EQ(prompter.asked[1].type, unsigned(MB_OK | MB_ICONERROR));
        // No credential appears in what the user is told.
        for (const auto &question : prompter.asked)
            EXPECT_EQ(question.text.find(L"typed-token"), std::wstring::npos);
        // Setting a wxChoice from code sends no event, so the new mode reaches the result only if
        // the dialog reads the control itself.
        wxDynamicCast(dialog.FindWindow(CWebImportOptionsDlg::Download), wxChoice)
            ->SetStringSelection(L"All");
        guitest::SaveScreenshot(&dialog, "web-import");
        guitest::ClickButton(&dialog, wxID_OK);
    });
    EXPECT_EQ(result, wxID_OK);
    // The typed token and the untouched key both come out: fields left alone keep their stored
    // values.
    EXPECT_EQ(dialog.GetSettings().DiscogsToken, L"typed-token");
    EXPECT_EQ(dialog.GetSettings().DiscogsKey, L"stored-key");
    EXPECT_EQ(dialog.GetSettings().ImageDownload, ImageDownloadMode::All);
    // The application's group changes only through the caller.
    EXPECT_EQ(settings.DiscogsToken, L"");
}

// The WebImport group of the registry in a config folder of its own, whose three credentials were
// sealed under a key that has since been replaced: they can never open.
class SealedCredentials {
public:
    SealedCredentials() {
        {
            // The scope ends this group before the key is removed, so all three values have been
            // saved under the old key by then.
            WebImportOptions sealed(Section());
            sealed.DiscogsKey = L"KeyOfTheUser";
            sealed.DiscogsSecret = L"SecretOfTheUser";
            sealed.DiscogsToken = L"TokenOfTheUser";
            sealed.Save(false);
        }
        // Order matters: save first, then remove the key, then seal something else. Removing the
        // key before the save would leave credentials that open normally, and the tests would have
        // nothing to show.
        std::filesystem::remove(platform::GetProtectionKeyPath());
        std::vector<unsigned char> unused;
        // Sealing one throwaway byte makes the platform set up a new key in place of the removed
        // one. EXPECT is used because the ASSERT macros return from the function, which a
        // constructor doesn't allow.
        EXPECT_TRUE(platform::ProtectData(reinterpret_cast<const unsigned char *>("x"), 1, unused));
    }

    // Makes a new Registry over the same registry.json on each call, so a group loaded through it
    // shows what was saved and not what another group object holds in memory.
    std::shared_ptr<OptionsStore> Section() const {
        auto root = std::make_shared<OptionsStoreRegistry>(
            std::make_shared<platform::Registry>(config_.GetFolder() / "registry.json"));
        return root->GetSection(L"WebImport");
    }
    // The group as the next start finds it.
    WebImportOptions Loaded() const {
        WebImportOptions group(Section());
        group.Load();
        return group;
    }

private:
    ScopedConfigFolder config_;
};

// Returns the real content of a password field; wxTE_PASSWORD hides the text on screen, not from
// GetValue. That is how tests can read the mark.
std::wstring FieldOf(wxWindow *dialog, int id) {
    return wxDynamicCast(dialog->FindWindow(id), wxTextCtrl)->GetValue().ToStdWstring();
}

// Credentials sealed under another key fill their fields with a mark. Left as they are, OK keeps them
// stored; cleared (the way the start-up message names: Settings... in the Web Search window, clear the
// fields, OK), they are forgotten, and nothing is left to tell at the next start.
TEST_F(LookupDialogs, CredentialsThatNeverOpenAreForgottenByClearingTheirFields) {
    const SealedCredentials store;
    const int fields[] = {CWebImportOptionsDlg::Key, CWebImportOptionsDlg::Secret,
                          CWebImportOptionsDlg::Token};

    // The round that leaves the fields alone has to come first, as both rounds share one store: it
    // must keep the sealed credentials for the second round to load and clear. In the other order
    // the second round would find none.
    for (bool clear : {false, true}) {
        SCOPED_TRACE(clear ? "cleared" : "left as shown");
        WebImportOptions group = store.Loaded();
        // In the second round this also confirms that OK in the first one didn't overwrite the
        // sealed values with the mark.
        ASSERT_TRUE(group.HasUnopenedCredentials());
        CDiscogsSearchDlg search(Client(), group);
        const int result = guitest::RunModal(search, [&] {
            wxTheApp->CallAfter([&] {
                auto *options = WaitForModal<CWebImportOptionsDlg>();
                ASSERT_NE(options, nullptr);
                for (int id : fields) {
                    EXPECT_TRUE(options->FindWindow(id)->HasFlag(wxTE_PASSWORD)) << id;
                    EXPECT_FALSE(FieldOf(options, id).empty()) << "a stored credential shows as stored";
                    // The three stored values share this ending, so one search shows that none of
                    // them is in a field.
                    EXPECT_EQ(FieldOf(options, id).find(L"OfTheUser"), std::wstring::npos);
                }
                if (clear) {
                    for (int id : fields)
                        Type(options, id, L"");
                } else {
                    guitest::SaveScreenshot(options, "web-import-unopened");
                }
                guitest::ClickButton(options, wxID_OK);
            });
            guitest::ClickButton(&search, CDiscogsSearchDlg::Settings);
        });
        // The search window itself is never accepted. What the next load finds was therefore saved
        // by OK in the settings dialog alone.
        EXPECT_EQ(result, wxID_CANCEL);
        // What the next start finds.
        WebImportOptions next = store.Loaded();
        // Left as shown, the credentials are still stored and unopened; cleared, they are gone.
        // For clear = false both checks expect true, for clear = true both expect false.
        EXPECT_EQ(next.HasUnopenedCredentials(), !clear);
        EXPECT_EQ(next.TellUnopenedCredentials(), !clear);
    }
    // TellUnopenedCredentials ran once in each round, and only the first had something to tell,
    // which makes one message in all.
    ASSERT_EQ(prompter.asked.size(), 1u) << "told at the start before forgetting, not after";
    EXPECT_NE(prompter.asked[0].text.find(L"To forget them, clear their fields under Settings... in the Web "
                                          L"Search window and press OK."),
              std::wstring::npos)
        << codepage::ToUtf8(prompter.asked[0].text);
    // The dialogs worked on the group from the store, so the fixture's own settings must stay
    // empty.
    EXPECT_TRUE(settings.DiscogsToken.empty());
}

// A field that shows the mark hides it like any credential: what the user types or pastes into it, with
// the cursor at its end, replaces the mark, which would otherwise be stored unseen in front of it.
TEST_F(LookupDialogs, TypingOrPastingIntoTheMarkReplacesItRealClick) {
    const SealedCredentials store;
    WebImportOptions group = store.Loaded();
    ASSERT_TRUE(group.HasUnopenedCredentials());
    CWebImportOptionsDlg dialog(Client(), group);
    // The field takes the focus and the cursor goes to its end, as a click after the mark leaves it
    // (without a window manager a real click may not hand the focus over; the keys are real).
    const auto cursorAtTheEnd = [&](int id) {
        // The pointer is captured by the waits below, which compare it with the focused window and
        // watch its selection.
        auto *field = wxDynamicCast(dialog.FindWindow(id), wxTextCtrl);
        field->SetFocus();
        ASSERT_TRUE(guitest::PumpUntil([&] { return wxWindow::FindFocus() == field; }, 3)) << id;
        // Taking the focus may select a field's whole text, and typing over a selection would
        // replace the mark in any text field. End drops the selection, so the replacement seen
        // afterwards is the dialog's own doing.
        guitest::RealKeyIn(field, WXK_END);
        ASSERT_TRUE(guitest::PumpUntil([&] { return !field->HasSelection(); }, 3)) << id;
        EXPECT_EQ(field->GetInsertionPoint(), 8) << "the cursor after the mark";
    };
    const int result = guitest::RunModal(dialog, [&] {
        const std::wstring mark = FieldOf(&dialog, CWebImportOptionsDlg::Key);
        // The mark has eight characters, which is why the cursor is expected at position 8 after
        // End.
        ASSERT_EQ(mark.size(), 8u);
        cursorAtTheEnd(CWebImportOptionsDlg::Key);
        // The keys go to whatever has the focus in the dialog, as from a keyboard. A capital needs
        // Shift with it: N and K are sent with the modifier, the other four letters without.
        for (const char key : std::string("NewKey"))
            guitest::RealKeyIn(&dialog, key, std::isupper(key) ? wxMOD_SHIFT : wxMOD_NONE);
        guitest::PumpUntil([&] { return FieldOf(&dialog, CWebImportOptionsDlg::Key) == L"NewKey"; }, 3);
        EXPECT_EQ(FieldOf(&dialog, CWebImportOptionsDlg::Key), L"NewKey");

        // The clipboard takes ownership of the data object, so the test doesn't delete it. It has
        // to be closed again before the field can open it to paste.
        ASSERT_TRUE(wxTheClipboard->Open());
        wxTheClipboard->SetData(new wxTextDataObject(L"PastedSecret"));
        wxTheClipboard->Close();
        cursorAtTheEnd(CWebImportOptionsDlg::Secret);
        guitest::RealKeyIn(&dialog, 'V', wxMOD_CONTROL);
        guitest::PumpUntil([&] { return FieldOf(&dialog, CWebImportOptionsDlg::Secret) == L"PastedSecret"; },
                           3);
        EXPECT_EQ(FieldOf(&dialog, CWebImportOptionsDlg::Secret), L"PastedSecret");
        // Left alone, the token keeps its mark.
        EXPECT_EQ(FieldOf(&dialog, CWebImportOptionsDlg::Token), mark);
        guitest::SaveScreenshot(&dialog, "web-import-typed-into-mark");
        guitest::ClickButton(&dialog, wxID_OK);
    });
    EXPECT_EQ(result, wxID_OK);
    // The dialog changes only its own copy, so the test saves that copy as a caller would and then
    // loads the store afresh.
    WebImportOptions taken = dialog.GetSettings();
    taken.Save(false);
    const WebImportOptions next = store.Loaded();
    // The fields are independent: the two that were replaced now open normally, while the
    // untouched token is still the sealed value and not the text of the mark.
    EXPECT_EQ(next.DiscogsKey, L"NewKey");
    EXPECT_EQ(next.DiscogsSecret, L"PastedSecret");
    EXPECT_FALSE(next.IsUnopened(L"DiscogsKey"));
    EXPECT_FALSE(next.IsUnopened(L"DiscogsSecret"));
    EXPECT_TRUE(next.IsUnopened(L"DiscogsToken"));
}

TEST_F(LookupDialogs, DiscDialogListsTheChoiceAndTakesDurationsFromMusicBrainz) {
    DiscogsRelease fetched;
    // Fetches the release and keeps the reply, so the dialog has an album to list without a
    // search.
    ASSERT_TRUE(Client().LoadRelease(249504, fetched));
    ASSERT_TRUE(Client().SaveResponse());
    CImportDiscDlg dialog(Client(), settings, folder.Wide("side1.wav"));
    dialog.makeMusicBrainz = [this] { return lookup->MakeMusicBrainz(); };
    // Starts on disc 1, side 1. Side 3 stands for both sides together, as the radio button below
    // shows.
    dialog.SetChoice(1, 1);
    const int result = guitest::RunModal(dialog, [&] {
        EXPECT_EQ(dialog.GetTitle(), L"Import Disc (side1.wav)");
        auto *media = wxDynamicCast(dialog.FindWindow(CImportDiscDlg::Media), wxChoice);
        EXPECT_EQ(media->GetStringSelection(), L"Record 1");
        // Sides A and B make a single record, so there is nothing to choose between.
        EXPECT_FALSE(media->IsEnabled());
        EXPECT_EQ(Label(&dialog, CImportDiscDlg::ArtistText), L"Test Artist");
        // The first side alone: three tracks of 3:00 add up to 09:00.
        EXPECT_EQ(Label(&dialog, CImportDiscDlg::Summary), L"3 track(s)  09:00");
        auto *both = wxDynamicCast(dialog.FindWindow(CImportDiscDlg::BothSides), wxRadioButton);
        // SetValue on a radio button sends no event, so the one a click would cause is built and
        // sent by hand; without it the dialog would keep side 1.
        both->SetValue(true);
        wxCommandEvent clicked(wxEVT_RADIOBUTTON, CImportDiscDlg::BothSides);
        clicked.SetEventObject(both);
        both->GetEventHandler()->ProcessEvent(clicked);
        EXPECT_EQ(dialog.side, 3);
        ASSERT_EQ(dialog.GetList()->GetItemCount(), 5);
        // With both sides listed, numbering runs on across them: row 3 is B1, shown as track 4.
        // Row 4 is B2, whose missing duration shows as empty text.
        EXPECT_EQ(dialog.GetList()->GetItemText(3, 0), L"4");
        EXPECT_EQ(dialog.GetList()->GetItemText(3, 1), L"Fourth");
        EXPECT_EQ(dialog.GetList()->GetItemText(4, 2), L"");
        guitest::SaveScreenshot(&dialog, "import-disc");
        guitest::ClickButton(&dialog, wxID_OK);
    });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(dialog.disc, 1);
    EXPECT_EQ(dialog.side, 3);
    EXPECT_FALSE(dialog.refreshImages);
}

TEST_F(LookupDialogs, TrackDurationsComeOnlyFromAMatchingRelease) {
    DiscogsRelease release;
    ASSERT_TRUE(Client().LoadRelease(249504, release));
    // This path, the id inside the reply and the address typed below all use the same constant, so
    // the dialog's request meets the scripted answer.
    const std::string path = std::string("/ws/2/release/") + MusicBrainzId;
    // Two media with six tracks in all, against the five tracks of the Discogs release: a
    // mismatch.
    service.api.Answer(path, 200, MusicBrainzJson({5, 1}, 61000));
    TrackDurationDlg dialog(release, nullptr, lookup->MakeMusicBrainz());
    const int result = guitest::RunModal(dialog, [&] {
        // OK with an empty address must do nothing. The one request counted is the LoadRelease
        // above.
        guitest::ClickButton(&dialog, wxID_OK);
        EXPECT_TRUE(dialog.IsModal());
        EXPECT_EQ(service.RequestCount(), 1u);
        Type(&dialog, TrackDurationDlg::Address,
             wxString("https://musicbrainz.org/release/") + MusicBrainzId);
        guitest::ClickButton(&dialog, wxID_OK);
        ASSERT_EQ(prompter.asked.size(), 1u);
        EXPECT_EQ(prompter.asked[0].text,
                  L"The MusicBrainz release is different to the Discogs release. Track "
                  L"durations can't be imported.");
        EXPECT_TRUE(dialog.IsModal());
        // B2 had no duration to begin with, and a refused import must leave it that way.
        EXPECT_EQ(release.Tracks[4].Duration, L"");
        // The same address now answers with five tracks on one medium, which matches, so a second
        // OK goes through.
        service.api.Answer(path, 200, MusicBrainzJson({5}, 61000));
        guitest::SaveScreenshot(&dialog, "track-durations");
        guitest::ClickButton(&dialog, wxID_OK);
    });
    EXPECT_EQ(result, wxID_OK);
    // 61000 ms is 61 seconds, shown as 01:01. The import reaches past the empty entry: the first
    // track, which had 3:00, takes the new length too.
    EXPECT_EQ(release.Tracks[4].Duration, L"01:01");
    EXPECT_EQ(release.Tracks[0].DurationMs, 61000);
}

TEST_F(LookupDialogs, AlbumDialogImportFillsTheCopyThroughTheDiscDialogAndCancelKeepsTheCallersRecord) {
    const Bytes png = SmallPng();
    service.images.Answer("/img/1.png", 200, std::string(png.begin(), png.end()), "image/png");
    DiscogsRelease fetched;
    // With the album already loaded and saved, Import goes straight to the disc choice instead of
    // opening a search.
    ASSERT_TRUE(Client().LoadRelease(249504, fetched));
    ASSERT_TRUE(Client().SaveResponse());
    CTrackArray tracks;
    AlbumInfo album(tracks);
    tracks.Reset(44, 44 + 60 * 176400, 176400, album, true);
    // A title the import would overwrite, to tell the caller's record from the dialog's copy at
    // the end.
    album.albumTitle = L"Mine";
    CAlbumDlg dialog(nullptr, album, tracks, lookup.get(), 2, folder.Wide("side1.wav"));
    // Set by the queued function and checked after the click, so the test can't pass when the disc
    // dialog never came up.
    bool discShown = false;
    const int result = guitest::RunModal(dialog, [&] {
        wxTheApp->CallAfter([&] {
            CImportDiscDlg *disc = WaitForModal<CImportDiscDlg>();
            ASSERT_NE(disc, nullptr);
            discShown = true;
            EXPECT_EQ(disc->side, 3);
            guitest::ClickButton(disc, wxID_OK);
        });
        guitest::ClickButton(&dialog, CAlbumDlg::Import);
        EXPECT_TRUE(discShown);
        EXPECT_EQ(wxDynamicCast(dialog.FindWindow(CAlbumDlg::AlbumTitle), wxTextCtrl)->GetValue(),
                  L"Test Album");
        EXPECT_TRUE(wxDynamicCast(dialog.FindWindow(CAlbumDlg::Picture), wxStaticBitmap)->GetBitmap().IsOk());
        EXPECT_TRUE(dialog.FindWindow(CAlbumDlg::Remove)->IsEnabled());
        guitest::SaveScreenshot(&dialog, "album-imported");
        guitest::ClickButton(&dialog, wxID_CANCEL);
    });
    EXPECT_EQ(result, wxID_CANCEL);
    // Cancel drops the imported title and cover with the dialog's copy. The downloaded picture is
    // a file in the folder and stays there.
    EXPECT_EQ(album.albumTitle, L"Mine");
    EXPECT_TRUE(album.cover.IsEmpty());
    EXPECT_TRUE(std::filesystem::exists(folder / "album.001.png"));
}

// The import that ends a scan: without credentials and no album known it asks nothing; cancelled at
// the disc choice, or after a failure, it leaves the album record and the tracks as they were.
TEST_F(LookupDialogs, TheScansImportIsAllOrNothing) {
    CTrackArray tracks;
    AlbumInfo album(tracks);
    tracks.Reset(44, 44 + 60 * 176400, 176400, album, true);
    album.albumTitle = L"Mine";
    const std::wstring side = folder.Wide("side1.wav");
    // Checked before any release is loaded, because it needs a client with no album. It returns
    // false without sending a request.
    EXPECT_FALSE(lookup->ImportAfterScan(album, tracks, true, nullptr, side));
    EXPECT_EQ(service.RequestCount(), 0u);

    DiscogsRelease fetched;
    ASSERT_TRUE(Client().LoadRelease(249504, fetched));
    ASSERT_TRUE(Client().SaveResponse());
    const Bytes png = SmallPng();
    // The cover is put on disk, so the import has a picture to load without a download. The
    // temporary stream closes at the end of this statement, which completes the file before the
    // import reads it.
    std::ofstream(folder / "album.001.png", std::ios::binary)
        .write(reinterpret_cast<const char *>(png.data()), std::streamsize(png.size()));
    // Taken before the import, to compare with the number of tracks after it was cancelled.
    const int count = tracks.GetCount();
    bool discShown = false;
    wxTheApp->CallAfter([&] {
        CImportDiscDlg *disc = WaitForModal<CImportDiscDlg>();
        ASSERT_NE(disc, nullptr);
        discShown = true;
        guitest::ClickButton(disc, wxID_CANCEL);
    });
    // Blocks while the disc dialog is open and returns false once the queued function has
    // cancelled it.
    EXPECT_FALSE(lookup->ImportAfterScan(album, tracks, false, nullptr, side));
    EXPECT_TRUE(discShown);
    EXPECT_EQ(album.albumTitle, L"Mine");
    // The cover the import loads first goes again with the rest.
    EXPECT_TRUE(album.cover.IsEmpty());
    EXPECT_EQ(tracks.GetCount(), count);
    // Covers both calls: neither the import without an album nor the cancelled one put a question
    // to the user.
    EXPECT_TRUE(prompter.asked.empty());
}

TEST_F(LookupDialogs, SettingsFromTheSearchAreSavedAndOpenTheCriteria) {
    CDiscogsSearchDlg dialog(Client(), settings);
    const int result = guitest::RunModal(dialog, [&] {
        EXPECT_FALSE(dialog.FindWindow(CDiscogsSearchDlg::Artist)->IsEnabled());
        wxTheApp->CallAfter([&] {
            auto *options = WaitForModal<CWebImportOptionsDlg>();
            ASSERT_NE(options, nullptr);
            Type(options, CWebImportOptionsDlg::Token, L"new-token");
            guitest::ClickButton(options, wxID_OK);
        });
        guitest::ClickButton(&dialog, CDiscogsSearchDlg::Settings);
        // The search window writes the accepted settings back into the object it was given, and at
        // once: the criteria open while the window is still up.
        EXPECT_EQ(settings.DiscogsToken, L"new-token");
        EXPECT_TRUE(dialog.FindWindow(CDiscogsSearchDlg::Artist)->IsEnabled());
        // With a token and nothing typed, Search is grey and the note says what it waits for.
        EXPECT_FALSE(dialog.FindWindow(CDiscogsSearchDlg::Search)->IsEnabled());
        EXPECT_TRUE(dialog.GetNote().Contains(L"Fill in a field")) << dialog.GetNote();
        Type(&dialog, CDiscogsSearchDlg::Artist, L"Someone");
        EXPECT_TRUE(dialog.FindWindow(CDiscogsSearchDlg::Search)->IsEnabled());
        EXPECT_EQ(dialog.GetNote(), L"");
        guitest::SaveScreenshot(&dialog, "web-search-with-token");
    });
    // The search ends as cancelled, which doesn't undo the token: it was taken over when the
    // settings dialog closed with OK.
    EXPECT_EQ(result, wxID_CANCEL);
}
