#include "document/CorrectionEditor.h"

#include "PartTestSupport.h"
#include "RepairTestSupport.h"
#include "document/ClickInterpolator.h"
#include "document/FilterState.h"
#include "document/ProcessingState.h"
#include "document/Recording.h"
#include "document/Selection.h"
#include "foundation/Progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using document_test::RecordingPrompter;
using repair_test::RepairDocument;

namespace {

constexpr int64_t Frames = 100000;

class CancelledProgress : public Progress {
public:
    CancelledProgress() { Cancel(); }
    bool UpdatePosition() override { return false; }
    void UpdateRange() override {}
    void ShowTask(const ProgressTask &) override {}
};

// The editor over a document's parts, as the document builds it.
CorrectionEditor::Context EditorContext(CPellar3Doc &doc, ClickInterpolator &engine) {
    return {engine,
            doc.GetReader(),
            doc.GetRecords().Clicks(),
            doc.GetSelection(),
            doc.GetFilterState(),
            doc.GetTrackList().Tracks(),
            doc.GetTrackList().CuePositions(),
            doc.GetRecording(),
            [&doc] { return doc.GetViews(); },
            [&doc] { return doc.Flags().listLimit; },
            [&doc](int state) { doc.SetProcessingState(state); },
            [&doc](int index) { return doc.SelectClick(index); },
            [&doc](int64_t start, int64_t end) { doc.SetBlock(start, end); },
            [&doc] { doc.SetModifiedFlag(); }};
}

struct Fixture {
    explicit Fixture(float left = 1.0f, float right = 1.0f)
        : file(Frames, 44100, repair_test::MusicSample, left, right), engine(file.Reader()),
          editor(EditorContext(file.Doc(), engine)) {
        engine.Setup(44100);
    }
    // The main array: head, records in position order, tail.
    void SetRecords(const std::vector<Click> &records) {
        ClickArray &clicks = file.Doc().GetRecords().Clicks();
        clicks.RemoveAll();
        clicks.Add(Click());
        for (const Click &c : records)
            clicks.Add(c);
        clicks.Add(Click());
    }
    Click At(int64_t frame, int width, int type, int rank = 1) {
        return Click(file.Position(frame), width, type, rank);
    }
    ClickArray &Clicks() { return file.Doc().GetRecords().Clicks(); }

    RepairDocument file;
    ClickInterpolator engine;
    CorrectionEditor editor;
};

TEST(CorrectionEditorTest, OnlyCorrectionsAreRepairable) {
    struct Case {
        int width, type;
        bool repairable;
    };
    for (const Case &c : {Case{7, 45, true}, Case{7, ClickTypeUser, true}, Case{7, 45 - 10000, true},
                          Case{7, ClickTypeUser - 10000, true}, Case{7, ClickTypeCue, false},
                          Case{7, ClickTypePreset, false}, Case{7, ClickTypeTemp, false},
                          Case{7, ClickTypeMarker, false}, Case{7, ClickTypeExcludeBlock, false},
                          Case{7, ClickTypeCue - 10000, false}, Case{-2, 0, false}, Case{7, 0, false}})
        EXPECT_EQ(CorrectionEditor::IsRepairable(Click(100000, c.width, c.type)), c.repairable)
            << c.width << " " << c.type;
}

// Cues, presets and temporary markers carry a width but change no audio when applied.
TEST(CorrectionEditorTest, ApplyingLeavesMarkersAlone) {
    Fixture f;
    f.SetRecords({f.At(30000, 100, ClickTypeCue), f.At(40000, 100, ClickTypePreset),
                  f.At(50000, 100, ClickTypeTemp), f.At(60000, 8, ClickTypeExcludeBlock)});
    const std::vector<int> before = f.file.ReadAll();
    EXPECT_TRUE(f.editor.ApplyCorrections(f.Clicks(), nullptr));
    EXPECT_EQ(f.file.ReadAll(), before);
    EXPECT_EQ(f.file.Doc().GetProcessingState(), StateReadyToSave);
    // Nor do editing and undoing them.
    EXPECT_TRUE(f.editor.EditCorrection(3, 200, 0));
    EXPECT_TRUE(f.editor.UndoCorrection(1));
    EXPECT_TRUE(f.editor.RemoveClick(2));
    EXPECT_EQ(f.file.ReadAll(), before);
}

// Undoing (removing) every correction gives back the originals times the channel gains, whatever the
// order of removal.
TEST(CorrectionEditorTest, RemovingEveryCorrectionRestoresTheOriginalsBitExact) {
    for (bool reverse : {false, true}) {
        Fixture f(0.8f, 1.25f);
        const std::vector<int> originals = f.file.ReadAll();
        // Two overlapping groups and a lone one, of several ranks and widths.
        f.SetRecords({f.At(30000, 7, 40, 0), f.At(30010, 100, 20, 1), f.At(30030, 3, 50, 2),
                      f.At(50000, 292, 35, 0), f.At(70000, 30, ClickTypeUser, 1)});
        ASSERT_TRUE(f.editor.ApplyCorrections(f.Clicks(), nullptr));
        ASSERT_NE(f.file.ReadAll(), originals);
        while (f.Clicks().GetCount() > 2)
            ASSERT_TRUE(f.editor.RemoveClick(reverse ? f.Clicks().GetCount() - 2 : 1));
        EXPECT_EQ(f.file.ReadAll(), originals);
    }
}

// Removing one member of a group leaves the same bytes as applying the group without it.
TEST(CorrectionEditorTest, GroupResultDoesNotDependOnTheOrderOfEdits) {
    Fixture a;
    const std::vector<Click> group = {a.At(30000, 7, 40, 0), a.At(30010, 100, 20, 1), a.At(30030, 3, 50, 2)};
    for (int removed = 0; removed < 3; ++removed) {
        SCOPED_TRACE(removed);
        Fixture x, y;
        x.SetRecords(group);
        // Applied in the opposite order first, then the group is rebuilt by the removal.
        for (int i = 3; i >= 1; --i)
            x.engine.Repair(x.Clicks()[i]);
        ASSERT_TRUE(x.editor.RemoveClick(removed + 1));
        std::vector<Click> rest = group;
        rest.erase(rest.begin() + removed);
        y.SetRecords(rest);
        ASSERT_TRUE(y.editor.ApplyCorrections(y.Clicks(), nullptr));
        EXPECT_EQ(x.file.ReadAll(), y.file.ReadAll());
    }
}

// Every record of the lowest rank first, then the next rank; within a pass in index order. The
// document's own apply gives the same bytes.
TEST(CorrectionEditorTest, AppliesInRankPasses) {
    Fixture x, y, z;
    const std::vector<Click> records = {x.At(30000, 100, 40, 2), x.At(30020, 30, 40, 0),
                                        x.At(30040, 7, 40, 1), x.At(30050, 50, 40, 0)};
    x.SetRecords(records);
    ASSERT_TRUE(x.editor.ApplyCorrections(x.Clicks(), nullptr));
    y.SetRecords(records);
    for (int i : {2, 4, 3, 1})
        y.engine.Repair(y.Clicks()[i]);
    EXPECT_EQ(x.file.ReadAll(), y.file.ReadAll());
    // The document's own engine, set up when the file was opened.
    z.SetRecords(records);
    ASSERT_TRUE(z.file.Doc().ApplyCorrections(z.Clicks(), nullptr));
    EXPECT_EQ(z.file.Doc().GetCancelMark(), 0);
    EXPECT_EQ(z.file.ReadAll(), x.file.ReadAll());
}

TEST(CorrectionEditorTest, RestoreOriginalBringsBackTheOriginalsAndClearsTheFilters) {
    Fixture f(0.5f, 1.0f);
    const std::vector<int> originals = f.file.ReadAll();
    // Marked by hand: written even where the music shows no click.
    f.SetRecords({f.At(30000, 100, ClickTypeUser), f.At(60000, 7, ClickTypeUser)});
    ASSERT_TRUE(f.editor.ApplyCorrections(f.Clicks(), nullptr));
    f.file.Doc().GetFilterState().Applied().hissPasses = 2;
    // Up to the first correction only: the second stays.
    ASSERT_TRUE(f.editor.RestoreOriginal(4 * 45000, nullptr));
    const std::vector<int> partly = f.file.ReadAll();
    EXPECT_TRUE(std::equal(partly.begin(), partly.begin() + 90000, originals.begin()));
    EXPECT_NE(partly, originals);
    EXPECT_EQ(f.file.Doc().GetFilterState().Applied().hissPasses, 0);
    ASSERT_TRUE(f.editor.RestoreOriginal(0xFFFFFFFF, nullptr));
    EXPECT_EQ(f.file.ReadAll(), originals);
}

// A cancel stops before the next record; the mark holds its index and the state stays at 4.
TEST(CorrectionEditorTest, CancelStopsApplyingAndKeepsTheMark) {
    Fixture f;
    f.SetRecords({f.At(30000, 7, 40, 1), f.At(60000, 7, 40, 0)});
    const std::vector<int> before = f.file.ReadAll();
    CancelledProgress progress;
    EXPECT_FALSE(f.editor.ApplyCorrections(f.Clicks(), &progress));
    EXPECT_EQ(f.editor.GetCancelMark(), 2);
    EXPECT_EQ(f.file.Doc().GetProcessingState(), StateProcessingAborted);
    EXPECT_EQ(f.file.ReadAll(), before);
}

// A list whose filter shows records of a magnitude above its threshold.
class ListViews : public document_test::FakeViews {
public:
    int GetListThreshold() const override { return threshold; }
    void SetListFilter(int magnitude, int selection) override {
        threshold = magnitude;
        filters.push_back({magnitude, selection});
    }
    void Notify(const DocumentChange &change) override {
        FakeViews::Notify(change);
        if (const auto *reset = std::get_if<change::CorrectionListReset>(&change)) {
            offered.clear();
            reservedRows = reset->rows;
        } else if (const auto *offer = std::get_if<change::CorrectionOffered>(&change))
            offered.push_back(offer->index);
    }

    int threshold = -1;
    std::vector<std::pair<int, int>> filters;
    int reservedRows = 0;
    std::vector<int> offered;
};

TEST(CorrectionEditorTest, TheListThresholdRisesUntilTheListFits) {
    RecordingPrompter prompter;
    Fixture f;
    ListViews views;
    f.file.Doc().SetViews(&views);
    f.file.Doc().Flags().listLimit = 30;
    // Magnitudes 1 .. 40: above threshold t, 40 - t records show.
    std::vector<Click> records;
    for (int k = 1; k <= 40; ++k)
        records.push_back(f.At(10000 + 100 * k, 3, k));
    f.SetRecords(records);
    f.editor.FillCorrectionList();
    // -1 (every record: 41 > 30), then 1 (39), 3 (37), ..., 9 (31), 11 (29).
    EXPECT_EQ(views.threshold, 11);
    EXPECT_EQ(views.filters.size(), 6u);
    EXPECT_EQ(views.filters.back(), std::make_pair(11, 1165));
    EXPECT_EQ(views.offered.size(), 40u);
    EXPECT_EQ(views.reservedRows, 42);
    ASSERT_EQ(prompter.texts.size(), 1u);
    EXPECT_EQ(prompter.texts[0],
              L"Only corrections greater than Maginitude 10 will be shown in the Correction List");

    // A list that fits is filled without a message.
    f.file.Doc().Flags().listLimit = 100;
    f.editor.FillCorrectionList();
    EXPECT_EQ(prompter.texts.size(), 1u);
    f.file.Doc().SetViews(nullptr);
}

TEST(CorrectionEditorTest, GroupsChainThroughOverlappingExtents) {
    Fixture f;
    f.SetRecords({f.At(20000, 7, 40), f.At(30000, 7, 40), f.At(30010, 100, 20), f.At(30090, 3, 50),
                  f.At(40000, 3, 50)});
    int first = 0, last = 0;
    f.editor.GetGroup(f.Clicks(), 3, first, last);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 4);
    f.editor.GetGroup(f.Clicks(), 1, first, last);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 1);
}

TEST(CorrectionEditorTest, RemovingRefusesTrackBoundariesAndCutMarkers) {
    Fixture f;
    f.SetRecords({f.At(30000, -2, 0), f.At(40000, 4, ClickTypeExcludeBlock), f.At(50000, -4, 45)});
    for (int i : {1, 2, 3, 0, 4})
        EXPECT_FALSE(f.editor.RemoveClick(i)) << i;
    f.file.Doc().GetSelection().SetCurrentRecord(2);
    EXPECT_FALSE(f.editor.RemoveCurrentClick());
    EXPECT_EQ(f.Clicks().GetCount(), 5);
}

// An undo that fails leaves the record (and its repair) in place.
TEST(CorrectionEditorTest, RemovalStopsWhenTheUndoFails) {
    RecordingPrompter prompter;
    Fixture f;
    // A chain of overlapping long corrections: their group spans more than one undo restores.
    std::vector<Click> records;
    for (int k = 0; k < 40; ++k)
        records.push_back(f.At(30000 + 300 * k, 300, 40));
    f.SetRecords(records);
    ASSERT_TRUE(f.editor.ApplyCorrections(f.Clicks(), nullptr));
    const std::vector<int> applied = f.file.ReadAll();
    EXPECT_FALSE(f.editor.RemoveClick(3));
    EXPECT_EQ(f.Clicks().GetCount(), 42);
    EXPECT_EQ(f.file.ReadAll(), applied);
    ASSERT_FALSE(prompter.texts.empty());
    EXPECT_EQ(prompter.texts.back(), L"Unable to remove correction");
}

TEST(CorrectionEditorTest, SingleUndoAndEditAreRefusedWhileFiltered) {
    RecordingPrompter prompter;
    Fixture f;
    f.SetRecords({f.At(30000, 7, 40)});
    ASSERT_TRUE(f.editor.ApplyCorrections(f.Clicks(), nullptr));
    const std::vector<int> applied = f.file.ReadAll();
    f.file.Doc().GetFilterState().Applied().hum = true;
    EXPECT_FALSE(f.editor.UndoCorrection(1));
    EXPECT_FALSE(f.editor.EditCorrection(1, 100, 0));
    EXPECT_FALSE(f.editor.RemoveClick(1));
    EXPECT_EQ(f.Clicks()[1].width, 7);
    EXPECT_EQ(f.Clicks().GetCount(), 3);
    EXPECT_EQ(f.file.ReadAll(), applied);
    EXPECT_EQ(prompter.texts.size(), 3u);
    // A cue marker changed no audio: it can go.
    f.SetRecords({f.At(30000, 7, 40), f.At(40000, 0, ClickTypeCue)});
    EXPECT_TRUE(f.editor.RemoveClick(2));
    EXPECT_EQ(prompter.texts.size(), 3u);
}

TEST(CorrectionEditorTest, EditClampsTheWidthCodeAndRefusesTooWideGroups) {
    RecordingPrompter prompter;
    Fixture f;
    f.SetRecords({f.At(30000, 7, ClickTypeUser, -1)});
    // Every 9-bit code has a gap inside its extent: the widest stays as it is.
    ASSERT_TRUE(f.editor.EditCorrection(1, Click::LeftChannelOnly | 500, 0));
    EXPECT_EQ(f.Clicks()[1].width, Click::LeftChannelOnly | 500);
    // A hand-made record gets its first rank when applied alone.
    EXPECT_EQ(f.Clicks()[1].rank, 1);

    // A lone record of code 7 spans 100 positions; moving it by 10215 frames makes the span of old
    // and new place exactly 40960 positions, one frame further is refused with nothing changed.
    f.SetRecords({f.At(30000, 7, 40)});
    ASSERT_TRUE(f.editor.ApplyCorrections(f.Clicks(), nullptr));
    const std::vector<int> before = f.file.ReadAll();
    EXPECT_FALSE(f.editor.EditCorrection(1, 7, f.file.Position(30000 - 10216)));
    EXPECT_EQ(f.Clicks()[1].position, f.file.Position(30000));
    EXPECT_EQ(prompter.texts.back(), L"Unable to perform edit");
    EXPECT_EQ(f.file.ReadAll(), before);
    EXPECT_TRUE(f.editor.EditCorrection(1, 7, f.file.Position(30000 - 10215)));
    EXPECT_EQ(f.Clicks()[1].position, f.file.Position(30000 - 10215));
}

TEST(CorrectionEditorTest, HandMadeCorrectionJoinsAfterTheHighestRankOfItsGroup) {
    Fixture f;
    f.SetRecords({f.At(30000, 7, 40, 0), f.At(30010, 30, ClickTypeUser, -1), f.At(30020, 7, 40, 2)});
    ASSERT_TRUE(f.editor.EditCorrection(2, 30, 0));
    EXPECT_EQ(f.Clicks()[2].rank, 3);
}

TEST(CorrectionEditorTest, RemoveCorrectionsInBlockKeepsWhatIsAsked) {
    for (int count : {3, 100}) {
        SCOPED_TRACE(count);
        Fixture f;
        const std::vector<int> originals = f.file.ReadAll();
        std::vector<Click> records;
        for (int k = 0; k < count; ++k)
            records.push_back(f.At(20000 + k * (60000 / count), 7, 40));
        records.insert(records.begin() + 1, f.At(20100, -2, 0));
        records.insert(records.begin() + 2, f.At(20200, 4, ClickTypeExcludeBlock));
        f.SetRecords(records);
        ASSERT_TRUE(f.editor.ApplyCorrections(f.Clicks(), nullptr));
        f.file.Doc().GetTrackList().CuePositions().push_back(uint32_t(f.file.Position(50001)));
        ASSERT_TRUE(f.editor.RemoveCorrectionsInBlock(1, f.Clicks().GetCount() - 2, true, true, nullptr));
        // The track boundary, the cut marker and the cue inside the block remain.
        ASSERT_EQ(f.Clicks().GetCount(), 5);
        EXPECT_EQ(f.Clicks()[1].width, -2);
        EXPECT_EQ(f.Clicks()[2].type, ClickTypeExcludeBlock);
        EXPECT_EQ(f.Clicks()[3].type, ClickTypeCue);
        EXPECT_EQ(f.file.ReadAll(), originals);
    }
}

} // namespace

// The editor on its own, over a small real WAVE file and real parts, with what it tells the rest of
// the document recorded.
class CorrectionEditorPartTest : public part_test::ReaderFixture {
protected:
    static constexpr int64_t kFrames = 20000;
    // A tone with a spike in the left channel at each frame.
    void OpenWithSpikes(const std::vector<int64_t> &spikes) {
        std::vector<int16_t> samples(size_t(2 * kFrames));
        for (int64_t f = 0; f < kFrames; ++f) {
            const auto v = int16_t(4000 * std::sin(2 * M_PI * 440.0 * double(f) / 44100));
            samples[size_t(2 * f)] = v;
            samples[size_t(2 * f + 1)] = int16_t(v / 2);
        }
        for (int64_t frame : spikes)
            samples[size_t(2 * frame)] = 25000;
        Open(samples);
        engine.Setup(44100);
        recording.start = start;
        recording.end = end;
        recording.clickableStart = start;
        recording.clickableEnd = end;
        recording.clickCounts.assign(1, 0);
        clicks.RemoveAll();
        clicks.Add(Click());
        for (int64_t frame : spikes) {
            clicks.Add(Click(At(frame), 12, 45, 1));
            ++recording.clickCounts[0];
        }
        clicks.Add(Click());
    }

    ClickInterpolator engine{reader};
    ClickArray clicks;
    document_test::FakeSettings settings;
    Selection selection{{clicks, [] { return nullptr; },
                         [this]() -> ViewOptions & { return settings.GetViewOptions(); },
                         [] { return false; }}};
    FilterState filterState{
        {reader, [this]() -> FilterOptions & { return settings.GetFilterOptions(); }, [] {}}};
    std::vector<uint32_t> cues;
    Recording recording;
    std::vector<int> states;
    int modifications = 0;
    CorrectionEditor editor{{engine, reader, clicks, selection, filterState, tracks, cues, recording,
                             [] { return nullptr; }, [] { return 1000; },
                             [this](int state) { states.push_back(state); }, [](int) { return int64_t(0); },
                             [](int64_t, int64_t) {}, [this] { ++modifications; }}};
};

// Applying tells the state it runs and then that it is ready to save; removing a block's corrections
// brings back the originals, lowers the click counts, and puts back as records the cues of the
// tracks that lie inside the block, not those outside it.
TEST_F(CorrectionEditorPartTest, RemovingABlockRestoresTheOriginalsAndPutsTheCuesBack) {
    OpenWithSpikes({6000, 14000});
    const std::vector<int> originals = ReadAll(0);
    ASSERT_TRUE(editor.ApplyCorrections(clicks, nullptr));
    EXPECT_EQ(states, (std::vector<int>{StateProcessingAborted, StateReadyToSave}));
    EXPECT_NE(ReadAll(), originals);
    EXPECT_LT(std::abs(ReadAll()[size_t(2 * 6000)]), 10000) << "the spike is repaired";

    cues = {uint32_t(At(10000)), uint32_t(At(18000))};
    ASSERT_TRUE(editor.RemoveCorrectionsInBlock(1, 2, true, false, nullptr));
    EXPECT_EQ(ReadAll(), originals);
    EXPECT_EQ(recording.clickCounts[0], 0);
    EXPECT_EQ(modifications, 1);
    ASSERT_EQ(clicks.GetCount(), 3);
    EXPECT_EQ(clicks[1].type, ClickTypeCue);
    EXPECT_EQ(clicks[1].position, At(10000));
}
