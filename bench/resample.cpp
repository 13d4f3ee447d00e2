// Sample-rate conversion, whole WAVE file to whole WAVE file: our converter beside libsoxr (very high
// quality) and libsamplerate (best sinc), on the same files in one run, at 16 and 24 bits.
//   speed    30 s of stereo, file in to file out, as multiples of real time: processor time (every
//            thread of the process) and wall time, best of five; ours and libsoxr's runs alternate, so
//            that both meet the host in the same states (its speed drifts from second to second)
//   THD+N    of a -1 dBFS 1 kHz sine: everything but the sine, relative to it (dB)
//   edge     the highest frequency a -1 dBFS tone passes within 0.1 dB (Hz), and its gain at 21 kHz
//   image    of a -1 dBFS 21 kHz tone, upsampling: the tone's image at s - 21 kHz, relative to the tone
//   alias    of a -1 dBFS 30 kHz tone, 96 -> 44.1 kHz: what lands at 44.1 - 30 kHz, relative to the tone
// The single-frequency figures (image, alias) are fitted over 8 s, so they reach some 55 dB below the
// output's own noise floor: about -155 dB at 16 bits (the dither), about -200 dB at 24 bits. A last table
// gives the same figures for our converter's core in double precision, where nothing but its own
// arithmetic limits them.
// The vCPUs of a virtual machine may run at different speeds (a host's other guests share some of
// their cores), so processor time depends on where the threads land: each pair is also timed with
// every thread of the process on one processor, the same for both converters, which compares their
// work alone (printed beside the target's figures, not part of it).
// The peers write 16-bit output through their own dither (libsoxr's TPDF) or by rounding
// (libsamplerate), and 24-bit output by rounding; ours through its automatic dither. Figures are
// printed, not asserted; the speed target is 0.6 of libsoxr's on every pair.
#include "dsp/ResampleCore.h"
#include "dsp/SampleRateConverter.h"

#include <samplerate.h>
#include <sched.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Signal = std::vector<double>;

// ---- WAVE files of integer samples, read and written whole or streamed ----

void PutLe(std::string &out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>(value >> (8 * i)));
}

std::string Header(int rate, int bits, int channels, int64_t frames) {
    const int block = channels * bits / 8;
    const uint32_t dataBytes = static_cast<uint32_t>(frames * block);
    std::string h = "RIFF";
    PutLe(h, 36 + dataBytes, 4);
    h += "WAVEfmt ";
    PutLe(h, 16, 4);
    PutLe(h, 1, 2);
    PutLe(h, static_cast<uint32_t>(channels), 2);
    PutLe(h, static_cast<uint32_t>(rate), 4);
    PutLe(h, static_cast<uint32_t>(rate * block), 4);
    PutLe(h, static_cast<uint32_t>(block), 2);
    PutLe(h, static_cast<uint32_t>(bits), 2);
    h += "data";
    PutLe(h, dataBytes, 4);
    return h;
}

int32_t Quantise(double v, int bits) {
    const double top = bits == 16 ? 32767.0 : 8388607.0;
    return static_cast<int32_t>(std::lround(std::clamp(v * (top + 1.0), -top - 1.0, top)));
}

void PutSample(uint8_t *p, int32_t v, int bytes) {
    for (int b = 0; b < bytes; ++b)
        p[b] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * b));
}

int32_t GetSample(const uint8_t *p, int bytes) {
    if (bytes == 2)
        return static_cast<int16_t>(p[0] | (p[1] << 8));
    return static_cast<int32_t>((uint32_t(p[0]) << 8) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 24)) >> 8;
}

void WriteWave(const fs::path &path, const Signal &x, int rate, int bits, int channels) {
    std::ofstream out(path, std::ios::binary);
    const int64_t frames = static_cast<int64_t>(x.size()) / channels;
    const std::string h = Header(rate, bits, channels, frames);
    out.write(h.data(), static_cast<std::streamsize>(h.size()));
    std::vector<uint8_t> bytes(x.size() * (bits / 8));
    for (size_t i = 0; i < x.size(); ++i)
        PutSample(bytes.data() + i * (bits / 8), Quantise(x[i], bits), bits / 8);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A streamed reader of the files this program writes and of the converters' output: finds "fmt " and
// "data" among the chunks.
struct WaveReader {
    std::FILE *file = nullptr;
    int rate = 0, bits = 0, channels = 0;
    int64_t frames = 0, left = 0;

    explicit WaveReader(const fs::path &path) {
        file = std::fopen(path.c_str(), "rb");
        uint8_t h[12];
        if (!file || std::fread(h, 1, 12, file) != 12)
            return;
        for (;;) {
            uint8_t c[8];
            if (std::fread(c, 1, 8, file) != 8)
                return;
            const uint32_t size = c[4] | (c[5] << 8) | (c[6] << 16) | (uint32_t(c[7]) << 24);
            if (std::memcmp(c, "fmt ", 4) == 0) {
                std::vector<uint8_t> f(size);
                if (std::fread(f.data(), 1, size, file) != size)
                    return;
                channels = f[2] | (f[3] << 8);
                rate = static_cast<int>(f[4] | (f[5] << 8) | (f[6] << 16) | (uint32_t(f[7]) << 24));
                bits = f[14] | (f[15] << 8);
            } else if (std::memcmp(c, "data", 4) == 0) {
                frames = left = channels > 0 ? size / (channels * bits / 8) : 0;
                return;
            } else {
                std::fseek(file, size + (size & 1), SEEK_CUR);
            }
        }
    }
    ~WaveReader() {
        if (file)
            std::fclose(file);
    }
    // Up to n frames as doubles at full scale +-1; the number read.
    int64_t Read(double *out, int64_t n) {
        n = std::min(n, left);
        const int bytes = bits / 8;
        std::vector<uint8_t> raw(static_cast<size_t>(n * channels * bytes));
        n = static_cast<int64_t>(std::fread(raw.data(), 1, raw.size(), file)) / (channels * bytes);
        const double scale = bits == 16 ? 1.0 / 32768.0 : 1.0 / 8388608.0;
        for (int64_t i = 0; i < n * channels; ++i)
            out[i] = GetSample(raw.data() + i * bytes, bytes) * scale;
        left -= n;
        return n;
    }
};

Signal ReadWave(const fs::path &path) {
    WaveReader r(path);
    Signal y(static_cast<size_t>(r.frames * r.channels));
    y.resize(static_cast<size_t>(r.Read(y.data(), r.frames) * r.channels));
    return y;
}

// A streamed writer for the peers: integers rounded from doubles (or given as 16-bit values).
struct WaveWriter {
    std::FILE *file;
    int bits, channels;
    int64_t frames = 0;
    std::vector<uint8_t> raw;

    WaveWriter(const fs::path &path, int rate, int bits, int channels)
        : file(std::fopen(path.c_str(), "wb")), bits(bits), channels(channels) {
        const std::string h = Header(rate, bits, channels, 0);
        std::fwrite(h.data(), 1, h.size(), file);
    }
    void Write(const double *x, int64_t n) {
        raw.resize(static_cast<size_t>(n * channels * (bits / 8)));
        for (int64_t i = 0; i < n * channels; ++i)
            PutSample(raw.data() + i * (bits / 8), Quantise(x[i], bits), bits / 8);
        std::fwrite(raw.data(), 1, raw.size(), file);
        frames += n;
    }
    void Write16(const int16_t *x, int64_t n) {
        std::fwrite(x, 2, static_cast<size_t>(n * channels), file);
        frames += n;
    }
    ~WaveWriter() {
        const int block = channels * bits / 8;
        uint8_t sizes[4];
        PutSample(sizes, static_cast<int32_t>(36 + frames * block), 4);
        std::fseek(file, 4, SEEK_SET);
        std::fwrite(sizes, 1, 4, file);
        PutSample(sizes, static_cast<int32_t>(frames * block), 4);
        std::fseek(file, 40, SEEK_SET);
        std::fwrite(sizes, 1, 4, file);
        std::fclose(file);
    }
};

// ---- the three converters, file to file ----

using FileConverter = std::function<bool(const fs::path &in, const fs::path &out, int d, int bits)>;

bool Ours(const fs::path &in, const fs::path &out, int d, int bits) {
    SampleRateConverter converter;
    if (converter.ConvertFile(in.wstring(), d, bits, DitherType::Auto, DitherPdf::Rectangular, 0.0, false,
                              false, nullptr) != 1)
        return false;
    fs::rename(in.string() + ".rsmp", out);
    return true;
}

constexpr int64_t kChunk = 16384;

bool Soxr(const fs::path &in, const fs::path &out, int d, int bits) {
    WaveReader reader(in);
    if (reader.frames == 0)
        return false;
    const int ch = reader.channels;
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, bits == 16 ? SOXR_INT16_I : SOXR_FLOAT64_I);
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    soxr_error_t error = nullptr;
    soxr_t soxr = soxr_create(reader.rate, d, ch, &error, &io, &quality, nullptr);
    if (error)
        return false;
    WaveWriter writer(out, d, bits, ch);
    const int64_t outChunk = kChunk * d / reader.rate + 64;
    Signal x(kChunk * ch), y(outChunk * ch);
    std::vector<int16_t> y16(outChunk * ch);
    for (bool done = false; !done;) {
        const int64_t n = reader.Read(x.data(), kChunk);
        size_t used = 0, made = 0;
        const double *input = n > 0 ? x.data() : nullptr;
        size_t offered = static_cast<size_t>(n);
        done = n == 0;
        do {
            void *target = bits == 16 ? static_cast<void *>(y16.data()) : static_cast<void *>(y.data());
            error = soxr_process(soxr, input, offered, &used, target, outChunk, &made);
            if (error)
                break;
            if (bits == 16)
                writer.Write16(y16.data(), static_cast<int64_t>(made));
            else
                writer.Write(y.data(), static_cast<int64_t>(made));
            if (input) {
                input += used * ch;
                offered -= used;
            }
        } while (!error && (made > 0 || offered > 0));
    }
    soxr_delete(soxr);
    return !error;
}

bool Libsamplerate(const fs::path &in, const fs::path &out, int d, int bits) {
    WaveReader reader(in);
    if (reader.frames == 0)
        return false;
    const int ch = reader.channels;
    int error = 0;
    SRC_STATE *state = src_new(SRC_SINC_BEST_QUALITY, ch, &error);
    if (!state)
        return false;
    WaveWriter writer(out, d, bits, ch);
    const int64_t outChunk = kChunk * d / reader.rate + 64;
    Signal x(kChunk * ch), y(outChunk * ch);
    std::vector<float> fx(kChunk * ch), fy(outChunk * ch);
    for (bool ending = false;;) {
        const int64_t n = reader.Read(x.data(), kChunk);
        ending = n == 0;
        std::copy_n(x.begin(), n * ch, fx.begin());
        SRC_DATA data{};
        data.data_in = fx.data();
        data.input_frames = static_cast<long>(n);
        data.src_ratio = static_cast<double>(d) / reader.rate;
        data.end_of_input = ending ? 1 : 0;
        do {
            data.data_out = fy.data();
            data.output_frames = static_cast<long>(outChunk);
            if (src_process(state, &data) != 0) {
                src_delete(state);
                return false;
            }
            std::copy_n(fy.begin(), data.output_frames_gen * ch, y.begin());
            writer.Write(y.data(), data.output_frames_gen);
            data.data_in += data.input_frames_used * ch;
            data.input_frames -= data.input_frames_used;
        } while (data.input_frames > 0 || (ending && data.output_frames_gen > 0));
        if (ending)
            break;
    }
    src_delete(state);
    return true;
}

// ---- signals and measurements ----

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

struct Fit {
    double amplitude;
    // RMS of what is left after the sine (and an offset) are taken away, relative to the sine's RMS, dB.
    double residualDb;
};

// The least-squares sine of that frequency (and offset) in y[begin, end).
Fit FitSine(const Signal &y, size_t begin, size_t end, double frequency, int rate) {
    double a[3][4] = {};
    auto basis = [&](size_t n, double b[3]) {
        double w = 2.0 * std::numbers::pi * std::fmod(frequency * static_cast<double>(n), rate) / rate;
        b[0] = std::cos(w);
        b[1] = std::sin(w);
        b[2] = 1.0;
    };
    for (size_t n = begin; n < end; ++n) {
        double b[3];
        basis(n, b);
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
        double b[3];
        basis(n, b);
        double e = y[n] - (c * b[0] + s * b[1] + dc * b[2]);
        sum += e * e;
    }
    const double amplitude = std::hypot(c, s);
    const double residual = std::sqrt(sum / static_cast<double>(end - begin));
    return {amplitude, 20.0 * std::log10(residual / (amplitude / std::sqrt(2.0)) + 1e-300)};
}

// The amplitude of a sine at weak in y[begin, end), fitted together with the sine at strong: fitted
// alone, the strong tone's own leakage into the fit (about -100 dB over seconds) would hide it.
double WeakAmplitude(const Signal &y, size_t begin, size_t end, double strong, double weak, int rate) {
    constexpr int K = 5;
    double a[K][K + 1] = {};
    auto basis = [&](size_t n, double b[K]) {
        const double ws = 2.0 * std::numbers::pi * std::fmod(strong * static_cast<double>(n), rate) / rate;
        const double ww = 2.0 * std::numbers::pi * std::fmod(weak * static_cast<double>(n), rate) / rate;
        b[0] = std::cos(ws);
        b[1] = std::sin(ws);
        b[2] = std::cos(ww);
        b[3] = std::sin(ww);
        b[4] = 1.0;
    };
    for (size_t n = begin; n < end; ++n) {
        double b[K];
        basis(n, b);
        for (int i = 0; i < K; ++i) {
            for (int j = 0; j < K; ++j)
                a[i][j] += b[i] * b[j];
            a[i][K] += b[i] * y[n];
        }
    }
    for (int i = 0; i < K; ++i)
        for (int k = 0; k < K; ++k)
            if (k != i) {
                const double f = a[k][i] / a[i][i];
                for (int j = i; j <= K; ++j)
                    a[k][j] -= f * a[i][j];
            }
    return std::hypot(a[2][K] / a[2][2], a[3][K] / a[3][3]);
}

double Db(double ratio) {
    return 20.0 * std::log10(ratio + 1e-300);
}

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double WallSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

fs::path g_folder;
fs::path runner_folder() {
    return g_folder;
}

const double kAmplitude = std::pow(10.0, -1.0 / 20.0);
const double kSpeedSeconds = 30.0;

struct Figures {
    double cpu = 0, wall = 0, thd = NAN, edge = NAN, at21 = NAN, image = NAN, alias = NAN;
};

// Whole-file runs of a mono tone: the converted signal, or empty on failure.
class Runner {
public:
    explicit Runner(const fs::path &folder) : folder_(folder) {}
    Signal Convert(const FileConverter &convert, const Signal &x, int s, int d, int bits, int channels = 1) {
        const fs::path in = folder_ / "in.wav", out = folder_ / "out.wav";
        WriteWave(in, x, s, bits, channels);
        if (!convert(in, out, d, bits))
            return {};
        Signal y = ReadWave(out);
        fs::remove(in);
        fs::remove(out);
        return y;
    }
    // Gain of a -1 dBFS tone at f over two seconds, measured in the middle 0.8 s.
    double Gain(const FileConverter &convert, double f, int s, int d, int bits) {
        Signal y = Convert(convert, Tone(2 * s, f, s, kAmplitude, 1), s, d, bits);
        if (y.size() < static_cast<size_t>(2 * d) - 16)
            return NAN;
        return FitSine(y, static_cast<size_t>(0.6 * d), static_cast<size_t>(1.4 * d), f, d).amplitude /
               kAmplitude;
    }

private:
    fs::path folder_;
};

// Every thread of the process allowed on cpu alone, or (cpu < 0) on every processor again; threads
// started later inherit the mask of the thread that starts them.
void PinProcess(int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (cpu >= 0) {
        CPU_SET(cpu, &set);
    } else {
        for (int c = 0; c < CPU_SETSIZE; ++c)
            CPU_SET(c, &set);
    }
    std::error_code ec;
    for (const auto &task : fs::directory_iterator("/proc/self/task", ec))
        ::sched_setaffinity(static_cast<pid_t>(std::stol(task.path().filename().string())), sizeof set, &set);
}

// Speed of each converter on 30 s of stereo (a 997 Hz tone at -6 dBFS), file to file, best of rounds
// runs, the converters taking turns within each round.
void MeasureSpeeds(const std::vector<std::pair<const FileConverter *, Figures *>> &converters, int rounds, int s,
                   int d, int bits) {
    const fs::path in = runner_folder() / "speed.wav", out = runner_folder() / "speed-out.wav";
    WriteWave(in, Tone(static_cast<int64_t>(s * kSpeedSeconds), 997.0, s, 0.5, 2), s, bits, 2);
    for (int run = 0; run < rounds; ++run) {
        for (const auto &[convert, f] : converters) {
            const double cpu = CpuSeconds(), wall = WallSeconds();
            const bool ok = (*convert)(in, out, d, bits);
            const double cpuTaken = CpuSeconds() - cpu, wallTaken = WallSeconds() - wall;
            if (ok) {
                f->cpu = std::max(f->cpu, kSpeedSeconds / cpuTaken);
                f->wall = std::max(f->wall, kSpeedSeconds / wallTaken);
            }
            fs::remove(out);
        }
    }
    fs::remove(in);
}

// The quality figures of convert (its speed comes from MeasureSpeeds).
Figures Measure(const FileConverter &convert, Runner &runner, int s, int d, int bits) {
    Figures f;
    // THD+N on ten seconds, measured between the first and the last second.
    Signal y = runner.Convert(convert, Tone(10 * s, 1000.0, s, kAmplitude, 1), s, d, bits);
    if (y.size() > static_cast<size_t>(3 * d))
        f.thd = FitSine(y, d, y.size() - d, 1000.0, d).residualDb;
    // Passband edge: bisection for the -0.1 dB point between 15 kHz and the lower Nyquist frequency.
    const double nyquist = std::min(s, d) / 2.0;
    double low = 15000.0, high = nyquist;
    for (int step = 0; step < 11; ++step) {
        const double mid = 0.5 * (low + high);
        (Db(runner.Gain(convert, mid, s, d, bits)) >= -0.1 ? low : high) = mid;
    }
    f.edge = low;
    f.at21 = Db(runner.Gain(convert, 21000.0, s, d, bits));
    if (s < d) {
        y = runner.Convert(convert, Tone(10 * s, 21000.0, s, kAmplitude, 1), s, d, bits);
        if (y.size() > static_cast<size_t>(3 * d)) {
            const double tone = FitSine(y, d, y.size() - d, 21000.0, d).amplitude;
            f.image = Db(WeakAmplitude(y, d, y.size() - d, 21000.0, s - 21000.0, d) / tone);
        }
    } else if (d < 60000 && s > 60000) {
        y = runner.Convert(convert, Tone(10 * s, 30000.0, s, kAmplitude, 1), s, d, bits);
        if (y.size() > static_cast<size_t>(3 * d))
            f.alias = Db(FitSine(y, d, y.size() - d, d - 30000.0, d).amplitude / kAmplitude);
    }
    return f;
}

// ---- our core in double precision ----

class MemorySource : public ResampleSource {
public:
    explicit MemorySource(const Signal &x) : x_(x) {}
    int64_t Read(double *out, int64_t frames) override {
        int64_t n = std::min<int64_t>(frames, static_cast<int64_t>(x_.size()) - position_);
        std::copy_n(x_.begin() + position_, n, out);
        position_ += n;
        return n;
    }

private:
    const Signal &x_;
    int64_t position_ = 0;
};

class MemorySink : public ResampleSink {
public:
    bool Write(const double *in, int64_t frames) override {
        y.insert(y.end(), in, in + frames);
        return true;
    }
    Signal y;
};

Signal Core(int s, int d, const Signal &x) {
    ResampleDesign design;
    if (!DesignResampler(s, d, design))
        return {};
    ResampleCore core(design, 1);
    MemorySource source(x);
    MemorySink sink;
    core.Run(source, sink, static_cast<int64_t>(x.size()));
    return sink.y;
}

std::string Cell(double v, const char *format) {
    if (std::isnan(v))
        return "-";
    // Nothing at all came out there (every output sample rounded to the same value).
    if (v < -1000.0)
        return "silent";
    char text[32];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

void Print(const char *name, const Figures &f) {
    std::printf("  %-24s %7.1f %7.1f %9s %8s %7s %9s %9s\n", name, f.cpu, f.wall, Cell(f.thd, "%.1f").c_str(),
                Cell(f.edge, "%.0f").c_str(), Cell(f.at21, "%.2f").c_str(), Cell(f.image, "%.1f").c_str(),
                Cell(f.alias, "%.1f").c_str());
}

} // namespace

int main() {
    g_folder = fs::temp_directory_path() / ("quorvane-bench-resample-" + std::to_string(::getpid()));
    fs::create_directories(g_folder);
    Runner runner(g_folder);
    const int pairs[3][2] = {{44100, 48000}, {96000, 44100}, {44100, 96000}};

    std::printf("Sample-rate conversion, WAVE file to WAVE file. Speed in x realtime on %g s of stereo (best "
                "of 5,\nours and libsoxr's runs in turn; libsamplerate's best of 3): processor time of all "
                "threads, and wall time.\nQuality in dB (lower is better) and Hz.\n",
                kSpeedSeconds);
    bool met = true;
    for (int bits : {16, 24}) {
        for (const auto &pair : pairs) {
            const int s = pair[0], d = pair[1];
            std::printf("\n%d -> %d Hz, %d bits\n", s, d, bits);
            std::printf("  %-24s %7s %7s %9s %8s %7s %9s %9s\n", "", "cpu x", "wall x", "THD+N", "edge",
                        "@21k", "image", "alias");
            Figures ours = Measure(Ours, runner, s, d, bits);
            Figures soxr = Measure(Soxr, runner, s, d, bits);
            Figures lsr = Measure(Libsamplerate, runner, s, d, bits);
            const FileConverter ourConverter = Ours, soxrConverter = Soxr, lsrConverter = Libsamplerate;
            MeasureSpeeds({{&ourConverter, &ours}, {&soxrConverter, &soxr}}, 5, s, d, bits);
            // libsamplerate takes some seconds a run and is not part of the target: three of its own.
            MeasureSpeeds({{&lsrConverter, &lsr}}, 3, s, d, bits);
            Print("quorvane", ours);
            Print("libsoxr very high", soxr);
            Print("libsamplerate best sinc", lsr);
            std::printf("  speed against libsoxr: %.2f (processor), %.2f (wall)\n", ours.cpu / soxr.cpu,
                        ours.wall / soxr.wall);
            const int cpu = ::sched_getcpu();
            if (cpu >= 0) {
                Figures pinnedOurs, pinnedSoxr;
                PinProcess(cpu);
                MeasureSpeeds({{&ourConverter, &pinnedOurs}, {&soxrConverter, &pinnedSoxr}}, 5, s, d, bits);
                PinProcess(-1);
                std::printf("  on one processor (cpu %d, every thread): %.1f against %.1f, %.2f (processor)\n", cpu,
                            pinnedOurs.cpu, pinnedSoxr.cpu, pinnedOurs.cpu / pinnedSoxr.cpu);
            }
            met = met && ours.cpu >= 0.6 * soxr.cpu && ours.wall >= 0.6 * soxr.wall;
        }
    }

    std::printf("\nOur core alone in double precision (no file, no quantisation), mono:\n");
    std::printf("  %-16s %9s %9s %9s\n", "", "THD+N", "image", "alias");
    for (const auto &pair : pairs) {
        const int s = pair[0], d = pair[1];
        double thd = NAN, image = NAN, alias = NAN;
        Signal y = Core(s, d, Tone(10 * s, 1000.0, s, kAmplitude, 1));
        thd = FitSine(y, d, y.size() - d, 1000.0, d).residualDb;
        if (s < d) {
            y = Core(s, d, Tone(10 * s, 21000.0, s, kAmplitude, 1));
            const double tone = FitSine(y, d, y.size() - d, 21000.0, d).amplitude;
            image = Db(WeakAmplitude(y, d, y.size() - d, 21000.0, s - 21000.0, d) / tone);
        } else {
            y = Core(s, d, Tone(10 * s, 30000.0, s, kAmplitude, 1));
            alias = Db(FitSine(y, d, y.size() - d, d - 30000.0, d).amplitude / kAmplitude);
        }
        char name[32];
        std::snprintf(name, sizeof name, "%d -> %d", s, d);
        std::printf("  %-16s %9s %9s %9s\n", name, Cell(thd, "%.1f").c_str(), Cell(image, "%.1f").c_str(),
                    Cell(alias, "%.1f").c_str());
    }
    std::printf("\ntarget speed (0.6 of libsoxr's on every pair, processor and wall): %s\n",
                met ? "met" : "MISSED");
    std::error_code ec;
    fs::remove_all(g_folder, ec);
    return 0;
}
