#pragma once
// The lower view's arithmetic, apart from the window: the spectrogram palette, the level and
// magnitude mappings (silence and overloads kept inside their ranges), the overview scale and the
// spectrogram's column layout.
#include <array>
#include <cstdint>

namespace lowerview {

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb &) const = default;
};

constexpr int kPaletteSize = 128;
constexpr int kTransformPoints = 512;

// 128 colours from black (entry 0), yellow-green (1) through green, cyan, blue and magenta to red (127).
const std::array<Rgb, kPaletteSize> &SpectrogramPalette();
// The palette entry of a column byte at a gain: min(127, max(0, trunc(b x gain))).
int PaletteIndex(int value, double gain);
// 20 x log10 of a magnitude, a magnitude below 1 (silence) taken as 1.
double Decibels(double magnitude);
// The spectrum curve's y for a magnitude: 120 - trunc(decibels), kept within 0..128.
int SpectrumY(double magnitude);
// A spectrogram byte from the sum of the 2 x channels decibel values of its band, within 0..255.
uint8_t SpectrogramByte(double sum, int channels);
// The overview's bytes per pixel for a span shown over a width: never below 1.
double BytesPerPixel(int64_t span, int width);
// Frames per pixel of the waveform view: trunc(4 x frames / width) / 4 (0 for no width).
int64_t FramesPerPixel(int64_t frames, int width);
// The spectrogram's column width for frames per pixel f (16 halved while 512 / 4f is below it; 2 when
// below 3).
int ColumnWidth(int64_t framesPerPixel);
// The spectrogram cannot be computed at this scale: below one frame per pixel or too many frames.
bool SpectrogramRefused(int64_t frames, int64_t framesPerPixel);

} // namespace lowerview
