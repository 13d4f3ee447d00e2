#pragma once
// What the views ask of the main window that holds them: its display state (scale steps, channels,
// grid), the cursor read-out, the strips and the control bar beside the waveform view, their sibling
// views, and whether the document they draw is still the one shown. The main window implements it and
// hands it to each view it makes; a view without one (a benchmark's bare window) keeps its own state.
#include <cstdint>

class CClickList;
class CClickView;
class CFaderButton;
class CPellar3Doc;
class CPellar3View;
class CQuorvBar;
class CScaleButton;
class wxFrame;

class ViewHost {
public:
    virtual ~ViewHost() = default;

    // The window itself: popup menus open over it, its status bar holds the play button, and its
    // commands look at their state again after a change in a view.
    virtual wxFrame *GetHostWindow() = 0;
    // The document a view draws is still the one shown (the framework closes it before the windows go).
    [[nodiscard]] virtual bool ShowsDocument(const CPellar3Doc &doc) const = 0;

    // The views beside each other (null before they are made).
    virtual CClickView *GetClickView() const = 0;
    virtual CPellar3View *GetLowerView() const = 0;
    virtual CClickList *GetClickList() const = 0;
    // The strips over the waveform view and the control bar on the left.
    virtual CFaderButton *GetFaderStrip() const = 0;
    virtual CScaleButton *GetScaleStrip() const = 0;
    virtual CQuorvBar *GetControlBar() const = 0;
    // Tool bar, lower view, list and menus; off while a tool window is up.
    virtual void EnableControls(bool enable) = 0;

    // The display state the views share.
    virtual int64_t GetFramesPerDivision() const = 0;
    virtual int GetVerticalScaleValue() const = 0;
    virtual bool IsLeftChannelOn() const = 0;
    virtual bool IsRightChannelOn() const = 0;
    virtual bool IsGridOn() const = 0;
    virtual void PlaceScaleStrip(bool show) = 0;
    virtual void SetHorizontalScale(int step, bool waveMode) = 0;
    virtual void SetHorizontalScaleStep(int step) = 0;
    virtual int GetHorizontalScaleIndex() const = 0;
    virtual int GetMaxHorizontalScaleIndex() const = 0;
    virtual int GetVerticalScaleIndex() const = 0;
    virtual void SetVerticalScaleIndex(int step) = 0;

    // The cursor read-out (position in position units, 4 a frame) and the time it counts from.
    virtual void ShowCursorPosition(int64_t position, bool centre) = 0;
    virtual void SetTimeOrigin(int64_t frames) = 0;
    // A view scrolled: idle work waits.
    virtual void ResetIdleCounter() = 0;
};
