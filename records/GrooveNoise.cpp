#include "records/GrooveNoise.h"

#include "records/SoundSpectrum.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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
// The noise is learned from stretches that hold it alone: runs of windows each of the shape of the one
// before (a window with a click in it may lie between two) and within this many dB of each other in
// level, for at least kLeastRunWindows windows (0.93 s: a heard gap less the ring-out at its edges).
constexpr float kRunLevelDb = 3;
constexpr int64_t kLeastRunWindows = 5;
// A stretch lies between two sounds where something this many dB louder (over 1.5 s) lies before it
// and after it: gaps between pieces do, what lies before the first piece and after the last does not.
constexpr float kBetweenSoundsDb = 6;
constexpr int64_t kSoundWindows = 8;
// Steady noise before the first sound and after the last, of whatever colour (converter hiss, dither,
// a lead-in or run-out groove cut otherwise than the gaps), is never a piece while it lies no more than
// this many dB over the gaps' noise; music at the side's ends rises well over it.
constexpr float kEndNoiseOverDb = 10;
// Noise of another colour lies within this many dB (RMS over the bands) of a slope through the noise's
// spectrum.
constexpr float kColourDb = 2;
// A gap's noise lies within this many dB (RMS over the bands) of a smooth curve through its spectrum.
constexpr float kRoughestNoiseDb = 2;
// Runs between sounds agree with one another where their shapes are the same noise and their levels
// lie within this many dB (RMS over the bands' mean): the noise rises a few dB along a side.
constexpr float kAgreeingLevelDb = 4;
// Gaps that agree with one another lie within this many dB of a smooth curve (as kRoughestNoiseDb):
// noise rolled off in the treble or raised in the bass bends where a quadratic does not.
constexpr float kRoughestGapsDb = 4.5f;
// Steady noise that lies between no two sounds (the grooves at a side's ends) lies at least this many
// dB under the side's loudest music.
constexpr float kUnderTheMusicDb = 15;
// Steady music (an even passage, a pad, a sustained chord) lies at least this many dB over the groove's
// noise in all (more than the noise rises between a side's ends and its gaps), in no band more than
// kBandSpreadDb under it, and what it adds lies further than kMusicOffColourDb (RMS over the bands) from
// a slope: the gaps' noise over converter hiss of another colour differs by a slope alone.
constexpr float kMusicOverNoiseDb = 2;
constexpr float kBandSpreadDb = 1.5f, kMusicOffColourDb = 1;
// A gap's noise this many dB or less over the last bit's dither is the dither of a muted gap.
constexpr float kOverLastBitDb = 15;
// Music on a side with no noise fades far under what a steady stretch of it would make the noise: a
// second of steps this many dB under it between the first sound and the last.
constexpr float kFarUnderNoiseDb = 15;
constexpr double kFarUnderSeconds = 1;
// A gap muted in an editor (this many seconds of digital zero or more) keeps the groove's noise at its
// edges; the last kMutedEdgeSeconds before the zero and the first after it are judged together, as
// the grooves at a side's ends are: noise of another colour than the one learned sounds no more.
constexpr double kMutedSeconds = 0.5, kMutedEdgeSeconds = 0.25;
// A side holding this many seconds of digital zero and no steady noise is a clean digital source.
constexpr double kZeroSeconds = 1;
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

// The loudness of a window that reads nothing.
constexpr float kSilentDb = -1000;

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

// How far (RMS over the bands, dB) a spectrum lies from the polynomial of that degree (1 or 2) through
// it over the bands' octaves: noise's is smooth, a colour's difference a straight slope.
float OffCurve(const std::vector<float> &db, int degree) {
    static const std::vector<double> octave = [] {
        std::vector<double> at(kBands);
        for (int b = 0; b < kBands; ++b)
            at[size_t(b)] = std::log2(0.5 * (sound_spectrum::Edges[b] + sound_spectrum::Edges[b + 1]));
        return at;
    }();
    // Least squares, by Gauss-Jordan elimination of the normal equations.
    const int n = degree + 1;
    double m[3][4] = {};
    for (int k = 0; k < kBands; ++k) {
        const double x = octave[size_t(k)], p[3] = {1, x, x * x};
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j)
                m[i][j] += p[i] * p[j];
            m[i][3] += p[i] * db[size_t(k)];
        }
    }
    for (int i = 0; i < n; ++i)
        for (int r = 0; r < n; ++r)
            if (r != i) {
                const double f = m[r][i] / m[i][i];
                for (int c = 0; c < 4; ++c)
                    m[r][c] -= f * m[i][c];
            }
    double off = 0;
    for (int k = 0; k < kBands; ++k) {
        const double x = octave[size_t(k)], p[3] = {1, x, x * x};
        double fit = 0;
        for (int i = 0; i < n; ++i)
            fit += m[i][3] / m[i][i] * p[i];
        off += (db[size_t(k)] - fit) * (db[size_t(k)] - fit) / kBands;
    }
    return float(std::sqrt(off));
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

// A band's power from its stored value, looked up rather than kept: a long side holds a million of them.
const std::vector<float> &StoredPowers() {
    static const std::vector<float> powers = [] {
        std::vector<float> table(65536);
        for (size_t v = 0; v < table.size(); ++v)
            table[v] = float(sound_spectrum::FromStored(uint16_t(v)));
        return table;
    }();
    return powers;
}

// Two bands' figures side by side: a step judges its bands two at a time, each figure worked out as it
// would be alone (the same operations, the same bits), at half the divisions' cost.
static_assert(kBands % 2 == 0);
typedef double Doubles __attribute__((vector_size(16)));
typedef float Floats __attribute__((vector_size(8)));

Doubles Widened(const float *two) {
    Floats f;
    std::memcpy(&f, two, sizeof f);
    return __builtin_convertvector(f, Doubles);
}

void Narrow(Doubles v, float *two) {
    const Floats f = __builtin_convertvector(v, Floats);
    std::memcpy(two, &f, sizeof f);
}

// std::min and std::max lane by lane: the same choice where the two are equal.
Doubles Min(Doubles a, Doubles b) {
    return b < a ? b : a;
}

Doubles Max(Doubles a, Doubles b) {
    return a < b ? b : a;
}

// Whether the step reads nothing (digital zero, or a stretch cut out).
bool Silent(const std::vector<uint16_t> &bands, int64_t step) {
    for (int b = 0; b < kBands; ++b)
        if (bands[size_t(step * kBands + b)] != 0)
            return false;
    return true;
}

} // namespace

GrooveNoise::GrooveNoise(const std::vector<uint16_t> &bands, double stepsPerSecond)
    : stepsPerSecond_(stepsPerSecond) {
    const int64_t steps = int64_t(bands.size() / kBands);
    sounds_.assign(size_t(steps), 0);
    clear_.assign(size_t(steps), 0);
    const Windows windows = MeasureWindows(bands, steps);
    const std::vector<float> sound = SoundOver(windows.loudness);
    const std::vector<Run> runs = SteadyRuns(windows);
    const Learned learned = Learn(windows, JudgeRuns(windows, runs, sound));
    if (learned.source == Source::None) {
        // No noise to learn anywhere: where the side holds digital zero, it is a clean digital source.
        clean_ = HoldsZero(bands, steps);
        return;
    }
    shape_ = learned.shape;
    const std::vector<float> level = FollowLevel(windows, learned.windows);
    if (level.empty())
        return;
    // The groove's noise lies under all the music; steady soft music between two louder stretches of a
    // side with no noise (a clean digital source) does not: the music fades far under it.
    if (!UnderTheMusic(bands, runs, sound, level)) {
        clean_ = HoldsZero(bands, steps);
        return;
    }
    known_ = true;
    lastBit_ = learned.source == Source::LastBitGaps;
    std::vector<char> noise = EndNoise(windows, runs, sound, level, steps);
    MarkMutedEdges(bands, level, noise);
    JudgeSteps(bands, level, noise);
}

GrooveNoise::Windows GrooveNoise::MeasureWindows(const std::vector<uint16_t> &bands, int64_t steps) {
    const std::vector<float> &powers = StoredPowers();
    const auto power = [&](size_t i) { return powers[bands[i]]; };
    // Usable when every step reads something and no band is empty (digital zero and a muted stretch
    // hold no noise).
    const int64_t count = steps / kWindowSteps;
    Windows windows{std::vector<std::vector<float>>(size_t(count), std::vector<float>(kBands)),
                    std::vector<char>(size_t(count), 1), std::vector<float>(size_t(count), kSilentDb)};
    for (int64_t w = 0; w < count; ++w) {
        double means[kBands], heard = 0;
        for (int b = 0; b < kBands; ++b) {
            // The sum of the steps' powers less the loudest kWindowLoudest of them.
            double sum = 0;
            float loudest[kWindowLoudest] = {};
            for (int64_t s = 0; s < kWindowSteps; ++s) {
                float p = power(size_t((w * kWindowSteps + s) * kBands + b));
                sum += p;
                for (float &l : loudest)
                    if (p > l)
                        std::swap(p, l);
            }
            for (float l : loudest)
                sum -= l;
            means[b] = sum / double(kWindowSteps - kWindowLoudest);
            heard += std::max(means[b], 0.0);
            if (means[b] <= 0)
                windows.usable[size_t(w)] = 0;
            else
                windows.spectra[size_t(w)][size_t(b)] = Db(means[b]);
        }
        // Steady, too: a window that holds the edge of a stretch (converter hiss giving way to the
        // lead-in) has a spectrum of the noise's shape at a level of neither. Its loudest steps are
        // left out of that as well, so that a click leaves the noise around it usable. Each band
        // counts alike, against its own mean, so that the few wavering bins of a strong bass band
        // (rumble, brown noise) do not make noise unsteady.
        double totals[kWindowSteps];
        for (int64_t s = w * kWindowSteps; s < (w + 1) * kWindowSteps; ++s) {
            if (Silent(bands, s))
                windows.usable[size_t(w)] = 0;
            double total = 0;
            for (int b = 0; b < kBands; ++b)
                total += means[b] > 0 ? power(size_t(s * kBands + b)) / means[b] : 0;
            totals[s - w * kWindowSteps] = total;
        }
        std::sort(std::begin(totals), std::end(totals));
        double all = 0;
        for (int64_t s = 0; s < kWindowSteps - kWindowLoudest; ++s)
            all += totals[s] / double(kWindowSteps - kWindowLoudest);
        if (totals[0] < all * kSteadiest)
            windows.usable[size_t(w)] = 0;
        if (heard > 0)
            windows.loudness[size_t(w)] = Db(heard);
    }
    return windows;
}

std::vector<GrooveNoise::Stretch> GrooveNoise::JudgeRuns(const Windows &windows, const std::vector<Run> &runs,
                                                         const std::vector<float> &sound) {
    const std::vector<char> between = BetweenSounds(windows.loudness, sound);
    const float loudest = sound.empty() ? kSilentDb : *std::max_element(sound.begin(), sound.end());
    std::vector<Stretch> stretches;
    // Each run's shape and level, whether it lies between two sounds, and whether its spectrum is one
    // that noise can have: broadband and smooth (a steady stretch of music, a sustained chord or an
    // even passage, has peaks).
    std::vector<std::vector<float>> shapes;
    std::vector<float> levels;
    std::vector<char> gap, smooth;
    for (const Run &run : runs) {
        Stretch stretch{run, windows.Mean(run)};
        float level = 0;
        double power = 0;
        for (float v : stretch.mean) {
            level += v / float(kBands);
            power += std::pow(10.0, double(v) / 10);
        }
        stretch.power = Db(power);
        // A gap muted in an editor and dithered holds the last bit's noise, not the groove's.
        stretch.lastBit = level < LastBitDb() + kOverLastBitDb;
        shapes.push_back(Shape(stretch.mean));
        levels.push_back(level);
        gap.push_back(between[size_t((run.first + run.last) / 2)]);
        smooth.push_back(Span(shapes.back()) <= kWidestNoiseDb &&
                         OffCurve(shapes.back(), 2) <= kRoughestNoiseDb);
        stretches.push_back(std::move(stretch));
    }
    // Runs between two sounds that agree with one another (one shape, one level within a few dB) are
    // the gaps between the pieces whatever their spectrum (the groove's noise rolled off in the treble,
    // raised in the bass, brown) and whatever lies at the side's ends: music is seldom that steady
    // twice alike. A run unlike every other is judged on its own.
    // Two runs are two gaps only where louder sound lies between them (a run broken by a click is one),
    // and a gap's noise, however coloured, is never as rough as a stretch of music (a soft passage of
    // one timbre recurring in a piece).
    const auto apart = [&](const Stretch &a, const Stretch &b) {
        const Run &first = a.run.first < b.run.first ? a.run : b.run;
        const Run &second = a.run.first < b.run.first ? b.run : a.run;
        float louder = kSilentDb;
        for (int64_t w = first.last + 1; w + kSoundWindows <= second.first; ++w)
            louder = std::max(louder, sound[size_t(w)]);
        return louder >= std::max(a.power, b.power) + kBetweenSoundsDb;
    };
    const auto candidate = [&](size_t i) {
        return gap[i] && Span(shapes[i]) <= kWidestNoiseDb && OffCurve(shapes[i], 2) <= kRoughestGapsDb;
    };
    const auto agrees = [&](size_t i) {
        if (!candidate(i))
            return false;
        for (size_t j = 0; j < stretches.size(); ++j)
            if (j != i && candidate(j) && stretches[j].lastBit == stretches[i].lastBit &&
                std::abs(levels[i] - levels[j]) <= kAgreeingLevelDb &&
                RmsApart(shapes[i], shapes[j]) <= kSameNoiseDb && apart(stretches[i], stretches[j]))
                return true;
        return false;
    };
    for (size_t i = 0; i < stretches.size(); ++i) {
        Stretch &s = stretches[i];
        s.agreeing = agrees(i);
        if (!s.agreeing && !smooth[i])
            s.kind = Kind::Music;
        else if (!gap[i]) {
            // Steady noise at the side's ends lies far under the music; steady music does not.
            float heard = 0;
            for (int64_t w = s.run.first; w <= s.run.last; ++w)
                heard = std::max(heard, windows.loudness[size_t(w)]);
            s.kind = heard > loudest - kUnderTheMusicDb ? Kind::Music : Kind::End;
        } else
            s.kind = s.lastBit ? Kind::LastBitGap : Kind::Gap;
    }
    // A lone even passage, pad or sustained chord between two louder stretches is steady and smooth as
    // well, but it is the groove's noise with music over it: where the steady noise at the side's ends
    // lies under it so, it is no gap (on a side of one piece or a medley, the only "gap" there is). So
    // are soft passages of one timbre that recur in a medley and agree with one another, where they are
    // rough as music is: smooth gaps that agree are gaps whatever lies at the ends.
    const auto over = [&](const Stretch &g, const Stretch &e) {
        std::vector<float> apart(kBands);
        bool under = g.power - e.power >= kMusicOverNoiseDb;
        for (int b = 0; b < kBands; ++b) {
            apart[size_t(b)] = g.mean[size_t(b)] - e.mean[size_t(b)];
            under = under && apart[size_t(b)] >= -kBandSpreadDb;
        }
        return under && OffCurve(apart, 1) > kMusicOffColourDb;
    };
    const auto musicOverNoise = [&](const Stretch &g) {
        return std::any_of(stretches.begin(), stretches.end(),
                           [&](const Stretch &e) { return e.kind == Kind::End && !e.lastBit && over(g, e); });
    };
    // A soft pad a few dB over the noise agrees with a gap in shape and level, but lies over it as music
    // does: the gaps that agree are judged against one another.
    std::vector<char> passage(stretches.size(), 0);
    for (size_t i = 0; i < stretches.size(); ++i) {
        if (stretches[i].kind != Kind::Gap && stretches[i].kind != Kind::LastBitGap)
            continue;
        if (stretches[i].agreeing && smooth[i]) {
            for (size_t j = 0; j < stretches.size(); ++j)
                passage[i] =
                    passage[i] || (j != i && stretches[j].agreeing && over(stretches[i], stretches[j]));
        } else {
            // Alone, against the ends; and on a side whose gaps hold noise about the last bit (a clean
            // source's dither, noise at -90 dBFS, as its ends do), against those gaps.
            passage[i] = musicOverNoise(stretches[i]);
            for (size_t j = 0; j < stretches.size(); ++j)
                passage[i] =
                    passage[i] || (j != i && stretches[j].agreeing && stretches[j].kind == Kind::LastBitGap &&
                                   over(stretches[i], stretches[j]));
        }
    }
    for (size_t i = 0; i < stretches.size(); ++i)
        if (passage[i])
            stretches[i].kind = Kind::EvenPassage;
    return stretches;
}

float GrooveNoise::ShapeDb() const {
    double power = 0;
    for (float v : shape_)
        power += std::pow(10.0, double(v) / 10);
    return Db(power);
}

std::pair<int64_t, int64_t> GrooveNoise::MusicBetween(const std::vector<float> &sound,
                                                      const std::vector<float> &level) const {
    const float shapeDb = ShapeDb();
    int64_t first = int64_t(sound.size()), last = -1;
    for (int64_t w = 0; w < int64_t(sound.size()); ++w)
        if (sound[size_t(w)] >= level[size_t(w)] + shapeDb + kEndNoiseOverDb) {
            first = std::min(first, w);
            last = w + kSoundWindows - 1;
        }
    return {first, last};
}

bool GrooveNoise::UnderTheMusic(const std::vector<uint16_t> &bands, const std::vector<Run> &runs,
                                const std::vector<float> &sound, const std::vector<float> &level) const {
    const std::vector<float> &powers = StoredPowers();
    const auto [first, last] = MusicBetween(sound, level);
    const float shapeDb = ShapeDb();
    // Steady stretches are left out: converter hiss while the record is turned over lies far under
    // the groove's noise, and is no music.
    std::vector<char> steady(level.size(), 0);
    for (const Run &run : runs)
        std::fill(steady.begin() + run.first, steady.begin() + run.last + 1, 1);
    int64_t under = 0;
    for (int64_t w = std::max<int64_t>(first, 0); w <= last && w < int64_t(level.size()); ++w)
        for (int64_t s = w * kWindowSteps; s < (w + 1) * kWindowSteps && !steady[size_t(w)]; ++s) {
            if (Silent(bands, s))
                continue;
            double total = 0;
            for (int b = 0; b < kBands; ++b)
                total += powers[bands[size_t(s * kBands + b)]];
            under += Db(total) < level[size_t(w)] + shapeDb - kFarUnderNoiseDb ? 1 : 0;
        }
    return double(under) < kFarUnderSeconds * stepsPerSecond_;
}

std::vector<char> GrooveNoise::WindowsOf(const Windows &windows, const std::vector<Stretch> &stretches,
                                         std::initializer_list<Kind> kinds) {
    std::vector<char> of(windows.usable.size(), 0);
    for (const Stretch &s : stretches)
        if (std::find(kinds.begin(), kinds.end(), s.kind) != kinds.end())
            for (int64_t w = s.run.first; w <= s.run.last; ++w)
                of[size_t(w)] = windows.usable[size_t(w)];
    return of;
}

GrooveNoise::Learned GrooveNoise::Learn(const Windows &windows, const std::vector<Stretch> &stretches) const {
    // The noise is learned from the steady stretches between two sounds: the gaps between the pieces.
    // A gap muted in an editor and dithered holds the last bit's noise, not the groove's: it is learned
    // from only where every gap holds it (a clean digital source with dithered gaps). Where the side
    // has no gap (one piece, a medley, gaps muted to zero), or its gaps give no spectrum, from the
    // steady stretches wherever they lie, the grooves and hiss at its ends among them.
    const auto holds = [&](Kind kind) {
        return std::any_of(stretches.begin(), stretches.end(),
                           [&](const Stretch &s) { return s.kind == kind; });
    };
    const auto from = [&](Source source, std::initializer_list<Kind> kinds) {
        std::vector<char> of = WindowsOf(windows, stretches, kinds);
        std::vector<float> shape = FindShape(windows, of);
        return Learned{shape.empty() ? Source::None : source, std::move(of), std::move(shape)};
    };
    // Gaps that agree with one another are the side's noise rather than a lone steady stretch of music
    // louder than they (a soft passage over noise about the last bit).
    const auto agree = [&](Kind kind) {
        return std::any_of(stretches.begin(), stretches.end(),
                           [&](const Stretch &s) { return s.kind == kind && s.agreeing; });
    };
    Learned learned;
    if (holds(Kind::Gap) && (agree(Kind::Gap) || !agree(Kind::LastBitGap)))
        learned = from(Source::Gaps, {Kind::Gap});
    else if (holds(Kind::LastBitGap))
        learned = from(Source::LastBitGaps, {Kind::LastBitGap});
    if (learned.source == Source::None)
        learned = from(Source::Runs, {Kind::Gap, Kind::LastBitGap, Kind::End});
    return learned;
}

void GrooveNoise::JudgeSteps(const std::vector<uint16_t> &bands, const std::vector<float> &level,
                             const std::vector<char> &endNoise) {
    const std::vector<float> &powers = StoredPowers();
    const int64_t steps = int64_t(sounds_.size());
    // In powers: the noise's spectrum, and the figures a step is judged by.
    std::vector<double> noiseShape(kBands);
    for (int b = 0; b < kBands; ++b)
        noiseShape[size_t(b)] = std::pow(10.0, double(shape_[size_t(b)]) / 10);
    const auto power10 = [](float db) { return float(std::pow(10.0, double(db) / 10)); };
    const float standsOut = power10(kStandsOutDb), overNoise = power10(kOverNoiseDb);
    const float clearStandsOut = power10(kClearStandsOutDb), clearOverNoise = power10(kClearOverNoiseDb);
    const float quietestFigure = std::min({standsOut, overNoise, clearStandsOut, clearOverNoise});
    // The powers of the steps from kJudgedReach before the step judged to kJudgedReach after it, band
    // by band, carried along the side (0 beyond its ends, where none is read).
    static_assert(kJudgedReach == 2, "the sums below name the rows within reach");
    constexpr int kNear = 2 * kJudgedReach + 1;
    float near[kNear][kBands] = {};
    const auto load = [&](float *row, int64_t step) {
        if (step < 0 || step >= steps)
            std::fill(row, row + kBands, 0.0f);
        else
            for (int b = 0; b < kBands; ++b)
                row[b] = powers[bands[size_t(step * kBands + b)]];
    };
    for (int k = 1; k < kNear; ++k)
        load(near[k], k - 1 - kJudgedReach);
    float over[kBands], sorted[kBands];
    double judgedBy[kBands] = {};
    int64_t levelAt = -1;
    for (int64_t i = 0; i < steps; ++i) {
        std::copy(&near[1][0], &near[0][0] + kNear * kBands, &near[0][0]);
        load(near[kNear - 1], i + kJudgedReach);
        if (Silent(bands, i) || endNoise[size_t(i)])
            continue;
        if (const int64_t w = std::clamp<int64_t>(i / kWindowSteps, 0, int64_t(level.size()) - 1);
            w != levelAt) {
            levelAt = w;
            const double noise = std::pow(10.0, double(level[size_t(w)]) / 10);
            for (int b = 0; b < kBands; ++b)
                judgedBy[b] = noiseShape[size_t(b)] * noise;
        }
        // The steps within reach, and the neighbours the middle is taken from (the step itself at the
        // side's ends). Beyond the ends near holds 0, which adds nothing to the sums.
        const double before = double(std::min<int64_t>(i, kJudgedReach) + 1),
                     after = double(std::min<int64_t>(steps - 1 - i, kJudgedReach) + 1);
        const float *previous = near[i > 0 ? kJudgedReach - 1 : kJudgedReach],
                    *next = near[i + 1 < steps ? kJudgedReach + 1 : kJudgedReach];
        for (int b = 0; b < kBands; b += 2) {
            // The step with the two before it, and with the two after it: the quieter of the two, so
            // that a sound is judged from its first step to its last, no further; and no louder than
            // the middle of the step and its neighbours, so that a click of a step sounds not.
            const Doubles p0 = Widened(previous + b), p1 = Widened(near[kJudgedReach] + b),
                          p2 = Widened(next + b);
            const Doubles middle = Max(Min(p0, p1), Min(Max(p0, p1), p2));
            const Doubles judged = Min(Min((Widened(near[0] + b) + Widened(near[1] + b) + p1) / before,
                                           (p1 + Widened(near[3] + b) + Widened(near[4] + b)) / after),
                                       middle);
            Narrow(judged / Doubles{judgedBy[b], judgedBy[b + 1]}, over + b);
        }
        // Neither the level across the bands (their median) nor the top over it exceeds the loudest
        // band: under every figure, nothing sounds. The median is at least a figure where no more than
        // half the bands lie under it: music heard clearly, the most common case, needs no median.
        const float strongest = *std::max_element(std::begin(over), std::end(over));
        if (strongest < quietestFigure)
            continue;
        if (std::count_if(std::begin(over), std::end(over), [&](float v) { return v < clearOverNoise; }) <=
            kBands / 2) {
            sounds_[size_t(i)] = clear_[size_t(i)] = 1;
            continue;
        }
        std::copy(std::begin(over), std::end(over), std::begin(sorted));
        std::nth_element(std::begin(sorted), std::begin(sorted) + kBands / 2, std::end(sorted));
        const float across = sorted[kBands / 2];
        const float top = strongest / std::max(1.0f, across);
        sounds_[size_t(i)] = top >= standsOut || across >= overNoise;
        clear_[size_t(i)] = top >= clearStandsOut || across >= clearOverNoise;
    }
}

std::vector<float> GrooveNoise::FindShape(const Windows &side, const std::vector<char> &among) const {
    const std::vector<std::vector<float>> &windows = side.spectra;
    // The quietest usable windows by their power in all (music adds to the noise under it, though a
    // side whose music holds no noise may lie under the gaps' noise in some bands), quietest first.
    std::vector<std::pair<float, size_t>> quiet;
    for (size_t w = 0; w < windows.size(); ++w)
        if (among[w]) {
            double total = 0;
            for (float v : windows[w])
                total += std::pow(10.0, double(v) / 10);
            quiet.push_back({Db(total), w});
        }
    const size_t least = size_t(std::ceil(kLeastNoiseSeconds * stepsPerSecond_ / double(kWindowSteps)));
    if (quiet.size() < least)
        return {};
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
        return {};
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
    std::vector<float> shape = medianOf(members);
    members.clear();
    for (size_t w = 0; w < windows.size(); ++w)
        if (among[w] && RmsApart(Shape(windows[w]), shape) <= kSameNoiseDb)
            members.push_back(Shape(windows[w]));
    if (members.size() >= least)
        shape = medianOf(members);
    // Surface noise and hiss reach every band; a spectrum that falls far away in some is the softest
    // music of a side that holds no noise (a clean digital source), which must not be taken for it.
    if (Span(shape) > kWidestNoiseDb)
        return {};
    return shape;
}

std::vector<float> GrooveNoise::Windows::Mean(const Run &run) const {
    std::vector<float> mean(kBands, 0.0f);
    int members = 0;
    for (int64_t w = run.first; w <= run.last; ++w)
        if (usable[size_t(w)]) {
            for (int b = 0; b < kBands; ++b)
                mean[size_t(b)] += spectra[size_t(w)][size_t(b)];
            ++members;
        }
    for (float &v : mean)
        v /= float(std::max(members, 1));
    return mean;
}

float GrooveNoise::LastBitDb() {
    // The sum of a block's frames in pairs holds four values; +-1 LSB of dither in each gives it a
    // variance of about 1, spread evenly over the bins, each weighed by the window's energy.
    static const float level = [] {
        double windowPower = 0;
        for (int i = 0; i < sound_spectrum::TransformPoints; ++i) {
            const double w = 0.5 - 0.5 * std::cos(2 * 3.14159265358979323846 * (i + 0.5) /
                                                  sound_spectrum::TransformPoints);
            windowPower += w * w;
        }
        double sum = 0;
        for (int b = 0; b < kBands; ++b)
            sum += 10 * std::log10(windowPower * (sound_spectrum::Edges[b + 1] - sound_spectrum::Edges[b]));
        return float(sum / kBands);
    }();
    return level;
}

bool GrooveNoise::HoldsZero(const std::vector<uint16_t> &bands, int64_t steps) const {
    int64_t zero = 0;
    for (int64_t s = 0; s < steps; ++s)
        zero += std::all_of(bands.begin() + s * kBands, bands.begin() + (s + 1) * kBands,
                            [](uint16_t v) { return v == 0; })
                    ? 1
                    : 0;
    return double(zero) >= kZeroSeconds * stepsPerSecond_;
}

std::vector<float> GrooveNoise::SoundOver(const std::vector<float> &loudness) {
    const int64_t count = int64_t(loudness.size());
    std::vector<float> sound(size_t(count), kSilentDb), stretch;
    for (int64_t w = 0; w + kSoundWindows <= count; ++w) {
        stretch.assign(loudness.begin() + w, loudness.begin() + w + kSoundWindows);
        sound[size_t(w)] = Median(stretch);
    }
    return sound;
}

std::vector<char> GrooveNoise::BetweenSounds(const std::vector<float> &loudness,
                                             const std::vector<float> &sound) {
    const int64_t count = int64_t(loudness.size());
    // The loudest sound wholly before each window and wholly after it.
    std::vector<float> before(size_t(count), kSilentDb), after(size_t(count), kSilentDb);
    for (int64_t w = kSoundWindows; w < count; ++w)
        before[size_t(w)] = std::max(before[size_t(w - 1)], sound[size_t(w - kSoundWindows)]);
    for (int64_t w = count - 2; w >= 0; --w)
        after[size_t(w)] = std::max(after[size_t(w + 1)], sound[size_t(w + 1)]);
    std::vector<char> between(size_t(count), 0);
    for (int64_t w = 0; w < count; ++w)
        between[size_t(w)] = loudness[size_t(w)] > kSilentDb &&
                             before[size_t(w)] >= loudness[size_t(w)] + kBetweenSoundsDb &&
                             after[size_t(w)] >= loudness[size_t(w)] + kBetweenSoundsDb;
    return between;
}

void GrooveNoise::MarkMutedEdges(const std::vector<uint16_t> &bands, const std::vector<float> &level,
                                 std::vector<char> &noise) const {
    const std::vector<float> &powers = StoredPowers();
    const int64_t steps = int64_t(noise.size());
    const int64_t edge = int64_t(kMutedEdgeSeconds * stepsPerSecond_);
    const int64_t muted = int64_t(kMutedSeconds * stepsPerSecond_);
    const float shapeDb = ShapeDb();
    // The steps from..to: where their mean spectrum is the noise's at another slope and no louder than
    // a groove is over it, they hold the groove's noise alone.
    const auto mark = [&](int64_t from, int64_t to) {
        from = std::max<int64_t>(from, 0);
        to = std::min(to, steps);
        if (to - from < edge)
            return;
        std::vector<float> mean(kBands);
        double total = 0;
        for (int b = 0; b < kBands; ++b) {
            double sum = 0;
            for (int64_t s = from; s < to; ++s)
                sum += powers[bands[size_t(s * kBands + b)]];
            if (sum <= 0)
                return;
            mean[size_t(b)] = Db(sum / double(to - from));
            total += sum / double(to - from);
        }
        const int64_t w = std::clamp<int64_t>(from / kWindowSteps, 0, int64_t(level.size()) - 1);
        if (OfAnotherColour(Shape(mean)) && Db(total) <= level[size_t(w)] + shapeDb + kEndNoiseOverDb)
            std::fill(noise.begin() + from, noise.begin() + to, 1);
    };
    for (int64_t s = 0; s < steps;) {
        if (!Silent(bands, s)) {
            ++s;
            continue;
        }
        int64_t end = s;
        while (end < steps && Silent(bands, end))
            ++end;
        if (end - s >= muted && s > 0 && end < steps) {
            // Only the steps next to the zero, where nothing but what the editor left can lie.
            int64_t before = s;
            while (before > s - edge && before > 0 && !Silent(bands, before - 1))
                --before;
            int64_t after = end;
            while (after < end + edge && after < steps && !Silent(bands, after))
                ++after;
            mark(before, s);
            mark(end, after);
        }
        s = end;
    }
}

std::vector<char> GrooveNoise::EndNoise(const Windows &side, const std::vector<Run> &runs,
                                        const std::vector<float> &sound, const std::vector<float> &level,
                                        int64_t steps) const {
    const std::vector<std::vector<float>> &windows = side.spectra;
    const std::vector<char> &usable = side.usable;
    // The side's ends: before the first stretch whose sound rises well over the noise, and after the
    // last.
    const auto [first, last] = MusicBetween(sound, level);
    // Its loudness in all, as the music's is judged: grooves of another colour lie as far over the noise
    // in some bands as under it in others.
    const float shapeDb = ShapeDb();
    std::vector<char> noise(size_t(steps), 0);
    for (const Run &run : runs) {
        if (run.last >= first && run.first <= last)
            continue;
        int64_t like = 0, members = 0;
        for (int64_t w = run.first; w <= run.last; ++w)
            if (usable[size_t(w)]) {
                const std::vector<float> shape = Shape(windows[size_t(w)]);
                ++members;
                like += OfAnotherColour(shape) &&
                                side.loudness[size_t(w)] <= level[size_t(w)] + shapeDb + kEndNoiseOverDb
                            ? 1
                            : 0;
            }
        if (2 * like >= members)
            std::fill(noise.begin() + run.first * kWindowSteps,
                      noise.begin() + std::min(steps, (run.last + 1) * kWindowSteps), 1);
    }
    return noise;
}

bool GrooveNoise::OfAnotherColour(const std::vector<float> &shape) const {
    // Noise of another colour (white hiss or dither over pink gaps, a groove cut otherwise) differs
    // from the noise's spectrum by a slope of so many dB an octave; music by peaks in some bands.
    std::vector<float> apart(kBands);
    for (int b = 0; b < kBands; ++b)
        apart[size_t(b)] = shape[size_t(b)] - shape_[size_t(b)];
    return OffCurve(apart, 1) <= kColourDb;
}

std::vector<GrooveNoise::Run> GrooveNoise::SteadyRuns(const Windows &side) {
    const std::vector<std::vector<float>> &windows = side.spectra;
    const std::vector<char> &usable = side.usable;
    std::vector<Run> runs;
    Run run;
    std::vector<float> last;
    float low = 0, high = 0;
    int64_t members = 0;
    const auto close = [&] {
        if (members >= kLeastRunWindows)
            runs.push_back(run);
        members = 0;
    };
    for (int64_t w = 0; w < int64_t(windows.size()); ++w) {
        if (!usable[size_t(w)]) {
            // One window may lie between two of a run (a thump's tail, a loud click).
            if (members > 0 && w - run.last > 1)
                close();
            continue;
        }
        const std::vector<float> shape = Shape(windows[size_t(w)]);
        const float level = windows[size_t(w)][0] - shape[0];
        if (members > 0 && RmsApart(shape, last) <= kSameNoiseDb &&
            std::max(high, level) - std::min(low, level) <= kRunLevelDb) {
            run.last = w;
            low = std::min(low, level);
            high = std::max(high, level);
            ++members;
        } else {
            close();
            run = {w, w};
            low = high = level;
            members = 1;
        }
        last = shape;
    }
    close();
    return runs;
}

float GrooveNoise::Distance(const std::vector<float> &window) const {
    return RmsApart(Shape(window), shape_);
}

std::vector<float> GrooveNoise::FollowLevel(const Windows &side, const std::vector<char> &learnFrom) const {
    const std::vector<std::vector<float>> &windows = side.spectra;
    const std::vector<char> &usable = side.usable;
    constexpr float kNone = std::numeric_limits<float>::infinity();
    std::vector<float> gain(windows.size(), kNone);
    std::vector<float> gains;
    for (size_t w = 0; w < windows.size(); ++w)
        if (usable[w] && Distance(windows[w]) <= kSameNoiseDb) {
            float g = 0;
            for (int b = 0; b < kBands; ++b)
                g += (windows[w][size_t(b)] - shape_[size_t(b)]) / float(kBands);
            gain[w] = g;
            // The usual level is the gaps': hiss or a groove of the same colour at the side's ends,
            // however long, does not move it.
            if (learnFrom[w])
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
