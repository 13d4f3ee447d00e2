#pragma once
// The text the main window's message pane shows when nothing else is going on.
class wxStatusBar;

inline constexpr wchar_t kIdleMessage[] = L"Ready";

// Puts the message pane of the main window's status bar back to the idle text (nothing without one).
void ShowIdleMessage(wxStatusBar *bar);
