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

#include <cctype>
#include <ostream>
#include <sstream>

namespace fs = std::filesystem;
using namespace document_test;
using test_support::kRecordRate;

namespace {

class RecordSidesTest : public testing::TestWithParam<test_support::RecordSideSpec> {
protected:
    void SetUp() override {
        if (!test_support::HaveRecordMusic())
            GTEST_SKIP()
                << "the Debian packages hyperrogue-music, drascula-music, asc-music, singularity-music, "
                   "sox and ffmpeg are needed (scripts/deps.sh)";
        fs::create_directories(dir / "work");
        settings.global.TempMode = TempFolderMode::User;
        settings.global.TempPath = Wide(dir / "work");
    }

    // Opens and scans the side with the default scan settings (gapless boundaries), then finds the
    // tracks again with gaps around the boundaries, then with the count of pieces asked, gapped and
    // gapless, as the album import asks, and with one more asked; checks one track per piece and every
    // start. A side of one
    // piece (or a medley) has no gap to find: its one track is marked unreliable unless its count was
    // asked. The side's frames may be written as another rate (its seconds then run shorter or longer)
    // and in 24 bits (the 16-bit values with 8 low bits of their own).
    void ExpectTracks(const test_support::RecordSideSpec &spec, int rate = kRecordRate, int bits = 16) {
        SCOPED_TRACE(spec.name);
        const test_support::RecordSide side = test_support::BuildRecordSide(spec, dir);
        ASSERT_FALSE(side.values.empty()) << "a piece could not be decoded";
        std::vector<uint8_t> audio;
        for (size_t i = 0; i < side.values.size(); ++i)
            if (bits == 24)
                test_support::PutLe(audio, uint32_t(int32_t(side.values[i]) * 256 + int32_t(i * 37 % 256)),
                                    3);
            else
                test_support::PutLe16(audio, uint16_t(side.values[i]));
        const fs::path path = dir / "side.wav";
        test_support::WriteWaveFile(path, test_support::kWavePcm, 2, rate, bits, audio);
        CPellar3Doc doc(settings, &views, nullptr);
        ScanOptions options;
        ASSERT_TRUE(doc.OpenAudioFile(Wide(path)));
        // As the scan command takes the switch from the settings.
        doc.SetGapless(options.Gapless);
        ASSERT_TRUE(doc.ScanFile(options, false, nullptr));
        CTrackArray &tracks = doc.GetTrackList().Tracks();
        ASSERT_TRUE(tracks.IsGapless());
        const int64_t start = doc.GetRecording().start;
        const int found = side.firstHeard.size() > 1 ? TrackListFound : TrackListUnreliable;
        ExpectStarts(tracks, side, start, found);
        {
            SCOPED_TRACE("gapped");
            tracks.SetGapless(false);
            tracks.FindTracks(0);
            ExpectStarts(tracks, side, start, found);
        }
        const int pieces = int(side.firstHeard.size());
        {
            SCOPED_TRACE("gapped, the count of pieces asked");
            tracks.FindTracks(pieces);
            ExpectStarts(tracks, side, start, TrackListFound);
        }
        {
            SCOPED_TRACE("gapless, the count of pieces asked");
            tracks.SetGapless(true);
            tracks.FindTracks(pieces);
            ExpectStarts(tracks, side, start, TrackListFound);
        }
        // More than the side holds: the pieces it holds, and the count not reached.
        SCOPED_TRACE("gapless, one more than the pieces asked");
        tracks.FindTracks(pieces + 1);
        ExpectStarts(tracks, side, start, TrackListWantedNotReached);
    }

    static void ExpectStarts(const CTrackArray &tracks, const test_support::RecordSide &side, int64_t start,
                             int status) {
        std::ostringstream found;
        for (int i = 1; i < tracks.GetCount(); ++i)
            found << " " << double(tracks[i].start - start) / (4.0 * kRecordRate);
        SCOPED_TRACE("track starts (s at 44.1 kHz):" + found.str());
        EXPECT_EQ(tracks.GetStatus(), status);
        ASSERT_EQ(size_t(tracks.GetCount() - 1), side.firstHeard.size());
        for (size_t p = 0; p < side.firstHeard.size(); ++p)
            EXPECT_TRUE(test_support::StartIsRight(side, p, (tracks[int(p) + 1].start - start) / 4))
                << "piece " << p + 1 << " heard from " << double(side.firstHeard[p]) / kRecordRate << " s to "
                << double(side.lastHeard[p]) / kRecordRate << " s";
        // The last track holds the last piece to its end, whatever the run-out after it holds.
        EXPECT_GE((tracks[tracks.GetCount() - 1].end - start) / 4, side.lastHeard.back());
    }

    test_support::TempFolder temp{"recordsides"};
    const fs::path dir = temp.Path();
    FakeSettings settings;
    FakeViews views;
};

} // namespace

namespace test_support {
void PrintTo(const RecordSideSpec &spec, std::ostream *out) {
    *out << spec.name;
}
} // namespace test_support

TEST_P(RecordSidesTest, EveryPieceIsATrackThatStartsRight) {
    ExpectTracks(GetParam());
}

// A side transferred at 48 kHz in 24 bits: the soft openings with noise at -55 dBFS and clicks, their
// gaps of 2 to 4 s now 1.8 to 3.7 s long.
TEST_F(RecordSidesTest, AtFortyEightKilohertzInTwentyFourBits) {
    ExpectTracks(test_support::RecordSideTable()[0], 48000, 24);
}

namespace {

// The table's sides, whole pieces whose rests (the music still sounding over the noise) split nothing,
// the sides of music from further packages (short gaps with clicks at their edge, sub-bass openings,
// soft pulses, DC offsets, loud noise, long pieces), a 25-minute side of whole pieces, and sides as they
// are transferred (digital zero, converter hiss, thumps, lead-in and run-out grooves, a quieter lead-in,
// noise rising along the side, a 25-minute one among them, gaps muted to zero), and sides as a
// turntable gives them (needle drops, muted gaps with soft music around them, sides of one piece and
// medleys, a soft pad in a long piece, both sides in one file, dither, a step in the noise, a low
// transfer gain), sides with long hiss, dither or grooves of another colour around them, clean digital
// sides, sides whose groove noise is not pink (rolled off in the treble, raised in the bass, brown,
// grooves quieter and duller than the gaps) or whose pieces open barely over it, and clean sides whose
// music lies long near the zero or as steady as noise; each named after its description in words, each
// its own test so that they run side by side.
std::vector<test_support::RecordSideSpec> Sides() {
    std::vector<test_support::RecordSideSpec> sides = test_support::RecordSideTable();
    sides.push_back(test_support::WholePiecesWithRests());
    for (const test_support::RecordSideSpec &side : test_support::MoreRecordSides())
        sides.push_back(side);
    sides.push_back(test_support::LongElectronicSide(-55));
    for (const test_support::RecordSideSpec &side : test_support::TransferredSides())
        sides.push_back(side);
    sides.push_back(test_support::LongRisingNoiseSide());
    for (const test_support::RecordSideSpec &side : test_support::GrooveSides())
        sides.push_back(side);
    // A worn record's crackle, thirty small clicks a second under the whole side: in the gaps they
    // sound for a step each, far more often than the clicks a gap is allowed.
    test_support::RecordSideSpec worn = test_support::RecordSideTable()[3];
    worn.name = "fades, ring-outs and stops, crackle, noise at -55 dBFS, clicks";
    worn.crackle = 30;
    sides.push_back(worn);
    for (const test_support::RecordSideSpec &side : test_support::SurroundedSides())
        sides.push_back(side);
    for (const test_support::RecordSideSpec &side : test_support::CleanDigitalSides())
        sides.push_back(side);
    for (const test_support::RecordSideSpec &side : test_support::ColouredNoiseSides())
        sides.push_back(side);
    for (const test_support::RecordSideSpec &side : test_support::SoftCleanSides())
        sides.push_back(side);
    return sides;
}

std::string SideName(const testing::TestParamInfo<test_support::RecordSideSpec> &info) {
    std::string name;
    bool capital = true;
    for (const char c : info.param.name) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            name += capital ? char(std::toupper(static_cast<unsigned char>(c))) : c;
            capital = false;
        } else
            capital = true;
    }
    return name;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Sides, RecordSidesTest, testing::ValuesIn(Sides()), SideName);
