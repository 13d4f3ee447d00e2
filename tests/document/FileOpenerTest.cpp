// The opening of a recording through the file opener on its own: a real WAVE file laid out as the
// recording, a truncated file and files beyond the length limits refused with their messages.
#include "document/FileOpener.h"

#include "document/Recording.h"
#include "foundation/CodePage.h"
#include "foundation/PathHelpers.h"
#include "tests/document/DocumentTestSupport.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ToolRunner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace document_test;
namespace fs = std::filesystem;

namespace {

const wchar_t kTooLong[] = L"The file is too long. Files longer than 2GB (3GB if 24-bit) cannot be processed";

class FileOpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir / "work");
        settings.global.TempMode = TempFolderMode::User;
        settings.global.TempPath = Wide(dir / "work");
    }
    bool WorkFolderEmpty() const { return fs::is_empty(dir / "work"); }

    test_support::TempFolder temp{"quorvane-opener"};
    const fs::path dir = temp.Path();
    RecordingPrompter prompter;
    FakeSettings settings;
    FakeViews views;
    FakePrompts prompts;
    TestDocument doc{settings, &views, &prompts};
    FileOpener &opener = doc.GetFileOpener();
};

TEST_F(FileOpenerTest, AWaveFileIsLaidOutAsTheRecording) {
    const std::wstring path = Wide(dir / "side.wav");
    WriteWave(path, WaveSpec{44100, 16, 1, 1, 20000});
    ASSERT_TRUE(opener.OpenAudioFile(path));
    EXPECT_TRUE(prompter.texts.empty());

    const Recording &r = doc.GetRecording();
    const int64_t origin = doc.GetReader().GetDataStart();
    EXPECT_EQ(r.sourcePath, path);
    EXPECT_EQ(r.sourceKind, Recording::SourceWave);
    EXPECT_EQ(r.sourceChannels, 1);
    EXPECT_EQ(r.start, origin);
    EXPECT_EQ(r.end, 4 * 20000);
    EXPECT_EQ(r.clickableStart, origin + Recording::ClickableMargin);
    EXPECT_EQ(r.clickableEnd, 4 * 20000 - Recording::ClickableMargin);
    EXPECT_EQ(views.dataEnd, r.end);
    EXPECT_EQ(doc.GetTitle(), path);
    std::wstring session = path;
    ReplaceExtension(session, L"ses");
    EXPECT_EQ(doc.GetSessionStore().GetPath(), session);
    EXPECT_FALSE(WorkFolderEmpty());
}

TEST(RecordingTest, LayoutGivesEveryReachedBlockItsEntry) {
    struct Case {
        int64_t origin, frames;
        size_t levels, counts;
        int alignment;
    };
    const Case cases[] = {
        // The data ends exactly on a block boundary: the block it stops at still has its entry.
        {4096, 1024, 3, 1, 0},
        {46, 0x10000, (46 + 0x40000) / 4096 + 1, 2, 2},
        {0, 0, 1, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.origin << " " << c.frames);
        Recording r;
        r.Layout(c.origin, c.frames);
        EXPECT_EQ(r.start, c.origin);
        EXPECT_EQ(r.end, 4 * c.frames);
        EXPECT_EQ(r.alignmentOffset, c.alignment);
        EXPECT_EQ(r.blockLevels.size(), c.levels);
        EXPECT_EQ(r.quick.size(), c.levels);
        EXPECT_EQ(r.clickCounts.size(), c.counts);
        r.Clear();
        EXPECT_EQ(r.end, 0);
        EXPECT_TRUE(r.blockLevels.empty() && r.quick.empty() && r.clickCounts.empty());
    }
}

TEST_F(FileOpenerTest, ATruncatedFileIsRefusedWithTheReadersMessage) {
    const std::wstring whole = Wide(dir / "whole.wav");
    WriteWave(whole, WaveSpec{44100, 16, 2, 1, 1000});
    // Cut inside the format chunk.
    const std::wstring cut = Wide(dir / "cut.wav");
    fs::copy_file(dir / "whole.wav", dir / "cut.wav");
    fs::resize_file(dir / "cut.wav", 30);

    EXPECT_FALSE(opener.OpenAudioFile(cut));
    ASSERT_EQ(prompter.texts.size(), 1u);
    EXPECT_EQ(prompter.texts[0], L"Truncated chunk in RIFF file.");
    EXPECT_TRUE(doc.GetReader().GetWorkingPath().empty());
    EXPECT_TRUE(WorkFolderEmpty());
}

// A WAVE file written into a pipe keeps 0xFFFFFFFF as its RIFF and data sizes; it is read to the end of
// the file as it was meant, with no word of damage, and the file itself is left exactly as it was.
TEST_F(FileOpenerTest, AWaveFileWrittenToAPipeOpensWhole) {
    struct Case {
        const char *name;
        std::function<bool(const fs::path &)> make;
        int64_t frames;
    };
    const Case cases[] = {
        {"ffmpeg",
         [](const fs::path &path) {
             if (!test_support::HaveTool("ffmpeg"))
                 return false;
             return test_support::RunTool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                           "sine=frequency=440:sample_rate=44100:duration=1", "-ac", "2",
                                           "-c:a", "pcm_s16le", "-f", "wav", "-"},
                                          path.string()) == 0;
         },
         44100},
        {"hand-made",
         [](const fs::path &path) {
             WriteWave(Wide(path), WaveSpec{44100, 16, 2, 1, 3001});
             std::vector<uint8_t> bytes = test_support::ReadBytes(path);
             for (size_t at : {size_t(4), size_t(40)})
                 for (size_t i = 0; i < 4; ++i)
                     bytes[at + i] = 0xFF;
             // A stream ended part way through a frame keeps its whole frames.
             bytes.push_back(0x12);
             test_support::WriteBytes(path, bytes);
             return true;
         },
         3001},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / (std::string(c.name) + ".wav");
        if (!c.make(file))
            continue;
        const std::vector<uint8_t> before = test_support::ReadBytes(file);
        const auto modified = fs::last_write_time(file);
        prompter.texts.clear();
        ASSERT_TRUE(opener.OpenAudioFile(Wide(file)));
        EXPECT_TRUE(prompter.texts.empty())
            << (prompter.texts.empty() ? "" : codepage::ToUtf8(prompter.texts[0]));
        EXPECT_EQ(doc.GetRecording().end, 4 * c.frames);
        doc.DeleteContents();
        EXPECT_EQ(test_support::ReadBytes(file), before);
        EXPECT_EQ(fs::last_write_time(file), modified);
    }
}

// A FLAC file written into a pipe says its length is 0 ("unknown"): it opens whole, without a word.
TEST_F(FileOpenerTest, AFlacFileWrittenToAPipeOpensWhole) {
    QUORVANE_REQUIRE_TOOL("ffmpeg");
    const fs::path flac = dir / "streamed.flac";
    ASSERT_EQ(test_support::RunTool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                     "sine=frequency=440:sample_rate=44100:duration=1", "-ac", "2",
                                     "-sample_fmt", "s16", "-f", "flac", "-"},
                                    flac.string()),
              0);
    ASSERT_TRUE(opener.OpenAudioFile(Wide(flac)));
    EXPECT_TRUE(prompter.texts.empty())
        << (prompter.texts.empty() ? "" : codepage::ToUtf8(prompter.texts[0]));
    EXPECT_EQ(doc.GetRecording().end, 4 * 44100);
}

// A FLAC file cut part way through its audio opens with the audio up to the cut and says so in words.
TEST_F(FileOpenerTest, ACutFlacFileOpensUpToTheCut) {
    QUORVANE_REQUIRE_TOOL("flac");
    const fs::path wave = dir / "whole.wav", flac = dir / "side.flac";
    WriteWave(Wide(wave), WaveSpec{44100, 16, 2, 1, 44100});
    ASSERT_EQ(test_support::RunTool({"flac", "--silent", "-o", flac.string(), wave.string()}), 0);
    fs::resize_file(flac, fs::file_size(flac) * 2 / 3);

    ASSERT_TRUE(opener.OpenAudioFile(Wide(flac)));
    ASSERT_EQ(prompter.texts.size(), 1u);
    EXPECT_EQ(prompter.texts[0],
              L"The file " + Wide(flac) + L" is cut off: only the audio up to the cut could be read.");
    const int64_t frames = doc.GetRecording().end / 4;
    EXPECT_GT(frames, 44100 / 2);
    EXPECT_LT(frames, 44100);
}

TEST_F(FileOpenerTest, FilesBeyondTheLengthLimitsAreRefused) {
    struct Case {
        int bits;
        uint64_t dataBytes;
    };
    // Just over each depth's limit; sparse, so only the headers take room.
    const Case cases[] = {{16, 0x7FFF0000 + 4}, {24, 0xBFFF0000 + 6}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bits);
        const std::wstring path = Wide(dir / ("long" + std::to_string(c.bits) + ".wav"));
        WriteSparseWave(path, WaveSpec{44100, c.bits, 2, 1, 0}, c.dataBytes);
        prompter.texts.clear();
        EXPECT_FALSE(opener.OpenAudioFile(path));
        ASSERT_EQ(prompter.texts.size(), 1u);
        EXPECT_EQ(prompter.texts[0], kTooLong);
        EXPECT_TRUE(WorkFolderEmpty());
    }
}

} // namespace
