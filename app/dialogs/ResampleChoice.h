#pragma once
// The resample dialog's lists as indexes into the resampling settings and back: rate, bits, dither
// and its distribution. A stored value outside a list opens on the list's first entry.
#include <string>

class ResampleOptions;

class ResampleChoice {
public:
    static constexpr int Rates[] = {44100, 48000, 88200, 96000};
    static constexpr int Bits[] = {16, 24};

    explicit ResampleChoice(const ResampleOptions &options);

    int rateIndex = 0;
    int bitsIndex = 0;
    // Dither + 1: "auto dither" first.
    int ditherIndex = 0;
    int pdfIndex = 0;
    bool twoPass = false;

    // Writes the choice into the settings; when the chosen noise shaping is not available at the new
    // rate it is replaced and the warning returned (empty otherwise).
    std::wstring Apply(ResampleOptions &options) const;
};
