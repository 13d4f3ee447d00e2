// The file scan as a part: the batch's super-scan passes over the selected block, their ranks and
// their count across recordings, and the block scan's fall-back from the difference channel when the
// whole-file scan found the channels identical.
#include "document/FileScan.h"
#include "document/CPellar3Doc.h"

#include "DocumentTestSupport.h"
#include "resources/StringTable.h"
#include "settings/ScanOptions.h"
#include "tests/support/LittleEndian.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaveWriter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace fs = std::filesystem;
using namespace document_test;

namespace {

constexpr int kRate = 44100;

// A 16-bit stereo tone with a click of 15000 at each listed frame; the right channel is the left's
// copy when same, else four fifths of it.
void WriteClickedTone(const fs::path &path, int frames, const std::vector<int> &clicks, bool same) {
    std::vector<uint8_t> audio;
    for (int i = 0; i < frames; ++i) {
        int v = static_cast<int>(3000 * std::sin(2 * M_PI * 440.0 * i / kRate));
        for (int frame : clicks)
            if (i == frame)
                v += 15000;
        for (int ch = 0; ch < 2; ++ch)
            test_support::PutLe16(audio, uint16_t(int16_t(ch == 0 || same ? v : v * 4 / 5)));
    }
    test_support::WriteWaveFile(path, test_support::kWavePcm, 2, kRate, 16, audio);
}

class FileScanTest : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir / "work");
        settings.global.TempMode = TempFolderMode::User;
        settings.global.TempPath = Wide(dir / "work");
        options.SplitTracks = false;
        options.ZoDidok.Sensitivity = 0;
        doc = std::make_unique<CPellar3Doc>(settings, &views, &prompts);
        doc->SetScanOptions(&options);
    }
    // Opens the tone and takes its statistics without looking for clicks.
    void Open(const std::vector<int> &clicks, bool same = false) {
        WriteClickedTone(dir / "side.wav", 400000, clicks, same);
        ASSERT_TRUE(doc->OpenAudioFile(Wide(dir / "side.wav")));
        ASSERT_TRUE(doc->ScanFile(options, true, nullptr));
        ASSERT_EQ(doc->GetRecords().Clicks().CountCorrections(), 0);
    }
    int64_t Frame(int frame) const { return doc->GetRecording().start + 4 * int64_t(frame); }
    // The corrections of the list: position and rank.
    std::vector<std::pair<int64_t, int>> Corrections() {
        std::vector<std::pair<int64_t, int>> found;
        const ClickArray &clicks = doc->GetRecords().Clicks();
        for (int i = 1; i + 1 < clicks.GetCount(); ++i)
            if (clicks[i].IsCorrection())
                found.emplace_back(clicks[i].position, clicks[i].rank);
        return found;
    }

    test_support::TempFolder temp{"filescan"};
    const fs::path dir = temp.Path();
    FakeSettings settings;
    FakeViews views;
    FakePrompts prompts;
    ScanOptions options;
    std::unique_ptr<CPellar3Doc> doc;
};

TEST_F(FileScanTest, SuperScanPassesFindOnlyTheSelectedBlocksClicksEachAtTheNextRank) {
    // 100000 lies in the detector's aligned range around the block but outside the block itself.
    Open({50000, 100000, 125000, 300000});
    FileScan &scan = doc->GetFileScan();
    scan.SetBlockScanSettings(4, static_cast<int>(ClickDetectMode::PerChannel));
    ZoDidokOptions detector = options.ZoDidok;

    // Without a block nothing is scanned and no pass is counted.
    EXPECT_EQ(scan.SuperScanPass(detector, nullptr), 0);
    EXPECT_EQ(scan.GetSuperScanPass(), 1);

    doc->SetBlock(Frame(110000), Frame(140000));
    EXPECT_GE(scan.SuperScanPass(detector, nullptr), 1);
    EXPECT_EQ(scan.GetSuperScanPass(), 2);
    std::vector<std::pair<int64_t, int>> found = Corrections();
    ASSERT_FALSE(found.empty());
    for (const auto &[position, rank] : found) {
        EXPECT_GE(position, Frame(110000));
        EXPECT_LE(position, Frame(140000));
        // Strong clicks join the first pass; the rest take the pass's rank.
        EXPECT_TRUE(rank == 0 || rank == 2) << rank;
    }
    EXPECT_TRUE(std::any_of(found.begin(), found.end(),
                            [&](const auto &c) { return std::llabs(c.first - Frame(125000)) < 4 * 64; }));
    // The merge left the scratch array empty of candidates and the list in position order.
    for (int i = 2; i + 1 < doc->GetRecords().Clicks().GetCount(); ++i)
        EXPECT_LE(doc->GetRecords().Clicks()[i - 1].position, doc->GetRecords().Clicks()[i].position);

    // A second pass is one rank higher; the clicks already corrected are found again, not doubled.
    scan.SuperScanPass(detector, nullptr);
    EXPECT_EQ(scan.GetSuperScanPass(), 3);
    for (const auto &[position, rank] : Corrections()) {
        EXPECT_GE(position, Frame(110000));
        EXPECT_LE(position, Frame(140000));
    }

    // A new recording counts its passes from 1 again; the chosen block-scan settings stay.
    doc->DeleteContents();
    EXPECT_EQ(scan.GetSuperScanPass(), 1);
    EXPECT_EQ(scan.GetBlockScanSensitivity(), 4);
    EXPECT_EQ(scan.GetBlockScanDetectMode(), static_cast<int>(ClickDetectMode::PerChannel));
}

TEST_F(FileScanTest, BlockScanOnIdenticalChannelsLeavesTheDifferenceChannel) {
    for (const bool same : {true, false}) {
        SCOPED_TRACE(same ? "identical channels" : "different channels");
        Open({125000}, same);
        FileScan &scan = doc->GetFileScan();
        EXPECT_EQ(scan.IsIdenticalChannels(), same);
        scan.SetBlockScanSettings(4, static_cast<int>(ClickDetectMode::Differential));
        doc->SetBlock(Frame(110000), Frame(140000));
        RecordingPrompter prompter;
        ZoDidokOptions detector = options.ZoDidok;
        const int found = scan.SuperScanPass(detector, nullptr);
        if (same) {
            // Said once, and the click the difference channel would cancel is still found.
            EXPECT_EQ(prompter.texts, std::vector<std::wstring>{LoadResourceString(61450)});
            EXPECT_EQ(scan.GetBlockScanDetectMode(), static_cast<int>(ClickDetectMode::PerChannel));
            EXPECT_GE(found, 1);
        } else {
            EXPECT_TRUE(prompter.texts.empty());
            EXPECT_EQ(scan.GetBlockScanDetectMode(), static_cast<int>(ClickDetectMode::Differential));
        }
        doc->DeleteContents();
    }
}

} // namespace
