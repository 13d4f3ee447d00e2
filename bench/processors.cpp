// Hiss reduction on real music, scored and timed beside FFmpeg's afftdn on the same recording in the
// same run; and the treble filter's speed.
//
// The music is decoded at run time with ffmpeg from a freely licensed Debian music data package
// (default: the Ogg Vorbis tracks of "hyperrogue-music", CC-BY-SA 3.0, under
// /usr/share/hyperrogue/music; another folder of Ogg files can be given). Nothing is committed. The
// tracks are joined up to the length asked for, behind a 3-second lead-in of silence, and white hiss of
// -50 dBFS RMS (Gaussian, seeded) is added everywhere; the result is a 16-bit stereo WAVE.
//
// Ours runs the noise-profile path as the document does: the profile is measured from the hiss-only
// lead-in, then the noise reduction (default strength, 4096 points) runs over the whole working copy.
// afftdn (default reduction and floor) samples its noise profile from the same lead-in (its "sn"
// command over the same 3 seconds) and writes a WAVE file. Printed for each: the SNR over the music
// (clean music against the output's difference from it) and its gain over the noisy input, the hiss
// left in the lead-in, and the speed in x realtime. The target: at least afftdn's SNR gain at twice
// its speed, with every frame filtered.
//
// Usage: processors [minutes] [music folder]   (default 10, /usr/share/hyperrogue/music)
#include "audio/InputFileReader.h"
#include "bench/BenchWave.h"
#include "dsp/AudioProcessorFir.h"
#include "dsp/AudioProcessorNoiseReduction.h"
#include "dsp/FirFilter.h"
#include "dsp/NoiseProfile.h"
#include "platform/Process.h"
#include "records/CTrackArray.h"
#include "settings/FilterOptions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kRate = 44100;
constexpr int kFftSize = 4096;
constexpr double kLeadInSeconds = 3.0;
constexpr int64_t kLeadInFrames = static_cast<int64_t>(kLeadInSeconds * kRate);
constexpr double kHissDbfs = -50.0;

std::vector<int16_t> ReadRaw(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                          static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
    return samples;
}

bool WriteWave(const fs::path &path, const std::vector<int16_t> &samples) {
    std::ofstream out(path, std::ios::binary);
    const std::string header = bench::WaveHeader16Stereo(kRate, static_cast<int64_t>(samples.size() / 2));
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    out.write(reinterpret_cast<const char *>(samples.data()),
              static_cast<std::streamsize>(samples.size() * 2));
    return static_cast<bool>(out);
}

// The clean recording: the lead-in of silence, then the tracks decoded in name order up to frames.
bool MakeClean(const fs::path &folder, const fs::path &work, int64_t frames, std::vector<int16_t> &clean) {
    std::vector<fs::path> tracks;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(folder, ec))
        if (entry.path().extension() == ".ogg")
            tracks.push_back(entry.path());
    std::sort(tracks.begin(), tracks.end());
    clean.assign(static_cast<size_t>(kLeadInFrames) * 2, 0);
    for (const fs::path &track : tracks) {
        if (static_cast<int64_t>(clean.size()) >= 2 * frames)
            break;
        const fs::path raw = work / "track.raw";
        if (!Process::Run({L"ffmpeg", L"-hide_banner", L"-nostats", L"-loglevel", L"quiet", L"-y", L"-i",
                           track.wstring(), L"-ac", L"2", L"-ar", L"44100", L"-f", L"s16le", raw.wstring()})
                 .Succeeded())
            continue; // a track that does not decode is left out
        const std::vector<int16_t> samples = ReadRaw(raw);
        clean.insert(clean.end(), samples.begin(), samples.end());
        std::printf("  %s (%.1f s)\n", track.filename().c_str(), double(samples.size()) / 2 / kRate);
    }
    if (static_cast<int64_t>(clean.size()) < 2 * (kLeadInFrames + 10 * kRate))
        return false;
    clean.resize(static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(clean.size()), 2 * frames)));
    return true;
}

std::vector<int16_t> AddHiss(const std::vector<int16_t> &clean) {
    std::mt19937_64 random(2024);
    std::normal_distribution<double> hiss(0.0, 32768.0 * std::pow(10.0, kHissDbfs / 20.0));
    std::vector<int16_t> noisy(clean.size());
    for (size_t i = 0; i < clean.size(); ++i)
        noisy[i] =
            static_cast<int16_t>(std::clamp<long>(std::lround(clean[i] + hiss(random)), -32768, 32767));
    return noisy;
}

struct Score {
    double musicSnr = 0;
    double leadInDbfs = 0;
};

// SNR over the music after the lead-in, with the output shifted by lag frames; and the RMS level of the
// lead-in (skipping its first and last 0.1 s).
Score Measure(const std::vector<int16_t> &clean, const std::vector<int16_t> &out, int64_t lag = 0) {
    Score score;
    double signal = 0, error = 0, lead = 0;
    int64_t leadCount = 0;
    const int64_t frames = static_cast<int64_t>(std::min(clean.size(), out.size()) / 2);
    for (int64_t f = 0; f < frames; ++f) {
        const int64_t g = f + lag;
        if (g < 0 || g >= frames)
            continue;
        for (int c = 0; c < 2; ++c) {
            const double x = clean[size_t(2 * f + c)], y = out[size_t(2 * g + c)];
            if (f >= kLeadInFrames) {
                signal += x * x;
                error += (y - x) * (y - x);
            } else if (f >= kRate / 10 && f < kLeadInFrames - kRate / 10) {
                lead += y * y;
                ++leadCount;
            }
        }
    }
    score.musicSnr = 10 * std::log10(signal / std::max(error, 1.0));
    score.leadInDbfs = 20 * std::log10(std::sqrt(lead / std::max<int64_t>(leadCount, 1)) / 32768.0 + 1e-12);
    return score;
}

// The lag (frames) at which the output lines up best with the clean music, over a 2 s excerpt.
int64_t FindLag(const std::vector<int16_t> &clean, const std::vector<int16_t> &out) {
    const int64_t from = kLeadInFrames + 20 * kRate, length = 2 * kRate;
    if (static_cast<int64_t>(clean.size()) < 2 * (from + length + kFftSize))
        return 0;
    int64_t best = 0;
    double bestError = -1;
    for (int64_t lag = -kFftSize; lag <= kFftSize; ++lag) {
        double error = 0;
        for (int64_t f = from; f < from + length; f += 3) {
            const double d = double(out[size_t(2 * (f + lag))]) - clean[size_t(2 * f)];
            error += d * d;
        }
        if (bestError < 0 || error < bestError) {
            bestError = error;
            best = lag;
        }
    }
    return best;
}

std::vector<int16_t> ReadWorkingCopy(InputFileReader &reader) {
    SampleBuffer buffer;
    std::vector<int16_t> samples;
    const int64_t frames = reader.GetFrames();
    for (int64_t f = 0; f < frames; f += InputFileReader::BlockFrames) {
        reader.ReadWorkFrames(f, frames, InputFileReader::BlockFrames, buffer, false);
        for (int i = 0; i < buffer.GetCount(); ++i)
            samples.push_back(static_cast<int16_t>(buffer.GetSample(i)));
    }
    return samples;
}

} // namespace

int main(int argc, char **argv) {
    const double minutes = argc > 1 ? std::atof(argv[1]) : 10.0;
    const fs::path folder = argc > 2 ? fs::path(argv[2]) : fs::path("/usr/share/hyperrogue/music");
    const int64_t frames = static_cast<int64_t>(minutes * 60 * kRate);

    std::string pattern = (fs::temp_directory_path() / "quorvane-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path dir = pattern;
    int status = 0;
    {
        std::printf("Decoding music from %s:\n", folder.c_str());
        std::vector<int16_t> clean;
        if (!MakeClean(folder, dir, frames, clean)) {
            std::fprintf(stderr,
                         "not enough music decoded from %s (install the Debian package hyperrogue-music, or "
                         "give a folder of Ogg Vorbis files)\n",
                         folder.c_str());
            fs::remove_all(dir);
            return 1;
        }
        const std::vector<int16_t> noisy = AddHiss(clean);
        const double audioSeconds = double(noisy.size()) / 2 / kRate;
        const fs::path side = dir / "side.wav";
        WriteWave(side, noisy);
        std::printf("%.1f s of music behind a %.0f s lead-in, white hiss at %.0f dBFS RMS added\n\n",
                    audioSeconds - kLeadInSeconds, kLeadInSeconds, kHissDbfs);
        const Score input = Measure(clean, noisy);

        std::printf("%-30s %9s %9s %13s %11s\n", "", "SNR dB", "gain dB", "lead-in dBFS", "x realtime");
        std::printf("%-30s %9.2f %9s %13.1f %11s\n", "noisy input", input.musicSnr, "", input.leadInDbfs, "");

        // afftdn with its noise profile sampled from the lead-in.
        const fs::path theirs = dir / "afftdn.wav";
        const std::wstring command = L"asendcmd=c='0.1 afftdn sn start; " +
                                     std::to_wstring(kLeadInSeconds - 0.1) + L" afftdn sn stop',afftdn";
        double afftdnSpeed = 0, afftdnGain = 0;
        for (const bool oneThread : {false, true}) {
            std::vector<std::wstring> args = {L"ffmpeg",    L"-hide_banner", L"-nostats",
                                              L"-loglevel", L"error",        L"-y"};
            if (oneThread)
                args.insert(args.end(), {L"-filter_threads", L"1"});
            args.insert(args.end(),
                        {L"-i", side.wstring(), L"-af", command, L"-c:a", L"pcm_s16le", theirs.wstring()});
            bool ok = false;
            const double seconds = bench::Seconds([&] { return Process::Run(args).Succeeded(); }, ok);
            if (!ok) {
                std::printf("afftdn FAILED\n");
                status = 1;
                continue;
            }
            // The WAVE header of ffmpeg's output is skipped by finding its data chunk.
            std::ifstream in(theirs, std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const size_t data = bytes.find("data");
            std::vector<int16_t> samples((bytes.size() - data - 8) / 2);
            std::memcpy(samples.data(), bytes.data() + data + 8, samples.size() * 2);
            const int64_t lag = FindLag(clean, samples);
            const Score score = Measure(clean, samples, lag);
            const double speed = audioSeconds / seconds;
            std::printf("%-30s %9.2f %9.2f %13.1f %11.1f%s\n",
                        oneThread ? "afftdn, profile (1 thread)" : "afftdn, profile (threads)",
                        score.musicSnr, score.musicSnr - input.musicSnr, score.leadInDbfs, speed,
                        lag != 0 ? (" lag " + std::to_string(lag)).c_str() : "");
            afftdnGain = score.musicSnr - input.musicSnr;
            afftdnSpeed = std::max(afftdnSpeed, speed);
        }

        // Ours, as the document runs it: the profile from the lead-in, then the whole working copy.
        double oursGain = 0, oursSpeed = 0;
        for (const int strength : {1, 2, 3}) {
            CTrackArray tracks;
            InputFileReader reader(tracks);
            const fs::path work = dir / ("side.~" + std::to_string(strength) + ".wav");
            if (!reader.AddInputFile(side.wstring(), dir.wstring(), false) ||
                !reader.CreateWorkFile(work.wstring()) || !reader.FlushWorkFile()) {
                std::fprintf(stderr, "cannot open the side: %ls\n", reader.GetErrorText().c_str());
                status = 1;
                break;
            }
            NoiseProfile noise(kFftSize);
            {
                SampleBuffer buffer;
                reader.ReadWorkFrames(0, kLeadInFrames, kLeadInFrames, buffer, true);
                std::vector<int32_t> samples(static_cast<size_t>(buffer.GetCount()));
                for (int i = 0; i < buffer.GetCount(); ++i)
                    samples[static_cast<size_t>(i)] = buffer.GetSample(i);
                noise.Measure(samples.data(), kLeadInFrames, 2);
            }
            FilterOptions hiss(nullptr);
            hiss.HissEnabled = true;
            hiss.HissSubtractValue = strength;
            AudioProcessorNoiseReduction processor(kFftSize, hiss, &noise, nullptr, kRate);
            PositionRange range{0, 0};
            bool ok = false;
            const double seconds =
                bench::Seconds([&] { return processor.Process(reader, range, nullptr) == 1; }, ok);
            if (!ok) {
                std::fprintf(stderr, "  error: %ls\n", processor.GetErrorText().c_str());
                status = 1;
                break;
            }
            const std::vector<int16_t> out = ReadWorkingCopy(reader);
            const Score score = Measure(clean, out);
            int64_t untouched = 0;
            for (size_t i = 0; i < out.size(); ++i)
                untouched += out[i] == noisy[i];
            const double speed = audioSeconds / seconds;
            const std::string name =
                "ours, strength " + std::to_string(strength) + (strength == 2 ? " (default)" : "");
            std::printf(
                "%-30s %9.2f %9.2f %13.1f %11.1f  first frame filtered: %s; unchanged samples %.1f%%\n",
                name.c_str(), score.musicSnr, score.musicSnr - input.musicSnr, score.leadInDbfs, speed,
                out[0] != noisy[0] || out[1] != noisy[1] ? "yes" : "no",
                100.0 * double(untouched) / double(out.size()));
            if (strength == 2) {
                oursGain = score.musicSnr - input.musicSnr;
                oursSpeed = speed;
            }
            reader.Close(true);
        }

        // Treble +6 dB over the same recording.
        {
            CTrackArray tracks;
            InputFileReader reader(tracks);
            if (reader.AddInputFile(side.wstring(), dir.wstring(), false) &&
                reader.CreateWorkFile((dir / "side.~t.wav").wstring()) && reader.FlushWorkFile()) {
                FirFilterTreble treble(kRate, 3);
                AudioProcessorFir processor(treble);
                PositionRange range{0, 0};
                bool ok = false;
                const double seconds =
                    bench::Seconds([&] { return processor.Process(reader, range, nullptr) == 1; }, ok);
                std::printf("%-30s %9s %9s %13s %11.1f%s\n", "treble +6 dB (ours)", "", "", "",
                            audioSeconds / seconds, ok ? "" : "  (FAILED)");
                reader.Close(true);
            }
        }
        std::printf(
            "\ndefault strength: SNR gain %.2f dB vs afftdn %.2f dB (target: at least afftdn's) -> %s\n",
            oursGain, afftdnGain, oursGain >= afftdnGain ? "met" : "missed");
        std::printf("speed: %.1f x afftdn's (target >= 2) -> %s\n", oursSpeed / std::max(afftdnSpeed, 1e-9),
                    oursSpeed >= 2 * afftdnSpeed ? "met" : "missed");
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return status;
}
