/*
 * Checks the conversions between wide strings and UTF-8 or Windows-1252 bytes, and the helpers for
 * formatting, integers, trimming, prefixes and joining. Many tests walk a table of cases and
 * compare exact results; the conversion loops preset their targets to an old text so that
 * leftovers show. For the converters a length of -1 means up to the terminating zero and another
 * length limits how many units are read. In both cases the result ends at the first zero.
 */
#include "foundation/StringHelpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>

namespace {

// The length is signed to leave room for -1; 0 is a real length and gives an empty text.
struct ToWideCase {
    const char *source;
    std::ptrdiff_t length;
    std::wstring want;
};

struct ToNarrowCase {
    const wchar_t *source;
    std::ptrdiff_t length;
    std::string want;
};

} // namespace

// The number of replacements follows how far a sequence was valid. E2 82 is a proper start, so
// cutting it short costs one U+FFFD. A0 may not follow ED, so each of the three bytes in ED A0 80
// is replaced on its own.
TEST(StringHelpers, Utf8ToWide) {
    // A hex escape takes in all hex digits after it, so "\xFFb" would be one value; that is why
    // such literals are split in two.
    const ToWideCase cases[] = {
        {"abc", -1, L"abc"},
        {"", -1, L""},
        {nullptr, -1, L""},
        {"abc", 0, L""},
        {"h\xC3\xA9llo", -1, L"h\u00E9llo"},
        {"\xF0\x9F\x8E\xB5", -1, L"\U0001F3B5"},
        {"a\xFF"
         "b",
         -1, L"a\uFFFDb"},                           // a byte that never occurs in UTF-8
        {"\xE2\x82x", -1, L"\uFFFDx"},               // a sequence cut short: one replacement
        {"\xC0\xAF", -1, L"\uFFFD\uFFFD"},           // overlong form
        {"\xED\xA0\x80", -1, L"\uFFFD\uFFFD\uFFFD"}, // an encoded surrogate
        {"\x80", -1, L"\uFFFD"},                     // a lone continuation byte
        {"abcdef", 3, L"abc"},                       // explicit length: exactly that many bytes
        {"h\xC3\xA9", 2, L"h\uFFFD"},                // ... even when it splits a character
        {"ab\0cd", 5, L"ab"},                        // the result ends at the first zero
        {"ab\0cd", -1, L"ab"},
    };
    for (const auto &c : cases) {
        std::wstring got = L"old";
        SetWideFromUtf8(got, c.source, c.length);
        EXPECT_EQ(got, c.want) << (c.source ? c.source : "(null)") << " length " << c.length;
        // The function that returns its result must agree with the one that fills a target.
        EXPECT_EQ(MultiByteToWide(c.source, c.length, CodePageId::Utf8), c.want);
    }
    std::wstring fromString;
    EXPECT_EQ(SetWideFromUtf8(fromString, std::string("x\xC3\xA9y")), L"x\u00E9y");
}

// 0x80 to 0x9F is where Windows-1252 differs from Latin-1: 0x80 becomes U+20AC, while E9 and FF
// keep their numbers. A null source gives an empty text even with a length of 4.
TEST(StringHelpers, AnsiToWide) {
    const ToWideCase cases[] = {
        {"plain", -1, L"plain"},
        {"\x80\x99\xE9\xFF", -1, L"\u20AC\u2122\u00E9\u00FF"},
        {"\x81\x8D\x8F\x90\x9D", -1, L"\u0081\u008D\u008F\u0090\u009D"}, // unassigned: C1 controls
        {"abc", 2, L"ab"},                                               // exactly that many bytes
        {"a\0b", 3, L"a"},
        {"", -1, L""},
        {nullptr, 4, L""},
    };
    for (const auto &c : cases) {
        std::wstring got = L"old";
        SetWideFromAnsi(got, c.source, c.length);
        EXPECT_EQ(got, c.want) << "length " << c.length;
    }
    std::wstring fromString;
    EXPECT_EQ(SetWideFromAnsi(fromString, std::string("caf\xE9")), L"caf\u00E9");
}

TEST(StringHelpers, WideToAnsi) {
    const ToNarrowCase cases[] = {
        {L"plain", -1, "plain"},
        {L"\u20ACx\u00FF\u0178", -1, "\x80x\xFF\x9F"},
        {L"\u0100\u4E2D", -1, "??"}, // no Windows-1252 byte: "?"
        {L"\U0001F3B5", -1, "?"},
        {L"a\xD800"
         L"b",
         -1, "a?b"},
        {L"abcd", 2, "ab"},
        {L"a\0b", 3, "a"},
        {L"", -1, ""},
        {nullptr, -1, ""},
    };
    for (const auto &c : cases) {
        // Two targets, because two functions have to give the same result for each row.
        std::string got = "old", again = "old";
        SetAnsiFromWide(got, c.source, c.length);
        ConvertWideToAnsi(again, c.source, c.length);
        EXPECT_EQ(got, c.want) << "length " << c.length;
        EXPECT_EQ(again, c.want);
    }
    std::string fromString;
    EXPECT_EQ(SetAnsiFromWide(fromString, std::wstring(L"\u00E9t\u00E9")), "\xE9t\xE9");
}

TEST(StringHelpers, WideToUtf8) {
    const ToNarrowCase cases[] = {
        {L"plain", -1, "plain"},
        {L"\u00E9\u20AC\U0001F3B5", -1, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5"},
        {L"a\xD800", -1, "a\xEF\xBF\xBD"}, // a lone surrogate becomes U+FFFD
        {L"a\u00E9b", 2, "a\xC3\xA9"},
        {L"ab\0c", 4, "ab"},
        {L"", -1, ""},
        {L"xyz", 0, ""},
    };
    for (const auto &c : cases) {
        std::string got = "old";
        SetUtf8FromWide(got, c.source, c.length);
        EXPECT_EQ(got, c.want) << "length " << c.length;
        EXPECT_EQ(WideToMultiByte(c.source, c.length, CodePageId::Utf8), c.want);
    }
}

TEST(StringHelpers, WideCopyAndSelfAssignment) {
    std::wstring s = L"abc";
    // The source points into the target's own buffer, so the text must be read before the target
    // is cleared or resized. The next line does the same from the middle of the buffer.
    EXPECT_EQ(SetWideFromWide(s, s.c_str()), L"abc");
    EXPECT_EQ(SetWideFromWide(s, s.c_str() + 1, 1), L"b");
    std::wstring t;
    EXPECT_EQ(SetWideFromWide(t, L"a\0b", 3), L"a");
    EXPECT_EQ(SetWideFromWide(t, nullptr), L"");
    std::string n = "caf\xC3\xA9";
    std::wstring w;
    SetWideFromUtf8(w, n.c_str());
    SetUtf8FromWide(n, w.c_str());
    EXPECT_EQ(n, "caf\xC3\xA9");
}

// A start equal to the length is allowed and gives an empty text, while one past it throws. A
// count beyond the end is cut to what is left: start 3 with count 100 gives the last two
// characters.
TEST(StringHelpers, CopySubstring) {
    struct Case {
        size_t start, count;
        std::wstring want;
    } cases[] = {
        {1, 3, L"ell"}, {3, 100, L"lo"}, {0, 0, L""}, {5, 2, L""}, {0, std::wstring::npos, L"hello"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CopySubstring(L"hello", c.start, c.count), c.want) << c.start << "," << c.count;
    try {
        CopySubstring(L"hello", 6, 1);
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range &e) {
        EXPECT_STREQ(e.what(), "invalid string position");
    }
}

TEST(StringHelpers, FormattingIntoATarget) {
    std::wstring w = L"old";
    // Comparing addresses shows that the target itself is returned, not a copy.
    EXPECT_EQ(&FormatWideString(w, L"%s-%d %02u", L"a", 5, 7u), &w);
    EXPECT_EQ(w, L"a-5 07");
    std::string n = "old";
    EXPECT_EQ(&FormatNarrowString(n, "%d", -12), &n);
    EXPECT_EQ(n, "-12");
    FormatNarrowString(n, "");
    EXPECT_EQ(n, "");
}

// Parsing skips leading white space, takes an optional sign and digits, and stops at the first
// other character, so "0x10" gives 0. Values out of range are held at the nearest limit:
// 2147483648 becomes INT_MAX.
TEST(StringHelpers, IntegersAndText) {
    EXPECT_EQ(IntToString(0), L"0");
    EXPECT_EQ(IntToString(-42), L"-42");
    // The one int whose negation does not fit in an int, so a conversion that flips the sign first
    // would fail here.
    EXPECT_EQ(IntToString(INT_MIN), L"-2147483648");
    struct Case {
        const wchar_t *text;
        int want;
    } cases[] = {
        {L"42", 42},
        {L"  -17abc", -17},
        {L"+8", 8},
        {L"\t\n\v\f\r 5", 5},
        {L"abc", 0},
        {L"", 0},
        {L"- 5", 0},
        {L"\u00A05", 0}, // a no-break space is not C-locale white space
        {L"12 34", 12},
        {L"0x10", 0},
        {L"007", 7},
        {L"2147483647", INT_MAX},
        {L"2147483648", INT_MAX},
        {L"-2147483648", INT_MIN},
        {L"-99999999999999999999", INT_MIN},
        {L"99999999999999999999", INT_MAX},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ParseInt(c.text), c.want) << "ParseInt " << testing::PrintToString(std::wstring(c.text));
        EXPECT_EQ(StringToInt(c.text), c.want);
    }
    // The explicit length keeps the embedded zero in the string, and parsing still ends there. The
    // literal is split because "\034" would be read as a single octal escape.
    EXPECT_EQ(StringToInt(std::wstring(L"12\0"
                                       L"34",
                                       5)),
              12);
    // The zero comes before any digit, so the 5 behind it is not reached.
    EXPECT_EQ(StringToInt(std::wstring(L"\0"
                                       L"5",
                                       2)),
              0);
}

TEST(StringHelpers, Trimming) {
    struct Case {
        std::wstring text, left, right;
    } cases[] = {
        {L" \t\n\v\f\rabc \r\n", L"abc \r\n", L" \t\n\v\f\rabc"},
        {L"\u00A0abc\u00A0", L"\u00A0abc\u00A0", L"\u00A0abc\u00A0"}, // no-break space stays
        {L"abc\u3000", L"abc\u3000", L"abc\u3000"},
        {L"   ", L"", L""},
        {L"", L"", L""},
        {L"a b", L"a b", L"a b"},
    };
    for (const auto &c : cases) {
        // Trimming changes its argument in place, so each side gets its own copy.
        std::wstring l = c.text, r = c.text;
        EXPECT_EQ(&TrimLeft(l), &l);
        EXPECT_EQ(&TrimRight(r), &r);
        EXPECT_EQ(l, c.left);
        EXPECT_EQ(r, c.right);
    }
}

// An empty prefix fits any text, even an empty one; case matters.
TEST(StringHelpers, StartsWith) {
    struct Case {
        const wchar_t *text, *prefix;
        bool want;
    } cases[] = {
        {L"abc", L"ab", true},  {L"abc", L"", true},    {L"ab", L"abc", false},
        {L"Abc", L"ab", false}, {L"abc", L"abc", true}, {L"", L"", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StartsWith(c.text, c.prefix), c.want) << testing::PrintToString(std::wstring(c.text));
}

// The first occurrence decides the order. An empty text counts as an entry like others: two of
// them and "x" leave one empty entry, the separator and "x".
TEST(StringHelpers, JoinUniqueStrings) {
    struct Case {
        std::vector<std::wstring> texts;
        std::wstring separator, want;
    } cases[] = {
        {{L"a", L"b", L"a", L"c", L"b"}, L", ", L"a, b, c"},
        {{}, L", ", L""},
        {{L"x"}, L", ", L"x"},
        {{L"A", L"a", L"A"}, L"/", L"A/a"}, // case-sensitive
        {{L"Rock", L"Pop"}, L"", L"RockPop"},
        {{L"", L"", L"x"}, L"-", L"-x"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(JoinUniqueStrings(c.texts, c.separator), c.want);
}

TEST(StringHelpers, SharedEmptyText) {
    EXPECT_TRUE(EmptyWideString().empty());
    // The same address both times means one lasting object, not a temporary made per call.
    EXPECT_EQ(&EmptyWideString(), &EmptyWideString());
}
