// The Tracks commands' dialogs in the main window: titles given through the track properties, then
// "Re-Scan Tracks..." driven through its dialog's controls, and what the track list, the Tracks menu and
// the Gapless item show afterwards.
#include "app/base/CommandTables.h"
#include "app/dialogs/AlbumLookup.h"
#include "app/dialogs/CDiscogsSearchDlg.h"
#include "app/dialogs/CTrackDlg.h"
#include "app/dialogs/CTrackPropertiesDlg.h"
#include "document/TrackList.h"
#include "settings/ScanOptions.h"
#include "settings/WebImportOptions.h"
#include "tests/app/ShellWindowFixture.h"
#include "tests/app/dialogs/DialogDriver.h"
#include "tests/support/LittleEndian.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaveWriter.h"

#include <cmath>
#include <numbers>
#include <random>

#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/modalhook.h>

namespace {

constexpr int kRate = 44100;

// Four pieces of six seconds, each a chord of its own that stops dead, between gaps of three seconds
// (two at the ends) of quiet hiss.
bool WriteFourPieces(const std::filesystem::path &path) {
    std::mt19937 random(5);
    std::normal_distribution<double> hiss(0.0, 20.0);
    std::vector<uint8_t> audio;
    const auto add = [&](double seconds, int piece) {
        for (int i = 0; i < int(seconds * kRate); ++i) {
            double v = hiss(random);
            if (piece >= 0) {
                const double t = double(i) / kRate, f = 196.0 * std::pow(2.0, piece * 3 / 12.0);
                v += 5000 * std::sin(2 * std::numbers::pi * f * t) +
                     2500 * std::sin(2 * std::numbers::pi * 1.5 * f * t);
            }
            const auto sample = static_cast<uint16_t>(int16_t(std::lround(std::clamp(v, -32768.0, 32767.0))));
            test_support::PutLe16(audio, sample);
            test_support::PutLe16(audio, sample);
        }
    };
    add(2, -1);
    for (int piece = 0; piece < 4; ++piece) {
        add(6, piece);
        add(piece < 3 ? 3 : 2, -1);
    }
    return test_support::WriteWaveFile(path, test_support::kWavePcm, 2, kRate, 16, audio);
}

// Closes the web search that the album match offers when no album is known, as a user who has none
// to look up would.
class SearchCancel : public wxModalDialogHook {
public:
    SearchCancel() { Register(); }
    int cancelled = 0;

protected:
    int Enter(wxDialog *dialog) override {
        if (!dynamic_cast<CDiscogsSearchDlg *>(dialog))
            return wxID_NONE;
        ++cancelled;
        return wxID_CANCEL;
    }
    void Exit(wxDialog *) override {}
};

class TrackCommandsTest : public guitest::ShellWindowTest {
protected:
    void SetUp() override {
        ShellWindowTest::SetUp();
        ScanOptions &scan = settings_->options.Settings.Scan;
        scan.SplitTracks = true;
        scan.WebImport = false;
        scan.ScanDialog = false;
        // Nothing listens there: the album match never reaches the real service.
        doc_->SetAlbumLookup(std::make_unique<AlbumLookup>(settings_->options.WebImport,
                                                           "https://127.0.0.1:9", "https://127.0.0.1:9"));
        ASSERT_TRUE(WriteFourPieces(folder_ / "side.wav"));
    }
    CPellar3Doc &Doc() { return doc_->GetDoc(); }
    const CTrackArray &Tracks() { return Doc().GetTrackList().Tracks(); }
    void Command(int id) {
        wxCommandEvent event(wxEVT_MENU, WxIdOf(id));
        event.SetEventObject(frame_);
        frame_->GetEventHandler()->ProcessEvent(event);
        guitest::Pump();
    }
    // Opens the side, scanned with the gapless setting given.
    void OpenScanned(bool gapless) {
        settings_->options.Settings.Scan.Gapless = gapless;
        Doc().SetModifiedFlag(false);
        ASSERT_TRUE(OpenStartFile(*doc_, (folder_ / "side.wav").wstring()));
        guitest::Pump();
        ASSERT_EQ(Tracks().GetCount(), 5);
        ASSERT_EQ(Tracks().IsGapless(), gapless);
    }
    // The first two tracks titled in Track Properties; its OK gives the whole side track 1's title.
    void TitleTheFirstTwo() {
        bool done = false;
        frame_->CallAfter([&] {
            auto *dialog = guitest::WaitForModal<CTrackPropertiesDlg>();
            if (!dialog)
                return;
            dialog->GetList()->SetItem(0, 2, L"Erste");
            dialog->GetList()->SetItem(1, 2, L"Zweite");
            guitest::ClickButton(dialog, wxID_OK);
            done = true;
        });
        Command(cmd::Properties);
        ASSERT_TRUE(done);
        ASSERT_EQ(Tracks()[0].title, L"Erste");
        ASSERT_EQ(Tracks()[2].title, L"Zweite");
    }
    // "Re-Scan Tracks...": Auto-Detect, the gapless box set as given, Scan.
    void RescanThroughTheDialog(bool gapless, const std::string &screenshot) {
        bool done = false;
        frame_->CallAfter([&] {
            auto *dialog = guitest::WaitForModal<CTrackDlg>();
            if (!dialog)
                return;
            guitest::Choose(dialog, CTrackDlg::AutoDetect);
            auto *box = guitest::Control<wxCheckBox>(dialog, CTrackDlg::Gapless);
            if (!box)
                return;
            box->SetValue(gapless);
            wxCommandEvent tick(wxEVT_CHECKBOX, CTrackDlg::Gapless);
            tick.SetEventObject(box);
            tick.SetInt(gapless ? 1 : 0);
            box->GetEventHandler()->ProcessEvent(tick);
            guitest::SaveScreenshot(dialog, screenshot);
            guitest::ClickButton(dialog, wxID_OK);
            done = true;
        });
        Command(cmd::ReScanTracks);
        ASSERT_TRUE(done);
    }
    bool Joined() {
        for (int i = 1; i + 1 < Tracks().GetCount(); ++i)
            if (Tracks()[i].end != Tracks()[i + 1].start)
                return false;
        return true;
    }
    bool GaplessTicked() {
        frame_->GetMenuBar()->UpdateMenus();
        wxMenuItem *item = frame_->GetMenuBar()->FindItem(WxIdOf(cmd::Gapless));
        return item && item->IsChecked();
    }

    test_support::TempFolder folder_{"quorvane-trackcommands"};
};

} // namespace

// The box of the re-scan dialog reaches the tracks: ticked on a side scanned with gaps (and cleared on
// one scanned gapless), the track list, the Tracks menu's Gapless item and the saved scan setting all
// follow it, and the Gapless item's first click converts the boundaries. The tracks found are new:
// none takes the title that the properties gave the whole side.
TEST_F(TrackCommandsTest, RescanTracksTakesTheGaplessBoxAndMakesUntitledTracks) {
    for (bool scannedGapless : {false, true}) {
        SCOPED_TRACE(scannedGapless ? "scanned gapless" : "scanned gapped");
        const bool ticked = !scannedGapless;
        ASSERT_NO_FATAL_FAILURE(OpenScanned(scannedGapless));
        ASSERT_NO_FATAL_FAILURE(TitleTheFirstTwo());
        SearchCancel search;
        ASSERT_NO_FATAL_FAILURE(
            RescanThroughTheDialog(ticked, ticked ? "rescan-tracks-gapless" : "rescan-tracks"));
        EXPECT_EQ(search.cancelled, 1);

        ASSERT_EQ(Tracks().GetCount(), 5);
        EXPECT_EQ(Doc().GetTrackList().IsGapless(), ticked);
        EXPECT_EQ(Tracks().IsGapless(), ticked);
        EXPECT_EQ(Joined(), ticked);
        EXPECT_EQ(GaplessTicked(), ticked);
        EXPECT_EQ(settings_->options.Settings.Scan.Gapless, ticked);
        for (int i = 1; i <= 4; ++i) {
            EXPECT_EQ(Tracks()[i].title, L"???") << i;
            wxMenuItem *item = frame_->GetMenuBar()->FindItem(WxIdOf(TrackList::MenuFirstId + i));
            ASSERT_NE(item, nullptr) << i;
            EXPECT_EQ(item->GetItemLabelText().Find(L"Erste"), wxNOT_FOUND) << item->GetItemLabelText();
        }

        Command(cmd::Gapless);
        EXPECT_EQ(Doc().GetTrackList().IsGapless(), !ticked);
        EXPECT_EQ(Joined(), !ticked);
        EXPECT_EQ(GaplessTicked(), !ticked);
        guitest::SaveScreenshot(frame_, ticked ? "main-window-rescanned-gapless" : "main-window-rescanned");
    }
}
