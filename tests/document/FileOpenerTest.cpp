// The opening of a recording through the file opener on its own: a real WAVE file laid out as the
// recording, a truncated file and files beyond the length limits refused with their messages.
#include "document/FileOpener.h"

#include "document/Recording.h"
#include "foundation/PathHelpers.h"
#include "tests/document/DocumentTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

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
