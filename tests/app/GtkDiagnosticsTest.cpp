// The GUI tests' own guard: a warning or critical that GTK logs fails the running test, so a window
// whose layout makes GTK complain cannot pass unnoticed.
#include "tests/app/GuiTestSupport.h"

#include <glib.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

TEST(GtkDiagnosticsTest, GtkWarningsAndCriticalsFailTheRunningTest) {
    guitest::QuietGtkDiagnostics quiet;
    EXPECT_NONFATAL_FAILURE(g_log("Gtk", G_LOG_LEVEL_CRITICAL, "%s",
                                  "gtk_box_gadget_distribute: assertion 'size >= 0' failed in GtkBox"),
                            "Gtk-CRITICAL: gtk_box_gadget_distribute");
    EXPECT_NONFATAL_FAILURE(g_log("Gtk", G_LOG_LEVEL_WARNING, "%s", "Negative content width -6"),
                            "Gtk-WARNING: Negative content width");
    EXPECT_NONFATAL_FAILURE(g_log("GLib-GObject", G_LOG_LEVEL_CRITICAL, "%s", "g_object_unref: assertion"),
                            "GLib-GObject-CRITICAL");
}

} // namespace
