#include "document/ClickScanner.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kEdges[ClickScanner::BinCount] = {8,   11,  15,  22,  31,   43,   62,   87,   125,  175,
                                                250, 350, 500, 700, 1000, 1400, 2000, 2800, 4000, 0x7fffffff};
// Values of a window above the level.
constexpr int kExceeding = 15;
constexpr int kCrossingLimit = 20;

int BinOf(int dev) {
    int v = 0;
    while (dev > kEdges[v])
        ++v;
    return v;
}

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
    void Add(int v) {
        minimum = std::min(minimum, v);
        maximum = std::max(maximum, v);
        if (positive && v < -kCrossingLimit) {
            ++crossings;
            positive = false;
        } else if (!positive && v > kCrossingLimit) {
            ++crossings;
            positive = true;
        }
        if (crossings < 2)
            partial[crossings] += v;
    }
    int64_t PartialSum() const { return std::abs(partial[0]) + std::abs(partial[1]); }
};

} // namespace

ClickScanner::ClickScanner()
    : block_(new int16_t[BlockValues]()), deviation_(new int[BlockValues]()), level_(new int[WindowCount]()),
      ratio_(new float[WindowCount]()), largest_(new int[WindowCount]()), threshold_(new int[WindowCount]()) {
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
    f_ = NeighbourFactor(sensitivity);
    candidate_ = candidate;
}

void ClickScanner::DropDifferential() {
    if (!differential_)
        return;
    differential_ = false;
    b_ -= 1.0f;
}

void ClickScanner::Statistics(int64_t c, int n, std::vector<int> &levels, std::vector<Quick> &quick,
                              double &totalA, double &totalB) {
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
        if (static_cast<size_t>(block) < levels.size())
            levels[static_cast<size_t>(block)] =
                static_cast<int>(level - left.PartialSum() - right.PartialSum());
    };
    const int16_t *s = block_.get();
    const int frames = n / 2;
    for (int j = 0; j <= frames; ++j) {
        const int l = s[2 * j], r = s[2 * j + 1];
        if (j % StatisticsFrames == 0) {
            close();
            block = (c + 4 * int64_t(j)) / CPellar3Doc::LevelBlockSize;
            level = 0;
            left.Open(l);
            right.Open(r);
            // The frame at the step's end only opens the block that the next step opens again.
            if (static_cast<size_t>(block) < levels.size())
                levels[static_cast<size_t>(block)] = 0;
        }
        level += std::abs(l) + std::abs(r);
        totalA += std::abs(l) + std::abs(r);
        totalB += std::abs(r) - std::abs(l);
        left.Add(l);
        right.Add(r);
    }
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

void ClickScanner::Deviations(int n) {
    const int16_t *s = block_.get();
    int *dev = deviation_.get();
    dev[0] = dev[1] = 0;
    const int last = n + 2045;
    for (int k = 2; k <= last; ++k)
        dev[k] = std::abs(s[k] - (s[k - 2] + s[k + 2]) / 2);
}

void ClickScanner::Windows(int n) {
    const int *dev = deviation_.get();
    int *largest = largest_.get();
    std::fill(histogram_, histogram_ + BinCount, 0);
    largest[0] = 0;
    const int last = n + 2045;
    for (int k = 2; k <= last; ++k) {
        if (k % WindowValues != WindowValues - 3) {
            ++histogram_[BinOf(dev[k])];
            largest[k / WindowValues] = std::max(largest[k / WindowValues], dev[k]);
            continue;
        }
        const int w = k / WindowValues;
        int lvl;
        if (histogram_[BinCount - 1] >= kExceeding)
            lvl = 4000;
        else {
            int sum = 0, v = BinCount - 1;
            for (; v > 0; --v) {
                sum += histogram_[v];
                if (sum >= kExceeding)
                    break;
            }
            if (v == 0)
                lvl = 6;
            else {
                const int cv = histogram_[v];
                lvl = kEdges[v] - (kEdges[v] - kEdges[v - 1]) * (kExceeding - (sum - cv)) / cv;
            }
        }
        level_[w] = lvl;
        ratio_[w] = static_cast<float>(largest[w]) / static_cast<float>(lvl);
        std::fill(histogram_, histogram_ + BinCount, 0);
        if (w + 1 < WindowCount)
            largest[w + 1] = 0;
    }
}

void ClickScanner::Smooth(int n) {
    int *level = level_.get();
    float *ratio = ratio_.get();
    const int count = n / WindowValues;
    for (int w = 1; w <= count; ++w) {
        ratio[w - 1] = std::min({ratio[w - 1], ratio[w], ratio[w + 1]});
        int g;
        if (sensitivity_ == 4)
            g = std::max(level[w + 2], level[w + 3]);
        else if (sensitivity_ == 5)
            g = level[w + 2];
        else
            g = std::max({level[w + 2], level[w + 3], level[w + 4], level[w + 5]});
        if (level[w] > g * f_)
            level[w] = std::min(level[w - 1], g);
        else if (level[w] > 2 * level[w - 1] && g < 2 * level[w - 1])
            level[w] = level[w - 1];
    }
    level[0] = level[1];
    for (int w = 0; w <= count; ++w) {
        ratio[w] = std::max(ratio[w], 2.0f);
        threshold_[w] =
            static_cast<int>(ratio[w] * static_cast<float>(static_cast<int>(level[w] * b_)) * 0.5f);
    }
}

void ClickScanner::Detect(int64_t c, int n, ClickArray &clicks, const AcceptFn &accept) {
    n = std::clamp(n, 0, StepValues);
    int16_t *s = block_.get();
    if (differential_)
        for (int k = 0; k < BlockValues; k += 2)
            s[k] = s[k + 1] = static_cast<int16_t>(Clamp30000(s[k] - s[k + 1]));
    Deviations(n);
    Windows(n);
    Smooth(n);

    const int *dev = deviation_.get();
    const double scale = b_ / 3.5;
    for (int m = 3; m <= n; m += 2) {
        const int d = std::max(dev[m - 1], dev[m]);
        const int t = threshold_[m / WindowValues];
        if (d <= t)
            continue;
        const int64_t p = c + 2 * int64_t(m) - 2;
        const int magnitude = static_cast<int>(scale * d / t);
        Click &q = clicks[candidate_];
        if (p - q.position >= std::min(5 * int64_t(q.type) + 16, int64_t(292)) || q.width < 0) {
            int64_t start = (q.position - c - 2248) / 2;
            if (start < 0)
                start = 1;
            candidate_ = accept(candidate_, s + start);
            Click &next = clicks[candidate_];
            next.position = p;
            next.type = magnitude;
            next.width = 0;
        } else {
            q.type = std::max(q.type, magnitude);
            q.width = static_cast<int32_t>(static_cast<uint32_t>(p - q.position));
            q.rank = q.type < 30 ? 1 : 0;
        }
    }
}

int ClickScanner::Finish(const AcceptFn &accept) {
    candidate_ = accept(candidate_, block_.get() + 2);
    return candidate_;
}
