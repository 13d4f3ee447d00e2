// Saving tracks from a restored side: a generated 25-minute 44.1 kHz 16-bit stereo side, opened and
// scanned, saved as 8 FLAC tracks and as 8 MP3 tracks beside `flac -5` and `lame -V2` on the same
// audio in the same run, and the whole open -> Re-Scan All -> save as FLAC run, as x realtime
// (seconds of audio per second of wall time). Figures are printed, not asserted.
//
// Usage: save [minutes]   (default 25)
#include "bench/BenchDocument.h"
#include "bench/BenchWave.h"
#include "document/CPellar3Doc.h"
#include "platform/Process.h"
#include "settings/GlobalOptions.h"
#include "settings/OutputOptions.h"
#include "settings/ScanOptions.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 44100;
// The same count splits the side and drives the save loop, so the track numbers SaveAll asks for
// exist in the document.
constexpr int kTracks = 8;

// Expects a document already split into kTracks tracks. Tracks count from 1, and each is written
// as the range i to i, giving files such as 1.flac to 8.flac. A track counts as saved only if the
// call and the saver's own status both agree; the first failure ends the run.
bool SaveAll(CPellar3Doc &doc, const OutputOptions &output, const fs::path &folder, const wchar_t *ext) {
    for (int i = 1; i <= kTracks; ++i) {
        const std::wstring path = (folder / (std::to_wstring(i) + L"." + ext)).wstring();
        if (!doc.WriteTrack(i, i, path, false, false, output, nullptr) || !doc.GetTrackSaver().IsSaveOk())
            return false;
    }
    return true;
}

bool RunTool(const std::vector<std::wstring> &arguments) {
    return Process::Run(arguments).Succeeded();
}

// A failed run gets no figure, as its time would cover only part of the work. For 1500 s of audio
// saved in 7.5 s it prints 200.0x.
void Print(const char *name, double audioSeconds, double seconds, bool ok) {
    if (ok)
        std::printf("  %-40s %8.2f s  %7.1fx realtime\n", name, seconds, audioSeconds / seconds);
    else
        std::printf("  %-40s failed\n", name);
}

} // namespace

int main(int argc, char **argv) {
    const double minutes = argc > 1 ? std::atof(argv[1]) : 25.0;
    const int64_t frames = static_cast<int64_t>(minutes * 60 * kRate);
    // Taken back from the whole frame count, so the speeds refer to the audio really generated: 25
    // minutes is 66,150,000 frames, or 1500 s.
    const double audioSeconds = double(frames) / kRate;
    fs::path dir, side;
    BenchSettings settings;
    if (!bench::MakeTuneSide("save", kRate, frames, dir, side, settings)) {
        std::printf("could not write the side\n");
        return 1;
    }
    ScanOptions options;
    OutputOptions flac;
    flac.FileType = static_cast<int>(OutputFileType::Flac);
    flac.FlacLevel = 1; // compression level 5
    OutputOptions mp3;
    mp3.FileType = static_cast<int>(OutputFileType::Mp3);
    mp3.Mp3Settings.Mode = Mp3BitrateMode::Variable;
    mp3.Mp3Settings.Quality = 8; // LAME quality 2, as -V2

    std::printf("save: %.1f minutes of 44.1 kHz 16-bit stereo, %d tracks, one core\n", minutes, kTracks);
    bool ok = false;
    {
        // Opened and scanned outside the timed calls, so the figures below cover saving alone. The
        // block ends this document before the whole run opens the side again.
        CPellar3Doc doc(settings);
        if (!doc.OpenAudioFile(side.wstring()) || !doc.ScanFile(options, true, nullptr)) {
            std::printf("could not open and scan the side\n");
            return 1;
        }
        bench::SplitIntoTracks(doc, kTracks);
        double s = bench::Seconds([&] { return SaveAll(doc, flac, dir / "out", L"flac"); }, ok);
        Print("8 FLAC tracks (ours, level 5)", audioSeconds, s, ok);
        s = bench::Seconds(
            [&] {
                return RunTool(
                    {L"flac", L"-5", L"-s", L"-f", L"-o", (dir / "tool.flac").wstring(), side.wstring()});
            },
            ok);
        Print("flac -5 (whole side)", audioSeconds, s, ok);
        s = bench::Seconds([&] { return SaveAll(doc, mp3, dir / "out", L"mp3"); }, ok);
        Print("8 MP3 tracks (ours, VBR q2)", audioSeconds, s, ok);
        s = bench::Seconds(
            [&] {
                return RunTool({L"lame", L"--quiet", L"-V2", side.wstring(), (dir / "tool.mp3").wstring()});
            },
            ok);
        Print("lame -V2 (whole side)", audioSeconds, s, ok);
    }
    {
        // The document lives inside the timed call, so opening, scanning, splitting, saving and
        // its destruction all count.
        double s = bench::Seconds(
            [&] {
                CPellar3Doc doc(settings);
                if (!doc.OpenAudioFile(side.wstring()) || !doc.ScanFile(options, true, nullptr))
                    return false;
                bench::SplitIntoTracks(doc, kTracks);
                return SaveAll(doc, flac, dir / "out", L"flac");
            },
            ok);
        Print("open -> Re-Scan All -> save as FLAC", audioSeconds, s, ok);
        // For the default 1500 s side, 60x means finishing within 25 s. A miss is only printed;
        // the exit code stays 0.
        if (ok)
            std::printf("  target >= 60x realtime: %s\n", audioSeconds / s >= 60 ? "met" : "missed");
    }
    // With an error code, a failed clean-up does not throw after the figures are out.
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
