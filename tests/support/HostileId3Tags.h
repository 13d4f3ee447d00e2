#pragma once
// Small ID3v2 tags of the kinds that made an older tag library allocate gigabytes, free pointers it
// never owned or loop without end: each is built byte by byte, as a crafted file would carry it.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

struct HostileId3Tag {
    const char *name;
    std::vector<uint8_t> bytes;
};

inline std::vector<uint8_t> Id3Header(uint8_t version, uint8_t flags, size_t bodySize) {
    const auto size = static_cast<uint32_t>(bodySize);
    return {'I',
            'D',
            '3',
            version,
            0,
            flags,
            uint8_t(size >> 21 & 0x7F),
            uint8_t(size >> 14 & 0x7F),
            uint8_t(size >> 7 & 0x7F),
            uint8_t(size & 0x7F)};
}

// An ID3v2.3 frame: id, 32-bit size, two flag bytes, body.
inline void Id3v23Frame(std::vector<uint8_t> &out, const char *id, uint16_t flags,
                        std::vector<uint8_t> body) {
    const auto n = static_cast<uint32_t>(body.size());
    out.insert(out.end(), id, id + 4);
    out.insert(out.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    out.insert(out.end(), {uint8_t(flags >> 8), uint8_t(flags)});
    out.insert(out.end(), body.begin(), body.end());
}

inline std::vector<uint8_t> WithHeader(uint8_t version, uint8_t flags, const std::vector<uint8_t> &body) {
    std::vector<uint8_t> tag = Id3Header(version, flags, body.size());
    tag.insert(tag.end(), body.begin(), body.end());
    return tag;
}

inline std::vector<HostileId3Tag> HostileId3Tags() {
    std::vector<HostileId3Tag> tags;

    // ID3v2.3 with the extended-header flag, and a frame flagged compressed whose stated size after
    // decompression is nearly 4 GB.
    std::vector<uint8_t> compressed = {0, 0, 0, 6, 0, 0, 0, 0, 0, 0};
    Id3v23Frame(compressed, "TIT2", 0x0080, {0xFF, 0xFF, 0xFF, 0xF0, 0x78, 0x9C, 0x01, 0x02});
    tags.push_back({"v2.3 extended header, compressed frame", WithHeader(3, 0x40, compressed)});

    // ID3v2.2 with a compressed meta frame ("CDM": method 'z', a huge size, data that is no stream),
    // then a title.
    std::vector<uint8_t> meta = {'C',  'D',  'M',  0,    0,    12,   'z',  0x7F, 0xFF,
                                 0xFF, 0xFF, 0x78, 0x9C, 0x63, 0x60, 0x00, 0x00, 0x00};
    meta.insert(meta.end(), {'T', 'T', '2', 0, 0, 4, 0, 'O', 'l', 'd'});
    tags.push_back({"v2.2 compressed meta frame", WithHeader(2, 0, meta)});

    // ID3v2.3 UTF-16 texts with malformed byte-order marks and odd lengths.
    std::vector<uint8_t> utf16;
    Id3v23Frame(utf16, "TIT2", 0, {1, 0xFF, 0xFF, 'A', 0, 'B'});
    Id3v23Frame(utf16, "TPE1", 0, {1, 0xFE});
    Id3v23Frame(utf16, "TALB", 0, {1, 0xFF, 0xFE, 'x'});
    Id3v23Frame(utf16, "TXXX", 0, {1, 0xFE, 0xFE, 0, 0xFF, 0xD8, 'k'});
    Id3v23Frame(utf16, "COMM", 0, {1, 'e', 'n', 'g', 0xFF});
    Id3v23Frame(utf16, "TCON", 0, {1, 0xFF, 0xFE, 0x00, 0xD8, 0x00, 0xD8, 'R', 0});
    tags.push_back({"UTF-16 frames with bad marks and odd lengths", WithHeader(3, 0, utf16)});
    return tags;
}

} // namespace test_support
