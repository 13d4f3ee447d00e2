// Track boundaries in the document: the finder run by the scan, the boundary markers and the Tracks
// menu, and the track commands.
#include "DocumentTestSupport.h"
#include "RepairTestSupport.h"
#include "audio/InputFileReader.h"
#include "audio/metadata/Metadata.h"
#include "document/CPellar3Doc.h"
#include "foundation/Format.h"
#include "settings/ScanOptions.h"
#include "tests/support/LittleEndian.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaveWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>

namespace fs = std::filesystem;
using namespace document_test;

namespace {

constexpr int kRate = 44100;
constexpr int64_t kSecond = 4 * kRate;

class TrackViews : public FakeViews {
public:
    void Notify(const DocumentChange &change) override {
        FakeViews::Notify(change);
        if (const auto *tracks = std::get_if<change::TracksChanged>(&change)) {
            menu = tracks->menu;
            ++menus;
        } else if (std::holds_alternative<change::SelectionMoved>(change))
            ++selectionChanges;
    }
    std::vector<TracksMenuEntry> menu;
    int menus = 0;
    int selectionChanges = 0;
};

// Stretches of a side: music-like sound with a note envelope, or low surface noise with a click now
// and then; quiet passages are music far down.
// Loud is the music driven to full scale (clipped), stopping dead, LoudFading the same fading out over its
// last two seconds; Hiss is plain noise at -60 dBFS without clicks.
struct Stretch {
    enum Kind { Music, Noise, Quiet, Loud, LoudFading, Hiss } kind;
    double seconds;
};

// Writes the side; returns the frame where each stretch begins (and the end).
std::vector<int64_t> WriteSide(const fs::path &path, const std::vector<Stretch> &side) {
    std::vector<uint8_t> audio;
    std::vector<int64_t> marks;
    std::mt19937 random(3);
    std::uniform_int_distribution<int> noise(-30, 30);
    std::normal_distribution<double> hiss(0.0, 28.0);
    int64_t frame = 0;
    const double pi2 = 2 * std::numbers::pi;
    for (const Stretch &s : side) {
        marks.push_back(frame);
        const int64_t frames = static_cast<int64_t>(s.seconds * kRate);
        for (int64_t i = 0; i < frames; ++i, ++frame) {
            const double t = double(frame) / kRate;
            double v = 0;
            if (s.kind != Stretch::Noise && s.kind != Stretch::Hiss) {
                const double base = 196.0 * std::pow(2.0, std::floor(std::fmod(t * 3, 8)) / 12);
                const double swell = 0.6 + 0.4 * std::sin(pi2 * 1.5 * t);
                v = swell * (4000 * std::sin(pi2 * base * t) + 1500 * std::sin(pi2 * 2 * base * t + 1));
                if (s.kind == Stretch::Quiet)
                    v /= 200;
                if (s.kind == Stretch::Loud || s.kind == Stretch::LoudFading)
                    v *= 14.0;
                const double left = double(frames - i) / kRate;
                if (s.kind == Stretch::LoudFading && left < 2.0)
                    v *= left / 2.0;
            }
            v += noise(random);
            if (s.kind == Stretch::Hiss)
                v += hiss(random);
            // A click in the gaps every 0.37 s.
            if (s.kind == Stretch::Noise && i % 16317 == 8000)
                v += 12000;
            for (int ch = 0; ch < 2; ++ch)
                test_support::PutLe16(
                    audio,
                    uint16_t(int16_t(std::clamp<long>(std::lround(ch == 0 ? v : v * 0.9), -32768, 32767))));
        }
    }
    marks.push_back(frame);
    test_support::WriteWaveFile(path, test_support::kWavePcm, 2, kRate, 16, audio);
    return marks;
}

class DocumentTracksTest : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir / "work");
        settings.global.TempMode = TempFolderMode::User;
        settings.global.TempPath = Wide(dir / "work");
        doc = std::make_unique<CPellar3Doc>(settings, &views, nullptr);
        options.ZoDidok.Sensitivity = 4;
    }
    void TearDown() override { doc.reset(); }
    std::vector<int64_t> Open(const std::vector<Stretch> &side) {
        const std::vector<int64_t> marks = WriteSide(dir / "side.wav", side);
        EXPECT_TRUE(doc->OpenAudioFile(Wide(dir / "side.wav")));
        EXPECT_TRUE(doc->ScanFile(options, false, nullptr));
        return marks;
    }
    // (position, width) of every boundary marker.
    std::vector<std::pair<int64_t, int>> Markers() {
        std::vector<std::pair<int64_t, int>> markers;
        for (const Click &c : doc->GetRecords().Clicks())
            if (c.IsTrackMarker())
                markers.push_back({c.position, c.width});
        return markers;
    }
    int64_t Position(double seconds) {
        return doc->GetRecording().start + static_cast<int64_t>(seconds * kRate) * 4;
    }

    test_support::TempFolder temp{"doctracks"};
    const fs::path dir = temp.Path();
    FakeSettings settings;
    TrackViews views;
    ScanOptions options;
    std::unique_ptr<CPellar3Doc> doc;
};

// Eight pieces between gaps of 3.5 to 4.5 s of surface noise with clicks, one quiet passage inside
// the fourth piece.
std::vector<Stretch> EightPieces() {
    const double gaps[] = {3.5, 4.0, 4.5, 3.6, 4.2, 3.8, 4.0};
    std::vector<Stretch> side{{Stretch::Noise, 2.0}};
    for (int i = 0; i < 8; ++i) {
        if (i == 3)
            side.insert(side.end(), {{Stretch::Music, 4.0}, {Stretch::Quiet, 1.5}, {Stretch::Music, 4.0}});
        else
            side.push_back({Stretch::Music, 7.0});
        side.push_back({Stretch::Noise, i < 7 ? gaps[i] : 3.0});
    }
    return side;
}

// Three loud pieces between two equal gaps of quiet hiss: the gap after the piece that stops dead is
// seen as well as the one after the fade-out, although the level envelope takes over a second to
// fall after a loud ending.
TEST_F(DocumentTracksTest, AGapAfterALoudAbruptEndingIsFound) {
    const std::vector<Stretch> side = {
        {Stretch::Hiss, 2.0}, {Stretch::Loud, 10.0}, {Stretch::Hiss, 4.0}, {Stretch::LoudFading, 10.0},
        {Stretch::Hiss, 4.0}, {Stretch::Loud, 10.0}, {Stretch::Hiss, 2.0}};
    const std::vector<int64_t> marks = Open(side);
    const CTrackArray &tracks = doc->GetTrackList().Tracks();
    ASSERT_EQ(tracks.GetCount(), 4);
    for (int gap = 1; gap <= 2; ++gap) {
        SCOPED_TRACE(gap);
        const size_t s = size_t(2 * gap);
        const int64_t from = doc->GetRecording().start + 4 * marks[s],
                      to = doc->GetRecording().start + 4 * marks[s + 1];
        EXPECT_GE(tracks[gap].end, from);
        EXPECT_LE(tracks[gap].end, to);
        EXPECT_GE(tracks[gap + 1].start, from);
        EXPECT_LE(tracks[gap + 1].start, to);
        EXPECT_LT(tracks[gap].end, tracks[gap + 1].start);
    }
}

TEST_F(DocumentTracksTest, ScanFindsTheEightPiecesAndListsThem) {
    const std::vector<Stretch> side = EightPieces();
    const std::vector<int64_t> marks = Open(side);
    const CTrackArray &tracks = doc->GetTrackList().Tracks();
    ASSERT_EQ(tracks.GetCount(), 9);
    EXPECT_EQ(tracks.GetStatus(), TrackListFound);
    // Each boundary lies inside its gap (the quiet passage splits nothing).
    int gap = 0;
    for (size_t s = 1; s + 1 < side.size(); ++s) {
        if (side[s].kind != Stretch::Noise)
            continue;
        ++gap;
        SCOPED_TRACE(gap);
        const int64_t from = doc->GetRecording().start + 4 * marks[s],
                      to = doc->GetRecording().start + 4 * marks[s + 1];
        EXPECT_GE(tracks[gap].end, from);
        EXPECT_LE(tracks[gap + 1].start, to);
    }
    // Two markers per track at the file positions of its boundaries, in list order.
    const auto markers = Markers();
    ASSERT_EQ(markers.size(), 16u);
    for (int i = 1; i <= 8; ++i) {
        EXPECT_EQ(markers[size_t(2 * i - 2)], std::make_pair(tracks[i].start, -2 * i));
        EXPECT_EQ(markers[size_t(2 * i - 1)], std::make_pair(tracks[i].end, -2 * i - 1));
    }
    // The clicks in the gaps are found too.
    EXPECT_GE(doc->GetRecords().Clicks().CountCorrections(), 8);
    // The Tracks menu as data: the whole side, then every track with its length.
    ASSERT_EQ(views.menu.size(), 9u);
    EXPECT_EQ(views.menu[0].id, 35000);
    EXPECT_EQ(views.menu[0].text.rfind(L"All Tracks     ", 0), 0u);
    const int64_t seconds = (tracks[2].end - tracks[2].start) / kSecond;
    EXPECT_EQ(views.menu[2].id, 35002);
    EXPECT_EQ(views.menu[2].text,
              Format(L"Track %d       %2d:%02d", 2, int(seconds / 60), int(seconds % 60)));
}

TEST_F(DocumentTracksTest, SplitMergeAndCuesKeepTheMarkersInStep) {
    Open({{Stretch::Noise, 1.0}, {Stretch::Music, 30.0}, {Stretch::Noise, 1.0}});
    ASSERT_EQ(doc->GetTrackList().Tracks().GetCount(), 2);
    ASSERT_EQ(views.menu.size(), 1u);
    EXPECT_EQ(views.menu[0].id, 35001);
    EXPECT_EQ(views.menu[0].text.rfind(L"Track 1       ", 0), 0u);

    // Split: end marker then start marker at one position, later tracks renumbered.
    ASSERT_TRUE(doc->SplitTrackAt(Position(20)));
    ASSERT_TRUE(doc->SplitTrackAt(Position(10)));
    const CTrackArray &tracks = doc->GetTrackList().Tracks();
    ASSERT_EQ(tracks.GetCount(), 4);
    auto markers = Markers();
    ASSERT_EQ(markers.size(), 6u);
    std::vector<int> widths;
    for (const auto &m : markers)
        widths.push_back(m.second);
    EXPECT_EQ(widths, (std::vector<int>{-2, -3, -4, -5, -6, -7}));
    EXPECT_EQ(markers[1].first, markers[2].first);
    EXPECT_EQ(tracks[1].end, tracks[2].start);
    EXPECT_EQ((tracks[2].start - tracks.GetDataStart()) % CTrackArray::SectorSize, 0);
    ASSERT_NE(doc->GetSelection().Current().get(), nullptr);
    EXPECT_EQ(doc->GetSelection().Current().get()->width, -3);
    EXPECT_EQ(views.menu.size(), 4u);

    // Too close to a boundary: said, nothing changes.
    RecordingPrompter prompter;
    EXPECT_FALSE(doc->SplitTrackAt(Position(10.5)));
    ASSERT_EQ(prompter.texts.size(), 1u);
    EXPECT_EQ(prompter.texts[0], L"The Split Point is too close to the start or end of an existing track.");
    EXPECT_EQ(Markers().size(), 6u);

    // Merge from the start marker of track 2 after asking.
    prompter.answers.push_back(IDOK);
    // Clicks the scan found may share the marker's position: the start marker is looked up by its code.
    int startOfTrack2 = doc->GetRecords().Clicks().FindPosition(markers[2].first);
    while (startOfTrack2 + 1 < doc->GetRecords().Clicks().GetCount() &&
           doc->GetRecords().Clicks()[startOfTrack2].width != -4)
        ++startOfTrack2;
    doc->SelectClick(startOfTrack2);
    ASSERT_EQ(doc->GetSelection().Current().get()->width, -4);
    doc->OnMergeTracks();
    EXPECT_EQ(prompter.texts.back(), L"Track 2 will be permanently\nmerged with Track 1.\nReally Merge?");
    EXPECT_EQ(prompter.captions.back(), L"Merge Tracks");
    EXPECT_EQ(tracks.GetCount(), 3);
    EXPECT_EQ(Markers().size(), 4u);

    // A cue within a second of a boundary stays a cue; one well inside a track splits it.
    auto addCue = [&](double seconds) {
        ClickArray &clicks = doc->GetRecords().Clicks();
        const int at = clicks.FindPosition(Position(seconds));
        clicks.InsertAt(at, Click(Position(seconds), 0, ClickTypeCue));
        doc->GetTrackList().CuePositions().push_back(uint32_t(Position(seconds)));
    };
    addCue(20.3);
    addCue(25.0);
    doc->OnCueMarkersToTracks();
    EXPECT_EQ(tracks.GetCount(), 4);
    int cues = 0;
    for (const Click &c : doc->GetRecords().Clicks())
        cues += c.type == ClickTypeCue;
    EXPECT_EQ(cues, 1);
    EXPECT_EQ(doc->GetTrackList().CuePositions().size(), 1u);
}

TEST_F(DocumentTracksTest, MergeInBlockTakesInTheNeighbourWhenLittleIsLeft) {
    Open({{Stretch::Noise, 1.0}, {Stretch::Music, 40.0}, {Stretch::Noise, 1.0}});
    ASSERT_TRUE(doc->SplitTrackAt(Position(20)));
    ASSERT_TRUE(doc->SplitTrackAt(Position(30)));
    ASSERT_EQ(doc->GetTrackList().Tracks().GetCount(), 4);
    RecordingPrompter prompter;
    // Inside track 2 only, with plenty left outside: nothing to merge.
    doc->SetBlock(Position(22), Position(25));
    EXPECT_FALSE(doc->OnMergeTracksInBlock(false));
    EXPECT_EQ(prompter.texts.back(), L"No Tracks to Merge");
    EXPECT_EQ(prompter.captions.back(), L"Merge Tracks in Block");
    // Nearly all of track 2: track 1 comes in too.
    const CTrackArray &tracks = doc->GetTrackList().Tracks();
    doc->SetBlock(tracks[2].start + 4 * 4410, tracks[2].end - 4 * 4410);
    prompter.answers.push_back(IDOK);
    EXPECT_TRUE(doc->OnMergeTracksInBlock(false));
    EXPECT_EQ(prompter.texts.back(), L"Tracks 1 and 2 will be permanently merged.\nContinue?");
    EXPECT_EQ(prompter.captions.back(), L"Merge Tracks in Block");
    EXPECT_EQ(tracks.GetCount(), 3);
    // Over both tracks leaving little outside: the neighbour would lie beyond the last track.
    doc->SetBlock(tracks[1].start + 400, tracks[2].end - 400);
    EXPECT_FALSE(doc->OnMergeTracksInBlock(false));
    EXPECT_EQ(prompter.texts.back(), L"The Block is too long to complete the operation");
    EXPECT_EQ(tracks.GetCount(), 3);
    // Across the boundary with plenty outside: just the two.
    doc->SetBlock(tracks[1].end - 2 * kSecond, tracks[2].start + 2 * kSecond);
    prompter.answers.push_back(IDOK);
    EXPECT_TRUE(doc->OnMergeTracksInBlock(true));
    EXPECT_EQ(prompter.captions.back(), L"Merge Tracks Before Executing Cut/Splice");
    EXPECT_EQ(tracks.GetCount(), 2);
}

TEST_F(DocumentTracksTest, GaplessSwitchAndRemoveAll) {
    Open(EightPieces());
    ASSERT_EQ(doc->GetTrackList().Tracks().GetCount(), 9);
    // The scan ran with the gapless switch off: the finder's gapped boundaries.
    const auto gapped = Markers();
    doc->SetGapless(true);
    doc->ApplyGapless();
    const auto gapless = Markers();
    ASSERT_EQ(gapless.size(), gapped.size());
    // Each gap closes to one shared point 80 sectors after the earlier track's end.
    EXPECT_EQ(gapless[1].first, gapped[1].first + 80 * CTrackArray::SectorSize);
    EXPECT_EQ(gapless[2].first, gapless[1].first);
    doc->SetGapless(false);
    doc->ApplyGapless();
    const auto reopened = Markers();
    EXPECT_EQ(reopened[1].first, gapped[1].first);
    EXPECT_EQ(reopened[2].first, gapless[2].first + 40 * CTrackArray::SectorSize);
    doc->SetGapless(true);
    doc->ApplyGapless();
    EXPECT_EQ(Markers(), gapless);
    // With the gapless flag on, "next track marker" steps over the start markers of tracks 2 on.
    int endOfFirst = 1;
    while (doc->GetRecords().Clicks()[endOfFirst].width != -3)
        ++endOfFirst;
    doc->SelectClick(endOfFirst);
    const int next = doc->FindNextTrackMarker();
    ASSERT_NE(next, 0);
    EXPECT_EQ(doc->GetRecords().Clicks()[next].width, -5);
    doc->SetGapless(false);
    EXPECT_EQ(doc->GetRecords().Clicks()[doc->FindNextTrackMarker()].width, -4);
    doc->SetGapless(true);

    doc->GetTrackList().RescanTracksWith(1309, 0, true);
    EXPECT_EQ(doc->GetTrackList().Tracks().GetCount(), 2);
    EXPECT_EQ(Markers().size(), 2u);
    EXPECT_EQ(views.menu.size(), 1u);
    // Auto-detect finds them again.
    doc->GetTrackList().RescanTracksWith(1307, 0, true);
    EXPECT_EQ(doc->GetTrackList().Tracks().GetCount(), 9);
    EXPECT_EQ(Markers(), gapless);
}

TEST_F(DocumentTracksTest, CutMovesTheLaterBoundariesAndUndoBringsThemBack) {
    Open(EightPieces());
    const CTrackArray &tracks = doc->GetTrackList().Tracks();
    ASSERT_EQ(tracks.GetCount(), 9);
    const int64_t before = tracks[5].start;
    // Cut a stretch out of the middle of track 2.
    doc->SetBlock(tracks[2].start + 2 * kSecond, tracks[2].start + 3 * kSecond);
    ASSERT_TRUE(doc->OnCutAndSplice());
    const int64_t removed = doc->GetCuts().BlocksForChange()[0].total;
    // Tracks live on the spliced timeline: later boundaries move by the removed length, on the grid.
    EXPECT_LE(tracks[5].start, before - removed);
    EXPECT_GT(tracks[5].start, before - removed - CTrackArray::SectorSize);
    EXPECT_EQ((tracks[5].start - tracks.GetDataStart()) % CTrackArray::SectorSize, 0);
    // Their markers stay on the file timeline.
    for (const auto &[position, width] : Markers()) {
        if (width == -10) {
            EXPECT_EQ(position, doc->SplicedToFilePosition(tracks[5].start));
        }
    }
    ASSERT_TRUE(doc->OnUndoCut());
    EXPECT_LE(tracks[5].start, before);
    EXPECT_GT(tracks[5].start, before - 2 * CTrackArray::SectorSize);
}

// A side of six pieces of 7 s between gaps of 3 s (and 2 s at either end) of stereo pink noise at
// gapDb dBFS. The pieces are plucked notes; each stops dead, every other one on a loud chord. The
// values are whole 16-bit steps, so that every sample format holds exactly the same audio.
std::vector<int16_t> SixPieces(double gapDb, std::vector<int64_t> &pieceFrames) {
    constexpr int64_t Piece = 7 * kRate, Gap = 3 * kRate, Edge = 2 * kRate;
    std::vector<double> audio;
    std::mt19937 random(11);
    const auto white = [&random] { return double(random()) / 2147483648.0 - 1.0; };
    const auto addNoise = [&](int64_t frames) {
        std::vector<double> noise(size_t(2 * frames));
        for (int ch = 0; ch < 2; ++ch) {
            double b0 = 0, b1 = 0, b2 = 0;
            for (int64_t i = 0; i < frames; ++i) {
                const double w = white();
                b0 = 0.99765 * b0 + w * 0.0990460;
                b1 = 0.96300 * b1 + w * 0.2965164;
                b2 = 0.57000 * b2 + w * 1.0526913;
                noise[size_t(2 * i + ch)] = b0 + b1 + b2 + w * 0.1848;
            }
        }
        double power = 0;
        for (double v : noise)
            power += v * v;
        const double gain = 32768 * std::pow(10.0, gapDb / 20) / std::sqrt(power / double(noise.size()));
        for (double v : noise)
            audio.push_back(v * gain);
    };
    const double scale[] = {0, 2, 4, 7, 9, 12, 14, 16};
    const double pi2 = 2 * std::numbers::pi;
    addNoise(Edge);
    for (int piece = 0; piece < 6; ++piece) {
        pieceFrames.push_back(int64_t(audio.size() / 2));
        const double loudness = piece % 2 == 0 ? 9000 : 2500;
        for (int64_t i = 0; i < Piece; ++i) {
            const double t = double(i) / kRate;
            double v = 0;
            // The notes of the last second still sound; the final chord starts 0.4 s before the end.
            for (int note = std::max(0, int(t / 0.35) - 6); note <= int(t / 0.35); ++note) {
                const double age = t - note * 0.35;
                const double f = 220 * std::pow(2.0, scale[(note * 5 + piece * 3) % 8] / 12);
                v += std::exp(-age / 0.45) * (std::sin(pi2 * f * age) + 0.5 * std::sin(pi2 * 2 * f * age));
            }
            const double chordAge = t - (7.0 - 0.4);
            if (piece % 2 == 0 && chordAge >= 0)
                v += 2 * std::exp(-chordAge) *
                     (std::sin(pi2 * 110 * chordAge) + std::sin(pi2 * 165 * chordAge));
            audio.push_back(loudness * v);
            audio.push_back(loudness * 0.8 * v);
        }
        pieceFrames.push_back(int64_t(audio.size() / 2));
        addNoise(piece < 5 ? Gap : Edge);
    }
    std::vector<int16_t> values(audio.size());
    for (size_t i = 0; i < audio.size(); ++i)
        values[i] = int16_t(std::clamp<long>(std::lround(audio[i]), -32768, 32767));
    return values;
}

// The same values as a 16-bit, 24-bit or float WAVE file.
void WriteValues(const fs::path &path, const std::vector<int16_t> &values, int bits) {
    std::vector<uint8_t> audio;
    for (int16_t v : values) {
        if (bits == 32) {
            const float f = float(v) / 32768.0f;
            uint32_t raw;
            std::memcpy(&raw, &f, 4);
            test_support::PutLe32(audio, raw);
        } else
            test_support::PutLe(audio, uint32_t(int32_t(v) * (bits == 24 ? 256 : 1)), bits / 8);
    }
    test_support::WriteWaveFile(path, bits == 32 ? test_support::kWaveFloat : test_support::kWavePcm, 2,
                                kRate, bits, audio);
}

} // namespace

// Levels are measured in one unit whatever the sample format, so the same side gives the same
// boundaries as a 16-bit, 24-bit or float file; and quieter gaps between pieces that stop dead (the
// level envelope takes a second and more to fall after a loud ending) are found as well as louder ones.
TEST_F(DocumentTracksTest, SixPiecesGiveTheSameSixTracksInEveryFormatAndGapLevel) {
    options.ZoDidok.Sensitivity = 0;
    struct Case {
        double gapDb;
        int bits;
    };
    const Case cases[] = {{-55, 16}, {-55, 24}, {-55, 32}, {-62, 16}, {-62, 24}, {-62, 32}};
    // Per gap level: the boundaries and block levels of the first format.
    std::vector<int64_t> boundaries[2];
    std::vector<int> levels[2];
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.gapDb << " dBFS, " << c.bits << " bits");
        std::vector<int64_t> pieces;
        const std::vector<int16_t> values = SixPieces(c.gapDb, pieces);
        WriteValues(dir / "side.wav", values, c.bits);
        ASSERT_TRUE(doc->OpenAudioFile(Wide(dir / "side.wav")));
        ASSERT_TRUE(doc->ScanFile(options, false, nullptr));
        const CTrackArray &tracks = doc->GetTrackList().Tracks();
        ASSERT_EQ(tracks.GetCount(), 7);
        EXPECT_EQ(tracks.GetStatus(), TrackListFound);
        std::vector<int64_t> found;
        for (int i = 1; i <= 6; ++i) {
            SCOPED_TRACE(i);
            // Each track holds its piece and ends before the next one starts.
            const int64_t from = doc->GetRecording().start + 4 * pieces[size_t(2 * i - 2)],
                          to = doc->GetRecording().start + 4 * pieces[size_t(2 * i - 1)];
            EXPECT_LE(tracks[i].start, from);
            EXPECT_GE(tracks[i].end, to);
            if (i < 6) {
                EXPECT_LE(tracks[i].end, tracks[i + 1].start);
            }
            found.insert(found.end(), {tracks[i].start, tracks[i].end});
        }
        const int row = c.gapDb < -60 ? 1 : 0;
        if (boundaries[row].empty()) {
            boundaries[row] = found;
            levels[row] = doc->GetRecording().blockLevels;
        } else {
            EXPECT_EQ(found, boundaries[row]);
            EXPECT_EQ(doc->GetRecording().blockLevels, levels[row]);
        }
    }
}

namespace {

// Every track's start and end, in track order.
std::vector<int64_t> Boundaries(const CTrackArray &tracks) {
    std::vector<int64_t> boundaries;
    for (int i = 1; i < tracks.GetCount(); ++i)
        boundaries.insert(boundaries.end(), {tracks[i].start, tracks[i].end});
    return boundaries;
}

// Each track ends where the next one starts.
bool Joined(const CTrackArray &tracks) {
    for (int i = 1; i + 1 < tracks.GetCount(); ++i)
        if (tracks[i].end != tracks[i + 1].start)
            return false;
    return true;
}

} // namespace

// Re-Scan Tracks puts the dialog's gapless switch into the track list before the finder runs: whatever
// the side was scanned with, the list's flag is the document's switch afterwards, the boundaries are
// those a scan with that switch gives, and the Gapless command converts them at its first use.
TEST_F(DocumentTracksTest, RescanTracksGivesTheBoundariesOfTheGaplessSwitchItWasGiven) {
    options.ZoDidok.Sensitivity = 0;
    std::vector<int64_t> pieces;
    WriteValues(dir / "side.wav", SixPieces(-55, pieces), 16);
    // Opened as the program opens a side: the scan takes its settings' gapless switch, and the
    // re-scan's box is saved as that setting.
    doc->SetScanOptions(&options);
    const auto openAndScan = [&](bool gapless) {
        options.Gapless = gapless;
        ASSERT_TRUE(doc->OpenFileAndScan(Wide(dir / "side.wav")));
        ASSERT_EQ(doc->GetTrackList().Tracks().GetCount(), 7);
        ASSERT_EQ(doc->GetTrackList().IsGapless(), gapless);
    };
    std::vector<int64_t> scanned[2];
    for (bool gapless : {false, true}) {
        ASSERT_NO_FATAL_FAILURE(openAndScan(gapless));
        scanned[gapless] = Boundaries(doc->GetTrackList().Tracks());
    }
    ASSERT_NE(scanned[0], scanned[1]);
    for (bool scannedGapless : {false, true})
        for (bool ticked : {false, true}) {
            SCOPED_TRACE(testing::Message() << "scanned " << (scannedGapless ? "gapless" : "gapped")
                                            << ", box " << (ticked ? "ticked" : "not ticked"));
            ASSERT_NO_FATAL_FAILURE(openAndScan(scannedGapless));
            doc->GetTrackList().RescanTracksWith(1307, 0, ticked);
            const CTrackArray &tracks = doc->GetTrackList().Tracks();
            EXPECT_EQ(doc->GetTrackList().IsGapless(), ticked);
            EXPECT_EQ(tracks.IsGapless(), ticked);
            EXPECT_EQ(options.Gapless, ticked);
            EXPECT_EQ(Boundaries(tracks), scanned[ticked]);
            std::vector<int64_t> markers;
            for (const auto &[position, width] : Markers())
                markers.push_back(position);
            EXPECT_EQ(markers, scanned[ticked]);

            doc->GetTrackList().OnGapless();
            EXPECT_EQ(doc->GetTrackList().IsGapless(), !ticked);
            EXPECT_EQ(tracks.IsGapless(), !ticked);
            EXPECT_EQ(Joined(tracks), !ticked);
            if (!ticked) {
                EXPECT_EQ(Boundaries(tracks), scanned[1]);
            }
        }
}

// The tracks a re-scan makes are new ones: untitled, with the album's artist and title, whatever the
// tracks before were called (the properties dialog gives the whole side track 1's title and artist);
// on a side as it was opened and on one restored from its session.
TEST_F(DocumentTracksTest, RescannedTracksAreUntitledOnAnOpenedAndARestoredSide) {
    options.ZoDidok.Sensitivity = 0;
    std::vector<int64_t> pieces;
    WriteValues(dir / "side.wav", SixPieces(-55, pieces), 16);
    struct Case {
        bool restored;
        int mode;
        int tracks;
    };
    const Case cases[] = {{false, 1307, 6}, {false, 1309, 1}, {true, 1307, 6}, {true, 1309, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.restored ? "restored" : "opened") << ", mode " << c.mode);
        ASSERT_TRUE(doc->OpenAudioFile(Wide(dir / "side.wav")));
        ASSERT_TRUE(doc->ScanFile(options, false, nullptr));
        doc->GetReader().GetMetadata().albumTitle = L"Platte";
        doc->GetReader().GetMetadata().albumArtist = L"Orchester";
        CTrackArray &titled = doc->GetTrackList().Tracks();
        ASSERT_EQ(titled.GetCount(), 7);
        titled[1].title = L"Erste";
        titled[1].artist = L"Solistin";
        titled[2].title = L"Zweite";
        for (int i = 0; i < titled.GetCount(); ++i)
            titled[i].album = L"Platte";
        titled[0].title = titled[1].title;
        titled[0].artist = titled[1].artist;

        CPellar3Doc *side = doc.get();
        TrackViews restoredViews;
        TrackViews *sideViews = &views;
        std::unique_ptr<CPellar3Doc> restored;
        if (c.restored) {
            ASSERT_TRUE(doc->GetSessionStore().WriteFile(Wide(dir / "side.ses")));
            restored = std::make_unique<CPellar3Doc>(settings, &restoredViews, nullptr);
            ASSERT_TRUE(restored->OnOpenDocument(Wide(dir / "side.ses")));
            side = restored.get();
            sideViews = &restoredViews;
            ASSERT_EQ(side->GetTrackList().Tracks()[0].title, L"Erste");
        }
        side->GetTrackList().RescanTracksWith(c.mode, 0, side->GetTrackList().IsGapless());
        const CTrackArray &tracks = side->GetTrackList().Tracks();
        ASSERT_EQ(tracks.GetCount(), c.tracks + 1);
        for (int i = 1; i < tracks.GetCount(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(tracks[i].title, L"???");
            EXPECT_EQ(tracks[i].artist, L"Orchester");
            EXPECT_EQ(tracks[i].album, L"Platte");
        }
        for (const TracksMenuEntry &entry : sideViews->menu)
            EXPECT_EQ(entry.text.find(L"Erste"), std::wstring::npos) << entry.text;
    }
}
