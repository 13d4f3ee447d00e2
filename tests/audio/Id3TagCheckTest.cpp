#include "audio/Id3TagCheck.h"
#include "audio/RiffChunkId3.h"
#include "audio/WaveFile.h"
#include "audio/metadata/Id3Tag.h"
#include "tests/audio/AudioTestSupport.h"

#include <gtest/gtest.h>

using namespace audiotest;

namespace {

// An ID3v2.3 tag of the given frames (id, flags, body).
std::vector<uint8_t> Tag(std::vector<std::tuple<std::string, uint16_t, std::vector<uint8_t>>> frames,
                         uint8_t tagFlags = 0, int declaredExtra = 0) {
    std::vector<uint8_t> body;
    for (auto &[id, flags, data] : frames) {
        body.insert(body.end(), id.begin(), id.end());
        uint32_t n = uint32_t(data.size());
        body.insert(body.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
        body.insert(body.end(), {uint8_t(flags >> 8), uint8_t(flags)});
        body.insert(body.end(), data.begin(), data.end());
    }
    uint32_t size = uint32_t(int(body.size()) + declaredExtra);
    std::vector<uint8_t> tag{'I',
                             'D',
                             '3',
                             3,
                             0,
                             tagFlags,
                             uint8_t((size >> 21) & 0x7F),
                             uint8_t((size >> 14) & 0x7F),
                             uint8_t((size >> 7) & 0x7F),
                             uint8_t(size & 0x7F)};
    tag.insert(tag.end(), body.begin(), body.end());
    return tag;
}

TEST(Id3TagCheckTest, RefusesWhatTheTagLibraryCannotTakeSafely) {
    std::vector<uint8_t> title{0, 'S', 'o', 'n', 'g'};
    struct Case {
        const char *name;
        std::vector<uint8_t> tag;
        bool safe;
    };
    MetadataItemArray items;
    items.emplace_back(nullptr, TagSchemeId3, "TIT2", L"Song");
    items.emplace_back(nullptr, TagSchemeId3, "TPE1", L"Band");
    std::vector<uint8_t> built = BuildId3Tag(items).bytes;
    std::vector<uint8_t> wrongVersion = Tag({{"TIT2", 0, title}});
    wrongVersion[3] = 5;
    std::vector<Case> cases = {
        {"as the program writes it", built, true},
        {"plain frame", Tag({{"TIT2", 0, title}}), true},
        {"compressed frame", Tag({{"TIT2", 0x0080, {0, 0, 0, 9, 1, 2, 3}}}), false},
        {"encrypted frame", Tag({{"TIT2", 0x0040, title}}), false},
        {"frame past the tag", Tag({{"TIT2", 0, title}}, 0, -2), false},
        {"tag past the buffer", Tag({{"TIT2", 0, title}}, 0, 40), false},
        {"bad frame id", Tag({{"ti t", 0, title}}), false},
        {"unknown version", wrongVersion, false},
        {"too short", {'I', 'D', '3'}, false},
        {"not a tag", std::vector<uint8_t>(20, 'x'), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsId3TagSafeToParse(c.tag.data(), c.tag.size()), c.safe) << c.name;
}

TEST(Id3TagCheckTest, DamagedTagInAWaveFileReadsAsNoTag) {
    TempFolder dir;
    auto tag = Tag({{"TIT2", 0x0080, {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4}}});
    WriteBytes(dir.Path() / "t.wav",
               RiffBuilder().Fmt(1, 2, 44100, 16).Chunk("data", Pcm16({1, 2})).Chunk("ID3 ", tag).Build());
    WaveFile file;
    ASSERT_EQ(file.Open(dir.Wide("t.wav"), false), 1) << file.GetErrorText();
    auto *id3 = dynamic_cast<RiffChunkId3 *>(file.GetChunks().back().get());
    ASSERT_NE(id3, nullptr);
    EXPECT_TRUE(id3->GetItems().empty());
}

} // namespace
