#pragma once
// A window that must keep taking input while a long operation pumps events (the progress dialog with
// its Cancel button, the running batch dialog). While one exists every other top-level window is
// disabled, so the user cannot start another command or close the document mid-operation, and the
// pump handles user input (which then can only reach this window).
#include <vector>

#include <wx/weakref.h>
#include <wx/window.h>

class ProgressInputWindow {
public:
    explicit ProgressInputWindow(wxWindow *window);
    ~ProgressInputWindow();
    ProgressInputWindow(const ProgressInputWindow &) = delete;
    ProgressInputWindow &operator=(const ProgressInputWindow &) = delete;

    // True while any ProgressInputWindow exists.
    static bool IsAnyOpen();

private:
    // Only the windows disabled here are enabled again; a window destroyed meanwhile is skipped.
    std::vector<wxWeakRef<wxWindow>> disabled_;
};
