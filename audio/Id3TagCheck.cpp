/*
 * Walks an ID3v2 tag held in memory and answers whether its layout is consistent. The header is
 * tested first, then a copy of the body has its unsynchronisation undone, the extended header is
 * skipped, and the frames are stepped through up to the padding or the end. Lengths are compared
 * with the bytes that remain before they are used to move on.
 */
#include "audio/Id3TagCheck.h"

#include <vector>

namespace {

bool IsFrameIdChar(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Each byte carries seven bits, so 00 00 02 01 is 2 * 128 + 1 = 257.
uint32_t SyncSafe(const uint8_t *p) {
    return uint32_t(p[0]) << 21 | uint32_t(p[1]) << 14 | uint32_t(p[2]) << 7 | p[3];
}

uint32_t BigEndian(const uint8_t *p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | p[i];
    return v;
}

} // namespace

bool IsId3TagSafeToParse(const uint8_t *data, size_t size) {
    if (!data || size < 10 || data[0] != 'I' || data[1] != 'D' || data[2] != '3')
        return false;
    const int major = data[3];
    const uint8_t flags = data[5];
    if (major < 2 || major > 4 || data[4] == 0xFF)
        return false;
    for (int i = 6; i < 10; ++i)
        if (data[i] & 0x80)
            return false;
    const size_t tagSize = SyncSafe(data + 6);
    // size is at least 10 here, so the subtraction cannot wrap.
    if (tagSize > size - 10)
        return false;
    if (major == 2 && (flags & 0x40))
        return false; // a compressed v2.2 tag

    // The frames as the parser will see them: an unsynchronised tag with its FF 00 pairs undone.
    std::vector<uint8_t> body(data + 10, data + 10 + tagSize);
    if (flags & 0x80) {
        std::vector<uint8_t> plain;
        plain.reserve(body.size());
        for (size_t i = 0; i < body.size(); ++i) {
            plain.push_back(body[i]);
            // One zero is dropped per FF: FF 00 00 becomes FF 00.
            if (body[i] == 0xFF && i + 1 < body.size() && body[i + 1] == 0)
                ++i;
        }
        body.swap(plain);
    }

    size_t at = 0;
    if (major >= 3 && (flags & 0x40)) {
        if (body.size() < 4)
            return false;
        // Version 2.3 leaves the four size bytes out of the count, 2.4 includes them. The 32-bit
        // sum can wrap to below 4, which the next test refuses.
        size_t extended = major == 3 ? BigEndian(body.data(), 4) + 4 : SyncSafe(body.data());
        if (extended < 4 || extended > body.size())
            return false;
        at = extended;
    }

    const size_t idSize = major == 2 ? 3 : 4;
    const size_t headerSize = major == 2 ? 6 : 10;
    while (at < body.size()) {
        if (body[at] == 0)
            break; // padding
        if (body.size() - at < headerSize)
            return false;
        for (size_t i = 0; i < idSize; ++i)
            if (!IsFrameIdChar(body[at + i]))
                return false;
        size_t frameSize;
        if (major == 2)
            frameSize = BigEndian(&body[at + 3], 3);
        else if (major == 3)
            frameSize = BigEndian(&body[at + 4], 4);
        else
            frameSize = SyncSafe(&body[at + 4]);
        // The header check above keeps this subtraction from wrapping. With 20 bytes left and a
        // 10-byte header, a frame size of 10 passes and 11 is refused.
        if (frameSize > body.size() - at - headerSize)
            return false;
        if (major == 3 && (body[at + 9] & 0xC0))
            return false; // compressed or encrypted
        if (major == 4 && (body[at + 9] & 0x0C))
            return false;
        at += headerSize + frameSize;
    }
    return true;
}
