// The waveform view's ways of playing, through the fake sound card: the block, the track in a loop,
// a boundary's fade, a cut's preview, moving a running playback, Page Up/Down and the speed slider.
#include "app/base/CommandTables.h"
#include "app/controls/CPlayButton.h"
#include "app/controls/CQuorvBar.h"
#include "app/playback/PlaybackEngine.h"
#include "app/views/CPellar3View.h"
#include "platform/audio/FakeAudioBackend.h"
#include "tests/app/views/ClickViewFixture.h"

#include <wx/dcmemory.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>

#include <gtest/gtest.h>

namespace {

class ClickViewPlayTest : public guitest::ClickViewTest {
protected:
    void Play(int seconds) {
        OpenSine(seconds);
        card_.AddDevice(AudioDirection::Output, {L"Speakers", 2, {}, {}, false});
        view_->SetAudioBackend(&card_);
        doc_->GetDoc().GetSettings().GetGlobalOptions().OutputDevice = 0;
    }
    void TearDown() override {
        if (view_)
            view_->SetAudioBackend(nullptr);
        ClickViewTest::TearDown();
    }
    // The device plays frames, and the view's timer notices.
    void Advance(int frames) {
        card_.Advance(frames);
        view_->OnPlaybackTimer();
    }
    const PlaybackRange &Range() { return view_->GetPlaybackEngine()->GetRange(); }
    int64_t Display(int64_t file) { return doc_->GetDoc().FileToSplicedPosition(file); }

    FakeAudioBackend card_;
};

TEST_F(ClickViewPlayTest, BlockPlayAndCutPreviewKeepTheirRanges) {
    Play(30);
    CPellar3Doc &doc = doc_->GetDoc();
    CentreOn(44100 * 4 * 10, 0);
    Settle(500);
    Drag(300, 500);
    ASSERT_TRUE(doc.GetSelection().HasBlock());
    const int64_t start = doc.GetSelection().GetBlockStart(), end = doc.GetSelection().GetBlockEnd();

    // Play Block: the block, and moving outside it is refused.
    ASSERT_TRUE(view_->RunCommand(cmd::PlayBlockOriginal));
    EXPECT_EQ(Range().start, Display(start));
    EXPECT_EQ(Range().end - Range().start, (end - start) / 4 * 4);
    EXPECT_EQ(Range().mode, 0);
    EXPECT_FALSE(Range().fades);
    view_->RestartPlaybackAt(end + 40000);
    EXPECT_EQ(Range().start, Display(start));
    view_->RestartPlaybackAt(start + 4000);
    EXPECT_EQ(Range().start, Display(start + 4000));
    view_->StopPlayback();
    EXPECT_FALSE(view_->IsPlaying());

    // Audition Corrected with a block previews its cut: the splice is played in place of the block,
    // and playback cannot be moved into the block.
    ASSERT_TRUE(view_->Audition(1));
    ASSERT_GE(Range().skipStart, 0);
    int64_t cutStart = 0, cutEnd = 0;
    int splice = 0;
    ASSERT_TRUE(doc.GetCutRange(cutStart, cutEnd, splice));
    EXPECT_EQ(Range().skipStart, Display(cutStart - splice));
    EXPECT_EQ(Range().skipEnd, Display(cutEnd) + splice);
    EXPECT_EQ(int64_t(Range().splice.size()), splice / 2);
    const int64_t before = Range().start;
    view_->RestartPlaybackAt(start + 8000);
    EXPECT_EQ(Range().start, before);
    view_->StopPlayback();
    // Noise has no preview.
    ASSERT_TRUE(view_->Audition(2));
    EXPECT_LT(Range().skipStart, 0);
    view_->StopPlayback();
}

TEST_F(ClickViewPlayTest, TrackLoopsUntilCancelledAndBoundaryAuditionFades) {
    Play(30);
    SplitTracks();
    CPellar3Doc &doc = doc_->GetDoc();
    doc.MoveCursor(44100 * 4 * 20);
    Settle(500);
    const Track &second = doc.GetTrackList().Tracks()[2];
    // Play Track From Start: the cursor's track from its start, with its fades, looping.
    ASSERT_TRUE(view_->RunCommand(cmd::PlayFromStart));
    EXPECT_EQ(Range().start, second.start);
    EXPECT_EQ(Range().end, std::min(second.end, Display(doc.GetRecording().end)));
    EXPECT_TRUE(Range().fades);
    EXPECT_EQ(Range().fadeInEnd, second.start + second.fadeIn + 4);
    const int frames = static_cast<int>((Range().end - Range().start) / 4);
    for (int played = 0; played < frames + 44100; played += 44100 / 50)
        Advance(44100 / 50);
    // Round again: still playing from the track's start.
    EXPECT_TRUE(view_->IsPlaying());
    EXPECT_EQ(Range().start, second.start);
    EXPECT_GT(view_->GetPlaybackEngine()->GetQueuedCount(), 0);
    Advance(44100);
    const int64_t heard = view_->GetPlaybackEngine()->GetPlayPosition();
    // Esc ends the loop; Play From Cursor resumes where it was heard.
    Key(WXK_ESCAPE);
    EXPECT_FALSE(view_->IsPlaying());
    EXPECT_EQ(view_->GetResumePosition(), heard);
    ASSERT_TRUE(view_->RunCommand(cmd::PlayFromCursor));
    EXPECT_EQ(Range().start, heard);
    Key(WXK_ESCAPE);

    // The end of the last track current: Audition Track Boundary plays up to the boundary and fades
    // out from the handle of the fade strip.
    SelectTrackMarker(-5);
    Settle(500);
    EXPECT_FALSE(view_->IsCommandEnabled(cmd::AuditionCorrected));
    ASSERT_TRUE(view_->RunCommand(cmd::AuditionBoundary));
    EXPECT_NEAR(double(Range().end), double(Display(doc.GetSelection().Current().get()->position)), 4);
    EXPECT_TRUE(Range().fades);
    EXPECT_LE(Range().fadeOutStart, Range().end);
    EXPECT_EQ(Range().fadeOutStart + Range().fadeOutLength,
              Display(doc.GetSelection().Current().get()->position));
    view_->StopPlayback();
}

TEST_F(ClickViewPlayTest, PagesSkipBackSpeedAndModesMoveARunningPlayback) {
    Play(90);
    CPellar3Doc &doc = doc_->GetDoc();
    CentreOn(44100 * 4 * 10, 0);
    Settle(500);
    ASSERT_TRUE(view_->Audition(1));
    // Page Up and Down jump a minute within the track; past either end they go round from the other.
    const int64_t minute = 240 * 44100;
    int64_t first = Display(doc.GetRecording().start), last = Display(doc.GetRecording().end);
    if (doc.GetTrackList().Tracks().GetCount() > 1) {
        first = doc.GetTrackList().Tracks()[1].start;
        last = doc.GetTrackList().Tracks()[1].end;
    }
    const int64_t seventy = 44100 * 4 * 70;
    view_->JumpPlayback(doc.SplicedToFilePosition(seventy));
    EXPECT_EQ(Range().start, seventy);
    Key(WXK_PAGEUP);
    EXPECT_EQ(Range().start, seventy - minute);
    Key(WXK_PAGEUP);
    EXPECT_EQ(Range().start, last - (first - (seventy - 2 * minute)));
    Key(WXK_PAGEDOWN);
    EXPECT_EQ(Range().start, first + (last - (first - (seventy - 2 * minute)) + minute - last));
    const int64_t expected = Range().start;
    // Skip Back: 352000 bytes earlier.
    Key(WXK_BACK);
    EXPECT_EQ(Range().start, expected - 352000);

    // A slower speed reopens the device at a quarter of the rate from where playback was.
    CQuorvBar *bar = frame_->GetControlBar();
    ASSERT_NE(bar, nullptr);
    Advance(4410);
    const int64_t here = view_->GetPlaybackEngine()->GetPlayPosition();
    bar->speed->SetValue(3);
    view_->OnSpeedChanged(3);
    EXPECT_TRUE(view_->IsPlaying());
    EXPECT_EQ(Range().start, here);
    EXPECT_EQ(view_->GetPlaybackEngine()->GetDeviceRate(44100), 11025);
    EXPECT_EQ(bar->speedLabel->GetLabel(), L"Playback Speed\nX 1/4");
    // At a quarter rate the cursor moves a quarter as far per second of the device.
    Advance(11025);
    EXPECT_EQ(view_->GetPlaybackEngine()->GetPlayPosition(), here + 11025 * 4);
    bar->speed->SetValue(1);
    view_->OnSpeedChanged(1);
    EXPECT_EQ(bar->speedLabel->GetLabel(), CQuorvBar::kNormalSpeedText);

    // The play button: corrected, original, corrected, noise with Ctrl; each restarts in place.
    struct Row {
        bool ctrl;
        int mode;
    };
    for (const Row &r : {Row{false, 0}, Row{false, 1}, Row{true, 2}, Row{false, 0}}) {
        view_->NextAuditionMode(r.ctrl);
        EXPECT_EQ(view_->GetAuditionMode(), r.mode);
        EXPECT_EQ(Range().mode, r.mode);
    }

    // A cue during playback goes the device rate in bytes (a quarter second) before what is heard, and
    // not twice in the same place.
    const int64_t heard = view_->GetPlaybackEngine()->GetPlayPosition();
    ASSERT_TRUE(view_->InsertCue());
    ASSERT_EQ(doc.GetTrackList().CuePositions().size(), 1u);
    EXPECT_NEAR(double(Display(doc.GetTrackList().CuePositions()[0])), double(heard - 44100), 8);
    EXPECT_FALSE(view_->InsertCue());
    view_->StopPlayback();
    EXPECT_EQ(view_->GetPlaybackEngine()->GetReturnedCount(), view_->GetPlaybackEngine()->GetQueuedCount());
}

// Pixels of the picture within a small distance of a colour (the text's edges are smoothed).
int NearColour(const wxImage &image, const wxColour &colour) {
    int n = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            n += std::abs(image.GetRed(x, y) - colour.Red()) +
                     std::abs(image.GetGreen(x, y) - colour.Green()) +
                     std::abs(image.GetBlue(x, y) - colour.Blue()) <
                 60;
    return n;
}

TEST_F(ClickViewPlayTest, PlayButtonOverTheStatusBarNamesTheSourceAndSwitchesIt) {
    Play(30);
    CentreOn(44100 * 4 * 10, 0);
    Settle(500);
    EXPECT_EQ(view_->GetPlayButton(), nullptr);
    ASSERT_TRUE(view_->Audition(1));
    CPlayButton *button = view_->GetPlayButton();
    ASSERT_NE(button, nullptr);
    // It covers the state pane, one pixel inside it.
    wxRect pane;
    ASSERT_TRUE(frame_->GetStatusBar()->GetFieldRect(CPlayButton::kPane, pane));
    EXPECT_EQ(button->GetParent(), frame_->GetStatusBar());
    EXPECT_EQ(button->GetRect(), pane.Deflate(1));
    EXPECT_EQ(button->GetId(), 9999);
    EXPECT_EQ(button->GetLook().text, L"Playing... Corrected");

    // Clicking it: corrected becomes original, heard from where playback was.
    Advance(4410);
    const int64_t here = view_->GetPlaybackEngine()->GetPlayPosition();
    auto click = [&] {
        for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
            wxMouseEvent event(type);
            event.SetPosition(wxPoint(5, 5));
            event.SetEventObject(button);
            button->GetEventHandler()->ProcessEvent(event);
        }
    };
    click();
    EXPECT_EQ(view_->GetAuditionMode(), 0);
    EXPECT_EQ(Range().mode, 0);
    EXPECT_EQ(Range().start, here);
    ASSERT_EQ(view_->GetPlayButton(), button);
    EXPECT_EQ(button->GetLook().text, L"Playing... Original");
    button->Refresh();
    guitest::Pump();
    guitest::SaveScreenshot(frame_, "play-button");
    click();
    EXPECT_EQ(button->GetLook().text, L"Playing... Corrected");
    // The end of playback takes the button away.
    view_->StopPlayback();
    EXPECT_EQ(view_->GetPlayButton(), nullptr);

    // The filter test shows what is tested, on black.
    Drag(300, 500);
    ASSERT_TRUE(view_->PlayFilterTest(1, false));
    ASSERT_NE(view_->GetPlayButton(), nullptr);
    EXPECT_EQ(view_->GetPlayButton()->GetLook().text, L"Testing... Filtered");
    view_->SetExistingFilter(true);
    EXPECT_EQ(view_->GetPlayButton()->GetLook().text, L"Testing... Existing");
    view_->StopPlayback();
    EXPECT_EQ(view_->GetPlayButton(), nullptr);
}

TEST_F(ClickViewPlayTest, PlayButtonDrawsEachTextInItsColours) {
    Play(5);
    CPlayButton button(frame_->GetStatusBar());
    struct Row {
        int mode;
        bool test, existing;
        const wchar_t *text;
        wxColour text_colour, background;
    };
    const wxColour green(0, 255, 0);
    const Row rows[] = {
        {0, false, false, L"Playing... Original", wxColour(0, 0, 255), *wxWHITE},
        {1, false, true, L"Playing... Corrected", wxColour(0, 64, 64), *wxWHITE},
        {2, false, false, L"Playing... Noise", wxColour(255, 0, 0), *wxWHITE},
        {0, true, false, L"Testing... Original", green, *wxBLACK},
        {1, true, false, L"Testing... Filtered", green, *wxBLACK},
        {1, true, true, L"Testing... Existing", green, *wxBLACK},
        {2, true, true, L"Testing... Noise", green, *wxBLACK},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        button.SetMode(r.mode);
        button.SetTestMode(r.test);
        button.SetExistingFilter(r.existing);
        EXPECT_EQ(button.GetLook().text, r.text);
        const wxImage image = Rendered(button);
        const wxColour corner(image.GetRed(0, 0), image.GetGreen(0, 0), image.GetBlue(0, 0));
        EXPECT_EQ(corner, r.background);
        // The text shows in its colour: a good number of pixels, far fewer than the background's.
        const int text = NearColour(image, r.text_colour);
        EXPECT_GT(text, 20);
        EXPECT_LT(text, image.GetWidth() * image.GetHeight() / 2);
    }
}

TEST_F(ClickViewPlayTest, LowerViewCursorFollowsPlaybackAndAStoppedLoopLeavesItsMarker) {
    Play(30);
    CPellar3Doc &doc = doc_->GetDoc();
    CPellar3View *lower = frame_->GetLowerView();
    ASSERT_NE(lower, nullptr);
    lower->SetDisplay(CPellar3View::kOverview);
    doc.MoveCursor(44100 * 4 * 10);
    Settle(500);
    EXPECT_EQ(lower->GetCursorPosition(), -1);
    ASSERT_TRUE(view_->RunCommand(cmd::PlayFromCursor));
    Advance(44100);
    const int64_t heard = view_->GetPlaybackEngine()->GetPlayPosition();
    EXPECT_EQ(lower->GetCursorPosition(), heard);
    // The overview draws its cursor line there, not at the current record.
    guitest::Pump();
    const wxSize size = lower->GetClientSize();
    const wxImage image = Rendered(*lower);
    const double bpp = double(doc.GetRecording().end - doc.GetRecording().start) / size.x;
    const int x = int((heard - doc.GetRecording().start) / bpp),
              record = int(
                  (Display(doc.GetSelection().Current().get()->position) - doc.GetRecording().start) / bpp);
    ASSERT_GT(x - record, 3);
    // The line is the inverse of what lies under it (the level bars beside it show that).
    auto white = [&](int column) {
        return image.GetRed(column, 60) == 255 - image.GetRed(column - 5, 60) &&
               image.GetGreen(column, 60) == 255 - image.GetGreen(column - 5, 60) &&
               image.GetBlue(column, 60) == 255 - image.GetBlue(column - 5, 60);
    };
    EXPECT_TRUE(white(x) || white(x - 1) || white(x + 1));
    EXPECT_FALSE(white(record));
    // Esc ends the loop: its stop marker is where it was heard, and the cursor goes back to the record.
    Key(WXK_ESCAPE);
    EXPECT_EQ(lower->GetStopMarker(), heard);
    EXPECT_EQ(lower->GetCursorPosition(), -1);
}

} // namespace
