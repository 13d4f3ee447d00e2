// The waveform view's track displays, boundary labels, correction density and auto scale, probed in
// the drawn picture; and the scale strip's times across a cut and within tracks.
#include "app/controls/CScaleButton.h"
#include "settings/ViewOptions.h"
#include "tests/app/views/ClickViewFixture.h"

#include <numeric>

#include <gtest/gtest.h>

namespace {

using ClickViewLevelsTest = guitest::ClickViewTest;

TEST_F(ClickViewLevelsTest, TrackDisplayColoursTracksAndTheBoundaryShowsItsGapAndLabels) {
    OpenSine(30);
    SplitTracks();
    CPellar3Doc &doc = doc_->GetDoc();
    const int64_t split = doc.GetTrackList().Tracks()[2].start;
    doc.SetWaveDisplay(false);
    ASSERT_FALSE(doc.IsWaveDisplaySelected());
    CentreOn(split, 0);
    const wxImage image = Draw(20000);
    const wxColour odd = CClickView::LevelColour(0, 1), even = CClickView::LevelColour(0, 2);
    const int x = view_->XFromFilePosition(doc.SplicedToFilePosition(split));
    // Track 1 left of its end, track 2 right of its start; no samples drawn.
    EXPECT_GT(Count(image, 0, x - 20, odd), 50);
    EXPECT_EQ(Count(image, x + 20, 800, odd), 0);
    EXPECT_GT(Count(image, x + 20, 800, even), 50);
    EXPECT_EQ(Count(image, 0, 800, wxColour(0, 255, 0)), 0);

    // The boundary current: the gap is black, the labels of both tracks are drawn beside it.
    SelectTrackMarker(-3);
    const wxImage boundary = Draw(20000);
    EXPECT_GT(Count(boundary, 398, 402, *wxBLACK) + Count(boundary, 398, 402, *wxWHITE), 300);
    const wxColour label(80, 80, 160);
    EXPECT_GT(Count(boundary, 200, 375, label), 20);
    EXPECT_GT(Count(boundary, 425, 600, label), 20);
    EXPECT_EQ(view_->GetHighlightLeft(), 400);
    EXPECT_EQ(view_->GetHighlightRight(), 800);
    guitest::SaveScreenshot(frame_, "waveform-view-track-display");

    // With the white background the boundary's handle is blue.
    settings_->options.View.Background = ViewBackground::White;
    doc.SetWaveDisplay(true);
    const wxImage white = Draw(50);
    EXPECT_GT(Count(white, 400, 402, wxColour(0, 0, 255)), 300);
    settings_->options.View.Background = ViewBackground::Classic;
}

TEST_F(ClickViewLevelsTest, DensityCountsCorrectionsPerTenPixelColumn) {
    OpenSine(30, 25);
    CPellar3Doc &doc = doc_->GetDoc();
    ASSERT_TRUE(doc.Flags().signature);
    CentreOn(44100 * 4 * 12, 0);
    Draw(50000);
    int count = 0;
    const int *density = view_->GetDensity(count);
    ASSERT_NE(density, nullptr);
    ASSERT_GT(count, 50);
    const int first = density[0];
    // 55 pixels left of the first grid line, moved right onto the data.
    EXPECT_EQ(first, 5);
    // Every click in the window is counted in its column.
    ClickArray &clicks = doc.GetRecords().Clicks();
    int seen = 0;
    for (int i = 1; i < clicks.GetCount() - 1; ++i) {
        if (clicks[i].type <= 0)
            continue;
        const int x = view_->XFromFilePosition(clicks[i].position);
        if (x < first + 1 || x > 790)
            continue;
        const int column = 2 + (x - first) / 10;
        if (column < count) {
            EXPECT_GE(density[column] + (column > 2 ? density[column - 1] : 0) +
                          density[std::min(count - 1, column + 1)],
                      1)
                << x;
            ++seen;
        }
    }
    EXPECT_GT(seen, 5);
    EXPECT_LE(*std::max_element(density + 1, density + count), 15);
}

TEST_F(ClickViewLevelsTest, AutoScaleInTheTrackDisplayStepsFinerToTheEnd) {
    OpenSine(30);
    frame_->SetVerticalScaleIndex(4);
    view_->SetAutoScale(true);
    doc_->GetDoc().SetWaveDisplay(false);
    CentreOn(44100 * 4 * 10, 0);
    view_->Refresh();
    EXPECT_TRUE(guitest::PumpUntil([this] {
        view_->Refresh();
        return frame_->GetVerticalScaleIndex() == 1;
    }));
    view_->SetAutoScale(false);
}

TEST(ScaleStripTest, TickTextsAcrossACutAndWithinTracks) {
    struct Row {
        int64_t frames;
        int rate;
        const wchar_t *text;
    };
    for (const Row &r : {Row{44100 * 61 + 22050, 44100, L"01:01:500"}, Row{-22050, 44100, L"-00:00:500"},
                         Row{48000 * 3599, 48000, L"59:59:000"}})
        EXPECT_EQ(CScaleButton::TickLabel(r.frames, r.rate), r.text);
}

TEST_F(ClickViewLevelsTest, ScaleStripCountsTheDisplayTimelineAndTrackTimes) {
    OpenSine(30);
    SplitTracks();
    CPellar3Doc &doc = doc_->GetDoc();
    const int64_t secondStart = doc.GetTrackList().Tracks()[2].start;
    // A cut after the split: what follows it counts without it.
    const int64_t cutStart = 44100 * 4 * 20, cutEnd = 44100 * 4 * 22;
    {
        ExcludeBlockArray &cuts = doc.GetCuts().BlocksForChange();
        ExcludeBlock block(cutStart, cutEnd, 4 * 441);
        block.total = cutEnd - cutStart + 4 * 441;
        cuts.push_back(std::move(block));
    }
    const int64_t after = cutEnd + 44100 * 4;
    const int64_t cutLength = cutEnd - cutStart + 4 * 441;
    struct Row {
        int64_t file;
        bool trackTimes;
        int64_t frames;
    };
    // Without a current track, track times count from the side's start, as the list does.
    const int64_t side = doc.GetTrackList().Tracks()[0].start;
    const Row rows[] = {
        {44100 * 4 * 5 + 2, false, (44100 * 4 * 5 - side) / 4},
        {after, false, (after - cutLength - side) / 4},
        {after, true, (after - cutLength - side) / 4},
        {44100 * 4 * 5, true, (44100 * 4 * 5 - side) / 4},
    };
    for (const Row &r : rows)
        EXPECT_EQ(CScaleButton::TickFrames(doc, r.file, r.trackTimes), r.frames) << r.file << r.trackTimes;
    // With track 2 current they count from its start, before it as well.
    doc.GetTrackList().OnSelectTrack(35002);
    ASSERT_EQ(doc.GetTrackList().GetCurrentTrack(), 2);
    const Row trackRows[] = {
        {after, true, (after - cutLength - secondStart) / 4},
        {44100 * 4 * 5, true, (44100 * 4 * 5 - secondStart) / 4},
        {after, false, (after - cutLength - side) / 4},
    };
    for (const Row &r : trackRows)
        EXPECT_EQ(CScaleButton::TickFrames(doc, r.file, r.trackTimes), r.frames) << r.file << r.trackTimes;
    // The strip draws from the view once a recording is open.
    CentreOn(44100 * 4 * 10, 0);
    frame_->GetScaleStrip()->Refresh();
    guitest::Pump();
    guitest::SaveScreenshot(frame_, "waveform-view-scale-strip");
}

} // namespace
