// The waveform view drawn into a bitmap of a real window under Xvfb, probed pixel by pixel, and its
// position arithmetic pinned by tables.
#include "app/views/CClickView.h"

#include "app/playback/DisplaySamples.h"
#include "app/playback/PlaybackEngine.h"
#include "platform/audio/FakeAudioBackend.h"

#include "app/frame/CChildFrame.h"
#include "app/views/CPellar3View.h"
#include "tests/app/views/ClickViewFixture.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

namespace {

using guitest::ClickViewTest;

TEST(WaveGeometryTest, MapsPositionsAndXBothWays) {
    struct Row {
        int width;
        int64_t fpd, centre;
        int x;
        int64_t delta, positionFromX;
    };
    // At 50 frames per division a pixel is one frame (4 bytes).
    const Row rows[] = {
        {800, 50, 100000, 400, 0, 100000},         {800, 50, 100000, 401, 8, 100004},
        {800, 50, 100000, 399, -4, 99996},         {800, 50, 100000, 500, 404, 100400},
        {800, 5000, 4000000, 0, -160000, 3840000}, {801, 50, 0, 400, 0, 0},
    };
    for (const Row &r : rows) {
        WaveGeometry g{r.width, r.fpd, r.centre};
        EXPECT_EQ(g.MouseDelta(r.x), r.delta) << r.x;
        EXPECT_EQ(g.PositionFromX(r.x), r.positionFromX) << r.x;
        // The centre position lands within the span's rounding of the centre column.
        EXPECT_NEAR(g.XOf(r.centre), r.width / 2, 2);
    }
    WaveGeometry g{800, 50, 0};
    EXPECT_EQ(g.HalfSpan(), 1608);
    EXPECT_EQ(g.PixelOffset(1600, 0), 400);
    // Far beyond 32 bits the edit window's position saturates instead of wrapping.
    WaveGeometry far{800, std::numeric_limits<int32_t>::max() / 2, 0};
    EXPECT_EQ(far.PositionFromX(800), int64_t(std::numeric_limits<int32_t>::max()) / 4 * 4);
    EXPECT_EQ(far.PositionFromX(0), int64_t(std::numeric_limits<int32_t>::min()) / 4 * 4);
}

TEST(WaveGeometryTest, DataColumnsKeepTheSpectrogramInsideTheData) {
    struct Row {
        int64_t fpd, centre, start, end;
        int left, right;
    };
    // At 50 frames per division the half span is 1608 bytes; the left limit is the x of 4000 bytes
    // into the data, the right one that of 2000 bytes before its end.
    const Row rows[] = {
        {50, 1000000, 0, 10000000, 0, 820},
        {50, 0, 0, 10000000, 1 + (1608 + 4000) / 4, 820},
        {50, 99000, 0, 100000, 0, 800 - (100608 - 98000) / 4},
        {500, 10000, 0, 10000000, 1 + (16044 - 10000 + 4000) / 40, 820},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.centre);
        WaveGeometry g{800, r.fpd, r.centre};
        int left = -1, right = -1;
        g.DataColumns(r.start, r.end, left, right);
        EXPECT_EQ(left, r.left);
        EXPECT_EQ(right, r.right);
    }
}

TEST(WaveGeometryTest, VerticalLayoutTable) {
    struct Row {
        int value, level, sep;
        bool two;
        int height, canvas, zero, scroll;
    };
    const Row rows[] = {
        {500, 400, 100, true, 500, 1000, 400, 50 + 40 + 25 - 250 - 25},
        {100, 400, 100, true, 500, 5000, 2000, 50 + 200 + 25 - 250 - 25},
        {2000, 400, 0, false, 400, 250, 100, 10 - 200 - 25},
    };
    for (const Row &r : rows) {
        const VerticalLayout v = ComputeVerticalLayout(r.value, r.level, r.sep, r.two, r.height);
        EXPECT_EQ(v.canvasHeight, r.canvas);
        EXPECT_EQ(v.zeroLine, r.zero);
        EXPECT_EQ(v.scrollY, r.scroll);
    }
}

TEST_F(ClickViewTest, TraceEnvelopeGreyBandAndMarkersAtTheirPlaces) {
    OpenSine(30);
    CPellar3Doc &doc = doc_->GetDoc();
    const wxColour green(0, 255, 0), blue(0, 0, 255), envelope(0, 192, 0), grey(128, 128, 128);
    CentreOn(44100 * 4 * 10);
    // Traces below 50000 frames per division, one and many frames a column.
    for (int64_t fpd : {50, 500, 49999}) {
        SCOPED_TRACE(fpd);
        const wxImage image = Draw(fpd);
        EXPECT_GT(Count(image, 0, 800, green), 200);
        EXPECT_EQ(Count(image, 0, 800, envelope), 0);
    }
    // The current correction's width around the centre at the closest zoom.
    const wxImage close = Draw(50);
    EXPECT_GT(Count(close, 392, 393, CClickView::BandColour(0)), 300);
    EXPECT_EQ(Count(close, 380, 381, CClickView::BandColour(0)), 0);
    EXPECT_GT(Count(close, 380, 381, CClickView::BackgroundColour(0)), 300);
    // From 50000 on, the envelope from the summaries.
    const wxImage wide = Draw(50000);
    EXPECT_GT(Count(wide, 0, 800, envelope), 200);
    EXPECT_EQ(Count(wide, 0, 800, green), 0);

    // Near the start, the part before the data is grey and nothing is drawn there.
    CentreOn(doc.GetRecording().start + 200 * 4);
    const wxImage start = Draw(50);
    EXPECT_EQ(At(start, 5, 5), grey);
    EXPECT_EQ(Count(start, 0, 150, green), 0);
    EXPECT_GT(Count(start, 450, 800, green), 100);

    // A cue marker at its column, on both zero lines.
    CentreOn(44100 * 4 * 10, 0);
    const int64_t cue = 44100 * 4 * 10 + 100 * 4;
    doc.GetTrackList().CuePositions().push_back(uint32_t(cue));
    const wxImage cued = Draw(50);
    EXPECT_GT(Count(cued, 495, 502, wxColour(0, 255, 255)), 30);
    doc.GetTrackList().CuePositions().clear();

    // A block inverts its columns.
    view_->SetBlockEdges(44100 * 4 * 10 + 200 * 4, 44100 * 4 * 10 + 300 * 4);
    const wxImage block = Draw(50);
    const wxColour bg = CClickView::BackgroundColour(0);
    EXPECT_GT(Count(block, 660, 661, wxColour(255 - bg.Red(), 255 - bg.Green(), 255 - bg.Blue())), 300);
    EXPECT_GT(Count(block, 560, 561, bg), 300);
    guitest::SaveScreenshot(frame_, "waveform-view-block");
    view_->SetBlockEdges(0, 0);
}

TEST_F(ClickViewTest, CutBlockIsHatchedAndTheMappingSkipsIt) {
    OpenSine(30);
    CPellar3Doc &doc = doc_->GetDoc();
    const int64_t cutStart = 44100 * 4 * 10, cutEnd = 44100 * 4 * 12;
    const int32_t splice = 4 * 441;
    {
        ExcludeBlockArray &cuts = doc.GetCuts().BlocksForChange();
        ExcludeBlock block(cutStart, cutEnd, splice);
        block.total = cutEnd - cutStart + splice;
        cuts.push_back(std::move(block));
    }
    // File positions after the cut map to display positions a cut's length earlier, and back.
    struct Row {
        int64_t file, display;
    };
    const Row rows[] = {{cutStart - splice - 4000, cutStart - splice - 4000},
                        {cutEnd + splice + 4000, cutEnd + splice + 4000 - (cutEnd - cutStart + splice)}};
    for (const Row &r : rows) {
        EXPECT_EQ(doc.FileToSplicedPosition(r.file), r.display);
        EXPECT_EQ(doc.SplicedToFilePosition(r.display), r.file);
    }
    // Centred on the splice: the hatch covers the centre, and editing there is off.
    CentreOn(cutStart - splice + splice / 2, 0);
    const wxImage image = Draw(50);
    EXPECT_TRUE(view_->IsCurrentInsideSplice());
    EXPECT_GT(Bluish(image, 390, 410), 200);
    // Outside the splice region, no hatch.
    EXPECT_LT(Bluish(image, 0, 100), 50);
    // A start inside the splice region moves back to its start; elsewhere it stays.
    const int64_t spliceDisplay = doc.FileToSplicedPosition(cutStart - splice);
    EXPECT_EQ(SnapToSpliceStart(doc, spliceDisplay + 400), spliceDisplay);
    EXPECT_EQ(SnapToSpliceStart(doc, spliceDisplay - 400), spliceDisplay - 400);
    // Read across the cut: the stretch before it, then its cross-fade, then what follows the cut.
    std::vector<int16_t> across(size_t(splice + 8000) / 2), following(2000);
    view_->ReadDisplaySamples(0, across.data(), spliceDisplay - 4000, splice + 8000);
    doc.GetReader().ReadSamples16(following.data(), cutEnd + splice, 4000, 0);
    EXPECT_TRUE(std::equal(following.begin(), following.end(), across.begin() + (4000 + splice) / 2));
    // x of a position past the cut and the position under that x agree.
    const int64_t after = cutEnd + splice + 800;
    const int x = view_->XFromFilePosition(after);
    EXPECT_NEAR(double(view_->FilePositionFromX(x)), double(after), 16);
}

// Nothing changes, so nothing is painted: a paint that laid the window out again handed the view a size
// event, and one that composed for the strips' own repaint repainted them, so the view painted for as
// long as it stayed open (on a slow machine the paints left no time for anything else).
TEST_F(ClickViewTest, AViewLeftAloneIsNotPaintedAgain) {
    OpenSine(12, 3);
    // The counts outlive the test: the view goes, with its handlers, only when the window closes.
    auto paints = std::make_shared<int>(0), sizes = std::make_shared<int>(0);
    view_->Bind(wxEVT_PAINT, [paints](wxPaintEvent &event) {
        ++*paints;
        event.Skip();
    });
    view_->Bind(wxEVT_SIZE, [sizes](wxSizeEvent &event) {
        ++*sizes;
        event.Skip();
    });
    // Waits for the first paint and layout to be done, however loaded the machine: until half a second
    // passes with neither (a view that never stops painting never gets there, and fails below).
    const auto settle = [&] {
        for (int round = 0; round < 20; ++round) {
            *paints = *sizes = 0;
            guitest::PumpUntil([] { return false; }, 0.5);
            if (*paints == 0 && *sizes == 0)
                return;
        }
    };
    // A second left alone holds at most one paint and no layout. A stray expose on a loaded machine may
    // spoil one second: three tries, where a view that keeps painting spoils every one.
    const auto quiet = [&] {
        for (int round = 0; round < 3; ++round) {
            *paints = *sizes = 0;
            guitest::PumpUntil([] { return false; }, 1.0);
            if (*sizes == 0 && *paints <= 1)
                return true;
        }
        return false;
    };
    view_->Refresh();
    settle();
    EXPECT_TRUE(quiet()) << *paints << " paints, " << *sizes << " layouts in the last second";
    // A refresh paints the picture (and the strips over it), and then the painting stops again.
    *paints = 0;
    view_->Refresh();
    EXPECT_TRUE(guitest::PumpUntil([&] { return *paints > 0; }));
    settle();
    EXPECT_TRUE(quiet()) << *paints << " paints, " << *sizes << " layouts in the last second";
}

TEST_F(ClickViewTest, ScreenshotsAtThreeZoomSteps) {
    OpenSine(30);
    CentreOn(44100 * 4 * 10);
    view_->SetSize(800, 400);
    for (int64_t fpd : {50, 2000, 50000}) {
        view_->SetFramesPerDivision(fpd);
        wxBitmap bitmap;
        view_->Render(bitmap, wxSize(800, 400));
        const std::filesystem::path folder = QUORVANE_SCREENSHOTS;
        std::filesystem::create_directories(folder);
        const auto name = folder / ("waveform-view-" + std::to_string(fpd) + ".png");
        ASSERT_TRUE(bitmap.SaveFile(name.string(), wxBITMAP_TYPE_PNG));
    }
}

TEST_F(ClickViewTest, MouseAndKeysSelectABlockMoveTheCursorAndPlay) {
    OpenSine(30);
    CPellar3Doc &doc = doc_->GetDoc();
    CentreOn(44100 * 4 * 10, 0);
    view_->SetFramesPerDivision(50);
    view_->SetSize(800, 400);
    frame_->GetWaveFrame()->Layout();
    guitest::Pump();
    auto mouse = [&](wxEventType type, int x, bool down) {
        wxMouseEvent event(type);
        event.SetPosition(wxPoint(x, 100));
        event.m_leftDown = down;
        event.SetEventObject(view_);
        view_->GetEventHandler()->ProcessEvent(event);
    };
    auto key = [&](int code, bool shift = false) {
        guitest::KeyPress event(code, view_);
        event.SetShiftDown(shift);
        view_->GetEventHandler()->ProcessEvent(event);
    };
    // Dragging from 500 to 600 selects the block under those columns.
    const int width = view_->GetClientSize().x;
    mouse(wxEVT_LEFT_DOWN, width / 2 + 100, true);
    mouse(wxEVT_MOTION, width / 2 + 150, true);
    mouse(wxEVT_LEFT_UP, width / 2 + 200, false);
    ASSERT_TRUE(doc.GetSelection().HasBlock());
    EXPECT_EQ(doc.GetSelection().GetBlockStart(), view_->FilePositionFromX(width / 2 + 101));
    EXPECT_EQ(doc.GetSelection().GetBlockEnd(), view_->FilePositionFromX(width / 2 + 201));
    EXPECT_TRUE(view_->HasBlock());
    view_->Refresh();
    guitest::Pump();
    guitest::SaveScreenshot(frame_, "waveform-view-drag");
    // A click without a drag drops the view's block; Q cancels the document's.
    key('Q');
    EXPECT_FALSE(doc.GetSelection().HasBlock());
    EXPECT_FALSE(view_->HasBlock());
    mouse(wxEVT_LEFT_DOWN, 300, true);
    mouse(wxEVT_LEFT_UP, 301, false);
    EXPECT_FALSE(doc.GetSelection().HasBlock());

    // Arrows move the cursor a division (a hundredth of the window with Shift).
    const int64_t before = doc.GetSelection().Current().get()->GetBasePosition();
    const int64_t fpd = view_->GetFramesPerDivision();
    key(WXK_RIGHT);
    EXPECT_EQ(doc.GetSelection().Current().get()->GetBasePosition(), before + fpd * 4);
    key(WXK_LEFT, true);
    EXPECT_EQ(doc.GetSelection().Current().get()->GetBasePosition(),
              before + fpd * 4 - fpd * 4 * (width / 100));

    // Audition through the fake card: the play cursor follows the device, and Escape stops.
    FakeAudioBackend card;
    card.AddDevice(AudioDirection::Output, {L"Speakers", 2, {}, {}, false});
    view_->SetAudioBackend(&card);
    doc.GetSettings().GetGlobalOptions().OutputDevice = 0;
    ASSERT_TRUE(view_->Audition(1));
    EXPECT_TRUE(view_->IsPlaying());
    const WaveGeometry g = view_->GetGeometry();
    // Less than a second in the window: half a second either side of the centre.
    const int64_t start = g.centre - 44100 * 2;
    EXPECT_EQ(view_->GetPlaybackEngine()->GetRange().start, start);
    EXPECT_EQ(view_->GetPlaybackEngine()->GetRange().end, g.centre + 44100 * 2);
    card.Advance(44100 / 2 + 100);
    view_->OnPlaybackTimer();
    EXPECT_EQ(view_->GetPlaybackEngine()->GetPlayPosition(), start + (44100 / 2 + 100) * 4);
    EXPECT_NEAR(view_->GetPlayCursorX(), g.XOf(start + (44100 / 2 + 100) * 4), 1);
    EXPECT_GT(view_->GetPlayCursorX(), 0);
    key(WXK_ESCAPE);
    EXPECT_FALSE(view_->IsPlaying());
    EXPECT_EQ(view_->GetPlayCursorX(), 0);
    EXPECT_EQ(view_->GetPlaybackEngine()->GetReturnedCount(), view_->GetPlaybackEngine()->GetQueuedCount());
    view_->SetAudioBackend(nullptr);
}

TEST_F(ClickViewTest, SpectrogramBelowDrawsOnlyTheColumnsThatHoldData) {
    OpenSine(30);
    CPellar3Doc &doc = doc_->GetDoc();
    for (int step = 1; step <= 20 && frame_->GetFramesPerDivision() != 1000; ++step)
        frame_->SetHorizontalScaleStep(step);
    const int64_t fpd = frame_->GetFramesPerDivision();
    ASSERT_EQ(fpd, 1000);
    // The centre a tenth of a second into the data: the left part of the window lies before it.
    CentreOn(doc.GetRecording().start + 4 * 4410, 0);
    CPellar3View *lower = frame_->GetLowerView();
    ASSERT_NE(lower, nullptr);
    lower->SetDisplay(CPellar3View::kSpectrogram);
    lower->SetShownSpan(frame_->GetWaveFrame()->GetViewClientSize().x, frame_->GetVisibleFrames());
    guitest::Pump();
    const wxSize size = lower->GetClientSize();
    const wxImage image = Rendered(*lower);
    ASSERT_FALSE(lower->WasRefused()) << fpd;
    // The waveform view told the lower view where the data begins, as its geometry gives it.
    int left = 0, right = 0;
    WaveGeometry g = view_->GetGeometry();
    g.DataColumns(doc.FileToSplicedPosition(doc.GetRecording().start),
                  doc.FileToSplicedPosition(doc.GetRecording().end), left, right);
    EXPECT_EQ(lower->GetDataLeft(), left);
    ASSERT_GT(left, 40);
    ASSERT_LT(left, size.x / 2);
    // Left of it the view's dark background; right of it the sine's columns.
    EXPECT_EQ(At(image, left - 20, 64), wxColour(32, 32, 32));
    int coloured = 0;
    for (int x = left + 20; x < size.x / 2; ++x)
        coloured += At(image, x, 126) != wxColour(32, 32, 32);
    EXPECT_GT(coloured, (size.x / 2 - left - 20) / 2);
    guitest::SaveScreenshot(frame_, "lower-spectrogram-data-start");
}

} // namespace
