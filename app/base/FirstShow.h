#pragma once
// Gives a top-level window its own size before it first shows. Left to itself, the toolkit makes a new
// window's X window 2x1 pixels while it waits for the window manager's frame sizes; the manager
// confirms that size and GTK lays tool bars and scroll bars out in it, complaining of negative sizes.
// Call it just before the first Show (a window already shown is left alone).
class wxTopLevelWindow;

void SizeBeforeFirstShow(wxTopLevelWindow &window);
