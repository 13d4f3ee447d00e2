// The waveform view on a generated 25-minute 44.1 kHz 16-bit stereo side: milliseconds per repaint at
// the closest and the widest zoom and for a one-screen scroll at the closest, beside the time to read
// the samples that repaint needs; and playback at 1x on a card clocked in real time by its own thread
// while the UI thread keeps repainting, with the underruns counted. Run under a display (xvfb-run).
// Figures are printed.
#include "app/playback/DisplaySamples.h"
#include "app/playback/PlaybackEngine.h"
#include "app/views/CClickView.h"
#include "bench/BenchSettings.h"
#include "bench/BenchWave.h"
#include "document/CPellar3Doc.h"
#include "platform/audio/FakeAudioBackend.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 44100;
// 25 * 60 * 44100 gives 66,150,000 stereo frames. The int64_t factor comes first so that the
// product is computed in 64 bits, as are the byte positions derived from it.
constexpr int64_t kFrames = int64_t(25) * 60 * kRate;
constexpr int kWidth = 1200, kHeight = 500;

// Returns the mean milliseconds per call, timed over the whole loop so that clock reads don't add
// to each run. The steady clock is immune to wall-clock changes. times is the divisor and must be
// above zero.
double Ms(const std::function<void()> &run, int times) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < times; ++i)
        run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
           times;
}

// Moves the free cursor to a byte position, with zero offset and width, and sets the current
// record to -1. The repaint tests call this before Render to choose the part of the side that is
// drawn.
void Centre(CPellar3Doc &doc, int64_t position) {
    doc.GetSelection().GetFreeCursor().position = position;
    doc.GetSelection().GetFreeCursor().offset = 0;
    doc.GetSelection().GetFreeCursor().width = 0;
    doc.GetSelection().SetCurrentRecord(-1);
}

} // namespace

int main(int argc, char **argv) {
    // The app object has to be installed before wxEntryStart. No event loop is entered: main calls
    // Render itself, so each repaint is synchronous and can be timed.
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::printf("view bench: no display (run it under xvfb-run)\n");
        return 1;
    }
    const fs::path folder = fs::temp_directory_path() / "quorvane-bench-view";
    fs::create_directories(folder);
    const fs::path side = folder / "side.wav";
    if (!bench::WriteTuneSide(side, kRate, kFrames, 7, 0.011))
        return 1;
    int result = 0;
    {
        BenchSettings settings;
        CPellar3Doc doc(settings);
        if (!doc.OpenAudioFile(side.wstring())) {
            std::printf("view bench: the side did not open\n");
            return 1;
        }
        // The overview summaries the scan would make, from the samples.
        std::vector<int16_t> block(Recording::LevelBlockSize / 2);
        // A reference, so the summaries pushed below land in the document's own recording, where
        // the view can find them.
        std::vector<Quick> &quick = doc.GetRecording().quick;
        quick.clear();
        // p and LevelBlockSize count bytes, while block holds 16-bit values, hence its size of
        // half a block. Left and right alternate, so the inner loop steps by two.
        for (int64_t p = 0; p < doc.GetRecording().end; p += Recording::LevelBlockSize) {
            doc.GetReader().ReadSamples16(block.data(), p, Recording::LevelBlockSize, 0);
            Quick q;
            for (size_t i = 0; i < block.size(); i += 2) {
                // Dividing by 256 scales a sample to eight bits, and the extremes still fit:
                // -32768 becomes -128 and 32767 becomes 127. Division truncates toward zero, so
                // -300 becomes -1.
                q.leftMin = std::min<int8_t>(q.leftMin, int8_t(block[i] / 256));
                q.leftMax = std::max<int8_t>(q.leftMax, int8_t(block[i] / 256));
                q.rightMin = std::min<int8_t>(q.rightMin, int8_t(block[i + 1] / 256));
                q.rightMax = std::max<int8_t>(q.rightMax, int8_t(block[i + 1] / 256));
            }
            quick.push_back(q);
        }

        auto *frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(kWidth, kHeight));
        auto *view = new CClickView(frame, doc, settings.view);
        frame->Show();
        wxBitmap bitmap;
        const wxSize size(kWidth, kHeight);
        // A byte position: at four bytes per stereo frame, half the side is kFrames / 2 * 4, or
        // 132,300,000.
        const int64_t middle = kFrames * 2;
        Centre(doc, middle);

        // A division is 50 pixels wide, so 1200 pixels hold 24 of them. 66,150,000 / 24 is
        // 2,756,250, and the added one makes sure that rounding down can't leave the end of the
        // side off screen.
        const int64_t widest = kFrames / (kWidth / 50) + 1;
        std::printf("view: 25-minute side, %dx%d pixels, one core\n", kWidth, kHeight);
        struct Zoom {
            const char *name;
            int64_t fpd;
        } zooms[] = {{"closest (50 frames/div)", 50},
                     {"5000 frames/div", 5000},
                     {"49999 frames/div", 49999},
                     {"widest (whole side)", widest}};
        double worst = 0;
        for (const Zoom &z : zooms) {
            view->SetFramesPerDivision(z.fpd);
            // Untimed, so that first-draw costs at this zoom, such as filling the initially empty
            // bitmap, stay out of the average.
            view->Render(bitmap, size); // warm
            const double ms = Ms([&] { view->Render(bitmap, size); }, 10);
            // Same width, zoom and centre as the repaint just timed, so the read below covers a
            // matching span.
            const WaveGeometry g{kWidth, z.fpd, middle};
            std::vector<int16_t> values(size_t(g.HalfSpan()) + 16);
            const double readMs =
                z.fpd < 50000
                    ? Ms(
                          [&] {
                              ReadDisplaySamples(doc, 0, values.data(), g.LeftEdge(), g.HalfSpan() * 2);
                              ReadDisplaySamples(doc, 1, values.data(), g.LeftEdge(), g.HalfSpan() * 2);
                          },
                          10)
                    : 0.0;
            worst = std::max(worst, ms);
            std::printf("  repaint at %-24s %7.2f ms (reading its samples %6.2f ms)\n", z.name, ms, readMs);
        }
        // The track display: a level line per column, coloured by track.
        doc.RebuildTrackList();
        doc.SetWaveDisplay(false);
        // Only the two extremes are repeated for the track display, and their times count toward
        // the same worst figure.
        for (const Zoom &z : {zooms[0], zooms[3]}) {
            view->SetFramesPerDivision(z.fpd);
            view->Render(bitmap, size);
            const double ms = Ms([&] { view->Render(bitmap, size); }, 10);
            worst = std::max(worst, ms);
            std::printf("  track display at %-24s %7.2f ms\n", z.name, ms);
        }
        doc.SetWaveDisplay(true);
        view->SetFramesPerDivision(50);
        int64_t centre = middle;
        // At 50 frames per 50-pixel division one pixel is one frame, so a screen is 1200 frames,
        // or 4800 bytes.
        const int64_t screen = int64_t(kWidth) * 50 / 50 * 4;
        const double scroll = Ms(
            [&] {
                // The centre moves before every repaint, so none of the 20 draws the span of the
                // one before.
                centre += screen;
                Centre(doc, centre);
                view->Render(bitmap, size);
            },
            20);
        worst = std::max(worst, scroll);
        std::printf("  one-screen scroll at the closest zoom  %7.2f ms per repaint\n", scroll);
        // A missed target is only printed. It leaves the exit code unchanged.
        std::printf("  slowest repaint %.2f ms (target < 20 ms): %s\n", worst, worst < 20 ? "met" : "missed");

        // Playback at 1x on a card whose clock runs in real time on its own thread (as a sound
        // card's callback does) while the UI thread repaints without a break.
        FakeAudioBackend card;
        card.AddDevice(AudioDirection::Output, {L"Card", 2, {}, {}, false});
        // The engine pulls its samples through this callback, which reads the document by
        // reference. The card is declared before the engine and so outlives it.
        PlaybackEngine engine(card, [&](int mode, int16_t *values, int64_t position, int64_t bytes) {
            ReadDisplaySamples(doc, mode, values, position, bytes);
        });
        PlaybackRange range;
        range.start = middle;
        // 44100 * 4 * 20 is 3,528,000 bytes, which is 20 seconds of sound.
        range.end = middle + int64_t(kRate) * 4 * 20;
        ErrorObject error;
        if (!engine.Start(0, kRate, range, error)) {
            std::printf("  playback: the card did not open\n");
            result = 1;
        } else {
            // Atomic because the UI thread clears it while the clock thread polls it.
            std::atomic<bool> running{true};
            std::thread clock([&] {
                while (running) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    // 441 frames for each 10 ms sleep, which is the 1x rate. A sleep may overrun,
                    // so playback can last somewhat longer than 20 seconds.
                    card.Advance(kRate / 100);
                }
            });
            int repaints = 0;
            // Five seconds beyond the length of the range, so that a stalled engine can't keep the
            // loop running forever.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(25);
            auto tick = std::chrono::steady_clock::now();
            while (engine.IsPlaying() && std::chrono::steady_clock::now() < deadline) {
                // The 20 ms timer's work, between repaints.
                if (std::chrono::steady_clock::now() - tick >= std::chrono::milliseconds(20)) {
                    tick = std::chrono::steady_clock::now();
                    engine.Pump();
                }
                Centre(doc, engine.GetPlayPosition());
                // Even repaints use the closest zoom and odd ones 49999 frames per division, so
                // the zoom changes on every pass while the centre follows the play position.
                view->SetFramesPerDivision(repaints % 2 ? 49999 : 50);
                view->Render(bitmap, size);
                ++repaints;
            }
            running = false;
            // The thread uses card and running by reference, so it must end before they go out of
            // scope. Destroying a thread that is still joinable would terminate the program.
            clock.join();
            std::printf("  playback of 20 s at 1x with %d repaints meanwhile: %d underruns (target 0): %s\n",
                        repaints, engine.GetUnderruns(), engine.GetUnderruns() == 0 ? "met" : "missed");
        }
        frame->Destroy();
    }
    fs::remove_all(folder);
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
