#pragma once
// The waveform view: the samples around the document's current item, original and corrected traces
// (or the summary envelope when zoomed far out), the current correction's width, cut blocks, cue
// markers, track flags, the block and the play cursor. The composed picture is kept in a bitmap;
// the block is inverted in it, the play cursor is drawn over it in the paint handler.
#include "app/controls/ClickViewAccess.h"
#include "app/views/WaveGeometry.h"

#include <cstdint>
#include <memory>
#include <vector>

#include <wx/bitmap.h>
#include <wx/timer.h>
#include <wx/window.h>

class PlaybackEngine;
class AudioBackend;

class CPellar3Doc;
class Click;
class ViewOptions;
class wxDC;

class CClickView : public wxWindow, public ClickViewAccess {
public:
    CClickView(wxWindow *parent, CPellar3Doc &doc, ViewOptions &options);
    ~CClickView() override;

    // Display state that the main frame sets.
    void SetFramesPerDivision(int64_t frames);
    int64_t GetFramesPerDivision() const { return framesPerDivision_; }
    void SetVerticalValue(int value) { verticalValue_ = value > 0 ? value : 1; }
    int GetVerticalValue() const { return verticalValue_; }
    // The main frame's new vertical value, keeping the level line in view.
    void SetVerticalScale(int level);
    const VerticalLayout &GetVerticalLayout() const { return layout_; }
    void SetChannels(bool left, bool right) { leftOn_ = left, rightOn_ = right; }
    void SetGrid(bool on) { gridOn_ = on; }

    // Composes the picture of the current state into a bitmap of the size.
    void Render(wxBitmap &bitmap, wxSize size);
    // The geometry of the last repaint (or of the current state before any).
    WaveGeometry GetGeometry() const;
    // Fills a 16-bit stereo buffer with count bytes of the display timeline from a display position,
    // in an audition mode (0 original, 1 corrected, 2 noise), cuts played as their cross-fades.
    void ReadDisplaySamples(int mode, int16_t *values, int64_t position, int64_t count);

    // Block edges as file positions; equal edges clear it.
    void SetBlockEdges(int64_t start, int64_t end);
    bool HasBlock() const { return blockEnd_ != blockStart_; }
    // The play cursor at a display position (-1 hides it); refreshes only the strips that change.
    void SetPlayPosition(int64_t position);
    int GetPlayCursorX() const { return playX_; }
    bool IsCurrentInsideSplice() const { return insideSplice_; }
    // The largest upward excursion of each channel in pixels at the last repaint.
    int GetExcursion(int channel) const { return excursion_[channel]; }

    // Playback: the visible window (at least a second around the centre) in a source.
    bool Audition(int mode);
    // Moves a running playback to a file position.
    void RestartPlaybackAt(int64_t filePosition);
    void StopPlayback();
    bool IsPlaying() const;
    // The sound card to play through (null: the application's); a running playback stops.
    void SetAudioBackend(AudioBackend *backend);
    PlaybackEngine *GetPlaybackEngine() const { return engine_.get(); }
    // The 20 ms tick: refills the device's queue and moves the play cursor (UI thread only).
    void OnPlaybackTimer();
    // Routes the view's commands and their update handlers through a handler of the main window.
    void BindCommands(wxEvtHandler &router);
    void CancelBlock();

    // ClickViewAccess.
    int64_t FilePositionFromX(int x) const override;
    int XFromFilePosition(int64_t position) const override;
    int PixelOffset(int64_t a, int64_t b) const override;
    bool IsAdjusting() const override { return false; }
    void StartAdjust() override {}
    void OnStripDoubleClick(int) override {}
    bool IsWaveDisplay() const override;
    const int *GetDensity(int &count) const override {
        count = 0;
        return nullptr;
    }
    int64_t PositionFromX(int x) const { return GetGeometry().PositionFromX(x); }

    // Colours the probes look for.
    static wxColour BackgroundColour(int background);
    static wxColour BandColour(int background);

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
    void OnCommand(wxCommandEvent &event);
    void OnUpdateCommand(wxUpdateUIEvent &event);
    bool StartRange(int mode, int64_t start, int64_t end);
    void OnSize(wxSizeEvent &event);
    void Compose(wxDC &dc, wxSize size);
    int DrawTrace(wxDC &dc, const int16_t *values, int channel, int64_t frames, int zeroLine,
                  double pixelsPerFrame, int64_t step);
    void InvertColumns(wxBitmap &bitmap, int left, int right);

    CPellar3Doc &doc_;
    ViewOptions &options_;
    int64_t framesPerDivision_ = 50;
    int verticalValue_ = 500;
    VerticalLayout layout_;
    bool leftOn_ = true;
    bool rightOn_ = true;
    bool gridOn_ = true;
    bool hideNormalisation_ = false;
    int width_ = 0;
    int64_t blockStart_ = 0;
    int64_t blockEnd_ = 0;
    int64_t playPosition_ = -1;
    int playX_ = 0;
    bool insideSplice_ = false;
    int excursion_[2] = {1, 1};
    WaveGeometry last_;
    AudioBackend *backend_ = nullptr;
    std::unique_ptr<PlaybackEngine> engine_;
    wxTimer timer_;
    int auditionMode_ = 1;
    bool dragging_ = false;
    int dragAnchorX_ = 0;
    wxBitmap cache_;
    bool dirty_ = true;
    std::vector<int16_t> original_;
    std::vector<int16_t> corrected_;
};
