#pragma once
// The rumble cut: a Butterworth high-pass run over the sample stream. A cut made on the bins of the
// 4096-point transform cannot work this low (bins are 10.8 Hz apart at 44.1 kHz, and the analysis
// window spreads a 10 Hz tone over the bins up to 32 Hz), so the noise reduction runs this filter on
// its input instead, and the rumble graph draws its response.
//
// The roll-off is the slope in dB per octave, 6 per filter order; the cliff edge (a roll-off of 1000
// or more, the only choice the dialog offers) is the steepest, 48 dB per octave: -3 dB at the cut-off,
// more than 40 dB down an octave below it.
#include <array>

class RumbleFilter {
public:
    static constexpr int MaxOrder = 8;
    static constexpr int CliffEdgeRollOff = 1000;

    // The running state of one channel.
    class State {
    public:
        void Reset() { z_ = {}; }

    private:
        friend class RumbleFilter;
        std::array<std::array<double, 2>, (MaxOrder + 1) / 2> z_{};
    };

    // A cut-off of 0 or less passes everything; one at or above half the rate cuts everything by
    // 40 dB.
    RumbleFilter(int sampleRate, int cutoff, int rollOff);

    static int OrderForRollOff(int rollOff);

    // The filtered sample; the state carries the stream.
    double Process(State &state, double sample) const;
    // The magnitude response in dB (negative below the cut-off; -infinity at 0 Hz).
    double ResponseDb(double frequency) const;

    int GetOrder() const { return order_; }
    bool PassesEverything() const { return mode_ == Mode::Pass; }

private:
    enum class Mode { Pass, Filter, Cut };
    struct Section {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    };

    Mode mode_ = Mode::Pass;
    int order_ = 0;
    int sampleRate_ = 0;
    int cutoff_ = 0;
    int sections_ = 0;
    std::array<Section, (MaxOrder + 1) / 2> section_{};
};
