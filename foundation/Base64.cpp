/*
 * Converts bytes to Base64 text and back, three bytes to four characters of six bits each. Both
 * directions collect 24 bits in an integer, first byte highest, and treat a shorter last group
 * separately.
 */
#include "foundation/Base64.h"

namespace {

// The position of a character is its value, so the order must agree with SextetOf.
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int SextetOf(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

std::string Base64Encode(const std::uint8_t *bytes, std::size_t count) {
    std::string out;
    if (!bytes || count == 0)
        return out;
    // Rounds up to whole groups: 4 bytes need 8 characters.
    out.reserve((count + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= count; i += 3) {
        std::uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        out += kAlphabet[(group >> 6) & 63];
        out += kAlphabet[group & 63];
    }
    // One or two bytes remain; the missing bits are zero and "=" fills the group: "M" gives "TQ=="
    // and "Ma" gives "TWE=".
    if (std::size_t rest = count - i) {
        std::uint32_t group = bytes[i] << 16;
        if (rest == 2)
            group |= bytes[i + 1] << 8;
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        out += rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Stops at the first character outside the alphabet, a line break included, and returns what was
// decoded up to there without reporting an error. Padding is not required.
std::vector<std::uint8_t> Base64Decode(std::string_view text) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3 + 2);
    std::uint32_t group = 0;
    int filled = 0;
    for (char c : text) {
        int sextet = SextetOf(c); // "=" is outside the alphabet too, so it ends the text as well
        if (sextet < 0)
            break;
        group = (group << 6) | static_cast<std::uint32_t>(sextet);
        if (++filled == 4) {
            out.push_back(static_cast<std::uint8_t>(group >> 16));
            out.push_back(static_cast<std::uint8_t>(group >> 8));
            out.push_back(static_cast<std::uint8_t>(group));
            group = 0;
            filled = 0;
        }
    }
    // A single leftover character carries only 6 bits, less than a byte, and is dropped.
    if (filled >= 2) {
        // Moves the bits to where a full group would have them: the three characters "TWE" hold 18
        // bits and shift by 6, giving 4D and 61.
        group <<= 6 * (4 - filled);
        out.push_back(static_cast<std::uint8_t>(group >> 16));
        if (filled == 3)
            out.push_back(static_cast<std::uint8_t>(group >> 8));
    }
    return out;
}
