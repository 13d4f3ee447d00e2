/*
 * Converts text between wide strings and the two narrow encodings, and supplies the parsing,
 * trimming and joining helpers. The narrow-encoding setters all go through MultiByteToWide or
 * WideToMultiByte, which view the source by the length rule, convert it into a new string and cut
 * that at its first zero. The target is assigned only once that new string is complete, so it may
 * be the string the source points into.
 */
#include "foundation/StringHelpers.h"

#include "foundation/CodePage.h"

#include <climits>
#include <stdexcept>
#include <unordered_set>

namespace {

// Any negative length, not just -1, reads up to the terminator. A null source or length 0 gives an
// empty view before the pointer is read.
template <class Char> std::basic_string_view<Char> SourceView(const Char *source, std::ptrdiff_t length) {
    if (!source || length == 0)
        return {};
    if (length < 0)
        return std::basic_string_view<Char>(source);
    return std::basic_string_view<Char>(source, static_cast<std::size_t>(length));
}

// The Windows calls hand back every converted unit of an explicit length; callers then read the result
// as a zero-terminated text, so it ends at the first zero.
template <class S> S CutAtZero(S text) {
    // Five units holding ab, a zero and cd come back as ab alone.
    auto zero = text.find(typename S::value_type(0));
    if (zero != S::npos)
        text.resize(zero);
    return text;
}

// The range from tab to carriage return also covers line feed, vertical tab and form feed; the
// test does not depend on the current locale.
bool IsCSpace(wchar_t ch) {
    return ch == L' ' || (ch >= L'\t' && ch <= L'\r');
}

} // namespace

std::wstring MultiByteToWide(const char *source, std::ptrdiff_t length, CodePageId codePage) {
    auto text = SourceView(source, length);
    if (text.empty())
        return {};
    return CutAtZero(codePage == CodePageId::Utf8 ? codepage::FromUtf8(text) : codepage::FromAnsi(text));
}

std::string WideToMultiByte(const wchar_t *source, std::ptrdiff_t length, CodePageId codePage) {
    auto text = SourceView(source, length);
    if (text.empty())
        return {};
    return CutAtZero(codePage == CodePageId::Utf8 ? codepage::ToUtf8(text) : codepage::ToAnsi(text));
}

std::wstring &SetWideFromAnsi(std::wstring &target, const char *source, std::ptrdiff_t length) {
    target = MultiByteToWide(source, length, CodePageId::Ansi);
    return target;
}

std::wstring &SetWideFromAnsi(std::wstring &target, std::string_view source) {
    // The size is passed explicitly, so the view needs no terminator; an empty view passes length
    // 0 and clears the target.
    target = MultiByteToWide(source.data(), static_cast<std::ptrdiff_t>(source.size()), CodePageId::Ansi);
    return target;
}

std::wstring &SetWideFromUtf8(std::wstring &target, const char *source, std::ptrdiff_t length) {
    target = MultiByteToWide(source, length, CodePageId::Utf8);
    return target;
}

std::wstring &SetWideFromUtf8(std::wstring &target, std::string_view source) {
    target = MultiByteToWide(source.data(), static_cast<std::ptrdiff_t>(source.size()), CodePageId::Utf8);
    return target;
}

std::wstring &SetWideFromWide(std::wstring &target, const wchar_t *source, std::ptrdiff_t length) {
    std::wstring copy(SourceView(source, length)); // the source may live in the target
    target = CutAtZero(std::move(copy));
    return target;
}

std::string &SetAnsiFromWide(std::string &target, const wchar_t *source, std::ptrdiff_t length) {
    target = WideToMultiByte(source, length, CodePageId::Ansi);
    return target;
}

std::string &SetAnsiFromWide(std::string &target, std::wstring_view source) {
    target = WideToMultiByte(source.data(), static_cast<std::ptrdiff_t>(source.size()), CodePageId::Ansi);
    return target;
}

std::string &SetUtf8FromWide(std::string &target, const wchar_t *source, std::ptrdiff_t length) {
    target = WideToMultiByte(source, length, CodePageId::Utf8);
    return target;
}

std::string &SetUtf8FromWide(std::string &target, std::wstring_view source) {
    target = WideToMultiByte(source.data(), static_cast<std::ptrdiff_t>(source.size()), CodePageId::Utf8);
    return target;
}

// A null text counts as empty, so start 0 gives an empty result and start 1 throws. A start equal
// to the length is still allowed; abc from 1 with count 5 gives bc.
std::wstring CopySubstring(const wchar_t *text, std::size_t start, std::size_t count) {
    std::wstring_view view = text ? std::wstring_view(text) : std::wstring_view();
    if (start > view.size())
        throw std::out_of_range("invalid string position");
    return std::wstring(view.substr(start, count));
}

std::wstring IntToString(int value) {
    return Format(L"%d", value);
}

int ParseInt(std::wstring_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsCSpace(text[i]))
        ++i;
    // Only one sign is taken: for +-5 the digit loop stops at the minus and the result is 0.
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
        negative = text[i++] == L'-';
    // Accumulate as a negative number so that INT_MIN itself fits.
    long long value = 0;
    // Once the value has fallen below INT_MIN, further digits are passed over without being added,
    // so the long long cannot overflow however many follow.
    bool overflow = false;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        if (!overflow) {
            value = value * 10 - (text[i] - L'0');
            overflow = value < INT_MIN;
        }
    }
    if (negative)
        return overflow ? INT_MIN : static_cast<int>(value);
    // For 2147483648 the value is -2147483648, which still fits with a minus sign but lies below
    // -INT_MAX without one, so the result is INT_MAX.
    return overflow || value < -INT_MAX ? INT_MAX : static_cast<int>(-value);
}

int StringToInt(const std::wstring &text) {
    return ParseInt(std::wstring_view(text.c_str()));
}

std::wstring &TrimLeft(std::wstring &text) {
    std::size_t i = 0;
    while (i < text.size() && IsCSpace(text[i]))
        ++i;
    text.erase(0, i);
    return text;
}

std::wstring &TrimRight(std::wstring &text) {
    std::size_t n = text.size();
    while (n > 0 && IsCSpace(text[n - 1]))
        --n;
    text.resize(n);
    return text;
}

bool StartsWith(std::wstring_view text, std::wstring_view prefix) {
    // substr cuts the count to what is there, so a text shorter than the prefix compares unequal
    // instead of throwing.
    return text.substr(0, prefix.size()) == prefix;
}

std::wstring JoinUniqueStrings(const std::vector<std::wstring> &texts, std::wstring_view separator) {
    std::wstring joined;
    // The set holds views into the strings of texts, which stay unchanged while it lives.
    std::unordered_set<std::wstring_view> seen;
    for (const auto &text : texts) {
        if (!seen.insert(text).second)
            continue;
        // The number of texts seen decides, not whether joined is empty, so an empty first text
        // still counts: an empty text and a, joined by a comma, give ",a".
        if (seen.size() > 1)
            joined += separator;
        joined += text;
    }
    return joined;
}

const std::wstring &EmptyWideString() {
    static const std::wstring empty;
    return empty;
}
