#pragma once
// ID3v2 tags, at the head of MP3 files and inside the 'ID3 ' chunk of WAVE files: the bytes of a tag
// turned into scheme-3 items, and scheme-3 items rendered into tag bytes. TagLib parses and renders the
// frames; this code picks the frames, the text encodings, the picture frame and the buffer.
#include "audio/metadata/MetadataItem.h"

#include <cstdint>
#include <string>
#include <vector>

// A rendered or received tag.
class Id3TagBuffer {
public:
    static constexpr int KindId3v2 = 1;

    Id3TagBuffer() = default;
    // A copy of the bytes, for parsing.
    Id3TagBuffer(const uint8_t *data, uint64_t size) : bytes(data, data + size) {}

    uint64_t GetSize() const { return bytes.size(); }

    std::vector<uint8_t> bytes;
    int kind = KindId3v2;
};

// An ID3v2.3 tag of the items. Texts of plain Latin-1 letters are written in single-byte frames, the
// others as UTF-16 with a byte-order mark; items whose id is not a known ID3v2 frame are left out.
// Comments carry the language "eng"; a "TXXX" item keeps its description.
Id3TagBuffer BuildId3Tag(const MetadataItemArray &items);
// Appends one scheme-3 item per text frame and per binary frame, in the tag's order. Reads ID3v2.2 to
// v2.4. A tag that cannot be parsed gives no items; the result is always true.
bool ParseId3Tag(const Id3TagBuffer &buffer, MetadataItemArray &items);
