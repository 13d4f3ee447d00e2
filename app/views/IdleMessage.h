#pragma once
// The text the main frame's message pane shows when nothing else is going on.

inline constexpr wchar_t kIdleMessage[] = L"Ready";

// Puts the main frame's message pane back to the idle text (nothing without a main frame).
void ShowIdleMessage();
