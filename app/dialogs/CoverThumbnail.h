#pragma once
// The thumbnail of a cover picture (CoverPicture::CreateThumbnail): the picture decoded and scaled to
// fit a box with its aspect ratio kept, small pictures enlarged, as a 32-bit bitmap with alpha.
#include <wx/bitmap.h>

class CoverPicture;

// An invalid bitmap when the picture has no bytes or they do not decode.
wxBitmap CreateThumbnail(const CoverPicture &picture, int boxWidth, int boxHeight);
