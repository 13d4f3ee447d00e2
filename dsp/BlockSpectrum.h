#pragma once
// The band powers of one block of 1024 stereo frames (sound_spectrum's layout): the channels' sum
// about its straight line through the block (so an offset, a warp's swing and the slow part of a
// thump read as nothing), its frames added in pairs with every other sum kept (half the transform's
// cost), under a raised-cosine window, transformed. Adding a pair is only a gentle low-pass, so what
// lies above a quarter of the rate is not left out but folded into the bands, mirrored about a quarter
// of the rate (f lands on rate/2 - f) and weakened the more the higher it lies: at 44.1 kHz a sound at
// 12 kHz reads 1 dB under one at 10 kHz where it lands, 15 kHz 5 dB under, 20 kHz 17 dB under.
#include "records/SoundSpectrum.h"

#include <cstdint>
#include <vector>

class BlockSpectrum {
public:
    BlockSpectrum();

    // frames interleaved stereo 16-bit frames (at most BlockFrames); out receives Bands stored values.
    // A block cut short (the side's last) is measured over its own frames alone, its line and window
    // its own, and reads a sound as a whole block of it does.
    void Measure(const int16_t *values, int frames, uint16_t *out);
    // The band powers of a whole block (BlockFrames frames) before they are stored.
    void MeasureWhole(const int16_t *values, double *power);

private:
    // A block cut short at the side's end (fewer than TransformPoints points), measured over its own
    // points alone.
    void MeasureShort(const int16_t *values, int points, uint16_t *out);

    // ToStored(power), looked up.
    uint16_t Stored(double power) const;

    // Where the stored value turns to each step, and the value at the start of each part of an octave
    // (tables shared by every instance).
    const double *turns_;
    const uint16_t *firsts_;
    std::vector<double> window_, data_, table_;
    // The transforms of the window and of the window times the time about the block's middle: the
    // straight line is taken off the spectrum rather than off every point.
    std::vector<double> flat_, tilted_;
    // Each bin's power about the line.
    std::vector<double> powers_;
    // The loops over the points and over the bins, the widest the processor runs (the same values).
    void (*points_)(const int16_t *, const double *, double *, double &, double &);
    void (*binPowers_)(const double *, const double *, const double *, double, double, double *);
    std::vector<int> work_;
};
