#pragma once
// Marks the time a long operation runs on the UI thread. Its display pumps events meanwhile, so
// handlers that would start other work (idle-time auto-save, closing the main window) check
// IsActive() and hold back.

class ProgressBusy {
public:
    ProgressBusy();
    ~ProgressBusy();
    ProgressBusy(const ProgressBusy &) = delete;
    ProgressBusy &operator=(const ProgressBusy &) = delete;

    // True while any ProgressBusy exists.
    static bool IsActive();
};
