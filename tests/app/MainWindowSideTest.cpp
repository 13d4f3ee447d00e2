// The main window as a new user meets it in the first minutes: a side of three pieces with clicks is
// opened, scanned, listed, played, selected, zoomed, cut and saved through the window's own controls
// (posted commands, simulated mouse and keys), and what the window shows afterwards is checked.
#include "app/ApplicationCommands.h"
#include "app/base/CommandTables.h"
#include "app/base/DisplayClock.h"
#include "app/controls/CQuorvBar.h"
#include "app/controls/CScaleButton.h"
#include "app/dialogs/AlbumLookup.h"
#include "app/dialogs/AmplifyDlg.h"
#include "app/dialogs/CCutDlg.h"
#include "app/dialogs/CDiscogsSearchDlg.h"
#include "app/dialogs/CFilterDlg.h"
#include "app/dialogs/CImportDiscDlg.h"
#include "app/dialogs/COptionsDlg.h"
#include "app/dialogs/CSaveModifiedDlg.h"
#include "app/dialogs/CSaveTracksDlg.h"
#include "app/dialogs/CSortableListCtrl.h"
#include "app/dialogs/CTrackPropertiesDlg.h"
#include "app/frame/CChildFrame.h"
#include "app/progress/CProgressDlg.h"
#include "app/progress/CTaskListCtrl.h"
#include "app/progress/ProgressPump.h"
#include "app/views/CClickList.h"
#include "app/views/CClickView.h"
#include "app/views/CPellar3View.h"
#include "document/BatchRunner.h"
#include "document/FilterRunner.h"
#include "document/ProcessingState.h"
#include "foundation/Progress.h"
#include "platform/audio/FakeAudioBackend.h"
#include "platform/audio/PortAudioBackend.h"
#include "settings/FilterOptions.h"
#include "settings/OutputOptions.h"
#include "settings/WebImportOptions.h"
#include "tests/app/dialogs/DialogDriver.h"
#include "tests/app/progress/ScreenFilm.h"
#include "tests/app/views/ClickViewFixture.h"
#include "tests/audio/metadata/TestSupport.h"
#include "tests/support/AlbumService.h"
#include "tests/support/AlsaNullConfig.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaveWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <set>

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/time.h>
#include <wx/timer.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <gtk/gtk.h>

namespace {

constexpr int kRate = 44100;

// Three pieces of four seconds (or as given) between two-second gaps of hiss, each with a click every
// 0.9 s.
bool WriteSide(const std::filesystem::path &path, int pieceSeconds = 4) {
    std::mt19937 random(11);
    std::normal_distribution<double> hiss(0.0, 8.0);
    std::vector<uint8_t> audio;
    const int gap = 2 * kRate, piece = pieceSeconds * kRate;
    const int frames = 4 * gap + 3 * piece;
    audio.reserve(size_t(frames) * 4);
    for (int i = 0; i < frames; ++i) {
        const int cycle = i - gap;
        const bool inPiece = cycle >= 0 && cycle % (gap + piece) < piece && cycle / (gap + piece) < 3;
        double v = hiss(random);
        if (inPiece) {
            const int into = cycle % (gap + piece);
            const double f = 220.0 * (1 + cycle / (gap + piece));
            v += 6000.0 * std::sin(2 * M_PI * f * i / kRate) + 2000.0 * std::sin(2 * M_PI * 61.0 * i / kRate);
            if (into % 39690 >= 9000 && into % 39690 < 9004)
                v += (i % 2 ? -1 : 1) * 22000.0;
        }
        const auto sample = static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
        for (int channel = 0; channel < 2; ++channel)
            test_support::PutLe16(audio, static_cast<uint16_t>(sample));
    }
    return test_support::WriteWaveFile(path, test_support::kWavePcm, 2, kRate, 16, audio);
}

// Answers every modal dialog that comes up (the answer may depend on the dialog) and keeps their
// titles in order.
class DialogAnswerer {
public:
    explicit DialogAnswerer(std::function<int(wxDialog &)> answer) : answer_(std::move(answer)) {
        timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent &) {
            // The innermost dialog is the one made last.
            for (auto it = wxTopLevelWindows.rbegin(); it != wxTopLevelWindows.rend(); ++it) {
                auto *dialog = dynamic_cast<wxDialog *>(*it);
                if (dialog && dialog->IsShown() && dialog->IsModal()) {
                    const int answer = answer_(*dialog);
                    // wxID_NONE: the answer does something inside the dialog first.
                    if (answer != wxID_NONE) {
                        titles.push_back(dialog->GetTitle());
                        dialog->EndModal(answer);
                    }
                    return;
                }
            }
        });
        timer_.Start(50);
    }
    std::vector<wxString> titles;

private:
    std::function<int(wxDialog &)> answer_;
    wxTimer timer_;
};

class SideTest : public guitest::ClickViewTest {
protected:
    void OpenSide(const std::string &name = "side.wav") {
        path_ = folder_ / name;
        ASSERT_TRUE(WriteSide(path_));
        ASSERT_TRUE(OpenStartFile(*doc_, path_.wstring()));
        guitest::Pump();
        view_ = frame_->GetClickView();
        list_ = frame_->GetClickList();
        ASSERT_NE(view_, nullptr);
        ASSERT_NE(list_, nullptr);
        // The three pieces as tracks, split in their gaps, and the side's start current as after loading.
        if (Doc().GetTrackList().Tracks().GetCount() < 4) {
            Doc().RebuildTrackList();
            ASSERT_TRUE(Doc().SplitTrackAt(int64_t(kRate) * 4 * 7));
            ASSERT_TRUE(Doc().SplitTrackAt(int64_t(kRate) * 4 * 13));
            Doc().RebuildTrackMarkers();
            ClickArray &clicks = Doc().GetRecords().Clicks();
            for (int i = 1; i + 1 < clicks.GetCount(); ++i)
                if (clicks[i].width == -2) {
                    Doc().GoToClick(i);
                    break;
                }
            guitest::Pump();
        }
        ASSERT_EQ(Doc().GetTrackList().Tracks().GetCount(), 4);
    }
    CPellar3Doc &Doc() { return doc_->GetDoc(); }
    // The treble lift alone, applied to the side.
    void FilterWithTrebleLift() {
        FilterOptions &filters = settings_->options.Settings.Filter;
        filters.RumbleEnabled = filters.HissEnabled = filters.HumEnabled = false;
        filters.GraphicEnabled = filters.EqEnabled = false;
        filters.TrebleEnabled = true;
        filters.Treble = 2;
        ASSERT_EQ(Doc().ApplyFilters(FilterRunner::FilterModeReplace), 1);
        ASSERT_TRUE(Doc().GetFilterState().IsFiltered());
        guitest::Pump();
    }
    void FilterWithHissAndRumble() {
        FilterOptions &filters = settings_->options.Settings.Filter;
        filters.HumEnabled = filters.TrebleEnabled = false;
        filters.GraphicEnabled = filters.EqEnabled = false;
        filters.HissEnabled = filters.RumbleEnabled = true;
        ASSERT_EQ(Doc().ApplyFilters(FilterRunner::FilterModeReplace), 1);
        ASSERT_TRUE(Doc().GetFilterState().IsFiltered());
        guitest::Pump();
    }
    // The album service on loopback answers a search with release 249504, three songs on side A and a
    // cover; the scan of an opened side imports from it.
    void ServeTheAlbum(test_support::AlbumService &service) {
        service.api.Answer("/database/search", 200,
                           R"({"results": [{"id": 249504, "title": "Test Album"}]})");
        service.api.Answer(
            "/releases/249504", 200,
            test_support::MakeReleaseJson(249504, test_support::SideTracks(3, ""), service.ImageOrigin()));
        const test_support::Bytes png = metadata_test::MakePng(8, 4);
        service.images.Answer("/img/1.png", 200, std::string(png.begin(), png.end()), "image/png");
        settings_->options.WebImport.DiscogsToken = L"token";
        settings_->options.Settings.Scan.SplitTracks = true;
        settings_->options.Settings.Scan.WebImport = true;
        doc_->SetAlbumLookup(
            std::make_unique<AlbumLookup>(settings_->options.WebImport, service.ApiOrigin()));
        // Split the longest tracks until the album's count is reached.
        prompter_.fallback = IDYES;
    }
    // Opens side.wav as the user does: its scan ends with the album import.
    void OpenImportingTheAlbum() {
        path_ = folder_ / "side.wav";
        ASSERT_TRUE(WriteSide(path_));
        ASSERT_TRUE(OpenStartFile(*doc_, path_.wstring()));
        guitest::Pump();
    }
    void Command(int id) {
        wxCommandEvent event(wxEVT_MENU, WxIdOf(id));
        event.SetEventObject(frame_);
        frame_->GetEventHandler()->ProcessEvent(event);
        guitest::Pump();
    }
    wxString Readout() const { return frame_->GetControlBar()->cursor->GetValue(); }
    // The time the list shows in a row, without its sign blank and magnitude.
    wxString RowTime(int row) const {
        wxString text(list_->GetModel()->GetText(row));
        return text.Strip(wxString::both).BeforeFirst(L' ');
    }
    // The current record's time as the list counts it.
    wxString CurrentTime() {
        const Click *current = Doc().GetSelection().Current().get();
        return current ? wxString(display_clock::Format(Doc().FileToSplicedPosition(current->position) -
                                                            display_clock::Origin(Doc()),
                                                        kRate, false))
                       : wxString();
    }
    int SelectedRow() const {
        const std::vector<int> rows = list_->GetSelectedRows();
        return rows.empty() ? -1 : rows.front();
    }
    // The row of the first listed correction (with a magnitude) after a position.
    int CorrectionRowAfter(int64_t position) const {
        for (int row = 0; row < list_->GetItemCount(); ++row) {
            const Click *click = list_->GetModel()->GetRecord(row);
            if (click && click->type >= 0 && click->width >= 0 && click->position > position)
                return row;
        }
        return -1;
    }
    void RealKey(int key, int modifiers = wxMOD_NONE) {
        wxUIActionSimulator sim;
        sim.Char(key, modifiers);
        guitest::Pump();
    }
    CClickList *list_ = nullptr;
};

// A machine without a sound card: the sound card back end lists no output device at all.
class NoSoundDeviceTest : public SideTest {
protected:
    void SetUp() override {
        ApplicationCommands::SetAudioBackend(backend_);
        SideTest::SetUp();
    }
    void TearDown() override {
        SideTest::TearDown();
        ApplicationCommands::SetAudioBackend(nullptr);
    }
    // Play, Open again, Save and Exit, as a new user would: the missing device is reported once.
    void PlayOpenSaveAndExit() {
        OpenSide();
        view_->SetAudioBackend(nullptr);
        const auto noDevice = [this] {
            int n = 0;
            for (const auto &q : prompter_.asked)
                n += q.text == L"There is no such sound device.";
            return n;
        };
        // Play the track from its start (P), as a new user would first.
        Command(cmd::PlayFromStart);
        EXPECT_FALSE(view_->IsPlaying());
        EXPECT_EQ(noDevice(), 1);

        // Open again (as from the recent-file list), Save (cancelled in the save dialog), then Exit.
        DialogAnswerer cancel([](wxDialog &) { return wxID_CANCEL; });
        Doc().SetModifiedFlag(false);
        ASSERT_TRUE(doc_->OpenPath(path_.wstring()));
        guitest::Pump();
        Command(cmd::FileSave);
        ASSERT_TRUE(guitest::PumpUntil([&] { return !cancel.titles.empty(); }));
        guitest::Pump();
        EXPECT_EQ(noDevice(), 1);
        Doc().SetModifiedFlag(false);
        Command(cmd::Exit);
        EXPECT_TRUE(guitest::PumpUntil([] { return CMainFrame::Get() == nullptr; }));
        EXPECT_EQ(noDevice(), 1);
    }
    FakeAudioBackend none_;
    AudioBackend *backend_ = &none_;
};

// The same through PortAudio itself, as the program meets such a machine: ALSA offers only the cards
// in /dev/snd (its configuration cannot hide them), so where PortAudio still finds an output device
// the test has nothing to show.
class NoPortAudioDeviceTest : public NoSoundDeviceTest {
protected:
    void SetUp() override {
        alsa_ = std::make_unique<test_support::AlsaCardsOnlyConfig>();
        portAudio_ = std::make_unique<PortAudioBackend>();
        backend_ = portAudio_.get();
        NoSoundDeviceTest::SetUp();
    }
    void TearDown() override {
        NoSoundDeviceTest::TearDown();
        // PortAudio reads the devices once while it runs: the tests after this one start it afresh.
        portAudio_.reset();
        alsa_.reset();
    }
    std::unique_ptr<test_support::AlsaCardsOnlyConfig> alsa_;
    std::unique_ptr<PortAudioBackend> portAudio_;
};

TEST_F(NoSoundDeviceTest, PlayOpenSaveAndExitShowTheMissingDeviceOnce) {
    ASSERT_TRUE(none_.ListDevices(AudioDirection::Output).empty());
    PlayOpenSaveAndExit();
}

TEST_F(NoPortAudioDeviceTest, PlayOpenSaveAndExitShowTheMissingDeviceOnce) {
    ASSERT_TRUE(portAudio_->IsAvailable());
    if (!portAudio_->ListDevices(AudioDirection::Output).empty())
        GTEST_SKIP() << "PortAudio finds an output device on this machine";
    PlayOpenSaveAndExit();
}

// What the save's progress dialog showed each time it handled events.
struct ProgressSeen {
    int value, range, row;
    std::wstring bold, detail, percent;
    // The detail line's text fits the line: nothing of it is cut off.
    bool detailFits;
};

// The track number in "Saving File 03 Unknown Title.wav" (0 for another text).
int TrackInDetail(const std::wstring &detail) {
    const std::wstring prefix = L"Saving File ";
    if (detail.rfind(prefix, 0) != 0 || detail.size() < prefix.size() + 2)
        return 0;
    return std::stoi(detail.substr(prefix.size(), 2));
}

// Installs a pump that hands what the progress dialog shows to `seen` (and then pumps as the program
// does), and a clock under which every position is shown; both go again at the end of the scope.
class ProgressWatch {
public:
    ProgressWatch(CMainFrame &frame, std::function<void(CProgressDlg &)> seen) {
        SetProgressClock(guitest::SteppingClock());
        SetProgressMessagePump([&frame, seen = std::move(seen)] {
            ProgressPump::Pump();
            if (auto *dialog = dynamic_cast<CProgressDlg *>(frame.GetModelessDialog());
                dialog && dialog->GetTaskList())
                seen(*dialog);
        });
    }
    ~ProgressWatch() {
        ProgressPump::Install();
        SetProgressClock({});
    }
    ProgressWatch(const ProgressWatch &) = delete;
    ProgressWatch &operator=(const ProgressWatch &) = delete;
};

TEST_F(SideTest, SavingSixTracksRunsOneBarToTheEndAndBoldsTheTrackBeingWritten) {
    OpenSide();
    // Six tracks, one more than the dialog's task rows.
    for (int seconds : {4, 10, 16})
        ASSERT_TRUE(Doc().SplitTrackAt(int64_t(kRate) * 4 * seconds));
    Doc().RebuildTrackMarkers();
    ASSERT_EQ(Doc().GetTrackList().Tracks().GetCount(), 7);
    Doc().SetModifiedFlag(false);
    const std::filesystem::path out = folder_ / "out";

    std::vector<ProgressSeen> seen;
    bool shot = false;
    ProgressWatch watch(*frame_, [&](CProgressDlg &dialog) {
        const CTaskListCtrl &tasks = *dialog.GetTaskList();
        wxStaticText *detail = XRCCTRL(dialog, "1424", wxStaticText);
        const ProgressSeen now{dialog.GetBar()->GetValue(),
                               dialog.GetBar()->GetRange(),
                               tasks.GetCurrentRow(),
                               tasks.GetName(tasks.GetCurrentRow()),
                               dialog.GetDetailText(),
                               dialog.GetPercentText(),
                               detail && detail->IsShown() &&
                                   detail->GetTextExtent(detail->GetLabelText()).GetWidth() <=
                                       detail->GetClientSize().GetWidth()};
        seen.push_back(now);
        // The sixth track's row lies beyond the five the list draws: the list has moved on with it.
        if (!shot && TrackInDetail(now.detail) == 6) {
            shot = true;
            guitest::SaveScreenshot(&dialog, "progress-saving-tracks");
        }
    });
    DialogAnswerer answer([&](wxDialog &dialog) {
        if (auto *save = dynamic_cast<CSaveTracksDlg *>(&dialog)) {
            save->SetOutputFolder(out.wstring());
            guitest::Control<wxComboBox>(save, CSaveTracksDlg::NamingBox)->SetValue(L"# Title");
            guitest::ClickButton(save, wxID_OK);
            return wxID_NONE;
        }
        return wxID_OK;
    });
    Command(cmd::FileSave);
    ASSERT_TRUE(guitest::PumpUntil([&] { return !answer.titles.empty() || !seen.empty(); }));
    guitest::Pump();

    std::set<std::wstring> written;
    for (const auto &entry : std::filesystem::directory_iterator(out))
        if (entry.path().extension() == ".wav")
            written.insert(entry.path().filename().wstring());
    EXPECT_EQ(written.size(), 6u);
    // One bar for the whole save: it never goes back, every track moves it, and it ends full.
    ASSERT_FALSE(seen.empty());
    std::vector<int> tracksSeen;
    for (size_t i = 0; i < seen.size(); ++i) {
        const ProgressSeen &s = seen[i];
        SCOPED_TRACE(s.detail);
        EXPECT_EQ(s.range, seen.front().range);
        if (i > 0) {
            EXPECT_GE(s.value, seen[i - 1].value) << "at " << i;
        }
        const int track = TrackInDetail(s.detail);
        if (track == 0)
            continue;
        // Whenever a track's file is written, the bold task names that track, on a row the list draws,
        // and the name of the file written is there to read in full.
        EXPECT_EQ(s.bold, L"Saving track " + std::to_wstring(track));
        EXPECT_GE(s.row, 0);
        EXPECT_LT(s.row, CTaskListCtrl::kRowCount);
        EXPECT_EQ(written.count(s.detail.substr(std::wstring(L"Saving File ").size())), 1u);
        EXPECT_TRUE(s.detailFits);
        if (tracksSeen.empty() || tracksSeen.back() != track)
            tracksSeen.push_back(track);
    }
    EXPECT_EQ(tracksSeen, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    // The bar moved while the tracks were written, not only at their ends.
    std::set<int> values;
    for (const ProgressSeen &s : seen)
        values.insert(s.value);
    EXPECT_GT(values.size(), 12u);
    EXPECT_EQ(seen.back().value, seen.back().range);
    EXPECT_EQ(seen.back().percent, L"100%");
    EXPECT_TRUE(shot);
}

// The save dialog answered with FLAC files named "# Title" in the folder; any other dialog with
// otherwise.
int SaveAsFlacInto(wxDialog &dialog, const std::filesystem::path &folder, int otherwise) {
    auto *save = dynamic_cast<CSaveTracksDlg *>(&dialog);
    if (!save)
        return otherwise;
    save->SetOutputFolder(folder.wstring());
    guitest::Choose(save, CSaveTracksDlg::Flac);
    guitest::Control<wxComboBox>(save, CSaveTracksDlg::NamingBox)->SetValue(L"# Title");
    guitest::ClickButton(save, wxID_OK);
    return wxID_NONE;
}

// What the progress window showed each time it was drawn on the screen, and how many of the save's
// files had been begun by then.
class DrawnProgress : public wxEventFilter {
public:
    struct Drawn {
        int value, range;
        std::wstring bold, percent, title;
        size_t filesBegun;
        // When it was drawn (ms).
        wxLongLong at;
    };

    explicit DrawnProgress(std::filesystem::path out) : out_(std::move(out)) {
        wxEvtHandler::AddFilter(this);
    }
    ~DrawnProgress() override { wxEvtHandler::RemoveFilter(this); }
    DrawnProgress(const DrawnProgress &) = delete;
    DrawnProgress &operator=(const DrawnProgress &) = delete;

    int FilterEvent(wxEvent &event) override {
        // A window that goes is hidden at once (and deleted later).
        if (event.GetEventType() == wxEVT_SHOW) {
            auto *dialog = dynamic_cast<CProgressDlg *>(event.GetEventObject());
            if (dialog && !static_cast<wxShowEvent &>(event).IsShown())
                closed[dialog->GetTitle().ToStdWstring()] = wxGetLocalTimeMillis();
            return Event_Skip;
        }
        if (event.GetEventType() != wxEVT_PAINT)
            return Event_Skip;
        auto *dialog = dynamic_cast<CProgressDlg *>(event.GetEventObject());
        if (auto *list = dynamic_cast<CTaskListCtrl *>(event.GetEventObject()))
            dialog = dynamic_cast<CProgressDlg *>(list->GetParent());
        if (!dialog || !dialog->GetTaskList())
            return Event_Skip;
        const CTaskListCtrl &tasks = *dialog->GetTaskList();
        size_t files = 0;
        std::error_code ec;
        for (const auto &entry : std::filesystem::directory_iterator(out_, ec))
            files += entry.path().extension() == ".flac";
        drawn.push_back({dialog->GetBar()->GetValue(), dialog->GetBar()->GetRange(),
                         tasks.GetName(tasks.GetCurrentRow()), dialog->GetPercentText(),
                         dialog->GetTitle().ToStdWstring(), files, wxGetLocalTimeMillis()});
        return Event_Skip;
    }

    std::vector<Drawn> drawn;
    // When each window (by its title) went (ms).
    std::map<std::wstring, wxLongLong> closed;

private:
    std::filesystem::path out_;
};

// A quick save, on the program's own clock: the window is on the screen before the first file is
// begun, it is drawn with each track as that track starts, its bar standing at least at the end of
// the tracks before it, and it is drawn full before it goes.
TEST_F(SideTest, AQuickSaveShowsItsWindowAtOnceAndItsBarFollowsTheTracksToTheEnd) {
    OpenSide();
    for (int seconds : {4, 10, 16})
        ASSERT_TRUE(Doc().SplitTrackAt(int64_t(kRate) * 4 * seconds));
    Doc().RebuildTrackMarkers();
    const CTrackArray &tracks = Doc().GetTrackList().Tracks();
    ASSERT_EQ(tracks.GetCount(), 7);
    Doc().SetModifiedFlag(false);
    const std::filesystem::path out = folder_ / "out";
    std::filesystem::create_directories(out);

    DrawnProgress watch(out);
    DialogAnswerer answer([&](wxDialog &dialog) { return SaveAsFlacInto(dialog, out, wxID_OK); });
    // The save runs to its end inside the command.
    Command(cmd::FileSave);
    guitest::Pump();
    size_t written = 0;
    for (const auto &entry : std::filesystem::directory_iterator(out))
        written += entry.path().extension() == ".flac";
    ASSERT_EQ(written, 6u);

    const std::vector<DrawnProgress::Drawn> &drawn = watch.drawn;
    ASSERT_FALSE(drawn.empty()) << "the progress window was never drawn";
    EXPECT_EQ(drawn.front().filesBegun, 0u) << "drawn only after the save had begun";
    // Where each track's share of the bar begins: the lengths of the tracks before it.
    int64_t total = 0;
    std::vector<int64_t> before;
    for (int t = 1; t <= 6; ++t) {
        before.push_back(total);
        total += tracks[t].end - tracks[t].start;
    }
    before.push_back(total);
    for (int t = 1; t <= 6; ++t) {
        SCOPED_TRACE(t);
        // Drawn with the track as its task and the bar within the track's share (one gauge step of
        // rounding).
        const std::wstring name = L"Saving track " + std::to_wstring(t);
        const auto within = [&](const DrawnProgress::Drawn &d) {
            const double at = double(d.value) / d.range;
            return d.bold == name && at * total + total / double(d.range) >= double(before[size_t(t - 1)]) &&
                   at * total <= double(before[size_t(t)]) + total / double(d.range);
        };
        EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), within));
    }
    EXPECT_EQ(drawn.back().value, drawn.back().range);
    EXPECT_EQ(drawn.back().percent, L"100%");
}

// "Amplify..." answered with 50 %, any other dialog with OK.
int AmplifyToHalf(wxDialog &dialog) {
    if (dialog.GetTitle() == L"Amplify") {
        guitest::Control<wxTextCtrl>(&dialog, AmplifyDlg::NewGain)->SetValue(L"50");
        guitest::ClickButton(&dialog, wxID_OK);
        return wxID_NONE;
    }
    return wxID_OK;
}

// Normalise over filters (with the peak searched first) and both saves: each progress window is first
// drawn with its task in the list and the percent as it runs on ("0%"), never as an empty frame, and
// last drawn with the bar full, a frame that stays on the screen long enough to be seen before the
// window goes.
TEST_F(SideTest, AProgressWindowIsFirstDrawnWithItsTaskAndLastWithItsEnd) {
    struct Window {
        const wchar_t *title;
        const wchar_t *task;
    };
    enum Filters { None, TrebleLift, HissAndRumble };
    struct Case {
        int command;
        Filters filters;
        std::vector<Window> windows;
    };
    const std::vector<Window> normalising = {{L"Finding Maximum Sample", LevelControl::kFindPeakTask},
                                             {L"Normalising Volume", L"Changing the level by"}};
    const Case cases[] = {{cmd::Normalise, TrebleLift, normalising},
                          {cmd::Normalise, HissAndRumble, normalising},
                          {cmd::FileSave, None, {{L"Saving tracks", L"Saving track 1"}}},
                          {cmd::SaveAndClose, None, {{L"Saving tracks", L"Saving track 1"}}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " filters " << c.filters);
        OpenSide();
        if (c.filters == TrebleLift) {
            ASSERT_NO_FATAL_FAILURE(FilterWithTrebleLift());
        } else if (c.filters == HissAndRumble) {
            ASSERT_NO_FATAL_FAILURE(FilterWithHissAndRumble());
        }
        Doc().SetModifiedFlag(false);
        const std::filesystem::path out = folder_ / "out";
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        // On the program's own clock and pump, as the user sees it.
        DrawnProgress watch(out);
        DialogAnswerer answer([&](wxDialog &dialog) {
            return dynamic_cast<CSaveTracksDlg *>(&dialog) ? SaveAsFlacInto(dialog, out, wxID_OK)
                                                           : AmplifyToHalf(dialog);
        });
        Command(c.command);
        guitest::Pump();
        for (const Window &w : c.windows) {
            SCOPED_TRACE(wxString(w.title));
            std::vector<DrawnProgress::Drawn> drawn;
            for (const DrawnProgress::Drawn &d : watch.drawn)
                if (d.title == w.title)
                    drawn.push_back(d);
            ASSERT_FALSE(drawn.empty()) << "the progress window was never drawn";
            EXPECT_EQ(drawn.front().bold.rfind(w.task, 0), 0u) << wxString(drawn.front().bold);
            EXPECT_EQ(drawn.front().percent, L"0%");
            EXPECT_EQ(drawn.back().value, drawn.back().range);
            EXPECT_EQ(drawn.back().percent, L"100%");
            ASSERT_EQ(watch.closed.count(w.title), 1u) << "the window never went";
            EXPECT_GE((watch.closed[w.title] - drawn.back().at).ToLong(), 100)
                << "the last frame went as soon as it was drawn";
        }
    }
}

// Every progress window that runs several steps, on the program's own clock: its last frame on the
// screen shows the bar full, however the last positions of its last step fell between refreshes.
TEST_F(SideTest, AProgressWindowOfSeveralStepsIsLastDrawnWithItsBarFull) {
    enum Setup { Plain, Filtered, Block, Resampled };
    struct Case {
        const char *name;
        Setup setup;
        // The command, or 0 for the filters applied through the document.
        int command;
        const wchar_t *window;
    };
    const Case cases[] = {
        {"hiss and rumble", Plain, 0, L"Applying Filters"},
        {"treble lift replacing hiss and rumble", Filtered, 0, L"Applying Filters"},
        {"normalise over filters", Filtered, cmd::Normalise, L"Normalising Volume"},
        {"declick over a selection", Block, cmd::BlockReScan, L"Re-Scanning Block"},
        {"resampled save", Resampled, cmd::FileSave, L"Saving tracks"},
        {"re-scan all", Plain, cmd::ReScanAll, L"Scanning "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OpenSide();
        const std::filesystem::path out = folder_ / "out";
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        OutputOptions &output = settings_->options.Settings.Output;
        output.Resample.Enabled = c.setup == Resampled;
        output.Resample.Rate = 48000;
        if (c.setup == Filtered) {
            ASSERT_NO_FATAL_FAILURE(FilterWithHissAndRumble());
        } else if (c.setup == Block) {
            Doc().SetBlock(int64_t(kRate) * 4 * 3, int64_t(kRate) * 4 * 12);
            guitest::Pump();
            ASSERT_TRUE(Doc().GetSelection().HasBlock());
        }
        Doc().SetModifiedFlag(false);
        // "Re-Process?" and the like are answered yes.
        prompter_.fallback = IDYES;
        DrawnProgress watch(out);
        DialogAnswerer answer([&](wxDialog &dialog) {
            if (dynamic_cast<CSaveTracksDlg *>(&dialog))
                return SaveAsFlacInto(dialog, out, wxID_OK);
            return dialog.GetTitle() == L"Amplify" ? AmplifyToHalf(dialog) : int(wxID_OK);
        });
        if (c.command != 0) {
            Command(c.command);
        } else if (c.setup == Filtered) {
            ASSERT_NO_FATAL_FAILURE(FilterWithTrebleLift());
        } else {
            ASSERT_NO_FATAL_FAILURE(FilterWithHissAndRumble());
        }
        guitest::Pump();
        output.Resample.Enabled = false;
        std::vector<DrawnProgress::Drawn> drawn;
        for (const DrawnProgress::Drawn &d : watch.drawn)
            if (d.title == c.window)
                drawn.push_back(d);
        ASSERT_FALSE(drawn.empty()) << "the progress window was never drawn";
        EXPECT_EQ(drawn.back().value, drawn.back().range) << wxString(drawn.back().bold);
        EXPECT_EQ(drawn.back().percent, L"100%") << wxString(drawn.back().bold);
        ASSERT_EQ(watch.closed.count(c.window), 1u) << "the window never went";
        if (c.setup == Resampled) {
            size_t written = 0;
            for (const auto &entry : std::filesystem::directory_iterator(out))
                written += entry.path().extension() == ".flac";
            EXPECT_EQ(written, 3u);
        }
    }
}

// Watches the progress window with a given title: where its task list lies in it, whether it has been
// drawn, and each time the operation went on (its progress pumped) while the window was on the screen
// but not yet drawn, which leaves the display showing whatever lay beneath it.
class FirstFrameWatch : public wxEventFilter {
public:
    explicit FirstFrameWatch(std::string title) : title_(std::move(title)) {
        wxEvtHandler::AddFilter(this);
        SetProgressMessagePump([this] {
            ProgressPump::Pump();
            for (wxWindow *top : wxTopLevelWindows)
                if (auto *dialog = Watched(top);
                    dialog && !painted &&
                    gtk_widget_get_mapped(static_cast<GtkWidget *>(dialog->GetHandle())))
                    ++wentOnUndrawn;
        });
    }
    ~FirstFrameWatch() override {
        ProgressPump::Install();
        wxEvtHandler::RemoveFilter(this);
    }
    FirstFrameWatch(const FirstFrameWatch &) = delete;
    FirstFrameWatch &operator=(const FirstFrameWatch &) = delete;
    int FilterEvent(wxEvent &event) override {
        if (auto *dialog = Watched(event.GetEventObject()); dialog && event.GetEventType() == wxEVT_PAINT) {
            painted = true;
            list = dialog->GetTaskList()->GetRect();
        }
        return Event_Skip;
    }
    wxRect list;
    bool painted = false;
    int wentOnUndrawn = 0;

private:
    CProgressDlg *Watched(wxObject *object) const {
        auto *dialog = dynamic_cast<CProgressDlg *>(object);
        return dialog && dialog->GetTaskList() && dialog->GetTitle().utf8_string() == title_ ? dialog
                                                                                             : nullptr;
    }
    std::string title_;
};

// Filmed as the display shows it, under a window manager as on every desktop: Normalise over Hiss and
// Rumble and a FLAC save of nine tracks each draw their progress window as soon as it is on the screen,
// before the operation goes on, and every frame of it holds its task in the list, never an empty list.
TEST_F(SideTest, AProgressWindowIsFilmedWithItsTaskFromItsFirstFrame) {
    if (!ScreenFilm::UnderWindowManager())
        GTEST_SKIP() << "filmed only under a window manager, on a display of its own";
    struct Case {
        int command;
        bool filtered;
        std::string window;
        const char *screenshot;
    };
    const Case cases[] = {{cmd::Normalise, true, "Normalising Volume", "progress-first-frame-normalising"},
                          {cmd::FileSave, false, "Saving tracks", "progress-first-frame-saving"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.window);
        OpenSide();
        if (c.filtered) {
            ASSERT_NO_FATAL_FAILURE(FilterWithHissAndRumble());
        } else {
            for (int seconds : {3, 5, 9, 11, 15, 17})
                ASSERT_TRUE(Doc().SplitTrackAt(int64_t(kRate) * 4 * seconds));
            Doc().RebuildTrackMarkers();
            ASSERT_EQ(Doc().GetTrackList().Tracks().GetCount(), 10);
        }
        Doc().SetModifiedFlag(false);
        const std::filesystem::path out = folder_ / "out";
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        FirstFrameWatch watch(c.window);
        ScreenFilm film({c.window});
        DialogAnswerer answer([&](wxDialog &dialog) {
            return dynamic_cast<CSaveTracksDlg *>(&dialog) ? SaveAsFlacInto(dialog, out, wxID_OK)
                                                           : AmplifyToHalf(dialog);
        });
        Command(c.command);
        guitest::Pump();
        film.Stop();
        ASSERT_TRUE(film.Works());
        if (!c.filtered) {
            size_t written = 0;
            for (const auto &entry : std::filesystem::directory_iterator(out))
                written += entry.path().extension() == ".flac";
            EXPECT_EQ(written, 9u);
        }
        EXPECT_EQ(watch.wentOnUndrawn, 0) << "the operation went on with its window shown undrawn";
        const std::vector<ScreenFilm::Frame> frames = film.FramesOf(c.window);
        ASSERT_FALSE(frames.empty()) << "the window was never on the screen";
        ASSERT_FALSE(watch.list.IsEmpty());
        for (size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(ScreenFilm::Inked(frames[i].picture, watch.list))
                << "a frame with an empty task list";
        }
        // The first frames: what lay beneath until the program drew the window, then the window.
        for (size_t i = 0; i < std::min<size_t>(frames.size(), 3); ++i)
            ScreenFilm::Save(frames[i], c.screenshot + std::string("-") + std::to_string(i));
    }
}

// Where the bar of the progress window with a given title lies in the window's own pixels, as the
// display has them.
class BarWatch : public wxEventFilter {
public:
    explicit BarWatch(wxString title) : title_(std::move(title)) { wxEvtHandler::AddFilter(this); }
    ~BarWatch() override { wxEvtHandler::RemoveFilter(this); }
    BarWatch(const BarWatch &) = delete;
    BarWatch &operator=(const BarWatch &) = delete;
    int FilterEvent(wxEvent &event) override {
        auto *dialog = dynamic_cast<CProgressDlg *>(event.GetEventObject());
        if (event.GetEventType() == wxEVT_PAINT && dialog && dialog->GetBar() && dialog->GetTitle() == title_)
            if (GdkWindow *window = gtk_widget_get_window(static_cast<GtkWidget *>(dialog->GetHandle()))) {
                int x = 0, y = 0;
                gdk_window_get_origin(window, &x, &y);
                bar = wxRect(dialog->GetBar()->GetScreenPosition() - wxPoint(x, y),
                             dialog->GetBar()->GetSize());
            }
        return Event_Skip;
    }
    wxRect bar;

private:
    wxString title_;
};

// How far a column of one picture lies from a column of another, down the rows top..bottom: the largest
// colour distance of a pixel (the bar is a thin line somewhere in its window's rectangle).
int ColumnDistance(const wxImage &a, int xa, const wxImage &b, int xb, int top, int bottom) {
    int most = 0;
    for (int y = top; y <= bottom; ++y)
        most = std::max(most, std::abs(a.GetRed(xa, y) - b.GetRed(xb, y)) +
                                  std::abs(a.GetGreen(xa, y) - b.GetGreen(xb, y)) +
                                  std::abs(a.GetBlue(xa, y) - b.GetBlue(xb, y)));
    return most;
}

// Filmed as the display shows it, under a window manager: "Applying Filters" over a side of a few
// minutes, with Hiss and Rumble and with a treble lift over them, is last seen with its bar full, after
// frames with the bar part way.
TEST_F(SideTest, AProgressWindowIsFilmedEndingWithItsBarFull) {
    if (!ScreenFilm::UnderWindowManager())
        GTEST_SKIP() << "filmed only under a window manager, on a display of its own";
    const std::string window = "Applying Filters";
    wxImage partWay;
    for (bool treble : {false, true}) {
        SCOPED_TRACE(treble ? "treble lift over hiss and rumble" : "hiss and rumble");
        // A side of eight minutes: the bar is refreshed each 600 ms, and hiss and rumble over it must
        // outlast a refresh or two on a fast machine for the bar to be seen part way.
        path_ = folder_ / "long side.wav";
        ASSERT_TRUE(WriteSide(path_, 160));
        Doc().SetModifiedFlag(false);
        ASSERT_TRUE(OpenStartFile(*doc_, path_.wstring()));
        guitest::Pump();
        if (treble) {
            ASSERT_NO_FATAL_FAILURE(FilterWithHissAndRumble());
        }
        BarWatch watch(window);
        ScreenFilm film({window});
        if (treble) {
            ASSERT_NO_FATAL_FAILURE(FilterWithTrebleLift());
        } else {
            ASSERT_NO_FATAL_FAILURE(FilterWithHissAndRumble());
        }
        film.Stop();
        ASSERT_TRUE(film.Works());
        const std::vector<ScreenFilm::Frame> frames = film.FramesOf(window);
        ASSERT_FALSE(frames.empty()) << "the window was never on the screen";
        ASSERT_FALSE(watch.bar.IsEmpty());
        // The bar's two ends, a few pixels in.
        const int top = watch.bar.y, bottom = watch.bar.GetBottom();
        const int left = watch.bar.x + 4, right = watch.bar.GetRight() - 4;
        const auto fits = [&](const wxImage &picture) {
            return picture.GetWidth() > right && picture.GetHeight() > bottom;
        };
        // The end of a bar part way, from a frame that shows one (the treble lift alone may run too
        // quickly for one: the bar is the same as in the run before).
        for (const ScreenFilm::Frame &frame : frames)
            if (fits(frame.picture) &&
                ColumnDistance(frame.picture, left, frame.picture, right, top, bottom) > 120)
                partWay = frame.picture.Copy();
        ASSERT_TRUE(partWay.IsOk() && fits(partWay)) << "no frame showed the bar part way";
        const ScreenFilm::Frame &last = frames.back();
        ScreenFilm::Save(last, treble ? "progress-last-frame-treble" : "progress-last-frame-filters");
        ASSERT_TRUE(fits(last.picture));
        EXPECT_GT(ColumnDistance(last.picture, right, partWay, right, top, bottom), 120)
            << "the last frame shows the end of the bar empty";
        EXPECT_LT(ColumnDistance(last.picture, right, last.picture, left, top, bottom), 60)
            << "the last frame shows the bar's ends unlike";
    }
}

// Each time the main window is disabled, which progress windows were on the screen then.
class DisabledWatch {
public:
    explicit DisabledWatch(wxWindow &window) : widget_(window.GetHandle()) {
        handler_ =
            g_signal_connect(widget_, "state-flags-changed", G_CALLBACK(&DisabledWatch::Changed), this);
    }
    ~DisabledWatch() { g_signal_handler_disconnect(widget_, handler_); }
    DisabledWatch(const DisabledWatch &) = delete;
    DisabledWatch &operator=(const DisabledWatch &) = delete;

    // The titles of the progress windows shown at each disabling ("" for none).
    std::vector<wxString> disabled;

private:
    static void Changed(GtkWidget *widget, GtkStateFlags before, gpointer self) {
        const bool now = gtk_widget_get_state_flags(widget) & GTK_STATE_FLAG_INSENSITIVE;
        if (!now || (before & GTK_STATE_FLAG_INSENSITIVE))
            return;
        wxString shown;
        for (wxWindow *top : wxTopLevelWindows)
            if (auto *dialog = dynamic_cast<CProgressDlg *>(top); dialog && dialog->IsShown())
                shown += dialog->GetTitle();
        static_cast<DisabledWatch *>(self)->disabled.push_back(shown);
    }

    GtkWidget *widget_;
    gulong handler_ = 0;
};

// The program is held (its other windows disabled) only while a progress window is on the screen to
// say why: not by "Filters..." looking for a noise profile, which has no steps to show, nor by
// Normalise or a save before their windows appear.
TEST_F(SideTest, AProgressWindowOnTheScreenIsTheOnlyOneThatHoldsTheProgram) {
    OpenSide();
    ASSERT_EQ(Doc().GetFilterState().GetNoiseProfile(0).sourceStart, 0);
    const std::filesystem::path out = folder_ / "out";
    std::filesystem::create_directories(out);
    DisabledWatch watch(*frame_);
    DialogAnswerer answer([&](wxDialog &dialog) {
        if (dynamic_cast<CFilterDlg *>(&dialog)) {
            guitest::SaveScreenshot(frame_, "program-behind-the-filters-dialog");
            return int(wxID_CANCEL);
        }
        return dynamic_cast<CSaveTracksDlg *>(&dialog) ? SaveAsFlacInto(dialog, out, wxID_OK)
                                                       : AmplifyToHalf(dialog);
    });
    Command(cmd::Filters);
    ASSERT_TRUE(guitest::PumpUntil([&] { return !answer.titles.empty(); }));
    ASSERT_NE(Doc().GetFilterState().GetNoiseProfile(0).sourceStart, 0) << "no profile was looked for";
    EXPECT_TRUE(watch.disabled.empty()) << watch.disabled.front();
    EXPECT_TRUE(frame_->IsEnabled());

    ASSERT_NO_FATAL_FAILURE(FilterWithHissAndRumble());
    Doc().SetModifiedFlag(false);
    Command(cmd::Normalise);
    Doc().SetModifiedFlag(false);
    Command(cmd::FileSave);
    ASSERT_GE(watch.disabled.size(), 3u) << "held while the filters, Normalise and the save ran";
    for (const wxString &shown : watch.disabled)
        EXPECT_FALSE(shown.empty()) << "held with no progress window on the screen";
    EXPECT_TRUE(frame_->IsEnabled());
}

// "Amplify..." shows what it is doing in its progress window: a task naming the change, and a bar that
// runs to its end.
TEST_F(SideTest, AmplifyingShowsItsTaskAndRunsTheBarToTheEnd) {
    OpenSide();
    // What the "Amplifying" window showed (the peak is searched under a window of its own first).
    std::vector<ProgressSeen> seen;
    bool shot = false;
    ProgressWatch watch(*frame_, [&](CProgressDlg &dialog) {
        if (dialog.GetTitle() != L"Amplifying")
            return;
        const CTaskListCtrl &tasks = *dialog.GetTaskList();
        seen.push_back({dialog.GetBar()->GetValue(), dialog.GetBar()->GetRange(), tasks.GetCurrentRow(),
                        tasks.GetName(tasks.GetCurrentRow()), dialog.GetDetailText(), dialog.GetPercentText(),
                        true});
        if (!shot && seen.back().value > 0) {
            shot = true;
            guitest::SaveScreenshot(&dialog, "progress-amplifying");
        }
    });
    DialogAnswerer answer(AmplifyToHalf);
    Command(cmd::Amplify);
    ASSERT_TRUE(guitest::PumpUntil([&] { return !seen.empty() && seen.back().percent == L"100%"; }));
    guitest::Pump();
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].row, 0);
        EXPECT_EQ(seen[i].bold, L"Changing the level by -6.0 dB");
        if (i > 0) {
            EXPECT_GE(seen[i].value, seen[i - 1].value);
        }
    }
    EXPECT_GT(seen.size(), 2u) << "the bar moves on the way, not only at its ends";
    EXPECT_EQ(seen.back().value, seen.back().range);
    EXPECT_NEAR(Doc().GetReader().leftGain, 0.5f, 1e-6);
    EXPECT_TRUE(shot);
}

// With corrections and a filter on the side, a level change also works the repairs and the filter out
// again at the new gains: "Amplify..." and "Normalise..." each run one bar over every pass, moving on
// while the filter is worked out again, never going back, and ending full.
TEST_F(SideTest, LevelChangesOverFiltersRunOneBarOverEveryPass) {
    OpenSide();
    ASSERT_TRUE(Doc().GetFilterRunner().HasCorrections());
    ASSERT_NO_FATAL_FAILURE(FilterWithTrebleLift());

    struct Case {
        int command;
        const wchar_t *window;
        const char *screenshot;
    };
    const Case cases[] = {{cmd::Amplify, L"Amplifying", "progress-amplifying-filtered"},
                          {cmd::Normalise, L"Normalising Volume", "progress-normalising-filtered"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << wxString(c.window));
        std::vector<ProgressSeen> seen;
        // Whether each sight came while the filter was being worked out again.
        std::vector<bool> filtering;
        bool shot = false;
        ProgressWatch watch(*frame_, [&](CProgressDlg &dialog) {
            if (dialog.GetTitle() != c.window)
                return;
            const CTaskListCtrl &tasks = *dialog.GetTaskList();
            seen.push_back({dialog.GetBar()->GetValue(), dialog.GetBar()->GetRange(), tasks.GetCurrentRow(),
                            tasks.GetName(tasks.GetCurrentRow()), dialog.GetDetailText(),
                            dialog.GetPercentText(), true});
            filtering.push_back(!Doc().GetFilterState().IsFiltered());
            if (!shot && filtering.back() && seen.back().value > 0) {
                shot = true;
                guitest::SaveScreenshot(&dialog, c.screenshot);
            }
        });
        DialogAnswerer answer(AmplifyToHalf);
        const float gain = Doc().GetReader().leftGain;
        Command(c.command);
        ASSERT_TRUE(guitest::PumpUntil([&] { return !seen.empty() && seen.back().percent == L"100%"; }));
        guitest::Pump();
        EXPECT_NE(Doc().GetReader().leftGain, gain);
        EXPECT_TRUE(Doc().GetFilterState().IsFiltered());
        std::set<int> whileFiltering;
        for (size_t i = 0; i < seen.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(seen[i].range, seen.front().range);
            if (i > 0) {
                EXPECT_GE(seen[i].value, seen[i - 1].value);
            }
            if (filtering[i] && seen[i].value < seen[i].range)
                whileFiltering.insert(seen[i].value);
        }
        EXPECT_GE(whileFiltering.size(), 3u)
            << "the bar moves while the repairs and the filter are worked out again";
        EXPECT_EQ(seen.back().value, seen.back().range);
        EXPECT_TRUE(shot);
    }
}

TEST_F(SideTest, TheReadoutFollowsEverySelectionAndReadsAsTheListRealClick) {
    OpenSide();
    const int first = CorrectionRowAfter(Doc().GetTrackList().Tracks()[1].start);
    ASSERT_GE(first, 0);
    guitest::ClickListRow(*list_, first);
    ASSERT_EQ(SelectedRow(), first);
    // The read-out and the row count from one origin.
    EXPECT_EQ(Readout(), RowTime(first));
    EXPECT_NE(Readout(), L"00:00:000");
    guitest::SaveScreenshot(frame_, "main-window-list-selection");

    // F3 and F2 move to the next and back to the previous correction; the read-out goes along.
    view_->SetFocus();
    guitest::Pump();
    RealKey(WXK_F3);
    ASSERT_TRUE(guitest::PumpUntil([&] { return SelectedRow() > first; }));
    EXPECT_EQ(Readout(), RowTime(SelectedRow()));
    RealKey(WXK_F2);
    ASSERT_TRUE(guitest::PumpUntil([&] { return SelectedRow() == first; }));
    EXPECT_EQ(Readout(), RowTime(first));

    // Next Track Marker: the end of track 1.
    Command(cmd::NextTrackMarker);
    const Click *current = Doc().GetSelection().Current().get();
    ASSERT_TRUE(current && current->IsTrackMarker());
    ASSERT_GE(SelectedRow(), 0);
    EXPECT_EQ(Readout(), CurrentTime());
    EXPECT_NE(Readout(), L"00:00:000");
}

TEST_F(SideTest, ListScaleAndReadoutCountFromOneOriginInEvenSteps) {
    OpenSide();
    for (int step = 1; step <= 20 && frame_->GetFramesPerDivision() != 50; ++step)
        frame_->SetHorizontalScaleStep(step);
    ASSERT_EQ(frame_->GetFramesPerDivision(), 50);
    CTrackArray &tracks = Doc().GetTrackList().Tracks();
    const bool trackTimes = Doc().GetSettings().GetViewOptions().ShowTrackTimes;
    // With the whole side and with track 2 current.
    for (int track : {0, 2}) {
        SCOPED_TRACE(track);
        if (track != 0)
            Command(cmd::TrackItemFirst + track);
        const int row = CorrectionRowAfter(tracks[2].start);
        ASSERT_GE(row, 0);
        list_->ChooseRow(row, false);
        guitest::Pump();
        ASSERT_EQ(Doc().GetTrackList().GetCurrentTrack(), track);
        const int centre = view_->GetClientSize().x / 2;
        // The tick at the centre shows the current record, as the list and the read-out do.
        EXPECT_EQ(CScaleButton::TickLabel(Doc(), view_->FilePositionFromX(centre), trackTimes, kRate),
                  RowTime(row));
        EXPECT_EQ(Readout(), RowTime(row));
        // Ticks 100 pixels apart are 100 frames apart, across the track's start as well.
        const int64_t startX = view_->XFromFilePosition(Doc().SplicedToFilePosition(tracks[2].start));
        int64_t previous = CScaleButton::TickFrames(Doc(), view_->FilePositionFromX(centre), trackTimes);
        for (int x = centre - 100; x > std::max<int64_t>(0, startX - 400); x -= 100) {
            const int64_t frames = CScaleButton::TickFrames(Doc(), view_->FilePositionFromX(x), trackTimes);
            EXPECT_EQ(previous - frames, 100) << x;
            previous = frames;
        }
    }
    // Less than a millisecond before the origin is its time, not "-00:00:000".
    EXPECT_EQ(CScaleButton::TickLabel(-20, kRate), L"00:00:000");
    EXPECT_EQ(display_clock::Format(-80, kRate, true), L" 00:00:000");
    EXPECT_EQ(display_clock::Format(-4 * 441, kRate, true), L"-00:00:010");
}

TEST_F(SideTest, ThePointerTimeLeavesTheTrackCountWhenThePointerGoesRealClick) {
    OpenSide();
    wxStatusBar *bar = frame_->GetStatusBar();
    const wxString tracks = L"Tracks: 3";
    ASSERT_TRUE(guitest::PumpUntil([&] { return bar->GetStatusText(CMainFrame::kTracksPane) == tracks; }))
        << bar->GetStatusText(CMainFrame::kTracksPane);
    wxUIActionSimulator sim;
    const wxPoint over = view_->ClientToScreen(wxPoint(view_->GetClientSize().x / 2 + 50, 100));
    sim.MouseMove(over);
    ASSERT_TRUE(guitest::PumpUntil([&] { return bar->GetStatusText(CMainFrame::kTracksPane) != tracks; }));
    // Away over the control bar: the count comes back.
    sim.MouseMove(frame_->GetControlBar()->ClientToScreen(wxPoint(10, 10)));
    EXPECT_TRUE(guitest::PumpUntil([&] { return bar->GetStatusText(CMainFrame::kTracksPane) == tracks; }))
        << bar->GetStatusText(CMainFrame::kTracksPane);
    // Over the view while another side opens: the old pointer time does not carry over.
    sim.MouseMove(over);
    ASSERT_TRUE(guitest::PumpUntil([&] { return bar->GetStatusText(CMainFrame::kTracksPane) != tracks; }));
    OpenSide("other side.wav");
    EXPECT_TRUE(guitest::PumpUntil([&] { return bar->GetStatusText(CMainFrame::kTracksPane) == tracks; }))
        << bar->GetStatusText(CMainFrame::kTracksPane);
    guitest::SaveScreenshot(frame_, "main-window-side-open");
}

TEST_F(SideTest, KeysReachTheViewAfterLoadingAndAfterADialogRealClick) {
    OpenSide();
    // F7, F6: spectrum, overview, straight after the side has loaded.
    RealKey(WXK_F7);
    EXPECT_TRUE(guitest::PumpUntil([&] { return Doc().Flags().lowerViewMode == 1; }));
    RealKey(WXK_F6);
    EXPECT_TRUE(guitest::PumpUntil([&] { return Doc().Flags().lowerViewMode == 0; }));
    // After a dialog closes (Status..., closed with its button) the keys still work.
    {
        DialogAnswerer close([](wxDialog &) { return wxID_OK; });
        Command(cmd::Status);
        ASSERT_FALSE(close.titles.empty());
    }
    guitest::Pump();
    RealKey(WXK_F8);
    EXPECT_TRUE(guitest::PumpUntil([&] { return Doc().Flags().lowerViewMode == 2; }));
    RealKey(WXK_F6);
}

// Whether GTK shows a tool tip window now.
bool ToolTipShown() {
    bool shown = false;
    GList *windows = gtk_window_list_toplevels();
    for (GList *w = windows; w; w = w->next)
        if (std::string(G_OBJECT_TYPE_NAME(w->data)) == "GtkTooltipWindow" &&
            gtk_widget_get_mapped(GTK_WIDGET(w->data)))
            shown = true;
    g_list_free(windows);
    return shown;
}

// The centre of a tool bar button, in the bar's client coordinates (wx finds no tool by position on
// GTK, so GTK is asked where the button lies).
wxPoint ToolCentre(wxToolBar *bar, int id) {
    GtkWidget *widget = static_cast<GtkWidget *>(bar->GetHandle());
    const int pos = bar->GetToolPos(id);
    // The bar lies in an event box of its own.
    GtkWidget *toolbar = GTK_IS_BIN(widget) ? gtk_bin_get_child(GTK_BIN(widget)) : widget;
    if (!GTK_IS_TOOLBAR(toolbar) || pos < 0)
        return {-1, -1};
    GtkToolItem *item = gtk_toolbar_get_nth_item(GTK_TOOLBAR(toolbar), pos);
    if (!item)
        return {-1, -1};
    int x = -1, y = -1;
    const int w = gtk_widget_get_allocated_width(GTK_WIDGET(item));
    const int h = gtk_widget_get_allocated_height(GTK_WIDGET(item));
    gtk_widget_translate_coordinates(GTK_WIDGET(item), widget, w / 2, h / 2, &x, &y);
    return {x, y};
}

// The pointer rests on a tool bar button until its tip shows, then clicks it: the tip goes as the
// button's dialog opens, though the pointer has not moved.
TEST_F(SideTest, AToolTipGoesWhenItsButtonOpensADialogRealClick) {
    OpenSide();
    wxToolBar *bar = frame_->GetToolBar();
    ASSERT_NE(bar, nullptr);
    const wxPoint centre = ToolCentre(bar, WxIdOf(cmd::Filters));
    ASSERT_GE(centre.x, 0);
    wxUIActionSimulator sim;
    sim.MouseMove(bar->ClientToScreen(centre + wxPoint(1, 0)));
    guitest::Pump();
    sim.MouseMove(bar->ClientToScreen(centre));
    ASSERT_TRUE(guitest::PumpUntil(ToolTipShown, 5)) << "the tip shows while the pointer rests";
    bool tipOverDialog = true;
    int ticks = 0;
    // A second with the dialog up, the pointer still: then the tip must be gone.
    DialogAnswerer answer([&](wxDialog &) {
        if (++ticks < 20)
            return int(wxID_NONE);
        tipOverDialog = ToolTipShown();
        return int(wxID_CANCEL);
    });
    sim.MouseClick();
    ASSERT_TRUE(guitest::PumpUntil([&] { return !answer.titles.empty(); }));
    EXPECT_FALSE(tipOverDialog);
}

TEST_F(SideTest, CancelledTrackDialogsLeaveTheViewsDrawn) {
    OpenSide();
    // As after loading, the start of track 1 is current; then Track Properties and Album, both
    // cancelled, and Track Properties alone, cancelled, with a correction current.
    for (bool album : {true, false}) {
        SCOPED_TRACE(album);
        if (!album) {
            const int row = CorrectionRowAfter(Doc().GetTrackList().Tracks()[1].start);
            ASSERT_GE(row, 0);
            list_->ChooseRow(row, false);
            guitest::Pump();
        }
        const Click *before = Doc().GetSelection().Current().get();
        ASSERT_NE(before, nullptr);
        const int64_t position = before->position;
        const int32_t width = before->width;
        bool albumAsked = !album;
        DialogAnswerer cancel([&](wxDialog &dialog) {
            if (!albumAsked && dialog.FindWindow(CTrackPropertiesDlg::AlbumButton)) {
                albumAsked = true;
                dialog.CallAfter([&dialog] {
                    wxCommandEvent press(wxEVT_BUTTON, CTrackPropertiesDlg::AlbumButton);
                    dialog.GetEventHandler()->ProcessEvent(press);
                });
                return int(wxID_NONE);
            }
            return int(wxID_CANCEL);
        });
        Command(cmd::Properties);
        ASSERT_FALSE(cancel.titles.empty());
        guitest::Pump();
        const Click *after = Doc().GetSelection().Current().get();
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(after->position, position);
        EXPECT_EQ(after->width, width);
        // The view draws its record again, and the commands that need a drawn record are offered.
        view_->Update();
        guitest::Pump();
        EXPECT_TRUE(view_->IsPaintedOnce());
        for (int id : {cmd::FindNext, cmd::FindPrevious})
            EXPECT_TRUE(view_->IsCommandEnabled(id)) << id;
        if (!album) {
            EXPECT_TRUE(view_->IsCommandEnabled(cmd::AuditionOriginal));
        }
        EXPECT_EQ(Readout(), CurrentTime());
    }
    guitest::SaveScreenshot(frame_, "main-window-dialog-cancelled");
}

// Open... over a side with a track boundary current, "Do Not Save" and Cancel in the file chooser:
// the side is closed, and the waveform view shows nothing of it (no track flag, no boundary label).
TEST_F(SideTest, ASideClosedByACancelledOpenLeavesNothingOfItDrawn) {
    OpenSide();
    Doc().GetTrackList().Tracks()[1].title = L"Erste";
    Doc().SetModifiedFlag(true);
    Doc().GoToClick(Doc().GetSelection().GetCurrentIndex());
    guitest::Pump();
    const Click *current = Doc().GetSelection().Current().get();
    ASSERT_TRUE(current && current->IsTrackMarker());
    const wxColour flag(0, 0, 0), label(80, 80, 160);
    const auto drawn = [&](const wxColour &colour) {
        const wxImage shown = guitest::ShownPicture(view_);
        return shown.IsOk() ? Count(shown, 0, shown.GetWidth(), colour) : -1;
    };
    ASSERT_GT(drawn(flag), 0) << "the side's track flags are drawn";
    ASSERT_GT(drawn(label), 0) << "and the boundary's labels";

    DialogAnswerer answer([](wxDialog &dialog) {
        // "Do Not Save"; the file chooser is the watch's to cancel.
        return dialog.FindWindow(CSaveModifiedDlg::SaveSession) ? int(wxID_OK) : int(wxID_NONE);
    });
    guitest::FileDialogWatch chooser(0, "open-file-chooser");
    Command(cmd::FileOpen);
    ASSERT_EQ(chooser.shown.size(), 1u);
    EXPECT_TRUE(frame_->GetStatusBar()->GetStatusText(CMainFrame::kStatePane).Contains(L"Wave Not Loaded"));
    EXPECT_EQ(drawn(flag), 0);
    EXPECT_EQ(drawn(label), 0);
    guitest::SaveScreenshot(frame_, "main-window-side-closed");
}

TEST_F(SideTest, TheFirstDragMakesABlockAndQCancelsItAfterAMenuCommandRealClick) {
    OpenSide();
    const Click *current = Doc().GetSelection().Current().get();
    ASSERT_TRUE(current && current->IsTrackMarker()) << "a side opens on the start of track 1";
    const int centre = view_->GetClientSize().x / 2;
    Drag(centre + 60, centre + 200);
    guitest::Pump();
    EXPECT_TRUE(Doc().GetSelection().HasBlock());
    EXPECT_TRUE(view_->HasBlock());
    // A menu command, then Q.
    Command(cmd::ZoomIn);
    RealKey('Q');
    EXPECT_TRUE(guitest::PumpUntil([&] { return !Doc().GetSelection().HasBlock() && !view_->HasBlock(); }));
}

TEST_F(SideTest, ACutLeavesNoRowsOfTheCorrectionsItHides) {
    OpenSide();
    const int row = CorrectionRowAfter(Doc().GetTrackList().Tracks()[2].start);
    ASSERT_GE(row, 0);
    const int64_t click = list_->GetModel()->GetRecord(row)->position;
    Doc().SetBlockAndZoom(click - 4 * 2000, click + 4 * 2000);
    guitest::Pump();
    ASSERT_TRUE(Doc().GetSelection().HasBlock());
    Command(cmd::CutAndSplice);
    CCutDlg *cut = nullptr;
    for (wxWindow *window : wxTopLevelWindows)
        if (window->IsShown() && dynamic_cast<CCutDlg *>(window))
            cut = dynamic_cast<CCutDlg *>(window);
    ASSERT_NE(cut, nullptr);
    // The window lies beside the block it asks the user to adjust, inside the screen.
    guitest::Pump();
    const wxRect block = view_->GetBlockScreenRect();
    ASSERT_FALSE(block.IsEmpty());
    EXPECT_FALSE(cut->GetScreenRect().Intersects(block));
    EXPECT_TRUE(wxDisplay(frame_).GetClientArea().Contains(cut->GetScreenRect()));
    guitest::SaveScreenshot(frame_, "main-window-cut-and-splice");
    wxCommandEvent apply(wxEVT_BUTTON, wxID_OK);
    apply.SetEventObject(cut->FindWindow(wxID_OK));
    cut->FindWindow(wxID_OK)->GetEventHandler()->ProcessEvent(apply);
    guitest::Pump();
    ASSERT_EQ(Doc().GetCuts().BlocksForChange().GetCount(), 1);
    // Every row is a record of its own kind: a correction with its magnitude or a labelled marker.
    for (int r = 0; r < list_->GetItemCount(); ++r) {
        const Click *record = list_->GetModel()->GetRecord(r);
        ASSERT_NE(record, nullptr) << r;
        EXPECT_GE(record->type, -9000) << r << " " << list_->GetModel()->GetText(r);
        EXPECT_NE(list_->GetModel()->GetCategory(r), 6) << r << " " << list_->GetModel()->GetText(r);
    }
}

// A batch with no window: its log kept, no progress display.
class QuietBatchHost : public BatchHost {
public:
    void AppendLog(const std::wstring &text, int) override { log += text; }
    std::unique_ptr<Progress> CreateProgress() override { return nullptr; }
    bool IsAborted() const override { return aborted; }
    void SetAborted() override { aborted = true; }
    std::wstring log;
    bool aborted = false;
};

// The import's dialogs answered as a user would: the web search finds "Test" and takes the first
// release, the disc choice is confirmed; each counted. Any other dialog is cancelled.
struct ImportAnswers {
    int searches = 0;
    int discs = 0;
};

std::function<int(wxDialog &)> AnswerImport(ImportAnswers &answers) {
    return [&answers](wxDialog &dialog) {
        if (auto *search = dynamic_cast<CDiscogsSearchDlg *>(&dialog)) {
            if (search->GetList()->GetItemCount() == 0) {
                ++answers.searches;
                guitest::SaveScreenshot(search, "web-search-after-scan");
                wxDynamicCast(search->FindWindow(CDiscogsSearchDlg::Artist), wxTextCtrl)->SetValue(L"Test");
                guitest::ClickButton(search, CDiscogsSearchDlg::Search);
            } else {
                search->GetList()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
                guitest::Pump();
                guitest::ClickButton(search, wxID_OK);
            }
            return int(wxID_NONE);
        }
        if (dynamic_cast<CImportDiscDlg *>(&dialog)) {
            ++answers.discs;
            guitest::SaveScreenshot(&dialog, "import-disc-after-scan");
            guitest::ClickButton(&dialog, wxID_OK);
            return int(wxID_NONE);
        }
        return int(wxID_CANCEL);
    };
}

// The scan that ends opening a side matches its tracks to the album found through the web search
// (the service on loopback), once; a batch over the same side, with the album known by then, shows
// none of the import's dialogs and asks the service nothing.
TEST_F(SideTest, TheAlbumIsImportedOnceAfterAnInteractiveScanAndNeverInABatch) {
    test_support::AlbumService service;
    ServeTheAlbum(service);

    ImportAnswers answers;
    DialogAnswerer answerer(AnswerImport(answers));

    OpenImportingTheAlbum();
    EXPECT_EQ(answers.searches, 1);
    EXPECT_EQ(answers.discs, 1);
    EXPECT_EQ(service.RequestCount(), 3u) << "search, release, cover image";
    EXPECT_EQ(Doc().GetReader().GetMetadata().albumTitle, L"Test Album");
    ASSERT_EQ(Doc().GetTrackList().Tracks().GetCount(), 4);
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(Doc().GetTrackList().Tracks()[i].title, L"Song " + std::to_wstring(i)) << i;
    EXPECT_TRUE(std::filesystem::exists(folder_ / "album.json"));

    ProcessingOptions batch = settings_->options.Batch;
    batch.Scan.SplitTracks = true;
    batch.Scan.WebImport = true;
    QuietBatchHost host;
    BatchRunner runner(Doc(), batch, host);
    const size_t asked = prompter_.asked.size();
    ASSERT_TRUE(runner.Run({path_.wstring()})) << host.log;
    guitest::Pump();
    EXPECT_NE(host.log.find(L"----All Done----"), std::wstring::npos) << host.log;
    EXPECT_EQ(answers.searches, 1);
    EXPECT_EQ(answers.discs, 1);
    EXPECT_EQ(service.RequestCount(), 3u);
    EXPECT_EQ(prompter_.asked.size(), asked);
}

// Waveform > Re-Scan All..., Yes, and the scan options' OK with nothing changed: the scan starts from
// the side as it was opened, so it ends with the open's corrections, list, click count and saved track.
TEST_F(SideTest, ReScanAllWithTheOptionsUnchangedEndsWithTheOpensCorrections) {
    OpenSide();
    auto *bar = frame_->GetStatusBar();
    const ClickArray opened = Doc().GetRecords().Clicks();
    const int rows = list_->GetItemCount();
    const wxString clicks = bar->GetStatusText(CMainFrame::kClicksPane);
    int corrections = 0;
    for (const Click &click : opened)
        corrections += click.width >= 0 && click.type > 0;
    ASSERT_GE(corrections, 6);
    const auto saved = [&](const char *name) {
        const std::filesystem::path path = folder_ / name;
        EXPECT_EQ(Doc().WriteTrack(1, 1, path.wstring(), false, false, OutputOptions(), nullptr), 1);
        return test_support::ReadBytes(path);
    };
    const test_support::Bytes openedTrack = saved("opened.wav");

    prompter_.fallback = IDYES;
    int optionsShown = 0;
    DialogAnswerer answer([&](wxDialog &dialog) {
        if (dynamic_cast<COptionsDlg *>(&dialog) && optionsShown++ == 0)
            guitest::SaveScreenshot(&dialog, "rescan-all-scan-options");
        return int(wxID_OK);
    });
    Command(cmd::ReScanAll);
    guitest::Pump();
    ASSERT_EQ(optionsShown, 1);
    guitest::SaveScreenshot(frame_, "main-window-after-rescan-all");
    EXPECT_TRUE(Doc().GetRecords().Clicks() == opened)
        << Doc().GetRecords().Clicks().GetCount() << " records, " << opened.GetCount() << " after the open";
    EXPECT_EQ(list_->GetItemCount(), rows);
    EXPECT_EQ(bar->GetStatusText(CMainFrame::kClicksPane), clicks);
    EXPECT_TRUE(saved("rescanned.wav") == openedTrack);
}

// Waveform > Re-Scan All..., Yes, Scan, then Cancel in the scan's progress window part way and Yes to
// "Re-Scan will be aborted. Really Cancel?": while the question is up, and once the re-scan has ended,
// every row of the Correction List shows the record it names; at the end the rows are the records the
// document keeps of the stopped re-scan (the track boundaries, no correction), and a click on a row
// makes its record current.
TEST_F(SideTest, ACancelledReScanAllLeavesTheListShowingTheRecordsHeld) {
    OpenSide();
    int corrections = 0;
    for (const Click &click : Doc().GetRecords().Clicks())
        corrections += click.width >= 0 && click.type > 0;
    ASSERT_GE(corrections, 6);
    ASSERT_GT(list_->GetItemCount(), corrections);
    // Every row against the record it names; with all, the rows are every record the list's filter
    // lets through, else some of them.
    const auto checkRows = [&](bool all) {
        const CClickListModel &model = *list_->GetModel();
        EXPECT_EQ(list_->GetItemCount(), model.GetCount());
        std::vector<int64_t> shown, held;
        for (int row = 0; row < model.GetCount(); ++row) {
            if (model.IsBlockEdgeRow(row))
                continue;
            const Click *record = model.GetRecord(row);
            if (!record || Selection::GetListKey(*record) != model.GetKey(row)) {
                ADD_FAILURE() << "row " << row << " names " << model.GetKey(row) << " and shows \""
                              << wxString(model.GetText(row)) << "\"";
                continue;
            }
            shown.push_back(model.GetKey(row));
        }
        const ClickArray &clicks = Doc().GetRecords().Clicks();
        for (int i = 1; i + 1 < clicks.GetCount(); ++i)
            if (model.Passes(clicks[i]))
                held.push_back(Selection::GetListKey(clicks[i]));
        if (all) {
            EXPECT_EQ(shown, held);
        } else {
            EXPECT_TRUE(std::includes(held.begin(), held.end(), shown.begin(), shown.end()));
        }
    };

    prompter_.fallback = IDYES;
    const std::wstring question = L"Re-Scan will be aborted.\nReally Cancel?";
    bool questionUp = false;
    prompter_.onAsk = [&] {
        if (prompter_.asked.back().text != question)
            return;
        questionUp = true;
        checkRows(false);
        guitest::SaveScreenshot(frame_, "main-window-rescan-all-cancel-question");
    };
    // Cancel is pressed in the scan's window a few steps into the re-scan (every position is shown).
    int steps = 0;
    SetProgressClock(guitest::SteppingClock());
    SetProgressMessagePump([&] {
        ProgressPump::Pump();
        auto *dialog = dynamic_cast<CProgressDlg *>(frame_->GetModelessDialog());
        if (dialog && Doc().GetProcessingState() == StateScanIncomplete && ++steps == 4) {
            wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
            click.SetEventObject(dialog->GetCancelButton());
            dialog->GetCancelButton()->GetEventHandler()->AddPendingEvent(click);
        }
    });
    DialogAnswerer answer([](wxDialog &) { return int(wxID_OK); });
    Command(cmd::ReScanAll);
    ProgressPump::Install();
    SetProgressClock({});
    prompter_.onAsk = nullptr;
    guitest::Pump();
    ASSERT_TRUE(questionUp);
    guitest::SaveScreenshot(frame_, "main-window-after-cancelled-rescan-all");

    checkRows(true);
    const int tracks = Doc().GetTrackList().Tracks().GetCount() - 1;
    ASSERT_EQ(list_->GetItemCount(), 2 * tracks);
    for (int row = 0; row < list_->GetItemCount(); ++row) {
        EXPECT_TRUE(list_->GetModel()->GetRecord(row)->IsTrackMarker())
            << wxString(list_->GetModel()->GetText(row));
    }
    EXPECT_EQ(frame_->GetStatusBar()->GetStatusText(CMainFrame::kClicksPane), L"Clicks: 0");
    // The end of the second track, clicked: that boundary is current.
    const int row = 3;
    const Click named = *list_->GetModel()->GetRecord(row);
    ASSERT_EQ(named.width, -5);
    list_->ChooseRow(row, false);
    guitest::Pump();
    ASSERT_NE(Doc().GetSelection().Current().get(), nullptr);
    EXPECT_EQ(*Doc().GetSelection().Current().get(), named);
}

// With a stored credential the scan that ends opening a side opens the album's web search, and Re-Scan
// All its disc choice: each only once the scan's progress window has run to its end and gone, with the
// status bar telling the scanned recording's state, not "Scanning...".
TEST_F(SideTest, TheAlbumSearchOpensAfterTheScansWindowHasGone) {
    test_support::AlbumService service;
    ServeTheAlbum(service);
    struct Sight {
        wxString dialog;
        // Progress windows shown or mapped on the display then, by title.
        wxString progress;
        wxString state;
        wxLongLong at;
    };
    std::vector<Sight> sights;
    ImportAnswers answers;
    const std::function<int(wxDialog &)> import = AnswerImport(answers);
    DrawnProgress drawn(folder_.Path());
    DialogAnswerer answerer([&](wxDialog &dialog) {
        if (dynamic_cast<COptionsDlg *>(&dialog))
            return int(wxID_OK);
        if (dynamic_cast<CDiscogsSearchDlg *>(&dialog) || dynamic_cast<CImportDiscDlg *>(&dialog)) {
            Sight sight{dialog.GetTitle(),
                        {},
                        frame_->GetStatusBar()->GetStatusText(CMainFrame::kStatePane),
                        wxGetLocalTimeMillis()};
            for (wxWindow *top : wxTopLevelWindows)
                if (auto *progress = dynamic_cast<CProgressDlg *>(top);
                    progress && (progress->IsShown() ||
                                 gtk_widget_get_mapped(static_cast<GtkWidget *>(progress->GetHandle()))))
                    sight.progress += progress->GetTitle() + L";";
            if (sights.empty() || sights.back().dialog != sight.dialog)
                guitest::SaveScreenshot(frame_, "album-search-after-scan-main-window");
            sights.push_back(sight);
        }
        return import(dialog);
    });

    OpenImportingTheAlbum();
    ASSERT_EQ(answers.searches, 1);
    ASSERT_EQ(answers.discs, 1);
    EXPECT_EQ(Doc().GetTrackList().Tracks()[1].title, L"Song 1");
    // The album is known now: Re-Scan All offers its disc choice, without a search.
    Command(cmd::ReScanAll);
    guitest::Pump();
    EXPECT_EQ(answers.searches, 1);
    ASSERT_EQ(answers.discs, 2) << "Re-Scan All did not match the album";
    EXPECT_EQ(Doc().GetTrackList().Tracks()[3].title, L"Song 3");

    ASSERT_FALSE(sights.empty());
    for (const Sight &sight : sights) {
        SCOPED_TRACE(sight.dialog);
        EXPECT_EQ(sight.progress, L"") << "a progress window stays under the album's dialog";
        EXPECT_FALSE(sight.state.Contains(L"Scanning")) << sight.state;
    }
    // Each scan's window was last drawn with its bar full, before the album's dialog came.
    std::vector<DrawnProgress::Drawn> scans;
    for (const DrawnProgress::Drawn &d : drawn.drawn)
        if (d.title == L"Scanning ")
            scans.push_back(d);
    ASSERT_FALSE(scans.empty());
    EXPECT_EQ(scans.back().value, scans.back().range);
    EXPECT_EQ(scans.back().percent, L"100%");
    EXPECT_LT(scans.back().at, sights.back().at);
}

// Opening a recording forgets the album of the opening before, also when it is the same recording:
// with its "album.json" removed meanwhile, the import after the scan searches again.
TEST_F(SideTest, ASideOpenedAgainAfterItsAlbumFileWentSearchesAgain) {
    test_support::AlbumService service;
    ServeTheAlbum(service);
    ImportAnswers answers;
    DialogAnswerer answerer(AnswerImport(answers));

    OpenImportingTheAlbum();
    ASSERT_EQ(answers.searches, 1);
    ASSERT_EQ(answers.discs, 1);
    ASSERT_TRUE(std::filesystem::remove(folder_ / "album.json"));

    Doc().SetModifiedFlag(false);
    ASSERT_TRUE(OpenStartFile(*doc_, path_.wstring()));
    guitest::Pump();
    EXPECT_EQ(answers.searches, 2);
    EXPECT_EQ(answers.discs, 2);
    EXPECT_TRUE(std::filesystem::exists(folder_ / "album.json"));
}

} // namespace
