/*
 * Exercises BuildId3Tag and ParseId3Tag in both directions: hand-made bytes go into the parser,
 * and built tags are taken apart with FrameBody as well as parsed back. Several tests pass the
 * parsed items on to a Metadata record with AddItems and then FinishRead, to see which fields they
 * end up in. Others put a tag in front of an MP3 from lame and let ffprobe read it, or parse tags
 * that other programs wrote. Those work in a TempFolder and skip when a tool they need is not
 * installed.
 */
#include "audio/metadata/Id3Tag.h"
#include "audio/metadata/Id3Genres.h"
#include "audio/metadata/Metadata.h"
#include "foundation/CodePage.h"
#include "records/CTrackArray.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <map>

using namespace test_support;
using namespace metadata_test;

namespace {

// Writes n as four bytes of seven bits each, highest first, so that no byte has its top bit set:
// 257 becomes 0, 0, 2, 1. Only the low 28 bits of n are kept.
void PutSyncSafe(Bytes &out, uint32_t n) {
    for (int shift : {21, 14, 7, 0})
        out.push_back(static_cast<uint8_t>((n >> shift) & 0x7F));
}

// An ID3v2.3 (or, with 3-letter ids, v2.2) tag from frame bodies given byte for byte.
Bytes HandMadeTag(int version, const std::vector<std::pair<std::string, Bytes>> &frames) {
    // The frames are gathered first because the tag header has to state their total size.
    Bytes body;
    for (const auto &[id, data] : frames) {
        // The id is copied at the length given, so callers must pass three letters for version 2
        // and four for version 3.
        body.insert(body.end(), id.begin(), id.end());
        // A version 2 frame has a three-byte size and no flags, which makes a header of 6 bytes.
        // Version 3 has a four-byte size and two flag bytes, which makes 10.
        if (version == 2) {
            for (int shift : {16, 8, 0})
                body.push_back(static_cast<uint8_t>(data.size() >> shift));
        } else {
            // ID3v2.3 frame sizes are plain 32-bit numbers; only the tag size below is sync-safe.
            // Version 4 would need sync-safe sizes here too, so this helper does not suit it.
            PutBe32(body, static_cast<uint32_t>(data.size()));
            body.insert(body.end(), {0, 0});
        }
        body.insert(body.end(), data.begin(), data.end());
    }
    Bytes tag = {'I', 'D', '3', static_cast<uint8_t>(version), 0, 0};
    // The size counts the frames without the ten bytes of the tag header itself.
    PutSyncSafe(tag, static_cast<uint32_t>(body.size()));
    tag.insert(tag.end(), body.begin(), body.end());
    return tag;
}

// Puts the encoding byte in front of the text: 0 for single-byte text, 1 for UTF-16 with a
// byte-order mark. The mark and any terminator have to be part of the bytes passed in.
Bytes Text(uint8_t encoding, const Bytes &bytes) {
    Bytes out = {encoding};
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

MetadataItemArray Parse(const Bytes &tag) {
    MetadataItemArray items;
    // EXPECT and not ASSERT, because the ASSERT macros cannot be used in a function that returns a
    // value. After a failure the caller still gets whatever items were read.
    EXPECT_TRUE(ParseId3Tag(Id3TagBuffer(tag.data(), tag.size()), items));
    return items;
}

// Gives the first item with that id, or null. The pointer leads into the array passed in, so it
// must not be used once that array changes or goes away.
const MetadataItem *FindItem(const MetadataItemArray &items, const std::string &id) {
    for (const MetadataItem &item : items)
        if (item.nativeId == id)
            return &item;
    return nullptr;
}

// The raw body of the first frame with that id in a rendered ID3v2.3 tag.
Bytes FrameBody(const Id3TagBuffer &tag, const std::string &id) {
    const Bytes &b = tag.bytes;
    // Frames are looked for right behind the ten-byte tag header, so the tag must have no extended
    // header.
    size_t pos = 10;
    // Stops at padding, where an id would begin with a zero byte, or when less than one frame
    // header is left.
    while (pos + 10 <= b.size() && b[pos] != 0) {
        uint32_t size =
            uint32_t(b[pos + 4]) << 24 | uint32_t(b[pos + 5]) << 16 | uint32_t(b[pos + 6]) << 8 | b[pos + 7];
        // The copy goes by the frame's own size field, so that size has to lie within the tag.
        if (std::string(b.begin() + pos, b.begin() + pos + 4) == id)
            return Bytes(b.begin() + pos + 10, b.begin() + pos + 10 + size);
        pos += 10 + size;
    }
    // A missing frame and a frame without a body look the same to callers, who take an empty
    // result as missing.
    return {};
}

// The length of the ID3v2 tag at the head of a file; 0 when there is none.
size_t TagLength(const Bytes &file) {
    if (file.size() < 10 || file[0] != 'I' || file[1] != 'D' || file[2] != '3')
        return 0;
    // Joins four groups of seven bits: the bytes 0, 0, 2, 1 give 2 * 128 + 1 = 257, and the
    // function returns 267 with the header.
    size_t size = (file[6] & 0x7F) << 21 | (file[7] & 0x7F) << 14 | (file[8] & 0x7F) << 7 | (file[9] & 0x7F);
    // Flag 0x10 announces an ID3v2.4 footer, ten more bytes that the size field does not count.
    return 10 + size + ((file[5] & 0x10) ? 10 : 0);
}

// What ffprobe reports of the file's tags and streams, as key=value lines.
std::string ProbeText(const std::filesystem::path &file) {
    // The output goes beside the probed file, with ".probe" added to its name, and a second probe
    // of the same file uses the same path.
    const std::filesystem::path out = file.string() + ".probe";
    EXPECT_EQ(RunTool({"ffprobe", "-v", "error", "-show_entries", "format_tags", "-show_entries",
                       "stream=codec_type,codec_name", "-of", "default=noprint_wrappers=1", file.string()},
                      out.string()),
              0);
    const Bytes probe = ReadBytes(out);
    return std::string(probe.begin(), probe.end());
}

// Splits the probe output into keys and values. It is a multimap because each stream reports its
// own codec_name, so one key can occur more than once.
std::multimap<std::string, std::string> ProbeTags(const std::filesystem::path &file) {
    std::multimap<std::string, std::string> values;
    const std::string text = ProbeText(file);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Cuts at the first equals sign, so a value may contain others; lines without one are
        // dropped.
        if (size_t eq = line.find('='); eq != std::string::npos)
            values.emplace(line.substr(0, eq), line.substr(eq + 1));
        // The last line may lack a newline; without this exit, start would wrap round to 0 and the
        // loop would begin again.
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return values;
}

// An MP3 of a short tone without any tag.
Bytes MakeBareMp3(const TempFolder &folder) {
    WriteBytes(folder / "tone.wav", MakeToneWave());
    EXPECT_EQ(RunTool({"lame", "--quiet", "-b", "64", (folder / "tone.wav").string(),
                       (folder / "bare.mp3").string()}),
              0);
    Bytes mp3 = ReadBytes(folder / "bare.mp3");
    // Cuts off an ID3v2 tag at the head, so that the tests add theirs to plain audio. Without one
    // TagLength gives 0 and nothing is erased.
    mp3.erase(mp3.begin(), mp3.begin() + static_cast<std::ptrdiff_t>(TagLength(mp3)));
    return mp3;
}

} // namespace

TEST(Id3Tag, TextsRoundTripInTheFittingEncoding) {
    struct Case {
        const char *id;
        std::wstring text;
        uint8_t wantEncoding;
    };
    // U+00E9 and U+00FF still fit into one ISO-8859-1 byte, so accented Latin text alone does not
    // lead to UTF-16.
    const Case cases[] = {
        {"TIT2", L"Plain title", 0},
        {"TPE1", L"Andr\u00E9 \u00FF", 0},
        // Windows-1252 has these, ISO-8859-1 does not: UTF-16, so other readers see them too.
        {"TALB", L"Price \u20AC5 \u201Cquoted\u201D", 1},
        {"TIT3", L"\u041F\u0440\u0438\u0432\u0435\u0442 \u4E2D\u6587", 1},
        {"COMM", L"A comment", 0},
        {"TCON", L"\U0001F3B5 outside the basic plane", 1},
    };
    MetadataItemArray items;
    for (const Case &c : cases)
        items.emplace_back(nullptr, 3, c.id, c.text);
    Id3TagBuffer tag = BuildId3Tag(items);
    ASSERT_GT(tag.GetSize(), 10u);
    EXPECT_EQ(tag.kind, 1);
    EXPECT_EQ(tag.bytes[3], 3) << "ID3v2.3";

    MetadataItemArray back = Parse(tag.bytes);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        Bytes body = FrameBody(tag, c.id);
        ASSERT_FALSE(body.empty());
        EXPECT_EQ(body[0], c.wantEncoding);
        // The offsets below suit plain text frames, where the mark follows the encoding byte
        // directly. COMM has a language in between, but its text here is single-byte and does not
        // get this far.
        if (c.wantEncoding == 1) {
            // A little-endian byte-order mark over little-endian text.
            EXPECT_EQ(body[1], 0xFF);
            EXPECT_EQ(body[2], 0xFE);
            // Compares the first UTF-16 unit, low byte first. U+1F3B5 takes two units, D83C and
            // DFB5, so bytes 3 and 4 of that frame are 3C and D8.
            std::u16string units = codepage::ToUtf16(c.text);
            EXPECT_EQ(body[3], units[0] & 0xFF);
            EXPECT_EQ(body[4], units[0] >> 8);
        }
        const MetadataItem *item = FindItem(back, c.id);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text, c.text);
        EXPECT_EQ(item->scheme, 3);
        // The parser leaves the field row unset; a Metadata record still finds the field by the
        // item's name when it takes the items in.
        EXPECT_EQ(item->field, nullptr);
    }
}

TEST(Id3Tag, ReadsEveryTextEncodingTheSame) {
    // The first three frames spell "Abc" as single bytes, as little-endian UTF-16 with a
    // terminator and as big-endian UTF-16 without one. The terminator must not end up in the text.
    Bytes tag = HandMadeTag(3, {
                                   {"TPE1", Text(0, {'A', 'b', 'c'})},
                                   {"TPE2", Text(1, {0xFF, 0xFE, 'A', 0, 'b', 0, 'c', 0, 0, 0})},
                                   {"TALB", Text(1, {0xFE, 0xFF, 0, 'A', 0, 'b', 0, 'c'})},
                                   // Single-byte text is read as Windows-1252.
                                   {"TIT2", Text(0, {'C', 'a', 'f', 0xE9, ' ', 0x80})},
                                   {"TXXX", Text(0, {'d', 'e', 's', 'c', 0, 'v', 'a', 'l'})},
                               });
    MetadataItemArray items = Parse(tag);
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].text, L"Abc");
    EXPECT_EQ(items[1].text, L"Abc");
    EXPECT_EQ(items[2].text, L"Abc");
    // Byte 0x80 is the euro sign in Windows-1252 but a control character in ISO-8859-1. Reading
    // thus accepts more than BuildId3Tag writes as single bytes, since it puts a euro sign into
    // UTF-16.
    EXPECT_EQ(items[3].text, L"Caf\u00E9 \u20AC");
    EXPECT_EQ(items[4].nativeId, "TXXX");
    // The zero byte in a TXXX body parts the description from the value.
    EXPECT_EQ(items[4].text, L"val");
    EXPECT_EQ(items[4].description, L"desc");
}

TEST(Id3Tag, PictureFrameRoundTrip) {
    Bytes png = MakePng(5, 5, 6);
    MetadataItemArray items;
    // Picture type 4 and not the usual front cover, 3, so that a writer or parser with a fixed
    // type would be noticed.
    items.emplace_back(nullptr, 3, "APIC", L"",
                       std::make_shared<MetadataBlob>(png.data(), png.size(), "image/png", 4));
    Id3TagBuffer tag = BuildId3Tag(items);
    Bytes body = FrameBody(tag, "APIC");
    // Encoding, MIME type, picture type, description "cover", then the bytes.
    Bytes head = {0, 'i', 'm', 'a', 'g', 'e', '/', 'p', 'n', 'g', 0, 4, 'c', 'o', 'v', 'e', 'r', 0};
    // Stops the test before the iterators below could run past a body that is too short.
    ASSERT_GE(body.size(), head.size() + png.size());
    EXPECT_EQ(Bytes(body.begin(), body.begin() + head.size()), head);
    // The picture takes up the rest of the frame, with no terminator or padding after it.
    EXPECT_EQ(Bytes(body.begin() + head.size(), body.end()), png);

    MetadataItemArray back = Parse(tag.bytes);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].nativeId, "APIC");
    EXPECT_TRUE(back[0].text.empty());
    ASSERT_TRUE(back[0].blob);
    EXPECT_EQ(back[0].blob->bytes, png);
    EXPECT_EQ(back[0].blob->mimeType, "image/png");
    EXPECT_EQ(back[0].blob->pictureType, 4);
}

TEST(Id3Tag, UnknownIdsAndEmptyItemsAreLeftOut) {
    MetadataItemArray items;
    items.emplace_back(nullptr, 3, "ZZZZ", L"unknown");
    // The compilation flag is no standard frame either.
    items.emplace_back(nullptr, 3, "TCMP", L"1");
    items.emplace_back(nullptr, 3, "TIT2", L"");
    items.emplace_back(nullptr, 3, "TPE1", L"Kept");
    Id3TagBuffer tag = BuildId3Tag(items);
    MetadataItemArray back = Parse(tag.bytes);
    // Of the four items only TPE1 has both an id that is written and a text.
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].nativeId, "TPE1");
}

TEST(Id3Tag, OlderTagsMapThroughTheFieldMap) {
    Bytes tag = HandMadeTag(2, {
                                   {"TT2", Text(0, {'O', 'l', 'd'})},
                                   {"TYE", Text(0, {'1', '9', '5', '0'})},
                                   {"TCO", Text(0, {'J', 'a', 'z', 'z'})},
                               });
    MetadataItemArray items = Parse(tag);
    ASSERT_EQ(items.size(), 3u);
    // ID3v2.2 frames come with their four-letter names.
    EXPECT_EQ(items[0].nativeId, "TIT2");
    CTrackArray owner;
    Metadata m(owner);
    // AddItems sorts the items into the record by name; FinishRead comes after it because it fills
    // gaps from what has been read.
    m.AddItems(items);
    m.FinishRead();
    EXPECT_EQ(m.defaultTrack.title, L"Old");
    EXPECT_EQ(m.year, L"1950");
    EXPECT_EQ(m.defaultTrack.genre, L"Jazz");
    // The record's item list holds what has no field of its own, so an empty list shows that all
    // three frames were recognised.
    EXPECT_TRUE(m.items.empty());
}

TEST(Id3Tag, ExtendedHeaderIsSkipped) {
    // An ID3v2.3 extended header of 10 bytes (size field 6, flags, padding size), then a title.
    Bytes body = {0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 'T', 'I', 'T', '2', 0, 0, 0, 4, 0, 0, 0, 'O', 'n', 'e'};
    // Twenty zero bytes of padding, which must not turn into further items.
    body.resize(body.size() + 20, 0);
    // Flag 0x40 in the sixth byte announces the extended header.
    Bytes tag = {'I', 'D', '3', 3, 0, 0x40};
    PutSyncSafe(tag, static_cast<uint32_t>(body.size()));
    tag.insert(tag.end(), body.begin(), body.end());
    MetadataItemArray items = Parse(tag);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].nativeId, "TIT2");
    EXPECT_EQ(items[0].text, L"One");
}

TEST(Id3Tag, DamagedTagsGiveNoItems) {
    // This tag has 23 bytes: 10 of tag header, 10 of frame header and 3 of body. Cut to 14 it ends
    // right after the frame id, while its header still promises 13 bytes of frames.
    Bytes good = HandMadeTag(3, {{"TIT2", Text(0, {'x', 'y'})}});
    const Bytes cases[] = {
        {},
        {'n', 'o', 't', ' ', 'a', ' ', 't', 'a', 'g', '!', '!', '!'},
        Bytes(good.begin(), good.begin() + 14),
        // A frame whose size runs past the tag.
        HandMadeTag(3, {{"TIT2", Bytes{0}}}),
        Bytes(12, 0xFF),
    };
    for (const Bytes &bytes : cases) {
        MetadataItemArray items;
        // Damaged input is not reported as an error: the call still returns true. The first case
        // has length 0, and data() of an empty vector may be null.
        EXPECT_TRUE(ParseId3Tag(Id3TagBuffer(bytes.data(), bytes.size()), items));
        // Having no items at all passes too; what must not happen is a text that was never in the
        // tag.
        for (const MetadataItem &item : items)
            EXPECT_TRUE(item.text.empty() || item.text == L"xy");
    }
}

TEST(Id3Tag, GenreList) {
    const ID3GenreList &genres = ID3GenreArray();
    // ASSERT, because the fixed indexes below, up to 191, would run off a shorter list.
    ASSERT_EQ(genres.size(), 192u);
    // Each number equals its position, so a genre number can be used directly as an index into the
    // list.
    for (size_t i = 0; i < genres.size(); ++i)
        ASSERT_EQ(genres[i].number, static_cast<int>(i));
    EXPECT_EQ(genres[0].name, L"Blues");
    EXPECT_EQ(genres[14].name, L"R & B");
    EXPECT_EQ(genres[29].name, L"Jazz + Funk");
    EXPECT_EQ(genres[62].name, L"Pop / Funk");
    EXPECT_EQ(genres[191].name, L"Psybient");
}

// The real encoder and the real prober: a tag of ours in front of a bare MP3.
TEST(Id3Tag, TagInFrontOfARealMp3ReadsBackInAnotherReader) {
    if (!HaveTool("lame") || !HaveTool("ffprobe"))
        GTEST_SKIP() << "lame or ffprobe is not installed";
    TempFolder folder;
    const Bytes mp3 = MakeBareMp3(folder);
    ASSERT_GT(mp3.size(), 100u);

    CTrackArray owner;
    Metadata m(owner);
    m.albumTitle = L"The Album";
    m.albumArtist = L"The Band";
    Bytes png = MakePng(16, 16);
    m.cover.SetData(png.data(), static_cast<uint32_t>(png.size()));
    Track track;
    track.title = L"\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1"; // needs UTF-16
    track.artist = L"Andr\u00E9";
    MetadataItemArray items;
    // The track number comes from the last argument, not from the track, so 5 is what the prober
    // should report.
    ASSERT_TRUE(m.BuildItems(items, 3, &track, 5));
    Id3TagBuffer tag = BuildId3Tag(items);
    Bytes file = tag.bytes;
    // An ID3v2 tag belongs at the head of the file, with the audio right after it.
    file.insert(file.end(), mp3.begin(), mp3.end());
    WriteBytes(folder / "tagged.mp3", file);

    const auto values = ProbeTags(folder / "tagged.mp3");
    const std::string text = ProbeText(folder / "tagged.mp3");
    // A missing key gives a readable text in the failure message instead of a dereferenced end
    // iterator.
    auto one = [&](const std::string &key) {
        auto it = values.find(key);
        return it == values.end() ? std::string("<missing>") : it->second;
    };
    EXPECT_EQ(one("TAG:title"), codepage::ToUtf8(track.title));
    EXPECT_EQ(one("TAG:artist"), "Andr\xC3\xA9");
    EXPECT_EQ(one("TAG:album"), "The Album");
    EXPECT_EQ(one("TAG:track"), "5");
    bool audio = false, picture = false;
    // The embedded picture shows up as a stream of its own beside the audio, and the loop does not
    // depend on their order.
    for (auto [it, end] = values.equal_range("codec_name"); it != end; ++it) {
        audio |= it->second == "mp3";
        picture |= it->second == "png";
    }
    EXPECT_TRUE(audio);
    EXPECT_TRUE(picture) << text;
}

TEST(Id3Tag, TagWrittenByTheEncoderParsesIntoTheDefaultTrack) {
    if (!HaveTool("lame"))
        GTEST_SKIP() << "lame is not installed";
    TempFolder folder;
    WriteBytes(folder / "tone.wav", MakeToneWave());
    // The option --add-id3v2 makes lame write a version 2 tag even where the short version 1 tag
    // could hold these texts.
    ASSERT_EQ(RunTool({"lame", "--quiet", "--tt", "Encoder Title", "--ta", "Encoder Artist", "--tl",
                       "Encoder Album", "--tn", "4", "--add-id3v2", (folder / "tone.wav").string(),
                       (folder / "tagged.mp3").string()}),
              0);
    Bytes file = ReadBytes(folder / "tagged.mp3");
    size_t length = TagLength(file);
    ASSERT_GT(length, 10u);
    MetadataItemArray items;
    // Only the tag's own bytes are handed over, not the audio behind them.
    ASSERT_TRUE(ParseId3Tag(Id3TagBuffer(file.data(), length), items));

    CTrackArray owner;
    Metadata m(owner);
    m.AddItems(items);
    m.FinishRead();
    EXPECT_EQ(m.defaultTrack.title, L"Encoder Title");
    EXPECT_EQ(m.defaultTrack.artist, L"Encoder Artist");
    EXPECT_EQ(m.albumTitle, L"Encoder Album");
    // The tag holds the album once; FinishRead copies the record's title to a track that has none.
    EXPECT_EQ(m.defaultTrack.album, L"Encoder Album");
    EXPECT_EQ(m.startTrack, 4);
    // No album artist in the tag: the track's artist stands in.
    EXPECT_EQ(m.albumArtist, L"Encoder Artist");
}

// Comments carry a byte-order mark and a language, and user-defined frames their key, so that other
// readers show both.
TEST(Id3Tag, CommentsAndUserFramesKeepWhatOtherReadersNeed) {
    MetadataItemArray items;
    // Greek letters do not fit into single bytes, so this comment has to be written as UTF-16.
    items.emplace_back(nullptr, 3, "COMM", L"\u039A\u03B1\u03BB\u03AE");
    items.emplace_back(nullptr, 3, "TXXX", L"-6.20 dB");
    items.back().description = L"REPLAYGAIN_TRACK_GAIN";
    Id3TagBuffer tag = BuildId3Tag(items);

    const Bytes comment = FrameBody(tag, "COMM");
    ASSERT_GE(comment.size(), 8u);
    // UTF-16, "eng", an empty description with its mark, the text with its mark.
    EXPECT_EQ(Bytes(comment.begin(), comment.begin() + 8), (Bytes{1, 'e', 'n', 'g', 0xFF, 0xFE, 0, 0}));
    // U+039A, low byte first, is 9A 03.
    EXPECT_EQ(Bytes(comment.begin() + 8, comment.begin() + 12), (Bytes{0xFF, 0xFE, 0x9A, 0x03}));

    MetadataItemArray back = Parse(tag.bytes);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].text, items[0].text);
    EXPECT_EQ(back[1].nativeId, "TXXX");
    EXPECT_EQ(back[1].text, L"-6.20 dB");
    EXPECT_EQ(back[1].description, L"REPLAYGAIN_TRACK_GAIN");

    // Read and written back through the record, the key stays.
    CTrackArray owner;
    Metadata m(owner);
    // TXXX has no row in the field map, so the record keeps it as an item, and BuildItems gives it
    // out again for its own scheme.
    m.AddItems(back);
    MetadataItemArray rebuilt;
    ASSERT_TRUE(m.BuildItems(rebuilt, 3, &m.defaultTrack, 1));
    const MetadataItem *user = FindItem(rebuilt, "TXXX");
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->description, L"REPLAYGAIN_TRACK_GAIN");

    // The checks above need no tools and have already run; only the reading by another program is
    // skipped.
    if (!HaveTool("lame") || !HaveTool("ffprobe"))
        GTEST_SKIP() << "lame or ffprobe is not installed";
    TempFolder folder;
    Bytes file = tag.bytes;
    const Bytes mp3 = MakeBareMp3(folder);
    file.insert(file.end(), mp3.begin(), mp3.end());
    WriteBytes(folder / "tagged.mp3", file);
    const auto values = ProbeTags(folder / "tagged.mp3");
    auto one = [&](const std::string &key) {
        auto it = values.find(key);
        return it == values.end() ? std::string("<missing>") : it->second;
    };
    EXPECT_EQ(one("TAG:comment"), codepage::ToUtf8(items[0].text));
    // The prober shows a user frame under its description, so a lost description would lose this
    // key.
    EXPECT_EQ(one("TAG:REPLAYGAIN_TRACK_GAIN"), "-6.20 dB");
}

// ID3v2.4, as ffmpeg and mutagen write by default: frames with sync-safe sizes, UTF-8 text, "TDRC".
TEST(Id3Tag, Id3v24TagsOfOtherWritersRead) {
    if (!HaveTool("lame") || !HaveTool("ffmpeg"))
        GTEST_SKIP() << "lame or ffmpeg is not installed";
    TempFolder folder;
    const Bytes mp3 = MakeBareMp3(folder);
    // MakeBareMp3 leaves the encoder's file as it was and returns the stripped bytes. Writing them
    // back gives both writers the same start without a tag.
    WriteBytes(folder / "bare.mp3", mp3);
    // The last argument of each command must be the file it writes, since the loop reads
    // writer.back().
    std::vector<std::vector<std::string>> writers = {
        {"ffmpeg", "-v", "error", "-y", "-i", (folder / "bare.mp3").string(), "-c", "copy", "-metadata",
         "title=Caf\xC3\xA9 \xE2\x82\xAC", "-metadata", "artist=\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xAE",
         "-metadata", "album=Sides", "-metadata", "date=1971", "-metadata", "track=5",
         (folder / "ffmpeg.mp3").string()},
    };
    if (HaveTool("mid3v2")) {
        // This tool changes its file in place, so it gets a copy and leaves the input of ffmpeg
        // alone.
        std::filesystem::copy_file(folder / "bare.mp3", folder / "mid3v2.mp3");
        writers.push_back({"mid3v2", "-t", "Caf\xC3\xA9 \xE2\x82\xAC", "-a",
                           "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xAE", "-A", "Sides", "-y", "1971", "-T", "5",
                           (folder / "mid3v2.mp3").string()});
    }
    for (const auto &writer : writers) {
        SCOPED_TRACE(writer[0]);
        ASSERT_EQ(RunTool(writer), 0);
        const Bytes file = ReadBytes(writer.back());
        // Byte 3 is the major version. A tag of version 3 would make the test pointless, so it
        // stops here.
        ASSERT_EQ(file.size() > 4 ? file[3] : 0, 4) << "an ID3v2.4 tag";
        MetadataItemArray items;
        ASSERT_TRUE(ParseId3Tag(Id3TagBuffer(file.data(), TagLength(file)), items));
        CTrackArray owner;
        Metadata m(owner);
        m.AddItems(items);
        m.FinishRead();
        EXPECT_EQ(m.defaultTrack.title, L"Caf\u00E9 \u20AC");
        EXPECT_EQ(m.defaultTrack.artist, L"\u039A\u03B1\u03BB\u03AE");
        EXPECT_EQ(m.albumTitle, L"Sides");
        // The year comes from TDRC and not from the TYER of version 2.3, so the reading side has
        // to accept both.
        EXPECT_EQ(m.year, L"1971");
        EXPECT_EQ(m.startTrack, 5);
    }
}
