#include "tests/app/GuiTestSupport.h"

#include "app/views/CClickList.h"

#include "tests/support/ToolRunner.h"
#include "tests/support/WaveWriter.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <ostream>
#include <random>
#include <string>

#include <gtk/gtk.h>
#include <wx/toplevel.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

void PrintTo(const wxRect &r, std::ostream *out) {
    *out << r.x << "," << r.y << " " << r.width << "x" << r.height;
}

namespace guitest {

namespace {

int g_quiet = 0;

// Every message of GLib and the libraries above it passes here (GTK logs through the structured
// interface, which per-domain handlers do not see).
GLogWriterOutput OnLogMessage(GLogLevelFlags level, const GLogField *fields, gsize count, gpointer data) {
    if (level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL)) {
        std::string domain, message;
        for (gsize i = 0; i < count; ++i) {
            const auto *value = static_cast<const char *>(fields[i].value);
            if (!value)
                continue;
            const std::string text =
                fields[i].length < 0 ? std::string(value) : std::string(value, size_t(fields[i].length));
            if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0)
                domain = text;
            else if (std::strcmp(fields[i].key, "MESSAGE") == 0)
                message = text;
        }
        ADD_FAILURE() << domain << ((level & G_LOG_LEVEL_CRITICAL) ? "-CRITICAL: " : "-WARNING: ") << message;
        if (g_quiet > 0)
            return G_LOG_WRITER_HANDLED;
    }
    return g_log_writer_default(level, fields, count, data);
}

} // namespace

void InstallGtkDiagnosticCheck() {
    g_log_set_writer_func(OnLogMessage, nullptr, nullptr);
}

QuietGtkDiagnostics::QuietGtkDiagnostics() {
    ++g_quiet;
}

QuietGtkDiagnostics::~QuietGtkDiagnostics() {
    --g_quiet;
}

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

void RealKeyIn(GtkWindow *window, int key, int modifiers) {
    gtk_window_present(window);
    GdkWindow *gdk = gtk_widget_get_window(GTK_WIDGET(window));
    int x = 0, y = 0;
    gdk_window_get_origin(gdk, &x, &y);
    wxUIActionSimulator simulator;
    simulator.MouseMove(x + gdk_window_get_width(gdk) / 2, y + gdk_window_get_height(gdk) / 2);
    PumpUntil([] { return false; }, 0.2);
    simulator.Char(key, modifiers);
}

void RealKeyIn(wxWindow *window, int key, int modifiers) {
    RealKeyIn(GTK_WINDOW(wxGetTopLevelParent(window)->GetHandle()), key, modifiers);
}

namespace {

// What the window shows, drawn by its own paint handler over the window colour of its top-level
// window; null when it is not realised or has no size.
cairo_surface_t *DrawShown(wxWindow *window) {
    wxWindow *top = wxGetTopLevelParent(window);
    top->Raise();
    top->Refresh();
    top->Update();
    PumpUntil([] { return false; }, 0.3);
    // The window draws itself into an image: reading the screen gives black or another test's window
    // wherever windows of tests running side by side on one display overlap.
    auto *widget = static_cast<GtkWidget *>(window->GetHandle());
    if (!widget || !gtk_widget_get_realized(widget))
        return nullptr;
    // On a loaded machine the window may still wait for its size: lay it out before drawing it.
    GtkWidget *toplevel = gtk_widget_get_toplevel(widget);
    if (GTK_IS_CONTAINER(toplevel))
        gtk_container_check_resize(GTK_CONTAINER(toplevel));
    const int width = gtk_widget_get_allocated_width(widget);
    const int height = gtk_widget_get_allocated_height(widget);
    if (width <= 0 || height <= 0)
        return nullptr;
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t *cr = cairo_create(surface);
    // Dialog and window backgrounds come from the theme; start from its window colour.
    const wxColour background = top->GetBackgroundColour();
    cairo_set_source_rgb(cr, background.Red() / 255.0, background.Green() / 255.0, background.Blue() / 255.0);
    cairo_paint(cr);
    gtk_widget_draw(widget, cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return surface;
}

} // namespace

void SaveScreenshot(wxWindow *window, const std::string &name) {
    const std::filesystem::path folder = QUORVANE_SCREENSHOTS;
    std::filesystem::create_directories(folder);
    cairo_surface_t *surface = DrawShown(window);
    if (!surface)
        return;
    cairo_surface_write_to_png(surface, (folder / (name + ".png")).c_str());
    cairo_surface_destroy(surface);
}

wxRect OuterRect(wxWindow *window) {
    GdkWindow *gdk = gtk_widget_get_window(static_cast<GtkWidget *>(window->GetHandle()));
    if (!gdk)
        return {};
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk, &frame);
    return {frame.x, frame.y, frame.width, frame.height};
}

wxImage ShownPicture(wxWindow *window) {
    cairo_surface_t *surface = DrawShown(window);
    if (!surface)
        return wxImage();
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char *data = cairo_image_surface_get_data(surface);
    wxImage image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, data + y * stride + x * 4, 4);
            image.SetRGB(x, y, (pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
        }
    cairo_surface_destroy(surface);
    return image;
}

namespace {

// The rows of the first tree view inside a GTK widget that has a model: a file chooser's file list.
int ListedRows(GtkWidget *widget) {
    if (GTK_IS_TREE_VIEW(widget))
        if (GtkTreeModel *model = gtk_tree_view_get_model(GTK_TREE_VIEW(widget)))
            return gtk_tree_model_iter_n_children(model, nullptr);
    if (!GTK_IS_CONTAINER(widget))
        return -1;
    int rows = -1;
    // Internal children too: the chooser's list is one of them.
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget *child, gpointer data) {
            int &found = *static_cast<int *>(data);
            if (found < 0)
                found = ListedRows(child);
        },
        &rows);
    return rows;
}

} // namespace

FileDialogWatch::FileDialogWatch(int rows, std::string screenshot)
    : rows_(rows), screenshot_(std::move(screenshot)) {
    Register();
}

FileDialogWatch::~FileDialogWatch() {
    Unregister();
}

int FileDialogWatch::Enter(wxDialog *dialog) {
    auto *files = dynamic_cast<wxFileDialog *>(dialog);
    // The file dialog's ShowModal passes here once for itself and once for the dialog it is.
    if (!files || files == watching_)
        return wxID_NONE;
    watching_ = files;
    const size_t index = shown.size();
    shown.push_back(
        {files->GetMessage(), files->GetWildcard(), files->GetFilterIndex(), files->GetWindowStyle()});
    WhenModal(files, index);
    return wxID_NONE;
}

void FileDialogWatch::WhenModal(wxFileDialog *files, size_t index) {
    files->CallAfter([this, files, index] {
        // Showing the dialog may handle this before its modal loop runs: wait for the loop.
        if (!files->IsModal()) {
            WhenModal(files, index);
            return;
        }
        // The chooser reads its folder and fills its list as a user would see it.
        auto *widget = static_cast<GtkWidget *>(files->GetHandle());
        PumpUntil([&] { return ListedRows(widget) >= rows_; });
        // The rows settle (icons, sizes) before the picture is taken.
        PumpUntil([] { return false; }, 0.3);
        shown[index].listed = ListedRows(widget);
        SaveScreenshot(files, screenshot_);
        watching_ = nullptr;
        files->EndModal(wxID_CANCEL);
    });
}

void ClickListRow(CClickList &list, int row, bool shift) {
    list.EnsureVisible(row);
    Pump();
    wxRect rect;
    ASSERT_TRUE(list.GetItemRect(row, rect));
    wxUIActionSimulator sim;
    sim.MouseMove(list.ClientToScreen(wxPoint(rect.x + 20, rect.y + rect.height / 2)));
    Pump();
    // Shift stays held until the click has been handled.
    if (shift) {
        sim.KeyDown(WXK_SHIFT);
        Pump();
    }
    sim.MouseClick();
    Pump();
    if (shift) {
        sim.KeyUp(WXK_SHIFT);
        Pump();
    }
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
