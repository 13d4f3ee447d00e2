/*
 * Computes a record curve's playback gain in dB from its time constants, and the correction
 * between two such curves. The constructors turn each time constant into a factor once, so that
 * Response needs only the squared frequency and a few logarithms. The lookups share one constant
 * table, built on first use, and hand out its entries by reference or pointer, or copy a name from
 * it.
 */
#include "dsp/EqualizerCurve.h"

#include "foundation/CodePage.h"

#include <algorithm>
#include <cmath>

namespace {

// (2 pi tau)^2 with tau in microseconds, in seconds squared
double Factor(int microseconds) {
    // Squaring loses the sign, so Factor(-1) equals Factor(1): whether a term is left out has to
    // be read from the time constant, never from the factor.
    const double pi = 4.0 * std::atan(1.0);
    const double t = 2.0 * pi * microseconds / 1e6;
    return t * t;
}

// The number of entries has to equal kEqualizerCurveCount, by which the lookups clamp and loop.
const std::vector<EqualizerCurve> &Curves() {
    // Several curves use 3183 where RIAA uses 3180: the values are kept as they have always been.
    static const std::vector<EqualizerCurve> curves = {
        EqualizerCurve("", -1, -1, -1),
        EqualizerCurve("RIAA", 3180, 318, 75),
        EqualizerCurve("RIAA + 45>78", 1808, 183, 43),
        EqualizerCurve("RIAA + 33>45", 1348, 233, 55),
        EqualizerCurve("RIAA + 33>78", 3183, 134, 31),
        EqualizerCurve("RIAA IEC", 7950, 3180, 318, 75),
        EqualizerCurve("Westrex", -1, 795, -1),
        EqualizerCurve("Blumlein", 3183, 636, -1),
        EqualizerCurve("ffrr 78", 3978, 530, 25),
        EqualizerCurve("Decca 78", -1, 1061, 46),
        EqualizerCurve("Columbia", -1, 530, 99),
        EqualizerCurve("RCA 1938-47", 3183, 318, 31),
        EqualizerCurve("BSI", 3183, 450, 50),
        EqualizerCurve("US Mid 30", 2273, 397, -1),
        EqualizerCurve("ffrr LP", 1591, 318, 53),
        EqualizerCurve("EMI LP", 2273, 318, 63),
        EqualizerCurve("NAB", -1, 318, 99),
        EqualizerCurve("CCIR", 3183, 318, 50),
    };
    return curves;
}

} // namespace

EqualizerCurve::EqualizerCurve(const char *name, int bass, int turnover, int treble)
    : EqualizerCurve(name, -1, bass, turnover, treble) {}

EqualizerCurve::EqualizerCurve(const char *name, int lowCut, int bass, int turnover, int treble)
    : trebleFactor_(Factor(treble)), turnoverFactor_(Factor(turnover)), bassFactor_(Factor(bass)),
      lowCutFactor_(Factor(lowCut)), name_(codepage::FromAnsi(name)), treble_(treble), turnover_(turnover),
      bass_(bass), lowCut_(lowCut) {}

float EqualizerCurve::Response(int sign, float frequency) const {
    // At 0 Hz the terms below would divide by zero.
    if (frequency == 0.0f || turnover_ == -1)
        return 0.0f;
    const double b = static_cast<double>(frequency) * frequency;
    // RIAA at 1 kHz: b is 1e6, the turnover (318) adds 0.97 dB, the treble (75) takes off 7.41 and
    // the bass (3180) 26.02, which leaves about -32.46 dB.
    double c = 10.0 * std::log10(1.0 + 1.0 / (b * turnoverFactor_));
    if (treble_ > 0)
        c -= 10.0 * std::log10(1.0 + 1.0 / (b * trebleFactor_));
    if (lowCut_ > 0)
        c -= 10.0 * std::log10(1.0 + 1.0 / (b * lowCutFactor_));
    if (bass_ > 0)
        c -= 10.0 * std::log10(1.0 + b * bassFactor_);
    return static_cast<float>(sign * c);
}

float RecordCurveCorrection(const EqualizerCurve &recording, const EqualizerCurve &device, float frequency) {
    // Response gives 0 here but the 1 kHz references would remain: RIAA against the flat curve
    // would come out at about +32.46 dB.
    if (frequency == 0.0f)
        return 0.0f;
    constexpr float reference = 1000.0f;
    return (recording.Response(1, frequency) - recording.Response(1, reference)) -
           (device.Response(1, frequency) - device.Response(1, reference));
}

const EqualizerCurve &GetEqualizerCurve(int index) {
    return Curves()[static_cast<size_t>(std::clamp(index, 0, kEqualizerCurveCount - 1))];
}

int FindEqualizerCurve(const std::wstring &name) {
    const auto &curves = Curves();
    for (size_t i = 0; i < curves.size(); ++i)
        if (curves[i].GetName() == name)
            return static_cast<int>(i);
    // Also the index of the flat curve, so an unknown name means no equalization.
    return 0;
}

std::wstring GetEqualizerCurveName(int index) {
    return GetEqualizerCurve(index).GetName();
}

void ListEqualizerCurves(std::vector<const EqualizerCurve *> &curves, int kind) {
    const auto &all = Curves();
    for (int i = 0; i < kEqualizerCurveCount; ++i) {
        // Curves 0 and 1 are in both lists. With kind -1 the third curve appended is number 5, so
        // a place in the list is not a table index.
        if (kind != -1 ? i <= 4 : (i < 2 || i > 4))
            curves.push_back(&all[static_cast<size_t>(i)]);
    }
}
