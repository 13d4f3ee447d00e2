#include "document/ClickInterpolator.h"

#include "audio/InputFileReader.h"
#include "dsp/PredictionKernels.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

namespace {
// A fill grows past its span while the value just outside it stands this many times the music's own
// error out of the model, by at most kEdgeReach frames a side.
constexpr double kEdgeFactor = 5.0;
constexpr int kEdgeReach = 4;
// Lengths 222 .. 227 come from width code 300, which older sessions gave the strongest long clicks:
// their gap stays 399 frames wide.
constexpr int WideHalfWidth = 200;
// Codes up to this keep the gap of their repair length; above it the gap grows one frame per code
// step on each side.
constexpr int32_t LastScaledCode = 319;
constexpr int LastScaledHalfWidth = 43;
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
// A long gap whose values stand this many times (RMS) above the music's before it is a scratch (see
// IsScratch); it is taken in while a value within kScratchLook frames stands kScratchEdge times above
// the RMS of the kScratchMusic frames before it, and the same span after it may be at most
// kScratchAfter times as loud as that.
constexpr float kScratchStanding = 5.0f;
constexpr double kScratchEdge = 4.0;
constexpr int kScratchLook = 16;
constexpr int kScratchMusic = 512;
constexpr double kScratchAfter = 2.0;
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
// A ring that takes out all but this share of the original's prediction error over the gap and its
// reach, and is no larger than what a whole fill takes out, explains the disturbance on its own: the
// fill's leftover is then no guide to it (in loud, low music a long fill misses by more than the
// click it replaces), and the ring is taken before the fill.
constexpr double kRingClear = 0.05;
// Such a ring may hold a smaller share of oscillation: a click whose step at the start outweighs its
// ring is still taken out better by the two than by a fill.
constexpr double kRingClearShare = 0.3;
constexpr double kRingValues = 6.0;
// The frequencies searched (radians per frame: about 1.4 to 13 kHz at 44.1 kHz) and their step. Below
// that a ring is cheap to fit to loud, low music's own error, and taking it out swells the click.
constexpr double kRingLowest = 0.2;
constexpr double kRingHighest = 1.9;
constexpr double kRingStep = 1.15;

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
    ringClear_ = false;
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
    // The target: the original's prediction errors over the gap and the model's reach after it.
    const int n = gap + order;
    const double *e = Errors(original_, first, first + n, order);
    target_.assign(e, e + n);
    // The ring starts where the fill's leftover first reaches a share of its peak, or earlier where
    // the original's error does: a long fill in loud, low music leaves a slow swell that hides it.
    // (Where only a ring may be taken, the sound may be an attack, whose error starts early: the
    // fill's leftover alone places it.)
    double errorPeak = std::numeric_limits<double>::infinity();
    if (!ringOnly_) {
        errorPeak = 0;
        for (int i = 0; i < gap; ++i)
            errorPeak = std::max(errorPeak, std::fabs(target_[size_t(i)]));
    }
    int onset = 0;
    while (std::fabs(ring_[size_t(onset)]) < kRingOnsetShare * peak &&
           std::fabs(target_[size_t(onset)]) < kRingOnsetShare * errorPeak)
        ++onset;
    if (gap - onset < kRingMinGap)
        return none;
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
    double total = 0;
    for (int j = 0; j < n; ++j)
        total += target_[size_t(j)] * target_[size_t(j)];
    ringClear_ = !ringOnly_ && remaining <= kRingClear * total && whole <= leftover;
    if (oscillation < (ringClear_ ? kRingClearShare : kRingShare) * whole ||
        (left > kRingUnexplained * leftover && !explained && !ringClear_)) {
        ringClear_ = false;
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
    // The state of the found gap, to go back to: its repair, its model and the model's factor.
    const std::vector<double> kept(channel_.begin() + first, channel_.begin() + last + 1);
    keptModel_.assign(model_.begin(), model_.end());
    factor_.swap(keptFactor_);
    const int keptSize = factorSize_, keptBand = factorBand_;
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
    model_.assign(keptModel_.begin(), keptModel_.end());
    factor_.swap(keptFactor_);
    factorSize_ = keptSize;
    factorBand_ = keptBand;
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
    // The sums of products two at a time in vectors, each still added in the order of j.
    typedef double Pair __attribute__((vector_size(16)));
    Pair square01 = {0, 0}, square23 = square01, apart2 = square01, next = square01, apart3 = square01,
         with01 = square01, with23 = square01;
    double energy = 0;
    const double *f = filtered_.data();
    for (int j = 0; j < n; ++j) {
        const Pair low = {f[j], f[n + j]}, high = {f[2 * n + j], f[3 * n + j]};
        const double t = y[j];
        square01 += low * low;                                  // g00 g11
        square23 += high * high;                                // g22 g33
        apart2 += low * high;                                   // g20 g31
        next += low * __builtin_shufflevector(low, high, 1, 2); // g10 g21
        apart3 +=
            __builtin_shufflevector(low, high, 0, 2) * __builtin_shufflevector(high, high, 1, 1); // g30 g32
        with01 += low * t;
        with23 += high * t;
        energy += t * t;
    }
    double g[4][4] = {}, h[4] = {with01[0], with01[1], with23[0], with23[1]};
    g[0][0] = square01[0];
    g[1][1] = square01[1];
    g[2][2] = square23[0];
    g[3][3] = square23[1];
    g[2][0] = apart2[0];
    g[3][1] = apart2[1];
    g[1][0] = next[0];
    g[2][1] = next[1];
    g[3][0] = apart3[0];
    g[3][2] = apart3[1];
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
