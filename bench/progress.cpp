// The progress window's cost to the work it shows: a scanned 25-minute 44.1 kHz 16-bit stereo side saved
// as 8 FLAC tracks with no window, under a progress window that is drawn, and under one that is shown
// but never drawn (its window unmapped behind the toolkit's back, as on another workspace or under a
// main window minimised without telling us), as seconds and as the share added to the run without a
// window, with the paints the window got; each the best of three runs. Run under a display (xvfb-run).
// Figures are printed.
//
// Usage: progress [minutes]   (default 25)
#include "app/progress/CProgressDlg.h"
#include "app/progress/DialogProgress.h"
#include "app/progress/ProgressPump.h"
#include "bench/BenchDocument.h"
#include "bench/BenchWave.h"
#include "document/CPellar3Doc.h"
#include "foundation/Format.h"
#include "resources/gui/GuiResources.h"
#include "settings/GlobalOptions.h"
#include "settings/OutputOptions.h"
#include "settings/ScanOptions.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/init.h>

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 44100;
constexpr int kTracks = 8;
constexpr int kRepeats = 3;

enum class Window { None, Drawn, NotDrawn };

// Saves every track as the save command does, one task per track, under the given window.
bool SaveAll(CPellar3Doc &doc, const OutputOptions &output, const fs::path &folder, Window window,
             unsigned &paints, int64_t &waited) {
    std::unique_ptr<DialogProgress> progress;
    if (window != Window::None) {
        progress = std::make_unique<DialogProgress>(L"Saving tracks");
        CProgressDlg *dialog = progress->GetDialog();
        if (!dialog)
            return false;
        for (int i = 1; i <= kTracks; ++i)
            progress->AddTask(Format(L"Saving track %d", i), true);
        // Let it come up and draw once, as it does before the work starts in the program.
        for (int i = 0; i < 20; ++i) {
            ProgressPump::Pump();
            wxMilliSleep(5);
        }
        if (window == Window::NotDrawn)
            gdk_window_hide(gtk_widget_get_window(dialog->GetHandle()));
        dialog->Bind(wxEVT_PAINT, [&paints](wxPaintEvent &event) {
            ++paints;
            event.Skip();
        });
    }
    bool ok = true;
    for (int i = 1; i <= kTracks && ok; ++i) {
        if (progress)
            progress->SetCurrentTask(i - 1);
        const std::wstring path = (folder / (std::to_wstring(i) + L".flac")).wstring();
        ok = doc.WriteTrack(i, i, path, false, false, output, progress.get()) &&
             doc.GetTrackSaver().IsSaveOk();
    }
    if (progress) {
        (void)progress->SetPosition(progress->GetRangeMaximum());
        waited = progress->GetDialog()->GetWaitTime();
    }
    return ok;
}

} // namespace

int main(int argc, char **argv) {
    const double minutes = argc > 1 ? std::atof(argv[1]) : 25.0;
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::printf("no display: run under xvfb-run\n");
        return 1;
    }
    InitGuiResources();
    ProgressPump::Install();

    const int64_t frames = static_cast<int64_t>(minutes * 60 * kRate);
    const double audioSeconds = double(frames) / kRate;
    fs::path dir, side;
    BenchSettings settings;
    if (!bench::MakeTuneSide("progress", kRate, frames, dir, side, settings)) {
        std::printf("could not write the side\n");
        return 1;
    }
    OutputOptions flac;
    flac.FileType = static_cast<int>(OutputFileType::Flac);
    flac.FlacLevel = 1;

    std::printf("progress: %.1f minutes of 44.1 kHz 16-bit stereo saved as %d FLAC tracks\n", minutes,
                kTracks);
    {
        CPellar3Doc doc(settings);
        ScanOptions options;
        if (!doc.OpenAudioFile(side.wstring()) || !doc.ScanFile(options, true, nullptr)) {
            std::printf("could not open and scan the side\n");
            return 1;
        }
        bench::SplitIntoTracks(doc, kTracks);
        struct Run {
            const char *name;
            Window window;
            // The best of a few runs, taken in turn with the others so that the machine's changing
            // load falls on all alike: its other work only ever adds time.
            double seconds = 1e9;
            unsigned paints = 0;
            int64_t waited = 0;
            bool ok = true;
        };
        Run runs[] = {{"no window", Window::None},
                      {"progress window drawn", Window::Drawn},
                      {"progress window not drawn", Window::NotDrawn}};
        for (int i = 0; i < kRepeats; ++i)
            for (Run &run : runs) {
                unsigned paints = 0;
                int64_t waited = 0;
                bool ok = false;
                const double t = bench::Seconds(
                    [&] { return SaveAll(doc, flac, dir / "out", run.window, paints, waited); }, ok);
                run.ok = run.ok && ok;
                if (t < run.seconds) {
                    run.seconds = t;
                    run.paints = paints;
                    run.waited = waited;
                }
            }
        const double alone = runs[0].seconds;
        for (const Run &run : runs) {
            const double s = run.seconds;
            if (!run.ok)
                std::printf("  %-28s failed\n", run.name);
            else if (run.window == Window::None)
                std::printf("  %-28s %7.2f s  %6.1fx realtime\n", run.name, s, audioSeconds / s);
            else
                std::printf("  %-28s %7.2f s  %6.1fx realtime  %+6.1f %% over no window  %u paints, "
                            "%lld ms waiting for them\n",
                            run.name, s, audioSeconds / s, 100.0 * (s - alone) / alone, run.paints,
                            static_cast<long long>(run.waited));
        }
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    wxEntryCleanup();
    return 0;
}
