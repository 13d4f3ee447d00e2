// The rest of a session's restore (filters run again, cancel, cues, display word, the located
// recording), the session commands, "Session File Properties..." and auto-save from the save flow.
#include "FilterTestSupport.h"
#include "document/DocumentPrompts.h"
#include "foundation/Format.h"
#include "records/SessionFlags.h"
#include "settings/OutputOptions.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ToolRunner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace fs = std::filesystem;
using document_test::Wide;
using test_support::ReadBytes;

namespace {

// Views that keep the scale steps a restore hands them.
class ScaleViews : public filter_test::CancellingViews {
public:
    int GetVerticalScale() const override { return vertical; }
    void SetVerticalScale(int step) override { vertical = step; }
    int GetHorizontalScale() const override { return horizontal; }
    void SetHorizontalScale(int step) override { horizontal = step; }
    int vertical = 0;
    int horizontal = 0;
};

// Scripted answers to the prompts: a test fills the fields before the call and reads the recorded
// offers afterwards. An empty `located` or `sessionPath` stands for the user cancelling, because
// the method then returns false; the properties and save-tracks prompts are accepted whatever the
// fields hold.
class SessionPrompts : public document_test::FakePrompts {
public:
    bool AskLocateWaveFile(const std::wstring &stored, std::wstring &chosen) override {
        locateOffers.push_back(stored);
        chosen = located;
        return !located.empty();
    }
    bool AskSessionPath(const std::wstring &proposed, std::wstring &path) override {
        sessionOffers.push_back(proposed);
        path = sessionPath;
        return !sessionPath.empty();
    }
    bool AskSessionPropertiesPath(std::wstring &path) override {
        path = propertiesPath;
        return true;
    }
    void ShowStatus(const std::wstring &text, const std::wstring &caption) override {
        statusText = text;
        statusCaption = caption;
    }
    bool RunSaveTracksDialog(SaveTracksRequest &r) override {
        r = request;
        return true;
    }
    std::wstring located, sessionPath, propertiesPath, statusText, statusCaption;
    std::vector<std::wstring> locateOffers, sessionOffers;
    SaveTracksRequest request;
};

// Holds one opened document, `doc`, with two tracks. The tests write its session to disk, open
// that in a second document from `Fresh()` and compare the two.
class SessionRestoreTest : public filter_test::DocumentFixture {
protected:
    SessionRestoreTest() : DocumentFixture("docrestore") {}

    // The base set-up has to come first, as `doc` is used straight after it. The views and prompts
    // are put in place before the recording is opened, so that `scaleViews` also receives what the
    // opening reports.
    void SetUp() override {
        DocumentFixture::SetUp();
        doc->SetViews(&scaleViews);
        doc->SetPrompts(&prompts);
        OpenSamples(filter_test::MakeRecording({{1, false}, {3, true}, {1, false}, {3, true}, {1, false}},
                                               {int64_t(1.5 * filter_test::kRate)}),
                    true);
        // Entry 0 describes the whole recording, so truncating to 1 drops the tracks found on
        // opening and keeps that entry. The two tracks added share their boundary at 4.4 s, which
        // makes `GetCount()` 3 for two tracks.
        CTrackArray &tracks = doc->GetTrackList().Tracks();
        tracks.Truncate(1);
        Track t;
        t.title = L"First";
        t.start = Position(0.5);
        t.end = Position(4.4);
        tracks.Add(t);
        t.title = L"Second";
        t.start = t.end;
        t.end = Position(8.5);
        tracks.Add(t);
        // The array was edited directly, so the marker records in the click list still belong to
        // the old tracks until they are rebuilt. A session written before this would hold tracks
        // and markers that disagree.
        doc->RebuildTrackMarkers();
        session = dir / "side.ses";
    }

    // The new document shares `settings`, `options` and `prompts` with `doc`, so whatever a
    // restore writes into them is visible to the test. Only the views are separate, and they must
    // outlive the returned document; callers therefore declare them first.
    std::unique_ptr<ScanningDocument> Fresh(DocumentViews *views) {
        auto other = std::make_unique<ScanningDocument>(settings, views, &prompts);
        other->SetScanOptions(&options);
        return other;
    }

    ScaleViews scaleViews;
    SessionPrompts prompts;
    fs::path session;
};

// The session is written with treble at -2, then the shared settings are changed before it is
// opened again. A restore that filtered with the current settings would give other samples than
// `doc` has.
TEST_F(SessionRestoreTest, RestoreRunsTheAppliedFiltersAgainAndBringsBackCuesAndScales) {
    settings.filter.TrebleEnabled = true;
    settings.filter.Treble = -2;
    ASSERT_EQ(doc->ApplyFilters(FilterRunner::FilterModeReplace), 1);
    const int64_t cue = Position(6.0);
    ClickArray &clicks = doc->GetRecords().Clicks();
    // The click list is ordered by position, so the cue goes in at the index `FindPosition` gives
    // rather than at the end.
    clicks.InsertAt(clicks.FindPosition(cue), Click(cue, 1, ClickTypeCue));
    // Puts the index 0 into the session, which is the case checked after the restore: it must not
    // come back as the record at index 0 but as the start of track 1.
    doc->GetSelection().SetCurrentRecord(0);
    scaleViews.vertical = 5;
    scaleViews.horizontal = 3;
    ASSERT_TRUE(doc->GetSessionStore().WriteFile(Wide(session)));

    // The filter dialog has moved on since: the session's record of what was applied decides.
    settings.filter.TrebleEnabled = false;
    // Both values now differ from what was applied. The restore has to put them back, treble to -2
    // and `Subtractor` from 3 to 0, in the same objects that the test reads.
    settings.filter.Treble = 0;
    options.Subtractor = 3;
    ScaleViews views;
    auto other = Fresh(&views);
    ASSERT_TRUE(other->OnOpenDocument(Wide(session)));
    // -1 means that no sample differs, which shows that the filters really ran again and were not
    // merely marked as applied.
    EXPECT_EQ(filter_test::FirstDifference(filter_test::ReadAll(*other), filter_test::ReadAll(*doc)), -1);
    EXPECT_TRUE(other->GetFilterState().IsFiltered());
    EXPECT_TRUE(settings.filter.TrebleEnabled);
    EXPECT_EQ(settings.filter.Treble, -2);
    EXPECT_EQ(options.Subtractor, 0);
    EXPECT_EQ(other->GetFilterState().Applied().treble, -2);
    EXPECT_EQ(other->GetTrackList().CuePositions(), std::vector<uint32_t>{uint32_t(cue)});
    EXPECT_EQ(views.vertical, 5);
    EXPECT_EQ(views.horizontal, 3);
    // A stored index of 0: the start of track 1 is current.
    ASSERT_NE(other->GetSelection().Current().get(), nullptr);
    EXPECT_EQ(other->GetSelection().Current().get()->position, other->GetTrackList().Tracks()[1].start);
    // Track markers are told from corrections by their negative width, so this makes sure that the
    // current record is the marker and not a correction at the same position.
    EXPECT_LT(other->GetSelection().Current().get()->width, 0);
    ASSERT_FALSE(views.progressTitles.empty());
    EXPECT_EQ(views.progressTitles.back(), L"Restoring Session");
    EXPECT_EQ(views.dataEnd, other->GetTrackList().Tracks()[0].end);
}

TEST_F(SessionRestoreTest, RestoredCorrectionsCountAsNotYetSaved) {
    ASSERT_TRUE(doc->GetSessionStore().WriteFile(Wide(session)));
    ScaleViews views;
    auto other = Fresh(&views);
    ASSERT_TRUE(other->OnOpenDocument(Wide(session)));
    // The repairs are back in the working copy only: leaving the recording asks what to do with them.
    EXPECT_TRUE(other->IsModified());
    // With Cancel as the answer, `QuerySaveModified` must return false after asking once, and the
    // recording must still be open. This shows that the modified flag leads to the question and is
    // not just set.
    prompts.saveModifiedAnswer = SaveModifiedCancel;
    EXPECT_FALSE(other->QuerySaveModified());
    EXPECT_EQ(prompts.saveModifiedQuestions, 1);
    EXPECT_EQ(other->GetRecording().sourcePath, doc->GetRecording().sourcePath);
}

// Level changes rescale repaired and filtered samples; a restore rebuilds them from the originals
// at the session's gains. Both must give the same working copy, whatever came before the change.
TEST_F(SessionRestoreTest, LevelChangesAfterRepairsRestoreToTheSameWorkingCopy) {
    // Forty clicks, the first at 1.2 s and the last (i = 39) at 7.83 s plus 273 frames. All of
    // them fall in the 8 s stretch that follows the first second of the recording.
    std::vector<int64_t> clickFrames;
    for (int i = 0; i < 40; ++i)
        clickFrames.push_back(int64_t((1.2 + 0.17 * i) * filter_test::kRate) + i * 7);
    filter_test::WriteRecording(
        dir / "clicks.wav", filter_test::MakeRecording({{1, false}, {8, true}, {1, false}}, clickFrames, 3));
    // Each case changes the level by another route after the repairs. The level calls return 1
    // when done and 2 when cancelled. An `ASSERT_` that fails in a lambda leaves only the lambda,
    // so the rest of the case still runs, and the lambdas must return void for it to compile.
    struct Case {
        const char *name;
        int treble;
        std::function<void(CPellar3Doc &)> change;
    } cases[] = {
        {"amplify", 0, [](CPellar3Doc &d) { ASSERT_EQ(d.Amplify(1.37, nullptr), 1); }},
        {"amplify and balance", 0,
         [](CPellar3Doc &d) {
             ASSERT_EQ(d.Amplify(0.61, nullptr), 1);
             ASSERT_EQ(d.AdjustBalance(1.13, false, nullptr), 1);
         }},
        {"normalise", 0, [](CPellar3Doc &d) { ASSERT_EQ(d.NormaliseTo(-0.5, nullptr), 1); }},
        {"treble then amplify", -2, [](CPellar3Doc &d) { ASSERT_EQ(d.Amplify(1.29, nullptr), 1); }},
        {"amplify cancelled part way", 0,
         [](CPellar3Doc &d) {
             // A run stopped part way must also leave samples that the session can rebuild: the
             // restore has to arrive at the copy as the cancelled call left it.
             filter_test::CancellingProgress progress(4);
             ASSERT_EQ(d.Amplify(1.9, &progress), 2);
         }},
        {"amplify then undo", 0,
         [](CPellar3Doc &d) {
             ASSERT_EQ(d.Amplify(2.3, nullptr), 1);
             ASSERT_EQ(d.AdjustBalance(1.0, true, nullptr), 1);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The settings are shared by all the cases and a restore can write to them, so both are
        // set anew each time. A treble of 0 means that no filter is applied in that case.
        settings.filter.TrebleEnabled = c.treble != 0;
        settings.filter.Treble = c.treble;
        auto first = Fresh(&views);
        ASSERT_TRUE(first->OpenAudioFile(Wide(dir / "clicks.wav")));
        ASSERT_TRUE(first->ScanFile(options, false, nullptr));
        // Guards against a case that passes because nothing was found: without repairs there would
        // be no repaired samples to rescale or rebuild.
        ASSERT_GT(first->GetRecords().Clicks().GetCount(), 20);
        ASSERT_TRUE(first->ApplyCorrections(first->GetRecords().Clicks(), nullptr));
        if (c.treble != 0) {
            ASSERT_EQ(first->ApplyFilters(FilterRunner::FilterModeReplace), 1);
        }
        c.change(*first);
        ASSERT_TRUE(first->GetSessionStore().WriteFile(Wide(dir / "clicks.ses")));
        // The samples must be copied out before `first` is destroyed. It is gone before the
        // restore starts, so the second document has only the files to work from.
        const std::vector<int> saved = filter_test::ReadAll(*first);
        first.reset();

        auto restored = Fresh(&views);
        ASSERT_TRUE(restored->OnOpenDocument(Wide(dir / "clicks.ses")));
        const std::vector<int> rebuilt = filter_test::ReadAll(*restored);
        const int64_t at = filter_test::FirstDifference(rebuilt, saved);
        // The samples of the two channels alternate, so index 2001 is in frame 1000. The message
        // is built only when the check fails, so `at` is never used as an index while it is -1.
        EXPECT_EQ(at, -1) << "frame " << at / 2 << ": " << rebuilt[size_t(at)] << " restored, "
                          << saved[size_t(at)] << " saved";
    }
}

// The Tracks menu the views were last given: one item per track (and "All Tracks" before them when
// there are several), each with the track's length as the tracks stand now.
void ExpectMenuFollowsTracks(const document_test::FakeViews &views, const CTrackArray &tracks) {
    // Each change of the tracks sends another menu, so only the last notice has to agree with the
    // tracks as they stand.
    const std::vector<change::TracksChanged> menus = views.NoticesOf<change::TracksChanged>();
    ASSERT_FALSE(menus.empty());
    const std::vector<TracksMenuEntry> &menu = menus.back().menu;
    // Entry 0 is not a track, hence the minus one. With two tracks the menu has three items and
    // track 1 is at index 1; with a single track there is no "All Tracks" item and track 1 is at
    // index 0.
    const int count = tracks.GetCount() - 1;
    const size_t first = count >= 2 ? 1 : 0;
    ASSERT_EQ(menu.size(), first + size_t(count));
    for (int i = 1; i <= count; ++i) {
        // Positions are in bytes, four to a frame, and the division drops the fraction: a track
        // from 4.4 to 8.5 s lasts 4.1 s and is listed as 0:04. Only the start of the item is
        // compared, so text after the length is left open.
        const int64_t seconds = (tracks[i].end - tracks[i].start) / (4 * filter_test::kRate);
        const std::wstring item = Format(L"Track %d       %2d:%02d", i, int(seconds / 60), int(seconds % 60));
        EXPECT_EQ(menu[first + size_t(i - 1)].text.substr(0, item.size()), item) << "track " << i;
    }
}

// The tracks of a session lie on the side of the recording it reopens, and the finder reads the same
// levels there: every track command gives the restored side the tracks it gives the side the session
// was written from, and the Tracks menu of each side shows them as they now are.
TEST_F(SessionRestoreTest, TrackCommandsGiveARestoredSideTheTracksOfTheOpenedOne) {
    ASSERT_TRUE(doc->GetSessionStore().WriteFile(Wide(session)));
    // A copy, not a reference, because the commands change the document's own array and each case
    // must start again from these tracks.
    const CTrackArray written = doc->GetTrackList().Tracks();
    const bool gapless = doc->GetTrackList().IsGapless();
    const auto at = [](CPellar3Doc &d, double seconds) {
        return d.GetRecording().start + 4 * int64_t(seconds * filter_test::kRate);
    };
    // Track starts are kept on the spliced timeline while the split is given a file position, so
    // the start is converted before an offset is added to it.
    const auto trackStart = [](CPellar3Doc &d, int track) {
        return d.SplicedToFilePosition(d.GetTrackList().Tracks()[track].start);
    };
    struct Case {
        const char *name;
        std::function<void(CPellar3Doc &)> command;
    } cases[] = {
        {"gapless once", [](CPellar3Doc &d) { d.GetTrackList().OnGapless(); }},
        {"gapless twice",
         [](CPellar3Doc &d) {
             d.GetTrackList().OnGapless();
             d.GetTrackList().OnGapless();
         }},
        {"split 0.1 s after a start (refused)",
         [&](CPellar3Doc &d) { (void)d.GetTrackList().SplitTrackAt(trackStart(d, 2) + 4 * 4410); }},
        {"split in the middle of a track",
         [&](CPellar3Doc &d) { (void)d.GetTrackList().SplitTrackAt(at(d, 2.5)); }},
        {"re-scan tracks, auto-detect",
         [](CPellar3Doc &d) { d.GetTrackList().RescanTracksWith(1307, 0, d.GetTrackList().IsGapless()); }},
        {"re-scan tracks for two",
         [](CPellar3Doc &d) { d.GetTrackList().RescanTracksWith(1308, 2, d.GetTrackList().IsGapless()); }},
        {"album durations fitted",
         [](CPellar3Doc &d) {
             // The durations are in the ratio 9 to 1, far from the tracks' real 3.9 and 4.1 s.
             // They are set and applied on the array itself, so the markers have to be rebuilt
             // afterwards.
             CTrackArray &tracks = d.GetTrackList().Tracks();
             tracks[1].importedDuration = 9000;
             tracks[2].importedDuration = 1000;
             (void)tracks.ApplyImportedDurations();
             d.RebuildTrackMarkers();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the previous case on `doc`. The gapless setting is put back as well, since two of
        // the cases toggle it, and the markers are rebuilt last so that they follow both.
        doc->GetTrackList().Tracks() = written;
        doc->GetTrackList().SetGapless(gapless);
        doc->RebuildTrackMarkers();
        ScaleViews views;
        auto restored = Fresh(&views);
        ASSERT_TRUE(restored->OnOpenDocument(Wide(session)));
        // This refers to the live array, so the comparisons with `written` must stand before the
        // command, which changes what it shows.
        const CTrackArray &before = restored->GetTrackList().Tracks();
        EXPECT_EQ(before.GetDataStart(), written.GetDataStart());
        EXPECT_EQ(before.GetDataEnd(), written.GetDataEnd());
        EXPECT_EQ(before.GetBytesPerSecond(), written.GetBytesPerSecond());
        // The finder reads what the scan measured, which the session does not keep.
        EXPECT_EQ(restored->GetRecording().heardLevels, doc->GetRecording().heardLevels);

        // Both documents get the same command from the same starting point, so any difference
        // below comes from something the restore did not bring back as the opening had it.
        c.command(*doc);
        c.command(*restored);
        const CTrackArray &opened = doc->GetTrackList().Tracks();
        const CTrackArray &tracks = restored->GetTrackList().Tracks();
        ASSERT_EQ(tracks.GetCount(), opened.GetCount());
        // Starts at 0 so that the entry for the whole recording is compared too, not just the
        // tracks.
        for (int i = 0; i < opened.GetCount(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(tracks[i].start, opened[i].start);
            EXPECT_EQ(tracks[i].end, opened[i].end);
            EXPECT_LT(tracks[i].start, tracks[i].end);
            EXPECT_EQ(tracks[i].title, opened[i].title);
        }
        EXPECT_EQ(tracks.GetTotalDuration(), opened.GetTotalDuration());
        // The track markers are records in this list, so equal counts show that no markers were
        // left over or lost on one side.
        EXPECT_EQ(restored->GetRecords().Clicks().GetCount(), doc->GetRecords().Clicks().GetCount());
        ExpectMenuFollowsTracks(scaleViews, opened);
        ExpectMenuFollowsTracks(views, tracks);
    }
}

TEST_F(SessionRestoreTest, CancelledRestoreEmptiesTheDocument) {
    ASSERT_TRUE(doc->GetSessionStore().WriteFile(Wide(session)));
    filter_test::CancellingViews views;
    views.cancelAt = 2;
    auto other = Fresh(&views);
    EXPECT_FALSE(other->OnOpenDocument(Wide(session)));
    EXPECT_EQ(other->GetProcessingState(), StateWaveNotLoaded);
    // The count is compared with that of a document that never opened anything, not with 0,
    // because an empty list still holds its records at both ends.
    EXPECT_EQ(other->GetRecords().Clicks().GetCount(), Fresh(&views)->GetRecords().Clicks().GetCount());
    EXPECT_EQ(other->GetCuts().BlocksForChange().GetCount(), 0);
}

// Progress displays that keep the steps they were shown, and run a hook when one of them begins.
class TaskViews : public filter_test::CancellingViews {
public:
    class TaskProgress : public filter_test::CancellingProgress {
    public:
        // The 0 gives a progress that does not cancel, so a restore shown on it can run to its
        // end. The reference means that the views must outlive the progress.
        explicit TaskProgress(TaskViews &views) : CancellingProgress(0), views_(views) {}
        void ShowTask(const ProgressTask &task) override {
            views_.tasks.push_back(task.name);
            // The name is stored before the hook runs. The check is needed because calling an
            // empty `std::function` throws, and the first half of the test sets no hook.
            if (views_.onTask)
                views_.onTask(task.name);
        }

    private:
        TaskViews &views_;
    };
    std::unique_ptr<Progress> CreateProgressDialog(const std::wstring &title) override {
        progressTitles.push_back(title);
        return std::make_unique<TaskProgress>(*this);
    }
    std::vector<std::wstring> tasks;
    std::function<void(const std::wstring &)> onTask;
};

// A restore measures the levels the track finder reads as the scan does, a step of its own after the
// copy. When the working copy cannot be read there, the restore fails as the scan does, with the
// reader's message, and leaves nothing loaded (rather than go on with levels of silence and one track).
TEST_F(SessionRestoreTest, TheLevelsAreAStepOfTheirOwnAndAReadErrorThereFailsTheRestore) {
    ASSERT_TRUE(doc->GetSessionStore().WriteFile(Wide(session)));
    {
        TaskViews views;
        auto restored = Fresh(&views);
        ASSERT_TRUE(restored->OnOpenDocument(Wide(session)));
        // Must be an `ASSERT_`, as the next lines index the list. Only the first three steps and
        // their order are fixed; more may follow.
        ASSERT_GE(views.tasks.size(), 3u);
        EXPECT_EQ(views.tasks[0], L"Load Wave File");
        EXPECT_EQ(views.tasks[1], L"Scan for Tracks");
        EXPECT_EQ(views.tasks[2], L"Restore Corrections");
    }
    TaskViews views;
    auto restored = Fresh(&views);
    std::wstring error;
    // Runs inside `OnOpenDocument`, at the moment the step is announced. `restored` and `error`
    // are captured by reference and so must live until that call returns.
    views.onTask = [&](const std::wstring &task) {
        if (task != L"Scan for Tracks")
            return;
        // The working copy gone under the pass: every read of it fails.
        restored->GetReader().Close(false);
        (void)restored->GetReader().ReadWorkSamples(restored->GetRecording().start + 4096, 4096,
                                                    restored->GetSampleBuffer(), false);
        // The text is taken from a read that fails here in the same way, so the test needs no
        // fixed wording and can ask for exactly this message.
        error = restored->GetReader().GetErrorText();
    };
    prompter.texts.clear();
    EXPECT_FALSE(restored->OnOpenDocument(Wide(session)));
    // An empty text would mean that the hook never ran or its read did not fail, and the
    // comparison below would then prove nothing. After it, exactly one message is allowed for the
    // whole failed restore.
    ASSERT_FALSE(error.empty());
    EXPECT_EQ(prompter.texts, std::vector<std::wstring>{error});
    EXPECT_EQ(restored->GetProcessingState(), StateWaveNotLoaded);
    EXPECT_EQ(restored->GetRecords().Clicks().GetCount(), Fresh(&views)->GetRecords().Clicks().GetCount());
}

// The recording and the session are both moved and renamed, so the stored name `side.wav` finds
// nothing next to the session and the user has to be asked.
TEST_F(SessionRestoreTest, AMovedRecordingIsLocatedByTheUserAndAnotherNameAsked) {
    ASSERT_TRUE(doc->GetSessionStore().WriteFile(Wide(session)));
    fs::create_directories(dir / "moved");
    const fs::path moved = dir / "moved" / "renamed.wav";
    fs::rename(dir / "side.wav", moved);
    fs::rename(session, dir / "moved" / "elsewhere.ses");
    const std::wstring sessionPath = Wide(dir / "moved" / "elsewhere.ses");
    struct Case {
        std::wstring located;
        int answer;
        bool opens;
    } cases[] = {{L"", IDYES, false}, {Wide(moved), IDNO, false}, {Wide(moved), IDYES, true}};
    // The three cases are: no file chosen, which fails; a file of another name refused with No,
    // which fails; and the same file accepted with Yes, which opens. The name question is expected
    // only where a file was chosen.
    for (const Case &c : cases) {
        prompts.located = c.located;
        prompter.texts.clear();
        prompter.answers = {c.answer};
        auto other = Fresh(&views);
        EXPECT_EQ(other->OnOpenDocument(sessionPath), c.opens);
        EXPECT_EQ(prompts.locateOffers.back(), L"side.wav");
        if (c.opens) {
            EXPECT_EQ(other->GetRecording().sourcePath, Wide(moved));
            EXPECT_EQ(other->GetTrackList().Tracks().GetCount(), 3);
        }
        if (!c.located.empty()) {
            ASSERT_FALSE(prompter.texts.empty());
            EXPECT_NE(prompter.texts.front().find(L"do not match"), std::wstring::npos);
        }
    }
}

TEST_F(SessionRestoreTest, PropertiesDescribeASessionWithoutTouchingTheDocument) {
    // The flags are set directly and no filter is run: the description is built from what the
    // session says was applied, not from the samples.
    doc->GetFilterState().Applied().rumble = true;
    doc->GetFilterState().Applied().graphicProfileName = L"Warm";
    ASSERT_TRUE(doc->GetSessionStore().WriteFile(Wide(session)));
    const int clicks = doc->GetRecords().Clicks().GetCount();
    auto other = Fresh(&views);
    prompts.propertiesPath = Wide(session);
    other->OnSessionFileProperties();
    EXPECT_EQ(prompts.statusCaption, L"Session File Properties");
    // Repeats the count on the side of the test: the first and last records only close the list,
    // and a negative width marks a track boundary, so neither is a corrected click.
    int corrected = 0;
    for (int i = 1; i <= clicks - 2; ++i)
        corrected += doc->GetRecords().Clicks()[i].width >= 0 ? 1 : 0;
    EXPECT_EQ(prompts.statusText, L"Path to Wave File: " + Wide(dir / "side.wav") +
                                      L"\n\nNumber of Tracks: 2\n\nClicks Corrected: " +
                                      std::to_wstring(corrected) +
                                      L"\n\nApplied Filters:\n\tRumble\n\tGraphic - Warm\n\nVolume "
                                      L"Adjustments\n\tLeft: +0.0dB\n\tRight: +0.0dB");
    // `other` has still not loaded a recording, so the description came from the file alone.
    EXPECT_TRUE(other->GetRecording().sourcePath.empty());

    // Without pass numbers the file is refused.
    const std::vector<uint8_t> older =
        doc->GetSessionStore().WriteBytes(SessionFlagsCurrent & ~SessionFlagPassNumbers);
    // Only the one flag is removed and the others stay set, so the refusal can be put down to the
    // absent pass numbers.
    test_support::WriteBytes(session, older.data(), older.size());
    std::wstring text;
    EXPECT_FALSE(other->GetSessionStore().ReadProperties(Wide(session), text));
    ASSERT_FALSE(prompter.texts.empty());
    EXPECT_EQ(prompter.texts.back(), L"The session file could not be read");
}

TEST_F(SessionRestoreTest, SaveSessionAsAsksForTheNameOnlyWhenNoSessionExists) {
    // First the cancelled prompt: an empty path makes the command return false, write nothing and
    // leave the document modified.
    doc->SetModifiedFlag(true);
    prompts.sessionPath.clear();
    EXPECT_FALSE(doc->OnSaveSessionAs());
    EXPECT_FALSE(fs::exists(session));
    EXPECT_TRUE(doc->IsModified());

    const fs::path named = dir / "named.ses";
    prompts.sessionPath = Wide(named);
    // Clears what was listed earlier, so that the later checks count only the entry made by this
    // save.
    scaleViews.recent.clear();
    ASSERT_TRUE(doc->OnSaveSessionAs());
    EXPECT_TRUE(fs::exists(named));
    EXPECT_EQ(doc->GetSessionStore().GetPath(), Wide(named));
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(scaleViews.recent, std::vector<std::wstring>{Wide(named)});
    // The name proposed is that of the recording with the session extension, `side.ses`, even
    // though the user then chose another.
    EXPECT_EQ(prompts.sessionOffers.back(), Wide(session));
    const std::wstring title = doc->GetTitle();
    // "(named.ses)" is 11 characters long, so this compares the end of the title and leaves its
    // beginning open.
    EXPECT_EQ(title.substr(title.size() - 11), L"(named.ses)");

    // The session exists now: saving again asks nothing and lists nothing new.
    const size_t offers = prompts.sessionOffers.size();
    doc->SetModifiedFlag(true);
    ASSERT_TRUE(doc->OnSaveSession());
    EXPECT_EQ(prompts.sessionOffers.size(), offers);
    EXPECT_EQ(scaleViews.recent.size(), 1u);
}

TEST_F(SessionRestoreTest, SaveFlowAutoSavesTheSessionAndNumbersTrackZeroFromTheAlbum) {
    if (!test_support::HaveTool("ffprobe"))
        GTEST_SKIP() << "ffprobe is missing";
    // A session must already exist for the auto-save to replace. Its bytes are kept because they
    // should turn up unchanged in `side.bak`.
    ASSERT_TRUE(doc->GetSessionStore().WriteFile(Wide(session)));
    const std::vector<uint8_t> previous = ReadBytes(session);
    // The new title makes the next session differ from the previous one; otherwise the check that
    // the file was rewritten could not tell the two apart.
    doc->GetTrackList().Tracks()[1].title = L"Renamed";
    doc->SetModifiedFlag(true);
    settings.global.AutoSave = true;
    doc->GetReader().GetMetadata().startTrack = 7;
    const fs::path out = dir / "out" / "one.flac";
    fs::create_directories(out.parent_path());
    // Tracks, numbers and paths belong together by index. The number 0 leaves the choice to the
    // album's start track, so track 1 should be tagged 7.
    prompts.request.tracks = {1};
    prompts.request.numbers = {0};
    prompts.request.paths = {Wide(out)};
    prompts.request.folder = Wide(dir / "out");
    prompts.request.output.FileType = static_cast<int>(OutputFileType::Flac);
    ASSERT_EQ(doc->SaveTracks(false), 1);
    EXPECT_EQ(ReadBytes(dir / "side.bak"), previous);
    EXPECT_NE(ReadBytes(session), previous);
    EXPECT_FALSE(doc->IsModified());
    std::string tags;
    ASSERT_EQ(test_support::RunTool({"ffprobe", "-v", "error", "-show_entries", "format_tags=track", "-of",
                                     "default=nw=1:nk=1", out.string()},
                                    &tags),
              0);
    // Only the first character is compared, because the tool ends its output with a line break.
    EXPECT_EQ(tags.substr(0, 1), "7");
}

} // namespace
