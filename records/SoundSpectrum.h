#pragma once
// What sounds in each level block, band by band: the scan stores, per block of 4096 positions (1024
// frames), the power of the channels' sum in Bands bands of a 512-point transform of the block's
// frames added in pairs (a bin 1/1024 of the rate wide, up to a quarter of the rate; what lies above
// a quarter of the rate is folded in, mirrored and weakened, as BlockSpectrum tells), as 16ths of a dB
// (Units), so that the track finder can tell the groove's steady, broadband noise from quiet music,
// which stands out of the noise's spectrum in some band even where its level barely rises.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

namespace sound_spectrum {

// The bands' first transform bins, and the last band's end: about a third of an octave wide where the
// transform allows it, never fewer than four bins, so that a band's power over a few blocks is steady
// for noise. Bin 0 (what the block's straight line leaves of DC) is left out.
inline constexpr int Edges[] = {1, 5, 9, 13, 18, 24, 32, 42, 55, 72, 94, 122, 159, 207, 256};
inline constexpr int Bands = int(std::size(Edges)) - 1;
// Frames a block, and the points of its transform.
inline constexpr int BlockFrames = 1024;
inline constexpr int TransformPoints = 512;
// Stored values per dB.
inline constexpr double Units = 16;

// The stored value of a power, and the power of a stored value.
inline uint16_t ToStored(double power) {
    const double value = std::round(Units * 10 * std::log10(1 + power));
    return uint16_t(std::clamp(value, 0.0, 65535.0));
}
inline double FromStored(uint16_t stored) {
    return std::pow(10.0, double(stored) / (10 * Units)) - 1;
}

} // namespace sound_spectrum
