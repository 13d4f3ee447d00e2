#pragma once
// Shows a 64-bit range and position on a wxGauge, whose range is an int: large ranges are scaled
// down instead of being cut to 32 bits (which made positions beyond 2^31 show as negative).
#include <cstdint>

class wxGauge;

class ScaledGauge {
public:
    // The largest gauge range used; longer ranges are scaled to it.
    static constexpr int kMaxGaugeRange = 1 << 20;

    explicit ScaledGauge(wxGauge *gauge = nullptr) : gauge_(gauge) {}

    void Attach(wxGauge *gauge);
    wxGauge *GetGauge() const { return gauge_; }

    void SetRange(int64_t minimum, int64_t maximum);
    // Positions outside the range show as an empty or a full bar.
    void SetPos(int64_t position);

    int64_t GetMinimum() const { return minimum_; }
    int64_t GetMaximum() const { return maximum_; }
    int64_t GetPosition() const { return position_; }

    // The gauge range for minimum..maximum: the span itself when it fits, else kMaxGaugeRange; 1 for an
    // empty or reversed range.
    static int GaugeRange(int64_t minimum, int64_t maximum);
    // The gauge value of position, between 0 and GaugeRange.
    static int GaugeValue(int64_t minimum, int64_t maximum, int64_t position);

private:
    wxGauge *gauge_;
    int64_t minimum_ = 0;
    int64_t maximum_ = 100;
    int64_t position_ = 0;
};
