// The waveform view's ways of playing, through the fake sound card: the block, the track in a loop,
// a boundary's fade, a cut's preview, moving a running playback, Page Up/Down and the speed slider.
#include "app/frame/CQuorvBar.h"
#include "app/frame/CommandTables.h"
#include "app/playback/PlaybackEngine.h"
#include "platform/audio/FakeAudioBackend.h"
#include "tests/app/views/ClickViewFixture.h"

#include <wx/slider.h>
#include <wx/stattext.h>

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
    ASSERT_TRUE(doc.HasBlock());
    const int64_t start = doc.GetBlockStart(), end = doc.GetBlockEnd();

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
    const Track &second = doc.GetTracks()[2];
    // Play Track From Start: the cursor's track from its start, with its fades, looping.
    ASSERT_TRUE(view_->RunCommand(cmd::PlayFromStart));
    EXPECT_EQ(Range().start, second.start);
    EXPECT_EQ(Range().end, std::min(second.end, Display(doc.GetEnd())));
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
    EXPECT_NEAR(double(Range().end), double(Display(doc.GetCurrentClick()->position)), 4);
    EXPECT_TRUE(Range().fades);
    EXPECT_LE(Range().fadeOutStart, Range().end);
    EXPECT_EQ(Range().fadeOutStart + Range().fadeOutLength, Display(doc.GetCurrentClick()->position));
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
    int64_t first = Display(doc.GetStart()), last = Display(doc.GetEnd());
    if (doc.GetTracks().GetCount() > 1) {
        first = doc.GetTracks()[1].start;
        last = doc.GetTracks()[1].end;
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
    ASSERT_EQ(doc.GetCuePositions().size(), 1u);
    EXPECT_NEAR(double(Display(doc.GetCuePositions()[0])), double(heard - 44100), 8);
    EXPECT_FALSE(view_->InsertCue());
    view_->StopPlayback();
    EXPECT_EQ(view_->GetPlaybackEngine()->GetReturnedCount(), view_->GetPlaybackEngine()->GetQueuedCount());
}

} // namespace
