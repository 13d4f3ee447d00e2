#include "records/GrooveNoise.h"

#include "records/SoundSpectrum.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int kBands = sound_spectrum::Bands;
// The noise's spectrum is compared over windows of this many steps (0.19 s at 44.1 kHz): long enough
// for a band's power to be steady over noise, short enough for the shortest stretch of noise at a
// gap's edge to fill some.
constexpr int64_t kWindowSteps = 8;
// Of a window's steps, the loudest this many are left out of its band powers (a click). A step is judged
// with this many steps on either side.
constexpr int kWindowLoudest = 2;
// A window holds noise alone only where no step's power lies under this share of the window's mean
// (half of it: noise's own power wavers by a dB or so from step to step).
constexpr double kSteadiest = 0.5;
constexpr int64_t kJudgedReach = 2;
// Two spectra are the same noise when, their levels taken off, they differ by at most this much (RMS
// over the bands, dB): noise's own spread over a window is about 1 dB a band; a note, a chord or a pad
// moves a few bands by many dB.
constexpr float kSameNoiseDb = 2.5f;
// The spectrum is looked for among the quietest windows: this share of them, no fewer than kFewest,
// no more than kMost (which bounds the work on a long side).
constexpr double kQuietShare = 0.3;
constexpr size_t kFewestCandidates = 64, kMostCandidates = 600;
// The noise's spectrum spans at most this many dB from its strongest band to its weakest.
constexpr float kWidestNoiseDb = 35;
// The noise must be found in at least this many seconds of the side.
constexpr double kLeastNoiseSeconds = 1;
// Windows of the noise's spectrum far under the side's usual noise (converter hiss of the same colour
// before the needle drops, a fade of the noise in an editor) or far over it (music that happens to
// share its spectrum for a moment) set no level.
constexpr float kUnderUsualNoiseDb = 10, kOverUsualNoiseDb = 6;
// The noise's level at a point is the quietest of its windows within this reach, and runs straight
// between the reaches of two: the noise may rise along the side, step between two gaps, or lie
// quieter under the first seconds, and each stretch of it keeps its own level.
constexpr double kLevelReachSeconds = 2;
// A step sounds where a band rises this far out of the noise's spectrum (over the noise's level, or
// over the step's own level across the bands where that is higher), or its level across the bands lies
// this far over the noise's: the groove's noise a few dB louder keeps its spectrum and sounds no more.
// Music is heard clearly beyond the second pair of figures.
constexpr float kStandsOutDb = 4.5f, kOverNoiseDb = 5;
constexpr float kClearStandsOutDb = 8, kClearOverNoiseDb = 8;

float Median(std::vector<float> values) {
    if (values.empty())
        return 0;
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

float Db(double power) {
    return float(10 * std::log10(power));
}

// The shape of a spectrum in dB: its mean over the bands taken off.
std::vector<float> Shape(const std::vector<float> &db) {
    float mean = 0;
    for (float v : db)
        mean += v / float(db.size());
    std::vector<float> shape(db);
    for (float &v : shape)
        v -= mean;
    return shape;
}

// How many dB a spectrum spans from its strongest band to its weakest.
float Span(const std::vector<float> &db) {
    const auto [low, high] = std::minmax_element(db.begin(), db.end());
    return *high - *low;
}

float RmsApart(const std::vector<float> &a, const std::vector<float> &b) {
    float sum = 0;
    for (size_t k = 0; k < a.size(); ++k)
        sum += (a[k] - b[k]) * (a[k] - b[k]);
    return std::sqrt(sum / float(a.size()));
}

} // namespace

GrooveNoise::GrooveNoise(const std::vector<uint16_t> &bands, double stepsPerSecond)
    : stepsPerSecond_(stepsPerSecond) {
    const int64_t steps = int64_t(bands.size() / kBands);
    sounds_.assign(size_t(steps), 0);
    clear_.assign(size_t(steps), 0);
    static const std::vector<float> powers = [] {
        std::vector<float> table(65536);
        for (size_t v = 0; v < table.size(); ++v)
            table[v] = float(sound_spectrum::FromStored(uint16_t(v)));
        return table;
    }();
    std::vector<float> power(bands.size());
    for (size_t i = 0; i < bands.size(); ++i)
        power[i] = powers[bands[i]];
    const auto silent = [&](int64_t step) {
        for (int b = 0; b < kBands; ++b)
            if (bands[size_t(step * kBands + b)] != 0)
                return false;
        return true;
    };
    // Each window's spectrum in dB, its loudest steps left out; usable when every step reads something
    // and no band is empty (digital zero and a muted stretch hold no noise).
    const int64_t count = steps / kWindowSteps;
    std::vector<std::vector<float>> windows(static_cast<size_t>(count), std::vector<float>(kBands));
    std::vector<char> usable(size_t(count), 1);
    for (int64_t w = 0; w < count; ++w) {
        // Steady, too: a window that holds the edge of a stretch (converter hiss giving way to the
        // lead-in) has a spectrum of the noise's shape at a level of neither.
        double least = std::numeric_limits<double>::infinity(), all = 0;
        for (int64_t s = w * kWindowSteps; s < (w + 1) * kWindowSteps; ++s) {
            if (silent(s))
                usable[size_t(w)] = 0;
            double total = 0;
            for (int b = 0; b < kBands; ++b)
                total += power[size_t(s * kBands + b)];
            least = std::min(least, total);
            all += total / double(kWindowSteps);
        }
        if (least < all * kSteadiest)
            usable[size_t(w)] = 0;
        for (int b = 0; b < kBands && usable[size_t(w)]; ++b) {
            // The sum of the steps' powers less the loudest kWindowLoudest of them.
            double sum = 0;
            float loudest[kWindowLoudest] = {};
            for (int64_t s = 0; s < kWindowSteps; ++s) {
                float p = power[size_t((w * kWindowSteps + s) * kBands + b)];
                sum += p;
                for (float &l : loudest)
                    if (p > l)
                        std::swap(p, l);
            }
            for (float l : loudest)
                sum -= l;
            const double mean = sum / double(kWindowSteps - kWindowLoudest);
            if (mean <= 0)
                usable[size_t(w)] = 0;
            else
                windows[size_t(w)][size_t(b)] = Db(mean);
        }
    }
    if (!FindShape(windows, usable))
        return;
    const std::vector<float> level = FollowLevel(windows, usable);
    if (level.empty())
        return;
    known_ = true;
    // In powers: the noise's spectrum, and the figures a step is judged by.
    std::vector<double> noiseShape(kBands);
    for (int b = 0; b < kBands; ++b)
        noiseShape[size_t(b)] = std::pow(10.0, double(shape_[size_t(b)]) / 10);
    const auto power10 = [](float db) { return float(std::pow(10.0, double(db) / 10)); };
    const float standsOut = power10(kStandsOutDb), overNoise = power10(kOverNoiseDb);
    const float clearStandsOut = power10(kClearStandsOutDb), clearOverNoise = power10(kClearOverNoiseDb);
    std::vector<float> over(kBands), sorted(kBands);
    int64_t levelAt = -1;
    double noise = 0;
    for (int64_t i = 0; i < steps; ++i) {
        if (silent(i))
            continue;
        if (const int64_t w = std::clamp<int64_t>(i / kWindowSteps, 0, int64_t(level.size()) - 1);
            w != levelAt) {
            levelAt = w;
            noise = std::pow(10.0, double(level[size_t(w)]) / 10);
        }
        const int64_t from = std::max<int64_t>(0, i - kJudgedReach),
                      to = std::min(steps, i + kJudgedReach + 1);
        for (int b = 0; b < kBands; ++b) {
            // The step with the two before it, and with the two after it: the quieter of the two, so
            // that a sound is judged from its first step to its last, no further; and no louder than
            // the middle of the step and its neighbours, so that a click of a step sounds not.
            double before = 0, after = 0;
            for (int64_t s = from; s <= i; ++s)
                before += power[size_t(s * kBands + b)];
            for (int64_t s = i; s < to; ++s)
                after += power[size_t(s * kBands + b)];
            const double p0 = power[size_t(std::max<int64_t>(i - 1, 0) * kBands + b)];
            const double p1 = power[size_t(i * kBands + b)];
            const double p2 = power[size_t(std::min(i + 1, steps - 1) * kBands + b)];
            const double middle = std::max(std::min(p0, p1), std::min(std::max(p0, p1), p2));
            const double judged = std::min({before / double(i - from + 1), after / double(to - i), middle});
            over[size_t(b)] = float(judged / (noiseShape[size_t(b)] * noise));
        }
        sorted = over;
        std::nth_element(sorted.begin(), sorted.begin() + kBands / 2, sorted.end());
        const float across = sorted[size_t(kBands / 2)];
        const float top = *std::max_element(over.begin(), over.end()) / std::max(1.0f, across);
        sounds_[size_t(i)] = top >= standsOut || across >= overNoise;
        clear_[size_t(i)] = top >= clearStandsOut || across >= clearOverNoise;
    }
}

bool GrooveNoise::FindShape(const std::vector<std::vector<float>> &windows, const std::vector<char> &usable) {
    // The quietest usable windows by their power in all (music adds to the noise under it, though a
    // side whose music holds no noise may lie under the gaps' noise in some bands), quietest first.
    std::vector<std::pair<float, size_t>> quiet;
    for (size_t w = 0; w < windows.size(); ++w)
        if (usable[w]) {
            double total = 0;
            for (float v : windows[w])
                total += std::pow(10.0, double(v) / 10);
            quiet.push_back({Db(total), w});
        }
    const size_t least = size_t(std::ceil(kLeastNoiseSeconds * stepsPerSecond_ / double(kWindowSteps)));
    if (quiet.size() < least)
        return false;
    std::sort(quiet.begin(), quiet.end());
    const size_t take = std::min({quiet.size(), kMostCandidates,
                                  std::max(kFewestCandidates, size_t(kQuietShare * double(quiet.size())))});
    std::vector<std::vector<float>> shapes;
    for (size_t c = 0; c < take; ++c)
        shapes.push_back(Shape(windows[quiet[c].second]));
    // The shape most of them share, the quietest among equals; only a shape noise can have (see below)
    // is looked for, so that the soft music of a side with little noise between its pieces (a medley)
    // does not outnumber the noise.
    size_t best = 0, bestCount = 0;
    for (size_t c = 0; c < take; ++c) {
        if (Span(shapes[c]) > kWidestNoiseDb)
            continue;
        size_t same = 0;
        for (size_t d = 0; d < take; ++d)
            same += RmsApart(shapes[c], shapes[d]) <= kSameNoiseDb ? 1 : 0;
        if (same > bestCount) {
            best = c;
            bestCount = same;
        }
    }
    if (bestCount < least)
        return false;
    // Its spectrum, taken as the median of those that share it, then of every window of the side that
    // shares that.
    const auto medianOf = [&](const std::vector<std::vector<float>> &members) {
        std::vector<float> shape(kBands);
        std::vector<float> column;
        for (int b = 0; b < kBands; ++b) {
            column.clear();
            for (const std::vector<float> &m : members)
                column.push_back(m[size_t(b)]);
            shape[size_t(b)] = Median(column);
        }
        return Shape(shape);
    };
    std::vector<std::vector<float>> members;
    for (size_t d = 0; d < take; ++d)
        if (RmsApart(shapes[best], shapes[d]) <= kSameNoiseDb)
            members.push_back(shapes[d]);
    shape_ = medianOf(members);
    members.clear();
    for (size_t w = 0; w < windows.size(); ++w)
        if (usable[w] && Distance(windows[w]) <= kSameNoiseDb)
            members.push_back(Shape(windows[w]));
    if (members.size() >= least)
        shape_ = medianOf(members);
    // Surface noise and hiss reach every band; a spectrum that falls far away in some is the softest
    // music of a side that holds no noise (a clean digital source), which must not be taken for it.
    return Span(shape_) <= kWidestNoiseDb;
}

float GrooveNoise::Distance(const std::vector<float> &window) const {
    return RmsApart(Shape(window), shape_);
}

std::vector<float> GrooveNoise::FollowLevel(const std::vector<std::vector<float>> &windows,
                                            const std::vector<char> &usable) const {
    constexpr float kNone = std::numeric_limits<float>::infinity();
    std::vector<float> gain(windows.size(), kNone);
    std::vector<float> gains;
    for (size_t w = 0; w < windows.size(); ++w)
        if (usable[w] && Distance(windows[w]) <= kSameNoiseDb) {
            float g = 0;
            for (int b = 0; b < kBands; ++b)
                g += (windows[w][size_t(b)] - shape_[size_t(b)]) / float(kBands);
            gain[w] = g;
            gains.push_back(g);
        }
    if (gains.empty())
        return {};
    const float usual = Median(gains);
    for (float &g : gain)
        if (g < usual - kUnderUsualNoiseDb || g > usual + kOverUsualNoiseDb)
            g = kNone;
    // The quietest within reach.
    const int64_t reach = int64_t(kLevelReachSeconds * stepsPerSecond_ / double(kWindowSteps));
    const int64_t count = int64_t(windows.size());
    std::vector<float> level(windows.size(), kNone);
    for (int64_t w = 0; w < count; ++w) {
        if (gain[size_t(w)] == kNone)
            continue;
        for (int64_t v = std::max<int64_t>(0, w - reach); v < std::min(count, w + reach + 1); ++v)
            level[size_t(v)] = std::min(level[size_t(v)], gain[size_t(w)]);
    }
    // Beyond the reach of any, the level goes straight from the last one known to the next.
    int64_t last = -1;
    for (int64_t w = 0; w <= count; ++w) {
        if (w < count && level[size_t(w)] == kNone)
            continue;
        for (int64_t v = last + 1; v < w; ++v) {
            if (last < 0)
                level[size_t(v)] = level[size_t(w)];
            else if (w == count)
                level[size_t(v)] = level[size_t(last)];
            else
                level[size_t(v)] = level[size_t(last)] + (level[size_t(w)] - level[size_t(last)]) *
                                                             float(v - last) / float(w - last);
        }
        last = w;
    }
    if (last < 0)
        return {};
    return level;
}
