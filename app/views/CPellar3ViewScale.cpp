/*
 * Stateless arithmetic except for the palette, which is built once on first use. Magnitudes go
 * through Decibels either to a curve height or, summed per band, to a byte that PaletteIndex turns
 * into a colour entry. FramesPerPixel feeds both ColumnWidth and SpectrogramRefused.
 */
#include "app/views/CPellar3ViewScale.h"

#include <algorithm>
#include <cmath>

namespace lowerview {

const std::array<Rgb, kPaletteSize> &SpectrogramPalette() {
    static const std::array<Rgb, kPaletteSize> palette = [] {
        std::array<Rgb, kPaletteSize> p{};
        for (int i = 0; i < kPaletteSize; ++i) {
            const int v = 10 * i;
            const int r = i < 26 ? std::max(255 - v, 0) : std::min(std::max(v - 768, 0), 255);
            const int g = std::min(std::max(768 - v, 0), 255);
            const int w = v >= 256 ? std::min(v - 256, 255) : 0;
            const int b = std::min(w, std::min(1280 - v, 255));
            p[size_t(i)] = Rgb{uint8_t(r), uint8_t(g), uint8_t(std::max(b, 0))};
        }
        p[0] = Rgb{0, 0, 0};
        return p;
    }();
    return palette;
}

int PaletteIndex(int value, double gain) {
    const double scaled = value * gain;
    // The negated test also sends NaN to entry 0.
    if (!(scaled >= 1))
        return 0;
    return int(std::min(127.0, std::trunc(scaled)));
}

double Decibels(double magnitude) {
    return 20 * std::log10(std::max(magnitude, 1.0));
}

int SpectrumY(double magnitude) {
    // The cap at 1000 keeps an infinite magnitude finite; a magnitude of 100 is 40 decibels, so y
    // is 80.
    const double y = 120 - std::trunc(std::min(Decibels(magnitude), 1000.0));
    return int(std::clamp(y, 0.0, 128.0));
}

uint8_t SpectrogramByte(double sum, int channels) {
    if (channels <= 0)
        return 0;
    return uint8_t(std::clamp(std::trunc(sum / (2 * channels)), 0.0, 255.0));
}

double BytesPerPixel(int64_t span, int width) {
    return std::max(1.0, double(span) / std::max(width, 1));
}

int64_t FramesPerPixel(int64_t frames, int width) {
    // No width gives 0, which SpectrogramRefused then turns down.
    return width > 0 ? (4 * frames / width) / 4 : 0;
}

int ColumnWidth(int64_t framesPerPixel) {
    int m = 16;
    const int64_t f = std::max<int64_t>(framesPerPixel, 1);
    // At 20 frames per pixel 512 / 80 is 6, so 16 halves to 8 and then 4. Once the quotient
    // reaches 0, m falls to 0 and the result is 2.
    while (m > 0 && kTransformPoints / (4 * f) < m)
        m /= 2;
    return m < 3 ? 2 : m;
}

bool SpectrogramRefused(int64_t frames, int64_t framesPerPixel) {
    return frames > 49999999 || framesPerPixel < 1;
}

} // namespace lowerview
