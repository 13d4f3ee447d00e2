#include "document/TrackSaver.h"

#include "DocumentTestSupport.h"
#include "PartTestSupport.h"
#include "document/CutList.h"
#include "document/DocumentPrompts.h"
#include "records/ExcludeBlock.h"
#include "settings/OutputOptions.h"
#include "tests/support/ToolRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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
    document_test::FakeSettings settings;
    RequestPrompts prompts;
    CutList cutList{{[this] { return start; }, [this] { return end; }, [] { return int64_t(44100); }}};
    std::vector<std::string> steps;
    TrackSaver saver{
        {reader, tracks, cutList, settings, [] { return nullptr; }, [this] { return &prompts; },
         [] { return false; }, [] { return false; }, [] { return 2; },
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

} // namespace
