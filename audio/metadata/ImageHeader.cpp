/*
 * Recognises a picture by its leading bytes and takes its size and bits per pixel from header
 * fields, which lie at fixed offsets except in JPEG, where the segments are walked up to the first
 * frame header. ReadImageHeader tries the four readers in turn until one succeeds. Each reader
 * checks the size before it touches the bytes and fills its result only after its checks have
 * passed. PNG and JPEG numbers are read as big-endian, GIF and BMP numbers as little-endian.
 */
#include "audio/metadata/ImageHeader.h"

#include <cstring>
#include <zlib.h>

namespace {

// Put together byte by byte, so alignment does not matter; the caller makes sure that the bytes
// exist. 0x01, 0x2C gives 300.
uint32_t Be16(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) << 8 | p[1];
}
uint32_t Be32(const uint8_t *p) {
    return Be16(p) << 16 | Be16(p + 2);
}
uint32_t Le16(const uint8_t *p) {
    return static_cast<uint32_t>(p[1]) << 8 | p[0];
}
uint32_t Le32(const uint8_t *p) {
    return Le16(p + 2) << 16 | Le16(p);
}

// Images wider or higher than this are taken as damage rather than as pictures.
constexpr uint32_t MaxDimension = 0x7FFFFFFF;

bool ReadPng(const uint8_t *p, size_t size, ImageHeaderInfo &info) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // Signature, then the IHDR chunk: length, type, 13 bytes of data, CRC.
    if (size < 33 || std::memcmp(p, signature, 8) != 0)
        return false;
    if (Be32(p + 8) != 13 || std::memcmp(p + 12, "IHDR", 4) != 0)
        return false;
    // The CRC of a PNG chunk covers type and data but not the length field: 4 + 13 = 17 bytes from
    // offset 12. The stored value follows at 29.
    uint32_t crc = static_cast<uint32_t>(crc32(0, p + 12, 17));
    if (crc != Be32(p + 29))
        return false;
    uint32_t width = Be32(p + 16), height = Be32(p + 20);
    uint32_t bits = p[24], colourType = p[25];
    if (p[26] != 0 || p[27] != 0 || p[28] > 1)
        return false;
    uint32_t channels = 0;
    bool bitsValid = false;
    switch (colourType) {
    case 0: // grey
        channels = 1;
        bitsValid = bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16;
        break;
    case 2: // RGB
        channels = 3;
        bitsValid = bits == 8 || bits == 16;
        break;
    case 3: // palette
        channels = 1;
        bitsValid = bits == 1 || bits == 2 || bits == 4 || bits == 8;
        break;
    case 4: // grey and alpha
        channels = 2;
        bitsValid = bits == 8 || bits == 16;
        break;
    case 6: // RGBA
        channels = 4;
        bitsValid = bits == 8 || bits == 16;
        break;
    default:
        return false;
    }
    if (!bitsValid || width == 0 || height == 0 || width > MaxDimension || height > MaxDimension)
        return false;
    // Samples per pixel times bits per sample: RGBA at 8 bits gives 32, a palette picture at 4
    // bits gives 4.
    info = {ImageFormat::Png, width, height, channels * bits};
    return true;
}

bool IsStartOfFrame(uint8_t marker) {
    // SOF0..SOF15 share C0..CF with DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool ReadJpeg(const uint8_t *p, size_t size, ImageHeaderInfo &info) {
    if (size < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return false;
    size_t pos = 2;
    // Each turn starts where the 0xFF of a marker must stand, and either returns or moves pos
    // forward, so the loop ends on every input.
    for (;;) {
        if (pos >= size || p[pos] != 0xFF)
            return false;
        while (pos < size && p[pos] == 0xFF) // fill bytes
            ++pos;
        if (pos >= size)
            return false;
        uint8_t marker = p[pos++];
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // no length
        // The image data (SOS), the end (EOI) or a second SOI before any frame header: no picture.
        if (marker == 0xDA || marker == 0xD9 || marker == 0xD8 || marker == 0x00)
            return false;
        if (size - pos < 2)
            return false;
        uint32_t length = Be16(p + pos);
        // The length counts its own two bytes, so anything below 2 is damage. pos never exceeds
        // size here, so size - pos cannot wrap, whatever length the segment claims.
        if (length < 2 || size - pos < length)
            return false;
        if (IsStartOfFrame(marker)) {
            // Length (2), precision (1), height (2), width (2) and component count (1) make the 8
            // bytes read below.
            if (length < 8)
                return false;
            uint32_t precision = p[pos + 2];
            uint32_t height = Be16(p + pos + 3), width = Be16(p + pos + 5);
            uint32_t components = p[pos + 7];
            // A height of 0 would come later in a DNL segment, which decoders hardly support.
            if (width == 0 || height == 0 || components == 0 || precision == 0)
                return false;
            info = {ImageFormat::Jpeg, width, height, precision * components};
            return true;
        }
        // As the length includes its own field, this lands on the first byte after the segment,
        // where the next marker is due.
        pos += length;
    }
}

bool ReadGif(const uint8_t *p, size_t size, ImageHeaderInfo &info) {
    // Signature and version, then the logical screen descriptor.
    if (size < 13 || (std::memcmp(p, "GIF87a", 6) != 0 && std::memcmp(p, "GIF89a", 6) != 0))
        return false;
    uint32_t width = Le16(p + 6), height = Le16(p + 8);
    if (width == 0 || height == 0)
        return false;
    // GIF pixels are always palette indexes of at most 8 bits.
    info = {ImageFormat::Gif, width, height, 8};
    return true;
}

bool ReadBmp(const uint8_t *p, size_t size, ImageHeaderInfo &info) {
    if (size < 26 || p[0] != 'B' || p[1] != 'M')
        return false;
    // The file header takes 14 bytes; the header after it starts with its own size, which tells
    // the two layouts apart.
    uint32_t headerSize = Le32(p + 14);
    uint32_t width, height, planes, bits;
    if (headerSize == 12) { // OS/2 core header
        width = Le16(p + 18);
        height = Le16(p + 20);
        planes = Le16(p + 22);
        bits = Le16(p + 24);
    } else if (headerSize >= 40 && headerSize <= 1024) {
        // The check at the top covers 26 bytes, enough for the core header (14 + 12) but not for
        // the bit count read here at 28.
        if (size < 14 + 40)
            return false;
        int32_t w = static_cast<int32_t>(Le32(p + 18));
        int32_t h = static_cast<int32_t>(Le32(p + 22));
        // INT32_MIN has no positive counterpart, so negating it below would overflow.
        if (w <= 0 || h == 0 || h == INT32_MIN)
            return false;
        width = static_cast<uint32_t>(w);
        height = static_cast<uint32_t>(h < 0 ? -h : h); // negative: rows stored top-down
        planes = Le16(p + 26);
        bits = Le16(p + 28);
    } else {
        return false;
    }
    if (planes != 1 || width == 0 || height == 0)
        return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;
    info = {ImageFormat::Bmp, width, height, bits};
    return true;
}

} // namespace

bool ReadImageHeader(const uint8_t *bytes, size_t size, ImageHeaderInfo &info) {
    info = {};
    if (!bytes || size == 0)
        return false;
    ImageHeaderInfo found;
    bool ok = ReadPng(bytes, size, found) || ReadJpeg(bytes, size, found) || ReadGif(bytes, size, found) ||
              ReadBmp(bytes, size, found);
    if (ok)
        info = found;
    return ok;
}

const char *GetImageMimeType(ImageFormat format) {
    switch (format) {
    case ImageFormat::Png:
        return "image/png";
    case ImageFormat::Jpeg:
        return "image/jpeg";
    case ImageFormat::Gif:
        return "image/gif";
    case ImageFormat::Bmp:
        return "image/bmp";
    default:
        return "";
    }
}
