/*
 * Decodes a cover's bytes and scales the image to fit a box, returning a null bitmap if there is
 * nothing to show.
 */
#include "app/dialogs/CoverThumbnail.h"

#include "audio/metadata/CoverPicture.h"

#include <algorithm>

#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>

wxBitmap CreateThumbnail(const CoverPicture &picture, int boxWidth, int boxHeight) {
    if (picture.IsEmpty() || boxWidth <= 0 || boxHeight <= 0)
        return wxNullBitmap;
    wxMemoryInputStream stream(picture.GetBytes(), picture.GetSize());
    wxImage image;
    {
        // Undecodable bytes are an answer here (no thumbnail), not a message to the user.
        wxLogNull quiet;
        if (!image.LoadFile(stream, wxBITMAP_TYPE_ANY) || !image.IsOk())
            return wxNullBitmap;
    }
    // The smaller ratio lets both sides fit: 800 x 400 in a 100 x 100 box scales by 0.125 to 100 x
    // 50.
    const float scale =
        std::min(float(boxWidth) / float(image.GetWidth()), float(boxHeight) / float(image.GetHeight()));
    // A very flat image could truncate to 0, which Rescale does not accept.
    const int width = std::max(1, static_cast<int>(scale * float(image.GetWidth())));
    const int height = std::max(1, static_cast<int>(scale * float(image.GetHeight())));
    image.Rescale(width, height, wxIMAGE_QUALITY_HIGH);
    if (!image.HasAlpha())
        image.InitAlpha();
    return wxBitmap(image, 32);
}
