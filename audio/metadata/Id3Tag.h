#pragma once
// ID3v2 tags, at the head of MP3 files and inside the 'ID3 ' chunk of WAVE files: the bytes of a tag
// turned into scheme-3 items, and scheme-3 items rendered into tag bytes. id3lib parses and renders;
// this code picks the frames, the text encodings, the picture frame and the buffer.
#include "audio/metadata/MetadataItem.h"

#include <cstdint>
#include <id3/tag.h>
#include <string>
#include <vector>

// Every tag built or parsed here.
class ID3_TagFixed : public ID3_Tag {
public:
    ID3_TagFixed() = default;
    ~ID3_TagFixed() override;
};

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
// others as UTF-16; items whose id id3lib does not know are left out.
Id3TagBuffer BuildId3Tag(const MetadataItemArray &items);
// Appends one scheme-3 item per text frame and per binary frame, in the tag's order. A tag that cannot
// be parsed gives no items; the result is always true.
bool ParseId3Tag(const Id3TagBuffer &buffer, MetadataItemArray &items);
// The text of a field, whatever encoding the frame declares; single-byte text is read as Windows-1252.
std::wstring ReadId3FieldText(const ID3_Field &field);
