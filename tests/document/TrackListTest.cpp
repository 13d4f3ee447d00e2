#include "document/TrackList.h"

#include "DocumentTestSupport.h"
#include "PartTestSupport.h"
#include "document/CutList.h"
#include "document/Selection.h"
#include "settings/ViewOptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

constexpr int64_t kSecond = 4 * 44100;

class TrackViews : public document_test::FakeViews {
public:
    void Notify(const DocumentChange &change) override {
        FakeViews::Notify(change);
        if (const auto *tracks = std::get_if<change::TracksChanged>(&change))
            menu = tracks->menu;
        else if (const auto *scroll = std::get_if<change::ClickViewScrolled>(&change))
            scrolledTo = scroll->position;
    }
    std::vector<TracksMenuEntry> menu;
    int64_t scrolledTo = -1;
};

// The track list over a real 12-second side, with the document's record steps played by the fixture:
// records go in after those at the same position, and the current record follows them.
class TrackListTest : public part_test::ReaderFixture {
protected:
    void SetUp() override {
        Open(std::vector<int16_t>(size_t(2 * 44100 * 12), 0));
        clicks.Add(Click());
        clicks.Add(Click(end, 0, ClickTypeMarker));
        list.RebuildTrackList();
        list.InsertTrackMarkers();
    }

    int InsertRecord(const Click &click) {
        int at = clicks.FindPosition(click.position);
        while (at < clicks.GetCount() - 1 && clicks[at].position == click.position)
            ++at;
        InsertRecordAt(at, click);
        return at;
    }
    void InsertRecordAt(int index, const Click &click) {
        clicks.InsertAt(index, click);
        if (selection.GetCurrentIndex() >= index)
            selection.SetCurrentRecord(selection.GetCurrentIndex() + 1);
    }
    void RemoveRecordAt(int index) {
        if (selection.GetCurrentIndex() == index)
            selection.SetCurrentRecord(0);
        clicks.RemoveAt(index);
        if (selection.GetCurrentIndex() > index)
            selection.SetCurrentRecord(selection.GetCurrentIndex() - 1);
    }
    int64_t SelectClick(int index) {
        selection.SetCurrentRecord(index);
        selected.push_back(index);
        return selection.Current() ? selection.Current()->position : 0;
    }

    // The boundary markers of the list in order: position and code.
    std::vector<std::pair<int64_t, int>> Markers() const {
        std::vector<std::pair<int64_t, int>> out;
        for (int i = 1; i + 1 < clicks.GetCount(); ++i)
            if (clicks[i].IsTrackMarker())
                out.push_back({clicks[i].position, clicks[i].width});
        return out;
    }

    ClickArray clicks;
    TrackViews trackViews;
    ViewOptions viewOptions;
    std::vector<int> levels;
    std::vector<uint16_t> bands;
    CutList cutList{{[this] { return start; }, [this] { return end; }, [] { return int64_t(44100); }}};
    Selection selection{{clicks, [this]() -> DocumentViews * { return &trackViews; },
                         [this]() -> ViewOptions & { return viewOptions; },
                         [this] { return list.IsGapless(); }}};
    std::vector<bool> savedGapless;
    std::vector<int> selected;
    std::vector<int64_t> cursorMoves;
    int modified = 0;
    int peaksForgotten = 0;
    TrackList list{{clicks, selection, cutList, reader, levels, bands, [this] { return start; },
                    [this] { return end; }, [this]() -> DocumentViews * { return &trackViews; },
                    [] { return std::wstring(L"/records/Side One.wav"); },
                    [this](bool gapless) { savedGapless.push_back(gapless); },
                    [this](const Click &click) { return InsertRecord(click); },
                    [this](int index, const Click &click) { InsertRecordAt(index, click); },
                    [this](int index) { RemoveRecordAt(index); },
                    [this](int index) { return SelectClick(index); },
                    [this](int64_t position) { cursorMoves.push_back(position); }, [this] { ++modified; },
                    [this] { ++peaksForgotten; }}};
};

// A split on a cue marker takes the marker and its cue position away and leaves the new end marker
// current; the later boundaries are renumbered, the menu lists the tracks, and a split too close to
// a boundary is refused with a message and changes nothing.
TEST_F(TrackListTest, SplitsOnACueAndRefusesOneNearABoundary) {
    ASSERT_EQ(Markers(), (std::vector<std::pair<int64_t, int>>{{list.Tracks()[1].start, -2},
                                                               {list.Tracks()[1].end, -3}}));
    ASSERT_TRUE(list.SplitTrackAt(start + 8 * kSecond));
    const int64_t cue = start + 4 * kSecond + 1000;
    list.CuePositions() = {uint32_t(start), uint32_t(cue)};
    selection.SetCurrentRecord(InsertRecord(Click(cue, 1, ClickTypeCue)));
    ASSERT_TRUE(list.SplitTrackAt(cue));

    EXPECT_EQ(list.CuePositions(), std::vector<uint32_t>{uint32_t(start)});
    const int64_t snapped = list.Tracks().SnapToSector(cue);
    std::vector<int> codes;
    for (const auto &marker : Markers())
        codes.push_back(marker.second);
    EXPECT_EQ(codes, (std::vector<int>{-2, -3, -4, -5, -6, -7}));
    EXPECT_EQ(Markers()[1].first, snapped);
    EXPECT_EQ(Markers()[2].first, snapped);
    for (int i = 1; i + 1 < clicks.GetCount(); ++i)
        EXPECT_NE(clicks[i].type, ClickTypeCue);
    ASSERT_NE(selection.Current().get(), nullptr);
    EXPECT_EQ(selection.Current()->width, -3);
    ASSERT_EQ(trackViews.menu.size(), 4u);
    EXPECT_EQ(trackViews.menu[0].id, TrackList::MenuFirstId);
    EXPECT_EQ(trackViews.menu[0].text.rfind(L"All Tracks", 0), 0u);
    EXPECT_EQ(trackViews.menu[3].text.rfind(L"Track 3       ", 0), 0u);
    EXPECT_EQ(modified, 2);

    prompter.texts.clear();
    EXPECT_FALSE(list.SplitTrackAt(snapped + kSecond / 2));
    ASSERT_EQ(prompter.texts.size(), 1u);
    EXPECT_EQ(prompter.texts[0], L"The Split Point is too close to the start or end of an existing track.");
    EXPECT_EQ(list.Tracks().GetCount(), 4);
    EXPECT_EQ(modified, 2);

    list.MergeTracks(1, 3);
    EXPECT_EQ(list.Tracks().GetCount(), 2);
    EXPECT_EQ(Markers().size(), 2u);
    EXPECT_EQ(trackViews.menu.size(), 1u);
}

// The tracks live on the spliced timeline: behind a cut, a file position finds its track and a split
// puts its markers at the file position of the split.
TEST_F(TrackListTest, TracksFollowTheCuts) {
    ExcludeBlockArray &blocks = cutList.BlocksForChange();
    blocks.push_back(ExcludeBlock(start + 2 * kSecond, start + 4 * kSecond, 400));
    blocks.RecomputeTotals();
    list.RemoveTrackMarkers();
    EXPECT_TRUE(Markers().empty());
    list.RebuildTrackList();
    list.InsertTrackMarkers();
    ASSERT_EQ(Markers().size(), 2u);
    EXPECT_EQ(Markers()[1].first, cutList.SplicedToFilePosition(list.Tracks()[1].end));

    const int64_t at = start + 7 * kSecond;
    ASSERT_TRUE(list.SplitTrackAt(at));
    const int64_t spliced = list.Tracks()[2].start;
    EXPECT_LT(spliced, at - kSecond);
    EXPECT_EQ(Markers()[1].first, cutList.SplicedToFilePosition(spliced));
    EXPECT_EQ(list.GetTrackAt(at - kSecond / 2), 1);
    EXPECT_EQ(list.GetTrackAt(at + kSecond / 2), 2);
}

// After a cut the boundaries are read back from the markers onto the new spliced timeline (on the
// sector grid), the side ends where the spliced data ends, and the cue positions are those of the cue
// records left.
TEST_F(TrackListTest, BoundariesAndCuesFollowANewCut) {
    const int64_t split = start + 8 * kSecond;
    ASSERT_TRUE(list.SplitTrackAt(split));
    const int64_t cue = start + 10 * kSecond;
    InsertRecord(Click(cue, 1, ClickTypeCue));
    list.CuePositions() = {uint32_t(start + kSecond), uint32_t(cue)};
    const int64_t boundary = Markers()[1].first;

    ExcludeBlockArray &blocks = cutList.BlocksForChange();
    blocks.push_back(ExcludeBlock(start + 2 * kSecond, start + 4 * kSecond, 400));
    blocks.RecomputeTotals();
    list.FollowCuts();

    const CTrackArray &tracks = list.Tracks();
    ASSERT_EQ(tracks.GetCount(), 3);
    EXPECT_EQ(tracks[0].end, cutList.FileToSplicedPosition(end));
    const int64_t spliced = tracks.SnapToSector(cutList.FileToSplicedPosition(boundary));
    EXPECT_EQ(tracks[1].end, spliced);
    EXPECT_EQ(tracks[2].start, spliced);
    EXPECT_LT(spliced, boundary - kSecond);
    ASSERT_EQ(Markers().size(), 4u);
    EXPECT_EQ(Markers()[1], std::make_pair(cutList.SplicedToFilePosition(spliced), -3));
    EXPECT_EQ(list.CuePositions(), std::vector<uint32_t>{uint32_t(cue)});
}

// The gapless switch: the command toggles it and has it saved, the boundaries close up and open
// again, and a new recording keeps it while the rest goes.
TEST_F(TrackListTest, GaplessSwitchConvertsTheBoundaries) {
    ASSERT_TRUE(list.SplitTrackAt(start + 6 * kSecond));
    const CTrackArray &tracks = list.Tracks();
    ASSERT_EQ(tracks[1].end, tracks[2].start);
    // On, the boundaries meet; off, the pause of the pre-roll and post-roll opens between them. The
    // markers follow.
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        list.OnGapless();
        EXPECT_EQ(list.IsGapless(), on);
        EXPECT_EQ(savedGapless.back(), on);
        const int64_t pause =
            (CTrackArray::PreRollSectors + CTrackArray::PostRollSectors) * CTrackArray::SectorSize;
        EXPECT_EQ(tracks[2].start - tracks[1].end, on ? 0 : pause);
        ASSERT_EQ(Markers().size(), 4u);
        EXPECT_EQ(Markers()[1], std::make_pair(tracks[1].end, -3));
        EXPECT_EQ(Markers()[2], std::make_pair(tracks[2].start, -4));
    }
    EXPECT_EQ(savedGapless.size(), 2u);

    list.SetGapless(true);
    list.CuePositions().push_back(uint32_t(start));
    list.SetCurrentTrack(2);
    list.Reset();
    EXPECT_TRUE(list.IsGapless());
    EXPECT_EQ(list.Tracks().GetCount(), 1);
    EXPECT_TRUE(list.CuePositions().empty());
    EXPECT_TRUE(list.GetTracksMenu().empty());
    EXPECT_EQ(list.GetCurrentTrack(), 0);
}

// The Tracks menu chooses a track (ids beyond the last clamped), selects its start marker and scrolls
// the click view there; a "???" title among the tracks after the properties dialog makes the album
// title the recording's name.
TEST_F(TrackListTest, MenuSelectsTracksAndUnknownTitlesTakeTheFileName) {
    ASSERT_TRUE(list.SplitTrackAt(start + 4 * kSecond));
    ASSERT_TRUE(list.SplitTrackAt(start + 8 * kSecond));
    struct Case {
        int id, track, code;
    };
    for (const Case c : {Case{TrackList::MenuFirstId + 2, 2, -4}, Case{TrackList::MenuFirstId + 99, 3, -6},
                         Case{TrackList::MenuFirstId, 0, -2}}) {
        SCOPED_TRACE(c.id);
        list.OnSelectTrack(c.id);
        EXPECT_EQ(list.GetCurrentTrack(), c.track);
        ASSERT_NE(selection.Current().get(), nullptr);
        EXPECT_EQ(selection.Current()->width, c.code);
        EXPECT_EQ(trackViews.scrolledTo, selection.Current()->position);
    }

    EXPECT_FALSE(list.AreTitlesUnknown());
    list.Tracks()[2].title = L"???";
    selection.SetCurrentRecord(1);
    list.OnTrackPropertiesOk();
    EXPECT_TRUE(list.AreTitlesUnknown());
    reader.GetMetadata().albumTitle.clear();
    list.UpdateTrackTexts();
    EXPECT_EQ(reader.GetMetadata().albumTitle, L"Side One");
}

} // namespace
