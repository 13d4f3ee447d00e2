#pragma once
// The splash window over the main frame while the program starts: closed after 6 seconds or at the
// first key or mouse press (except while the start-up tip is showing).
#include <functional>

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/timer.h>

class CSplashWnd : public wxFrame {
public:
    static constexpr int kShowMilliseconds = 6000;

    static void EnableSplashScreen(bool enable);
    static bool IsEnabled();
    // Shows the splash window over the parent when enabled and none is shown.
    static void ShowSplashScreen(wxWindow *parent);
    // Offered every input event first; true when it closed the splash window (the event is then
    // done). Ignored while holdForTip is set (the start-up tip is up).
    static bool PreTranslateAppMessage(wxEvent &event, bool holdForTip);
    static void HideSplashScreen();
    // Runs then once no splash window is shown: at once without one, else after it closed (so the
    // start-up tip does not cover the picture).
    static void WhenHidden(std::function<void()> then);
    // The splash window shown, or null.
    static CSplashWnd *Get();

private:
    explicit CSplashWnd(wxWindow *parent);
    ~CSplashWnd() override;
    void OnPaint(wxPaintEvent &event);

    wxBitmap bitmap_;
    wxTimer timer_;
};
