/*
 * Finds the tag by working back from the end of the file. Read first looks for an ID3v1 block in
 * the last 128 bytes, then for an APE footer just before it or at the file's end. The footer gives
 * the size of the body, which ParseItems splits into fields. The ID3v1 texts become fields only
 * when no APE tag was accepted. Each Read starts by clearing what the one before it found.
 */
#include "audio/codecs/ApeTagReader.h"

#include "audio/metadata/Id3Genres.h"
#include "foundation/CodePage.h"
#include "platform/File.h"

#include <cstring>

namespace {

uint32_t ReadLe32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// A short read counts as a failure, so callers never use a partly filled buffer.
bool ReadAt(File &file, uint64_t offset, void *destination, uint64_t count) {
    return file.Seek(offset) && file.Read(destination, count) == static_cast<int64_t>(count);
}

// An ID3v1 text: the bytes up to the first zero, trailing blanks removed, from the ANSI code page.
std::string Id3v1Text(const uint8_t *data, size_t size) {
    size_t n = 0;
    while (n < size && data[n] != 0)
        ++n;
    while (n > 0 && data[n - 1] == ' ')
        --n;
    return codepage::ToUtf8(codepage::FromAnsi(std::string(reinterpret_cast<const char *>(data), n)));
}

} // namespace

std::vector<ApeTagField> ApeTagReader::ParseItems(const uint8_t *data, size_t size, uint32_t count) {
    std::vector<ApeTagField> fields;
    size_t pos = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // The checks in this loop keep pos at or below size, so size - pos cannot wrap around.
        if (size - pos < 8)
            break;
        const uint32_t valueSize = ReadLe32(data + pos);
        const uint32_t flags = ReadLe32(data + pos + 4);
        pos += 8;
        const void *end = std::memchr(data + pos, 0, size - pos);
        if (!end)
            break;
        const size_t keyLength = static_cast<const uint8_t *>(end) - (data + pos);
        if (keyLength == 0)
            break;
        ApeTagField field;
        field.name.assign(reinterpret_cast<const char *>(data + pos), keyLength);
        pos += keyLength + 1;
        if (valueSize > size - pos)
            break;
        field.value.assign(data + pos, data + pos + valueSize);
        field.flags = flags;
        pos += valueSize;
        fields.push_back(std::move(field));
    }
    return fields;
}

void ApeTagReader::ReadId3v1Fields(const uint8_t *tag) {
    auto add = [this](const char *name, const std::string &text) {
        if (!text.empty())
            fields_.push_back(ApeTagField{name, std::vector<uint8_t>(text.begin(), text.end()), 0});
    };
    add("Title", Id3v1Text(tag + 3, 30));
    add("Artist", Id3v1Text(tag + 33, 30));
    add("Album", Id3v1Text(tag + 63, 30));
    add("Year", Id3v1Text(tag + 93, 4));
    // These 30 bytes run from 97 to 126; in ID3v1.1 the zero at 125 ends the text before the track
    // byte.
    add("Comment", Id3v1Text(tag + 97, 30));
    // ID3v1.1: a zero byte before the last comment byte makes that byte the track number.
    if (tag[125] == 0 && tag[126] != 0)
        add("Track", std::to_string(tag[126]));
    const ID3GenreList &genres = ID3GenreArray();
    if (tag[127] < genres.size())
        add("Genre", codepage::ToUtf8(genres[tag[127]].name));
}

bool ApeTagReader::Read(File &file) {
    hasApeTag_ = hasId3Tag_ = false;
    apeVersion_ = 0;
    fields_.clear();

    uint64_t length = 0;
    if (!file.GetLength(length))
        return false;

    // The APE tag ends where an ID3v1 tag begins.
    uint64_t tagEnd = length;
    uint8_t id3[Id3v1Size];
    if (length >= Id3v1Size) {
        if (!ReadAt(file, length - Id3v1Size, id3, Id3v1Size))
            return false;
        if (std::memcmp(id3, "TAG", 3) == 0) {
            hasId3Tag_ = true;
            tagEnd -= Id3v1Size;
        }
    }

    if (tagEnd >= FooterSize) {
        uint8_t footer[FooterSize];
        if (!ReadAt(file, tagEnd - FooterSize, footer, FooterSize))
            return false;
        const uint32_t version = ReadLe32(footer + 8);
        const uint32_t size = ReadLe32(footer + 12);
        const uint32_t count = ReadLe32(footer + 16);
        // The size counts items and footer: 132 means a body of 100 bytes starting 132 before
        // tagEnd. The two lower checks on it keep size - FooterSize and tagEnd - size from
        // wrapping below zero, and MaxTagSize bounds the allocation.
        if (std::memcmp(footer, "APETAGEX", 8) == 0 && (version == 1000 || version == 2000) &&
            size >= FooterSize && size <= tagEnd && size <= MaxTagSize) {
            std::vector<uint8_t> body(size - FooterSize);
            if (!body.empty() && !ReadAt(file, tagEnd - size, body.data(), body.size()))
                return false;
            hasApeTag_ = true;
            apeVersion_ = version;
            fields_ = ParseItems(body.data(), body.size(), count);
        }
    }

    // id3 is filled only when the file has at least 128 bytes, which hasId3Tag_ implies.
    if (!hasApeTag_ && hasId3Tag_)
        ReadId3v1Fields(id3);
    return true;
}
