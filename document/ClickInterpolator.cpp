#include "document/ClickInterpolator.h"

#include "audio/InputFileReader.h"
#include "dsp/PredictionKernels.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

namespace {
// Lengths 222 .. 227 come from width code 300, which older sessions gave the strongest long clicks:
// their gap stays 399 frames wide.
constexpr int WideHalfWidth = 200;
// Codes up to this keep the gap of their repair length; above it the gap grows one frame per code
// step on each side.
constexpr int32_t LastScaledCode = 319;
constexpr int LastScaledHalfWidth = 43;
// A whisper of white noise in the fitted spectrum keeps the model stable on silence and pure tones.
constexpr double WhiteNoiseFloor = 1e-7;
// How many prediction-error powers per gap frame a whole-gap repair must remove to be written.
constexpr double kWorthFactor = 2.0;
// How many times its expected miss a repair must change the sound by to be written.
constexpr double kMissFactor = 3.0;
// Gaps up to this many frames look for the span of the disturbance inside them; longer ones are
// filled whole.
constexpr int kSpanSearch = 24;
// What treating one more frame as missing costs, in prediction-error powers.
constexpr double kFrameCost = 5.0;
// Context frames fitted on each side at the least and per gap frame.
constexpr int kContext = 600;
constexpr double kContextPerGap = 2.0;
// What a found correction's evidence must show to be written (see IsClick), fitted on real music,
// orchestral and drum-machine, clean and with seeded clicks: no correction at all on the clean music,
// three quarters of the detections of real clicks kept. The error peak over the music's own error
// around it, the share of the error near the gap that lies inside it, and the peak in sample units.
constexpr float kClickPeak = 32.0f;
constexpr float kClickConcentration = 0.95f;
constexpr float kClickLevel = 32.0f;
// Music moves both channels together: a drum hit or an attack raises the error of both. A short
// disturbance of one channel whose other channel stays near the music's own error (its peak ratio at
// least kLoneBalance times the other's) is written from a lower peak and concentration on, as long
// as the music after it goes on as before it: a sound panned to one side rises and stays.
constexpr float kLoneBalance = 8.0f;
constexpr float kLonePeak = 20.0f;
constexpr float kLoneConcentration = 0.8f;
constexpr float kLoneRise = 1.15f;
// A gap longer than kSpanSearch frames is filled whole: it needs a peak this far out of the music, and
// the music's error after it may be at most this many times the error before it (an attack leaves a
// new sound the model of what came before cannot predict; a click leaves the music as it was).
constexpr float kLongPeak = 128.0f;
constexpr float kLongConcentration = 0.95f;
constexpr float kLongRise = 1.25f;
// The error just past a long gap's reach may stand at most this many times above the music's own
// before it: higher, the disturbance goes on past the gap (the slow end of a scratch, the ring of a
// damped click), and a fill of its start, fitted to the rest of it, misses by more than it removes.
constexpr float kLongTail = 8.0f;
// The frames after a long gap whose prediction error, once it is filled, must stay within this many
// times the music's own for the gap to hold the whole disturbance.
constexpr int kRunOnReach = 64;
constexpr double kRunOnFactor = 15.0;
// A ring is looked for in gaps of at least kRingMinGap frames, from the first frame of the disturbance
// a whole-gap fill leaves that reaches this share of its peak; it costs as many error powers as
// this many frames.
constexpr int kRingMinGap = 8;
// Longer gaps hold scratches, whose thump and crackle no single ring explains.
constexpr int kRingMaxGap = 96;
// Where the best fill already leaves no more than this many error powers per frame it reaches, the
// disturbance is explained and no ring is looked for.
constexpr double kRingWorth = 2.0;
constexpr double kRingOnsetShare = 0.3;
// The share of the ring's energy its oscillation must hold, and the share of a whole-gap fill's
// leftover it may leave unexplained.
constexpr double kRingShare = 0.5;
constexpr double kRingUnexplained = 0.5;
constexpr double kRingValues = 6.0;
// The frequencies searched (radians per frame: about 0.8 to 13 kHz at 44.1 kHz) and their step.
constexpr double kRingLowest = 0.12;
constexpr double kRingHighest = 1.9;
constexpr double kRingStep = 1.15;
// The frames before a gap that the evidence's short model is fitted to.
constexpr int kEvidenceFit = 1024;

int HalfWidth(int length, int32_t code) {
    if (length >= 222 && length <= 227)
        return WideHalfWidth;
    if (code > LastScaledCode)
        return LastScaledHalfWidth + (code - LastScaledCode);
    return length / 6 + 3;
}

int LengthOfCode(int32_t code) {
    return ((code * 3) >> 3) * 2 + 2;
}
} // namespace

ClickInterpolator::ClickInterpolator(InputFileReader &reader) : reader_(reader) {}

void ClickInterpolator::Setup(int rate) {
    rate_ = rate > 0 ? rate : 44100;
    const bool small = rate <= 48000;
    n_ = small ? 512 : 1024;
    m_ = small ? 200 : 400;
    model_.assign(MaxOrder + 1, 0.0);
    correlation_.assign(MaxOrder + 1, 0.0);
    levinson_.assign(MaxOrder + 1, 0.0);
}

int32_t ClickInterpolator::ClampWidth(int32_t width) {
    if (width < 0 || (width & Click::WidthCodeMask) <= MaxWidthCode)
        return width;
    return (width & ~Click::WidthCodeMask) | MaxWidthCode;
}

void ClickInterpolator::GetWrittenFrames(const Click &click, int &first, int &last) {
    const int a = click.GetRepairLength();
    if (a <= 0) {
        first = 0;
        last = -1;
    } else if (a <= ShortRepairLimit) {
        first = -a + 2;
        last = a - 1;
    } else {
        const int hw = HalfWidth(a, click.GetWidthCode());
        first = -hw;
        last = hw - 2;
    }
}

int32_t ClickInterpolator::CodeForSpan(int32_t span) {
    if (span < 292)
        return std::max(span, 0);
    // The gap must reach a frame before the first and past the last frame of the span.
    const int need = span / 4 - span / 8 + 3;
    if (need <= LengthOfCode(292) / 6 + 3)
        return 292;
    // Codes 295 .. 301 are the wide gap of old sessions: skipped.
    for (int32_t code = 302; code <= LastScaledCode; ++code)
        if (LengthOfCode(code) / 6 + 3 >= need)
            return code;
    return std::min<int32_t>(MaxWidthCode, need - LastScaledHalfWidth + LastScaledCode);
}

void ClickInterpolator::ModelSize(int gap, int &order, int &context) {
    order = std::min(MaxOrder, 3 * gap + 10);
    context = std::max(kContext, int(kContextPerGap * gap));
}

bool ClickInterpolator::Repair(const Click &click) {
    failed_ = false;
    written_ = false;
    if (n_ == 0 || click.IsTrackMarker())
        return false;
    const WaveFormat &format = reader_.GetFormat();
    const int channels = format.channels;
    if (channels < 1 || channels > 2 || format.bytesPerFrame <= 0)
        return false;
    int first = 0, last = -1;
    GetWrittenFrames(click, first, last);
    const int gap = last - first + 1;
    if (gap <= 0)
        return false;
    int order = 0, context = 0;
    ModelSize(gap, order, context);

    const int64_t origin = reader_.GetDataStart();
    const int64_t totalFrames = (reader_.GetDataEnd() - origin) / format.bytesPerFrame;
    if (click.position < origin)
        return false;
    const int64_t frame = (click.position - origin) / 4;
    const int64_t gapStart = frame + first;
    const int64_t gapEnd = frame + last;
    const int64_t windowStart = std::max<int64_t>(gapStart - context, 0);
    const int64_t windowEnd = std::min<int64_t>(gapEnd + context, totalFrames - 1);
    // The model needs its order of known frames on both sides of the gap.
    if (gapStart - windowStart < order || windowEnd - gapEnd < order)
        return false;
    // A found correction also reads what its evidence is measured on.
    const bool found = click.type != ClickTypeUser;
    const int reach = found ? EvidenceReach() : 0;
    const int64_t readStart = std::min(windowStart, std::max<int64_t>(gapStart - reach, 0));
    const int64_t readEnd = std::max(windowEnd, std::min<int64_t>(gapEnd + reach, totalFrames - 1));
    const int readFrames = int(readEnd - readStart + 1);
    const int frames = int(windowEnd - windowStart + 1);
    const int shift = int(windowStart - readStart);
    const int64_t offset = origin + int64_t(format.bytesPerFrame) * readStart;
    const int count = readFrames * channels;
    if (!reader_.ReadWorkSamples(offset, int64_t(format.bytesPerFrame) * readFrames, buffer_, true) ||
        buffer_.GetCount() < count) {
        failed_ = true;
        return false;
    }
    values_.resize(size_t(count));
    buffer_.GetIntSamples(values_.data(), count);

    const int flags = click.GetChannelFlags();
    // A found correction is written only where the sound around it says click rather than music.
    bool ringOnly = false;
    if (found) {
        const Evidence evidence =
            MeasureEvidence(values_.data(), channels, readFrames, int(gapStart - readStart),
                            int(gapEnd - readStart), flags, rate_);
        if (!IsClick(evidence, gap)) {
            if (!MayRing(evidence, gap))
                return true;
            ringOnly = true;
        }
    }
    const int u0 = int(gapStart - windowStart);
    const int u1 = int(gapEnd - windowStart);
    const double minimum = buffer_.GetMinimum(), maximum = buffer_.GetMaximum();
    // A ring that outlasts the found gap may be taken out up to where it dies away, within the extent
    // that undo and editing restore and a ring's longest span, with the model's reach after it.
    const int limit =
        std::min({u0 + std::max(kRingMaxGap, gap) - 1,
                  int(frame - windowStart + click.GetHalfExtent() / 4) - 1, frames - 1 - 2 * order});
    int end = u1;
    bool changed = false;
    for (int c = 0; c < channels; ++c) {
        // One channel's flags name the channel to leave alone; a mono recording has only its one.
        if (channels == 2 &&
            ((c == 0 && (flags & Click::RightChannelOnly)) || (c == 1 && (flags & Click::LeftChannelOnly))))
            continue;
        channel_.resize(size_t(frames));
        for (int i = 0; i < frames; ++i)
            channel_[size_t(i)] = values_[size_t(i + shift) * channels + c];
        original_.assign(channel_.begin(), channel_.end());
        // A correction marked by hand is always written whole; a found one writes the part of its gap
        // that the music does not explain, or nothing.
        int last = u1;
        if (!found ? !InterpolateGap(channel_, u0, u1, order, context)
                   : !FillDisturbance(u0, last, order, context, ringOnly, std::max(limit, u1)))
            continue;
        end = std::max(end, last);
        for (int i = u0; i <= last; ++i) {
            const int value = int(std::lround(std::clamp(channel_[size_t(i)], minimum, maximum)));
            const size_t k = size_t(i + shift) * channels + c;
            if (value != values_[k]) {
                buffer_.SetSample(int(k), value);
                changed = true;
            }
        }
    }
    if (!changed)
        return true;
    // Only the gap (with a ring's stretch) goes back: the untouched samples around it keep their
    // bytes whatever the format.
    const int g0 = u0 + shift, span = end - u0 + 1;
    patch_.CopyFormatFrom(buffer_, 0);
    patch_.Reserve(buffer_.GetOrigin() + uint64_t(g0) * format.bytesPerFrame,
                   uint64_t(span) * format.bytesPerFrame, true);
    buffer_.CopySamplesTo(patch_, g0 * channels, span * channels, 0);
    patch_.SetFileCount(span * channels);
    failed_ = reader_.WriteBackSamples(patch_) == 0;
    written_ = !failed_;
    return !failed_;
}

int ClickInterpolator::EvidenceReach() const {
    return kEvidenceFit + std::max(rate_ / 40, 64) + MaxOrder;
}

// Whether the evidence says click strongly enough for a gap of this many frames to be written.
bool ClickInterpolator::IsClick(const Evidence &evidence, int gap) {
    if (!evidence.measured)
        return false;
    if (evidence.level < kClickLevel)
        return false;
    const float rise = evidence.onset / std::max(evidence.peak, 1e-6f);
    const bool lone =
        evidence.single && evidence.balance >= kLoneBalance && gap <= kSpanSearch && rise <= kLoneRise;
    if (lone ? evidence.peak < kLonePeak || evidence.concentration < kLoneConcentration
             : evidence.peak < kClickPeak || evidence.concentration < kClickConcentration)
        return false;
    // A long fill replaces music: it is written only for a disturbance that stands far out of the
    // music, holds nearly all of the error around it, and after which the music goes on as before.
    if (gap > kSpanSearch && (evidence.peak < kLongPeak || evidence.concentration < kLongConcentration ||
                              rise > kLongRise || evidence.tail > kLongTail))
        return false;
    return true;
}

// The ring of a damped click raises the error past a gap that holds only its start, and its sharp
// onset the rise, so IsClick's long-gap test declines it; taking the fitted ring out keeps the music
// under it, and the ring's own fit (SubtractRing) is the test instead.
bool ClickInterpolator::MayRing(const Evidence &evidence, int gap) {
    if (!evidence.measured || gap <= kSpanSearch || gap > kRingMaxGap || evidence.level < kClickLevel)
        return false;
    return evidence.peak >= kClickPeak && evidence.concentration >= kLongConcentration;
}

// Whether the filled-in gap of channel_ explains the sound better than the original (original_) by
// more than chance: music with a little noise loses about one prediction-error power per gap frame to
// any fit, so a channel whose original is not clearly worse than that keeps its samples. A faint
// click or a detection in the music costs more to interpolate than it removes.
bool ClickInterpolator::Improves(int first, int last, int order) {
    const int size = int(channel_.size());
    const double before = ErrorSum(original_, first, last + order, order);
    const double after = ErrorSum(channel_, first, last + order, order);
    // The error power of the context on both sides, where the prediction does not reach into the gap.
    const int count = std::max(first - order, 0) + std::max(size - (last + order + 1), 0);
    if (count == 0)
        return true;
    const double noise = (ErrorSum(original_, order, first - 1, order) +
                          ErrorSum(original_, last + order + 1, size - 1, order)) /
                         count;
    const int gap = last - first + 1;
    if (before - after <= kWorthFactor * noise * gap)
        return false;
    // Silence around the gap: no model was solved, and any click in it is worth removing.
    const int band = std::min(order, gap - 1);
    if (noise <= 0 || factor_.size() < size_t(gap) * size_t(band + 1))
        return true;
    // The filled-in values miss the true ones by about the model's error power times the trace of the
    // inverse of its banded matrix; a change not clearly larger than that miss is the music's own
    // sound, and writing it would only trade one error for another.
    return Change(first, last) > kMissFactor * noise * InverseTrace(gap, band);
}

// The trace of R^-1 from the banded Cholesky factor that FactorBanded left: the squared norm of L^-1,
// column by column.
double ClickInterpolator::InverseTrace(int size, int band) {
    const int width = band + 1;
    const auto at = [&](int i, int j) { return factor_[size_t(i) * width + (i - j)]; };
    std::vector<double> &y = column_;
    y.resize(size_t(size));
    double trace = 0;
    for (int j = 0; j < size; ++j) {
        y[size_t(j)] = 1.0 / at(j, j);
        trace += y[size_t(j)] * y[size_t(j)];
        for (int k = j + 1; k < size; ++k) {
            double s = 0;
            for (int m = std::max(j, k - band); m < k; ++m)
                s += at(k, m) * y[size_t(m)];
            y[size_t(k)] = -s / at(k, k);
            trace += y[size_t(k)] * y[size_t(k)];
        }
    }
    return trace;
}

// The disturbance inside a found gap. The detector draws a short gap around what it saw, often a few
// frames wider than the click, and every frame treated as missing costs the music's own detail.
// Each span of the gap is filled in from the model, and the one whose filled-in sound leaves the
// least prediction error, counting kFrameCost error powers for every frame it replaces, is written;
// leaving the gap as it was is a candidate too, so a detection in the music changes nothing.
// (Treating one more frame of clean music as missing lowers its error by about one error power.)
// A long gap is filled whole when that clearly improves it: its spans trade too much music for
// what they remove.
bool ClickInterpolator::FillDisturbance(int first, int &last, int order, int context, bool ringOnly,
                                        int limit) {
    const int gap = last - first + 1;
    order = std::clamp(order, 1, MaxOrder);
    if (gap <= 0 || first < order || last + order >= int(channel_.size()))
        return false;
    if (!FitModel(channel_, first, last, order, context)) {
        // Silence all round: the gap is silent too.
        std::fill(channel_.begin() + first, channel_.begin() + last + 1, 0.0);
        return true;
    }
    if (!FactorBanded(gap, std::min(order, gap - 1)))
        return false;
    const double noise = NoisePower(first, last, order, context);
    const int through = last + order;
    if (ringOnly) {
        const double as = ErrorSum(original_, first, through, order);
        if (as > kRingWorth * noise * (through - first + 1)) {
            const double ring = SubtractRing(first, last, order, noise);
            if (StretchRing(first, last, order, context, limit) ||
                (ring < as && !RunsOn(first, last, order, context)))
                return true;
        }
        std::copy(original_.begin() + first, original_.begin() + last + 1, channel_.begin() + first);
        return false;
    }
    if (gap > kSpanSearch) {
        // The model's own error power underrates how far a long fill misses loud music: it must also
        // change the sound by clearly more than filling as many known frames beside the gap misses.
        misses_.assign(size_t(gap) + 1, -1.0);
        probe_.resize(size_t(gap));
        const bool fills = FillSpan(channel_, first, last, order) && !RunsOn(first, last, order, context) &&
                           Improves(first, last, order) &&
                           Change(first, last) > kMissFactor * Miss(first, last, gap, order);
        const double fillCost = fills ? ErrorSum(channel_, first, through, order) + kFrameCost * noise * gap
                                      : ErrorSum(original_, first, through, order);
        const std::vector<double> filled(channel_.begin() + first, channel_.begin() + last + 1);
        // A damped click taken out keeps the music under it, where a fill has to guess it.
        if (fillCost > kRingWorth * noise * (through - first + 1)) {
            const double ring = SubtractRing(first, last, order, noise);
            if (StretchRing(first, last, order, context, limit) ||
                (ring < fillCost && !RunsOn(first, last, order, context)))
                return true;
        }
        if (fills) {
            std::copy(filled.begin(), filled.end(), channel_.begin() + first);
            return true;
        }
        std::copy(original_.begin() + first, original_.begin() + last + 1, channel_.begin() + first);
        return false;
    }
    misses_.assign(size_t(gap) + 1, -1.0);
    probe_.resize(size_t(gap));
    double best = ErrorSum(original_, first, through, order);
    // A span's cost is at least its frames' price plus the errors its fill cannot reach (those before
    // it and those past the model's reach after it): spans that cannot beat the best so far are not
    // filled. The bound is taken a hair low so that rounding never drops a span that would win.
    const int reach = std::min(through, int(channel_.size()) - 1);
    errorsBefore_.assign(size_t(reach - first + 2), 0.0);
    const double *e = Errors(original_, first, reach + 1, order);
    for (int t = first; t <= reach; ++t)
        errorsBefore_[size_t(t - first + 1)] = errorsBefore_[size_t(t - first)] + e[t - first] * e[t - first];
    const auto untouched = [&](int i, int j) {
        const int after = std::min(j + order + 1, reach + 1);
        return errorsBefore_[size_t(i - first)] +
               (errorsBefore_.back() - errorsBefore_[size_t(after - first)]);
    };
    int bestFirst = 0, bestLast = -1;
    for (int i = first; i <= last; ++i)
        for (int j = i; j <= last; ++j) {
            if ((untouched(i, j) + kFrameCost * noise * (j - i + 1)) * (1 - 1e-9) >= best)
                continue;
            std::copy(original_.begin() + first, original_.begin() + last + 1, channel_.begin() + first);
            if (!FillSpan(channel_, i, j, order))
                continue;
            const double cost = ErrorSum(channel_, first, through, order) + kFrameCost * noise * (j - i + 1);
            if (cost < best && Change(i, j) > kMissFactor * Miss(first, last, j - i + 1, order)) {
                best = cost;
                bestFirst = i;
                bestLast = j;
            }
        }
    std::copy(original_.begin() + first, original_.begin() + last + 1, channel_.begin() + first);
    if (best > kRingWorth * noise * (through - first + 1)) {
        const double ring = SubtractRing(first, last, order, noise);
        if (StretchRing(first, last, order, context, limit) || ring < best)
            return true;
    }
    std::copy(original_.begin() + first, original_.begin() + last + 1, channel_.begin() + first);
    return bestLast >= bestFirst && FillSpan(channel_, bestFirst, bestLast, order);
}

// A damped click is a sharp onset followed by a decaying oscillation. Filling its frames in from the
// music around them loses the music under it; fitting the oscillation itself and taking it out keeps
// it. The ring starts where the disturbance a whole-gap fill leaves first reaches a share of its peak;
// its frequency and decay are searched on a coarse grid, then finer around the best, and for each its
// amplitudes, with the two onset frames free, are fitted by least squares to the original's
// prediction error. Leaves channel_'s gap holding the original less the ring and returns the cost
// (error plus kFrameCost error powers per fitted value), or returns infinity when no ring fits.
double ClickInterpolator::SubtractRing(int first, int last, int order, double noise) {
    constexpr double none = std::numeric_limits<double>::infinity();
    const int gap = last - first + 1;
    ringOnset_ = -1;
    if (gap < kRingMinGap || gap > kRingMaxGap)
        return none;
    std::copy(original_.begin() + first, original_.begin() + last + 1, channel_.begin() + first);
    if (!FillSpan(channel_, first, last, order))
        return none;
    ring_.resize(size_t(gap));
    double peak = 0;
    for (int i = 0; i < gap; ++i) {
        ring_[size_t(i)] = original_[size_t(first + i)] - channel_[size_t(first + i)];
        peak = std::max(peak, std::fabs(ring_[size_t(i)]));
    }
    std::copy(original_.begin() + first, original_.begin() + last + 1, channel_.begin() + first);
    if (peak <= 0)
        return none;
    int onset = 0;
    while (std::fabs(ring_[size_t(onset)]) < kRingOnsetShare * peak)
        ++onset;
    if (gap - onset < kRingMinGap)
        return none;
    // The target: the original's prediction errors over the gap and the model's reach after it.
    const int n = gap + order;
    const double *e = Errors(original_, first, first + n, order);
    target_.assign(e, e + n);
    double bestResidual = none, bestDecay = 0, bestOmega = 0, amounts[4] = {}, trial[4];
    int bestOnset = -1;
    const auto tryRing = [&](int start, double rate, double frequency) {
        if (start < 0 || gap - start < kRingMinGap || frequency >= std::numbers::pi)
            return;
        const double residual = RingResidual(first, last, order, start, rate, frequency, trial);
        if (residual < bestResidual) {
            bestResidual = residual;
            bestDecay = rate;
            bestOmega = frequency;
            bestOnset = start;
            std::copy(trial, trial + 4, amounts);
        }
    };
    // A coarse search over the frequencies and decays a groove's ring has, from the onset found,
    // then finer ones around the best, the onset a frame either way too. (A two-pole fit to the fill's
    // leftover missed the frequency by too much for a local search alone.)
    for (double frequency = kRingLowest; frequency < kRingHighest; frequency *= kRingStep)
        for (const double rate : {0.65, 0.85, 0.94})
            tryRing(onset, rate, frequency);
    if (bestOnset < 0)
        return none;
    const double coarseDecay = bestDecay, coarseOmega = bestOmega;
    for (const int shift : {-1, 0, 1})
        for (const double w : {0.96, 0.98, 1.0, 1.02, 1.04})
            for (const double d : {0.8, 1.0, 1.25})
                tryRing(onset + shift, std::pow(coarseDecay, d), coarseOmega * w);
    const double fineDecay = bestDecay, fineOmega = bestOmega;
    const int fineOnset = bestOnset;
    for (const double w : {0.99, 1.0, 1.01})
        for (const double d : {0.92, 1.0, 1.08})
            tryRing(fineOnset, std::pow(fineDecay, d), fineOmega * w);
    if (bestOnset < 0)
        return none;
    ringOnset_ = bestOnset;
    ringDecay_ = bestDecay;
    ringOmega_ = bestOmega;
    ringAmplitude_ = std::hypot(amounts[0], amounts[1]);
    // What is taken out must be a ring, not an impulse's few frames with the music after them, and
    // must explain most of what a fill would take out: in loud music a ring fitted to the prediction
    // error alone can follow the music's own unpredictable part.
    double oscillation = 0, whole = 0, left = 0, leftover = 0;
    for (int i = 0; i < gap; ++i) {
        const int k = i - bestOnset;
        double ring = 0;
        if (k >= 0) {
            ring = std::pow(bestDecay, k) *
                   (amounts[0] * std::cos(bestOmega * k) + amounts[1] * std::sin(bestOmega * k));
            oscillation += ring * ring;
            if (k == 0)
                ring += amounts[2];
            else if (k == 1)
                ring += amounts[3];
        }
        whole += ring * ring;
        left += (ring_[size_t(i)] - ring) * (ring_[size_t(i)] - ring);
        leftover += ring_[size_t(i)] * ring_[size_t(i)];
        channel_[size_t(first + i)] = original_[size_t(first + i)] - ring;
    }
    // A long gap's whole fill misses the music under the click too, so its leftover is a loose
    // estimate of the ring: a ring that leaves no more error than the music's own explains the gap.
    const double remaining = ErrorSum(channel_, first, last + order, order);
    const bool explained = remaining <= kRingWorth * noise * (last + order - first + 1);
    if (oscillation < kRingShare * whole || (left > kRingUnexplained * leftover && !explained)) {
        std::copy(original_.begin() + first, original_.begin() + last + 1, channel_.begin() + first);
        return none;
    }
    return remaining + kFrameCost * noise * kRingValues;
}

// The frame where the last ring fitted dies away: where its prediction error (its amplitude times the
// error filter's gain at its frequency) falls under the music's own.
int ClickInterpolator::RingEnd(int first, int order, double noise) const {
    if (ringOnset_ < 0 || noise <= 0 || ringDecay_ <= 0 || ringDecay_ >= 1)
        return first + std::max(ringOnset_, 0);
    double re = 0, im = 0;
    for (int j = 0; j <= order; ++j) {
        re += model_[size_t(j)] * std::cos(ringOmega_ * j);
        im -= model_[size_t(j)] * std::sin(ringOmega_ * j);
    }
    const double start = ringAmplitude_ * std::hypot(re, im), floor = std::sqrt(noise);
    if (start <= floor)
        return first + ringOnset_;
    return first + ringOnset_ + int(std::min(std::ceil(std::log(floor / start) / std::log(ringDecay_)), 1e6));
}

// A damped click's ring often outlasts the gap the scan drew around its onset: the rest of it stays
// in, and a fit of the start alone is drawn towards the music. Where the ring SubtractRing last fitted
// goes on past the gap, the gap is stretched to where it dies away (at most to limit), the model is
// refitted around the longer span and the ring fitted again on it; the stretched span is taken when
// the ring explains it and the music after it goes on as before. Leaves channel_ and last holding the
// stretched repair and returns true, or leaves the state of the gap as it was and returns false.
bool ClickInterpolator::StretchRing(int first, int &last, int order, int context, int limit) {
    if (ringOnset_ < 0)
        return false;
    const int span = std::min(RingEnd(first, order, NoisePower(first, last, order, context)), limit);
    if (span <= last)
        return false;
    // The state of the found gap, to go back to.
    const std::vector<double> kept(channel_.begin() + first, channel_.begin() + last + 1);
    std::copy(original_.begin() + first, original_.begin() + last + 1, channel_.begin() + first);
    bool taken = false;
    if (FitModel(channel_, first, span, order, context) &&
        FactorBanded(span - first + 1, std::min(order, span - first))) {
        const double noise = NoisePower(first, span, order, context);
        const double as = ErrorSum(original_, first, span + order, order);
        taken = as > kRingWorth * noise * (span + order - first + 1) &&
                SubtractRing(first, span, order, noise) < as && !RunsOn(first, span, order, context);
    }
    if (taken) {
        last = span;
        return true;
    }
    std::copy(original_.begin() + first, original_.begin() + span + 1, channel_.begin() + first);
    FitModel(channel_, first, last, order, context);
    FactorBanded(last - first + 1, std::min(order, last - first));
    std::copy(kept.begin(), kept.end(), channel_.begin() + first);
    return false;
}

// The least-squares amplitudes of a ring from onset (relative to first) with the given decay per
// frame and frequency, and of its two onset frames, fitted to target_; returns the error left.
double ClickInterpolator::RingResidual(int first, int last, int order, int onset, double decay, double omega,
                                       double *amounts) {
    const int gap = last - first + 1, length = gap - onset, n = length + order;
    // Each column with order zeros before it, through the error filter.
    const int stride = order + n;
    columns_.assign(size_t(2 * stride), 0.0);
    filtered_.resize(size_t(4 * n));
    // decay^k (cos, sin)(omega k) by turning a phasor: over a gap's few hundred frames it drifts by
    // no more than rounding.
    const double turnRe = decay * std::cos(omega), turnIm = decay * std::sin(omega);
    double re = 1, im = 0;
    for (int k = 0; k < length; ++k) {
        columns_[size_t(order + k)] = re;
        columns_[size_t(stride + order + k)] = im;
        const double next = re * turnRe - im * turnIm;
        im = re * turnIm + im * turnRe;
        re = next;
    }
    const double *b = model_.data();
    ErrorFilter(columns_.data() + order, b, order, n, filtered_.data());
    ErrorFilter(columns_.data() + stride + order, b, order, n, filtered_.data() + n);
    // A single frame's column is the filter itself, ending where the gap's reach ends.
    for (int j = 0; j < n; ++j) {
        filtered_[size_t(2 * n + j)] = j <= order ? b[j] : 0.0;
        filtered_[size_t(3 * n + j)] = j >= 1 && j - 1 <= order && 1 < length ? b[j - 1] : 0.0;
    }
    const double *y = target_.data() + onset;
    double g[4][4] = {}, h[4] = {}, energy = 0;
    for (int j = 0; j < n; ++j) {
        const double v[4] = {filtered_[size_t(j)], filtered_[size_t(n + j)], filtered_[size_t(2 * n + j)],
                             filtered_[size_t(3 * n + j)]};
        for (int r = 0; r < 4; ++r) {
            h[r] += v[r] * y[j];
            for (int c = 0; c <= r; ++c)
                g[r][c] += v[r] * v[c];
        }
        energy += y[j] * y[j];
    }
    // Cholesky with a whisper of ridge for the columns a short ring leaves nearly alike.
    double l[4][4] = {};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c <= r; ++c) {
            double s = g[r][c] + (r == c ? 1e-9 * (g[r][r] + 1e-12) : 0.0);
            for (int k = 0; k < c; ++k)
                s -= l[r][k] * l[c][k];
            if (r == c) {
                if (s <= 0)
                    return std::numeric_limits<double>::infinity();
                l[r][r] = std::sqrt(s);
            } else {
                l[r][c] = s / l[c][c];
            }
        }
    double z[4];
    for (int r = 0; r < 4; ++r) {
        double s = h[r];
        for (int k = 0; k < r; ++k)
            s -= l[r][k] * z[k];
        z[r] = s / l[r][r];
    }
    for (int r = 3; r >= 0; --r) {
        double s = z[r];
        for (int k = r + 1; k < 4; ++k)
            s -= l[k][r] * amounts[k];
        amounts[r] = s / l[r][r];
    }
    double explained = 0;
    for (int r = 0; r < 4; ++r)
        explained += z[r] * z[r];
    // Only the ring's frames are fitted: the errors before its onset stay as they are.
    double before = 0;
    for (int j = 0; j < onset; ++j)
        before += target_[size_t(j)] * target_[size_t(j)];
    return before + energy - explained;
}

// Whether the disturbance goes on past the end of a long gap just filled: filling only its start fits
// the model to the rest of it, and what is written then follows neither the music nor the click. The
// filled sound's errors after the gap show it; music would carry on from a good fill as predicted.
bool ClickInterpolator::RunsOn(int first, int last, int order, int context) {
    const double noise = NoisePower(first, last, order, context);
    const int size = int(channel_.size());
    double largest = 0;
    const int end = std::min(last + 1 + kRunOnReach, size);
    const double *e = Errors(channel_, last + 1, end, order);
    for (int t = 0; t < end - (last + 1); ++t)
        largest = std::max(largest, std::fabs(e[t]));
    return largest * largest > kRunOnFactor * kRunOnFactor * noise;
}

double ClickInterpolator::Change(int first, int last) const {
    double change = 0;
    for (int t = first; t <= last; ++t)
        change += (channel_[size_t(t)] - original_[size_t(t)]) * (channel_[size_t(t)] - original_[size_t(t)]);
    return change;
}

// How far the model misses a span of n frames of this music: the error of filling in n known frames
// just before and just after the gap, where the answer is known. The model's own error power
// underrates it where the music swells or changes within the span.
double ClickInterpolator::Miss(int first, int last, int n, int order) {
    double &miss = misses_[size_t(n)];
    if (miss >= 0)
        return miss;
    double sum = 0;
    int tries = 0;
    for (const int at : {first - order - n - 1, last + order + 2}) {
        if (at - order < 0 || at + n + order >= int(channel_.size()))
            continue;
        std::copy(original_.begin() + at, original_.begin() + at + n, probe_.begin());
        // channel_ outside the gap holds the original.
        if (FillSpan(channel_, at, at + n - 1, order)) {
            for (int k = 0; k < n; ++k)
                sum += (channel_[size_t(at + k)] - probe_[size_t(k)]) *
                       (channel_[size_t(at + k)] - probe_[size_t(k)]);
            ++tries;
        }
        std::copy(probe_.begin(), probe_.begin() + n, channel_.begin() + at);
    }
    miss = tries ? sum / tries : 0;
    return miss;
}

// The power of the model's prediction error in the context on both sides of the gap, from the median
// of its squares: a neighbouring click or a loud attack must not make the music look noisier.
double ClickInterpolator::NoisePower(int first, int last, int order, int context) {
    const int size = int(channel_.size());
    column_.clear();
    const auto add = [&](int from, int to) {
        from = std::max(from, order);
        to = std::min(to, size);
        const double *e = Errors(original_, from, to, order);
        for (int t = 0; t < to - from; ++t)
            column_.push_back(e[t] * e[t]);
    };
    add(first - context, first);
    add(last + order + 1, last + 1 + context);
    if (column_.empty())
        return 0;
    auto middle = column_.begin() + column_.size() / 2;
    std::nth_element(column_.begin(), middle, column_.end());
    // The median of a squared normal value is 0.455 of its mean.
    return *middle / 0.455;
}

// The prediction errors of frames from .. to - 1 into errors_ (b[0] x[t] + .. + b[order] x[t - order],
// summed in that order), several frames at a time.
const double *ClickInterpolator::Errors(const std::vector<double> &x, int from, int to, int order) {
    const int n = std::max(to - from, 0);
    if (errors_.size() < size_t(n))
        errors_.resize(size_t(n));
    ErrorFilter(x.data() + from, model_.data(), order, n, errors_.data());
    return errors_.data();
}

double ClickInterpolator::ErrorSum(const std::vector<double> &x, int from, int to, int order) {
    const int end = std::min(to, int(x.size()) - 1) + 1;
    const double *e = Errors(x, from, end, order);
    double sum = 0;
    for (int t = 0; t < end - from; ++t)
        sum += e[t] * e[t];
    return sum;
}

bool ClickInterpolator::FitModel(const std::vector<double> &x, int first, int last, int order, int context) {
    std::fill(correlation_.begin(), correlation_.begin() + order + 1, 0.0);
    // Both sides of the gap, each tapered, add their autocorrelations.
    const int size = int(x.size());
    const int sides[2][2] = {{std::max(0, first - context), first},
                             {last + 1, std::min(size, last + 1 + context)}};
    for (const auto &side : sides) {
        const int n = side[1] - side[0];
        if (n <= order)
            continue;
        error_.resize(size_t(n));
        if (taper_.size() != size_t(n)) {
            taper_.resize(size_t(n));
            for (int i = 0; i < n; ++i)
                taper_[size_t(i)] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i + 0.5) / n);
        }
        for (int i = 0; i < n; ++i)
            error_[size_t(i)] = x[size_t(side[0] + i)] * taper_[size_t(i)];
        double sums[MaxOrder + 1];
        SerialAutocorrelation(error_.data(), n, order, sums);
        for (int k = 0; k <= order; ++k)
            correlation_[size_t(k)] += sums[k];
    }
    std::fill(model_.begin(), model_.end(), 0.0);
    return Levinson(correlation_.data(), order, WhiteNoiseFloor, model_.data());
}

bool ClickInterpolator::Levinson(const double *r, int order, double whiteNoise, double *model) {
    order = std::clamp(order, 0, MaxOrder);
    std::fill(model, model + order + 1, 0.0);
    model[0] = 1.0;
    double power = r[0] * (1 + whiteNoise);
    if (power <= 0)
        return false;
    for (int i = 1; i <= order; ++i) {
        double acc = r[i];
        for (int j = 1; j < i; ++j)
            acc += model[j] * r[i - j];
        const double k = -acc / power;
        // The update pairs a[j] with a[i - j]: both are rewritten from their old values in place.
        for (int j = 1, l = i - 1; j <= l; ++j, --l) {
            const double aj = model[j], al = model[l];
            model[j] = aj + k * al;
            if (l != j)
                model[l] = al + k * aj;
        }
        model[i] = k;
        power *= 1 - k * k;
        if (power <= 0)
            break;
    }
    return true;
}

bool ClickInterpolator::InterpolateGap(std::vector<double> &x, int first, int last, int order, int context) {
    order = std::clamp(order, 1, MaxOrder);
    const int gap = last - first + 1;
    if (gap <= 0 || first < order || last + order >= int(x.size()))
        return false;
    if (model_.size() < MaxOrder + 1) {
        model_.assign(MaxOrder + 1, 0.0);
        correlation_.assign(MaxOrder + 1, 0.0);
        levinson_.assign(MaxOrder + 1, 0.0);
    }
    if (!FitModel(x, first, last, order, context)) {
        // Silence all round: the gap is silent too.
        std::fill(x.begin() + first, x.begin() + last + 1, 0.0);
        return true;
    }
    // A model that cannot be solved leaves the gap as it was.
    return FactorBanded(gap, std::min(order, gap - 1)) && FillSpan(x, first, last, order);
}

// Fills x[first .. last] with the values that make the model's prediction error smallest, from the
// factor FactorBanded left for a span at least this long; x is unchanged when it cannot.
bool ClickInterpolator::FillSpan(std::vector<double> &x, int first, int last, int order) {
    const int size = last - first + 1;
    if (size <= 0 || size > factorSize_)
        return false;
    const double *b = model_.data();
    saved_.assign(x.begin() + first, x.begin() + last + 1);
    for (int i = first; i <= last; ++i)
        x[size_t(i)] = 0.0;
    // The prediction error of the known values alone, over every frame whose error sees the span.
    const int errors = size + order;
    error_.resize(size_t(errors));
    ErrorFilter(x.data() + first, b, order, errors, error_.data());
    // The right-hand side, -(b[0] e[j] + .. + b[order] e[j + order]): the error filter run over the
    // errors reversed, then negated (negating each step of a sum gives the same bits).
    const int reversed = size + order;
    thread_local std::vector<double> backwards;
    backwards.resize(size_t(reversed));
    std::reverse_copy(error_.begin(), error_.begin() + reversed, backwards.begin());
    solution_.resize(size_t(size));
    ErrorFilter(backwards.data() + order, b, order, size, solution_.data());
    std::reverse(solution_.begin(), solution_.end());
    for (int j = 0; j < size; ++j)
        solution_[size_t(j)] = -solution_[size_t(j)];
    // The matrix is Toeplitz: the factor of a shorter span is the leading part of the longer one's.
    const int band = factorBand_, width = band + 1;
    const auto at = [&](int i, int j) { return factor_[size_t(i) * width + (i - j)]; };
    for (int i = 0; i < size; ++i) {
        double s = solution_[size_t(i)];
        for (int k = std::max(0, i - band); k < i; ++k)
            s -= at(i, k) * solution_[size_t(k)];
        solution_[size_t(i)] = s / at(i, i);
    }
    for (int i = size - 1; i >= 0; --i) {
        double s = solution_[size_t(i)];
        for (int k = i + 1; k <= std::min(size - 1, i + band); ++k)
            s -= at(k, i) * solution_[size_t(k)];
        solution_[size_t(i)] = s / at(i, i);
    }
    for (int j = 0; j < size; ++j)
        x[size_t(first + j)] = solution_[size_t(j)];
    return true;
}

// The banded Cholesky factor of R, the symmetric banded Toeplitz matrix of the model's own
// autocorrelation, for spans of up to size frames.
bool ClickInterpolator::FactorBanded(int size, int band) {
    factorSize_ = 0;
    double rb[MaxOrder + 1];
    for (int m = 0; m <= band; ++m) {
        double s = 0;
        for (int i = 0; i + m < int(model_.size()); ++i)
            s += model_[size_t(i)] * model_[size_t(i + m)];
        rb[m] = s;
    }
    const int width = band + 1;
    factor_.assign(size_t(size) * width, 0.0);
    // factor_[i * width + d] holds L(i, i - d).
    auto at = [&](int i, int j) -> double & { return factor_[size_t(i) * width + (i - j)]; };
    for (int i = 0; i < size; ++i) {
        const int lo = std::max(0, i - band);
        for (int j = lo; j <= i; ++j) {
            double s = rb[i - j];
            for (int k = lo; k < j; ++k)
                s -= at(i, k) * at(j, k);
            if (i == j) {
                if (s <= 0)
                    return false;
                at(i, i) = std::sqrt(s);
            } else {
                at(i, j) = s / at(j, j);
            }
        }
    }
    factorSize_ = size;
    factorBand_ = band;
    return true;
}

namespace {
// The order of the evidence's short model.
constexpr int kEvidenceOrder = 20;

// The median of magnitudes given by their bits (reordered), which rank as integers do; 0 when empty.
float Median(std::vector<int> &bits) {
    if (bits.empty())
        return 0;
    return std::bit_cast<float>(SelectNonNegative(bits.data(), int(bits.size()), int(bits.size() / 2)));
}

// The taper of the evidence's fit over n frames; the usual length is kept.
const double *EvidenceTaper(int n, std::vector<double> &own) {
    static const std::vector<double> usual = [] {
        std::vector<double> t(kEvidenceFit);
        for (int i = 0; i < kEvidenceFit; ++i)
            t[size_t(i)] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i + 0.5) / kEvidenceFit);
        return t;
    }();
    if (n == kEvidenceFit)
        return usual.data();
    own.resize(size_t(n));
    for (int i = 0; i < n; ++i)
        own[size_t(i)] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i + 0.5) / n);
    return own.data();
}
} // namespace

ClickInterpolator::Evidence ClickInterpolator::MeasureEvidence(const int *values, int channels, int frames,
                                                               int first, int last, int flags, int rate) {
    Evidence result;
    constexpr int p = kEvidenceOrder;
    const int reach = std::max(rate / 40, 64), close = std::max(rate / 200, 16);
    const int fit0 = std::max(0, first - kEvidenceFit);
    if (first - fit0 < 4 * p || last >= frames || channels < 1)
        return result;
    const int e0 = std::max(fit0 + p, first - reach);
    const int e1 = std::min(frames, last + p + 1 + reach);
    // Reused from call to call: a found correction's evidence is measured once per correction.
    thread_local std::vector<float> x, e;
    thread_local std::vector<int> side;
    thread_local std::vector<double> tapered, own;
    x.resize(size_t(e1 - fit0));
    e.resize(size_t(e1 - e0));
    float peaks[2] = {0, 0};
    for (int c = 0; c < std::min(channels, 2); ++c) {
        for (int i = fit0; i < e1; ++i)
            x[size_t(i - fit0)] = float(values[size_t(i) * channels + c]);
        // Levinson on the tapered autocorrelation of the frames before the gap.
        const int n = first - fit0;
        double r[p + 1] = {}, a[p + 1];
        tapered.resize(static_cast<size_t>(n));
        const double *taper = EvidenceTaper(n, own);
        for (int i = 0; i < n; ++i)
            tapered[size_t(i)] = x[size_t(i)] * taper[i];
        // Every lag's plain sum in the order of i, the lags side by side in the vector kernel.
        SerialAutocorrelation(tapered.data(), n, p, r);
        Levinson(r, p, WhiteNoiseFloor, a);
        float af[p + 1];
        for (int i = 0; i <= p; ++i)
            af[i] = float(a[i]);
        const int count = e1 - e0;
        PredictionErrors(x.data() + (e0 - fit0), af, p, count, -1, e.data());
        Magnitudes(e.data(), count, e.data());
        // The gap's own error reaches p frames past it: the sides leave that out.
        const auto at = [&](int frame) { return e[size_t(frame - e0)]; };
        float peak = 0;
        for (int t = first; t <= last; ++t)
            peak = std::max(peak, at(t));
        side.clear();
        for (int t = e0; t < first; ++t)
            side.push_back(std::bit_cast<int>(at(t)));
        const float before = Median(side);
        side.clear();
        for (int t = last + p + 1; t < e1; ++t)
            side.push_back(std::bit_cast<int>(at(t)));
        const float after = side.empty() ? before : Median(side);
        const float floor = 1.0f;
        const float ratio = peak / std::max({before, after, floor});
        const bool writes = channels == 1 || !((c == 0 && (flags & Click::RightChannelOnly)) ||
                                               (c == 1 && (flags & Click::LeftChannelOnly)));
        peaks[c] = ratio;
        if (!writes || ratio < result.peak)
            continue;
        result.peak = ratio;
        result.onset = peak / std::max(before, floor);
        result.level = peak;
        float tail = 0;
        for (int t = last + p + 1; t < std::min(e1, last + p + 1 + close); ++t)
            tail = std::max(tail, at(t));
        result.tail = tail / std::max(before, floor);
        double inside = 0, around = 0;
        for (int t = std::max(e0, first - close); t < std::min(e1, last + p + 1 + close); ++t) {
            const double v = double(at(t)) * at(t);
            around += v;
            if (t >= first && t <= last + p)
                inside += v;
        }
        result.concentration = around > 0 ? float(inside / around) : 0.0f;
    }
    // One channel named, and it is the one that stands out.
    result.single = channels == 2 && ((flags & Click::LeftChannelOnly && peaks[0] >= peaks[1]) ||
                                      (flags & Click::RightChannelOnly && peaks[1] >= peaks[0]));
    if (channels >= 2)
        result.balance = std::max(peaks[0], peaks[1]) / std::max(std::min(peaks[0], peaks[1]), 1e-3f);
    result.measured = true;
    return result;
}
