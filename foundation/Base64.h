#pragma once
// Base64 (RFC 4648 alphabet, "=" padding, no line breaks) for the binary settings values.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

std::string Base64Encode(const std::uint8_t *bytes, std::size_t count);
inline std::string Base64Encode(const std::vector<std::uint8_t> &bytes) {
    return Base64Encode(bytes.data(), bytes.size());
}

// Lenient, as the settings stores have always read it: decoding stops at the first "=" or at the first
// character outside the alphabet and ignores the rest; a trailing group of 2 or 3 characters gives 1 or 2
// bytes, a single trailing character nothing.
std::vector<std::uint8_t> Base64Decode(std::string_view text);
