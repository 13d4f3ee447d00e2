#pragma once
// The groove's noise on a side, told from music by what sounds rather than by level: surface noise and
// converter hiss are broadband and steady and keep one spectrum (up to its level) wherever only they
// sound, while music, however soft, stands out of that spectrum in some band. So the noise's spectrum is
// the one that the most stretches of the side share, its level is followed along the side from the
// stretches that hold it, and a step sounds where some band rises out of the noise's spectrum, or the
// whole spectrum well over the noise's level. A lead-in or run-out groove a few dB louder, rising noise or
// a step in it between two gaps keep the noise's spectrum and sound no more than the gaps do.
#include <cstddef>
#include <cstdint>
#include <vector>

class GrooveNoise {
public:
    // bands: the stored band values (sound_spectrum's layout) of each step of the walk, in order, an
    // empty row (all 0) where the step reads nothing; stepsPerSecond: steps a second.
    GrooveNoise(const std::vector<uint16_t> &bands, double stepsPerSecond);

    // Whether the noise's spectrum was found (else nothing sounds, and the finder judges by level).
    bool IsKnown() const { return known_; }
    // Whether something sounds over the noise at the step, and whether music is heard clearly there.
    bool Sounds(int64_t step) const { return sounds_[std::size_t(step)] != 0; }
    bool Clear(int64_t step) const { return clear_[std::size_t(step)] != 0; }

private:
    // Finds the noise's spectrum (shape_, dB about its mean) from the windows' spectra; false when the
    // side holds no stretch to take it from.
    bool FindShape(const std::vector<std::vector<float>> &windows, const std::vector<char> &usable);
    // The noise's level at each window (dB of the shape's gain), from the windows that hold it alone.
    std::vector<float> FollowLevel(const std::vector<std::vector<float>> &windows,
                                   const std::vector<char> &usable) const;
    // How far a window's spectrum lies from the noise's shape, RMS over the bands in dB, its level
    // taken off.
    float Distance(const std::vector<float> &window) const;

    bool known_ = false;
    std::vector<float> shape_;
    std::vector<char> sounds_, clear_;
    double stepsPerSecond_;
};
