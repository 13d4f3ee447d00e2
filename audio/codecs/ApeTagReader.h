#pragma once
// The tag at the end of an APE file: an APEv2 (or APEv1) tag, or else an ID3v1 tag presented as the
// same kind of fields ("Title", "Artist", ...). Names and value bytes are kept exactly as stored.
#include <cstdint>
#include <string>
#include <vector>

class File;

struct ApeTagField {
    // The key as stored (ASCII in well-formed tags).
    std::string name;
    // The raw value: UTF-8 text for text items.
    std::vector<uint8_t> value;
    uint32_t flags = 0;
};

class ApeTagReader {
public:
    static constexpr uint32_t FooterSize = 32;
    static constexpr uint32_t Id3v1Size = 128;
    // Larger tags are taken for damage; cover art fits well within it.
    static constexpr uint32_t MaxTagSize = 64u << 20;

    // Reads the tag of an open file; its position is changed. False only when the file cannot be
    // read; a file without a tag, or with a damaged one, reads as no fields.
    bool Read(File &file);

    bool HasApeTag() const { return hasApeTag_; }
    bool HasId3Tag() const { return hasId3Tag_; }
    // 1000 or 2000 for an APE tag; 0 otherwise.
    uint32_t GetApeVersion() const { return apeVersion_; }
    const std::vector<ApeTagField> &GetFields() const { return fields_; }

    // The items of a tag body (without header and footer); stops at the first item that does not fit.
    static std::vector<ApeTagField> ParseItems(const uint8_t *data, size_t size, uint32_t count);

private:
    void ReadId3v1Fields(const uint8_t *tag);

    bool hasApeTag_ = false;
    bool hasId3Tag_ = false;
    uint32_t apeVersion_ = 0;
    std::vector<ApeTagField> fields_;
};
