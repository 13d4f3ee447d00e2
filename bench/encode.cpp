// Times our MP3, Ogg Vorbis and FLAC writers on one 25-minute record side (44.1 kHz, 16-bit stereo)
// beside the reference command-line encoders on the same file in the same run, as x realtime
// (seconds of audio per second of wall time). Ours go the way the program saves a track from a file
// (EncodeWaveFile); the tools read the same WAVE file. The ratio ours / tool is the figure to watch:
// our overhead over the library should stay within 10% (ratio >= 0.9).
// Then our APE writer at each level beside our FLAC level 5 writer (x realtime, one core, and sizes):
// "Normal" should be at least as fast as FLAC level 5. No APE encoder is packaged here; when jmac is
// installed its file sizes at the same levels are printed beside ours.
//
// Usage: encode [minutes]   (default 25)
#include "audio/codecs/AudioEncoderApe.h"
#include "audio/codecs/AudioEncoderFlac.h"
#include "audio/codecs/AudioEncoderMp3.h"
#include "audio/codecs/AudioEncoderOgg.h"
#include "audio/metadata/Metadata.h"
#include "bench/BenchWave.h"
#include "platform/Process.h"
#include "records/CTrackArray.h"
#include "settings/Mp3Options.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Every encoder, in-process or external, reads the same generated WAVE file in a fresh temporary
// folder and writes its own output there. The row table pairs a closure for our writer with one
// for the tool, and bench::Seconds runs each and reports its elapsed time and success. A second
// part times FLAC once more and uses that speed as the divisor for the APE runs, whose sizes are
// kept for the jmac comparison. Sizes are read from the finished files, so the folder is removed
// last. A failed encode marks its line and the exit status, but the remaining runs still go ahead.
constexpr int kRate = 44100;

bool WriteSide(const fs::path &path, int64_t frames) {
    return bench::WriteTuneSide(path, kRate, frames, 12345, 0.03);
}

bool RunTool(const std::vector<std::wstring> &arguments) {
    return Process::Run(arguments).Succeeded();
}

bool OnPath(const std::string &program) {
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    // Walks the colon-separated entries; the step past the end of the text stops the loop. For
    // "/usr/bin:/bin" (13 characters) start goes 0, 9, 14. The <= lets an empty last entry count
    // too, and an empty entry leaves the bare program name, which is looked up in the current
    // directory.
    for (size_t start = 0; start <= dirs.size();) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const fs::path candidate = fs::path(dirs.substr(start, end - start)) / program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// One line of the table: two closures that return true on success, with their labels. Those built
// in main capture its locals by reference, so rows must not outlive them.
struct Row {
    const char *name;
    std::function<bool()> ours;
    const char *toolName;
    std::function<bool()> tool;
};

} // namespace

int main(int argc, char **argv) {
    const double minutes = argc > 1 ? std::atof(argv[1]) : 25.0;
    // The default 25 minutes give 25 * 60 * 44100 = 66,150,000 frames.
    const int64_t frames = static_cast<int64_t>(minutes * 60 * kRate);
    // Taken from the whole number of frames, not from minutes, so it matches the length requested
    // of the generator even when the fraction was cut off.
    const double audioSeconds = double(frames) / kRate;

    std::string pattern = (fs::temp_directory_path() / "quorvane-bench-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and pattern
    // holds the real folder name afterwards.
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path dir = pattern;
    const fs::path side = dir / "side.wav";
    std::printf("Writing a %.1f-minute side (44.1 kHz, 16-bit stereo)...\n", minutes);
    // Without the flush a buffered stdout could hold this message back until after the slow write.
    std::fflush(stdout);
    if (!WriteSide(side, frames)) {
        std::fprintf(stderr, "cannot write %s\n", side.c_str());
        return 1;
    }

    CTrackArray owner;
    Metadata record(owner);
    record.albumTitle = L"Bench Album";
    Track track;
    track.title = L"Bench Side";
    track.artist = L"Nobody";
    Mp3Options mp3;
    mp3.Mode = Mp3BitrateMode::Variable;
    mp3.Quality = 8; // LAME quality 2, as -V2

    const std::wstring in = side.wstring();
    auto path = [&](const char *name) { return (dir / name).wstring(); };
    auto encode = [&](AudioEncoder &encoder, const std::wstring &out) {
        // Only a return value of 1 counts as success; for anything else the encoder's own error
        // text is printed under the row being timed.
        bool ok = encoder.EncodeWaveFile(in, out, nullptr, true) == 1;
        if (!ok)
            std::fprintf(stderr, "  error: %ls\n", encoder.GetErrorText().c_str());
        return ok;
    };

    // Each closure writes to a file name of its own, so no run replaces another's output and the
    // sizes can be listed at the end. Our encoders are built inside the closures, so their
    // construction and destruction are timed too, as process start-up is for the tools.
    std::vector<Row> rows = {
        {"MP3 VBR q2",
         [&] {
             AudioEncoderMp3 encoder(&record, &track, 1, mp3, 1);
             return encode(encoder, path("ours.mp3"));
         },
         "lame -V2",
         [&] {
             return RunTool({L"lame", L"--quiet", L"-V2", in, path("lame.mp3")});
         }},
        {"Ogg q0.6 (index 4)",
         [&] {
             AudioEncoderOgg encoder(&record, &track, 1, 4);
             return encode(encoder, path("ours.ogg"));
         },
         "oggenc -q6",
         [&] {
             return RunTool({L"oggenc", L"-Q", L"-q6", L"-o", path("oggenc6.ogg"), in});
         }},
        {"Ogg q0.45 (index 3)",
         [&] {
             AudioEncoderOgg encoder(&record, &track, 1, 3);
             return encode(encoder, path("ours3.ogg"));
         },
         "oggenc -q5",
         [&] {
             return RunTool({L"oggenc", L"-Q", L"-q5", L"-o", path("oggenc5.ogg"), in});
         }},
        {"FLAC level 5, verify",
         [&] {
             AudioEncoderFlac encoder(&record, &track, 1, 1);
             return encode(encoder, path("ours.flac"));
         },
         "flac -5",
         [&] {
             return RunTool({L"flac", L"-s", L"-f", L"-5", L"-o", path("flac.flac"), in});
         }},
        {"FLAC level 5, verify",
         [&] {
             // The same encoder arguments as in the row above; only the tool's side changes,
             // gaining -V so that it also verifies what it writes.
             AudioEncoderFlac encoder(&record, &track, 1, 1);
             return encode(encoder, path("ours2.flac"));
         },
         "flac -5 -V",
         [&] {
             return RunTool({L"flac", L"-s", L"-f", L"-5", L"-V", L"-o", path("flacv.flac"), in});
         }},
    };

    std::printf("%-22s %10s   %-12s %10s   %s\n", "ours", "x realtime", "tool", "x realtime", "ours/tool");
    bool allOk = true;
    for (const Row &row : rows) {
        bool oursOk = false, toolOk = false;
        // The tool first, then ours: neither gets a warmer cache than the other on the second pass.
        double tool = bench::Seconds(row.tool, toolOk);
        double ours = bench::Seconds(row.ours, oursOk);
        // Both runs have finished by now, so a failure of one does not skip the other.
        allOk = allOk && oursOk && toolOk;
        // For a 1500-second side, 10 s for ours is 150x and 9 s for the tool is 166.7x, a ratio of
        // 0.90. A higher ratio is better for ours.
        double oursX = audioSeconds / ours, toolX = audioSeconds / tool;
        std::printf("%-22s %10.1f   %-12s %10.1f   %.2f%s\n", row.name, oursX, row.toolName, toolX,
                    oursX / toolX, oursOk && toolOk ? "" : "  (FAILED)");
        std::fflush(stdout);
    }
    std::printf("\n%-22s %10s %10s   %s\n", "ours", "x realtime", "MB", "speed / FLAC level 5");
    // Declared outside the block because the APE loop divides by it.
    double flacX = 0;
    {
        bool ok = false;
        const double seconds = bench::Seconds(
            [&] {
                AudioEncoderFlac encoder(&record, &track, 1, 1);
                return encode(encoder, path("ape-flac5.flac"));
            },
            ok);
        allOk = allOk && ok;
        flacX = audioSeconds / seconds;
        std::error_code ec;
        // MB here means 1,000,000 bytes. The error_code form of file_size keeps a missing output
        // from throwing.
        std::printf("%-22s %10.1f %10.1f   %s\n", "FLAC level 5, verify", flacX,
                    double(fs::file_size(dir / "ape-flac5.flac", ec)) / 1e6, ok ? "1.00" : "(FAILED)");
    }
    // Indexed by the setting number passed to AudioEncoderApe, so the order must follow the
    // settings 0 to 3.
    const char *apeNames[] = {"Fast", "Normal", "High", "Extra High"};
    std::vector<double> apeSizes;
    for (int setting = 0; setting < 4; ++setting) {
        const std::string name = "ours" + std::to_string(setting) + ".ape";
        bool ok = false;
        const double seconds = bench::Seconds(
            [&] {
                AudioEncoderApe encoder(&record, &track, 1, setting);
                return encode(encoder, path(name.c_str()));
            },
            ok);
        allOk = allOk && ok;
        std::error_code ec;
        const double size = double(fs::file_size(dir / name, ec)) / 1e6;
        // Stored even after a failed run, so that an index into apeSizes is still the setting
        // number when the jmac loop reads it.
        apeSizes.push_back(size);
        const std::string label = std::string("APE ") + apeNames[setting] + " (" +
                                  std::to_string(AudioEncoderApe::GetCompressionLevel(setting)) + ")";
        // The last column is this speed over flacX: 125x against a FLAC speed of 100x prints 1.25,
        // and 1.00 or more means at least as fast as FLAC.
        std::printf("%-22s %10.1f %10.1f   %.2f%s\n", label.c_str(), audioSeconds / seconds, size,
                    audioSeconds / seconds / flacX, ok ? "" : "  (FAILED)");
        std::fflush(stdout);
    }
    if (OnPath("jmac")) {
        for (int setting = 0; setting < 4; ++setting) {
            const std::wstring out = path(("jmac" + std::to_string(setting) + ".ape").c_str());
            // Settings count from 0 and the tool's levels from 1, so setting 1 runs as c2. A
            // failure here only marks the line; allOk and the exit status stay as they were.
            const bool ok = RunTool({L"jmac", L"c" + std::to_wstring(setting + 1), in, out});
            std::error_code ec;
            const double size = double(fs::file_size(fs::path(out), ec)) / 1e6;
            // A ratio below 1 means our file is the smaller one.
            std::printf("jmac c%d: %.2f MB, ours/jmac %.3f%s\n", setting + 1, size,
                        apeSizes[size_t(setting)] / size, ok ? "" : "  (FAILED)");
        }
    } else {
        std::printf("jmac is not installed: no reference APE sizes to compare with\n");
    }

    for (const char *name : {"ours.mp3", "lame.mp3", "ours.ogg", "oggenc6.ogg", "ours3.ogg", "oggenc5.ogg",
                             "ours.flac", "flac.flac"}) {
        // A file that was not produced is left out of the listing.
        std::error_code ec;
        auto size = fs::file_size(dir / name, ec);
        if (!ec)
            std::printf("  %-12s %8.1f MB\n", name, double(size) / 1e6);
    }
    // The error_code form keeps a failed clean-up from throwing or changing the exit status.
    std::error_code ec;
    fs::remove_all(dir, ec);
    return allOk ? 0 : 1;
}
