#include "dsp/Shaper.h"

#include "foundation/Format.h"
#include "foundation/Random.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <type_traits>

namespace {

struct ShapeRow {
    int length;
    int peakDither;
    float coefficients[20];
};

// Row 0 is the first-order (triangular) shape; rows 1 .. 5 follow the threshold of hearing at the
// rates of kRowRates; rows 6 and 7 are gentler variants for 48000 and 44100 Hz.
const ShapeRow kRows[Shaper::kRowCount] = {
    {1, 8, {-1.0f}},
    {16,
     18,
     {-2.87207294f, 5.04132318f, -6.24429941f, 5.84839869f, -3.70675421f, 1.04951191f, 1.18302369f,
      -2.11267924f, 1.90945315f, -0.999130845f, 0.170908064f, 0.32615602f, -0.391276449f, 0.268764615f,
      -0.0976761058f, 0.0234738458f}},
    {20, 27, {-2.67731977f, 4.83089256f,   -6.57011032f, 7.45720148f,   -6.72632742f,
              4.84816504f,  -2.04120898f,  -0.70063591f, 2.95375657f,   -4.08003855f,
              4.18452168f,  -3.33118129f,  2.11799264f,  -0.879302979f, 0.0317591466f,
              0.423827887f, -0.478821039f, 0.354908139f, -0.174968392f, 0.0609081686f}},
    {16,
     8,
     {-1.63359928f, 2.26154923f, -2.40770292f, 2.63417172f, -2.14403629f, 1.81532586f, -1.08162248f,
      0.703026533f, -0.159919932f, -0.0415495187f, 0.29416576f, -0.251831681f, 0.277664781f, -0.157854035f,
      0.10165894f, -0.0168338921f}},
    {16,
     8,
     {-0.82901299f, 0.98922658f, -0.598257124f, 1.00288093f, -0.599382162f, 0.795024514f, -0.42723316f,
      0.544925272f, -0.307926059f, 0.368717998f, -0.187920481f, 0.226112708f, -0.105733417f, 0.114354908f,
      -0.0388006791f, 0.0408421978f}},
    {15,
     8,
     {-0.0652299747f, 0.549812615f, 0.40278548f, 0.317837685f, 0.282017976f, 0.169851944f, 0.154333636f,
      0.125071406f, 0.0890394524f, 0.0644101202f, 0.0471460037f, 0.0328052379f, 0.0284951944f, 0.0116950059f,
      0.0118318386f}},
    {16,
     10,
     {-2.39257741f, 3.43502975f, -3.18537092f, 1.81172717f, 0.201247707f, -1.47599077f, 1.72109044f,
      -0.977467f, 0.137901381f, 0.381859034f, -0.27421242f, -0.0665842146f, 0.352233022f, -0.376723439f,
      0.239642769f, -0.0686748251f}},
    {15,
     9,
     {-2.08339167f, 3.04184508f, -3.20478988f, 2.75719261f, -1.49786305f, 0.34275946f, 0.717337489f,
      -1.07370579f, 1.02258158f, -0.566499949f, 0.20968692f, 0.0653785318f, -0.103224382f, 0.0674420223f,
      0.00495197345f}},
};

// Looked up for rows 1 .. 7; the first match wins, so rows 6 and 7 are reached only by type 4.
const int kRowRates[] = {48000, 44100, 37800, 32000, 22050, 48000, 44100};

double RoundHalfAway(double x) {
    return x < 0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5);
}

// RoundHalfAway to an int without a call to floor, for the clamped values (within int): the same sum
// |x| + 0.5, truncated, which for a value of at least 0 is its floor.
inline int RoundToInt(double x) {
    const int64_t t = static_cast<int64_t>(std::fabs(x) + 0.5);
    return static_cast<int>(x < 0 ? -t : t);
}

// ClampAndRound's work, with the limits and the peak in registers.
inline int ClampRound(double value, double &peak, double minimum, double maximum) {
    if (value < minimum) {
        peak = std::max(peak, value / minimum);
        value = minimum;
    } else if (value > maximum) {
        peak = std::max(peak, value / maximum);
        value = maximum;
    } else {
        peak = std::max(peak, std::fabs(value));
    }
    return RoundToInt(value);
}

// Stores an int as Out: the int itself, or a sample of the 16-bit range as its two little-endian bytes.
inline void Store(int *out, int i, int v) {
    out[i] = v;
}
inline void Store(uint8_t *out, int i, int v) {
    out[2 * i] = static_cast<uint8_t>(v);
    out[2 * i + 1] = static_cast<uint8_t>(static_cast<unsigned>(v) >> 8);
}
// A sample of the 24-bit range as its three little-endian bytes.
struct Packed24 {
    uint8_t bytes[3];
};
inline void Store(Packed24 *out, int i, int v) {
    out[i].bytes[0] = static_cast<uint8_t>(v);
    out[i].bytes[1] = static_cast<uint8_t>(static_cast<unsigned>(v) >> 8);
    out[i].bytes[2] = static_cast<uint8_t>(static_cast<unsigned>(v) >> 16);
}

// ClampRound of value scale + noise for n values, four at a time where all four lie within the
// limits, which are then only rounded (the same sums, so the same ints and peak); the rest one at a
// time. The noise index wraps at size. Only for limits within +-2^30, where the rounded magnitudes
// fit an int; with bytes for out, only for limits within the 16-bit range.
template <typename Out>
__attribute__((always_inline)) inline void
DitherRoundInto(const double *values, int n, double scale, const double *noise, int size, int &index,
                Out *out, double &peak, double minimum, double maximum) {
    typedef double D4 __attribute__((vector_size(32)));
    typedef int I4 __attribute__((vector_size(16)));
    typedef int16_t S4 __attribute__((vector_size(8)));
    typedef long long L4 __attribute__((vector_size(32)));
    typedef long long L2 __attribute__((vector_size(16)));
    constexpr bool kBytes = !std::is_same_v<Out, int>;
    const L4 signBit = L4{} + static_cast<long long>(std::bit_cast<uint64_t>(-0.0));
    const L4 half = L4{} + static_cast<long long>(std::bit_cast<uint64_t>(0.5));
    double top = peak;
    D4 top4 = {top, top, top, top};
    int at = index;
    for (int i = 0; i < n;) {
        const int run = std::min(n - i, size - at);
        const double *x = values + i, *d = noise + at;
        int j = 0;
        if (!kBytes || std::endian::native == std::endian::little) {
            for (; j + 4 <= run; j += 4) {
                D4 u, w;
                std::memcpy(&u, x + j, sizeof u);
                std::memcpy(&w, d + j, sizeof w);
                const D4 v = u * scale + w;
                // Any value not within the limits (NaN included): those four go one at a time.
                const L4 inside = (v >= minimum) & (v <= maximum);
                const L2 folded = __builtin_shufflevector(inside, inside, 0, 1) &
                                  __builtin_shufflevector(inside, inside, 2, 3);
                if (!(folded[0] & folded[1])) {
                    for (int l = 0; l < 4; ++l)
                        Store(out, i + j + l, ClampRound(x[j + l] * scale + d[j + l], top, minimum, maximum));
                    continue;
                }
                // |v| + 0.5 truncated, with the sign of v: v + (0.5 with the sign of v) truncated is the
                // same value, as the sum of the magnitudes is the same.
                // (Vector casts keep the bits.)
                const L4 bits = (L4)v;
                const D4 a = (D4)(bits & ~signBit);
                top4 = top4 < a ? a : top4;
                const L4 halfBits = (bits & signBit) | half;
                const I4 t = __builtin_convertvector(v + (D4)halfBits, I4);
                if constexpr (std::is_same_v<Out, uint8_t>) {
                    // The low halves of the ints, which hold the values (the path is little-endian only).
                    typedef int16_t S8 __attribute__((vector_size(16)));
                    const S4 narrow = __builtin_shufflevector((S8)t, (S8)t, 0, 2, 4, 6);
                    std::memcpy(out + 2 * (i + j), &narrow, sizeof narrow);
                } else if constexpr (kBytes) {
                    // The low three bytes of each int, one after the other.
                    typedef uint8_t B16 __attribute__((vector_size(16)));
                    const B16 packed = __builtin_shufflevector((B16)t, (B16)t, 0, 1, 2, 4, 5, 6, 8, 9, 10, 12,
                                                               13, 14, 3, 7, 11, 15);
                    std::memcpy(out + i + j, &packed, 12);
                } else {
                    std::memcpy(out + i + j, &t, sizeof t);
                }
            }
        }
        for (; j < run; ++j)
            Store(out, i + j, ClampRound(x[j] * scale + d[j], top, minimum, maximum));
        i += run;
        at = (at + run) & (size - 1);
    }
    for (int l = 0; l < 4; ++l)
        top = std::max(top, top4[l]);
    peak = top;
    index = at;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define QV_DITHER_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define QV_DITHER_CLONES
#endif

QV_DITHER_CLONES void DitherRound(const double *values, int n, double scale, const double *noise, int size,
                                  int &index, int *out, double &peak, double minimum, double maximum) {
    DitherRoundInto(values, n, scale, noise, size, index, out, peak, minimum, maximum);
}

QV_DITHER_CLONES void DitherRound(const double *values, int n, double scale, const double *noise, int size,
                                  int &index, uint8_t *out, double &peak, double minimum, double maximum) {
    DitherRoundInto(values, n, scale, noise, size, index, out, peak, minimum, maximum);
}

QV_DITHER_CLONES void DitherRound(const double *values, int n, double scale, const double *noise, int size,
                                  int &index, Packed24 *out, double &peak, double minimum, double maximum) {
    DitherRoundInto(values, n, scale, noise, size, index, out, peak, minimum, maximum);
}

// Draws through a shuffle pool of 97 entries, which breaks up the short-range patterns of the
// generator's sequence.
class PooledDraws {
public:
    PooledDraws() {
        for (int &v : pool_)
            v = Rand();
    }
    double Next() {
        int index = Rand() % 97;
        int entry = pool_[index];
        pool_[index] = Rand();
        return entry / static_cast<double>(RandomGenerator::kMax);
    }

private:
    int pool_[97];
};

} // namespace

void Shaper::Release() {
    history_.clear();
    position_.clear();
    noise_.reset();
    channels_ = 0;
}

int Shaper::FindRateRow(int rate) {
    for (int i = 0; i < 5; ++i)
        if (kRowRates[i] == rate)
            return i + 1;
    return kRateNotListed;
}

int Shaper::GetRowPeakDither(int row) {
    return kRows[row].peakDither;
}
int Shaper::GetRowLength(int row) {
    return kRows[row].length;
}
const float *Shaper::GetRowCoefficients(int row) {
    return kRows[row].coefficients;
}

int Shaper::Init(int rate, int channels, int minimum, int maximum, int ditherType, int pdf,
                 double amplitude) {
    Release();
    if (ditherType < 0 || ditherType > 4)
        ditherType = 0;
    if (pdf < 0 || pdf > 2)
        pdf = 0;
    channels_ = std::max(channels, 1);
    type_ = ditherType;
    minimum_ = minimum;
    maximum_ = maximum;
    noiseIndex_ = 0;
    row_ = 0;
    length_ = 0;
    if (type_ == 0)
        return 0;

    int row = FindRateRow(rate);
    if (type_ == 2 || row == kRateNotListed)
        row = 0;
    if (type_ == 4 && (row == 1 || row == 2))
        row += 5;
    row_ = row;
    length_ = kRows[row].length;
    for (int c = 0; c < channels_; ++c)
        history_.push_back(std::make_unique<double[]>(2 * length_));
    position_.assign(channels_, 0);
    FillNoise(pdf, amplitude);
    return type_ == 1 ? 1 : kRows[row].peakDither;
}

void Shaper::FillNoise(int pdf, double amplitude) {
    noise_ = std::make_unique<double[]>(kNoiseSize);
    PooledDraws draws;
    switch (pdf) {
    case 0:
        for (int j = 0; j < kNoiseSize; ++j)
            noise_[j] = (draws.Next() - 0.5) * amplitude;
        break;
    case 1:
        for (int j = 0; j < kNoiseSize; ++j) {
            double u1 = draws.Next();
            double u2 = draws.Next();
            noise_[j] = (u1 - u2) * amplitude;
        }
        break;
    default:
        for (int j = 0; j < kNoiseSize; j += 2) {
            double u1 = draws.Next();
            if (u1 == 1.0)
                u1 = 0.0;
            double u2 = draws.Next();
            double r = std::sqrt(-2.0 * std::log(1.0 - u1));
            double theta = 2.0 * std::numbers::pi * u2;
            noise_[j] = r * std::cos(theta) * amplitude;
            noise_[j + 1] = r * std::sin(theta) * amplitude;
        }
        break;
    }
}

void Shaper::Push(int channel, double value) {
    int &position = position_[channel];
    position = position == 0 ? length_ - 1 : position - 1;
    double *h = history_[channel].get();
    h[position] = value;
    h[position + length_] = value;
}

int Shaper::ClampAndRound(double value, double &peak) const {
    return ClampRound(value, peak, minimum_, maximum_);
}

int Shaper::Process(double value, double &peak, int channel) {
    if (type_ == 0 || channels_ == 0)
        return ClampAndRound(value, peak);
    if (type_ == 1) {
        value += noise_[noiseIndex_];
        noiseIndex_ = (noiseIndex_ + 1) & (kNoiseSize - 1);
        return ClampAndRound(value, peak);
    }

    const float *c = kRows[row_].coefficients;
    const double *h = history_[channel].get() + position_[channel];
    double s = value;
    for (int j = 0; j < length_; ++j)
        s += c[j] * h[j];
    double d = noise_[noiseIndex_];
    noiseIndex_ = (noiseIndex_ + 1) & (kNoiseSize - 1);
    double v = s + d;

    double out;
    if (v < minimum_) {
        peak = std::max(peak, v / minimum_);
        out = minimum_;
        Push(channel, std::clamp(out - s, -1.0, 1.0));
    } else if (v > maximum_) {
        peak = std::max(peak, v / maximum_);
        out = maximum_;
        Push(channel, std::clamp(out - s, -1.0, 1.0));
    } else {
        out = RoundHalfAway(v);
        // The whole error of the written sample (dither and rounding) goes round the shaping filter,
        // so the rounding noise takes the row's spectrum as well as the dither does.
        Push(channel, out - s);
    }
    return ClampAndRound(out, peak);
}

void Shaper::ProcessBlock(const double *values, int n, double scale, int *out, double &peak, int &channel) {
    const int channels = std::max(channels_, 1);
    if (type_ == 0 || channels_ == 0 || type_ == 1) {
        // No shaping: the same sums as Process, without asking the type for every sample.
        const bool dither = type_ == 1 && channels_ != 0;
        const double minimum = minimum_, maximum = maximum_;
        double top = peak;
        if (dither && minimum > -1073741824.0 && maximum < 1073741824.0) {
            DitherRound(values, n, scale, noise_.get(), kNoiseSize, noiseIndex_, out, top, minimum, maximum);
        } else if (dither) {
            const double *noise = noise_.get();
            int index = noiseIndex_;
            for (int i = 0; i < n; ++i) {
                out[i] = ClampRound(values[i] * scale + noise[index], top, minimum, maximum);
                index = (index + 1) & (kNoiseSize - 1);
            }
            noiseIndex_ = index;
        } else {
            for (int i = 0; i < n; ++i)
                out[i] = ClampRound(values[i] * scale, top, minimum, maximum);
        }
        peak = top;
        channel = (channel + n) % channels;
        return;
    }
    for (int i = 0; i < n; ++i) {
        out[i] = Process(values[i] * scale, peak, channel);
        if (++channel >= channels)
            channel = 0;
    }
}

template <typename Out>
void Shaper::ProcessBlockInto(const double *values, int n, double scale, Out *out, double &peak, int &channel,
                              double limit) {
    if (type_ == 1 && channels_ != 0 && minimum_ >= -limit - 1.0 && maximum_ <= limit) {
        DitherRound(values, n, scale, noise_.get(), kNoiseSize, noiseIndex_, out, peak, minimum_, maximum_);
        channel = (channel + n) % channels_;
        return;
    }
    // Otherwise through the ints, a piece at a time.
    int ints[512];
    for (int first = 0; first < n; first += 512) {
        const int m = std::min(512, n - first);
        ProcessBlock(values + first, m, scale, ints, peak, channel);
        for (int i = 0; i < m; ++i)
            Store(out, first + i, ints[i]);
    }
}

void Shaper::ProcessBlock16(const double *values, int n, double scale, uint8_t *out, double &peak,
                            int &channel) {
    ProcessBlockInto(values, n, scale, out, peak, channel, 32767.0);
}

void Shaper::ProcessBlock24(const double *values, int n, double scale, uint8_t *out, double &peak,
                            int &channel) {
    ProcessBlockInto(values, n, scale, reinterpret_cast<Packed24 *>(out), peak, channel, 8388607.0);
}

std::wstring ValidateNoiseShaping(int &ditherType, int rate) {
    if ((ditherType == 3 || ditherType == 4) && Shaper::FindRateRow(rate) == Shaper::kRateNotListed) {
        ditherType = 2;
        return Format(L"Warning: ATH based noise shaping for destination frequency %dHz is not available, "
                      L"using triangular dither\n",
                      rate);
    }
    return std::wstring();
}
