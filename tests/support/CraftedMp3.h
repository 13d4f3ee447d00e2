#pragma once
// Bytes crafted to look like MPEG audio frame headers, for the search of an MP3 stream's start: made at
// run time from a seed (the same bytes on every machine), so that no large file has to be kept.
#include <cstddef>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

namespace test_support {

// A free-format header (bit-rate index 0) of the given kind: 54 kinds, every version, layer, sample
// rate, and mono or not. Kind 0 is MPEG-1 layer III at 44.1 kHz in stereo, kind 2 the same at 48 kHz.
inline void PutFreeFormatHeader(std::vector<uint8_t> &bytes, size_t at, int kind, int padding = 0) {
    const int versions[3] = {3, 2, 0};
    const int version = versions[kind / 18];
    const int layerBits = 1 + kind / 6 % 3;
    const int rate = kind / 2 % 3;
    const bool mono = kind % 2 != 0;
    bytes[at] = 0xFF;
    bytes[at + 1] = static_cast<uint8_t>(0xE0 | version << 3 | layerBits << 1 | 1);
    bytes[at + 2] = static_cast<uint8_t>(rate << 2 | padding << 1);
    bytes[at + 3] = static_cast<uint8_t>(mono ? 0xC0 : 0x00);
}

// A free-format header every 16 bytes, none of them beginning a stream: each kind comes back every few
// hundred bytes, so a free-format frame's end is found within reach of every header, but no three
// headers of one kind ever follow one another at equal distances. Searching every header's possible
// frame lengths is what such a file makes costly.
inline std::vector<uint8_t> ChainlessFreeFormatHeaders(size_t size, uint32_t seed) {
    constexpr int Kinds = 54;
    constexpr size_t Step = 16;
    // Farther than a free-format frame's length from where it starts.
    constexpr size_t Reach = 8300;
    std::vector<uint8_t> bytes(size);
    std::mt19937 random(seed);
    // Per kind, the headers of that kind within reach; per offset, the kinds a header there must not have.
    std::vector<std::vector<size_t>> recent(Kinds);
    std::unordered_map<size_t, uint64_t> forbidden;
    for (size_t at = 0; at + 4 <= size; at += Step) {
        uint64_t taken = 0;
        if (auto it = forbidden.find(at); it != forbidden.end()) {
            taken = it->second;
            forbidden.erase(it);
        }
        int kind = static_cast<int>(random() % Kinds);
        for (int tries = 0; tries < Kinds && (taken >> kind & 1); ++tries)
            kind = (kind + 1) % Kinds;
        if (taken >> kind & 1)
            continue;
        PutFreeFormatHeader(bytes, at, kind);
        std::vector<size_t> &same = recent[static_cast<size_t>(kind)];
        std::erase_if(same, [&](size_t before) { return at - before > Reach; });
        for (size_t before : same)
            forbidden[2 * at - before] |= uint64_t(1) << kind;
        same.push_back(at);
    }
    return bytes;
}

// A free-format header of one kind every 4 bytes, but none in every 13th place: runs of frames of every
// length that the headers allow, each broken before it is long enough to be taken for certain. Following
// runs is what such a file makes costly.
inline std::vector<uint8_t> BrokenFreeFormatRuns(size_t size, uint32_t) {
    std::vector<uint8_t> bytes(size);
    for (size_t at = 0, slot = 0; at + 4 <= size; at += 4, ++slot)
        if (slot % 13 != 0)
            PutFreeFormatHeader(bytes, at, 0);
    return bytes;
}

// Random bytes with a free-format header of the kind (of a random kind each when below 0) every 8 to 64
// bytes: junk dense with headers, such as may stand before a real stream.
inline std::vector<uint8_t> DenseFreeFormatJunk(size_t size, uint32_t seed, int kind) {
    std::vector<uint8_t> bytes(size);
    std::mt19937 random(seed);
    for (uint8_t &b : bytes)
        b = static_cast<uint8_t>(random());
    for (size_t at = random() % 64; at + 4 <= size; at += 8 + random() % 57)
        PutFreeFormatHeader(bytes, at, kind >= 0 ? kind : static_cast<int>(random() % 54),
                            static_cast<int>(random() % 2));
    return bytes;
}

} // namespace test_support
