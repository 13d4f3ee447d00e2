#include "dsp/ResampleCore.h"

#include "dsp/Fft.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>
#include <system_error>
#include <thread>

namespace resample {

double KaiserAlpha(double a) {
    if (a <= 21.0)
        return 0.0;
    if (a <= 50.0)
        return 0.5842 * std::pow(a - 21.0, 0.4) + 0.07886 * (a - 21.0);
    return 0.1102 * (a - 8.7);
}

double KaiserWindow(double i, double n, double beta) {
    double r = 1.0 - 4.0 * i * i / ((n - 1.0) * (n - 1.0));
    return BesselI0(beta * std::sqrt(std::max(r, 0.0))) / BesselI0(beta);
}

double Sinc(double x) {
    return x == 0.0 ? 1.0 : std::sin(x) / x;
}

double LowPassTap(double i, double f, double fs) {
    return (2.0 * f / fs) * Sinc(2.0 * std::numbers::pi * f * i / fs);
}

int64_t Gcd(int64_t a, int64_t b) {
    while (b != 0) {
        int64_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

int OversamplingFactor(int64_t m) {
    if (m == 1)
        return 1;
    if (m % 2 == 0)
        return 2;
    if (m % 3 == 0)
        return 3;
    return 0;
}

int64_t FftFilterLength(int64_t fs) {
    const double dFactor = (kAttenuation - 7.95) / 14.36;
    int64_t n = 65535;
    while (static_cast<double>(fs) * dFactor / static_cast<double>(n - 1) >= kMaxFftTransition)
        n = (n + 1) * 2 - 1;
    return n;
}

} // namespace resample

namespace {

using namespace resample;

// Above this many polyphase taps a ratio is refused: the tables would take tens of megabytes for a
// pair of rates no one converts between.
constexpr int64_t kMaxPolyphaseTaps = int64_t(1) << 22;

int64_t PowerOfTwoAtLeast(int64_t n) {
    int64_t p = 1;
    while (p < n)
        p *= 2;
    return p;
}

// Kaiser's length estimate for the transition width df at fs: floor(fs/df D + 1), made odd. The
// ratio is taken in real arithmetic so that the filter is never shorter than its transition needs.
int64_t PolyphaseLength(int64_t fs, double df) {
    const double dFactor = (kAttenuation - 7.95) / 14.36;
    int64_t n = static_cast<int64_t>(std::floor(static_cast<double>(fs) / df * dFactor + 1.0));
    return n % 2 == 0 ? n + 1 : n;
}

} // namespace

bool DesignResampler(int s, int d, ResampleDesign &r) {
    r = ResampleDesign();
    if (s < kMinRate || s > kMaxRate || d < kMinRate || d > kMaxRate || s == d)
        return false;
    r.s = s;
    r.d = d;
    r.g = Gcd(s, d);
    r.upsampling = s < d;
    const double dFactor = (kAttenuation - 7.95) / 14.36;
    if (r.upsampling) {
        r.m = r.s / r.g;
        r.osf = OversamplingFactor(r.m);
        if (r.osf == 0)
            return false;
        r.fs1 = (r.s / r.g) * r.d;
        r.fs2 = r.d * r.osf;
        int64_t df = r.fs2 / 2 - r.s / 2;
        r.polyTaps = PolyphaseLength(r.fs1, static_cast<double>(df));
        r.polyCutoff = df / 2.0 + static_cast<double>(r.s / 2);
        r.phases = r.fs1 / r.s;
        r.phaseTaps = r.polyTaps / r.phases + 1;
        r.fftTaps = FftFilterLength(r.fs2);
        r.fftCutoff = static_cast<double>(r.s / 2);
        r.fftSize = 2 * PowerOfTwoAtLeast(r.fftTaps);
        // The FFT stage's centre in output frames, plus the polyphase stage's: its first value sits
        // (1 - (n1/2 mod phases)/phases) input frames before the first input frame, since the line
        // starts with (n1/2) div phases + 1 zero frames. Leaving that out would put the output up to
        // d/s frames late.
        const double polyLag = 1.0 - static_cast<double>((r.polyTaps / 2) % r.phases) / r.phases;
        r.delay = static_cast<int64_t>(std::floor(static_cast<double>(r.fftTaps / 2) / r.osf +
                                                  polyLag * static_cast<double>(r.d) / r.s + 0.5));
    } else {
        r.m = r.d / r.g;
        r.osf = OversamplingFactor(r.m);
        if (r.osf == 0)
            return false;
        r.fs1 = r.s * r.osf;
        r.fs2 = r.d * (r.s / r.g);
        r.fftTaps = FftFilterLength(r.fs1);
        double df = static_cast<double>(r.fs1) * dFactor / static_cast<double>(r.fftTaps - 1);
        r.fftCutoff = (static_cast<double>(r.d) - df) / 2.0;
        r.fftSize = 2 * PowerOfTwoAtLeast(r.fftTaps);
        if (r.osf == 1) {
            r.polyTaps = r.phases = r.phaseTaps = 1;
        } else {
            int64_t df2 = r.fs1 / 2 - r.s / 2;
            r.polyTaps = PolyphaseLength(r.fs2, static_cast<double>(df2));
            r.polyCutoff = df2 / 2.0 + static_cast<double>(r.s / 2);
            r.phases = r.fs2 / r.fs1;
            r.phaseTaps = r.polyTaps / r.phases + 1;
        }
        // The FFT stage's centre (n1/2 values at fs1), plus the polyphase stage's: its line holds
        // phaseTaps + 1 values ahead of each block and its sums are centred (n2/2)/phases values in.
        // Rounded to the nearest frame; rounding down would leave the output up to a frame late.
        const double lag = static_cast<double>(r.phaseTaps + 1 + r.fftTaps / 2) -
                           static_cast<double>(r.polyTaps / 2) / static_cast<double>(r.phases);
        r.delay = static_cast<int64_t>(
            std::floor(lag * static_cast<double>(r.d) / static_cast<double>(r.fs1) + 0.5));
    }
    return r.phases * r.phaseTaps <= kMaxPolyphaseTaps;
}

struct ResampleCore::Output {
    ResampleSink &sink;
    int channels;
    int64_t delay;
    int64_t written = 0;
    bool starting = true;

    // Writes a block's frames: drops the delay first, and when the source has ended stops at total
    // frames. Returns 1 when the conversion is complete, 0 to go on, -1 when the sink failed.
    int Emit(const double *frames, int64_t count, bool ending, int64_t total) {
        if (starting) {
            if (count < delay) {
                delay -= count;
                return 0;
            }
            frames += delay * channels;
            count -= delay;
            starting = false;
        }
        if (ending && written + count >= total) {
            int64_t last = total - written;
            if (last > 0 && !sink.Write(frames, last))
                return -1;
            written = total;
            return 1;
        }
        if (count > 0 && !sink.Write(frames, count))
            return -1;
        written += count;
        return 0;
    }
};

ResampleCore::ResampleCore(const ResampleDesign &design, int channels)
    : design_(design), channels_(std::max(channels, 1)), poly_(BuildPolyphaseTables(design)) {
    BuildFftFilter();
}

ResampleCore::~ResampleCore() = default;

PolyphaseTables BuildPolyphaseTables(const ResampleDesign &r) {
    PolyphaseTables t;
    std::vector<double> &phase = t.phase;
    std::vector<int64_t> &order = t.order, &step = t.step;
    const double beta = KaiserAlpha(kAttenuation);
    phase.assign(static_cast<size_t>(r.phases * r.phaseTaps), 0.0);
    const int64_t centre = r.polyTaps / 2;
    if (r.upsampling) {
        for (int64_t k = 0; k < r.polyTaps; ++k) {
            double i = static_cast<double>(k - centre);
            double h = KaiserWindow(i, static_cast<double>(r.polyTaps), beta) *
                       LowPassTap(i, r.polyCutoff, static_cast<double>(r.fs1)) *
                       static_cast<double>(r.fs1 / r.s);
            phase[(k % r.phases) * r.phaseTaps + k / r.phases] = h;
        }
        const int64_t cycle = r.phases * r.osf;
        const int64_t ratio = r.fs1 / r.fs2;
        order.resize(cycle);
        step.resize(cycle);
        for (int64_t j = 0; j < cycle; ++j) {
            int64_t rest = (j * ratio) % r.phases;
            order[j] = rest == 0 ? 0 : r.phases - rest;
            step[j] = order[j] < ratio ? 1 : 0;
        }
        return t;
    }
    if (r.osf == 1) {
        phase[0] = 1.0;
        order.assign(1, 0);
        step.assign(1, r.s / r.d);
        return t;
    }
    for (int64_t k = 0; k < r.polyTaps; ++k) {
        double j = static_cast<double>(k - centre);
        double h = KaiserWindow(j, static_cast<double>(r.polyTaps), beta) *
                   LowPassTap(j, r.polyCutoff, static_cast<double>(r.fs2)) *
                   static_cast<double>(r.fs2 / r.fs1);
        phase[(k % r.phases) * r.phaseTaps + k / r.phases] = h;
    }
    const int64_t q = r.fs2 / r.d;
    order.resize(r.phases);
    step.resize(r.phases);
    for (int64_t j = 0; j < r.phases; ++j) {
        int64_t rest = (q * j) % r.phases;
        order[j] = rest == 0 ? 0 : r.phases - rest;
    }
    for (int64_t j = 0; j < r.phases; ++j) {
        step[j] = (q - order[j]) / r.phases + 1;
        if (order[(j + 1) % r.phases] == 0)
            step[j] -= 1;
    }
    return t;
}

void ResampleCore::BuildFftFilter() {
    const ResampleDesign &r = design_;
    const double beta = KaiserAlpha(kAttenuation);
    const int64_t osf = r.osf, n = r.fftSize;
    // With osf 2 or 3 the stage filters a signal of which only every osf-th value counts: upsampling
    // keeps every osf-th output, downsampling feeds in every osf-th input (the rest are zeros). Split
    // into its osf phases, the long filter becomes osf filters at the lower rate, each convolved by
    // transforms of half the size; and since a phase is osf times shorter, a block carries osf times as
    // many new values. The sums are the same; the transforms per value fall to about half.
    transform_ = osf == 1 ? n : n / 2;
    const int64_t phaseLength = (r.fftTaps + osf - 1) / osf;
    span_ = osf == 1 ? n / 2 : osf * (transform_ - phaseLength + 1);
    const int m = static_cast<int>(transform_);
    // Upsampling filters at fs2, downsampling at fs1 (where the zero-stuffed input needs the gain osf);
    // 2/m makes the unscaled inverse transform come out right.
    const double fs = static_cast<double>(r.upsampling ? r.fs2 : r.fs1);
    const double gain = (r.upsampling ? 1.0 : static_cast<double>(osf)) * 2.0 / m;
    spectra_.assign(static_cast<size_t>(osf * transform_), 0.0);
    const int64_t centre = r.fftTaps / 2;
    for (int64_t k = 0; k < r.fftTaps; ++k) {
        double i = static_cast<double>(k - centre);
        spectra_[(k % osf) * transform_ + k / osf] =
            KaiserWindow(i, static_cast<double>(r.fftTaps), beta) * LowPassTap(i, r.fftCutoff, fs) * gain;
    }
    std::vector<int> work(FftWorkAreaSize(m), 0);
    fftTable_.assign(FftTableSize(m), 0.0);
    filters_.assign(static_cast<size_t>(2 * osf * transform_), 0.0);
    for (int64_t p = 0; p < osf; ++p) {
        RealDft(m, 1, spectra_.data() + p * transform_, work.data(), fftTable_.data());
        MakeScrambledFilter(m, spectra_.data() + p * transform_, filters_.data() + 2 * p * transform_);
    }
    spectra_.clear();
    spectra_.shrink_to_fit();
    // One work area and set of buffers per thread; the work areas start as copies of the one that
    // built the tables, so they know that the tables are there.
    workers_.resize(channels_ >= 2 ? 2 : 1);
    for (Worker &w : workers_) {
        w.work = work;
        w.block.assign(static_cast<size_t>(2 * span_), 0.0);
        if (osf > 1) {
            w.stream.assign(static_cast<size_t>(transform_), 0.0);
            w.sum.assign(static_cast<size_t>(transform_), 0.0);
        }
    }
}

void ResampleCore::Convolve(double *block, int *work) {
    // The tables were built for this size in the constructor, so the transforms only read them and the
    // two channels' threads can share them. The spectrum stays in the transform's own (bit-reversed)
    // order: only its product with the filter is wanted.
    const int n = static_cast<int>(transform_);
    ScrambledDft(n, 1, block, work, fftTable_.data());
    ScrambledProduct(n, block, block, filters_.data(), false);
    ScrambledDft(n, -1, block, work, fftTable_.data());
}

const double *ResampleCore::FilterUp(double *values, int64_t offset, Worker &worker) {
    const int64_t osf = design_.osf, span = span_, m = transform_;
    if (osf == 1) {
        std::fill(values + span, values + 2 * span, 0.0);
        Convolve(values, worker.work.data());
        return values;
    }
    // Output j' sits at value offset + osf j'; phase p of the filter meets the values offset - p + osf r.
    double *sum = worker.sum.data(), *v = worker.stream.data();
    const int mi = static_cast<int>(m);
    for (int64_t p = 0; p < osf; ++p) {
        std::fill(v, v + m, 0.0);
        int64_t r = offset < p ? 1 : 0;
        for (int64_t i = offset - p + osf * r; i < span; i += osf)
            v[r++] = values[i];
        ScrambledDft(mi, 1, v, worker.work.data(), fftTable_.data());
        ScrambledProduct(mi, sum, v, filters_.data() + 2 * p * m, p != 0);
    }
    ScrambledDft(mi, -1, sum, worker.work.data(), fftTable_.data());
    return sum;
}

void ResampleCore::FilterDown(const double *input, int64_t want, int stride, int64_t rp, Worker &worker) {
    const int64_t osf = design_.osf, span = span_, m = transform_;
    double *z = worker.block.data();
    if (osf == 1) {
        std::fill(z, z + 2 * span, 0.0);
        for (int64_t k = 0; k < want; ++k)
            z[rp + k] = input[k * stride];
        Convolve(z, worker.work.data());
        return;
    }
    // Value i of the filtered, zero-stuffed signal, with i - rp = osf n + c, is phase c of the filter
    // convolved with the input samples at n.
    const int mi = static_cast<int>(m);
    double *x = worker.stream.data(), *w = worker.sum.data();
    std::fill(x, x + m, 0.0);
    for (int64_t k = 0; k < want; ++k)
        x[k] = input[k * stride];
    ScrambledDft(mi, 1, x, worker.work.data(), fftTable_.data());
    std::fill(z, z + rp, 0.0);
    for (int64_t c = 0; c < osf; ++c) {
        ScrambledProduct(mi, w, x, filters_.data() + 2 * c * m, false);
        ScrambledDft(mi, -1, w, worker.work.data(), fftTable_.data());
        int64_t n = 0, i = rp + c;
        for (; i < 2 * span && n < m; i += osf)
            z[i] = w[n++];
        for (; i < 2 * span; i += osf)
            z[i] = 0.0;
    }
}

double ResampleCore::Dot(const double *h, const double *v, int64_t n) {
    // Four running sums: the additions no longer wait on each other, and the compiler can put pairs of
    // them in one vector register.
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int64_t j = 0;
    for (; j + 4 <= n; j += 4) {
        s0 += h[j] * v[j];
        s1 += h[j + 1] * v[j + 1];
        s2 += h[j + 2] * v[j + 2];
        s3 += h[j + 3] * v[j + 3];
    }
    for (; j < n; ++j)
        s0 += h[j] * v[j];
    return (s0 + s1) + (s2 + s3);
}

void ResampleCore::ForEachChannel(const std::function<void(int channel, Worker &worker)> &work) {
    // Stereo (and more) runs on two threads, the odd channels on the second: each channel's filters and
    // buffers are its own, and the block is written only after both are done, so the output is the
    // same as with one thread.
    if (channels_ < 2 || workers_.size() < 2) {
        for (int c = 0; c < channels_; ++c)
            work(c, workers_[0]);
        return;
    }
    auto half = [&](int first) {
        for (int c = first; c < channels_; c += 2)
            work(c, workers_[first]);
    };
    std::thread second;
    try {
        second = std::thread(half, 1);
    } catch (const std::system_error &) {
        // No thread to be had: the second half runs here after the first.
        half(0);
        half(1);
        return;
    }
    half(0);
    second.join();
}

ResampleCore::Result ResampleCore::Run(ResampleSource &source, ResampleSink &sink, int64_t frames,
                                       const StopCheck &stop) {
    Output output{sink, channels_, design_.delay};
    frames = std::max<int64_t>(frames, 0);
    return design_.upsampling ? Upsample(source, output, frames, stop)
                              : Downsample(source, output, frames, stop);
}

ResampleCore::Result ResampleCore::Upsample(ResampleSource &source, Output &output, int64_t frames,
                                            const StopCheck &stop) {
    const ResampleDesign &r = design_;
    const int channels = channels_;
    const int64_t s = r.s, fs1 = r.fs1, fs2 = r.fs2, osf = r.osf;
    const int64_t phases = r.phases, taps = r.phaseTaps, cycle = phases * osf;
    const int64_t n2h = span_;
    // Frames each channel's input line holds when a block's sums run. The last sum of a block that
    // starts one frame in may reach one frame beyond what the block's own span needs, so that frame is
    // read ahead as well instead of being summed as whatever the line happened to hold.
    const int64_t full = n2h * s / fs2 + 2 + taps;
    const int64_t outCapacity = n2h / osf + 2;
    // The filtered block reaches this far beyond its first value.
    const int64_t extent = n2h + r.fftTaps - 1;

    std::vector<double> line(static_cast<size_t>(channels * full), 0.0);
    std::vector<double> input(static_cast<size_t>(channels * full));
    std::vector<double> tail(static_cast<size_t>(channels * outCapacity), 0.0);
    std::vector<double> out(static_cast<size_t>(channels * outCapacity));

    int64_t rp = 0, phase = 0, offset = 0, read = 0, blocks = 0;
    int64_t held = (r.polyTaps / 2) / phases + 1;
    for (;;) {
        const int64_t want = full - held;
        const int64_t ask = std::min(want, frames - read);
        int64_t got = 0;
        if (ask > 0) {
            got = source.Read(input.data(), ask);
            if (got < 0)
                return Failed;
            got = std::min(got, ask);
        }
        for (int c = 0; c < channels; ++c) {
            double *x = line.data() + c * full + held;
            for (int64_t i = 0; i < got; ++i)
                x[i] = input[i * channels + c];
            std::fill(x + got, x + want, 0.0);
        }
        held += want;
        read += got;
        const bool ending = got < ask || read >= frames;

        const int64_t q0 = (fs1 + s * (rp - 1)) / fs1;
        int64_t count = 0, nextPhase = phase, beyond = 0;
        ForEachChannel([&](int c, Worker &worker) {
            double *block = worker.block.data();
            const double *x = line.data() + c * full;
            int64_t q = q0, k = phase;
            for (int64_t i = 0; i < n2h; ++i) {
                block[i] = Dot(poly_.phase.data() + poly_.order[k] * taps, x + q, taps);
                q += poly_.step[k];
                if (++k == cycle)
                    k = 0;
            }
            // filtered[j'] is the filtered value at offset + osf j'.
            const double *filtered = FilterUp(block, offset, worker);

            double *t = tail.data() + c * outCapacity;
            int64_t i = offset, j = 0;
            for (; i < n2h; i += osf, ++j)
                out[j * channels + c] = t[j] + filtered[j];
            const int64_t made = j, reached = i;
            int64_t u = 0;
            for (; i < extent && j < transform_ && u < outCapacity; i += osf)
                t[u++] = filtered[j++];
            std::fill(t + u, t + outCapacity, 0.0);
            // Every channel runs the same count of values from the same phase.
            if (c == 0) {
                nextPhase = k;
                count = made;
                beyond = reached;
            }
        });
        phase = nextPhase;
        offset = beyond - n2h;

        int emitted = output.Emit(out.data(), count, ending, read * r.d / s + 2);
        if (emitted < 0)
            return Failed;
        if (emitted > 0)
            return Finished;

        rp += n2h * (s / r.g) / osf;
        const int64_t shift = (rp - 1) / phases;
        for (int c = 0; c < channels; ++c) {
            double *x = line.data() + c * full;
            std::memmove(x, x + shift, static_cast<size_t>(held - shift) * sizeof(double));
        }
        held -= shift;
        rp -= shift * phases;
        if (blocks++ % 8 == 7 && stop && stop(read))
            return Stopped;
    }
}

ResampleCore::Result ResampleCore::Downsample(ResampleSource &source, Output &output, int64_t frames,
                                              const StopCheck &stop) {
    const ResampleDesign &r = design_;
    const int channels = channels_;
    const int64_t osf = r.osf, phases = r.phases, taps = r.phaseTaps;
    const int64_t n1h = span_, n1b = 2 * span_;
    const int64_t q = r.fs2 / r.d;
    const int64_t lineLength = taps + n1h + 1;
    const int64_t maxRead = n1h / osf + 1;
    // Outputs start at line positions below n1h + 1, a step of at least q / phases apart.
    const int64_t outCapacity = (n1h + 1) * phases / q + 2;

    std::vector<double> lines(static_cast<size_t>(channels * lineLength), 0.0);
    std::vector<double> input(static_cast<size_t>(channels * maxRead));
    std::vector<double> out(static_cast<size_t>(channels * outCapacity));

    int64_t rp = 0, phase = 0, position = 0, read = 0, blocks = 0;
    for (;;) {
        const int64_t want = (n1h - rp - 1) / osf + 1;
        const int64_t ask = std::min(want, frames - read);
        int64_t got = 0;
        if (ask > 0) {
            got = source.Read(input.data(), ask);
            if (got < 0)
                return Failed;
            got = std::min(got, ask);
        }
        std::fill(input.begin() + got * channels, input.begin() + want * channels, 0.0);
        read += got;
        const bool ending = got < ask || read >= frames;
        const int64_t beyond = rp + want * osf;

        int64_t count = 0, nextPhase = phase, shift = 0;
        ForEachChannel([&](int c, Worker &worker) {
            // The channel's samples osf apart from rp on, zeros between, filtered.
            FilterDown(input.data() + c, want, channels, rp, worker);
            const double *b = worker.block.data();
            double *line = lines.data() + c * lineLength;
            for (int64_t i = 0; i < n1h; ++i)
                line[taps + 1 + i] += b[i];

            int64_t p = (position + phases - 1) / phases, k = phase, j = 0;
            while (p < n1h + 1) {
                out[j * channels + c] = Dot(poly_.phase.data() + poly_.order[k] * taps, line + p, taps);
                ++j;
                p += poly_.step[k];
                if (++k == phases)
                    k = 0;
            }
            const int64_t moved = std::min((position + j * q - 1) / phases, n1h);
            std::memmove(line, line + moved, static_cast<size_t>(lineLength - moved) * sizeof(double));
            std::copy(b + n1h, b + n1b, line + taps + 1);
            if (c == 0) {
                count = j;
                nextPhase = k;
                shift = moved;
            }
        });
        phase = nextPhase;
        position += count * q - phases * shift;
        rp = beyond - n1h;

        int emitted = output.Emit(out.data(), count, ending, read * r.d / r.s + 2);
        if (emitted < 0)
            return Failed;
        if (emitted > 0)
            return Finished;
        if (blocks++ % 8 == 7 && stop && stop(read))
            return Stopped;
    }
}
