#include "dsp/ResampleCore.h"

#include "dsp/Fft.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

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
    : design_(design), channels_(std::max(channels, 1)) {
    BuildPolyphase();
    BuildFftFilter();
}

ResampleCore::~ResampleCore() = default;

void ResampleCore::BuildPolyphase() {
    const ResampleDesign &r = design_;
    const double beta = KaiserAlpha(kAttenuation);
    phase_.assign(static_cast<size_t>(r.phases * r.phaseTaps), 0.0);
    const int64_t centre = r.polyTaps / 2;
    if (r.upsampling) {
        for (int64_t k = 0; k < r.polyTaps; ++k) {
            double i = static_cast<double>(k - centre);
            double h = KaiserWindow(i, static_cast<double>(r.polyTaps), beta) *
                       LowPassTap(i, r.polyCutoff, static_cast<double>(r.fs1)) *
                       static_cast<double>(r.fs1 / r.s);
            phase_[(k % r.phases) * r.phaseTaps + k / r.phases] = h;
        }
        const int64_t cycle = r.phases * r.osf;
        const int64_t ratio = r.fs1 / r.fs2;
        order_.resize(cycle);
        step_.resize(cycle);
        for (int64_t j = 0; j < cycle; ++j) {
            int64_t rest = (j * ratio) % r.phases;
            order_[j] = rest == 0 ? 0 : r.phases - rest;
            step_[j] = order_[j] < ratio ? 1 : 0;
        }
        return;
    }
    if (r.osf == 1) {
        phase_[0] = 1.0;
        order_.assign(1, 0);
        step_.assign(1, r.s / r.d);
        return;
    }
    for (int64_t k = 0; k < r.polyTaps; ++k) {
        double j = static_cast<double>(k - centre);
        double h = KaiserWindow(j, static_cast<double>(r.polyTaps), beta) *
                   LowPassTap(j, r.polyCutoff, static_cast<double>(r.fs2)) *
                   static_cast<double>(r.fs2 / r.fs1);
        phase_[(k % r.phases) * r.phaseTaps + k / r.phases] = h;
    }
    const int64_t q = r.fs2 / r.d;
    order_.resize(r.phases);
    step_.resize(r.phases);
    for (int64_t j = 0; j < r.phases; ++j) {
        int64_t rest = (q * j) % r.phases;
        order_[j] = rest == 0 ? 0 : r.phases - rest;
    }
    for (int64_t j = 0; j < r.phases; ++j) {
        step_[j] = (q - order_[j]) / r.phases + 1;
        if (order_[(j + 1) % r.phases] == 0)
            step_[j] -= 1;
    }
}

void ResampleCore::BuildFftFilter() {
    const ResampleDesign &r = design_;
    const double beta = KaiserAlpha(kAttenuation);
    const int n = static_cast<int>(r.fftSize);
    // Upsampling filters at fs2, downsampling at fs1 (where the zero-stuffed input needs the gain osf).
    const double fs = static_cast<double>(r.upsampling ? r.fs2 : r.fs1);
    const double gain = (r.upsampling ? 1.0 : static_cast<double>(r.osf)) * 2.0 / n;
    spectrum_.assign(n, 0.0);
    const int64_t centre = r.fftTaps / 2;
    for (int64_t k = 0; k < r.fftTaps; ++k) {
        double i = static_cast<double>(k - centre);
        spectrum_[k] =
            KaiserWindow(i, static_cast<double>(r.fftTaps), beta) * LowPassTap(i, r.fftCutoff, fs) * gain;
    }
    fftWork_.assign(FftWorkAreaSize(n), 0);
    fftTable_.assign(FftTableSize(n), 0.0);
    RealDft(n, 1, spectrum_.data(), fftWork_.data(), fftTable_.data());
}

void ResampleCore::Convolve(double *block) {
    const int n = static_cast<int>(design_.fftSize);
    RealDft(n, 1, block, fftWork_.data(), fftTable_.data());
    const double *h = spectrum_.data();
    block[0] *= h[0];
    block[1] *= h[1];
    for (int k = 2; k < n; k += 2) {
        double re = block[k] * h[k] - block[k + 1] * h[k + 1];
        double im = block[k] * h[k + 1] + block[k + 1] * h[k];
        block[k] = re;
        block[k + 1] = im;
    }
    RealDft(n, -1, block, fftWork_.data(), fftTable_.data());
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
    const int64_t n2b = r.fftSize, n2h = n2b / 2;
    // Frames each channel's input line holds when a block's sums run. The last sum of a block that
    // starts one frame in may reach one frame beyond what the block's own span needs, so that frame is
    // read ahead as well instead of being summed as whatever the line happened to hold.
    const int64_t full = n2h * s / fs2 + 2 + taps;
    const int64_t outCapacity = n2h / osf + 2;

    std::vector<double> line(static_cast<size_t>(channels * full), 0.0);
    std::vector<double> input(static_cast<size_t>(channels * full));
    std::vector<double> block(static_cast<size_t>(n2b));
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
        for (int c = 0; c < channels; ++c) {
            const double *x = line.data() + c * full;
            int64_t q = q0, k = phase;
            for (int64_t i = 0; i < n2h; ++i) {
                const double *h = phase_.data() + order_[k] * taps;
                const double *v = x + q;
                double sum = 0.0;
                for (int64_t j = 0; j < taps; ++j)
                    sum += h[j] * v[j];
                block[i] = sum;
                q += step_[k];
                if (++k == cycle)
                    k = 0;
            }
            nextPhase = k;
            std::fill(block.begin() + n2h, block.end(), 0.0);
            Convolve(block.data());

            double *t = tail.data() + c * outCapacity;
            int64_t i = offset, j = 0;
            for (; i < n2h; i += osf, ++j)
                out[j * channels + c] = t[j] + block[i];
            count = j;
            beyond = i;
            int64_t u = 0;
            for (; i < n2b; i += osf)
                t[u++] = block[i];
            std::fill(t + u, t + outCapacity, 0.0);
        }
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
    const int64_t n1b = r.fftSize, n1h = n1b / 2;
    const int64_t q = r.fs2 / r.d;
    const int64_t lineLength = taps + n1h + 1;
    const int64_t maxRead = n1h / osf + 1;
    // Outputs start at line positions below n1h + 1, a step of at least q / phases apart.
    const int64_t outCapacity = (n1h + 1) * phases / q + 2;

    std::vector<double> lines(static_cast<size_t>(channels * lineLength), 0.0);
    std::vector<double> input(static_cast<size_t>(channels * maxRead));
    std::vector<double> block(static_cast<size_t>(n1b));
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
        for (int c = 0; c < channels; ++c) {
            // One pass over each half: the samples osf apart with zeros between, then the zero padding.
            double *b = block.data();
            std::fill(b, b + rp, 0.0);
            for (int64_t k = 0; k < want; ++k) {
                double *at = b + rp + k * osf;
                at[0] = input[k * channels + c];
                for (int64_t z = 1; z < osf; ++z)
                    at[z] = 0.0;
            }
            std::fill(b + beyond, b + n1b, 0.0);
            Convolve(b);
            double *line = lines.data() + c * lineLength;
            for (int64_t i = 0; i < n1h; ++i)
                line[taps + 1 + i] += block[i];

            int64_t p = (position + phases - 1) / phases, k = phase, j = 0;
            while (p < n1h + 1) {
                const double *h = phase_.data() + order_[k] * taps;
                const double *v = line + p;
                double sum = 0.0;
                for (int64_t m = 0; m < taps; ++m)
                    sum += h[m] * v[m];
                out[j * channels + c] = sum;
                ++j;
                p += step_[k];
                if (++k == phases)
                    k = 0;
            }
            count = j;
            nextPhase = k;

            shift = std::min((position + count * q - 1) / phases, n1h);
            std::memmove(line, line + shift, static_cast<size_t>(lineLength - shift) * sizeof(double));
            std::copy(block.begin() + n1h, block.end(), line + taps + 1);
        }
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
