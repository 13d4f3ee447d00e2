#include "document/ClickInterpolator.h"

#include "audio/InputFileReader.h"
#include "document/ClickTuning.h"
#include "dsp/PredictionKernels.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

using namespace ClickTuning;

namespace {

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
    scratch_ = scratchOnly_ = false;
    if (found) {
        const Evidence evidence =
            MeasureEvidence(values_.data(), channels, readFrames, int(gapStart - readStart),
                            int(gapEnd - readStart), flags, rate_);
        scratch_ = IsScratch(evidence, gap);
        scratchOnly_ = scratch_ && !IsClick(evidence, gap);
        if (!IsClick(evidence, gap) && !scratch_) {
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
    // A fill may reach back past the found gap to the start of the disturbance, within the extent.
    const int low = std::max(int(frame - windowStart - click.GetHalfExtent() / 4) + 1, 2 * order);
    int start = u0, end = u1;
    // Within the extent, with the model's reach after it inside the window.
    const int high =
        std::min(int(frame - windowStart + click.GetHalfExtent() / 4) - 1, frames - 1 - 2 * order);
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
        int begin = u0, last = u1;
        if (!found ? !InterpolateGap(channel_, u0, u1, order, context)
                   : !FillDisturbance(begin, last, order, context, ringOnly, std::min(low, u0),
                                      std::max(limit, u1), std::max(high, u1)))
            continue;
        start = std::min(start, begin);
        end = std::max(end, last);
        for (int i = begin; i <= last; ++i) {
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
    const int g0 = start + shift, span = end - start + 1;
    patch_.CopyFormatFrom(buffer_, 0);
    patch_.Reserve(buffer_.GetOrigin() + uint64_t(g0) * format.bytesPerFrame,
                   uint64_t(span) * format.bytesPerFrame, true);
    buffer_.CopySamplesTo(patch_, g0 * channels, span * channels, 0);
    patch_.SetFileCount(span * channels);
    failed_ = reader_.WriteBackSamples(patch_) == 0;
    written_ = !failed_;
    return !failed_;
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

// A long disturbance far louder than the music before it, standing out of the music's error as a
// long click must, after which the music goes on as before: a scratch across quiet music. Its slow
// thump outlasts the gap the scan drew around its crackle, which IsClick's tail test declines; its
// loudness tells where it ends (TakeInScratch).
bool ClickInterpolator::IsScratch(const Evidence &evidence, int gap) {
    return evidence.measured && gap > kSpanSearch && evidence.level >= kClickLevel &&
           evidence.standing >= kScratchStanding && evidence.peak >= kLongPeak &&
           evidence.concentration >= kLongConcentration &&
           evidence.onset / std::max(evidence.peak, 1e-6f) <= kLongRise;
}

// A scratch's gap grows, within low .. high, over the frames near which the sound stays louder than
// the music before it can be, and the music after it must be as quiet as before it: a loud note after
// quiet music goes on, a scratch ends. False where it does not end so.
bool ClickInterpolator::TakeInScratch(int &first, int &last, int low, int high) const {
    const int from = first, to = last;
    const auto rms = [&](int from, int to) {
        from = std::max(from, 0);
        to = std::min(to, int(original_.size()) - 1);
        double sum = 0;
        for (int t = from; t <= to; ++t)
            sum += original_[size_t(t)] * original_[size_t(t)];
        return to >= from ? std::sqrt(sum / (to - from + 1)) : 0.0;
    };
    const double music = std::max(rms(first - kScratchMusic, first - kScratchLook - 1), 1.0);
    const auto loud = [&](int from, int to) {
        for (int t = std::max(from, 0); t <= std::min(to, int(original_.size()) - 1); ++t)
            if (std::fabs(original_[size_t(t)]) > kScratchEdge * music)
                return true;
        return false;
    };
    while (last < high && loud(last + 1, last + kScratchLook))
        ++last;
    while (first > low && loud(first - kScratchLook, first - 1))
        --first;
    if (last < high && rms(last + 1, last + kScratchMusic) <= kScratchAfter * music)
        return true;
    first = from;
    last = to;
    return false;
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

// The detector's gap, and the best span inside it, often start a frame or two after the disturbance
// does or stop short of its end, where its first or last values are small; a fill that goes on from a
// damaged value carries the damage into what it writes. The span grows, within low .. high and by at
// most reach frames a side, while one of the two values just outside it does not agree with the
// music's model: its error predicted from the frames before it (at the start) or after it (at the
// end) stands out of the music's own. (Two values: a ring's error dips where it crosses zero.)
void ClickInterpolator::FindEdges(int &first, int &last, int order, int low, int high, double noise,
                                  int reach) const {
    // Digital silence has no error of its own: a value stands out of it by a sample unit at least.
    const double floor = kEdgeFactor * kEdgeFactor * std::max(noise, 1.0);
    const double *b = model_.data();
    const int size = int(original_.size());
    const auto forward = [&](int t) {
        if (t < low || t - order < 0)
            return false;
        double e = 0;
        for (int k = 0; k <= order; ++k)
            e += b[k] * original_[size_t(t - k)];
        return e * e > floor;
    };
    const auto backward = [&](int t) {
        if (t > high || t + order >= size)
            return false;
        double e = 0;
        for (int k = 0; k <= order; ++k)
            e += b[k] * original_[size_t(t + k)];
        return e * e > floor;
    };
    for (int step = 0; step < reach && forward(first - 1) | forward(first - 2); ++step)
        --first;
    for (int step = 0; step < reach && backward(last + 1) | backward(last + 2); ++step)
        ++last;
}

// Within a long gap, the short span (at most kSpanSearch frames, holding the frame where the
// original's prediction error peaks) whose fill costs least; taken, with channel_ holding its fill and
// first .. last set to it, when it costs less than the whole gap's fill (cost) and changes the sound
// by clearly more than the model misses such a span. False, with the gap holding the original, when
// the disturbance is not so concentrated.
bool ClickInterpolator::FillShortSpan(int &first, int &last, int order, double noise, double cost) {
    const int through = std::min(last + order, int(channel_.size()) - 1);
    std::copy(original_.begin() + first, original_.begin() + last + 1, channel_.begin() + first);
    const double *e = Errors(original_, first, last + 1, order);
    int peak = first;
    for (int t = first; t <= last; ++t)
        if (std::fabs(e[t - first]) > std::fabs(e[peak - first]))
            peak = t;
    double best = std::min(cost, ErrorSum(original_, first, through, order));
    int bestFirst = 0, bestLast = -1;
    for (int i = std::max(first, peak - kSpanSearch + 1); i <= peak; ++i)
        for (int j = peak; j <= std::min(last, i + kSpanSearch - 1); ++j) {
            if (kFrameCost * noise * (j - i + 1) >= best || !FillSpan(channel_, i, j, order))
                continue;
            const double spanCost =
                ErrorSum(channel_, first, through, order) + kFrameCost * noise * (j - i + 1);
            if (spanCost < best && Change(i, j) > kMissFactor * Miss(first, last, j - i + 1, order)) {
                best = spanCost;
                bestFirst = i;
                bestLast = j;
            }
            std::copy(original_.begin() + i, original_.begin() + j + 1, channel_.begin() + i);
        }
    if (bestLast < bestFirst || !FillSpan(channel_, bestFirst, bestLast, order))
        return false;
    first = bestFirst;
    last = bestLast;
    return true;
}

// The chosen span of a short gap, grown to the disturbance's edges and filled again; channel_ keeps
// the first fill where the grown span cannot be filled.
void ClickInterpolator::WidenToEdges(int &first, int &last, int order, int low, int high, double noise) {
    // Only a span that takes out a clear disturbance has edges to look for: a small change may be
    // the music's own, where the values beside it stand out by chance.
    double largest = 0;
    for (int t = first; t <= last; ++t)
        largest = std::max(largest, std::fabs(channel_[size_t(t)] - original_[size_t(t)]));
    if (largest * largest <= kEdgeFactor * kEdgeFactor * std::max(noise, 1.0))
        return;
    int i = first, j = last;
    FindEdges(i, j, order, low, high, noise, kEdgeReach);
    if (i == first && j == last)
        return;
    const int size = j - i + 1;
    const std::vector<double> kept(channel_.begin() + first, channel_.begin() + last + 1);
    std::copy(original_.begin() + i, original_.begin() + j + 1, channel_.begin() + i);
    if ((size <= factorSize_ || FactorBanded(size, std::min(order, size - 1))) &&
        FillSpan(channel_, i, j, order)) {
        first = i;
        last = j;
        return;
    }
    std::copy(original_.begin() + i, original_.begin() + j + 1, channel_.begin() + i);
    std::copy(kept.begin(), kept.end(), channel_.begin() + first);
}

bool ClickInterpolator::FillDisturbance(int &first, int &last, int order, int context, bool ringOnly, int low,
                                        int limit, int high) {
    int gap = last - first + 1;
    order = std::clamp(order, 1, MaxOrder);
    if (gap <= 0 || first < order || last + order >= int(channel_.size()))
        return false;
    if (!FitModel(channel_, first, last, order, context)) {
        // Silence all round: the gap is silent too.
        std::fill(channel_.begin() + first, channel_.begin() + last + 1, 0.0);
        return true;
    }
    double noise = NoisePower(first, last, order, context);
    // A long gap takes in the whole disturbance before anything is weighed: a scratch's faint end
    // left outside it makes the fill of the rest miss, and the fill is then declined.
    if (gap > kSpanSearch && !ringOnly) {
        int i = first, j = last;
        FindEdges(i, j, order, low, high, noise, std::max(kEdgeReach, gap / 4));
        if (i != first || j != last) {
            if (FitModel(channel_, i, j, order, context)) {
                first = i;
                last = j;
                gap = last - first + 1;
                limit = std::max(limit, last);
                noise = NoisePower(first, last, order, context);
            } else {
                FitModel(channel_, first, last, order, context);
            }
        }
        int from = first, to = last;
        if (scratch_ && !TakeInScratch(from, to, low, high) && scratchOnly_)
            return false;
        if (from != first || to != last) {
            first = from;
            last = to;
            if (!FitModel(channel_, first, last, order, context))
                return false;
            gap = last - first + 1;
            limit = std::max(limit, last);
            noise = NoisePower(first, last, order, context);
        }
    }
    if (!FactorBanded(gap, std::min(order, gap - 1)))
        return false;
    const int through = last + order;
    ringOnly_ = ringOnly;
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
        // A damped click taken out keeps the music under it, where a fill has to guess it. Where the
        // fill already explains the gap, only a ring that explains it as clearly is taken instead: the
        // fill may have followed the music's swell rather than the click.
        const bool explains = fillCost <= kRingWorth * noise * (through - first + 1);
        const double ring = SubtractRing(first, last, order, noise);
        const bool clear = ringClear_;
        if (StretchRing(first, last, order, context, limit) ||
            ((clear || (!explains && ring < fillCost)) && !RunsOn(first, last, order, context)))
            return true;
        if (fills) {
            // A short impulse in a long gap: its own span, filled, leaves the music around it as it
            // was, where the whole fill guesses it.
            if (FillShortSpan(first, last, order, noise, fillCost)) {
                WidenToEdges(first, last, order, low, high, noise);
                return true;
            }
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
        int end = last;
        if (StretchRing(first, end, order, context, limit)) {
            // A ring stretched past the gap against the best short span's fill, both weighed over
            // the stretched span: an impulse beside loud music is taken out better by its fill.
            const int stretchedThrough = std::min(end + order, int(channel_.size()) - 1);
            const double ringCost =
                ErrorSum(channel_, first, stretchedThrough, order) + kFrameCost * noise * kRingValues;
            if (bestLast >= bestFirst) {
                const std::vector<double> taken(channel_.begin() + first, channel_.begin() + end + 1);
                std::copy(original_.begin() + first, original_.begin() + end + 1, channel_.begin() + first);
                if (FillSpan(channel_, bestFirst, bestLast, order)) {
                    const double spanCost = ErrorSum(channel_, first, stretchedThrough, order) +
                                            kFrameCost * noise * (bestLast - bestFirst + 1);
                    if (spanCost < ringCost) {
                        first = bestFirst;
                        last = bestLast;
                        WidenToEdges(first, last, order, low, high, noise);
                        return true;
                    }
                }
                std::copy(original_.begin() + bestFirst, original_.begin() + bestLast + 1,
                          channel_.begin() + bestFirst);
                std::copy(taken.begin(), taken.end(), channel_.begin() + first);
            }
            last = end;
            return true;
        }
        if (ring < best)
            return true;
    }
    std::copy(original_.begin() + first, original_.begin() + last + 1, channel_.begin() + first);
    if (bestLast < bestFirst || !FillSpan(channel_, bestFirst, bestLast, order))
        return false;
    first = bestFirst;
    last = bestLast;
    WidenToEdges(first, last, order, low, high, noise);
    return true;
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
