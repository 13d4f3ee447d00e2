/*
 * Converts text between wide strings and Windows-1252, UTF-8 and UTF-16, one character at a time
 * and with no state kept between calls. The whole-string functions don't fail: on the way to
 * Windows-1252 a character without a byte turns into '?', and malformed UTF-8 or unpaired UTF-16
 * input turns into U+FFFD. WideToAnsi alone reports a miss, and ToAnsi acts on that. One wchar_t
 * stands for a whole code point here, so text beyond U+FFFF relies on a 32-bit wchar_t.
 */
#include "foundation/CodePage.h"

namespace codepage {
namespace {

// 0x80..0x9F of Windows-1252; the bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D stay C1 controls.
constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr wchar_t kReplacement = 0xFFFD;

} // namespace

// Outside 0x80..0x9F the byte value is itself the character code, so the table is needed for that
// range alone; 0x80 gives kHigh[0], U+20AC.
wchar_t AnsiToWide(unsigned char byte) {
    if (byte >= 0x80 && byte < 0xA0)
        return static_cast<wchar_t>(kHigh[byte - 0x80]);
    return static_cast<wchar_t>(byte);
}

// byte is written only when the result is true.
bool WideToAnsi(wchar_t ch, unsigned char &byte) {
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) {
        byte = static_cast<unsigned char>(ch);
        return true;
    }
    // U+0080..U+009F also come here, since the five C1 entries of the table must map back: U+0081
    // is found at index 1 and gives 0x81, while U+0080 has no entry and gives false.
    for (int i = 0; i < 32; ++i) {
        if (static_cast<wchar_t>(kHigh[i]) == ch) {
            byte = static_cast<unsigned char>(0x80 + i);
            return true;
        }
    }
    return false;
}

std::wstring FromAnsi(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (char c : text)
        out.push_back(AnsiToWide(static_cast<unsigned char>(c)));
    return out;
}

std::string ToAnsi(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t ch : text) {
        unsigned char b;
        out.push_back(WideToAnsi(ch, b) ? static_cast<char>(b) : '?');
    }
    return out;
}

std::wstring FromUtf8(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    const auto *s = reinterpret_cast<const unsigned char *>(text.data());
    size_t n = text.size(), i = 0;
    while (i < n) {
        unsigned c = s[i];
        if (c < 0x80) {
            out.push_back(static_cast<wchar_t>(c));
            ++i;
            continue;
        }
        int len;
        // lo and hi bound the next continuation byte. Some lead bytes narrow the range for the
        // byte right after them.
        unsigned cp, lo = 0x80, hi = 0xBF;
        // 0xC0 and 0xC1 could start nothing but overlong forms, so they fall to the last branch
        // with stray continuation bytes and 0xF5 upwards.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
            // After 0xE0 a second byte under 0xA0 would be an overlong form of a character below
            // U+0800.
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F; // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
            // After 0xF0 the raised lower bound shuts out overlong forms; after 0xF4 the lowered
            // upper bound stops at U+10FFFF.
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        } else {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        size_t j = i + 1;
        int k = 1;
        for (; k < len && j < n; ++k, ++j) {
            unsigned b = s[j];
            if (b < lo || b > hi)
                break;
            // The narrowed range holds for the second byte only.
            lo = 0x80;
            hi = 0xBF;
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            cp = (cp << 6) | (b & 0x3F);
        }
        if (k == len) {
            out.push_back(static_cast<wchar_t>(cp));
        } else {
            out.push_back(kReplacement);
        }
        // j stands on the first byte that did not fit, which is read again as a possible start: E2
        // 82 41 gives U+FFFD and then 'A'. It is at least i + 1, so the loop advances.
        i = j;
    }
    return out;
}

std::string ToUtf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        // Going through the unsigned type turns a negative wchar_t into a huge value, which the
        // range check below then replaces.
        auto cp = static_cast<unsigned long>(static_cast<std::make_unsigned_t<wchar_t>>(wc));
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            cp = kReplacement;
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            // U+00E9 becomes C3 A9: the upper bits 3 go into the lead byte, the lower six, 0x29,
            // into the second.
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::u16string ToUtf16(std::wstring_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        auto cp = static_cast<unsigned long>(static_cast<std::make_unsigned_t<wchar_t>>(wc));
        // Surrogate values are not replaced here, unlike in ToUtf8; they pass through as single
        // units.
        if (cp > 0x10FFFF)
            cp = kReplacement;
        if (cp >= 0x10000) {
            // The 20 bits left after the subtraction are split in halves: U+1F600 leaves 0xF600,
            // which gives D83D DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::wstring FromUtf16(std::u16string_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t u = text[i];
        // The length is tested before text[i + 1] is read, so a high surrogate at the end falls to
        // the next branch.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            out.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00)));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            out.push_back(kReplacement);
        } else {
            out.push_back(static_cast<wchar_t>(u));
        }
    }
    return out;
}

// Mirrors ToUtf16, where an out-of-range value becomes one U+FFFD unit, so the result equals
// ToUtf16(text).size() without building the string.
size_t Utf16Length(std::wstring_view text) {
    size_t n = 0;
    for (wchar_t wc : text)
        n += static_cast<unsigned long>(wc) >= 0x10000 && static_cast<unsigned long>(wc) <= 0x10FFFF ? 2 : 1;
    return n;
}

} // namespace codepage
