#pragma once
// Shared by the processor tests: generated signals, a WAVE file written from them, a working copy
// opened through the input reader in a private temporary folder, and band levels measured the way
// the program measures them.
#include "audio/InputFileReader.h"
#include "audio/SampleBuffer.h"
#include "records/CTrackArray.h"
#include "dsp/Transform.h"
#include "foundation/CodePage.h"
#include "foundation/Progress.h"
#include "tests/support/LittleEndian.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaveWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace processor_test {

namespace fs = std::filesystem;

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 44100;

// Deterministic Gaussian noise (Box-Muller over a 64-bit LCG).
class Noise {
public:
    explicit Noise(uint64_t seed) : state_(seed) {}
    double Next() {
        if (spare_) {
            spare_ = false;
            return saved_;
        }
        double u1 = Uniform(), u2 = Uniform();
        const double r = std::sqrt(-2.0 * std::log(u1));
        saved_ = r * std::sin(2 * kPi * u2);
        spare_ = true;
        return r * std::cos(2 * kPi * u2);
    }

private:
    double Uniform() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return (static_cast<double>(state_ >> 11) + 0.5) / 9007199254740992.0;
    }
    uint64_t state_;
    bool spare_ = false;
    double saved_ = 0;
};

// Interleaved stereo samples as doubles in full-scale units (1.0 = full scale).
struct Signal {
    int64_t frames = 0;
    std::vector<double> samples; // frames x 2

    explicit Signal(int64_t n) : frames(n), samples(size_t(n) * 2, 0.0) {}
    double &At(int64_t frame, int channel) { return samples[size_t(frame * 2 + channel)]; }
    void AddNoise(int64_t first, int64_t last, double dbfs, uint64_t seed) {
        Noise noise(seed);
        const double sigma = std::pow(10.0, dbfs / 20.0);
        for (int64_t f = first; f < last; ++f)
            for (int c = 0; c < 2; ++c)
                At(f, c) += sigma * noise.Next();
    }
    // A sine of the given peak level.
    void AddSine(int64_t first, int64_t last, double hz, double dbfs) {
        const double peak = std::pow(10.0, dbfs / 20.0);
        for (int64_t f = first; f < last; ++f)
            for (int c = 0; c < 2; ++c)
                At(f, c) += peak * std::sin(2 * kPi * hz * double(f) / kRate);
    }
};

// The sample value a format stores for a full-scale fraction, in the program's integer domain.
inline int64_t Quantise(double value, int bits) {
    const double top = bits == 16 ? 32767.0 : bits == 24 ? 8388607.0 : 2147483647.0;
    return static_cast<int64_t>(std::llround(std::clamp(value, -1.0, 1.0) * top));
}

// A WAVE file of the signal: 16 or 24-bit PCM, or 32-bit float.
inline void WriteWave(const fs::path &path, const Signal &signal, int bits, bool floating = false) {
    const int bytesPerSample = bits / 8;
    std::vector<uint8_t> audio;
    audio.reserve(signal.samples.size() * size_t(bytesPerSample));
    for (double v : signal.samples) {
        if (floating) {
            float f = static_cast<float>(std::clamp(v, -1.0, 1.0));
            uint32_t u;
            std::memcpy(&u, &f, 4);
            test_support::PutLe32(audio, u);
        } else {
            test_support::PutLe(audio, uint64_t(Quantise(v, bits)), bytesPerSample);
        }
    }
    test_support::WriteWaveFile(path, floating ? test_support::kWaveFloat : test_support::kWavePcm, 2, kRate,
                                bits, audio);
}

// A working copy of a generated recording, opened as the document opens one.
class WorkingCopy {
public:
    WorkingCopy(const Signal &signal, int bits, bool floating = false) {
        WriteWave(source_, signal, bits, floating);
        if (reader.AddInputFile(source_.wstring(), folder_.Wide(), false) != 1 ||
            reader.CreateWorkFile(folder_.Wide("side.~.wav")) != 1)
            throw std::runtime_error(codepage::ToUtf8(reader.GetErrorText()));
    }
    ~WorkingCopy() { reader.Close(true); }
    WorkingCopy(const WorkingCopy &) = delete;
    WorkingCopy &operator=(const WorkingCopy &) = delete;

    int64_t Position(int64_t frame) const { return reader.GetDataStart() + 4 * frame; }

    // Every sample of the working copy (or of the originals), as the program's integers.
    std::vector<int32_t> Read(int mode = AuditionCorrected) {
        SampleBuffer buffer;
        const int64_t bytes = reader.GetDataEnd() - reader.GetDataStart();
        if (reader.ReadSamples(reader.GetDataStart(), bytes, buffer, mode, true) != 1)
            throw std::runtime_error(codepage::ToUtf8(reader.GetErrorText()));
        std::vector<int32_t> out(size_t(buffer.GetCount()));
        for (int i = 0; i < buffer.GetCount(); ++i)
            out[size_t(i)] = buffer.GetSample(i);
        return out;
    }

    CTrackArray tracks;
    InputFileReader reader{tracks};

private:
    test_support::TempFolder folder_{"quorvane-dsp"};
    fs::path source_ = folder_ / "side.wav";
};

// The power in a band of one channel over blocks of 4096 frames from frame first to last, averaged
// over the blocks, with the analysis window the program uses. Frequencies as GetBandLevels reports
// them (whole Hz per bin).
inline double BandPower(const std::vector<int32_t> &samples, int channel, int64_t first, int64_t last,
                        int lowHz, int highHz) {
    CTransform transform(4096);
    BandEdges edges{0, lowHz, highHz, kRate / 2};
    double sum = 0;
    int blocks = 0;
    for (int64_t start = first; start + 4096 <= last; start += 4096) {
        for (int i = 0; i < 4096; ++i)
            transform.buffer[size_t(i)] = samples[size_t((start + i) * 2 + channel)];
        transform.ApplyWindow();
        transform.Transform(1);
        const double level = transform.GetBandLevels(edges, kRate).band2;
        sum += level * level;
        ++blocks;
    }
    return blocks ? sum / blocks : 0.0;
}

inline double Db(double powerRatio) {
    return 10.0 * std::log10(powerRatio);
}

// The RMS of one channel over frames [first, last).
inline double Rms(const std::vector<int32_t> &samples, int channel, int64_t first, int64_t last) {
    double sum = 0;
    for (int64_t f = first; f < last; ++f) {
        const double v = samples[size_t(f * 2 + channel)];
        sum += v * v;
    }
    return std::sqrt(sum / double(last - first));
}

// A progress whose clock jumps a second per call, so every position is shown; it asks to stop at the
// given call of UpdatePosition.
class StoppingProgress : public Progress {
public:
    explicit StoppingProgress(int stopAt = 0) : stopAt_(stopAt) {
        SetClock([this] { return tick_ += 1000; });
    }
    bool UpdatePosition() override {
        positions.push_back(GetPosition());
        return stopAt_ > 0 && int(positions.size()) >= stopAt_;
    }
    void UpdateRange() override {}
    void ShowTask(const ProgressTask &) override {}

    std::vector<int64_t> positions;

private:
    int64_t tick_ = 0;
    int stopAt_;
};

} // namespace processor_test
