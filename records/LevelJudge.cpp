#include "records/LevelJudge.h"

#include <algorithm>
#include <cmath>

namespace {

// Levels relative to the surface noise, in tenths of it: a block sounds over the noise above
// kHeardOverNoise (music at its own level of about the noise's adds two fifths to it); music is heard
// clearly above kPieceOverNoise.
constexpr int kHeardOverNoise = 13;
constexpr int kPieceOverNoise = 20;
// The noise is measured over windows this many blocks apart.
constexpr int64_t kNoiseStride = 8;
// A stretch counts as a gap the noise is measured in only with sound of at least this many times its
// level somewhere before it and somewhere after it: what lies before the first piece and after the
// last (digital zero, converter hiss, a lead-in quieter than the groove, the run-out) is no gap.
constexpr int kGapUnderSound = 2;
// Where the side holds no band levels, what sounds is judged by level over a floor. Between the gaps
// the noise may change (inner grooves are noisier than outer ones, a side may be transferred through
// changing hiss): the floor follows the gaps' levels, rising at most kFloorRiseDbPerMinute dB a minute
// away from a gap, and never more than kFloorMostRiseDb dB over the quietest gap. Surface noise changes
// by a few dB over a whole side; faster or further, the floor would rise to a soft passage a minute into
// a long piece and part the piece there.
constexpr double kFloorRiseDbPerMinute = 1;
constexpr double kFloorMostRiseDb = 3.5;
// A unit of the walk's levels, as measured.
constexpr int kWalkUnit = 1024;
int Median(std::vector<int> &values) {
    if (values.empty())
        return 0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

} // namespace

LevelJudge::LevelJudge(const std::vector<int> &measured, int64_t gapSteps, double stepMinutes, bool clean)
    : measured_(measured), gapSteps_(gapSteps), clean_(clean) {
    if (clean)
        noiseAt_.assign(1, 0);
    else
        MeasureFloor(stepMinutes);
    FollowFloor();
}

bool LevelJudge::ClearlyHeard(int64_t step, int level, int threshold) const {
    return level > std::max(threshold, pieceAt_[size_t(step)]);
}

void LevelJudge::MeasureFloor(double stepMinutes) {
    const int64_t window = gapSteps_;
    const int64_t steps = static_cast<int64_t>(measured_.size());
    // The median level of every window of a heard gap's length.
    std::vector<int> medians;
    for (int64_t from = 0; from + window <= steps; from += kNoiseStride)
        medians.push_back(MedianLevel(from, window));
    if (medians.empty())
        medians.push_back(MedianLevel(0, steps));
    const size_t count = medians.size();
    // The loudest window before each one and after it.
    std::vector<int> before(count, -1), after(count, -1);
    for (size_t w = 1; w < count; ++w)
        before[w] = std::max(before[w - 1], medians[w - 1]);
    for (size_t w = count - 1; w-- > 0;)
        after[w] = std::max(after[w + 1], medians[w + 1]);
    constexpr double kNone = 1e18;
    std::vector<double> floor(count, kNone);
    double quietest = kNone;
    size_t first = count, last = 0;
    // Gaps of digital zero (muted in an editor, a dropout, the last bit's dither) count only on a side
    // that has no others.
    for (const bool zero : {false, true}) {
        for (size_t w = 0; w < count; ++w) {
            const int64_t under = int64_t(kGapUnderSound) * medians[w];
            if ((medians[w] >= kWalkUnit || zero) && before[w] >= kWalkUnit && after[w] >= kWalkUnit &&
                before[w] >= under && after[w] >= under) {
                floor[w] = medians[w];
                quietest = std::min(quietest, floor[w]);
                first = std::min(first, w);
                last = w;
            }
        }
        if (first < count)
            break;
    }
    if (first == count) {
        // No gap between two sounds (one piece, or none): the quietest stretch of the side.
        noiseAt_.assign(count, *std::min_element(medians.begin(), medians.end()));
    } else {
        // The floor follows the gaps, held level before the first and after the last: at each window
        // the lowest of the gaps' levels, each raised by the most the noise can rise over the distance
        // from its gap. A walk forward and one back give that: each window takes the lower of its own
        // and its neighbour's raised by one window's rise, the neighbour having taken the same.
        const double strideMinutes = double(kNoiseStride) * stepMinutes;
        const double windowRise = std::pow(10.0, kFloorRiseDbPerMinute * strideMinutes / 20);
        for (size_t w = first + 1; w <= last; ++w)
            floor[w] = std::min(floor[w], floor[w - 1] * windowRise);
        for (size_t w = last; w-- > first;)
            floor[w] = std::min(floor[w], floor[w + 1] * windowRise);
        const double highest = quietest * std::pow(10.0, kFloorMostRiseDb / 20);
        noiseAt_.resize(count);
        for (size_t w = 0; w < count; ++w)
            noiseAt_[w] = int(std::min(floor[std::clamp(w, first, last)], highest));
    }
}

void LevelJudge::FollowFloor() {
    const int64_t steps = static_cast<int64_t>(measured_.size());
    heardAt_.resize(size_t(steps));
    pieceAt_.resize(size_t(steps));
    for (int64_t i = 0; i < steps; ++i) {
        const int measured = MeasuredNoise(i), noise = measured / kWalkUnit;
        if (noise == 0) {
            // Over digital zero, any level at all is heard: the last bit's dither alone measures under a
            // unit of the walk. Over gaps of that dither, from two units.
            heardAt_[size_t(i)] = (clean_ ? 1 : 2) * kWalkUnit - 1;
        } else {
            heardAt_[size_t(i)] = int(int64_t(measured) * kHeardOverNoise / 10);
        }
        pieceAt_[size_t(i)] = noise * kPieceOverNoise / 10 + 1;
    }
}

int LevelJudge::NoiseLevel(int64_t step) const {
    return MeasuredNoise(step) / kWalkUnit;
}

int LevelJudge::MeasuredNoise(int64_t step) const {
    // The window centred on the step.
    const int64_t w = (step - gapSteps_ / 2) / kNoiseStride;
    return noiseAt_[size_t(std::clamp<int64_t>(w, 0, int64_t(noiseAt_.size()) - 1))];
}

int LevelJudge::MedianLevel(int64_t from, int64_t count) const {
    std::vector<int> values;
    values.reserve(size_t(std::max<int64_t>(count, 0)));
    const int64_t to = std::min<int64_t>(from + count, static_cast<int64_t>(measured_.size()));
    for (int64_t i = std::max<int64_t>(from, 0); i < to; ++i)
        if (measured_[size_t(i)] >= 0)
            values.push_back(measured_[size_t(i)]);
    return Median(values);
}
