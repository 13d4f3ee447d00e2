#include "tests/app/GuiTestSupport.h"

#include "tests/support/ToolRunner.h"
#include "tests/support/WaveWriter.h"

#include <chrono>
#include <cmath>
#include <random>

#include <gtk/gtk.h>
#include <wx/toplevel.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/utils.h>

namespace guitest {

void Pump() {
    if (wxEventLoopBase *loop = wxEventLoopBase::GetActive())
        loop->YieldFor(wxEVT_CATEGORY_ALL);
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
}

bool PumpUntil(const std::function<bool()> &done, double timeoutSeconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        Pump();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        // Waiting for the X server, not for time to pass.
        wxMilliSleep(2);
    }
}

void SaveScreenshot(wxWindow *window, const std::string &name) {
    const std::filesystem::path folder = QUORVANE_SCREENSHOTS;
    std::filesystem::create_directories(folder);
    wxWindow *top = wxGetTopLevelParent(window);
    top->Raise();
    top->Refresh();
    top->Update();
    PumpUntil([] { return false; }, 0.3);
    // The window's own pixels, read from its X window: wherever it lies and whatever covers it.
    auto *widget = static_cast<GtkWidget *>(window->GetHandle());
    GdkWindow *gdk = gtk_widget_get_window(widget);
    if (!gdk)
        return;
    GtkAllocation area;
    gtk_widget_get_allocation(widget, &area);
    const bool own = window == top || gtk_widget_get_has_window(widget);
    GdkPixbuf *pixbuf = gdk_pixbuf_get_from_window(gdk, own ? 0 : area.x, own ? 0 : area.y,
                                                   own ? gdk_window_get_width(gdk) : area.width,
                                                   own ? gdk_window_get_height(gdk) : area.height);
    if (!pixbuf)
        return;
    gdk_pixbuf_save(pixbuf, (folder / (name + ".png")).c_str(), "png", nullptr, nullptr);
    g_object_unref(pixbuf);
}

bool WriteClickyRecording(const std::filesystem::path &wave) {
    constexpr int kRate = 44100;
    constexpr int kFrames = kRate * 12;
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 60.0);
    std::vector<uint8_t> audio;
    audio.reserve(kFrames * 4);
    for (int i = 0; i < kFrames; ++i) {
        const double music =
            3000.0 * std::sin(2 * M_PI * 440.0 * i / kRate) + 1500.0 * std::sin(2 * M_PI * 97.0 * i / kRate);
        for (int channel = 0; channel < 2; ++channel) {
            double v = music + noise(random);
            // A click every 1.3 seconds, a few samples wide.
            if (i % 57330 >= 20000 && i % 57330 < 20004)
                v += (i % 2 ? -1 : 1) * 20000.0;
            const int16_t sample = static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
            test_support::PutLe16(audio, static_cast<uint16_t>(sample));
        }
    }
    return test_support::WriteWaveFile(wave, test_support::kWavePcm, 2, kRate, 16, audio);
}

bool ConvertToFlac(const std::filesystem::path &wave, const std::filesystem::path &flac) {
    return test_support::HaveTool("flac") &&
           test_support::RunTool({"flac", "-s", "-f", "-o", flac.string(), wave.string()}) == 0;
}

void MainFrameTest::SetUp() {
    docs_ = std::make_unique<wxDocManager>();
    frame_ = new CMainFrame(docs_.get(), L"Quorvane");
    wxTheApp->SetTopWindow(frame_);
    frame_->Show();
    ASSERT_TRUE(PumpUntil([this] { return frame_->IsShownOnScreen(); }));
}

void MainFrameTest::TearDown() {
    if (CMainFrame::Get() == frame_)
        frame_->Destroy();
    PumpUntil([] { return CMainFrame::Get() == nullptr; });
    docs_.reset();
}

} // namespace guitest
