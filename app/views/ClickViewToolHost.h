#pragma once
// The tool windows' host over the waveform view and the main window as they stand: playback, the
// block, the main window's controls and the fade editor strip. The view's own modes (adjust, cut,
// noise profile) are hooks the view sets when it creates the windows.
#include "app/dialogs/ToolWindowHost.h"

#include <functional>

class CClickView;

class ClickViewToolHost : public ToolWindowHost {
public:
    explicit ClickViewToolHost(CClickView &view) : view_(view) {}

    bool IsPlaying() const override;
    void StopPlayback() override;
    void PlayBlock(int mode, bool cutPreview, bool repeat) override;
    void EndAdjustMode() override {
        if (endAdjust)
            endAdjust();
    }
    void EndCutMode() override {
        if (endCut)
            endCut();
    }
    void SetNoiseProfileMode(bool on) override {
        if (noiseProfileMode)
            noiseProfileMode(on);
    }
    void CancelBlock() override;
    void ResetBlock() override;
    void EnableMainControls(bool enable) override;
    void RepaintView() override;
    void FocusView() override;
    void GetFadeHandles(int64_t &fade, int64_t &silence) override;

    std::function<void()> endAdjust;
    std::function<void()> endCut;
    std::function<void(bool)> noiseProfileMode;

private:
    CClickView &view_;
};
