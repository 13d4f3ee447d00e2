// The waveform view's playback: which stretch a play command plays (the visible window, the block, the
// current track, a track boundary's fade, a cut's preview), keep-playing loops, moving and restarting
// a running playback, the speed slider and the play cursor. The engine does the device work; all of
// this runs on the UI thread.
#include "app/views/CClickView.h"

#include "app/controls/CFaderButton.h"
#include "app/controls/CPlayButton.h"
#include "app/controls/CQuorvBar.h"
#include "app/playback/ApplicationAudio.h"
#include "app/playback/DisplaySamples.h"
#include "app/playback/PlaybackEngine.h"
#include "app/views/CPellar3View.h"
#include "app/views/ViewHost.h"
#include "audio/ExcludeBlockSamples.h"
#include "document/CPellar3Doc.h"
#include "document/DocumentSettings.h"
#include "foundation/Format.h"
#include "foundation/Prompt.h"
#include "settings/GlobalOptions.h"

#include <algorithm>

#include <wx/frame.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>

// Ranges, the play cursor and track bounds are compared in this timeline, the one with cuts taken
// out; records and block edges are file positions and must be converted first.
int64_t CClickView::DataStartDisplay() const {
    return doc_.FileToSplicedPosition(doc_.GetRecording().start);
}

// Never below 1, so a format that reports a rate of 0 still gives PageKey a step to move by.
int CClickView::SampleRate() const {
    return std::max(1, static_cast<int>(doc_.GetReader().GetFormat().sampleRate));
}

int64_t CClickView::DataEndDisplay() const {
    return doc_.FileToSplicedPosition(doc_.GetRecording().end);
}

// The engine is built on the old backend, so the timer that pumps it stops first and then the
// engine goes. Engine() builds a new one at the next use; a null backend means the application's
// own.
void CClickView::SetAudioBackend(AudioBackend *backend) {
    timer_.Stop();
    engine_.reset();
    HidePlayButton();
    backend_ = backend;
}

// Built at the first playback and then kept. The callback captures this view and its document, so
// the engine must not outlive either.
PlaybackEngine &CClickView::Engine() {
    if (!engine_) {
        AudioBackend &backend = backend_ ? *backend_ : GetApplicationAudioBackend();
        engine_ = std::make_unique<PlaybackEngine>(
            backend, [this](int m, int16_t *values, int64_t position, int64_t bytes) {
                ::ReadDisplaySamples(doc_, m, values, position, bytes);
            });
    }
    return *engine_;
}

// A paused run has to count as playing here: TogglePause resumes only when this is true.
bool CClickView::IsPlaying() const {
    return engine_ && engine_->IsPlaying();
}

bool CClickView::IsPaused() const {
    return IsPlaying() && engine_->IsPaused();
}

void CClickView::TogglePause() {
    if (IsPlaying())
        engine_->Pause(!engine_->IsPaused());
}

// Turns the flags and positions set by the play commands into one range. Later steps override
// earlier ones: the window, then a track boundary, the track, the block and last a pending
// restart. False means no current record or an empty stretch, and nothing is opened.
bool CClickView::BuildRange(PlaybackRange &range) {
    const Click *current = CurrentRecord();
    if (!current)
        return false;
    // Set again at each start; OnPlaybackTimer reads it to tell a loop that goes round from one
    // that is to end.
    closeAtEnd_ = !keepPlaying_;
    range = PlaybackRange();
    range.mode = auditionMode_;
    range.start = rangeStart_;
    range.end = rangeEnd_;
    range.linearFades = doc_.Flags().fadeLinear;
    range.leftOn = leftOn_;
    // A recording with one source channel counts as right on, whatever the switch says.
    range.rightOn = rightOn_ || doc_.GetRecording().sourceChannels < 2;

    // A block (or the cut window's request) previews its cut in the corrected sound.
    previewing_ = false;
    // While the cut window is open its own request alone decides, even if a block exists;
    // otherwise both the view and the document must have a block.
    const bool previewWanted =
        cutWindowOpen_ ? cutPreviewRequested_ : HasBlock() && doc_.GetSelection().HasBlock();
    if (previewWanted && auditionMode_ == 1 && !playBlock_) {
        int64_t start = 0, end = 0;
        int splice = 0;
        if (doc_.GetCutRange(start, end, splice)) {
            doc_.MergeOverlappingCuts(start, end, splice);
            ExcludeBlock preview(start, end, splice);
            doc_.GetReader().PrepareSpliceFade(preview, 1);
            range.skipStart = doc_.FileToSplicedPosition(start - splice);
            range.skipEnd = doc_.FileToSplicedPosition(end) + splice;
            // The splice counts bytes and a 16-bit sample takes two, so a splice of 800 gives 400
            // values. They start as zeros and stay silent when the preview has no samples.
            range.splice.assign(static_cast<size_t>(splice / 2), 0);
            if (const ExcludeBlockSamples *samples = preview.GetSamples())
                samples->GetBuffer(1).GetSamples16(range.splice.data(), 0, splice / 2);
            previewing_ = true;
        }
    }

    // A track boundary current: its fade is heard as the fade editor strip sets it.
    bool boundary = false;
    if (current->IsTrackMarker() && !keepPlaying_) {
        // A boundary's negative width holds both track and side: -6 is the start of track 3, -7
        // its end.
        const int track = (-current->width) / 2;
        const bool end = (-current->width) % 2 == 1;
        const int count = doc_.GetTrackList().Tracks().GetCount();
        // Entry 0 of the list is not a track, so the last one is count - 1. In a gapless list only
        // the very first start and the very last end have a fade.
        const bool outer = (!end && track == 1) || (end && track == count - 1);
        if (!doc_.GetTrackList().IsGapless() || outer) {
            boundary = true;
            int64_t handle = doc_.FileToSplicedPosition(current->position);
            if (ViewHost *frame = host_)
                if (CFaderButton *fader = frame->GetFaderStrip())
                    handle = doc_.FileToSplicedPosition(FilePositionFromX(fader->GetFadeX()));
            const int64_t marker = doc_.FileToSplicedPosition(current->position);
            if (end) {
                range.end = marker;
                // With the marker at 1000 and the handle at 600 the fade starts at 600 and lasts
                // 400; a handle beyond the marker gives length 0, never a negative one.
                range.fadeOutStart = std::min(handle, marker);
                range.fadeOutLength = marker - range.fadeOutStart;
            } else if (!restartPending_) {
                range.start = marker;
                range.fadeInEnd = std::max(handle, marker);
                range.fadeInLength = range.fadeInEnd - marker;
            }
        }
    }

    range.start = std::max(range.start, DataStartDisplay());
    range.end = std::min(range.end, DataEndDisplay());

    CTrackArray &tracks = doc_.GetTrackList().Tracks();
    if (playTrack_ && tracks.GetCount() > 1) {
        int index = doc_.GetTrackList().GetCurrentTrack();
        // Index 0 stands for all tracks, so the track under the current record is played instead;
        // the clamp below catches a record that lies in none.
        if (index < 1 || index >= tracks.GetCount())
            index = doc_.GetTrackAt(current->GetBasePosition());
        index = std::clamp(index, 1, tracks.GetCount() - 1);
        const Track &t = tracks[index];
        if (!restartPending_) {
            // Resume 0 is "from the start"; a resume position outside the track starts at the cursor.
            int64_t from = t.start;
            if (resumePosition_ != 0) {
                int64_t r = resumePosition_;
                // For a track from 1000 to 5000, a resume at 3000 starts there. A resume at 6000
                // takes the cursor: at 2000 it starts at 2000, at 8000 it falls back to 1000.
                if (r == -1 || r < t.start || r > t.end)
                    r = doc_.FileToSplicedPosition(current->GetBasePosition());
                if (r > t.start && r < t.end)
                    from = r;
            }
            range.start = std::max(from, DataStartDisplay());
            // Used up by the first pass, so a loop's next pass starts at the track's beginning.
            resumePosition_ = 0;
        }
        range.end = std::min(t.end, DataEndDisplay());
        // The extra 4 is one frame, so a fade of 0 still has a length. Fades are measured from the
        // track's edges, not from the resume point, so they stay in place when play starts midway.
        range.fadeInLength = t.fadeIn + 4;
        range.fadeInEnd = t.start + range.fadeInLength;
        range.fadeOutLength = t.fadeOut + 4;
        range.fadeOutStart = t.end - range.fadeOutLength;
    }
    if (playBlock_) {
        range.end = doc_.FileToSplicedPosition(blockEnd_);
        if (!restartPending_)
            range.start = doc_.FileToSplicedPosition(blockStart_);
    }
    if (restartPending_ && restartPosition_ >= 0)
        range.start = restartPosition_;
    // A start inside a committed cut's splice would queue a negative length: take the whole splice.
    range.start = SnapToSpliceStart(doc_, range.start);
    // Fades belong to track play and boundaries; a correction or a block plays at full level.
    range.fades = !playBlock_ && (playTrack_ || boundary);
    if (!range.fades) {
        range.fadeInLength = range.fadeOutLength = 0;
        // A fade-out start that no position reaches.
        range.fadeOutStart = INT64_MAX;
    }
    return range.end > range.start;
}

// Starts the engine on the range at the speed the slider shows now, falling back to 44100 when the
// format gives no rate. The timer starts only on success, since it is what pumps the engine and
// notices the end.
bool CClickView::OpenOutputDevice(const PlaybackRange &range) {
    PlaybackEngine &engine = Engine();
    if (ViewHost *frame = host_)
        if (CQuorvBar *bar = frame->GetControlBar(); bar && bar->speed)
            speedPosition_ = bar->speed->GetValue();
    engine.SetSpeedPosition(speedPosition_);
    ErrorObject error;
    const int rate = doc_.GetReader().GetFormat().sampleRate;
    if (!engine.Start(doc_.GetSettings().GetGlobalOptions().OutputDevice, rate > 0 ? rate : 44100, range,
                      error)) {
        // Nothing plays: no loop is left waiting to start again, so a later stop stays silent.
        keepPlaying_ = playTrack_ = playBlock_ = testMode_ = false;
        closeAtEnd_ = true;
        if (error.GetErrorFlag() != 0)
            ShowMessageBox(error.GetErrorText().substr(0, 128), MB_OK | MB_ICONWARNING);
        return false;
    }
    timer_.Start(20);
    ShowPlayButton();
    return true;
}

CPlayButton *CClickView::GetPlayButton() const {
    return playButton_.get();
}

void CClickView::SetExistingFilter(bool on) {
    existingFilter_ = on;
    if (playButton_)
        playButton_->SetExistingFilter(on);
}

// Playback goes on without the button when there is no status bar or it has too few panes.
void CClickView::ShowPlayButton() {
    if (!playButton_) {
        ViewHost *frame = host_;
        wxStatusBar *bar = frame ? frame->GetHostWindow()->GetStatusBar() : nullptr;
        if (!bar || bar->GetFieldsCount() <= CPlayButton::kPane)
            return;
        // The status bar, as parent, deletes the button with its other children; the view only
        // refers to it.
        playButton_ = new CPlayButton(bar);
        playButton_->Bind(wxEVT_BUTTON, [this](wxCommandEvent &) { RunCommand(CPlayButton::kId); });
    }
    playButton_->SetMode(auditionMode_);
    playButton_->SetTestMode(testMode_);
    playButton_->SetExistingFilter(existingFilter_);
}

void CClickView::HidePlayButton() {
    if (playButton_)
        playButton_->Destroy();
    playButton_ = nullptr;
}

// A restart request holds for one attempt: it is cleared even when the start fails, or the next
// play command would begin at the old position.
bool CClickView::StartPlayback() {
    PlaybackRange range;
    const bool ok = BuildRange(range) && OpenOutputDevice(range);
    restartPending_ = false;
    restartPosition_ = -1;
    return ok;
}

bool CClickView::AuditionSelection() {
    if (IsPlaying() || !CurrentRecord())
        return false;
    const WaveGeometry g = GetGeometry();
    int64_t start = g.LeftEdge(), end = g.RightEdge();
    // Four bytes a frame, so 44100 gives 176400 for a second. A window shorter than that is
    // widened to one second about its centre; BuildRange cuts off what lies outside the data.
    const int64_t second = std::max<int64_t>(1, doc_.GetReader().GetFormat().sampleRate) * 4;
    if (end - start < second) {
        start = g.centre - second / 2;
        end = g.centre + second / 2;
    }
    rangeStart_ = start;
    rangeEnd_ = end;
    keepPlaying_ = playTrack_ = playBlock_ = testMode_ = false;
    return StartPlayback();
}

bool CClickView::Audition(int mode) {
    if (IsPlaying())
        return false;
    auditionMode_ = mode;
    return AuditionSelection();
}

// Sets no range edges of its own: with playBlock_ on, BuildRange takes them from the block.
bool CClickView::PlayBlock(int mode, bool keepPlaying) {
    if (IsPlaying() || !HasBlock())
        return false;
    auditionMode_ = mode;
    keepPlaying_ = keepPlaying;
    playTrack_ = testMode_ = false;
    playBlock_ = true;
    return StartPlayback();
}

// While something plays this only toggles the pause and ignores the resume position. Otherwise it
// loops the track; Shift chooses mode 0 and wins over Ctrl, which chooses 2.
bool CClickView::PlayTrack(int64_t resume) {
    if (IsPlaying()) {
        TogglePause();
        return true;
    }
    auditionMode_ = wxGetKeyState(WXK_SHIFT) ? 0 : wxGetKeyState(WXK_CONTROL) ? 2 : 1;
    resumePosition_ = resume;
    keepPlaying_ = playTrack_ = true;
    playBlock_ = testMode_ = false;
    rangeStart_ = DataStartDisplay();
    rangeEnd_ = DataEndDisplay();
    return StartPlayback();
}

bool CClickView::PlayFilterTest(int mode, bool keepPlaying) {
    // The test plays the stretch the filter test made the document's block.
    if (doc_.GetSelection().HasBlock())
        SetBlockEdges(doc_.GetSelection().GetBlockStart(), doc_.GetSelection().GetBlockEnd());
    if (!HasBlock())
        return false;
    auditionMode_ = mode;
    playBlock_ = testMode_ = true;
    playTrack_ = false;
    keepPlaying_ = keepPlaying;
    restartPending_ = false;
    restartPosition_ = -1;
    // Already playing: the running stretch goes without a resume position and the block starts
    // again with the new settings.
    if (IsPlaying())
        engine_->Stop();
    return StartPlayback();
}

// BuildRange sets closeAtEnd_ only at a start, so a running stretch needs it changed here too.
void CClickView::SetKeepPlaying(bool on) {
    keepPlaying_ = on;
    // A running stretch ends or starts again as the flag now says.
    if (IsPlaying())
        closeAtEnd_ = !on;
}

// Ignored when nothing plays, when the target is at or past the end of the range, or when it
// leaves the block being played.
void CClickView::RestartPlaybackAt(int64_t filePosition) {
    if (!IsPlaying())
        return;
    const PlaybackRange &range = engine_->GetRange();
    const int64_t p = doc_.FileToSplicedPosition(filePosition);
    if (p >= range.end)
        return;
    if (playBlock_ && (filePosition < blockStart_ || filePosition > blockEnd_))
        return;
    // The previewed cut is skipped in the sound, so there is nothing to hear inside it.
    if (previewing_ && filePosition >= blockStart_ && filePosition <= blockEnd_)
        return;
    restartPending_ = true;
    restartPosition_ = p;
    rangeEnd_ = range.end;
    StartPlayback();
}

void CClickView::JumpPlayback(int64_t filePosition) {
    if (!IsPlaying())
        return;
    const int64_t p = doc_.FileToSplicedPosition(filePosition);
    if (p >= engine_->GetRange().end) {
        // Past the range: play on towards the data end from there.
        rangeEnd_ = DataEndDisplay();
        // With either flag on, BuildRange would put the end back to that of the track or block,
        // before the new start.
        playTrack_ = playBlock_ = false;
        restartPending_ = true;
        restartPosition_ = p;
        StartPlayback();
        return;
    }
    RestartPlaybackAt(filePosition);
}

void CClickView::StopPlayback() {
    if (!IsPlaying()) {
        // Stopping what never started only tidies up: it must not try the device again.
        keepPlaying_ = false;
        closeAtEnd_ = true;
        OnPlaybackTimer();
        return;
    }
    // A loop stopped by the user resumes where it was heard last.
    if (!closeAtEnd_) {
        // Read before the engine stops, while the position is still that of the running playback.
        resumePosition_ = engine_->GetPlayPosition();
        if (ViewHost *frame = host_)
            if (CPellar3View *lower = frame->GetLowerView())
                lower->SetStopMarker(resumePosition_);
    }
    keepPlaying_ = false;
    closeAtEnd_ = true;
    engine_->Stop();
    if (!engine_->GetStopError().empty())
        ShowMessageBox(L"Stop/Reset:" + engine_->GetStopError().substr(0, 128), MB_OK | MB_ICONWARNING);
    // Tidies up now instead of at the next tick; closeAtEnd_ is already set, so the loop is not
    // started again.
    OnPlaybackTimer();
}

// Goes from 0 to 1 and back to 0; with Ctrl, 1 goes to 2 and 2 to 0. A running playback is
// restarted in the new mode from where it is.
void CClickView::NextAuditionMode(bool ctrl) {
    auditionMode_ = auditionMode_ == 0 ? 1 : auditionMode_ == 1 && ctrl ? 2 : 0;
    if (IsPlaying()) {
        const int64_t p = engine_->GetPlayPosition();
        restartPending_ = true;
        restartPosition_ = p;
        StartPlayback();
    }
}

void CClickView::OnSpeedChanged(int position) {
    // Slider positions that share a divisor sound the same, so moving between them must not reopen
    // the device.
    const int c = PlaybackEngine::SpeedDivisor(position);
    if (c == PlaybackEngine::SpeedDivisor(speedPosition_))
        return;
    speedPosition_ = position;
    if (ViewHost *frame = host_)
        if (CQuorvBar *bar = frame->GetControlBar())
            bar->SetSpeedText(c == 1 ? wxString(CQuorvBar::kNormalSpeedText)
                                     : wxString(Format(L"Playback Speed\nX 1/%1d", c)));
    // The device runs at one rate: reopen it at the new one from where playback is.
    if (IsPlaying()) {
        restartPending_ = true;
        restartPosition_ = engine_->GetPlayPosition();
        StartPlayback();
    }
    SetFocus();
}

// A position of -1 means nothing is playing; the lower view then puts its line at the current
// record.
void CClickView::DrawPlayCursor(int64_t position) {
    SetPlayPosition(position);
    FollowPlayCursor(position);
}

void CClickView::OnPlaybackTimer() {
    // Everything the device's progress moves is moved here, on the UI thread.
    if (!DocumentAlive() && !backend_) {
        timer_.Stop();
        return;
    }
    const bool playing = engine_ && engine_->Pump();
    if (!playing) {
        // A loop starts its stretch again until it is cancelled.
        if (engine_ && keepPlaying_ && !closeAtEnd_ && DocumentAlive() && StartPlayback())
            return;
        timer_.Stop();
        previewing_ = false;
        playBlock_ = false;
        testMode_ = false;
        HidePlayButton();
        DrawPlayCursor(-1);
        // Comes last, after the flags, button and cursor are reset, so that nothing it starts is
        // undone here.
        if (onPlaybackEnded)
            onPlaybackEnded();
        return;
    }
    const int64_t position = engine_->GetPlayPosition();
    DrawPlayCursor(position);
    if (ViewHost *frame = host_)
        frame->ShowCursorPosition(position, false);
}

void CClickView::PageKey(bool down, int repeat) {
    if (IsPlaying()) {
        const int rate = SampleRate();
        // Sixty seconds of four-byte frames: 10584000 bytes at 44100, times the key's repeat
        // count.
        const int64_t minute = int64_t(240) * rate * repeat;
        const int64_t now = engine_->GetPlayPosition();
        CTrackArray &tracks = doc_.GetTrackList().Tracks();
        int64_t s = DataStartDisplay(), e = DataEndDisplay();
        if (tracks.GetCount() > 1) {
            const int index = std::clamp(tracks.FindTrack(now), 1, tracks.GetCount() - 1);
            s = tracks[index].start;
            e = tracks[index].end;
        }
        int64_t p = now + (down ? minute : -minute);
        // A minute past either end of the track wraps round to the other end.
        if (p > e)
            p = s + (p - e);
        else if (p < s)
            p = e - (s - p);
        p = std::clamp(p, s, e);
        RestartPlaybackAt(doc_.SplicedToFilePosition(p));
        return;
    }
    if (down)
        RunCommand(32979);
}
