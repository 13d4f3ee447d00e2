#include "document/ClickScanner.h"

#include "document/ClickInterpolator.h"
#include "dsp/BlockSpectrum.h"
#include "dsp/PredictionKernels.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <numbers>
#include <thread>

namespace {

constexpr int kCrossingLimit = 20;
// Frames whose first-fit error exceeds this many times the stretch's mean error are left out of the
// second fit, with the frames after them that a click's ring may fill.
constexpr double kOutlierFactor = 5.0;
constexpr int kSkipAfter = 64;
// The prediction error of music has a heavier tail than a second difference: a click must stand this
// many times the level factor above the local noise level (the median error around it).
constexpr float kThresholdScale = 3.5f;
// A candidate grows while its error stays above this many noise levels, or above its own peak divided
// by kPeakShare, with at most kQuietFrames quieter frames in between.
constexpr float kGrowScale = 4.0f;
constexpr float kPeakShare = 30.0f;
constexpr int kQuietFrames = 8;
// A ringing disturbance of at least kTailFrom frames is lengthened by this share of its span.
constexpr float kTail = 0.25f;
constexpr int kTailFrom = 8;
// A ringing candidate takes in the frames after it whose error stays above kRingFloor noise levels
// and at most kRingMargin times the decay carried on from its peak, up to its own length again. The
// decay is measured over at least kRingFit frames after the peak, down to at most 1 / kRingDrop of it.
constexpr float kRingFloor = 2.0f;
constexpr float kRingMargin = 2.0f;
constexpr int kRingFit = 4;
constexpr float kRingDrop = 3.0f;
// Windows on each side whose median errors make the local noise level, and its floor.
constexpr int kNoiseReach = 4;
constexpr int kMinNoise = 2;
// Frames a candidate reaches back for the start of its disturbance.
constexpr int kLookBack = 4;
// A click seen only in the weighed errors must stand this many times the level factor above their
// local median: they are smoother than the plain errors, and a lone peak in them is easily music.
constexpr float kMatchedScale = 12.0f;
// Frames on each side within which the weighed error must peak where a click is taken.
constexpr int kPeakReach = 32;
// A weighed error from this share of its threshold on is a click where it stands kSharpRatio times
// above every weighed error of its channel from kSharpClear to kSharpReach frames away.
constexpr float kSharpShare = 0.2f;
constexpr float kSharpRatio = 3.0f;
constexpr int kSharpClear = 3;
constexpr int kSharpReach = 16;
// The share of the thresholds at which the short model's errors call for the full model.
constexpr float kCheapShare = 0.5f;

int Clamp30000(int v) {
    return std::clamp(v, -30000, 30000);
}

// One channel's share of a statistics block: sign state, crossings and the partial sums before the
// first and between the first and second crossing.
struct ChannelState {
    bool positive = false;
    int crossings = 0;
    int64_t partial[2] = {0, 0};
    int minimum = 0;
    int maximum = 0;

    void Open(int first) {
        positive = first > 0;
        crossings = 0;
        partial[0] = partial[1] = 0;
        minimum = maximum = 0;
    }
    // v is the 16-bit value, level the value the block level is summed from and its crossings
    // are judged on, limit the crossing limit in level's steps.
    void Add(int v, int level, int limit) {
        minimum = std::min(minimum, v);
        maximum = std::max(maximum, v);
        if (positive && level < -limit) {
            ++crossings;
            positive = false;
        } else if (!positive && level > limit) {
            ++crossings;
            positive = true;
        }
        if (crossings < 2)
            partial[crossings] += level;
    }
    int64_t PartialSum() const { return std::abs(partial[0]) + std::abs(partial[1]); }
};

} // namespace

// The scan's second thread: it waits for one task at a time and says when it is done. Starting a thread
// for every step cost more than the step's share of the work it took over.
class ClickScanner::Helper {
public:
    Helper() : thread_([this] { Loop(); }) {}
    ~Helper() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    Helper(const Helper &) = delete;
    Helper &operator=(const Helper &) = delete;

    void Start(const std::function<void()> &task) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            task_ = &task;
        }
        wake_.notify_one();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return task_ == nullptr; });
    }

private:
    void Loop() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || task_ != nullptr; });
            if (!task_)
                return;
            const std::function<void()> *task = task_;
            lock.unlock();
            (*task)();
            lock.lock();
            task_ = nullptr;
            done_.notify_one();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void()> *task_ = nullptr;
    bool stop_ = false;
    // Last: the thread starts once everything it uses is made.
    std::thread thread_;
};

ClickScanner::~ClickScanner() = default;

void ClickScanner::RunBeside(const std::function<void()> &beside, const std::function<void()> &own) {
    if (!helper_)
        helper_ = std::make_unique<Helper>();
    helper_->Start(beside);
    own();
    helper_->Wait();
}

ClickScanner::ClickScanner()
    : block_(new int16_t[BlockValues]()), deviation_(new int[BlockValues]()),
      signal_(new float[2 * BlockFrames]()), taper_(new float[ModelFrames]()),
      largest_(new int[WindowCount]()), threshold_(new int[WindowCount]()), noise_(new int[WindowCount]()),
      matched_(new int[BlockValues]()), matchedThreshold_(new int[WindowCount]()),
      medians_(new int[WindowCount]()), planar_(new int[2 * BlockValues]()) {
    for (int i = 0; i < ModelFrames; ++i)
        taper_[size_t(i)] = float(0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i + 0.5) / ModelFrames));
}

float ClickScanner::LevelFactor(int sensitivity, bool differential) {
    float b = 1000.0f;
    if (sensitivity > 0) {
        const int g = sensitivity <= 3 ? sensitivity : sensitivity - 1;
        b = static_cast<float>((6 - g) * 0.5 + 2);
    }
    if (differential)
        b += 1.0f;
    return b;
}

int ClickScanner::NeighbourFactor(int sensitivity) {
    switch (sensitivity) {
    case 1:
        return 20;
    case 2:
        return 7;
    default:
        return 2;
    }
}

void ClickScanner::Begin(int sensitivity, bool differential, int candidate) {
    sensitivity_ = sensitivity;
    differential_ = differential;
    b_ = LevelFactor(sensitivity, differential);
    candidate_ = candidate;
}

void ClickScanner::DropDifferential() {
    if (!differential_)
        return;
    differential_ = false;
    b_ -= 1.0f;
}

void ClickScanner::Statistics(int64_t c, int n, std::vector<int> &levels, std::vector<Quick> &quick,
                              double &totalA, double &totalB, const int32_t *fine) {
    ChannelState left, right;
    int64_t block = -1;
    int64_t level = 0;
    const auto close = [&]() {
        if (block < 0)
            return;
        if (static_cast<size_t>(block) < quick.size())
            quick[static_cast<size_t>(block)] =
                Quick{static_cast<int8_t>(left.minimum / 256), static_cast<int8_t>(left.maximum / 256),
                      static_cast<int8_t>(right.minimum / 256), static_cast<int8_t>(right.maximum / 256)};
        if (static_cast<size_t>(block) < levels.size()) {
            const int64_t sum = level - left.PartialSum() - right.PartialSum();
            // Fine sums are rounded to the nearest 16-bit step.
            levels[static_cast<size_t>(block)] =
                static_cast<int>(fine ? (sum + FineSteps / 2) / FineSteps : sum);
        }
    };
    const int16_t *s = block_.get();
    const int frames = n / 2;
    const int limit = fine ? kCrossingLimit * FineSteps : kCrossingLimit;
    // The totals are sums of integers, exact in a double: summed here first, they come out the same.
    int64_t sumA = 0, sumB = 0;
    for (int j = 0; j <= frames;) {
        const int end = std::min((j / StatisticsFrames + 1) * StatisticsFrames, frames + 1);
        for (; j < end; ++j) {
            const int l = s[2 * j], r = s[2 * j + 1];
            const int fl = fine ? fine[2 * j] : l, fr = fine ? fine[2 * j + 1] : r;
            if (j % StatisticsFrames == 0) {
                close();
                block = (c + 4 * int64_t(j)) / CPellar3Doc::LevelBlockSize;
                level = 0;
                left.Open(fl);
                right.Open(fr);
                // The frame at the step's end only opens the block that the next step opens again.
                if (static_cast<size_t>(block) < levels.size())
                    levels[static_cast<size_t>(block)] = 0;
            }
            level += std::abs(int64_t(fl)) + std::abs(int64_t(fr));
            sumA += std::abs(l) + std::abs(r);
            sumB += std::abs(r) - std::abs(l);
            left.Add(l, fl, limit);
            right.Add(r, fr, limit);
            if (left.crossings >= 2 && right.crossings >= 2) {
                ++j;
                break;
            }
        }
        // Past both channels' second crossing only the extremes and the sums change, to the block's end.
        int leftLow = left.minimum, leftHigh = left.maximum, rightLow = right.minimum,
            rightHigh = right.maximum;
        int64_t blockLevel = 0, difference = 0, fineLevel = 0;
        const int rest = j;
        for (; j < end; ++j) {
            const int l = s[2 * j], r = s[2 * j + 1];
            leftLow = std::min(leftLow, l);
            leftHigh = std::max(leftHigh, l);
            rightLow = std::min(rightLow, r);
            rightHigh = std::max(rightHigh, r);
            blockLevel += std::abs(l) + std::abs(r);
            difference += std::abs(r) - std::abs(l);
        }
        if (fine)
            for (int k = rest; k < end; ++k)
                fineLevel += std::abs(int64_t(fine[2 * k])) + std::abs(int64_t(fine[2 * k + 1]));
        left.minimum = leftLow;
        left.maximum = leftHigh;
        right.minimum = rightLow;
        right.maximum = rightHigh;
        level += fine ? fineLevel : blockLevel;
        sumA += blockLevel;
        sumB += difference;
    }
    totalA += double(sumA);
    totalB += double(sumB);
}

void ClickScanner::HeardLevels(const int16_t *values, int64_t c, int n, std::vector<int> &heard) {
    // Every other frame tells the level as well as all of them do, at half the cost; sums run in
    // Lanes parts side by side, which the processor adds at once.
    constexpr int Stride = 2, Lanes = 8, Most = StatisticsFrames / Stride;
    const int frames = n / 2;
    for (int from = 0; from < frames; from += StatisticsFrames) {
        const int64_t block = (c + 4 * int64_t(from)) / CPellar3Doc::LevelBlockSize;
        if (block < 0 || static_cast<size_t>(block) >= heard.size())
            continue;
        const int count = std::min(from + StatisticsFrames, frames) - from;
        const int used = (count + Stride - 1) / Stride;
        // The block's frames used, left and right apart, at times centred on the block's middle; the
        // rest of the lanes hold silence at the middle, which changes no sum.
        alignas(32) float left[Most] = {}, right[Most] = {}, time[Most] = {};
        const float centre = 0.5f * float(used - 1);
        for (int k = 0; k < used; ++k) {
            left[k] = float(values[2 * (from + k * Stride)]);
            right[k] = float(values[2 * (from + k * Stride) + 1]);
            time[k] = float(k) - centre;
        }
        const int whole = (used + Lanes - 1) / Lanes * Lanes;
        // Each channel's straight line through the block (least squares): its mean and its slope.
        float sumL[Lanes] = {}, sumR[Lanes] = {}, tiltL[Lanes] = {}, tiltR[Lanes] = {}, spread[Lanes] = {};
        for (int k = 0; k < whole; k += Lanes)
            for (int l = 0; l < Lanes; ++l) {
                sumL[l] += left[k + l];
                sumR[l] += right[k + l];
                tiltL[l] += time[k + l] * left[k + l];
                tiltR[l] += time[k + l] * right[k + l];
                spread[l] += time[k + l] * time[k + l];
            }
        float meanL = 0, meanR = 0, slopeL = 0, slopeR = 0, t2 = 0;
        for (int l = 0; l < Lanes; ++l) {
            meanL += sumL[l];
            meanR += sumR[l];
            slopeL += tiltL[l];
            slopeR += tiltR[l];
            t2 += spread[l];
        }
        meanL /= float(used);
        meanR /= float(used);
        if (t2 > 0) {
            slopeL /= t2;
            slopeR /= t2;
        }
        float sum[Lanes] = {};
        for (int k = 0; k < used; k += Lanes)
            for (int l = 0; l < Lanes && k + l < used; ++l)
                sum[l] += std::abs(left[k + l] - meanL - slopeL * time[k + l]) +
                          std::abs(right[k + l] - meanR - slopeR * time[k + l]);
        float total = 0;
        for (float part : sum)
            total += part;
        heard[static_cast<size_t>(block)] = static_cast<int>(std::lround(total * float(count) / float(used)));
    }
}

void ClickScanner::SoundBands(const int16_t *values, int64_t c, int n, BlockSpectrum &spectrum,
                              std::vector<uint16_t> &bands) {
    const int frames = n / 2;
    const size_t blocks = bands.size() / sound_spectrum::Bands;
    for (int from = 0; from < frames; from += StatisticsFrames) {
        const int64_t block = (c + 4 * int64_t(from)) / CPellar3Doc::LevelBlockSize;
        if (block < 0 || static_cast<size_t>(block) >= blocks)
            continue;
        spectrum.Measure(values + 2 * from, std::min(from + StatisticsFrames, frames) - from,
                         bands.data() + size_t(block) * sound_spectrum::Bands);
    }
}

void ClickScanner::MeasureStep(int64_t c, int n, std::vector<int> &levels, std::vector<Quick> &quick,
                               double &totalA, double &totalB, const int32_t *fine, std::vector<int> &heard,
                               BlockSpectrum &spectrum, std::vector<uint16_t> &bands) {
    RunBeside([&] { SoundBands(block_.get(), c, n, spectrum, bands); },
              [&] {
                  Statistics(c, n, levels, quick, totalA, totalB, fine);
                  HeardLevels(block_.get(), c, n, heard);
              });
}

int ClickScanner::TestIdenticalChannels(int n) const {
    const int16_t *s = block_.get();
    if (s[2047] == 0)
        return -1;
    for (int k = 0; k + 1 < n; k += 2)
        if (Clamp30000(s[k] - s[k + 1]) != 0)
            return 0;
    return 1;
}

// The error filter (1, a1 .. a_order) of the stretch by the autocorrelation method, leaving out the
// frames marked as disturbed; silence gives (1, 0 ..).
void ClickScanner::FitModel(const float *x, int frames, const char *skip, int order, double *model) const {
    const int p = std::clamp(order, 1, ModelOrder);
    double tapered[ModelFrames];
    const float *taper = taper_.get();
    if (frames == ModelFrames && !skip) {
        // The usual case as a loop of its own, which the compiler runs a vector at a time.
        for (int i = 0; i < ModelFrames; ++i)
            tapered[i] = double(x[i] * taper[i]);
    } else {
        for (int i = 0; i < frames; ++i) {
            const float t = frames == ModelFrames ? taper[i] : taper[i * ModelFrames / frames];
            tapered[i] = skip && skip[i] ? 0.0 : double(x[i] * t);
        }
    }
    double r[ModelOrder + 1];
    Autocorrelation(tapered, frames, p, r);
    // A whisper of white noise keeps the model stable on pure tones.
    ClickInterpolator::Levinson(r, p, 1e-9, model);
}

// Signed prediction errors of frames first .. last - 1 into e, forward (from the frames before) or
// backward (from the frames after).
static void PredictionErrors(const float *x, const float *a, int p, int first, int last, bool forward,
                             float *e) {
    ::PredictionErrors(x + first, a, p, last - first, forward ? -1 : 1, e);
}

void ClickScanner::Deviations(int n) {
    (void)n;
    // The channels are independent: the right one on a second thread, each writing only its own
    // entries, so the result is the same as one after the other.
    RunBeside([this] { ChannelDeviations(1); }, [this] { ChannelDeviations(0); });
}

// The channels' errors and weighed errors into the block's left/right pairs.
void ClickScanner::JoinChannels(bool weighed) {
    const int *planar = planar_.get() + (weighed ? BlockValues : 0);
    int *joined = weighed ? matched_.get() : deviation_.get();
    Interleave(planar, planar + BlockFrames, BlockFrames, joined);
    joined[0] = joined[1] = 0;
}

// Most of a recording holds no click. A short model over every stretch shows where something stands
// out of the music at all; only there, and in the stretches on either side (whose errors make the
// local level around it), is the full model fitted. Elsewhere the short model's errors stand: nothing
// there comes near a threshold, and their level is the music's own.
void ClickScanner::ChannelDeviations(int ch) {
    const int16_t *s = block_.get();
    float *x = signal_.get() + size_t(ch) * BlockFrames;
    for (int j = 0; j < BlockFrames; ++j)
        x[j] = s[2 * j + ch];
    constexpr int stretches = (BlockFrames + ModelFrames - 1) / ModelFrames;
    bool suspect[stretches + 2] = {};
    for (int k = 0; k < stretches; ++k)
        suspect[k + 1] = StretchErrors(ch, k * ModelFrames, CheapOrder);
    for (int k = 0; k < stretches; ++k)
        if (suspect[k] || suspect[k + 1] || suspect[k + 2])
            StretchErrors(ch, k * ModelFrames, ModelOrder);
}

bool ClickScanner::StretchErrors(int ch, int f0, int p) {
    constexpr float none = 1e30f;
    const bool full = p == ModelOrder;
    const float *x = signal_.get() + size_t(ch) * BlockFrames;
    char skip[ModelFrames];
    // Errors of one stretch, indexed from its first frame - 1 (the frame before it).
    float forward[ModelFrames + 1], backward[ModelFrames + 1];
    float signedError[ModelFrames + ModelOrder], weighed[ModelFrames];
    const int f1 = std::min(f0 + ModelFrames, BlockFrames);
    double model[ModelOrder + 1];
    float a[ModelOrder + 1];
    FitModel(x + f0, f1 - f0, nullptr, p, model);
    for (int i = 0; i <= p; ++i)
        a[i] = float(model[i]);
    // A loud click inside the stretch would teach the model its own ring, hiding it: the frames
    // that stand far out of the first fit are left out of a second one.
    const int from = std::max(f0, p);
    // The first fit's forward errors stand as they are unless the stretch is fitted again. They
    // run p frames past the stretch for the weighed errors below.
    // Only the frames no error reaches keep the mark.
    std::fill(forward, forward + (from - f0 + 1), none);
    float *fit = forward + (from - f0 + 1);
    const int e1 = std::min(f1 + p, BlockFrames);
    const auto forwardErrors = [&]() {
        PredictionErrors(x, a, p, from, e1, true, signedError);
        Magnitudes(signedError, f1 - from, fit);
    };
    if (f1 > from)
        forwardErrors();
    if (full) {
        double sum = 0;
        for (int j = 0; j < f1 - from; ++j)
            sum += fit[j];
        const float outlier = float(kOutlierFactor * sum / std::max(f1 - from, 1));
        bool refit = false;
        std::fill(skip, skip + (f1 - f0), 0);
        for (int j = from; j < f1; ++j)
            if (outlier > 0 && fit[j - from] > outlier) {
                std::fill(skip + std::max(j - f0 - 4, 0), skip + std::min(j - f0 + kSkipAfter, f1 - f0), 1);
                refit = true;
            }
        if (refit) {
            FitModel(x + f0, f1 - f0, skip, p, model);
            for (int i = 0; i <= p; ++i)
                a[i] = float(model[i]);
            forwardErrors();
        }
    }
    // Forward errors where the frames before exist, backward ones where the frames after do,
    // from the frame before the stretch on.
    const int b0 = std::max(f0 - 1, 0), b1 = std::min(f1, BlockFrames - p);
    std::fill(backward, backward + (b0 - f0 + 1), none);
    std::fill(backward + std::max(b1, b0) - f0 + 1, backward + (f1 - f0 + 1), none);
    if (b1 > b0) {
        float *e = backward + (b0 - f0 + 1);
        PredictionErrors(x, a, p, b0, b1, false, e);
        Magnitudes(e, b1 - b0, e);
    }
    // A short click adds the model's own filter to the forward errors after it; weighing them by
    // that filter (the least-squares estimate of one disturbed frame) lifts a faint one above the
    // music's error by the filter's gain.
    float gain = 0;
    for (int i = 0; i <= p; ++i)
        gain += a[i] * a[i];
    const float norm = 1.0f / std::sqrt(std::max(gain, 1.0f));
    const int m1 = std::min(f1, BlockFrames - p);
    // The stretch's results in frame order, joined into the block's left/right pairs after the scan of
    // both channels.
    int *deviations = planar_.get() + size_t(ch) * BlockFrames + f0;
    int *weighedErrors = planar_.get() + BlockValues + size_t(ch) * BlockFrames + f0;
    std::fill(weighedErrors, weighedErrors + (from - f0), 0);
    std::fill(weighedErrors + std::max(m1, from) - f0, weighedErrors + (f1 - f0), 0);
    if (m1 > from) {
        // The filter's first coefficient is 1: the weighing is the backward error filter run over
        // the signed forward errors.
        ::PredictionErrors(signedError, a, p, m1 - from, 1, weighed);
        RoundedMagnitudes(weighed, m1 - from, norm, weighedErrors + (from - f0));
    }
    // A ringing click predicts itself backwards from its own later samples; the frame before its
    // onset cannot be, so the onset is also measured against that frame's error.
    LesserErrors(forward, backward, f1 - f0, deviations);
    if (full)
        return true;
    // Whether anything in the stretch comes near a threshold: its peak against the stretch's median,
    // with a wide margin for the short model's coarser fit.
    // The median of every fourth frame is close enough for that.
    int values[ModelFrames / 4 + 1];
    const auto stands = [&](const int *e, float scale) {
        const int largest = Largest(e, f1 - f0);
        int size = 0;
        for (int j = (4 - f0 % 4) % 4; j < f1 - f0; j += 4)
            values[size++] = e[j];
        return float(largest) >
               scale * b_ * float(std::max(SelectNonNegative(values, size, size / 2), kMinNoise));
    };
    return stands(deviations, kCheapShare * kThresholdScale) ||
           stands(weighedErrors, kCheapShare * kMatchedScale);
}

void ClickScanner::Smooth(int n) {
    const int count = n / WindowValues;
    // The median error of each window, then the median of those around it: a click or a scratch fills
    // too few of them to move it, a change in the music's loudness moves it within a few windows.
    const int closed = std::min((n + 2045) / WindowValues, WindowCount - 1);
    // The two are independent: the second on a thread of its own.
    RunBeside(
        [&] {
            JoinChannels(true);
            LocalLevels(matched_.get(), closed, count, matchedThreshold_.get(), medians_.get());
        },
        [&] {
            JoinChannels(false);
            LocalLevels(deviation_.get(), closed, count, noise_.get(), largest_.get());
        });
    for (int w = 0; w <= count; ++w) {
        threshold_[w] = static_cast<int>(static_cast<float>(noise_[w]) * b_ * kThresholdScale);
        matchedThreshold_[w] =
            static_cast<int>(static_cast<float>(matchedThreshold_[w]) * b_ * kMatchedScale);
    }
}

// levels[0 .. count]: the median of the window medians of errors within kNoiseReach windows, at
// least kMinNoise.
void ClickScanner::LocalLevels(const int *errors, int closed, int count, int *levels, int *median) const {
    int values[WindowValues];
    for (int w = 0; w <= closed; ++w) {
        const int from = std::max(w * WindowValues, 2);
        const int to = std::min((w + 1) * WindowValues, BlockValues);
        const int size = to - from;
        median[w] = SelectNonNegativeKept(errors + from, size, size / 2);
    }
    for (int w = 0; w <= count; ++w) {
        const int first = std::max(w - kNoiseReach, 0), last = std::min(w + kNoiseReach, closed);
        const int size = last - first + 1;
        std::copy(median + first, median + last + 1, values);
        std::nth_element(values, values + size / 2, values + size);
        levels[w] = std::max(values[size / 2], kMinNoise);
    }
}

void ClickScanner::Detect(int64_t c, int n, ClickArray &clicks, const AcceptFn &accept) {
    n = std::clamp(n, 0, StepValues);
    clicks_ = &clicks;
    step_ = c;
    int16_t *s = block_.get();
    if (differential_)
        for (int k = 0; k < BlockValues; k += 2)
            s[k] = s[k + 1] = static_cast<int16_t>(Clamp30000(s[k] - s[k + 1]));
    Deviations(n);
    Smooth(n);

    const int *dev = deviation_.get();
    const double scale = b_ / 3.5;
    // The growing candidate, looked up again only when another one is taken.
    Click *candidate = nullptr;
    for (int m = 3; m <= n; m += 2) {
        const int w = m / WindowValues;
        const int t = threshold_[w];
        const int left = dev[m - 1], right = dev[m];
        const int d = std::max(left, right);
        const int64_t p = c + 2 * int64_t(m) - 2;
        if (!candidate)
            candidate = &clicks[candidate_];
        Click &q = *candidate;
        // A disturbance goes on while its error stays clearly above the music's own, or above a small
        // share of its own peak, with no more than a few quiet frames in between.
        const bool near = q.width >= 0 && q.type > 0 && p - (q.position + q.width) < 4 * kQuietFrames &&
                          p - q.position < MaxSpan;
        const int tm = std::max(matchedThreshold_[w], 1);
        const int dm = std::max(matched_[m - 1], matched_[m]);
        // Most frames: nothing fires, not even a faint impulse, and no candidate is near enough to grow.
        if (!near && d <= t && float(dm) <= kSharpShare * float(tm))
            continue;
        const int floor = int(kGrowScale * float(noise_[w]));
        const int level = std::max(floor, int(peak_ / kPeakShare));
        const bool grows = near && (d > t || d > level);
        bool peak = dm > tm;
        // A loud click spreads its weighed error over the model's reach on both sides: only the frame
        // where it peaks is the click.
        for (int k = std::max(m - 2 * kPeakReach, 1); peak && k <= std::min(m + 2 * kPeakReach, n + 1); ++k)
            peak = matched_[k] <= dm;
        // A faint impulse below both thresholds still stands alone in its channel's weighed errors,
        // where a drum attack keeps them high for many frames. The ring of the last candidate, which
        // its repair may take out up to its own length again, is no new click. At sensitivity 0 the
        // scan looks for nothing.
        const bool clear =
            sensitivity_ > 0 && (q.width < 0 || q.type <= 0 ||
                                 p - (q.position + q.width) > std::max<int64_t>(q.width, 4 * kSharpReach));
        int sharp = 0;
        if (clear && !peak && d <= t && float(dm) > kSharpShare * float(tm))
            sharp = (IsSharp(m - 1, t, tm) ? 1 : 0) | (IsSharp(m, t, tm) ? 2 : 0);
        const bool fires = d > t || peak || sharp;
        if (!fires && !grows)
            continue;
        int channels = (left > floor ? 1 : 0) | (right > floor ? 2 : 0);
        // A faint click seen only in the weighed errors names its channels there.
        if (d <= t && peak)
            channels = (matched_[m - 1] > tm ? 1 : 0) | (matched_[m] > tm ? 2 : 0);
        else if (d <= t && sharp)
            channels = sharp;
        const int magnitude = static_cast<int>(scale * std::min(d, t) / std::max(t, 1));
        if (!near && fires) {
            int64_t start = (q.position - c - 2248) / 2;
            if (start < 0)
                start = 1;
            const int accepted = candidate_;
            AddTail(q);
            candidate_ = accept(candidate_, s + start);
            candidate = nullptr;
            if (candidate_ != accepted)
                MarkChannels(clicks, accepted);
            // The disturbance may have begun a few frames before it crossed the threshold.
            int first = m;
            while (first - 2 >= 3 && m - first < 2 * kLookBack &&
                   std::max(dev[first - 3], dev[first - 2]) > floor)
                first -= 2;
            Click &next = clicks[candidate_];
            next.position = c + 2 * int64_t(first) - 2;
            // A candidate over its threshold is at least magnitude 1, whatever the sensitivity's scale:
            // a magnitude of 0 is never repaired, and would be listed without anything done.
            next.type =
                std::max(1, static_cast<int>(scale * std::max(float(d) / float(t), float(dm) / float(tm))));
            next.width = static_cast<int32_t>(p - next.position);
            channels_ = channels;
            peak_ = float(d);
        } else if (grows) {
            if (d > t)
                q.type = std::max(q.type, static_cast<int>(scale * d / t));
            else
                q.type = std::max(q.type, magnitude);
            q.width = static_cast<int32_t>(p - q.position);
            q.rank = q.type < 30 ? 1 : 0;
            channels_ |= channels;
            peak_ = std::max(peak_, float(d));
        }
    }
}

bool ClickScanner::IsSharp(int k, int t, int tm) const {
    const int *e = matched_.get();
    const float v = float(e[k]);
    if (v <= kSharpShare * float(tm))
        return false;
    const int frames = std::min({kSharpReach, (k - 1) / 2, (BlockValues - 1 - k) / 2});
    if (frames < kSharpClear)
        return false;
    // The start of a louder disturbance is left to the plain threshold, which takes it whole.
    const int *dev = deviation_.get();
    int around = 0;
    for (int i = 0; i <= frames; ++i) {
        if (dev[k - 2 * i] > t || dev[k + 2 * i] > t)
            return false;
        if (i >= kSharpClear)
            around = std::max({around, e[k - 2 * i], e[k + 2 * i]});
    }
    return v > kSharpRatio * float(around);
}

void ClickScanner::MarkChannels(ClickArray &clicks, int accepted) const {
    Click &click = clicks[accepted];
    if (channels_ == 1)
        click.width |= Click::LeftChannelOnly;
    else if (channels_ == 2)
        click.width |= Click::RightChannelOnly;
}

// A ringing disturbance fades below the music's own error before it ends: the span is lengthened by
// a share of itself to take in that tail, or over as much of the ring as its decay still reaches.
void ClickScanner::AddTail(Click &q) const {
    if (q.width < 4 * kTailFrom || q.type <= 0)
        return;
    int32_t width = q.width + 4 * static_cast<int32_t>(kTail * float(q.width / 4));
    // A candidate from an earlier step has left the block: the share alone then.
    const int64_t j0 = (q.position - step_) / 4, j1 = j0 + q.width / 4;
    if (j0 >= 1 && j1 + 2 < BlockFrames)
        width = std::max(width, q.width + 4 * RingExtent(int(j0), int(j1)));
    q.width = std::min<int32_t>(width, static_cast<int32_t>(MaxSpan));
}

// A damped click's error dies away as its ring does, and its last frames sink below the level at
// which a candidate grows while they still stand above the music's own error. The decay from the
// candidate's peak to its end is carried on past it, and the candidate takes in the frames after it
// whose error stays above the local noise level and within that envelope: what is louder is a new
// event, what the envelope no longer reaches is music.
int ClickScanner::RingExtent(int j0, int j1) const {
    const int *dev = deviation_.get();
    const int channels = channels_ ? channels_ : 3;
    const auto at = [&](int j) {
        return std::max(channels & 1 ? dev[2 * j] : 0, channels & 2 ? dev[2 * j + 1] : 0);
    };
    int peak = 0, top = j0;
    for (int j = j0; j <= j1; ++j)
        if (at(j) > peak) {
            peak = at(j);
            top = j;
        }
    if (j1 - top < kRingFit)
        return 0;
    int end = 0;
    for (int j = std::max(j1 - 2, top + 1); j <= j1; ++j)
        end = std::max(end, at(j));
    // No clear decay: a sound that goes on, not a ring.
    if (end <= 0 || kRingDrop * float(end) > float(peak))
        return 0;
    const float decay = std::log(float(peak) / float(end)) / float(j1 - top);
    const float floor = kRingFloor * float(noise_[std::min((2 * j1 + 1) / WindowValues, WindowCount - 1)]);
    int extra = 0;
    for (int k = 1; k <= j1 - j0 + 1 && j1 + k + 1 < BlockFrames; ++k) {
        const float envelope = float(end) * std::exp(-decay * float(k));
        if (envelope < floor)
            break;
        // Two frames at a time: the ring's error dips at its zero crossings.
        const int v = std::max(at(j1 + k), at(j1 + k + 1));
        if (float(v) > kRingMargin * envelope)
            break;
        if (float(v) > floor)
            extra = k;
    }
    return extra;
}

int ClickScanner::Finish(const AcceptFn &accept) {
    const int accepted = candidate_;
    if (clicks_)
        AddTail((*clicks_)[candidate_]);
    candidate_ = accept(candidate_, block_.get() + 2);
    if (candidate_ != accepted && clicks_)
        MarkChannels(*clicks_, accepted);
    return candidate_;
}
