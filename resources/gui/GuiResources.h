#pragma once
// The windows' built-in layouts and images: dialog layouts and bitmaps compiled into the program and
// looked up by their numeric resource ids.

// Registers the image formats and the embedded resources; call once the GUI library is up, before
// the first window loads a layout. Later calls do nothing.
void InitGuiResources();
