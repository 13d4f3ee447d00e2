#pragma once
// The main window's normal (not maximised) place and size, kept as its outer rectangle on the screen,
// the window manager's frame included, as the display has it: the toolkit's own idea of the window's
// position and size goes through the frame sizes it learnt last, which lag behind the manager and can
// be those of the window maximised (no borders, no bottom handle), so it can give the client's origin
// or a size a few pixels off.
//
// After the window first shows, and after the first un-maximise of a window that started maximised,
// the manager puts the window where the toolkit asked from frame sizes it did not know yet, which can
// be off by the same difference: once the window stands still, it is put back where it was stored.
// Only then: a later un-maximise comes back to where the manager itself saw the window, and a window
// that the user moves (an un-maximise by dragging the title bar) or that the manager tiles stays
// where it is.
#include <wx/event.h>
#include <wx/gdicmn.h>
#include <wx/timer.h>

class wxTopLevelWindow;

class NormalPlacement : public wxEvtHandler {
public:
    explicit NormalPlacement(wxTopLevelWindow &window);
    ~NormalPlacement() override;
    NormalPlacement(const NormalPlacement &) = delete;
    NormalPlacement &operator=(const NormalPlacement &) = delete;

    // The window's outer rectangle on the screen now (empty before it exists on the display).
    static wxRect OuterRect(const wxTopLevelWindow &window);
    // Asks for the outer rectangle, the manager's frame as it is now taken off for the client's size.
    static void SetOuterRect(wxTopLevelWindow &window, const wxRect &outer);

    // A placement was restored: the window comes back to this rectangle when it is normal; when it
    // starts maximised, at its first un-maximise unless the user drags it out of that.
    void Restored(const wxRect &outer, bool maximised);
    // The window first shows.
    void Shown();
    // The window moved or changed size (the display says so).
    void Moved();
    // The toolkit says the window was maximised; the manager says it was un-maximised (not tiled).
    void Maximised();
    void Unmaximised();
    // The rectangle to store: the normal one, however the window stands (maximised, minimised, or
    // still being put back).
    wxRect ForSaving() const;
    // Whether the window is still being put back after a show or an un-maximise.
    bool IsSettling() const { return settling_; }

private:
    void Settle();
    void OnTick(wxTimerEvent &event);
    bool IsNormal() const;
    // A pointer button is held: the user is moving or sizing the window.
    bool ButtonHeld() const;

    wxTopLevelWindow &window_;
    // The normal rectangle, and the one before it (a manager may resize the window to the screen before
    // it says that it maximised it).
    wxRect normal_, previous_;
    bool settleWhenShown_ = false;
    bool settleWhenUnmaximised_ = false;
    bool settling_ = false;
    wxRect lastSeen_;
    int ticks_ = 0;
    int corrections_ = 0;
    wxTimer timer_;
    unsigned long stateHandler_ = 0;
    unsigned long configureHandler_ = 0;
};
