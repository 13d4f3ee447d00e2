#pragma once
// The compression dialog's logic without a window: the MP3 mode buttons and slider, which keep each
// mode's own value while the user switches between them, and the check of an external encoder's
// command line.
#include "settings/Mp3Options.h"

#include <string>
#include <vector>

class CompressChoice {
public:
    struct SliderSetup {
        std::wstring label, left, right;
        int minimum = 0, maximum = 0;
        // Tick marks (bit rates); empty for the quality scale.
        std::vector<int> ticks;
    };

    explicit CompressChoice(const Mp3Options &mp3) : mp3_(mp3) {}

    Mp3BitrateMode GetMode() const { return mp3_.Mode; }
    // The slider's value for the current mode.
    int GetPosition() const;
    // Stores the slider's position as the value of the mode being left, then switches.
    void Switch(Mp3BitrateMode mode, int sliderPosition);
    // Stores the slider's position as the current mode's value (on OK).
    void Store(int sliderPosition) { Switch(mp3_.Mode, sliderPosition); }
    static SliderSetup GetSetup(Mp3BitrateMode mode);
    const Mp3Options &GetOptions() const { return mp3_; }

    // An external encoder's command line is usable when it names its input ("%IN") and splits into
    // at least one argument; it is never given to a shell.
    static bool IsValidCommandLine(const std::wstring &commandLine);

private:
    Mp3Options mp3_;
};
