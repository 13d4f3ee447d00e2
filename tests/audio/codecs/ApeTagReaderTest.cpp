/*
 * Builds APE and ID3v1 tags byte by byte, puts them behind dummy audio and checks which fields
 * ApeTagReader finds. Item and Footer lay out an APE tag, and the fixture's Read writes the bytes
 * to a file and runs a reader over it. Damage is not reported as a failure: Read still succeeds,
 * and the results show up in the tag flags and the field list.
 */
#include "audio/codecs/ApeTagReader.h"

#include "CodecTestSupport.h"
#include "platform/File.h"
#include "tests/support/LittleEndian.h"

#include <gtest/gtest.h>

namespace {

using namespace codec_test;
using test_support::PutLe32;

// The stored size covers the value alone, not the 8 bytes of size and flags, nor the key and its
// closing zero. Item("Artist", "Band") is thus 8 + 7 + 4 = 19 bytes long and stores 4.
Bytes Item(const std::string &key, const std::string &value, uint32_t flags = 0) {
    Bytes out;
    PutLe32(out, static_cast<uint32_t>(value.size()));
    PutLe32(out, flags);
    out.insert(out.end(), key.begin(), key.end());
    out.push_back(0);
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

// Gives 8 + 4 * 4 + 8 = 32 bytes. Size and count are written as passed, even if they do not fit
// the items, which is how the damaged cases are made. A correct size is that of the items plus
// these 32 bytes.
Bytes Footer(uint32_t version, uint32_t size, uint32_t count) {
    Bytes out = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X'};
    PutLe32(out, version);
    PutLe32(out, size);
    PutLe32(out, count);
    PutLe32(out, 0x40000000);
    out.resize(out.size() + 8, 0);
    return out;
}

class ApeTagReaderTest : public ::testing::Test {
protected:
    // The File is gone when this returns, so the checks run on what the reader itself holds.
    ApeTagReader Read(const Bytes &bytes) {
        WriteBytes(folder / "t.ape", bytes);
        File file;
        EXPECT_TRUE(file.Open(folder.Wide("t.ape"), File::Mode::Read));
        ApeTagReader reader;
        EXPECT_TRUE(reader.Read(file));
        return reader;
    }

    TempFolder folder;
    const Bytes audio = Bytes(500, 0x55);
};

TEST_F(ApeTagReaderTest, ItemsKeepNamesAndBytes) {
    Bytes body = Item("Title", "Caf\xC3\xA9");
    // The length is given because the value contains a zero byte: 5 characters, the zero and 2
    // more bytes make 8. Without it the string would end after "c.jpg".
    const Bytes binary = Item("Cover Art (Front)", std::string("c.jpg\0\xFF\xD8", 8), 2);
    body.insert(body.end(), binary.begin(), binary.end());
    const Bytes empty = Item("Empty", "");
    body.insert(body.end(), empty.begin(), empty.end());
    Bytes file = audio;
    file.insert(file.end(), body.begin(), body.end());
    const Bytes footer = Footer(2000, static_cast<uint32_t>(body.size() + 32), 3);
    file.insert(file.end(), footer.begin(), footer.end());

    const ApeTagReader reader = Read(file);
    EXPECT_TRUE(reader.HasApeTag());
    EXPECT_FALSE(reader.HasId3Tag());
    EXPECT_EQ(reader.GetApeVersion(), 2000u);
    ASSERT_EQ(reader.GetFields().size(), 3u);
    EXPECT_EQ(reader.GetFields()[0].name, "Title");
    EXPECT_EQ(std::string(reader.GetFields()[0].value.begin(), reader.GetFields()[0].value.end()),
              "Caf\xC3\xA9");
    EXPECT_EQ(reader.GetFields()[1].name, "Cover Art (Front)");
    EXPECT_EQ(reader.GetFields()[1].value.size(), 8u);
    EXPECT_EQ(reader.GetFields()[1].flags, 2u);
    EXPECT_TRUE(reader.GetFields()[2].value.empty());

    // The same tag before an ID3v1 tag: the APE tag wins.
    Bytes withV1 = file;
    // The ID3v1 title is "Other", so a reader that preferred or merged this tag would fail the
    // checks on name and count.
    Bytes v1(128, 0);
    std::copy_n("TAGOther", 8, v1.begin());
    withV1.insert(withV1.end(), v1.begin(), v1.end());
    const ApeTagReader both = Read(withV1);
    EXPECT_TRUE(both.HasApeTag());
    EXPECT_TRUE(both.HasId3Tag());
    ASSERT_EQ(both.GetFields().size(), 3u);
    EXPECT_EQ(both.GetFields()[0].name, "Title");
}

TEST_F(ApeTagReaderTest, DamagedTagsReadAsFarAsTheyGo) {
    const Bytes good = Item("Artist", "Band");
    struct Case {
        const char *name;
        Bytes body;
        uint32_t size;
        uint32_t count;
        uint32_t version;
        bool hasTag;
        size_t fields;
    } cases[] = {
        {"size beyond the file", good, 0xFFFFFFF0u, 1, 2000, false, 0},
        {"size below a footer", good, 12, 1, 2000, false, 0},
        {"unknown version", good, static_cast<uint32_t>(good.size() + 32), 1, 3000, false, 0},
        {"count beyond the items", good, static_cast<uint32_t>(good.size() + 32), 1000000, 2000, true, 1},
        {"value beyond the tag", Bytes{100, 0, 0, 0, 0, 0, 0, 0, 'A', 0, 'x'}, 11 + 32, 1, 2000, true, 0},
        {"key without end", Bytes{1, 0, 0, 0, 0, 0, 0, 0, 'A', 'B'}, 10 + 32, 1, 1000, true, 0},
        {"empty key", Bytes{1, 0, 0, 0, 0, 0, 0, 0, 0, 'x'}, 10 + 32, 1, 2000, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = audio;
        file.insert(file.end(), c.body.begin(), c.body.end());
        const Bytes footer = Footer(c.version, c.size, c.count);
        file.insert(file.end(), footer.begin(), footer.end());
        const ApeTagReader reader = Read(file);
        EXPECT_EQ(reader.HasApeTag(), c.hasTag);
        EXPECT_EQ(reader.GetFields().size(), c.fields);
    }
    // Too short for any tag.
    const ApeTagReader tiny = Read(Bytes{'A', 'P', 'E'});
    EXPECT_FALSE(tiny.HasApeTag());
    EXPECT_FALSE(tiny.HasId3Tag());
}

TEST_F(ApeTagReaderTest, Id3v1Fields) {
    Bytes v1(128, 0);
    auto put = [&](size_t at, const std::string &text) {
        std::copy(text.begin(), text.end(), v1.begin() + at);
    };
    put(0, "TAG");
    // The padding blanks must not reach the field value.
    put(3, "Title   ");
    // One Latin-1 byte, 0xE9, which is expected back as the two UTF-8 bytes C3 A9.
    put(63, "Caf\xE9");
    // Fills bytes 97 to 126. The last character, '0', lies where a track number would be; taken
    // for one, it would read as track 48.
    put(97, "comment text that fills all 30");
    v1[127] = 255; // no genre
    Bytes file = audio;
    file.insert(file.end(), v1.begin(), v1.end());
    const ApeTagReader reader = Read(file);
    EXPECT_FALSE(reader.HasApeTag());
    EXPECT_TRUE(reader.HasId3Tag());
    std::vector<std::pair<std::string, std::string>> fields;
    for (const ApeTagField &f : reader.GetFields())
        fields.emplace_back(f.name, std::string(f.value.begin(), f.value.end()));
    // A full comment leaves no room for a track number; an empty artist and an unknown genre give no field.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Title", "Title"}, {"Album", "Caf\xC3\xA9"}, {"Comment", "comment text that fills all 30"}};
    EXPECT_EQ(fields, expected);
}

} // namespace
