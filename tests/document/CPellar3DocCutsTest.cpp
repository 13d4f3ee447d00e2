// Cut and splice on the document: the cut and its undo, the position mapping between the file and the
// spliced timeline, and the joins that playback crosses.
#include "RepairTestSupport.h"
#include "audio/ExcludeBlockSamples.h"
#include "document/CPellar3Doc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

using document_test::RecordingPrompter;
using repair_test::RepairDocument;

namespace {

constexpr int64_t Frames = 400000;

class CutViews : public document_test::FakeViews {
public:
    void Notify(const DocumentChange &change) override {
        FakeViews::Notify(change);
        if (std::holds_alternative<change::SelectionMoved>(change))
            ++selectionChanges;
    }
    void SetHorizontalScale(int step) override { scales.push_back(step); }
    void SuspendDrawing(bool suspend) override { suspended.push_back(suspend); }
    void HideCutTool() override { ++cutToolHidden; }
    int selectionChanges = 0;
    std::vector<int> scales;
    std::vector<bool> suspended;
    int cutToolHidden = 0;
};

struct Fixture {
    explicit Fixture(const std::function<int16_t(int64_t, int)> &sample = repair_test::MusicSample)
        : file(Frames, 44100, sample) {
        Doc().SetViews(&views);
        Doc().RebuildTrackList();
    }
    ~Fixture() { Doc().SetViews(nullptr); }
    CPellar3Doc &Doc() { return file.Doc(); }
    ClickArray &Clicks() { return Doc().GetRecords().Clicks(); }
    int64_t At(int64_t frame) { return file.Position(frame); }
    void SetRecords(const std::vector<Click> &records) {
        Clicks().RemoveAll();
        Clicks().Add(Click());
        for (const Click &c : records)
            Clicks().Add(c);
        Clicks().Add(Click());
        Doc().GetSelection().SetCurrentRecord(0);
        Doc().InsertTrackMarkers();
    }
    // The records that are not track boundaries.
    std::vector<Click> Records() {
        std::vector<Click> records;
        for (const Click &c : Clicks())
            if (!c.IsTrackMarker())
                records.push_back(c);
        return records;
    }
    int CountType(int type) {
        int n = 0;
        for (const Click &c : Clicks())
            n += c.type == type;
        return n;
    }
    bool Cut(int64_t fromFrame, int64_t toFrame) {
        Doc().SetBlock(At(fromFrame), At(toFrame));
        return Doc().OnCutAndSplice();
    }

    RepairDocument file;
    CutViews views;
};

TEST(DocumentCutsTest, CrossFadeLengthFollowsThePeriod) {
    Fixture f;
    const int expected[] = {880, 4408, 17640};
    for (int period = 0; period < 3; ++period) {
        f.Doc().GetCuts().SetCrossFadePeriod(period);
        EXPECT_EQ(f.Doc().CrossFadeLength(), expected[period]);
    }
}

TEST(DocumentCutsTest, CutAndUndoRestoreEverything) {
    Fixture f;
    CPellar3Doc &d = f.Doc();
    f.SetRecords({Click(f.At(50000), 7, 40), Click(f.At(120000), 7, 40),
                  Click(f.At(125000), 3, ClickTypeUser), Click(f.At(130000), 0, ClickTypeCue),
                  Click(f.At(140000), 1, ClickTypeMarker), Click(f.At(300000), 7, 40)});
    d.GetTrackList().CuePositions().push_back(uint32_t(f.At(130000)));
    ASSERT_TRUE(d.ApplyCorrections(d.GetRecords().Clicks(), nullptr));
    const std::vector<int> audio = f.file.ReadAll();
    const std::vector<Click> records = f.Records();

    d.GetCuts().SetCrossFadePeriod(1);
    ASSERT_TRUE(f.Cut(100000, 150000));
    ASSERT_EQ(d.GetCuts().BlocksForChange().size(), 1u);
    const ExcludeBlock &block = d.GetCuts().BlocksForChange()[0];
    EXPECT_EQ(block.start, f.At(100000));
    EXPECT_EQ(block.end, f.At(150000));
    EXPECT_EQ(block.splice, 4408);
    EXPECT_EQ(block.total, f.At(150000) - f.At(100000) + 4408);
    ASSERT_NE(block.GetSamples(), nullptr);
    // The corrections under the cut are hidden, the others not; the cut marker is current.
    for (const Click &c : f.Clicks()) {
        if (c.position >= f.At(100000) && c.position < f.At(150000) && !c.IsTrackMarker() &&
            c.type != ClickTypeExcludeBlock) {
            EXPECT_TRUE(c.IsHidden()) << c.position;
        }
        if (c.position == f.At(50000) || c.position == f.At(300000)) {
            EXPECT_EQ(c.type, 40);
        }
    }
    EXPECT_TRUE(d.GetTrackList().CuePositions().empty());
    ASSERT_NE(d.GetSelection().Current().get(), nullptr);
    EXPECT_EQ(d.GetSelection().Current().get()->type, ClickTypeExcludeBlock);
    EXPECT_EQ(d.GetSelection().Current().get()->width, 0);
    EXPECT_EQ(d.GetSelection().Current().get()->position, block.end + (4408 / 8) * 4);
    EXPECT_EQ(f.views.suspended, (std::vector<bool>{true, false}));
    EXPECT_EQ(f.views.cutToolHidden, 1);
    EXPECT_TRUE(d.IsModified());
    // The side is shorter by the removed length, and the one track with it.
    EXPECT_EQ(d.GetTrackList().Tracks()[0].end, d.GetRecording().end - block.total);
    EXPECT_LE(d.GetTrackList().Tracks()[1].end, d.GetTrackList().Tracks()[0].end);

    ASSERT_TRUE(d.OnUndoCut());
    EXPECT_TRUE(d.GetCuts().BlocksForChange().empty());
    EXPECT_EQ(f.file.ReadAll(), audio);
    EXPECT_EQ(f.Records(), records);
    EXPECT_EQ(d.GetTrackList().CuePositions(), std::vector<uint32_t>{uint32_t(f.At(130000))});
    EXPECT_EQ(d.GetTrackList().Tracks()[0].end, d.GetRecording().end);
    // The restored stretch is selected.
    EXPECT_EQ(d.GetSelection().GetBlockStart(), f.At(100000));
    EXPECT_EQ(d.GetSelection().GetBlockEnd(), f.At(150000));
    // Undo needs a cut marker.
    EXPECT_FALSE(d.OnUndoCut());
}

TEST(DocumentCutsTest, OverlappingCutsBecomeOneBlockWithOneMarker) {
    Fixture f;
    f.SetRecords({Click(f.At(50000), 7, 40)});
    ASSERT_TRUE(f.Cut(100000, 150000));
    ASSERT_TRUE(f.Cut(200000, 220000));
    EXPECT_EQ(f.CountType(ClickTypeExcludeBlock), 2);
    ASSERT_TRUE(f.Cut(140000, 210000));
    ASSERT_EQ(f.Doc().GetCuts().BlocksForChange().size(), 1u);
    EXPECT_EQ(f.Doc().GetCuts().BlocksForChange()[0].start, f.At(100000));
    EXPECT_EQ(f.Doc().GetCuts().BlocksForChange()[0].end, f.At(220000));
    EXPECT_EQ(f.CountType(ClickTypeExcludeBlock), 1);
    // Markers are numbered by block index in position order.
    ASSERT_TRUE(f.Cut(20000, 30000));
    ASSERT_TRUE(f.Cut(300000, 310000));
    std::vector<int> numbers;
    for (const Click &c : f.Clicks())
        if (c.type == ClickTypeExcludeBlock)
            numbers.push_back(c.width);
    EXPECT_EQ(numbers, (std::vector<int>{0, 4, 8}));
    const ExcludeBlockArray &blocks = f.Doc().GetCuts().BlocksForChange();
    int64_t total = 0;
    for (const ExcludeBlock &b : blocks) {
        total += b.end - b.start + b.splice;
        EXPECT_EQ(b.total, total);
    }
}

TEST(DocumentCutsTest, CutNearTheEdgesIsPulledInOrRefused) {
    Fixture f;
    CPellar3Doc &d = f.Doc();
    f.SetRecords({});
    d.GetCuts().SetCrossFadePeriod(2);
    // From the very start: pulled in to 100 positions, the splice fits before it.
    d.SetBlock(d.GetRecording().start, f.At(50000));
    int64_t start = 0, end = 0;
    int splice = 0;
    ASSERT_TRUE(d.GetCutRange(start, end, splice));
    EXPECT_EQ(start, d.GetRecording().start + 100);
    EXPECT_EQ(end, f.At(50000));
    EXPECT_EQ(splice, 92);
    // Up to the very end.
    d.SetBlock(f.At(Frames - 50000), d.GetRecording().end);
    ASSERT_TRUE(d.GetCutRange(start, end, splice));
    EXPECT_EQ(end, d.GetRecording().end - 100);
    EXPECT_EQ(splice, 92);
    // A block that the pulling in leaves empty is refused with a message, and nothing is cut.
    RecordingPrompter prompter;
    d.SetBlock(d.GetRecording().start, d.GetRecording().start + 60);
    EXPECT_FALSE(d.GetCutRange(start, end, splice));
    EXPECT_FALSE(d.OnCutAndSplice());
    EXPECT_TRUE(d.GetCuts().BlocksForChange().empty());
    ASSERT_FALSE(prompter.texts.empty());
    EXPECT_NE(prompter.texts.back().find(L"too close"), std::wstring::npos);
}

TEST(DocumentCutsTest, MappingIsTheIdentityOutsideTheCuts) {
    Fixture f;
    CPellar3Doc &d = f.Doc();
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round) {
        ExcludeBlockArray &blocks = d.GetCuts().BlocksForChange();
        blocks.FreeAll();
        std::uniform_int_distribution<int> count(1, 6), length(1, 20000), gap(20000, 40000), splice(0, 2);
        int64_t at = f.At(10000);
        for (int n = count(random); n > 0; --n) {
            at += 4 * gap(random);
            const int64_t start = at;
            at += 4 * length(random);
            if (at > f.At(Frames - 10000))
                break;
            blocks.emplace_back(start, at, (splice(random) == 0 ? 880 : splice(random) == 1 ? 4408 : 17640));
        }
        blocks.RecomputeTotals();
        std::uniform_int_distribution<int64_t> where(0, Frames - 1);
        for (int probe = 0; probe < 2000; ++probe) {
            const int64_t p = f.At(where(random));
            const int inside = [&] {
                for (size_t i = 0; i < blocks.size(); ++i)
                    if (p >= blocks[i].start - blocks[i].splice && p < blocks[i].end + blocks[i].splice)
                        return int(i);
                return -1;
            }();
            const int64_t spliced = d.FileToSplicedPosition(p);
            if (inside < 0) {
                ASSERT_EQ(d.SplicedToFilePosition(spliced), p) << round << " " << p;
                continue;
            }
            const ExcludeBlock &b = blocks[size_t(inside)];
            if (p >= b.start && p < b.end) {
                // Inside a cut: before the join, and back into the audio before the cut.
                ASSERT_EQ(spliced, p - b.total);
                ASSERT_LT(d.SplicedToFilePosition(spliced), b.start);
            } else {
                // The stretches that feed a join both map onto it.
                const int64_t earlier = b.total - (b.end - b.start + b.splice);
                ASSERT_GE(spliced, b.start - b.splice - earlier);
                ASSERT_LT(spliced, b.start - earlier);
            }
        }
    }
}

TEST(DocumentCutsTest, ClickRangeStaysAroundTheRecordWhateverTheCuts) {
    Fixture f;
    CPellar3Doc &d = f.Doc();
    f.SetRecords({Click(f.At(200000), 7, 40)});
    ASSERT_TRUE(f.Cut(50000, 100000));
    Click record = Click(f.At(200000), 7, 40);
    record.offset = 8;
    int64_t start = 0, end = 0;
    d.GetClickRange(record, 4 * 1000, start, end);
    EXPECT_EQ(start, f.At(200000) - 8 - 4000);
    EXPECT_EQ(end, f.At(200000) - 8 + 4000);
    // Kept inside the audio: from its first frame to just past its last.
    d.GetClickRange(Click(f.At(100), 7, 40), 4 * 1000, start, end);
    EXPECT_EQ(start, d.GetRecording().start);
    d.GetClickRange(Click(f.At(Frames - 100), 7, 40), 4 * 1000, start, end);
    EXPECT_EQ(end, f.At(Frames));
}

TEST(DocumentCutsTest, PlayThroughCrossesTheJoinWithTheCrossFade) {
    Fixture f;
    CPellar3Doc &d = f.Doc();
    f.SetRecords({});
    ASSERT_TRUE(f.Cut(20000, 30000));
    d.GetCuts().SetCrossFadePeriod(1);
    ASSERT_TRUE(f.Cut(100000, 150000));
    const ExcludeBlock &b = d.GetCuts().BlocksForChange()[1];
    const int64_t earlier = d.GetCuts().BlocksForChange()[0].total;
    const int n = (b.splice / 4) * 2; // interleaved values of the join
    const std::vector<int> audio = f.file.ReadAll();
    const auto value = [&](int64_t position, int channel) {
        return audio[size_t((position - d.GetRecording().start) / 4 * 2 + channel)];
    };
    // Just before the join the spliced timeline plays the file as it is; just after, the audio
    // from the end of the splice length behind the cut.
    const int64_t joinStart = b.start - b.splice - earlier;
    const int64_t joinEnd = b.start - earlier;
    EXPECT_EQ(d.SplicedToFilePosition(joinStart - 4), b.start - b.splice - 4);
    EXPECT_EQ(d.SplicedToFilePosition(joinEnd), b.end + b.splice);
    for (int mode : {AuditionOriginal, AuditionCorrected}) {
        const SampleBuffer &join = b.GetSamples()->GetBuffer(mode);
        ASSERT_GE(join.GetCount(), n);
        for (int i = 0; i < n; ++i) {
            const int64_t before = value(b.start - b.splice + 4 * (i / 2), i % 2);
            const int64_t after = value(b.end + 4 * (i / 2), i % 2);
            ASSERT_EQ(join.GetSample(i), (before * (n - i)) / n + (after * i) / n) << mode << " " << i;
        }
    }
}

// Music with a spike of four frames on the left channel from frame at.
std::function<int16_t(int64_t, int)> Spiked(int64_t at, int16_t height) {
    return [at, height](int64_t frame, int channel) {
        return channel == 0 && frame >= at && frame < at + 4 ? height
                                                             : repair_test::MusicSample(frame, channel);
    };
}

// The peak searched for again, whatever the cache holds.
int FreshPeak(CPellar3Doc &d) {
    d.GetLevels().ForgetPeak();
    return d.FindMaxSample(nullptr);
}

// The cached peak follows the audio that plays: a cut takes the loudest sample away, its undo brings it
// back, and a new track list decides again which samples count.
TEST(DocumentCutsTest, CutUndoCutAndTrackRescanForgetTheCachedPeak) {
    Fixture f(Spiked(200000, 30000));
    CPellar3Doc &d = f.Doc();
    f.SetRecords({});
    ASSERT_EQ(d.FindMaxSample(nullptr), 30000);
    ASSERT_TRUE(f.Cut(190000, 210000));
    const int cut = d.GetPeakLevel();
    EXPECT_LT(cut, 20000);
    EXPECT_EQ(cut, FreshPeak(d));
    // "Goto Max Sample" stays out of the removed block.
    EXPECT_TRUE(d.GetLevels().GetPeakPosition() < f.At(190000) ||
                d.GetLevels().GetPeakPosition() > f.At(210000));

    // Undo Cut from the cut's marker ("Goto Max Sample" moved the cursor away from it).
    int marker = 1;
    while (marker + 1 < f.Clicks().GetCount() && f.Clicks()[marker].type != ClickTypeExcludeBlock)
        ++marker;
    d.SelectClick(marker);
    ASSERT_EQ(d.GetSelection().Current()->type, ClickTypeExcludeBlock);
    ASSERT_TRUE(d.OnUndoCut());
    EXPECT_EQ(d.GetPeakLevel(), 30000);

    // Two tracks with the spike in the gap between them: it does not count until the tracks go.
    CTrackArray &tracks = d.GetTrackList().Tracks();
    ASSERT_TRUE(tracks.SplitTrack(1, f.At(250000)));
    tracks[1].end = f.At(190000);
    d.RebuildTrackMarkers();
    d.GetLevels().ForgetPeak();
    ASSERT_LT(d.GetPeakLevel(), 20000);
    d.GetTrackList().RescanTracksWith(1309, 0, false);
    ASSERT_EQ(d.GetTrackList().Tracks().GetCount(), 2);
    EXPECT_EQ(d.GetPeakLevel(), 30000);
}

// Normalising after a cut takes the loudest sample that plays, wherever the cut lies: the played audio
// then peaks at the level asked for, and the cached peak is what a fresh search finds.
TEST(DocumentCutsTest, NormaliseAfterACutReachesTheLevelWithoutClipping) {
    struct Case {
        const char *name;
        int64_t from, to;
    };
    // The loudest place is a spike at frame 385000, near the end of the side.
    const Case cases[] = {{"no cut", 0, 0},
                          {"cut before the loudest place", 50000, 150000},
                          {"cut over the loudest place", 380000, 390000},
                          {"cut after the loudest place", 390000, 396000}};
    const int target = static_cast<int>(std::pow(10.0, -1.0 / 20.0) * 32768.0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(Spiked(385000, 20000));
        CPellar3Doc &d = f.Doc();
        f.SetRecords({});
        if (c.to > c.from) {
            ASSERT_TRUE(f.Cut(c.from, c.to));
        }
        const int peak = d.GetPeakLevel();
        EXPECT_EQ(peak, FreshPeak(d));
        EXPECT_EQ(peak, d.FindTrackPeak(0, nullptr));
        ASSERT_EQ(d.NormaliseTo(-1.0, nullptr), 1);
        const int played = d.FindTrackPeak(0, nullptr);
        EXPECT_NEAR(played, target, 2);
        EXPECT_LT(played, 32767);
        const int cached = d.GetPeakLevel();
        EXPECT_NEAR(cached, FreshPeak(d), 1);
    }
}

} // namespace
