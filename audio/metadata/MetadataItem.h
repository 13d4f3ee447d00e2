#pragma once
// One tag item as a file carries it, and the list of them. Binary values (pictures) are shared
// between an item and its copies.
#include "audio/metadata/MetadataFieldMap.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class MetadataBlob {
public:
    // size bytes, all zero.
    explicit MetadataBlob(uint64_t size);
    // A copy of the bytes.
    MetadataBlob(const uint8_t *data, uint64_t size, std::string mimeType, int pictureType);

    uint64_t GetSize() const { return bytes.size(); }

    std::vector<uint8_t> bytes;
    // Such as "image/jpeg".
    std::string mimeType;
    // ID3/FLAC picture type; 3 is the front cover.
    int pictureType = 0;
};

class MetadataItem {
public:
    MetadataItem() = default;
    MetadataItem(const MetadataField *field, int scheme, std::string nativeId, std::wstring text,
                 std::shared_ptr<MetadataBlob> blob = {})
        : field(field), scheme(scheme), nativeId(std::move(nativeId)), text(std::move(text)),
          blob(std::move(blob)) {}

    // The row of the field map; null for a name the map does not know.
    const MetadataField *field = nullptr;
    // Scheme of the native id.
    int scheme = TagSchemeVorbisComment;
    // The name as the file carries it ("TPE1", "ALBUM", "Album Artist", "IART").
    std::string nativeId;
    // Empty for a binary item.
    std::wstring text;
    std::shared_ptr<MetadataBlob> blob;
    // The key of a user-defined ID3 text frame ("TXXX"), such as a ReplayGain or MusicBrainz name;
    // empty for every other item.
    std::wstring description;
};

class MetadataItemArray : public std::vector<MetadataItem> {
public:
    // Appends (row, scheme, the row's id in the scheme, text); false and nothing appended when the
    // text is empty or the row has no id in the scheme.
    bool AddFieldText(int scheme, const MetadataField &field, const std::wstring &text);
    // Appends (row, scheme, the row's id in the scheme, no text, blob); false when the blob is missing
    // or holds no bytes.
    bool AddFieldBlob(int scheme, const MetadataField &field, std::shared_ptr<MetadataBlob> blob);
};
