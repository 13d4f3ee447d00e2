/*
 * Keeps the range and position in 64 bits and works out the gauge's int values from them. Values
 * set while no gauge is attached are only stored, and Attach then applies them.
 */
#include "app/progress/ScaledGauge.h"

#include <algorithm>

#include <wx/gauge.h>

namespace {

// The span in long double: max - min can overflow int64 for extreme ranges.
long double Span(int64_t minimum, int64_t maximum) {
    return static_cast<long double>(maximum) - static_cast<long double>(minimum);
}

} // namespace

void ScaledGauge::Attach(wxGauge *gauge) {
    gauge_ = gauge;
    if (gauge_) {
        SetRange(minimum_, maximum_);
        SetPos(position_);
    }
}

void ScaledGauge::SetRange(int64_t minimum, int64_t maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
    if (gauge_)
        gauge_->SetRange(GaugeRange(minimum, maximum));
}

void ScaledGauge::SetPos(int64_t position) {
    position_ = position;
    if (gauge_)
        gauge_->SetValue(GaugeValue(minimum_, maximum_, position));
}

int ScaledGauge::GaugeRange(int64_t minimum, int64_t maximum) {
    long double span = Span(minimum, maximum);
    if (span <= 0)
        return 1;
    return span <= kMaxGaugeRange ? static_cast<int>(span) : kMaxGaugeRange;
}

int ScaledGauge::GaugeValue(int64_t minimum, int64_t maximum, int64_t position) {
    long double span = Span(minimum, maximum);
    if (span <= 0)
        return 0;
    int range = GaugeRange(minimum, maximum);
    long double offset = static_cast<long double>(position) - static_cast<long double>(minimum);
    // With a span of 2^21 the range is 2^20, so an offset of 2^20 gives 524288, half the bar.
    long double value = offset * range / span;
    // Clamped before the cast, as a position far outside the range could give a value that no int
    // holds.
    return static_cast<int>(std::clamp<long double>(value, 0, range));
}
