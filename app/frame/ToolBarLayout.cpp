#include "app/frame/ToolBarLayout.h"

#include <wx/toolbar.h>

#include <gtk/gtk.h>

namespace {

// The width the bar was last laid out at, kept on the bar's own widget.
constexpr const char *kLaidOutWidth = "quorvane-laid-out-width";

gboolean LayOutAgain(gpointer bar) {
    gtk_widget_queue_resize(static_cast<GtkWidget *>(bar));
    g_object_unref(bar);
    return G_SOURCE_REMOVE;
}

void OnAllocated(GtkWidget *bar, GdkRectangle *allocation, gpointer) {
    const auto width = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(bar), kLaidOutWidth));
    if (allocation->width == width)
        return;
    g_object_set_data(G_OBJECT(bar), kLaidOutWidth, GINT_TO_POINTER(allocation->width));
    // Not from inside the layout that is running: the toolkit would drop the request. The reference
    // keeps the bar alive until then.
    g_idle_add_full(G_PRIORITY_HIGH_IDLE, LayOutAgain, g_object_ref(bar), nullptr);
}

} // namespace

void KeepOverflowArrowInPlace(wxToolBar &tools) {
    GtkWidget *bar = tools.GetHandle();
    // wx wraps the bar in an event box.
    if (bar && GTK_IS_BIN(bar) && !GTK_IS_TOOLBAR(bar))
        bar = gtk_bin_get_child(GTK_BIN(bar));
    if (!bar || !GTK_IS_TOOLBAR(bar))
        return;
    g_signal_connect_after(bar, "size-allocate", G_CALLBACK(OnAllocated), nullptr);
}
