/*
 * Checks how a command-line template for an external encoder turns into an argument list. The
 * split into words is tested alone first; the later tests run Build, which puts the program in
 * front and fills placeholders such as %A and %OUT from a Values record. Their expected lists hold
 * because the template is cut into arguments before values go in, so a blank or percent sign
 * inside a value cannot start a new argument or placeholder.
 */
#include "audio/codecs/EncoderCommandLine.h"

#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::wstring>;

// Quotes group text and vanish from the result, even in the middle of a word: "a b"c becomes the
// one argument a bc. A pair with nothing inside still counts, so x "" y gives three arguments.
TEST(EncoderCommandLineTest, SplitSeparatesOnBlanksAndGroupsQuotes) {
    struct Case {
        const wchar_t *text;
        Args expected;
    } cases[] = {
        {L"", {}},
        {L"   ", {}},
        {L"-h %IN %OUT", {L"-h", L"%IN", L"%OUT"}},
        {L"  -b 160\t--track %N  -o %OUT\n%IN ", {L"-b", L"160", L"--track", L"%N", L"-o", L"%OUT", L"%IN"}},
        {L"-o \"%OUT\" \"a b\"c", {L"-o", L"%OUT", L"a bc"}},
        {L"x \"\" y", {L"x", L"", L"y"}},
        {L"--x=\"1 2\"", {L"--x=1 2"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EncoderCommandLine::Split(c.text), c.expected) << c.text;
}

EncoderCommandLine::Values SampleValues() {
    EncoderCommandLine::Values v;
    v.artist = L"The \"Band\"";
    v.album = L"Album";
    v.title = L"Title";
    v.genre = L"Jazz";
    v.trackNumber = 7;
    v.inputPath = L"/music/out/01.flac.tmp.wav";
    v.outputPath = L"/music/out/01.flac";
    return v;
}

TEST(EncoderCommandLineTest, TagOptionsGoBeforeTheTemplatesFirstTagOption) {
    EncoderCommandLine::Values v = SampleValues();
    v.tagAssignments = {L"A=\"one\"", L"B=\"two words\""};
    Args args = EncoderCommandLine::Build(
        L"/usr/bin/flac",
        L"-f -o %OUT -T TITLE=%T -T ALBUM=%L -T ARTIST=%A -T GENRE=%G -T TRACKNUMBER=%N %IN", v);
    // Both assignments get a -T of their own and go in, in the order given, just before the
    // template's first -T. Their quotes are gone, yet B=two words is still one argument.
    Args expected = {L"/usr/bin/flac",
                     L"-f",
                     L"-o",
                     L"/music/out/01.flac",
                     L"-T",
                     L"A=one",
                     L"-T",
                     L"B=two words",
                     L"-T",
                     L"TITLE=Title",
                     L"-T",
                     L"ALBUM=Album",
                     L"-T",
                     L"ARTIST=The 'Band'",
                     L"-T",
                     L"GENRE=Jazz",
                     L"-T",
                     L"TRACKNUMBER=7",
                     L"/music/out/01.flac.tmp.wav"};
    EXPECT_EQ(args, expected);
}

TEST(EncoderCommandLineTest, TemplateWithoutTagOptionGetsNoTags) {
    EncoderCommandLine::Values v = SampleValues();
    v.tagAssignments = {L"A=\"one\""};
    // Without a -T in the template there is no place to insert at, so the list is just the program
    // and the three template arguments.
    EXPECT_EQ(EncoderCommandLine::Build(L"wavpack", L"-h %IN %OUT", v),
              (Args{L"wavpack", L"-h", L"/music/out/01.flac.tmp.wav", L"/music/out/01.flac"}));
    // "-t" is not "-T".
    EXPECT_EQ(EncoderCommandLine::Build(L"oggenc", L"-t %T %IN", v).size(), 4u);
}

TEST(EncoderCommandLineTest, ValuesStayInTheirArgumentAndAreNeverSearchedAgain) {
    struct Case {
        const wchar_t *name;
        std::wstring artist;
        const wchar_t *templateText;
        Args expected;
    } cases[] = {
        {L"placeholder in a value", L"%OUT", L"--ta %A -o %OUT", {L"p", L"--ta", L"%OUT", L"-o", L"/o.mp3"}},
        {L"trailing backslash", L"AC\\DC\\", L"--ta %A %IN", {L"p", L"--ta", L"AC\\DC\\", L"/i.wav"}},
        {L"quote becomes apostrophe", L"a\"b", L"--ta=%A", {L"p", L"--ta=a'b"}},
        {L"shell syntax is just text",
         L"x; $(touch y) `id` | z\nw",
         L"-a %A",
         {L"p", L"-a", L"x; $(touch y) `id` | z\nw"}},
        {L"empty value keeps its argument", L"", L"--ta %A --tn %N", {L"p", L"--ta", L"", L"--tn", L"3"}},
        {L"several in one argument", L"A", L"%A-%N-%A%%X%", {L"p", L"A-3-A%%X%"}},
        {L"lower case is no placeholder", L"A", L"%a %in %out", {L"p", L"%a", L"%in", L"%out"}},
    };
    // In %A-%N-%A%%X% the three known placeholders are replaced and %%X% stays as written: a
    // doubled percent sign is no escape.
    for (const Case &c : cases) {
        EncoderCommandLine::Values v;
        v.artist = c.artist;
        v.trackNumber = 3;
        v.inputPath = L"/i.wav";
        v.outputPath = L"/o.mp3";
        EXPECT_EQ(EncoderCommandLine::Build(L"p", c.templateText, v), c.expected) << c.name;
    }
}

TEST(EncoderCommandLineTest, PathsGoInAsTheyAre) {
    EncoderCommandLine::Values v;
    // Unlike the artist a"b above, a path keeps its double quotes, since a changed character would
    // name another file.
    v.inputPath = L"/tmp/a \"b\".wav";
    v.outputPath = L"/tmp/c d.ogg";
    EXPECT_EQ(EncoderCommandLine::Build(L"p", L"%IN -o %OUT", v),
              (Args{L"p", L"/tmp/a \"b\".wav", L"-o", L"/tmp/c d.ogg"}));
}

} // namespace
