#include "app/base/FirstShow.h"

#include <wx/toplevel.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

void SizeBeforeFirstShow(wxTopLevelWindow &window) {
#ifdef __WXGTK__
    auto *widget = static_cast<GtkWidget *>(window.GetHandle());
    if (!widget || !GTK_IS_WINDOW(widget) || gtk_widget_get_realized(widget))
        return;
    // The toolkit still waits for the manager's frame sizes before it shows the window (so the window's
    // outer size comes out right); given a size of its own, it makes the X window at that size.
    // The size the window asks for (the last size set, which a restored placement or a client size of
    // its own has made), not its default size: the toolkit takes the allocation below as the window's
    // size, and a stale default would shrink it to the size given at its creation.
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
    if (width <= 0 || height <= 0)
        return;
    gtk_widget_get_preferred_size(widget, nullptr, nullptr);
    GtkAllocation allocation{0, 0, width, height};
    gtk_widget_size_allocate(widget, &allocation);
#else
    (void)window;
#endif
}
