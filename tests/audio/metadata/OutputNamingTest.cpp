/*
 * Checks the path from a naming rule to a file path in three stages. MakeNamingPattern turns plain
 * words such as TITLE into % tokens, ExpandNamingPattern puts album, track, number, format and
 * input values in their place, and BuildOutputPath joins the result to a folder and an extension.
 * Values are cleaned while they are expanded, and components are cleaned again when the path is
 * built, so the tests feed dots, slashes and control characters in at both stages. Expected
 * results are literal strings in tables, and the fixture shares one album and one track between
 * the expansions of a test.
 */
#include "audio/metadata/OutputNaming.h"

#include "audio/codecs/AudioFileType.h"
#include "audio/metadata/AlbumInfo.h"
#include "foundation/CodePage.h"
#include "records/CTrackArray.h"
#include "records/Track.h"

#include <gtest/gtest.h>

namespace {

// One row of the rule tables: the text given to MakeNamingPattern and the result expected when its
// second argument is true. With false, the expected result is the rule itself.
struct PatternCase {
    const wchar_t *rule;
    const wchar_t *pattern;
};

TEST(OutputNamingTest, BuiltInRulesBecomeTokenPatterns) {
    const PatternCase cases[] = {
        {L"INPUTcor#", L"%inputcor#"},
        {L"ALBUM#", L"%album#"},
        {L"# - TITLE", L"# - %title"},
        {L"TITLE", L"%title"},
        {L"ALBUM\\# - TITLE", L"%album\\# - %title"},
        {L"ALBUM\\TITLE", L"%album\\%title"},
        {L"FORMAT\\# - TITLE", L"%format\\# - %title"},
        {L"FORMAT\\#. TITLE", L"%format\\#. %title"},
        {L"FORMAT\\DISC#. TITLE", L"%format\\%disc#. %title"},
        {L"FORMAT\\DISC# - TITLE", L"%format\\%disc# - %title"},
        {L"FORMAT\\TITLE", L"%format\\%title"},
        {L"FORMAT\\CDDISC\\# - TITLE", L"%format\\CD%disc\\# - %title"},
        {L"FORMAT\\CDDISC\\#. TITLE", L"%format\\CD%disc\\#. %title"},
        {L"FORMAT\\CDDISC\\TITLE", L"%format\\CD%disc\\%title"},
    };
    const auto &rules = NamingTemplates();
    // Rows are matched to the built-in rules by index, so a rule added, removed or moved in
    // NamingTemplates needs the same change in the table. The assertion ends the test on a size
    // mismatch, before the loop could read past the array.
    ASSERT_EQ(rules.size(), std::size(cases));
    for (size_t i = 0; i < rules.size(); ++i) {
        EXPECT_EQ(rules[i], cases[i].rule);
        EXPECT_EQ(MakeNamingPattern(rules[i], true), cases[i].pattern) << i;
        // With false the words stay as they are, so the text comes back unchanged.
        EXPECT_EQ(MakeNamingPattern(rules[i], false), cases[i].rule) << i;
    }
}

TEST(OutputNamingTest, PlainWordForms) {
    // Each row starts from text that need not be a built-in rule. Unlike expansion, which fills
    // the first occurrence of a token, the conversion replaces repeated words: "titletitle" gives
    // two tokens.
    const PatternCase cases[] = {
        // Lower, upper and capitalised forms; other mixtures stay.
        {L"album Album ALBUM aLbum", L"%album %album %album aLbum"},
        {L"Artist - genre (Input)", L"%artist - %genre (%input)"},
        // A word whose token is already there is left alone.
        {L"%title Title", L"%title Title"},
        {L"Title %album album", L"%title %album album"},
        // Tokens inserted for one word are not taken apart by later words.
        {L"titletitle", L"%title%title"},
        {L"Format disc", L"%format %disc"},
        {L"", L""},
    };
    for (const PatternCase &c : cases)
        EXPECT_EQ(MakeNamingPattern(c.rule, true), c.pattern) << codepage::ToUtf8(c.rule);
}

// Holds the values an expansion draws on. A test sets just the fields it needs; the others stay at
// their defaults, which expand to texts such as "Unknown Title".
class ExpandTest : public ::testing::Test {
protected:
    // The defaults are why expected names below contain "07", "FLAC" and "side-a" without the test
    // passing them.
    std::wstring Expand(const std::wstring &pattern, int number = 7, int type = AudioFileFlac,
                        const std::wstring &input = L"side-a") {
        return ExpandNamingPattern(pattern, album, number, track, type, input);
    }

    // Must be declared before album, which is constructed from it; members are initialised in
    // declaration order.
    CTrackArray owner;
    AlbumInfo album{owner};
    Track track;
};

TEST_F(ExpandTest, EveryToken) {
    // The outer blanks are trimmed and the slash becomes a dash, since a slash left in would split
    // the name into two folders.
    album.albumTitle = L"  Live / Unplugged  ";
    album.genre = L"Jazz";
    album.discNumber = L"2";
    album.discCount = 2;
    track.title = L"Blue: Monk";
    track.artist = L"Quartet";
    struct Case {
        const wchar_t *pattern;
        const wchar_t *name;
    } cases[] = {
        {L"%album\\# - %title", L"Live - Unplugged\\07 - Blue- Monk"},
        {L"%genre|%artist|%input|%disc|%format", L"Jazz|Quartet|side-a|2|FLAC"},
        {L"%format\\CD%disc\\#. %title", L"FLAC\\CD2\\07. Blue- Monk"},
        // Only the first occurrence of a token is replaced.
        {L"%title %title # #", L"Blue- Monk %title 07 #"},
        {L"no tokens", L"no tokens"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Expand(c.pattern), c.name) << codepage::ToUtf8(c.pattern);
}

TEST_F(ExpandTest, MissingValuesAndNumbers) {
    EXPECT_EQ(Expand(L"%album|%genre|%title|%artist"),
              L"Unknown Album|Unknown Genre|Unknown Title|Unknown Artist");
    // White space alone counts as empty.
    track.title = L" \t ";
    EXPECT_EQ(Expand(L"%title"), L"Unknown Title");
    // Zero means no number and expands to nothing. Others are padded to two characters, so 7 gives
    // "07", while 123 and -3 are already wide enough.
    EXPECT_EQ(Expand(L"#", 0), L"");
    EXPECT_EQ(Expand(L"#", 123), L"123");
    EXPECT_EQ(Expand(L"#", -3), L"-3");

    // The count sets the width: 11 or more discs pad the number to two digits, 10 or fewer do not.
    // The number is read from the leading digits, so "3/4" gives 3; empty, zero or non-numeric
    // text falls back to 1.
    struct DiscCase {
        const wchar_t *number;
        int count;
        const wchar_t *text;
    } discs[] = {{L"2", 12, L"02"}, {L"2", 2, L"2"},   {L"", 2, L"1"},  {L"", 11, L"01"},
                 {L"0", 1, L"1"},   {L"3/4", 4, L"3"}, {L"x", 10, L"1"}};
    for (const DiscCase &d : discs) {
        album.discNumber = d.number;
        album.discCount = d.count;
        EXPECT_EQ(Expand(L"%disc"), d.text) << codepage::ToUtf8(d.number) << " " << d.count;
    }

    // Types without a name of their own expand to UNKNOWN instead of an empty text.
    const std::pair<int, const wchar_t *> formats[] = {
        {AudioFileWave, L"WAV"},       {AudioFileApe, L"APE"}, {AudioFileOgg, L"OGG"},
        {AudioFileFlac, L"FLAC"},      {AudioFileMp3, L"MP3"}, {AudioFileExternal, L"UNKNOWN"},
        {AudioFileUnknown, L"UNKNOWN"}};
    for (const auto &[type, name] : formats)
        EXPECT_EQ(Expand(L"%format", 1, type), name);
}

// Track number 0 has no value: the separators that only it needed go with it, so no name starts with
// a separator or holds a doubled one.
TEST_F(ExpandTest, EmptyNumberLeavesNoDoubledSeparators) {
    track.title = L"Song";
    album.albumTitle = L"Album";
    album.discNumber = L"1";
    struct Case {
        const wchar_t *rule;
        const wchar_t *name;
    } cases[] = {
        {L"INPUTcor#", L"side-acor"},
        {L"ALBUM#", L"Album"},
        {L"# - TITLE", L"Song"},
        {L"ALBUM\\# - TITLE", L"Album\\Song"},
        {L"FORMAT\\#. TITLE", L"FLAC\\Song"},
        {L"FORMAT\\DISC#. TITLE", L"FLAC\\1. Song"},
        {L"FORMAT\\DISC# - TITLE", L"FLAC\\1 - Song"},
        {L"TITLE - #", L"Song"},
        {L"ALBUM - # - TITLE", L"Album - Song"},
        {L"ALBUM\\#", L"Album\\"},
    };
    // The 0 is the track number. "ALBUM\\#" keeps its trailing backslash here; BuildOutputPath
    // drops the empty last component later.
    for (const Case &c : cases)
        EXPECT_EQ(Expand(MakeNamingPattern(c.rule, true), 0), c.name) << codepage::ToUtf8(c.rule);
    // A number keeps every separator.
    EXPECT_EQ(Expand(MakeNamingPattern(L"ALBUM - # - TITLE", true), 3), L"Album - 03 - Song");
}

// A value that starts with a dot would make a hidden file: leading dots are dropped.
TEST_F(ExpandTest, LeadingDotsAreDropped) {
    // Blanks uncovered by dropping a dot go too, so " . spaced" becomes "spaced". Dots inside or
    // at the end of a value stay.
    const struct {
        const wchar_t *title;
        const wchar_t *name;
    } cases[] = {
        {L".hidden", L"x\\hidden"},
        {L"...and more", L"x\\and more"},
        {L" . spaced", L"x\\spaced"},
        {L"not.leading.", L"x\\not.leading."},
    };
    for (const auto &c : cases) {
        track.title = c.title;
        EXPECT_EQ(Expand(L"x\\%title"), c.name) << codepage::ToUtf8(c.title);
    }
    EXPECT_EQ(Expand(L"%input", 1, AudioFileWave, L".profile"), L"profile");
    album.albumTitle = L".config";
    track.title = L".x";
    // Repeats the check on a finished path, where each backslash has become a slash and a hidden
    // folder or file would show up as "/.".
    const std::wstring path = BuildOutputPath(L"/out", Expand(L"%album\\%title"), L".flac");
    EXPECT_EQ(path.find(L"/."), std::wstring::npos) << codepage::ToUtf8(path);
}

TEST_F(ExpandTest, HostileValuesStayInOneComponent) {
    // A value made of dots alone is not emptied: each dot becomes a dash, so ".." gives "--". In
    // "../../etc/passwd" the slashes turn into dashes and the leading dots are dropped, which
    // leaves "-..-etc-passwd".
    struct Case {
        const wchar_t *title;
        const wchar_t *name;
    } cases[] = {
        {L"..", L"x\\--"},
        {L".", L"x\\-"},
        {L"...", L"x\\---"},
        {L"../../etc/passwd", L"x\\-..-etc-passwd"},
        {L"a/b\\c", L"x\\a-b-c"},
        {L"tab\there\nnew\x7f\x85line", L"x\\tab-here-new--line"},
        {L"nul\0byte", L"x\\nul"},
        {L"<>:\"|*?", L"x\\-------"},
        // A value is never searched for tokens: its "#" and "%album" stay as they are.
        {L"Love Potion #9 %album", L"x\\Love Potion #9 %album"},
    };
    for (const Case &c : cases) {
        // Assigning from a pointer stops at the first null character, so the "nul\0byte" row tests
        // just "nul".
        track.title = c.title;
        EXPECT_EQ(Expand(L"x\\%title"), c.name) << codepage::ToUtf8(c.title);
    }
    // The explicit length of 8 keeps the embedded null in the title, which is then replaced by a
    // dash like other control characters.
    track.title = std::wstring(L"nul\0byte", 8);
    EXPECT_EQ(Expand(L"%title"), L"nul-byte");

    // The input name is cleaned too.
    EXPECT_EQ(Expand(L"%input", 1, AudioFileWave, L"../secret"), L"-secret");
    EXPECT_EQ(Expand(L"%input", 1, AudioFileWave, L".."), L"--");

    // The number still goes where the rule puts it, however the title reads.
    track.title = L"Symphony #5";
    EXPECT_EQ(Expand(L"%title - #", 3), L"Symphony #5 - 03");
}

TEST_F(ExpandTest, LongValuesAreCutToWholeCharacters) {
    // The limit is 255 bytes of UTF-8, not 255 characters, and a cut never splits a character.
    track.title = std::wstring(300, L'a');
    EXPECT_EQ(Expand(L"%title"), std::wstring(255, L'a'));
    // Two-byte characters: 127 of them fit in 255 bytes.
    track.title = std::wstring(200, L'\u00e9');
    EXPECT_EQ(Expand(L"%title"), std::wstring(127, L'\u00e9'));
    // Characters beyond the BMP take four bytes.
    track.title = std::wstring(100, L'\U0001F3B5');
    // 63 characters take 252 bytes and a 64th would need 256. The size counts wchar_t units, so 63
    // relies on a 32-bit wchar_t.
    EXPECT_EQ(Expand(L"%title").size(), 63u);
}

TEST(OutputNamingTest, CleanFileNameText) {
    EXPECT_EQ(CleanFileNameText(L"  a:b  ", L'-'), L"a-b");
    EXPECT_EQ(CleanFileNameText(L"a?b", L'_'), L"a_b");
    EXPECT_EQ(CleanFileNameText(L"", L'-'), L"");
    // The second argument also stands in for the dots of a dots-only text. Trimming comes first,
    // so " .. " is treated as "..".
    EXPECT_EQ(CleanFileNameText(L"..", L'_'), L"__");
    EXPECT_EQ(CleanFileNameText(L" .. ", L'-'), L"--");
    // A no-break space is not white space to the trim.
    EXPECT_EQ(CleanFileNameText(L"\u00a0x", L'-'), L"\u00a0x");
}

TEST(OutputNamingTest, OutputPathStaysBelowTheFolder) {
    // Both kinds of slash separate components. Empty and "." components vanish, ".." becomes "--",
    // so no component can climb out of the folder. An empty name leaves the extension alone as the
    // file name.
    struct Case {
        const wchar_t *name;
        const wchar_t *path;
    } cases[] = {
        {L"Album\\07 - Title", L"/out/Album/07 - Title.flac"},
        {L"FLAC/CD2/01", L"/out/FLAC/CD2/01.flac"},
        {L"..\\..\\x", L"/out/--/--/x.flac"},
        {L"\\\\a\\.\\b\\", L"/out/a/b.flac"},
        {L"a\tb", L"/out/a-b.flac"},
        {L"", L"/out/.flac"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BuildOutputPath(L"/out", c.name, L".flac"), c.path) << codepage::ToUtf8(c.name);

    // Each folder holds at most 255 bytes; the file name with its extension leaves room for the
    // longest working name made from it ("~~~" + ".part-xxxxxxxx" + ".tmp.wav"), cut at a character.
    const std::wstring longName = std::wstring(300, L'f') + L"\\" + std::wstring(300, L'n');
    const std::wstring path = BuildOutputPath(L"/out", longName, L".flac");
    // The working suffixes take 3 + 14 + 8 = 25 bytes, leaving 230 of 255. The extension uses 5 of
    // those, so 225 remain for the name.
    EXPECT_EQ(path, L"/out/" + std::wstring(255, L'f') + L"/" + std::wstring(225, L'n') + L".flac");
    const std::wstring wide = BuildOutputPath(L"/out", std::wstring(300, L'\u6771'), L".flac");
    EXPECT_EQ(wide, L"/out/" + std::wstring(75, L'\u6771') + L".flac"); // 3 bytes each: 225 of 230
}

TEST_F(ExpandTest, ExpandedRulesMakeSafePaths) {
    album.albumTitle = L"..";
    track.title = L"../../../tmp/evil";
    // Runs every built-in rule with values that try to leave the folder, so a new rule is covered
    // without a new row here.
    for (const std::wstring &rule : NamingTemplates()) {
        const std::wstring name = Expand(MakeNamingPattern(rule, true), 1, AudioFileWave, L"../in");
        const std::wstring path = BuildOutputPath(L"/out", name, L".wav");
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        EXPECT_EQ(path.rfind(L"/out/", 0), 0u);
        EXPECT_EQ(path.find(L"/../"), std::wstring::npos) << codepage::ToUtf8(path);
        EXPECT_EQ(path.find(L"/./"), std::wstring::npos) << codepage::ToUtf8(path);
    }
}

} // namespace
