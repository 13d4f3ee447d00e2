/*
 * Disables the other top-level windows for the object's lifetime and counts the live objects for
 * IsAnyOpen.
 */
#include "app/progress/ProgressInputWindow.h"

#include <wx/toplevel.h>

namespace {
int g_openCount = 0;
} // namespace

ProgressInputWindow::ProgressInputWindow(wxWindow *window) {
    ++g_openCount;
    wxWindow *keep = window ? wxGetTopLevelParent(window) : nullptr;
    for (wxWindow *top : wxTopLevelWindows) {
        // Hidden windows are disabled too: one shown mid-operation must not take input either.
        if (top == keep || !top->IsEnabled())
            continue;
        top->Disable();
        // A window that an outer instance already disabled was skipped above, so it stays disabled
        // when this one ends.
        disabled_.emplace_back(top);
    }
}

ProgressInputWindow::~ProgressInputWindow() {
    for (auto it = disabled_.rbegin(); it != disabled_.rend(); ++it)
        if (wxWindow *top = it->get())
            top->Enable();
    --g_openCount;
}

bool ProgressInputWindow::IsAnyOpen() {
    return g_openCount > 0;
}
