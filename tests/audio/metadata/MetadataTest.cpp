/*
 * Checks how a Metadata record takes in tag items and gives them out again. Known names go into
 * fields of the record or of its default track, pictures into the cover, and other texts into the
 * item list. FinishRead then fills gaps, so it has to follow the adding. BuildItems turns the
 * record and one track into items of a chosen scheme, while BuildTagAssignments makes name="value"
 * texts from the stored items.
 */
#include "audio/metadata/Metadata.h"
#include "records/CTrackArray.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace test_support;
using namespace metadata_test;

namespace {

using Pairs = std::vector<std::pair<std::string, std::wstring>>;

// Reduces items to name and text in their order, so that whole lists can be compared. A picture
// becomes a fixed mark; its bytes are not compared here.
Pairs ToPairs(const MetadataItemArray &items) {
    Pairs out;
    for (const MetadataItem &item : items)
        out.emplace_back(item.nativeId, item.blob ? L"<blob>" : item.text);
    return out;
}

// A record as a FLAC file would leave it: every field set, a picture, and a stored COPYRIGHT.
void Fill(Metadata &m) {
    m.albumTitle = L"Album";
    m.albumArtist = L"Band";
    m.discNumber = L"2";
    m.discName = L"Live";
    m.year = L"1969";
    m.genre = L"Jazz";
    m.comment = L"Side \"A\"";
    m.compilation = 1;
    Bytes png = MakePng(4, 4);
    m.cover.SetData(png.data(), static_cast<uint32_t>(png.size()));
    // Type 4 differs from the 3 that BuildItems writes, which lets the test see that the stored
    // type is not passed on.
    m.cover.pictureType = 4;
    m.AddTextItem(0, "COPYRIGHT", L"(c) 1969");
}

} // namespace

TEST(Metadata, KnownItemsBecomeFields) {
    CTrackArray owner;
    Metadata m(owner);
    m.AddTextItem(0, "albumartist", L"The Band");
    m.AddTextItem(0, "ARTIST", L"Singer");
    m.AddTextItem(0, "Title", L"Song");
    m.AddTextItem(0, "DISCSUBTITLE", L"Disc name");
    // Of "3/12" only the number before the slash is taken.
    m.AddTextItem(0, "TRACKNUMBER", L"3/12");
    m.AddTextItem(0, "COMPILATION", L"1");
    EXPECT_TRUE(m.items.empty());
    EXPECT_EQ(m.albumArtist, L"The Band");
    EXPECT_EQ(m.defaultTrack.artist, L"Singer");
    EXPECT_EQ(m.defaultTrack.title, L"Song");
    EXPECT_EQ(m.discName, L"Disc name");
    EXPECT_EQ(m.startTrack, 3);
    EXPECT_EQ(m.compilation, 1);

    // A track number that reads as 0 leaves the start track alone; only "1" marks a compilation.
    m.AddTextItem(0, "TRACKNUMBER", L"none");
    m.AddTextItem(0, "COMPILATION", L"yes");
    EXPECT_EQ(m.startTrack, 3);
    EXPECT_EQ(m.compilation, 0);

    // Names of different schemes lead to the same fields, and a later item replaces an earlier
    // one: the year is 1971 first and 1972 in the end.
    m.AddTextItem(0, "ALBUM ARTIST", L"Other Band");
    m.AddTextItem(1, "Year", L"1971");
    m.AddTextItem(3, "TT2", L"Old title");
    m.AddTextItem(3, "TYE", L"1972");
    m.AddTextItem(3, "TCO", L"Blues");
    EXPECT_EQ(m.albumArtist, L"Other Band");
    EXPECT_EQ(m.defaultTrack.title, L"Old title");
    EXPECT_EQ(m.year, L"1972");
    EXPECT_EQ(m.defaultTrack.genre, L"Blues");

    // Unknown names and COPYRIGHT are stored, the latter with its row.
    m.AddTextItem(1, "Mood", L"calm");
    m.AddTextItem(0, "copyright", L"(c)");
    ASSERT_EQ(m.items.size(), 2u);
    EXPECT_EQ(m.items[0].field, nullptr);
    ASSERT_NE(m.items[1].field, nullptr);
    EXPECT_EQ(m.items[1].field->vorbisName, "COPYRIGHT");

    m.Clear();
    EXPECT_TRUE(m.items.empty());
    EXPECT_TRUE(m.albumArtist.empty());
    EXPECT_TRUE(m.defaultTrack.title.empty());
    // Clear empties the values but keeps the link to the owner.
    EXPECT_EQ(&m.GetOwner(), &owner);
}

TEST(Metadata, AddItemsDropsEmptyItemsAndTakesPictures) {
    CTrackArray owner;
    Metadata m(owner);
    Bytes png = MakePng(20, 10, 6);
    MetadataItemArray in;
    // An empty text must neither wipe the title that is already set nor be stored as an unknown
    // item. The picture item has an empty text as well, but its bytes keep it from being dropped.
    in.emplace_back(nullptr, 3, "TIT2", L"");
    in.emplace_back(nullptr, 3, "TXXX", L"");
    in.emplace_back(nullptr, 3, "APIC", L"",
                    std::make_shared<MetadataBlob>(png.data(), png.size(), "image/png", 4));
    in.emplace_back(nullptr, 3, "TALB", L"Album");
    m.defaultTrack.title = L"kept";
    m.AddItems(in);
    EXPECT_EQ(m.defaultTrack.title, L"kept");
    EXPECT_EQ(m.albumTitle, L"Album");
    EXPECT_TRUE(m.items.empty());
    EXPECT_EQ(m.cover.GetSize(), png.size());
    // The item carries only bytes, MIME type and picture type, so width and depth have to be read
    // from the picture itself.
    EXPECT_EQ(m.cover.width, 20u);
    EXPECT_EQ(m.cover.depth, 32u);
    EXPECT_EQ(m.cover.mimeType, "image/png");
    EXPECT_EQ(m.cover.pictureType, 4u);

    // A picture item without bytes is dropped; one whose tag names no MIME type keeps the one read
    // from the bytes.
    m.AddItem(MetadataItem(nullptr, 0, "METADATA_BLOCK_PICTURE", L"text only"));
    EXPECT_TRUE(m.items.empty());
    Bytes gif = MakeGif(3, 3);
    m.AddItem(
        MetadataItem(nullptr, 3, "PIC", L"", std::make_shared<MetadataBlob>(gif.data(), gif.size(), "", 3)));
    EXPECT_EQ(m.cover.mimeType, "image/gif");
}

TEST(Metadata, FinishReadCompletesTheAlbumArtist) {
    struct Case {
        const wchar_t *albumArtist;
        int compilation;
        const wchar_t *wantArtist;
        int wantCompilation;
    };
    // With no album artist the flag decides between "Various Artists" and the track's artist. The
    // full names "various" and "various artists", in upper or lower case, set the flag, but
    // "Various Artist" does not. A band name leaves a flag of 1 as it is.
    const Case cases[] = {
        {L"", 1, L"Various Artists", 1},
        {L"", 0, L"Singer", 0},
        {L"vArIoUs", 0, L"vArIoUs", 1},
        {L"VARIOUS ARTISTS", 0, L"VARIOUS ARTISTS", 1},
        {L"Various Artist", 0, L"Various Artist", 0},
        {L"Band", 1, L"Band", 1},
    };
    for (const Case &c : cases) {
        CTrackArray owner;
        Metadata m(owner);
        m.albumTitle = L"Album";
        m.genre = L"Rock";
        m.albumArtist = c.albumArtist;
        m.compilation = c.compilation;
        m.defaultTrack.artist = L"Singer";
        m.FinishRead();
        EXPECT_EQ(m.albumArtist, c.wantArtist);
        EXPECT_EQ(m.compilation, c.wantCompilation);
        EXPECT_EQ(m.defaultTrack.title, L"???");
        EXPECT_EQ(m.defaultTrack.album, L"Album");
        EXPECT_EQ(m.defaultTrack.genre, L"Rock");
    }
}

TEST(Metadata, BuildItemsPerScheme) {
    CTrackArray owner;
    Metadata m(owner);
    Fill(m);
    // The track has no genre, so the lists below expect "Jazz" from the record.
    Track track;
    track.title = L"Song";
    track.artist = L"Singer";

    const Pairs vorbis = {
        {"TRACKNUMBER", L"7"},
        {"TITLE", L"Song"},
        {"GENRE", L"Jazz"},
        {"ARTIST", L"Singer"},
        {"ALBUM", L"Album"},
        {"ALBUMARTIST", L"Band"},
        {"DISCNUMBER", L"2"},
        {"DISCSUBTITLE", L"Live"},
        {"SUBTITLE", L"Live"},
        {"DATE", L"1969"},
        {"COMPILATION", L"1"},
        {"COMMENT", L"Side \"A\""},
        {"METADATA_BLOCK_PICTURE", L"<blob>"},
        {"COPYRIGHT", L"(c) 1969"},
    };
    const Pairs ape = {
        {"Track", L"7"},
        {"Title", L"Song"},
        {"Genre", L"Jazz"},
        {"Artist", L"Singer"},
        {"Album", L"Album"},
        {"Album Artist", L"Band"},
        {"Disc", L"2"},
        {"DiscSubtitle", L"Live"},
        {"Subtitle", L"Live"},
        {"Year", L"1969"},
        {"Compilation", L"1"},
        {"Comment", L"Side \"A\""},
        {"Cover Art (front)", L"<blob>"},
        {"Copyright", L"(c) 1969"},
    };
    // Fields without a RIFF name are left out, among them the album artist, the disc and the
    // picture, which leaves 7 of the 14 items.
    const Pairs riff = {
        {"ITRK", L"7"},     {"INAM", L"Song"}, {"IGNR", L"Jazz"},       {"IART", L"Singer"},
        {"IPRD", L"Album"}, {"ICRD", L"1969"}, {"ICMT", L"Side \"A\""},
    };
    const Pairs id3 = {
        {"TRCK", L"7"},      {"TIT2", L"Song"},     {"TCON", L"Jazz"}, {"TPE1", L"Singer"},
        {"TALB", L"Album"},  {"TPE2", L"Band"},     {"TPOS", L"2"},    {"TSST", L"Live"},
        {"TIT3", L"Live"},   {"TYER", L"1969"},     {"TCMP", L"1"},    {"COMM", L"Side \"A\""},
        {"APIC", L"<blob>"}, {"TCOP", L"(c) 1969"},
    };
    const std::pair<int, const Pairs *> schemes[] = {{0, &vorbis}, {1, &ape}, {2, &riff}, {3, &id3}};
    for (auto [scheme, want] : schemes) {
        SCOPED_TRACE(scheme);
        MetadataItemArray out;
        EXPECT_TRUE(m.BuildItems(out, scheme, &track, 7));
        EXPECT_EQ(ToPairs(out), *want);
        for (const MetadataItem &item : out) {
            EXPECT_EQ(item.scheme, scheme);
            ASSERT_NE(item.field, nullptr);
            if (item.blob) {
                // Written as the front cover, with the picture's bytes and MIME type.
                EXPECT_EQ(item.blob->pictureType, 3);
                EXPECT_EQ(item.blob->mimeType, "image/png");
                EXPECT_EQ(item.blob->GetSize(), m.cover.GetSize());
            }
        }
    }
}

TEST(Metadata, BuildItemsForAnEmptyRecord) {
    CTrackArray owner;
    Metadata m(owner);
    MetadataItemArray out;
    // Without a track: the default values; an untitled track is "???", and the track number and the
    // compilation flag are always written.
    EXPECT_TRUE(m.BuildItems(out, 0, nullptr, 0));
    EXPECT_EQ(ToPairs(out), (Pairs{{"TRACKNUMBER", L"0"}, {"TITLE", L"???"}, {"COMPILATION", L"0"}}));

    // Stored items of another scheme that the map does not know stay with their own scheme.
    m.AddTextItem(1, "Mood", L"calm");
    m.AddTextItem(3, "TXXX", L"x");
    MetadataItemArray apeOut, vorbisOut;
    m.BuildItems(apeOut, 1, nullptr, 1);
    m.BuildItems(vorbisOut, 0, nullptr, 1);
    // Stored items follow the fields, so "Mood" comes last; that also shows that the ID3 item was
    // not added after it.
    EXPECT_EQ(ToPairs(apeOut).back(), (std::pair<std::string, std::wstring>{"Mood", L"calm"}));
    for (const MetadataItem &item : vorbisOut)
        EXPECT_TRUE(item.nativeId != "Mood" && item.nativeId != "TXXX");
}

TEST(Metadata, TagAssignmentsForExternalEncoders) {
    CTrackArray owner;
    Metadata m(owner);
    m.AddTextItem(1, "Mood", L"a \"quoted\" word");
    // AddTextItem stores an unknown name even with an empty text, unlike AddItems, which drops
    // such items.
    m.AddTextItem(1, "Empty", L"");
    m.AddTextItem(1, "Two Words", L"skipped");
    m.AddTextItem(1, "Bad\"Name", L"skipped");
    m.AddTextItem(0, "COPYRIGHT", L"(c)");
    std::vector<std::wstring> out;
    m.BuildTagAssignments(out);
    // Only stored items appear, whatever their scheme; fields such as the track number do not.
    // Names with a space or a quote are left out, and quotes inside a value are removed, since the
    // value itself stands in quotes.
    EXPECT_EQ(out,
              (std::vector<std::wstring>{L"Mood=\"a quoted word\"", L"Empty=\"\"", L"COPYRIGHT=\"(c)\""}));
    // The other builders keep the quotes.
    MetadataItemArray items;
    // Items hold the text as it is, without quotes around it, so nothing needs to be removed
    // there.
    m.BuildItems(items, 1, nullptr, 1);
    bool found = false;
    for (const MetadataItem &item : items)
        found |= item.text == L"a \"quoted\" word";
    EXPECT_TRUE(found);
}
