// Open, Re-Scan All and the repair of every found click on a generated 25-minute 44.1 kHz 16-bit stereo side
// with seeded clicks: speed as a multiple of real time, peak resident memory, and detection recall and
// precision against the injected clicks. Figures are printed, not asserted.
#include "bench/BenchDocument.h"
#include "bench/BenchWave.h"
#include "document/CPellar3Doc.h"
#include "settings/ScanOptions.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 44100;
// 25 × 60 × 44,100 gives 66,150,000 frames; at 4 bytes per stereo frame the samples take
// 264,600,000 bytes.
constexpr int64_t kFrames = int64_t(25) * 60 * kRate;
constexpr int kClickCount = 2000;

// Music-like: three slowly gliding partials with vibrato, a note envelope and a little noise; clicks
// are impulses or short damped oscillations in one or both channels.
std::vector<int64_t> WriteSide(const fs::path &path) {
    // The fixed seed makes the side repeatable. Positions, noise and click shapes share this one
    // generator, so adding or reordering a draw changes everything generated after it.
    std::mt19937 random(1234);
    std::vector<int64_t> clicks;
    // Keeping a second clear at both ends leaves room for the longest click, 40 frames, to finish
    // inside the side.
    std::uniform_int_distribution<int64_t> where(kRate, kFrames - kRate);
    for (int i = 0; i < kClickCount; ++i)
        clicks.push_back(where(random));
    // Ascending order is needed twice: the generator below walks the list with a single cursor,
    // and main() searches it with lower_bound.
    std::sort(clicks.begin(), clicks.end());

    std::ofstream out(path, std::ios::binary);
    const std::string header = bench::WaveHeader16Stereo(kRate, kFrames);
    out.write(header.data(), std::streamsize(header.size()));

    std::normal_distribution<double> noise(0.0, 12.0);
    std::uniform_int_distribution<int> span(1, 40), amplitude(3000, 20000), channels(0, 2);
    std::vector<int16_t> chunk;
    size_t next = 0;
    int clickLeft = 0, clickFrames = 0, clickAmp = 0, clickChannels = 0;
    double p1 = 0, p2 = 0, p3 = 0;
    const int64_t chunkFrames = 1 << 16;
    // Writing in chunks of 65,536 frames keeps the side out of memory, which matters because the
    // peak resident figures cover this process. The last of the 1,010 chunks holds 24,176 frames.
    for (int64_t f0 = 0; f0 < kFrames; f0 += chunkFrames) {
        const int64_t count = std::min(chunkFrames, kFrames - f0);
        chunk.resize(static_cast<size_t>(2 * count));
        for (int64_t i = 0; i < count; ++i) {
            const int64_t f = f0 + i;
            const double t = double(f) / kRate;
            // The pitch climbs a semitone every half second and returns to 220 Hz after 12 notes.
            // At t = 3.2 s the step is floor(6.4) = 6, giving 220 × 2^0.5, about 311 Hz.
            const double base = 220.0 * std::pow(2.0, std::floor(std::fmod(t * 2.0, 12.0)) / 12.0);
            const double vib = 1.0 + 0.004 * std::sin(2 * M_PI * 5.5 * t);
            // Phases are accumulated per frame instead of computed from t, so a pitch change
            // alters only the slope. Computing sin(2πft) directly would jump at each note and add
            // clicks missing from the injected list.
            p1 += 2 * M_PI * base * vib / kRate;
            p2 += 2 * M_PI * 2.01 * base * vib / kRate;
            p3 += 2 * M_PI * 3.0 * base * vib / kRate;
            // A smooth swell per note: a sudden step would itself be a click.
            const double swell = std::sin(M_PI * std::fmod(t, 0.5) / 0.5);
            // Runs from 0.4 at a note's edges to 1.0 in its middle, so the pitch changes where the
            // music is quietest.
            const double envelope = 0.4 + 0.6 * swell * swell;
            const double music = envelope * (4000 * std::sin(p1) + 1500 * std::sin(p2) + 700 * std::sin(p3));
            double l = music + noise(random), r = 0.9 * music + noise(random);
            // A click that starts while an earlier one is still sounding replaces its state,
            // cutting off the earlier tail.
            if (next < clicks.size() && clicks[next] == f) {
                clickFrames = span(random);
                clickLeft = clickFrames;
                clickAmp = amplitude(random);
                clickChannels = channels(random);
                ++next;
            }
            if (clickLeft > 0) {
                const int k = clickFrames - clickLeft;
                // The oscillation starts at full amplitude and decays over its own length. With 10
                // frames and amplitude 10,000, k = 1 gives 10,000 × exp(-0.4) × cos(2.2), about
                // -3,945.
                const double v = clickFrames == 1
                                     ? clickAmp
                                     : clickAmp * std::exp(-4.0 * k / clickFrames) * std::cos(2.2 * k);
                // A draw of 0 puts the click in the left channel only, 1 in the right only, and 2
                // in both.
                if (clickChannels != 1)
                    l += v;
                if (clickChannels != 0)
                    r += v;
                --clickLeft;
            }
            // Clamping comes before the cast because converting an out-of-range double to int16_t
            // is undefined behaviour.
            chunk[static_cast<size_t>(2 * i)] = static_cast<int16_t>(std::clamp(l, -32768.0, 32767.0));
            chunk[static_cast<size_t>(2 * i + 1)] = static_cast<int16_t>(std::clamp(r, -32768.0, 32767.0));
        }
        out.write(reinterpret_cast<const char *>(chunk.data()),
                  static_cast<std::streamsize>(chunk.size() * 2));
    }
    return clicks;
}

} // namespace

int main() {
    // The process id keeps simultaneous runs from sharing a directory.
    const fs::path dir = fs::temp_directory_path() / ("declick-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir / "work");
    const std::vector<int64_t> injected = WriteSide(dir / "side.wav");

    bench::BenchSettings settings;
    settings.global.TempMode = TempFolderMode::User;
    settings.global.TempPath = (dir / "work").wstring();
    ScanOptions options;
    options.ZoDidok.Sensitivity = 4;
    long baseline = 0, peak = 0, anon = 0, applyPeak = 0;
    double openSeconds = 0, seconds = 0, applySeconds = 0, finderSeconds = 0;
    double scanCpu = 0, applyCpu = 0;
    int tracksFound = 0;
    std::vector<int64_t> found;
    {
        // The inner scope destroys the document before its directory is removed; results printed
        // later are therefore declared outside it.
        CPellar3Doc doc(settings);
        bool ok = false;
        openSeconds = bench::Seconds([&] { return doc.OpenAudioFile((dir / "side.wav").wstring()); }, ok);
        if (!ok) {
            std::printf("could not open the generated side\n");
            return 1;
        }
        // VmHWM is the process's high-water mark and does not fall when memory is freed, so this
        // baseline already includes generating and opening the side. RssAnon, read after the scan,
        // is a current value instead.
        baseline = bench::StatusKb("VmHWM");
        const double scanStart = bench::CpuSeconds();
        seconds = bench::Seconds([&] { return doc.ScanFile(options, true, nullptr); }, ok);
        scanCpu = bench::CpuSeconds() - scanStart;
        peak = bench::StatusKb("VmHWM");
        anon = bench::StatusKb("RssAnon");
        if (!ok) {
            std::printf("scan failed\n");
            return 1;
        }
        // Taken before the list is reset below, so the printed count belongs to the full scan and
        // not to the timed rerun.
        tracksFound = doc.GetTrackList().Tracks().GetCount() - 1;
        // The finder alone, once more (the scan ran it already).
        finderSeconds = bench::Seconds(
            [&] {
                doc.GetTrackList().Tracks().ResetToOneTrack();
                return doc.GetTrackList().Tracks().FindTracks(0) != 0;
            },
            ok);
        const double applyStart = bench::CpuSeconds();
        applySeconds =
            bench::Seconds([&] { return doc.ApplyCorrections(doc.GetRecords().Clicks(), nullptr); }, ok);
        applyCpu = bench::CpuSeconds() - applyStart;
        applyPeak = bench::StatusKb("VmHWM");
        if (!ok) {
            std::printf("applying the corrections failed\n");
            return 1;
        }
        const ClickArray &clicks = doc.GetRecords().Clicks();
        // The first and last entries are left out, as are track markers. Positions are byte
        // offsets, so subtracting the recording's start and dividing by 4 gives frames: 176,400
        // bytes in is frame 44,100.
        for (int i = 1; i + 1 < clicks.GetCount(); ++i)
            if (!clicks[i].IsTrackMarker())
                found.push_back((clicks[i].position - doc.GetRecording().start) / 4);
    }
    // With an error_code, a failed removal does not throw and the figures still get printed.
    std::error_code ec;
    fs::remove_all(dir, ec);

    // A found click matches an injected one that starts within 64 frames before or 8 after it.
    size_t hits = 0;
    // Each detection can be credited once, so hits cannot exceed either list and both ratios stay
    // at or below 1.
    std::vector<bool> used(found.size(), false);
    for (int64_t c : injected) {
        // Relies on found being in ascending order. An injected click at 100,000 takes the first
        // unused detection from 99,992 to 100,064.
        auto it = std::lower_bound(found.begin(), found.end(), c - 8);
        for (; it != found.end() && *it <= c + 64; ++it) {
            const size_t index = static_cast<size_t>(it - found.begin());
            if (!used[index]) {
                used[index] = true;
                ++hits;
                break;
            }
        }
    }
    // Found clicks far (more than 300 frames) from every injected one: detections in the music itself.
    size_t far = 0;
    for (int64_t f : found) {
        // The first injected click at or after f - 300 decides alone: for f = 100,000, one at
        // 100,300 is near, while 100,301 makes the detection far.
        auto it = std::lower_bound(injected.begin(), injected.end(), f - 300);
        if (it == injected.end() || *it > f + 300)
            ++far;
    }
    const double duration = double(kFrames) / kRate;
    std::printf("Re-Scan All, 25-minute 44.1 kHz 16-bit stereo side, %d injected clicks\n", kClickCount);
    std::printf("  speed:     %.0fx realtime (%.2f s, with track finding)\n", duration / seconds, seconds);
    std::printf("  open + Re-Scan All: %.0fx realtime (%.2f s; target 300x)\n",
                duration / (openSeconds + seconds), openSeconds + seconds);
    std::printf("  track finder alone: %.3f s, %d track(s)\n", finderSeconds, tracksFound);
    std::printf("  apply:     %.0fx realtime (%.2f s) for the %zu found corrections\n",
                duration / applySeconds, applySeconds, found.size());
    // The separate finder run is left out, since the scan time already contains one.
    const double whole = openSeconds + seconds + applySeconds;
    std::printf("  whole run: %.0fx realtime (%.2f s: open %.2f s, scan, apply; target 150x)\n",
                duration / whole, whole, openSeconds);
    // CPU time is sampled around the scan and the apply only, so this whole-run figure excludes
    // opening, unlike the one above.
    std::printf("  by CPU time (all threads on one core): scan %.0fx, apply %.0fx, whole run %.0fx realtime "
                "(%.2f s)\n",
                duration / scanCpu, duration / applyCpu, duration / (scanCpu + applyCpu), scanCpu + applyCpu);
    std::printf("  peak RSS:  %.1f MB (%.1f MB before the scan; anonymous after it %.1f MB, the rest is the\n"
                "             mapped working copy's pages)\n",
                peak / 1024.0, baseline / 1024.0, anon / 1024.0);
    std::printf("  peak RSS after applying: %.1f MB\n", applyPeak / 1024.0);
    std::printf("  found:     %zu clicks\n", found.size());
    std::printf("  recall:    %.3f\n", double(hits) / double(injected.size()));
    // With nothing found the division would be 0/0, so precision is printed as 0.
    std::printf("  precision: %.3f\n", found.empty() ? 0.0 : double(hits) / double(found.size()));
    std::printf("  in music:  %zu found clicks more than 300 frames from any injected one\n", far);
    return 0;
}
