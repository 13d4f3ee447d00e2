#pragma once
// The album's cover art: the encoded image bytes exactly as they came (a FLAC PICTURE block, an ID3
// APIC frame, an image file or a download) and the properties tag formats carry beside a picture.
// The bytes are never re-encoded; width, height, depth and MIME type are read from the picture's
// header. Thumbnails are drawn by the user interface.
#include <cstdint>
#include <string>
#include <vector>

class ArchiveHelper;

class CoverPicture {
public:
    static constexpr uint32_t FrontCover = 3;

    // ID3/FLAC picture type.
    uint32_t pictureType = FrontCover;
    // "image/png", "image/jpeg", "image/bmp", "image/gif" or empty.
    std::string mimeType;
    std::wstring description;
    uint32_t width = 0;
    uint32_t height = 0;
    // Bits per pixel.
    uint32_t depth = 0;
    // Palette colours; 0 for pictures without a palette.
    uint32_t colours = 0;

    const uint8_t *GetBytes() const { return bytes_.data(); }
    uint32_t GetSize() const { return static_cast<uint32_t>(bytes_.size()); }
    bool IsEmpty() const { return bytes_.empty(); }

    // Frees the bytes; the other fields keep their values.
    void Clear();
    // Replaces the bytes by n zero bytes.
    void SetSize(uint32_t n);
    void SetBytes(const uint8_t *data, uint32_t n);
    // SetBytes, then ReadProperties.
    void SetData(const uint8_t *data, uint32_t n);
    // Stores every value as given; the properties are not read from the bytes.
    void Set(uint32_t type, const std::wstring &mime, const std::wstring &text, uint32_t pictureWidth,
             uint32_t pictureHeight, uint32_t pictureDepth, uint32_t pictureColours, const uint8_t *data,
             uint32_t n);
    // Width, height and depth from the picture's header (all 0 when it is not a picture of a known
    // format) and the MIME type of its format (unchanged when the format is not known).
    void ReadProperties();

    // Reads the whole file and its properties. False, with nothing changed, when the file cannot be
    // opened; a read error raises FileException and leaves the picture as it was.
    bool LoadFromFile(const std::wstring &path);
    // Writes the bytes unchanged, beside the target first and then renamed over it. False, with
    // nothing written, when the file cannot be created; a write error raises FileException.
    bool SaveToFile(const std::wstring &path) const;
    // ".png", ".jpg", ".gif" or ".bmp" for the four MIME types (exact case); empty for anything else.
    std::wstring GetFileExtension() const;
    // The size of a thumbnail that fits a box of boxWidth x boxHeight with the aspect ratio kept
    // (small pictures are enlarged); false when the picture has no size.
    bool GetThumbnailSize(uint32_t boxWidth, uint32_t boxHeight, uint32_t &thumbWidth,
                          uint32_t &thumbHeight) const;

    // Session form: size, then (when not 0) the bytes, picture type, MIME type and description.
    void Serialize(ArchiveHelper &ar);

private:
    std::vector<uint8_t> bytes_;
};
