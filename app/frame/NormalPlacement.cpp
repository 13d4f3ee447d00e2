#include "app/frame/NormalPlacement.h"

#include <algorithm>

#include <wx/display.h>
#include <wx/toplevel.h>

#include <gtk/gtk.h>

namespace {

// How often the window is looked at while it settles (ms), for how long at most, and how many times it
// is put back before the manager's own place is taken.
constexpr int kTick = 50;
constexpr int kMostTicks = 60;
constexpr int kMostCorrections = 3;

// States in which the window does not stand at its normal rectangle: a tiled window (held to a screen
// edge or to the screen's height) is placed by the manager.
constexpr auto kAway = GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_MAXIMIZED |
                       GDK_WINDOW_STATE_TILED | GDK_WINDOW_STATE_TOP_TILED | GDK_WINDOW_STATE_BOTTOM_TILED |
                       GDK_WINDOW_STATE_LEFT_TILED | GDK_WINDOW_STATE_RIGHT_TILED;

gboolean OnWindowState(GtkWidget *, GdkEventWindowState *event, gpointer self) {
    if ((event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) && !(event->new_window_state & kAway))
        static_cast<NormalPlacement *>(self)->Unmaximised();
    return FALSE;
}

gboolean OnConfigure(GtkWidget *, GdkEventConfigure *, gpointer self) {
    static_cast<NormalPlacement *>(self)->Moved();
    return FALSE;
}

GdkWindow *DisplayWindow(const wxTopLevelWindow &window) {
    auto *widget = static_cast<GtkWidget *>(window.GetHandle());
    return widget ? gtk_widget_get_window(widget) : nullptr;
}

} // namespace

NormalPlacement::NormalPlacement(wxTopLevelWindow &window) : window_(window), timer_(this) {
    Bind(wxEVT_TIMER, &NormalPlacement::OnTick, this);
    // The display's own notices, after the manager has moved or sized the frame: the toolkit's size
    // events can come before that, when it is asked for a size.
    if (auto *widget = static_cast<GtkWidget *>(window_.GetHandle())) {
        stateHandler_ = g_signal_connect(widget, "window-state-event", G_CALLBACK(OnWindowState), this);
        configureHandler_ = g_signal_connect(widget, "configure-event", G_CALLBACK(OnConfigure), this);
    }
}

NormalPlacement::~NormalPlacement() {
    timer_.Stop();
    if (auto *widget = static_cast<GtkWidget *>(window_.GetHandle())) {
        for (unsigned long handler : {stateHandler_, configureHandler_})
            if (handler)
                g_signal_handler_disconnect(widget, handler);
    }
}

wxRect NormalPlacement::OuterRect(const wxTopLevelWindow &window) {
    GdkWindow *gdk = DisplayWindow(window);
    if (!gdk)
        return {};
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk, &frame);
    return {frame.x, frame.y, frame.width, frame.height};
}

void NormalPlacement::SetOuterRect(wxTopLevelWindow &window, const wxRect &outer) {
    GdkWindow *gdk = DisplayWindow(window);
    auto *widget = static_cast<GtkWidget *>(window.GetHandle());
    if (!gdk || !widget || !GTK_IS_WINDOW(widget))
        return;
    // The frame as the manager draws it now: what lies around the client's window.
    const wxRect now = OuterRect(window);
    const int frameWidth = now.width - gdk_window_get_width(gdk);
    const int frameHeight = now.height - gdk_window_get_height(gdk);
    gtk_window_resize(GTK_WINDOW(widget), std::max(1, outer.width - frameWidth),
                      std::max(1, outer.height - frameHeight));
    // The default gravity: the manager puts the frame's top-left corner there.
    gtk_window_move(GTK_WINDOW(widget), outer.x, outer.y);
}

bool NormalPlacement::IsNormal() const {
    GdkWindow *gdk = DisplayWindow(window_);
    return !window_.IsMaximized() && !window_.IsIconized() && !window_.IsFullScreen() &&
           !(gdk && (gdk_window_get_state(gdk) & kAway));
}

bool NormalPlacement::ButtonHeld() const {
    GdkWindow *gdk = DisplayWindow(window_);
    GdkSeat *seat = gdk ? gdk_display_get_default_seat(gdk_window_get_display(gdk)) : nullptr;
    GdkDevice *pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer)
        return false;
    GdkModifierType mask{};
    // Asks the display: while the manager moves the window, the pointer is not ours.
    gdk_window_get_device_position(gdk, pointer, nullptr, nullptr, &mask);
    return mask & (GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK);
}

void NormalPlacement::Restored(const wxRect &outer, bool maximised) {
    previous_ = wxRect();
    normal_ = outer;
    settleWhenShown_ = !maximised;
    settleWhenUnmaximised_ = maximised;
}

void NormalPlacement::Shown() {
    if (settleWhenShown_ && !normal_.IsEmpty())
        Settle();
    settleWhenShown_ = false;
}

void NormalPlacement::Unmaximised() {
    // Only the un-maximise that ends the maximised start: the manager restores later ones itself.
    const bool restore = settleWhenUnmaximised_;
    settleWhenUnmaximised_ = false;
    if (restore && !normal_.IsEmpty() && !ButtonHeld())
        Settle();
}

void NormalPlacement::Settle() {
    settling_ = true;
    ticks_ = 0;
    corrections_ = 0;
    lastSeen_ = wxRect();
    timer_.Start(kTick);
}

void NormalPlacement::OnTick(wxTimerEvent &) {
    GdkWindow *gdk = DisplayWindow(window_);
    const bool ready = gdk && gdk_window_is_viewable(gdk) && IsNormal();
    const wxRect now = ready ? OuterRect(window_) : wxRect();
    // The user took the window (a drag of the title bar or a border): where it is dropped is its place.
    const bool taken = ready && ButtonHeld();
    const bool done = ready && now == normal_;
    if (done || taken || ++ticks_ > kMostTicks ||
        (ready && now == lastSeen_ && corrections_ >= kMostCorrections)) {
        // Back where it was, or the manager keeps it elsewhere (a screen grown smaller): its place is
        // then the window's.
        timer_.Stop();
        settling_ = false;
        if (ready)
            normal_ = now;
        // The tool bar and the panes are laid out again for the size it ended at.
        window_.SendSizeEvent();
        return;
    }
    // Once it stands still where the manager put it, it is put back.
    if (ready && now == lastSeen_) {
        SetOuterRect(window_, normal_);
        ++corrections_;
        lastSeen_ = wxRect();
        return;
    }
    lastSeen_ = now;
}

void NormalPlacement::Moved() {
    // Before the manager shows the window, its frame is not there to measure: the rectangle asked for
    // stands.
    GdkWindow *gdk = DisplayWindow(window_);
    if (settling_ || !IsNormal() || !gdk || !gdk_window_is_viewable(gdk))
        return;
    const wxRect rect = OuterRect(window_);
    if (rect != normal_) {
        previous_ = normal_;
        normal_ = rect;
    }
}

void NormalPlacement::Maximised() {
    settling_ = false;
    timer_.Stop();
    // The window manager may resize the window before it says that it maximised it: a "normal" size
    // that fills the screen's work area was that resize. Others say it first, while the window still
    // has its normal size, which is kept.
    if (previous_.IsEmpty() || normal_ != OuterRect(window_))
        return;
    const int display = wxDisplay::GetFromWindow(&window_);
    const wxRect area = wxDisplay(display == wxNOT_FOUND ? 0u : unsigned(display)).GetClientArea();
    // A few pixels of slack for a frame that the manager draws outside the work area.
    const int slack = window_.FromDIP(8);
    if (normal_.width >= area.width - slack && normal_.height >= area.height - slack)
        normal_ = previous_;
}

wxRect NormalPlacement::ForSaving() const {
    GdkWindow *gdk = DisplayWindow(window_);
    const bool measurable = gdk && gdk_window_is_viewable(gdk);
    if ((settling_ || !IsNormal() || !measurable) && !normal_.IsEmpty())
        return normal_;
    return measurable ? OuterRect(window_) : window_.GetRect();
}
