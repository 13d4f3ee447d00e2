#pragma once
// Handles the UI thread's waiting events while a long operation runs (Progress::SetPosition and the
// displays call it). wx refuses a nested wxYield, so this yields with YieldFor, and holds user input
// back unless a ProgressInputWindow is open (then the other windows are disabled instead).

class ProgressPump {
public:
    // Makes Pump the message pump of every Progress.
    static void Install();
    // Removes it again.
    static void Uninstall();
    static void Pump();
};
