#pragma once
// Little-endian (and the odd big-endian) integers put into and read from byte buffers.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace test_support {

// The low `size` bytes of value, lowest first.
inline void PutLe(std::vector<uint8_t> &out, uint64_t value, int size) {
    for (int i = 0; i < size; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
inline void PutLe16(std::vector<uint8_t> &out, uint32_t value) {
    PutLe(out, value, 2);
}
inline void PutLe32(std::vector<uint8_t> &out, uint32_t value) {
    PutLe(out, value, 4);
}
inline void PutBe32(std::vector<uint8_t> &out, uint32_t value) {
    for (int shift : {24, 16, 8, 0})
        out.push_back(static_cast<uint8_t>(value >> shift));
}
// A four-character code.
inline void PutTag(std::vector<uint8_t> &out, const char *tag) {
    out.insert(out.end(), tag, tag + 4);
}

inline uint32_t Le16(const std::vector<uint8_t> &bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8;
}
inline uint32_t Le32(const std::vector<uint8_t> &bytes, size_t at) {
    return Le16(bytes, at) | Le16(bytes, at + 2) << 16;
}

} // namespace test_support
