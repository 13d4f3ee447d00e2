#pragma once
// The waveform view: the samples around the document's current item, original and corrected traces
// (or the summary envelope when zoomed far out), the current correction's width, cut blocks, cue
// markers, track flags, the block and the play cursor. The composed picture is kept in a bitmap;
// the block is inverted in it, the play cursor is drawn over it in the paint handler.
#include "app/controls/ClickViewAccess.h"
#include "app/views/KeyRepeat.h"
#include "app/views/WaveGeometry.h"

#include "records/Click.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <wx/bitmap.h>
#include <wx/menu.h>
#include <wx/scrolbar.h>
#include <wx/timer.h>
#include <wx/weakref.h>
#include <wx/window.h>

class PlaybackEngine;
class ViewHost;
class AudioBackend;
class CPlayButton;

class CPellar3Doc;
class ViewOptions;
struct PlaybackRange;
class wxDC;

class CClickView : public wxWindow, public ClickViewAccess {
public:
    // The host is the main window the view lies in (null: a bare window, the view keeps its own state).
    CClickView(wxWindow *parent, CPellar3Doc &doc, ViewOptions &options, ViewHost *host = nullptr);
    ~CClickView() override;
    // A refresh of the whole view composes the picture again (a part of it only draws the picture over).
    void Refresh(bool eraseBackground = true, const wxRect *rect = nullptr) override;

    // The main window goes before the view: from then on it is null.
    void SetHost(ViewHost *host) { host_ = host; }
    ViewHost *GetHost() const { return host_; }

    // Display state that the main frame sets.
    void SetFramesPerDivision(int64_t frames);
    int64_t GetFramesPerDivision() const { return framesPerDivision_; }
    void SetVerticalValue(int value) { verticalValue_ = value > 0 ? value : 1; }
    int GetVerticalValue() const { return verticalValue_; }
    // The main frame's new vertical value, keeping the level line in view.
    void SetVerticalScale(int level);
    const VerticalLayout &GetVerticalLayout() const { return layout_; }
    // The scroll bar beside the view that shows and moves the canvas (the view's frame makes it).
    void SetVerticalScrollBar(wxScrollBar *bar);
    // While suspended a repaint leaves the last picture as it was; resuming draws afresh.
    void SetPaintSuspended(bool suspended);
    bool IsPaintSuspended() const { return paintSuspended_; }
    // The geometry of the picture last composed.
    const WaveGeometry &GetPaintedGeometry() const { return last_; }
    void SetChannels(bool left, bool right) { leftOn_ = left, rightOn_ = right; }
    void SetGrid(bool on) { gridOn_ = on; }

    // Composes the picture of the current state into a bitmap of the size.
    void Render(wxBitmap &bitmap, wxSize size);
    // The geometry of the last repaint (or of the current state before any).
    WaveGeometry GetGeometry() const;
    // Fills a 16-bit stereo buffer with count bytes of the display timeline from a display position,
    // in an audition mode (0 original, 1 corrected, 2 noise), cuts played as their cross-fades.
    void ReadDisplaySamples(int mode, int16_t *values, int64_t position, int64_t count);

    // Tells the lower view which of its spectrogram columns hold data (CClickViewOverview.cpp).
    void UpdateOverviewRange();

    // Block edges as file positions; equal edges clear it.
    void SetBlockEdges(int64_t start, int64_t end);
    bool HasBlock() const { return blockEnd_ != blockStart_; }
    // The play cursor at a display position (-1 hides it); refreshes only the strips that change.
    void SetPlayPosition(int64_t position);
    int GetPlayCursorX() const { return playX_; }
    bool IsCurrentInsideSplice() const { return insideSplice_; }
    // The largest upward excursion of each channel in pixels at the last repaint.
    int GetExcursion(int channel) const { return excursion_[channel]; }

    // Playback (CClickViewPlay.cpp). The visible window (at least a second around the centre) in a
    // source; a track boundary current auditions its fade.
    bool Audition(int mode);
    bool AuditionSelection();
    // The document's block in a source; keepPlaying loops it until cancelled.
    bool PlayBlock(int mode, bool keepPlaying = false);
    // The current track from resume (0: its start; -1: the current record) on, looping until cancelled.
    bool PlayTrack(int64_t resume);
    // The document's block for the filter test (the play button says "Testing..."); keepPlaying loops
    // it. A running playback starts again with these settings.
    bool PlayFilterTest(int mode, bool keepPlaying);
    // The repeat flag: a stretch that ends starts again while it is on.
    void SetKeepPlaying(bool on);
    bool IsKeepPlaying() const { return keepPlaying_; }
    // Moves a running playback to a file position (refused outside a played block and inside a
    // previewed one).
    void RestartPlaybackAt(int64_t filePosition);
    // As RestartPlaybackAt, a position past the range first stretching it to the data end.
    void JumpPlayback(int64_t filePosition);
    // Stops; the stretch of a keep-playing loop leaves its position as the resume position.
    void StopPlayback();
    bool IsPlaying() const;
    bool IsPaused() const;
    void TogglePause();
    int GetAuditionMode() const { return auditionMode_; }
    // The play button: original, corrected, original (noise with Ctrl from corrected).
    void NextAuditionMode(bool ctrl);
    // The button over the status bar while playing (null when none).
    CPlayButton *GetPlayButton() const;
    // Set by the filter test: the filter heard in its corrected source is the one already applied.
    void SetExistingFilter(bool on);
    // The speed slider moved: a running playback restarts at the new rate from where it is.
    void OnSpeedChanged(int position);
    int64_t GetResumePosition() const { return resumePosition_; }
    // The sound card to play through (null: the application's); a running playback stops.
    void SetAudioBackend(AudioBackend *backend);
    PlaybackEngine *GetPlaybackEngine() const { return engine_.get(); }
    // The 20 ms tick: refills the device's queue and moves the play cursor (UI thread only).
    void OnPlaybackTimer();
    // The control bar's speed slider and auto-scale box drive the playback and the levels.
    void BindControlBar();
    // "Cancel Block": the block selection is dropped.
    void OnCancelBlock();
    // Runs one of the view's commands as the menu would (false when it is disabled). The command table
    // names these two as the handler and the rule of the view's rows.
    bool RunCommand(int id);
    bool IsCommandEnabled(int id, bool *checked = nullptr);

    // Interaction: editing (CClickViewEdit.cpp), the mouse and the keys (CClickViewInput.cpp), the
    // context menus and the commands (CClickViewCommands.cpp).
    // Adjust/Insert: the current correction's width and place follow the mouse and the keys until the
    // edit window ends adjust mode; cancel puts the record back as it was.
    bool IsAdjustMode() const { return adjustMode_; }
    void EndAdjust(bool accept);
    const Click &GetAdjustOriginal() const { return adjustOriginal_; }
    bool InsertCue();
    bool RemoveCurrent(int channelFlag = 0);
    // The Delete key: Remove Current when its rules allow it (nothing otherwise).
    bool DeleteCurrent();
    bool Find(bool next);
    bool SelectNear(int64_t filePosition);
    // Whether the document's current item is the free cursor record (the document tells at every
    // change of its selection).
    void SetCursorIsFree(bool free) { cursorIsFree_ = free; }
    bool IsCursorFree() const { return cursorIsFree_; }
    // The document's selection changed: its block and current record are read again.
    void FollowDocument();
    // The fade editor strip shows a boundary's fades (a track-boundary record) or the density, and is
    // hidden in the track display of a correction when the display follows the current item.
    void ShowTrackBoundary(const Click *record);
    void ResetBlock();
    // The tool windows beside the view say when they are open.
    void SetCutWindowOpen(bool open) { cutWindowOpen_ = open; }
    bool IsCutWindowOpen() const { return cutWindowOpen_; }
    void SetCutPreviewRequested(bool on) { cutPreviewRequested_ = on; }
    void SetProfileCapture(bool on) { profileCapture_ = on; }
    bool IsProfileCapture() const { return profileCapture_; }
    // Set by the tool windows: adjust mode began (show the edit window with its texts), the noise
    // block changed, a click outside the block cancels the cut window.
    std::function<void(const std::wstring &caption, const std::wstring &instruction)> onAdjustStarted;
    std::function<void()> onProfileBlockChanged;
    std::function<void()> onCutWindowCancel;
    // Enter (true) and Esc (false) in adjust mode: the edit window applies or aborts, and closes.
    // False when the window is not up (the view then ends adjust mode itself).
    std::function<bool(bool accept)> onCloseEditWindow;
    // Playback ended (played out or stopped): the cut window offers its previews again.
    std::function<void()> onPlaybackEnded;
    // Cut and Splice: the cut window is to be shown.
    std::function<void()> onShowCutWindow;
    // The x range of the dragged or selected block (left == right: none).
    int GetDragLeft() const { return dragLeft_; }
    int GetDragRight() const { return dragRight_; }
    // The block's columns on the screen, the view's height (empty when there is no block in sight).
    wxRect GetBlockScreenRect() const;
    int64_t GetBlockStart() const { return blockStart_; }
    int64_t GetBlockEnd() const { return blockEnd_; }
    bool IsHideNormalisation() const { return hideNormalisation_; }
    // The popup for the current state: 130 with a block, else 106.
    int ContextMenuId() const { return HasBlock() ? 130 : 106; }
    std::unique_ptr<wxMenu> MakeContextMenu() const;

    // Track levels, density and auto scale (CClickViewLevels.cpp).
    void SetAutoScale(bool on);
    bool IsAutoScale() const { return autoScale_; }
    // The highlight of the current correction or boundary gap: left and right x.
    int GetHighlightLeft() const { return highlightLeft_; }
    int GetHighlightRight() const { return highlightRight_; }
    bool IsPaintedOnce() const { return paintedOnce_; }

    // ClickViewAccess.
    int64_t FilePositionFromX(int x) const override;
    int XFromFilePosition(int64_t position) const override;
    int PixelOffset(int64_t a, int64_t b) const override;
    bool IsAdjusting() const override { return adjustMode_; }
    void StartAdjust() override;
    void OnStripDoubleClick(int x) override;
    bool IsWaveDisplay() const override;
    bool HasDocument() const override { return DocumentAlive(); }
    const int *GetDensity(int &count) const override {
        count = static_cast<int>(density_.size());
        return density_.empty() ? nullptr : density_.data();
    }
    int64_t PositionFromX(int x) const { return GetGeometry().PositionFromX(x); }

    // Colours the probes look for.
    static wxColour BackgroundColour(int background);
    static wxColour BandColour(int background);
    // The background while the edit window is open (adjust mode).
    static wxColour AdjustBackgroundColour(int background);
    // The level display's colour of a track (0: outside the tracks).
    static wxColour LevelColour(int background, int track);

private:
    bool DocumentAlive() const;
    // The document's current record, or null.
    Click *CurrentRecord() const;
    void OnPaint(wxPaintEvent &event);
    void OnLeftDown(wxMouseEvent &event);
    void OnMotion(wxMouseEvent &event);
    void OnLeftUp(wxMouseEvent &event);
    void OnDoubleClick(wxMouseEvent &event);
    void OnWheel(wxMouseEvent &event);
    void OnKeyDown(wxKeyEvent &event);
    void OnContextMenu(wxContextMenuEvent &event);
    void OnSize(wxSizeEvent &event);
    void OnVerticalScroll(wxScrollWinEvent &event);
    void OnVerticalScrollBar(wxScrollEvent &event);
    // A scroll code's new canvas position: lines of 10 and pages of 100 pixels from where it is, or
    // the position given.
    int CanvasTarget(wxEventType code, int position) const;
    void ScrollCanvasTo(int y);
    // The scroll position kept inside the canvas, and the scroll bar showing it.
    void ApplyVerticalScroll();
    void Compose(wxDC &dc, wxSize size);
    // One channel of a buffer as a trace from x = xOffset; its largest upward excursion in pixels.
    int DrawTrace(wxDC &dc, const int16_t *values, int channel, int64_t frames, int zeroLine,
                  double pixelsPerFrame, int64_t step, int xOffset);
    void InvertColumns(wxBitmap &bitmap, int left, int right);
    void Repaint();
    // The block's columns as drawn (the dragged rectangle while a drag runs); false without one.
    bool BlockColumns(int &left, int &right) const;

    // Levels, labels, density, auto scale.
    void DrawLevels(wxDC &dc, const WaveGeometry &g, int baseline, int64_t from, int64_t to, int gapLeft,
                    int gapRight);
    void DrawBoundaryLabels(wxDC &dc, const Click &marker, int y, int gapLeft, int gapRight);
    void ComputeDensity(const WaveGeometry &g, int dataLeft, int dataRight);
    void ApplyAutoScale();

    // Interaction.
    bool EdgeGrabAllowed() const;
    bool EditingAllowed(bool forChannel) const;
    bool AdjustAllowed() const;
    void StartAdjustInsert();
    void CloseEditWindow(bool accept);
    void Shrink();
    void AdjustWidth(int32_t code);
    void MoveCurrentBy(int64_t bytes);
    void UpdateBlockHighlight();
    // A drag step of the block (its move, or its moving edge) to x.
    void DragTo(int x);
    void EndBoundaryDrag();
    void EndBlockDrag();
    bool IsTrackBoundaryCurrent() const;
    void StepVertical(int delta);
    void StepHorizontal(int delta);
    void ArrowKey(bool right, int repeat, bool shift, bool ctrl);
    void PageKey(bool down, int repeat);
    void UpDownKey(bool down, bool shift, int repeat);
    // An arrow or page key pressed repeat times with the modifiers (wxMOD_* bits).
    void StepKey(int key, int modifiers, int repeat);

    // Playback.
    PlaybackEngine &Engine();
    void ShowPlayButton();
    void HidePlayButton();
    // The play cursor moved or went (-1): the lower view's cursor follows.
    void FollowPlayCursor(int64_t position);
    // The play cursor here and in the lower view at a display position (-1 hides it).
    void DrawPlayCursor(int64_t position);
    bool StartPlayback();
    // The range and fades of the next start from the playback flags.
    bool BuildRange(PlaybackRange &range);
    // Opens the sound card at the recording's rate slowed by the speed slider and starts the range; a
    // device that will not open is reported and nothing plays.
    bool OpenOutputDevice(const PlaybackRange &range);
    int64_t DataStartDisplay() const;
    // The recording's sample rate (at least 1).
    int SampleRate() const;
    int64_t DataEndDisplay() const;

    CPellar3Doc &doc_;
    ViewOptions &options_;
    ViewHost *host_;
    int64_t framesPerDivision_ = 50;
    int verticalValue_ = 500;
    VerticalLayout layout_;
    bool leftOn_ = true;
    bool rightOn_ = true;
    bool gridOn_ = true;
    bool hideNormalisation_ = false;
    bool autoScale_ = false;
    bool paintSuspended_ = false;
    int width_ = 0;
    int64_t blockStart_ = 0;
    int64_t blockEnd_ = 0;
    int64_t playPosition_ = -1;
    int playX_ = 0;
    bool insideSplice_ = false;
    bool paintedOnce_ = false;
    int excursion_[2] = {1, 1};
    int highlightLeft_ = 0;
    int highlightRight_ = 0;
    // The x range holding data at the last repaint.
    int dataLeft_ = 0;
    int dataRight_ = 0;
    std::vector<int> density_;
    WaveGeometry last_;
    wxBitmap cache_;
    bool dirty_ = true;
    std::vector<int16_t> original_;
    std::vector<int16_t> corrected_;

    // Interaction state.
    bool dragActive_ = false;
    bool moveBlock_ = false;
    int lastX_ = 0;
    // The dragged block's x range; the edge at dragRight_ is the one that moves.
    int dragLeft_ = 0;
    int dragRight_ = 0;
    // The columns inverted at the last block update.
    int prevBlockLeft_ = 0;
    int prevBlockRight_ = 0;
    int dataStartX_ = 0;
    int dataEndX_ = 0;
    bool edgeDrag_ = false;
    bool adjustMode_ = false;
    bool shrinkMode_ = false;
    Click adjustOriginal_;
    int adjustIndex_ = 0;
    int64_t lastCue_ = -1;
    bool cursorIsFree_ = false;
    bool cutWindowOpen_ = false;
    bool cutPreviewRequested_ = false;
    bool profileCapture_ = false;
    bool askedCutZoom_ = false;
    KeyRepeat keyRepeat_;
    bool repeatScheduled_ = false;
    // The record the fade editor strip was last given.
    int shownIndex_ = 0;
    int64_t shownPosition_ = -1;

    // The strips over the view that draw from it; they may go first when the window closes.
    wxWeakRef<wxWindow> scaleStrip_;
    wxWeakRef<wxWindow> faderStrip_;
    wxWeakRef<wxScrollBar> verticalBar_;
    wxWeakRef<CPlayButton> playButton_;
    bool existingFilter_ = false;

    // Playback state.
    AudioBackend *backend_ = nullptr;
    std::unique_ptr<PlaybackEngine> engine_;
    wxTimer timer_;
    int auditionMode_ = 1;
    int speedPosition_ = 1;
    bool keepPlaying_ = false;
    bool closeAtEnd_ = true;
    bool playTrack_ = false;
    bool playBlock_ = false;
    bool testMode_ = false;
    bool restartPending_ = false;
    int64_t restartPosition_ = -1;
    int64_t resumePosition_ = 0;
    bool previewing_ = false;
    // The stretch an audition asked for (display positions).
    int64_t rangeStart_ = 0;
    int64_t rangeEnd_ = 0;
};
