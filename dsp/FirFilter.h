#pragma once
// Finite-impulse-response filters: a set of taps, a gain and the sample rate they were made for.
// FirFilterTreble is the user's treble lift or cut (2 dB a step), FirFilterHighPass a high-pass
// designed when it is built. Samples are filtered through a FirState per channel.
#include "dsp/ProfileGraph.h"

#include <string>
#include <vector>

class FirFilter : public IProfileGraphFillT<double, double> {
public:
    enum DesignType { HighPass = 1, LowPass = 2 }; // any other type designs a band-pass

    explicit FirFilter(int sampleRate);

    // Ideal (unwindowed) sinc taps: a high-pass or low-pass at f1, or a band-pass from f1 to f2, with a
    // tap count of about rate * span / (44 * f1). Returns the tap count; 0, leaving the filter as it
    // was, when f1, span or the rate is not positive or the count would be absurdly large.
    int Design(int f1, int f2, int span, int type);
    int DesignHighPass(int f, int span) { return Design(f, 0, span, HighPass); }
    int DesignLowPass(int f, int span) { return Design(f, 0, span, LowPass); }

    // 1 / sum |taps| (1 when there are none); the gain itself is not changed.
    double NormalisationGain() const;
    void SetTaps(const double *taps, int n, double gain);

    // The magnitude response as attenuation in dB, 0 at the peak, at most 100 (flat when disabled).
    void FillGraph(ProfileGraphT<double, double> &graph) override;

    int GetTapCount() const { return static_cast<int>(taps_.size()); }
    const double *GetTaps() const { return taps_.data(); }
    double GetGain() const { return gain_; }
    void SetGain(double gain) { gain_ = gain; }
    bool IsEnabled() const { return enabled_; }
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    const std::wstring &GetName() const { return name_; }
    int GetSampleRate() const { return sampleRate_; }
    // (N - 1) / 2: the latency in frames that the block processor reads ahead by.
    int GetDelay() const { return delay_; }

protected:
    void SetName(std::wstring name) { name_ = std::move(name); }

private:
    double gain_ = 1.0;
    std::vector<double> taps_;
    bool enabled_ = true;
    std::wstring name_;
    int sampleRate_;
    int delay_ = 0;
};

class FirFilterHighPass : public FirFilter {
public:
    FirFilterHighPass(int sampleRate, int f, int span);
};

class FirFilterTreble : public FirFilter {
public:
    // setting: -6 .. 6 steps of 2 dB (beyond that the end rows); 0 leaves the filter disabled.
    FirFilterTreble(int sampleRate, int setting);

    // The row of the tap table a setting selects (0 .. 11).
    static int RowForSetting(int setting);
};
