#pragma once
// Conversions between wide text and the two narrow encodings the program meets:
// the "ANSI code page" (fixed to Windows-1252 so files written on Windows read the same)
// and UTF-8 (HTTP, JSON, FLAC paths, Vorbis comments).
#include <string>
#include <string_view>

namespace codepage {

// Windows-1252 byte to its character; the five unassigned bytes map to the C1 controls, as Windows does.
wchar_t AnsiToWide(unsigned char byte);
// Character to its Windows-1252 byte; false when it has none.
bool WideToAnsi(wchar_t ch, unsigned char &byte);

std::wstring FromAnsi(std::string_view text);
// Unmappable characters become '?'.
std::string ToAnsi(std::wstring_view text);

// Invalid sequences become U+FFFD, one for each maximal invalid subpart.
std::wstring FromUtf8(std::string_view text);
// Lone surrogates and values beyond U+10FFFF become U+FFFD.
std::string ToUtf8(std::wstring_view text);

// UTF-16 code units of a wide text (characters beyond the BMP take two).
std::u16string ToUtf16(std::wstring_view text);
// Unpaired surrogates become U+FFFD.
std::wstring FromUtf16(std::u16string_view text);
// Length of a text in UTF-16 units.
size_t Utf16Length(std::wstring_view text);

} // namespace codepage
