#pragma once
// The per-run form of the noise reduction: the measured levels scaled for the chosen strength and
// frequency shape, and one gain curve in dB (with its linear factors) into which the graphic
// equaliser, the record de-emphasis correction and the rumble cut are written.
//
// Bin i stands for the frequency i x rate / bin count, as in the processor's transform of bin-count
// samples (whose lower half are the real spectrum's bins).
#include "dsp/NoiseProfile.h"
#include "dsp/ProfileGraph.h"

#include <vector>

class EqualizerCurve;
class EqualizerProfile;

class WorkingNoiseProfile : public NoiseProfile, public IProfileGraphFillT<double, double> {
public:
    // The depth the rumble cut is drawn down to.
    static constexpr float RumbleCutDb = -40.0f;

    WorkingNoiseProfile() = default;
    explicit WorkingNoiseProfile(int binCount);
    WorkingNoiseProfile(int binCount, int sampleRate);

    // Levels and shape 0, gain curve 0 dB, linear gains 1, every bin active.
    void SetBinCount(int count) override;
    // Levels 0, gain curve 0 dB, linear gains 1.
    void Clear() override;

    // linear gain = 10^(gain / 20) for every bin.
    void UpdateLinear();
    // Adds the curve's response (times sign) at each bin's frequency.
    void AddCurve(const EqualizerCurve &curve, int sign);
    // Adds the record-curve correction (RecordCurveCorrection) at each bin's frequency.
    void AddRecordCurves(const EqualizerCurve &recording, const EqualizerCurve &device);
    // The equaliser's dB curve written over the gain curve.
    void SetGraphic(const EqualizerProfile &profile);
    // Adds the response of the rumble filter (RumbleFilter) for the cut-off and roll-off, drawn down
    // to -40 dB; a cut-off of 0 changes nothing.
    void ApplyRumbleCut(int cutoff, int rollOff);
    // The levels from the first profile, shaped and scaled for the strengths (negative strengths count
    // as 0). The first profile must have at least this profile's bins; missing bins count as 0.
    void BuildFromProfile(const NoiseProfile &first, int mode, int hissLevel, int humLevel, int humCutoff);
    // The levels moved a fraction of the way from the first profile towards the second, with the shape
    // of the last BuildFromProfile; the gain curve is untouched.
    void Blend(const NoiseProfile &first, const NoiseProfile &second, float fraction, int level);
    // The gain curve as attenuation over the graph's 0 .. rate/2.
    void FillGraph(ProfileGraphT<double, double> &graph) override;

    const float *GetGainCurve() const { return gain_.data(); }
    float *GetGainCurve() { return gain_.data(); }
    const float *GetLinearGains() const { return linear_.data(); }
    const float *GetShape() const { return shape_.data(); }
    int GetActiveBinCount() const { return activeBins_; }

private:
    // round(bin count x frequency / rate), at most bin count - 1; -1 without a rate.
    int BinBelow(int frequency) const;

    std::vector<float> gain_;
    std::vector<float> shape_;
    int activeBins_ = 0;
    std::vector<float> linear_;
};
