#pragma once
// The judgement of one finished click candidate: range, strength, the spectral test that tells a
// click from music, the loudness test, then centring and width coding of an accepted one.
#include "records/Click.h"

#include <cstdint>
#include <functional>

class CTransform;

class ClickAcceptance {
public:
    // Values of the given block taken around the candidate: 512 interleaved stereo frames.
    static constexpr int ValueCount = 1024;
    // Frames of the block in front of the candidate.
    static constexpr int FramesBefore = 562;
    // Width codes of the two spectral rebuilds of the repair.
    static constexpr int32_t WideCode = 300;
    static constexpr int32_t StandardCode = 292;
    // Magnitudes up to this keep their span as width.
    static constexpr int32_t SmallMagnitude = 30;

    struct Rules {
        int sensitivity = 3;
        int minMagnitude = 0;
        int discriminator = 0;
        int agc = 0;
        bool narrow = false;
        // Inclusive position range a candidate must lie in (the clickable range, narrowed to the
        // selected block in a re-scan).
        int64_t first = 0;
        int64_t last = 0;
    };

    // Gives the roughness of the left and right channel around a position; false when the samples
    // cannot be read (the test then does not reject).
    using RoughnessSource = std::function<bool(int64_t position, float &left, float &right)>;

    // True when q is accepted; q is then centred and width-coded. A rejected q is left as it was.
    static bool Judge(const Rules &rules, Click &q, const int16_t *values, const RoughnessSource &roughness);

    // The scatter of the transform's magnitudes (bins 5 to 104) about a straight line, relative to their
    // mean: low for a click's smooth spectrum, high for tonal music. Windows and transforms the buffer.
    static float MeasureSpectralRoughness(CTransform &transform);
};
