/*
 * Shows at most one splash window and makes sure it goes away. g_splash points to the one on show;
 * the timer, a click on the window and an input event passed to PreTranslateAppMessage all end in
 * HideSplashScreen, which also queues the callback left through WhenHidden.
 * EnableSplashScreen(true) must come before ShowSplashScreen, since the flag starts false.
 */
#include "app/dialogs/CSplashWnd.h"

#include "app/base/DpiApi.h"
#include "app/dialogs/CAboutDlg.h"
#include "app/dialogs/ShellImages.h"

#include <wx/app.h>
#include <wx/dcbuffer.h>
#include <wx/docview.h>

namespace {
bool g_enabled = false;
CSplashWnd *g_splash = nullptr;
// Holds a single callback: a second WhenHidden while the splash window is up replaces the first.
std::function<void()> g_whenHidden;
} // namespace

void CSplashWnd::EnableSplashScreen(bool enable) {
    g_enabled = enable;
}

bool CSplashWnd::IsEnabled() {
    return g_enabled;
}

CSplashWnd *CSplashWnd::Get() {
    return g_splash;
}

CSplashWnd::CSplashWnd(wxWindow *parent)
    : wxFrame(parent, wxID_ANY, L"", wxDefaultPosition, wxDefaultSize,
              wxFRAME_NO_TASKBAR | wxFRAME_FLOAT_ON_PARENT | wxBORDER_NONE),
      bitmap_(MakeSplashBitmap()), timer_(this) {
    g_splash = this;
    // Its timer closes it whatever is open over it: no message or dialog may take it as parent.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_TRANSIENT);
    const wxRect rect = ScaleRect(parent, wxRect(0, 0, bitmap_.GetWidth(), bitmap_.GetHeight()));
    SetClientSize(rect.GetSize());
    // wxAutoBufferedPaintDC needs this style; it also stops the background being erased before
    // OnPaint, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CSplashWnd::OnPaint, this);
    Bind(wxEVT_TIMER, [](wxTimerEvent &) { HideSplashScreen(); });
    Bind(wxEVT_LEFT_DOWN, [](wxMouseEvent &) { HideSplashScreen(); });
    CentreOnParent();
    timer_.StartOnce(kShowMilliseconds);
}

CSplashWnd::~CSplashWnd() {
    // HideSplashScreen clears the pointer before the deferred deletion reaches here, and another
    // splash window may be registered by then, so only its own entry is cleared.
    if (g_splash == this)
        g_splash = nullptr;
}

void CSplashWnd::ShowSplashScreen(wxWindow *parent) {
    if (!g_enabled || g_splash)
        return;
    auto *splash = new CSplashWnd(parent);
    if (!splash->bitmap_.IsOk()) {
        splash->Destroy();
        return;
    }
    splash->Show();
    // Paints at once, without waiting for an event loop that start-up work may hold up.
    splash->Update();
}

void CSplashWnd::HideSplashScreen() {
    if (!g_splash)
        return;
    CSplashWnd *splash = g_splash;
    // Cleared before anything else, so a second call returns at once and Get gives null although
    // Destroy only schedules the deletion.
    g_splash = nullptr;
    splash->timer_.Stop();
    wxWindow *parent = splash->GetParent();
    splash->Destroy();
    if (parent)
        parent->Refresh();
    if (g_whenHidden) {
        // After the destroyed window went away, so what follows appears over the frame alone.
        std::function<void()> then = std::move(g_whenHidden);
        // A moved-from std::function has an unspecified value; without this line the next hide
        // could run a stale callback.
        g_whenHidden = nullptr;
        wxTheApp->CallAfter(then);
    }
}

void CSplashWnd::WhenHidden(std::function<void()> then) {
    if (g_splash)
        g_whenHidden = std::move(then);
    else
        then();
}

bool CSplashWnd::PreTranslateAppMessage(wxEvent &event, bool holdForTip) {
    if (!g_splash || holdForTip)
        return false;
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_KEY_DOWN || type == wxEVT_LEFT_DOWN || type == wxEVT_RIGHT_DOWN ||
        type == wxEVT_MIDDLE_DOWN) {
        HideSplashScreen();
        return true;
    }
    return false;
}

void CSplashWnd::OnPaint(wxPaintEvent &) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    // The picture is stretched to the client size at each paint, and the text rectangles below go
    // through ScaleRect to keep their place on it.
    dc.DrawBitmap(wxBitmap(bitmap_.ConvertToImage().Scale(size.x, size.y, wxIMAGE_QUALITY_HIGH)), 0, 0);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(*wxWHITE);
    dc.SetFont(wxFont(wxFontInfo(10).FaceName("Arial")));
    dc.DrawLabel(CAboutDlg::kVersion, ScaleRect(this, wxRect(wxPoint(325, 215), wxPoint(500, 230))));
    dc.DrawLabel(L"Copyright Halcyra.\nAll rights reserved.",
                 ScaleRect(this, wxRect(wxPoint(294, 244), wxPoint(500, 275))));
}
