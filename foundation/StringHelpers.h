#pragma once
// Moving text between wide strings and the two narrow encodings (the ANSI code page, fixed to
// Windows-1252, and UTF-8), and the small wide-string helpers every layer shares.
//
// Source lengths count source units (bytes of narrow text, wchar_t units of wide text); -1 means
// "up to the terminating zero". An explicit length converts exactly that many units, and the result
// ends at the first zero unit among them, as the Windows conversion calls deliver it.
#include "foundation/Format.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The code pages the conversion cores know, numbered as on Windows.
enum class CodePageId : unsigned { Ansi = 0, Utf8 = 65001 };

// Conversion cores. Windows-1252 characters that have no byte become '?'; invalid UTF-8 becomes
// U+FFFD; a null source gives an empty text.
std::wstring MultiByteToWide(const char *source, std::ptrdiff_t length, CodePageId codePage);
std::string WideToMultiByte(const wchar_t *source, std::ptrdiff_t length, CodePageId codePage);

// Assigning conversions; the target may be the source's own string.
std::wstring &SetWideFromAnsi(std::wstring &target, const char *source, std::ptrdiff_t length = -1);
std::wstring &SetWideFromAnsi(std::wstring &target, std::string_view source);
std::wstring &SetWideFromUtf8(std::wstring &target, const char *source, std::ptrdiff_t length = -1);
std::wstring &SetWideFromUtf8(std::wstring &target, std::string_view source);
std::wstring &SetWideFromWide(std::wstring &target, const wchar_t *source, std::ptrdiff_t length = -1);
std::string &SetAnsiFromWide(std::string &target, const wchar_t *source, std::ptrdiff_t length = -1);
std::string &SetAnsiFromWide(std::string &target, std::wstring_view source);
std::string &SetUtf8FromWide(std::string &target, const wchar_t *source, std::ptrdiff_t length = -1);
std::string &SetUtf8FromWide(std::string &target, std::wstring_view source);

// The same operation as SetAnsiFromWide under its second name.
inline std::string &ConvertWideToAnsi(std::string &target, const wchar_t *source,
                                      std::ptrdiff_t length = -1) {
    return SetAnsiFromWide(target, source, length);
}
inline std::string &ConvertWideToAnsi(std::string &target, std::wstring_view source) {
    return SetAnsiFromWide(target, source);
}

// Characters [start, start + count) of a zero-terminated text, count cut to what remains; a start
// beyond the text throws std::out_of_range("invalid string position").
std::wstring CopySubstring(const wchar_t *text, std::size_t start, std::size_t count = std::wstring::npos);

template <class... A>
std::wstring &FormatWideString(std::wstring &target, std::wstring_view format, const A &...args) {
    target = Format(format, args...);
    return target;
}

template <class... A>
std::string &FormatNarrowString(std::string &target, std::string_view format, const A &...args) {
    target = FormatNarrow(format, args...);
    return target;
}

std::wstring IntToString(int value);
// The leading decimal number as the C runtime's _wtoi reads it: white space, one sign, digits; 0
// when there is none, INT_MIN/INT_MAX when it does not fit.
int ParseInt(std::wstring_view text);
// ParseInt of the text up to its first zero character.
int StringToInt(const std::wstring &text);

// Remove C-locale white space (space, \t, \n, \v, \f, \r) only; a no-break space stays.
std::wstring &TrimLeft(std::wstring &text);
std::wstring &TrimRight(std::wstring &text);

bool StartsWith(std::wstring_view text, std::wstring_view prefix);

// Each distinct text once, in the order of first occurrence, separated by separator.
std::wstring JoinUniqueStrings(const std::vector<std::wstring> &texts, std::wstring_view separator);

// One empty text that default arguments and "no value" answers may refer to.
const std::wstring &EmptyWideString();
