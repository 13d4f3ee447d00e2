#pragma once
// The data behind the response graph: one plotted value per point, an attenuation in dB (0 at the
// top, positive values lower), over the frequencies 0 .. rate/2. IProfileGraphFillT is whatever can
// compute such a curve (a FIR filter, a working noise profile).
#include "dsp/ProfileWindow.h"

#include <climits>
#include <cstddef>
#include <vector>

template <class TValue, class TRange> class ProfileGraphT : public ProfileWindow {
public:
    ProfileGraphT() = default;
    explicit ProfileGraphT(int pointCount) { ProfileGraphT::SetBinCount(pointCount); }

    // The point count; the values are reallocated as zeros so that count and buffer always agree.
    void SetBinCount(int count) override {
        if (count < 0)
            count = 0;
        ProfileWindow::SetBinCount(count);
        values_.assign(static_cast<std::size_t>(count), TValue());
    }
    // Stores the rate and plots 0 .. rate/2.
    void SetSampleRate(int rate) override {
        ProfileWindow::SetSampleRate(rate);
        minimum_ = TRange(0);
        maximum_ = TRange(rate) / TRange(2);
    }

    int GetCount() const { return static_cast<int>(values_.size()); }
    TValue *GetValues() { return values_.data(); }
    const TValue *GetValues() const { return values_.data(); }
    TValue &operator[](int i) { return values_[static_cast<std::size_t>(i)]; }
    const TValue &operator[](int i) const { return values_[static_cast<std::size_t>(i)]; }

    TRange GetMinimum() const { return minimum_; }
    TRange GetMaximum() const { return maximum_; }

private:
    std::vector<TValue> values_;
    TRange minimum_ = TRange(0);
    TRange maximum_ = TRange(INT_MAX); // until a rate is set
};

template <class TValue, class TRange> class IProfileGraphFillT {
public:
    virtual ~IProfileGraphFillT() = default;
    // Writes one value per point of the graph.
    virtual void FillGraph(ProfileGraphT<TValue, TRange> &graph) = 0;
};
