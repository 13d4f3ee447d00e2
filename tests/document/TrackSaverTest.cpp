#include "document/TrackSaver.h"

#include "DocumentTestSupport.h"
#include "PartTestSupport.h"
#include "document/CutList.h"
#include "document/DocumentPrompts.h"
#include "foundation/Progress.h"
#include "records/ExcludeBlock.h"
#include "settings/OutputOptions.h"
#include "tests/support/ToolRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int64_t kFrames = 30000;

class RequestPrompts : public document_test::FakePrompts {
public:
    bool RunSaveTracksDialog(SaveTracksRequest &r) override {
        r = request;
        return dialogOk;
    }
    bool ConfirmOverwrite(const std::wstring &) override { return true; }

    SaveTracksRequest request;
    bool dialogOk = true;
};

// What a save's progress showed at each refresh.
struct Shown {
    int64_t position, maximum;
    std::wstring task, title;
};

// The save's progress window as the test sees it: every refresh and every information line.
class WatchedProgress : public Progress {
public:
    WatchedProgress(const std::wstring &title, std::vector<Shown> &shown, std::vector<std::wstring> &infos)
        : Progress(title), shown_(shown), infos_(infos) {}
    bool UpdatePosition() override {
        shown_.push_back({GetPosition(), GetRangeMaximum(), GetCurrentTask().name, GetTitle()});
        return false;
    }
    void UpdateRange() override {}
    void ShowTask(const ProgressTask &) override {}
    void ShowInfo(const std::wstring &text) override { infos_.push_back(text); }

private:
    std::vector<Shown> &shown_;
    std::vector<std::wstring> &infos_;
};

class WatchingViews : public document_test::FakeViews {
public:
    std::unique_ptr<Progress> CreateProgressDialog(const std::wstring &title) override {
        return std::make_unique<WatchedProgress>(title, shown, infos);
    }
    std::vector<Shown> shown;
    std::vector<std::wstring> infos;
};

// Every position is shown while it lives, not only one every refresh interval.
class EveryPosition {
public:
    EveryPosition() {
        SetProgressClock([now = std::make_shared<int64_t>(0)] { return *now += 1000; });
    }
    ~EveryPosition() { SetProgressClock({}); }
};

class TrackSaverTest : public part_test::ReaderFixture {
protected:
    void SetUp() override {
        std::vector<int16_t> samples(size_t(2 * kFrames));
        for (int64_t f = 0; f < kFrames; ++f) {
            samples[size_t(2 * f)] = int16_t(f % 2000 - 1000);
            samples[size_t(2 * f + 1)] = int16_t(700 - f % 1400);
        }
        // The loudest sample lies in what will be cut; the next one in the second track.
        samples[size_t(2 * 12000)] = 30000;
        samples[size_t(2 * 22000 + 1)] = -20000;
        Open(samples);
        // Two tracks on the spliced timeline: frames 1000 .. 9000 and 9000 .. 25000 (of the cut side).
        for (auto [first, last] : {std::pair<int64_t, int64_t>{1000, 9000}, {9000, 25000}}) {
            Track track = tracks[0];
            track.start = At(first);
            track.end = At(last);
            tracks.Add(track);
        }
        fs::create_directory(out);
    }
    void CutFrames(int64_t first, int64_t last) {
        ExcludeBlockArray &blocks = cutList.BlocksForChange();
        blocks.push_back(ExcludeBlock(At(first), At(last), 400));
        blocks.RecomputeTotals();
    }
    void Ask(std::vector<std::wstring> paths) {
        prompts.request.folder = test_support::Wide(out);
        prompts.request.output.FileType = static_cast<int>(OutputFileType::Wave);
        prompts.request.paths = std::move(paths);
        prompts.request.tracks = {1, 2};
        prompts.request.numbers = {1, 2};
    }

    fs::path out = temp.Path() / "out";
    DocumentViews *views = nullptr;
    bool gapless = false;
    document_test::FakeSettings settings;
    RequestPrompts prompts;
    CutList cutList{{[this] { return start; }, [this] { return end; }, [] { return int64_t(44100); }}};
    std::vector<std::string> steps;
    TrackSaver saver{
        {reader, tracks, cutList, settings, [this]() -> DocumentViews * { return views; },
         [this] { return &prompts; }, [this] { return gapless; }, [] { return false; }, [] { return 2; },
         [this] { return temp.Wide("side.wav"); }, [this] { steps.push_back("texts"); },
         [this] { steps.push_back(fs::exists(out / "1.wav") ? "session after a track" : "session"); },
         [this](const std::wstring &, int64_t) {
             steps.push_back("space");
             return true;
         },
         [this](bool modified) { steps.push_back(modified ? "modified" : "saved"); },
         [this] { steps.push_back("closed"); }}};
};

// The peak of a track is searched along the spliced timeline: a cut sample is not heard, so it does
// not count.
TEST_F(TrackSaverTest, TrackPeakSkipsWhatIsCut) {
    EXPECT_EQ(saver.FindTrackPeak(2, nullptr), 30000);
    CutFrames(11000, 13000);
    EXPECT_EQ(saver.FindTrackPeak(2, nullptr), 20000);
    EXPECT_EQ(saver.FindTrackPeak(1, nullptr), 1000);
}

// The flow: the texts, the session, the room, the tracks, then the work counts as saved; each output
// holds its track's frames, as ffprobe reads them.
TEST_F(TrackSaverTest, SavesEveryTrackAfterTheSession) {
    if (!test_support::HaveTool("ffprobe"))
        GTEST_SKIP() << "ffprobe is needed";
    Ask({test_support::Wide(out / "1.wav"), test_support::Wide(out / "2.wav")});
    ASSERT_EQ(saver.SaveTracks(false), 1);
    EXPECT_TRUE(saver.IsSaveOk());
    EXPECT_EQ(steps, (std::vector<std::string>{"texts", "session", "space", "saved"}));
    for (auto [name, frames] : {std::pair<std::string, int>{"1.wav", 8000}, {"2.wav", 16000}}) {
        std::string probe;
        test_support::RunTool({"ffprobe", "-v", "error", "-show_entries", "stream=duration_ts,channels",
                               "-of", "default=nw=1", (out / name).string()},
                              &probe);
        EXPECT_EQ(probe, "channels=2\nduration_ts=" + std::to_string(frames) + "\n") << name;
    }
}

// Outputs that would replace the input, leave the output folder or fall on a folder are refused
// before anything is written, and the work stays unsaved; a cancelled dialog saves nothing at all.
TEST_F(TrackSaverTest, RefusedOutputsWriteNothing) {
    fs::create_directory(out / "2.wav");
    struct Case {
        const char *name;
        std::vector<std::wstring> paths;
        const wchar_t *message;
    };
    const Case cases[] = {
        {"over the input",
         {test_support::Wide(out / "1.wav"), temp.Wide("side.wav")},
         L"must not be overwritten"},
        {"outside the folder",
         {test_support::Wide(out / "1.wav"), test_support::Wide(out / ".." / "x.wav")},
         L"leads outside the output folder"},
        {"onto a folder",
         {test_support::Wide(out / "1.wav"), test_support::Wide(out / "2.wav")},
         L"A folder has the name"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        steps.clear();
        prompter.texts.clear();
        Ask(c.paths);
        EXPECT_EQ(saver.SaveTracks(false), 0);
        ASSERT_EQ(prompter.texts.size(), 1u);
        EXPECT_NE(prompter.texts[0].find(c.message), std::wstring::npos);
        EXPECT_EQ(steps, (std::vector<std::string>{"texts", "session"}));
        EXPECT_FALSE(fs::exists(out / "1.wav"));
    }
    steps.clear();
    prompts.dialogOk = false;
    EXPECT_EQ(saver.SaveTracks(false), 2);
    EXPECT_EQ(steps, (std::vector<std::string>{"texts"}));
}

// Originals that end part way through a track (the source cut short after it was opened) are no
// saved track: the reader's error is said, nothing is left at the track's name and the work stays
// unsaved.
TEST_F(TrackSaverTest, AudioThatCannotBeReadIsNoSavedTrack) {
    const fs::path side = temp.Path() / "side.wav";
    fs::resize_file(side, fs::file_size(side) - 4 * (kFrames - 5000));
    Ask({test_support::Wide(out / "1.wav"), test_support::Wide(out / "2.wav")});
    EXPECT_EQ(saver.SaveTracks(false), 0);
    EXPECT_FALSE(saver.IsSaveOk());
    EXPECT_FALSE(prompter.texts.empty());
    EXPECT_FALSE(fs::exists(out / "1.wav"));
    EXPECT_FALSE(fs::exists(out / "2.wav"));
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "saved"), 0);
}

// While six tracks are saved, one bar runs over the whole save: it never goes back, each track's
// work begins where the tracks before it take the bar by their lengths, the bar ends full, and the
// task of the track being written is current. A resampled track's pass is titled "Resampling...", a
// resampled FLAC's encoding "Encoding...".
TEST_F(TrackSaverTest, OneBarRunsOverTheWholeSaveOfSixTracks) {
    // Two long tracks, four short ones.
    for (auto [first, last] :
         {std::pair<int64_t, int64_t>{25000, 26000}, {26000, 27000}, {27000, 28000}, {28000, 29500}}) {
        Track track = tracks[0];
        track.start = At(first);
        track.end = At(last);
        tracks.Add(track);
    }
    struct Case {
        const char *name;
        OutputFileType type;
        bool normalise, resample, side;
        // The titles each track's passes show after the first.
        std::vector<std::wstring> titles;
    };
    const Case cases[] = {
        {"wave", OutputFileType::Wave, false, false, false, {}},
        {"normalised", OutputFileType::Wave, true, false, false, {}},
        {"resampled flac", OutputFileType::Flac, false, true, false, {L"Resampling...", L"Encoding..."}},
        {"resampled gapless side", OutputFileType::Wave, true, true, true, {L"Resampling..."}},
    };
    EveryPosition every;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(out);
        fs::create_directory(out);
        WatchingViews watching;
        views = &watching;
        gapless = c.side;
        prompts.request = SaveTracksRequest{};
        prompts.request.folder = test_support::Wide(out);
        prompts.request.output.FileType = static_cast<int>(c.type);
        prompts.request.output.Normalise = c.normalise;
        prompts.request.output.Gain = -1;
        prompts.request.output.Resample.Enabled = c.resample;
        prompts.request.output.Resample.Rate = 48000;
        prompts.request.output.Resample.Bits = 16;
        int64_t total = 0;
        std::vector<int64_t> before;
        for (int i = 1; i <= 6; ++i) {
            prompts.request.tracks.push_back(i);
            prompts.request.numbers.push_back(i);
            prompts.request.paths.push_back(test_support::Wide(out / (std::to_string(i) + ".x")));
            before.push_back(total);
            total += tracks[i].end - tracks[i].start;
        }
        ASSERT_EQ(saver.SaveTracks(false), 1);
        views = nullptr;

        const std::vector<Shown> &shown = watching.shown;
        ASSERT_FALSE(shown.empty());
        const int64_t maximum = shown.front().maximum;
        EXPECT_GT(maximum, 0);
        std::vector<std::wstring> tasks, titles;
        for (size_t i = 0; i < shown.size(); ++i) {
            const Shown &s = shown[i];
            EXPECT_EQ(s.maximum, maximum) << "one range for the whole save";
            if (i > 0) {
                EXPECT_GE(s.position, shown[i - 1].position) << "at " << i;
            }
            if (tasks.empty() || tasks.back() != s.task) {
                tasks.push_back(s.task);
                // Each track's first pass starts at its place on the bar (a gapless side writes them
                // back to back, so only its peak searches and its cutting start there).
                const int track = std::stoi(s.task.substr(s.task.rfind(L' ') + 1));
                if (!c.side) {
                    EXPECT_NEAR(double(s.position) / double(maximum),
                                double(before[track - 1]) / double(total), 1e-9)
                        << test_support::Narrow(s.task);
                }
            }
            if (titles.empty() || titles.back() != s.title)
                titles.push_back(s.title);
        }
        EXPECT_EQ(shown.back().position, maximum) << "the bar ends full";
        std::vector<std::wstring> expectedTasks;
        // A gapless side goes over its tracks twice: written as one side, then cut into the outputs.
        for (int round = 0; round < (c.side ? 2 : 1); ++round)
            for (int i = 1; i <= 6; ++i)
                expectedTasks.push_back(L"Saving track " + std::to_wstring(i));
        EXPECT_EQ(tasks, expectedTasks);
        std::vector<std::wstring> expectedTitles{L"Saving tracks"};
        for (int i = 1; i <= (c.side ? 1 : 6); ++i)
            expectedTitles.insert(expectedTitles.end(), c.titles.begin(), c.titles.end());
        EXPECT_EQ(titles, expectedTitles);
        if (c.resample) {
            EXPECT_NE(std::find(watching.infos.begin(), watching.infos.end(),
                                L"\tRe-Sampling: " + test_support::Wide(out / "3.x") + L"\r\n"),
                      watching.infos.end());
        }
    }
}

// The batch writes one track with a progress of its own: its bar runs over the track's passes and
// its resampling is titled so.
TEST_F(TrackSaverTest, AResampledTrackOnItsOwnFillsItsBar) {
    EveryPosition every;
    std::vector<Shown> shown;
    std::vector<std::wstring> infos;
    WatchedProgress progress(L"Batch", shown, infos);
    OutputOptions output;
    output.FileType = static_cast<int>(OutputFileType::Wave);
    output.Resample.Enabled = true;
    output.Resample.Rate = 22050;
    output.Resample.Bits = 16;
    const std::wstring path = test_support::Wide(out / "2.wav");
    ASSERT_EQ(saver.WriteTrack(2, 2, path, false, false, output, &progress), 1);
    EXPECT_TRUE(saver.IsSaveOk());
    EXPECT_TRUE(fs::exists(out / "2.wav"));
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().position, shown.back().maximum);
    EXPECT_EQ(progress.GetTitle(), L"Resampling...");
    for (size_t i = 1; i < shown.size(); ++i) {
        EXPECT_GE(shown[i].position, shown[i - 1].position);
    }
    // The resampling is shown under its title over the second half of the bar.
    const auto resampling =
        std::find_if(shown.begin(), shown.end(), [](const Shown &s) { return s.title == L"Resampling..."; });
    ASSERT_NE(resampling, shown.end());
    EXPECT_EQ(resampling->position * 2, resampling->maximum);
    EXPECT_EQ(infos, (std::vector<std::wstring>{L"\tRe-Sampling: " + path + L"\r\n"}));
}

} // namespace
