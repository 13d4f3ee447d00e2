/*
 * Checks the printf-style formatters, Format for wide text and FormatNarrow for narrow text, by
 * comparing finished strings. An argument that does not fit its directive gives a marker, and a
 * missing one gives nothing.
 */
#include "foundation/Format.h"

#include <gtest/gtest.h>

TEST(Format, WideDirectives) {
    // A plain %d keeps the low 32 bits: 5000000000 - 4294967296 = 705032704, while %I64d prints
    // the whole value.
    struct Case {
        std::wstring got, want;
    } cases[] = {
        {Format(L"Failed to open %s.", std::wstring(L"a.wav")), L"Failed to open a.wav."},
        {Format(L"%S", "narrow\xe9"), L"narrow\u00e9"},
        {Format(L"%hs|%ls|%ws", "n", L"w", L"x"), L"n|w|x"},
        {Format(L"%d %u %i", -5, 7u, 42), L"-5 7 42"},
        {Format(L"%02u:%02u.%03u", 3u, 7u, 45u), L"03:07.045"},
        {Format(L"%I64d", int64_t(5000000000)), L"5000000000"},
        {Format(L"%d", int64_t(5000000000)), L"705032704"},
        {Format(L"%.1f%%", 12.345), L"12.3%"},
        {Format(L"%c%C", L'\u00e9', 'A'), L"\u00e9A"},
        {Format(L"[%5s][%-5s][%.2s]", L"ab", L"ab", L"abcd"), L"[   ab][ab   ][ab]"},
        {Format(L"%*d|%-*d|", 4, 7, 3, 1), L"   7|1  |"},
        {Format(L"%x %X %08x", 255, 255u, 0xbeefu), L"ff FF 0000beef"},
        {Format(L"%d", L"text"), L"<?>"},
        {Format(L"%s and %s", L"one"), L"one and "},
        {Format(L"100%"), L"100"},
        {Format(L"%s", std::wstring(L"50%s")), L"50%s"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST(Format, NarrowDirectives) {
    EXPECT_EQ(FormatNarrow("%d", -3), "-3");
    EXPECT_EQ(FormatNarrow("%s/%s", "a", std::string("b")), "a/b");
    EXPECT_EQ(FormatNarrow("%S", L"\u00e9"), "\xc3\xa9"); // wide text leaves as UTF-8
    // The double nearest to 1.005 lies slightly below it, so two decimals give 1.00, not 1.01.
    EXPECT_EQ(FormatNarrow("v=%.2f;%5d", 1.005, 12), "v=1.00;   12");
}
