#pragma once
// The record de-emphasis (playback) curves, each given by up to four time constants, and their gain
// in dB at a frequency. The table's indices are what the filter settings store.
#include <string>
#include <vector>

class EqualizerCurve {
public:
    // Time constants in microseconds; -1 leaves a term out (a turnover of -1 makes the curve flat).
    EqualizerCurve(const char *name, int bass, int turnover, int treble);
    EqualizerCurve(const char *name, int lowCut, int bass, int turnover, int treble);

    // The gain in dB at the frequency (Hz), times sign; 0 at 0 Hz and for the flat curve.
    float Response(int sign, float frequency) const;

    const std::wstring &GetName() const { return name_; }
    int GetTreble() const { return treble_; }
    int GetTurnover() const { return turnover_; }
    int GetBass() const { return bass_; }
    int GetLowCut() const { return lowCut_; }

private:
    double trebleFactor_;
    double turnoverFactor_;
    double bassFactor_;
    double lowCutFactor_;
    std::wstring name_;
    int treble_;
    int turnover_;
    int bass_;
    int lowCut_;
};

constexpr int kEqualizerCurveCount = 18;

// The correction in dB at the frequency for a record cut to the recording curve and played through a
// preamplifier with the device curve: the recording curve's playback response less the device's, both
// taken relative to 1 kHz (the curves carry an absolute offset of about -32 dB that is no part of the
// correction). 0 at 0 Hz.
float RecordCurveCorrection(const EqualizerCurve &recording, const EqualizerCurve &device, float frequency);

// The table entry, the index clamped to 0 .. 17.
const EqualizerCurve &GetEqualizerCurve(int index);
// The first curve whose name equals the text exactly (case-sensitive); 0 when none does.
int FindEqualizerCurve(const std::wstring &name);
std::wstring GetEqualizerCurveName(int index);
// Appends curves 0 .. 4 (the forms of the record's own curve) when kind is not -1, else every curve
// but 2, 3 and 4.
void ListEqualizerCurves(std::vector<const EqualizerCurve *> &curves, int kind);
