#pragma once
// The shell's pictures, drawn rather than loaded: the program icon (128), the splash picture (111) and
// the tip picture (113), at their sizes at 96 dpi.
#include <wx/bitmap.h>

wxBitmap MakeProgramIcon(int size = 32);
wxBitmap MakeSplashBitmap();
wxBitmap MakeTipBitmap();
