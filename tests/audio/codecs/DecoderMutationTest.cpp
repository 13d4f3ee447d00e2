/*
 * Feeds damaged APE, FLAC and MP3 files to the decoders and checks that each step ends in success
 * or in a failure with an error text. Each test obtains one good file, and CheckMutations derives
 * the damaged copies from it. Decoded samples are not compared.
 */
#include "CodecTestSupport.h"
#include "audio/codecs/AudioDecoderFactory.h"
#include "audio/metadata/Metadata.h"
#include "records/CTrackArray.h"
#include "foundation/CodePage.h"

#include <gtest/gtest.h>

namespace {

using namespace codec_test;

// Damaged copies of a good file: bytes overwritten at seeded places, most of them in the headers.
// Every one must open, read its tags and decode to a clean success or a failure with a text.
void CheckMutations(const Bytes &good, const std::string &extension, TempFolder &folder, int variants) {
    // The fixed seed repeats the same damage on every run, so the variant number in the trace is
    // enough to reproduce a failure.
    uint32_t seed = 2024;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    const std::filesystem::path path = folder / ("damaged" + extension);
    for (int v = 0; v < variants; ++v) {
        Bytes bytes = good;
        const int changes = 1 + static_cast<int>(next() % 6);
        for (int c = 0; c < changes; ++c) {
            // Picks either the first 128 bytes or the whole file as the target. The good file must
            // not be empty, or the remainder would divide by zero.
            const size_t span = (next() % 2) ? std::min<size_t>(bytes.size(), 128) : bytes.size();
            bytes[next() % span] = static_cast<uint8_t>(next() >> 24);
        }
        // Some copies are also cut short, possibly down to no bytes at all.
        if (next() % 4 == 0)
            bytes.resize(next() % bytes.size());
        WriteBytes(path, bytes);
        SCOPED_TRACE(v);
        std::unique_ptr<AudioDecoder> decoder = CreateAudioDecoder(path.wstring());
        // Refusing the file is a valid outcome and ends this variant.
        if (!decoder->Open(path.wstring(), false)) {
            EXPECT_FALSE(decoder->GetErrorString().empty());
            continue;
        }
        CTrackArray owner;
        Metadata record(owner);
        // Once Open has accepted a file, reading its tags must succeed even if they are damaged.
        EXPECT_EQ(decoder->ReadMetadata(record), 1);
        RecordingEncoder encoder;
        if (!decoder->Decode(L"", encoder, nullptr, true)) {
            EXPECT_FALSE(decoder->GetErrorString().empty());
        }
    }
}

TEST(DecoderMutationTest, Ape) {
    TempFolder folder;
    CheckMutations(ReadBytes(std::filesystem::path(QUORVANE_FIXTURES) / "ape" / "stereo24-c3000.ape"), ".ape",
                   folder, 60);
}

TEST(DecoderMutationTest, Flac) {
    QUORVANE_REQUIRE_TOOL("flac");
    TempFolder folder;
    ASSERT_TRUE(WriteToneWave(folder / "t.wav", MakeTone(44100, 16, 2, 6000), 44100, 16, 2));
    // The title gives the damaged copies a tag to read.
    ASSERT_EQ(
        RunTool({"flac", "-s", "-f", "-T", "TITLE=x", "-o", folder.Narrow("t.flac"), folder.Narrow("t.wav")}),
        0);
    CheckMutations(ReadBytes(folder / "t.flac"), ".flac", folder, 60);
}

TEST(DecoderMutationTest, Mp3) {
    QUORVANE_REQUIRE_TOOL("lame");
    TempFolder folder;
    ASSERT_TRUE(WriteToneWave(folder / "t.wav", MakeTone(44100, 16, 2, 6000), 44100, 16, 2));
    // With only an ID3v2 tag, the tag sits at the front of the file, where much of the damage
    // lands.
    ASSERT_EQ(RunTool({"lame", "--quiet", "--tt", "x", "--id3v2-only", folder.Narrow("t.wav"),
                       folder.Narrow("t.mp3")}),
              0);
    CheckMutations(ReadBytes(folder / "t.mp3"), ".mp3", folder, 60);
}

} // namespace
