// Tracks found on record sides built from recorded music (tests/support/RecordSide.h), opened and
// scanned as a user opens a side: one track per piece, and every start right, that is cutting no music
// heard over the surface noise.
#include "DocumentTestSupport.h"
#include "document/CPellar3Doc.h"
#include "settings/ScanOptions.h"
#include "tests/support/LittleEndian.h"
#include "tests/support/RecordSide.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaveWriter.h"

#include <gtest/gtest.h>

#include <sstream>

namespace fs = std::filesystem;
using namespace document_test;
using test_support::kRecordRate;

namespace {

class RecordSidesTest : public testing::Test {
protected:
    void SetUp() override {
        if (!test_support::HaveRecordMusic())
            GTEST_SKIP() << "the Debian packages hyperrogue-music and sox are needed (scripts/deps.sh)";
        fs::create_directories(dir / "work");
        settings.global.TempMode = TempFolderMode::User;
        settings.global.TempPath = Wide(dir / "work");
    }

    // Opens and scans the side with the default scan settings (gapless boundaries), then finds the
    // tracks again with gaps around the boundaries; checks one track per piece and every start.
    void ExpectTracks(const test_support::RecordSideSpec &spec) {
        SCOPED_TRACE(spec.name);
        const test_support::RecordSide side = test_support::BuildRecordSide(spec, dir);
        ASSERT_FALSE(side.values.empty()) << "a piece could not be decoded";
        std::vector<uint8_t> audio;
        for (int16_t v : side.values)
            test_support::PutLe16(audio, uint16_t(v));
        const fs::path path = dir / "side.wav";
        test_support::WriteWaveFile(path, test_support::kWavePcm, 2, kRecordRate, 16, audio);
        CPellar3Doc doc(settings, &views, nullptr);
        ScanOptions options;
        ASSERT_TRUE(doc.OpenAudioFile(Wide(path)));
        // As the scan command takes the switch from the settings.
        doc.SetGapless(options.Gapless);
        ASSERT_TRUE(doc.ScanFile(options, false, nullptr));
        CTrackArray &tracks = doc.GetTrackList().Tracks();
        ASSERT_TRUE(tracks.IsGapless());
        ExpectStarts(tracks, side, doc.GetRecording().start);
        SCOPED_TRACE("gapped");
        tracks.SetGapless(false);
        tracks.FindTracks(0);
        ExpectStarts(tracks, side, doc.GetRecording().start);
    }

    static void ExpectStarts(const CTrackArray &tracks, const test_support::RecordSide &side, int64_t start) {
        std::ostringstream found;
        for (int i = 1; i < tracks.GetCount(); ++i)
            found << " " << double(tracks[i].start - start) / (4.0 * kRecordRate);
        SCOPED_TRACE("track starts (s):" + found.str());
        EXPECT_EQ(tracks.GetStatus(), TrackListFound);
        ASSERT_EQ(size_t(tracks.GetCount() - 1), side.firstHeard.size());
        for (size_t p = 0; p < side.firstHeard.size(); ++p)
            EXPECT_TRUE(test_support::StartIsRight(side, p, (tracks[int(p) + 1].start - start) / 4))
                << "piece " << p + 1 << " heard from " << double(side.firstHeard[p]) / kRecordRate << " s to "
                << double(side.lastHeard[p]) / kRecordRate << " s";
    }

    test_support::TempFolder temp{"recordsides"};
    const fs::path dir = temp.Path();
    FakeSettings settings;
    FakeViews views;
};

} // namespace

TEST_F(RecordSidesTest, EveryPieceIsATrackThatStartsRight) {
    for (const test_support::RecordSideSpec &spec : test_support::RecordSideTable())
        ExpectTracks(spec);
}

// Rests inside a piece, where the music still sounds over the noise, split nothing.
TEST_F(RecordSidesTest, WholePiecesWithRestsAreOneTrackEach) {
    ExpectTracks(test_support::WholePiecesWithRests());
}
