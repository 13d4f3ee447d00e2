#pragma once
// What the modeless tool windows (edit, cut and splice, noise profile) ask of the waveform view and
// the main window. The view implements it (ClickViewToolHost is the adapter over CClickView); tests
// fake it.
#include <cstdint>

class ToolWindowHost {
public:
    virtual ~ToolWindowHost() = default;

    virtual bool IsPlaying() const = 0;
    // Clears the repeat flag and stops playback.
    virtual void StopPlayback() = 0;
    // Plays the selected block in an audition mode, with the cut previewed or not, once or repeated.
    virtual void PlayBlock(int mode, bool cutPreview, bool repeat) = 0;
    // The view's modes that the windows end.
    virtual void EndAdjustMode() = 0;
    virtual void EndCutMode() = 0;
    virtual void SetNoiseProfileMode(bool on) = 0;
    // "Cancel Block": the block selection dropped, the current record selected again.
    virtual void CancelBlock() = 0;
    // The block selection cleared for a new one to be dragged.
    virtual void ResetBlock() = 0;
    // The main window's tool bar, lower view, correction list and first menus.
    virtual void EnableMainControls(bool enable) = 0;
    virtual void RepaintView() = 0;
    virtual void FocusView() = 0;
    // The fade editor strip's fade and silence handles as document positions.
    virtual void GetFadeHandles(int64_t &fade, int64_t &silence) = 0;
};
