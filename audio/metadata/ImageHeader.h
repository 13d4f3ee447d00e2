#pragma once
// Size, pixel depth and format of a cover picture, read from the picture's own header. Only the
// four formats that tags carry are known: PNG, JPEG, GIF and BMP. The bytes themselves are never
// decoded or changed here.
#include <cstddef>
#include <cstdint>

enum class ImageFormat { Unknown, Png, Jpeg, Gif, Bmp };

struct ImageHeaderInfo {
    ImageFormat format = ImageFormat::Unknown;
    uint32_t width = 0;
    uint32_t height = 0;
    // Bits per pixel as the picture stores them (24 for RGB, 32 for RGBA, 8 for a GIF).
    uint32_t depth = 0;
};

// False, with info left at its defaults, for bytes that are not one of the four formats or whose
// header is damaged or cut short.
bool ReadImageHeader(const uint8_t *bytes, size_t size, ImageHeaderInfo &info);

// "image/png", "image/jpeg", "image/gif", "image/bmp"; empty for Unknown.
const char *GetImageMimeType(ImageFormat format);
