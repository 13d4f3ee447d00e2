// Sample-rate conversion: our converter beside libsoxr (very high quality) and libsamplerate (best
// sinc). Prints speed as multiples of real time and three quality figures, all in double precision
// output (libsamplerate works in single precision):
//   THD+N   of a -1 dBFS 1 kHz sine, 44100 -> 48000 Hz (everything but the sine, relative to it)
//   image   of a 21 kHz tone, 44100 -> 96000 Hz (everything but the tone, relative to it)
//   alias   of a 30 kHz tone, 96000 -> 44100 Hz (all that comes out, relative to the tone that went in)
// Targets: quality at least as good as libsoxr's on all three, speed at least half of libsoxr's.
#include "audio/WaveFile.h"
#include "dsp/ResampleCore.h"
#include "dsp/SampleRateConverter.h"

#include <samplerate.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <time.h>
#include <vector>

namespace {

using Signal = std::vector<double>;
using Converter = std::function<Signal(int s, int d, const Signal &interleaved, int channels)>;

class MemorySource : public ResampleSource {
public:
    MemorySource(const Signal &x, int channels) : x_(x), channels_(channels) {}
    int64_t Read(double *out, int64_t frames) override {
        int64_t n = std::min<int64_t>(frames, static_cast<int64_t>(x_.size()) / channels_ - position_);
        std::copy_n(x_.begin() + position_ * channels_, n * channels_, out);
        position_ += n;
        return n;
    }

private:
    const Signal &x_;
    int channels_;
    int64_t position_ = 0;
};

class MemorySink : public ResampleSink {
public:
    MemorySink(Signal &y, int channels) : y_(y), channels_(channels) {}
    bool Write(const double *in, int64_t frames) override {
        y_.insert(y_.end(), in, in + frames * channels_);
        return true;
    }

private:
    Signal &y_;
    int channels_;
};

Signal Ours(int s, int d, const Signal &x, int channels) {
    ResampleDesign design;
    if (!DesignResampler(s, d, design))
        return {};
    Signal y;
    y.reserve(static_cast<size_t>(static_cast<double>(x.size()) * d / s) + 16);
    ResampleCore core(design, channels);
    MemorySource source(x, channels);
    MemorySink sink(y, channels);
    core.Run(source, sink, static_cast<int64_t>(x.size()) / channels);
    return y;
}

Signal Soxr(int s, int d, const Signal &x, int channels) {
    size_t frames = x.size() / channels;
    size_t capacity = static_cast<size_t>(static_cast<double>(frames) * d / s) + 1024;
    Signal y(capacity * channels);
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    size_t used = 0, made = 0;
    soxr_error_t error = soxr_oneshot(s, d, channels, x.data(), frames, &used, y.data(), capacity, &made, &io,
                                      &quality, nullptr);
    if (error)
        return {};
    y.resize(made * channels);
    return y;
}

Signal Libsamplerate(int s, int d, const Signal &x, int channels) {
    std::vector<float> in(x.begin(), x.end());
    long frames = static_cast<long>(x.size() / channels);
    long capacity = static_cast<long>(static_cast<double>(frames) * d / s) + 1024;
    std::vector<float> out(static_cast<size_t>(capacity) * channels);
    SRC_DATA data{};
    data.data_in = in.data();
    data.data_out = out.data();
    data.input_frames = frames;
    data.output_frames = capacity;
    data.end_of_input = 1;
    data.src_ratio = static_cast<double>(d) / s;
    if (src_simple(&data, SRC_SINC_BEST_QUALITY, channels) != 0)
        return {};
    return Signal(out.begin(), out.begin() + data.output_frames_gen * channels);
}

Signal Tone(int64_t frames, double frequency, int rate, double amplitude, int channels) {
    Signal x(frames * channels);
    for (int64_t n = 0; n < frames; ++n) {
        // Whole cycles taken off exactly first: the phase keeps full precision however long the signal.
        double v = amplitude * std::sin(2.0 * std::numbers::pi * std::fmod(frequency * n, rate) / rate);
        for (int c = 0; c < channels; ++c)
            x[n * channels + c] = c == 0 ? v : -v;
    }
    return x;
}

// RMS of what remains of y[begin, end) after the least-squares fit of a sine of that frequency (and an
// offset), relative to the fitted sine's RMS, in dB.
double ResidualDb(const Signal &y, size_t begin, size_t end, double frequency, int rate) {
    double a[3][4] = {};
    for (size_t n = begin; n < end; ++n) {
        double w = 2.0 * std::numbers::pi * std::fmod(frequency * static_cast<double>(n), rate) / rate;
        double b[3] = {std::cos(w), std::sin(w), 1.0};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                a[i][j] += b[i] * b[j];
            a[i][3] += b[i] * y[n];
        }
    }
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            if (k != i) {
                double f = a[k][i] / a[i][i];
                for (int j = i; j < 4; ++j)
                    a[k][j] -= f * a[i][j];
            }
    double c = a[0][3] / a[0][0], s = a[1][3] / a[1][1], dc = a[2][3] / a[2][2];
    double sum = 0;
    for (size_t n = begin; n < end; ++n) {
        double w = 2.0 * std::numbers::pi * std::fmod(frequency * static_cast<double>(n), rate) / rate;
        double e = y[n] - (c * std::cos(w) + s * std::sin(w) + dc);
        sum += e * e;
    }
    double residual = std::sqrt(sum / static_cast<double>(end - begin));
    return 20.0 * std::log10(residual / (std::hypot(c, s) / std::sqrt(2.0)) + 1e-300);
}

double RmsDb(const Signal &y, size_t begin, size_t end, double reference) {
    double sum = 0;
    for (size_t n = begin; n < end; ++n)
        sum += y[n] * y[n];
    return 20.0 * std::log10(std::sqrt(sum / static_cast<double>(end - begin)) / reference + 1e-300);
}

double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

struct Figures {
    double speed[3] = {};
    double thd = 0, image = 0, alias = 0;
};

const int kSpeedPairs[3][2] = {{44100, 48000}, {96000, 44100}, {44100, 96000}};
const double kSpeedSeconds = 30.0;

Figures Measure(const Converter &convert) {
    Figures f;
    for (int p = 0; p < 3; ++p) {
        int s = kSpeedPairs[p][0], d = kSpeedPairs[p][1];
        Signal x = Tone(static_cast<int64_t>(s * kSpeedSeconds), 997.0, s, 0.5, 2);
        // The best of three runs, in processor time of this thread: the figure of the converter, not of
        // whatever else the machine is doing.
        for (int run = 0; run < 3; ++run) {
            double start = ThreadSeconds();
            Signal y = convert(s, d, x, 2);
            double seconds = ThreadSeconds() - start;
            f.speed[p] = std::max(f.speed[p], y.empty() ? 0.0 : kSpeedSeconds / seconds);
        }
    }
    // Quality on ten seconds of mono, measured between the first and the last second.
    const double amplitude = std::pow(10.0, -1.0 / 20.0);
    Signal y = convert(44100, 48000, Tone(441000, 1000.0, 44100, amplitude, 1), 1);
    f.thd = ResidualDb(y, 48000, y.size() - 48000, 1000.0, 48000);
    y = convert(44100, 96000, Tone(441000, 21000.0, 44100, amplitude, 1), 1);
    f.image = ResidualDb(y, 96000, y.size() - 96000, 21000.0, 96000);
    y = convert(96000, 44100, Tone(960000, 30000.0, 96000, amplitude, 1), 1);
    f.alias = RmsDb(y, 44100, y.size() - 44100, amplitude / std::sqrt(2.0));
    return f;
}

// Our whole file path: a 24-bit stereo WAVE file in, 24 bits out with the automatic dither.
double FileToFileSpeed() {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "quorvane-bench-resample";
    std::filesystem::create_directories(folder);
    const std::wstring path = (folder / "side.wav").wstring();
    const int rate = 44100;
    const int64_t frames = static_cast<int64_t>(rate * kSpeedSeconds);
    {
        WaveFile file;
        if (!file.Create(path, frames, rate, 24, 1, 2))
            return 0;
        std::vector<uint8_t> bytes(static_cast<size_t>(frames) * 6);
        for (int64_t n = 0; n < frames; ++n) {
            int v = static_cast<int>(
                std::lround(0.5 * 8388607.0 * std::sin(2.0 * std::numbers::pi * 997.0 * n / rate)));
            for (int c = 0; c < 2; ++c)
                for (int b = 0; b < 3; ++b)
                    bytes[n * 6 + c * 3 + b] =
                        static_cast<uint8_t>(static_cast<uint32_t>(c ? -v : v) >> (8 * b));
        }
        file.GetDataChunk()->WriteBytes(bytes.data(), bytes.size());
        file.Close();
    }
    SampleRateConverter converter;
    double start = ThreadSeconds();
    int ok = converter.ConvertFile(path, 48000, 24, DitherType::Auto, DitherPdf::Rectangular, 0.0, false,
                                   false, nullptr);
    double seconds = ThreadSeconds() - start;
    std::filesystem::remove_all(folder);
    return ok == 1 ? kSpeedSeconds / seconds : 0.0;
}

void Print(const char *name, const Figures &f) {
    std::printf("%-26s %8.1f %8.1f %8.1f   %9.1f %9.1f %9.1f\n", name, f.speed[0], f.speed[1], f.speed[2],
                f.thd, f.image, f.alias);
}

} // namespace

int main() {
    std::printf("Sample-rate conversion: x realtime (processor time, best of 3) on %g s of stereo; quality "
                "in dB (lower is "
                "better)\n\n",
                kSpeedSeconds);
    std::printf("%-26s %8s %8s %8s   %9s %9s %9s\n", "", "44->48", "96->44", "44->96", "THD+N", "image",
                "alias");
    Figures ours = Measure(Ours);
    Print("quorvane", ours);
    Figures soxr = Measure(Soxr);
    Print("libsoxr very high", soxr);
    Figures lsr = Measure(Libsamplerate);
    Print("libsamplerate best sinc", lsr);
    std::printf(
        "\nquorvane file to file (24-bit stereo WAVE, 44.1 -> 48 kHz, auto dither): %.1f x realtime\n\n",
        FileToFileSpeed());

    bool quality = ours.thd <= soxr.thd && ours.image <= soxr.image && ours.alias <= soxr.alias;
    bool speed = true;
    for (int p = 0; p < 3; ++p)
        speed = speed && ours.speed[p] >= 0.5 * soxr.speed[p];
    std::printf("target quality (no worse than libsoxr on all three): %s\n", quality ? "met" : "MISSED");
    std::printf("target speed (at least half of libsoxr on every pair): %s\n", speed ? "met" : "MISSED");
    return 0;
}
