// Damaged WAVE files must give an error or a repair, never a crash: a few thousand random mutations of
// small valid files (fixed seed, so a failure repeats), each opened, read and decoded.
#include "audio/SampleBuffer.h"
#include "audio/codecs/AudioDecoderWave.h"
#include "audio/codecs/AudioEncoderWave.h"
#include "audio/metadata/Metadata.h"
#include "records/CTrackArray.h"
#include "tests/audio/AudioTestSupport.h"
#include "tests/audio/codecs/CaptureEncoder.h"

#include <gtest/gtest.h>

#include <random>

using namespace audiotest;

namespace {

std::vector<uint8_t> Mutate(std::vector<uint8_t> b, std::mt19937 &rng) {
    auto pick = [&](size_t n) { return n == 0 ? size_t(0) : size_t(rng() % n); };
    int edits = 1 + int(rng() % 4);
    for (int e = 0; e < edits && !b.empty(); ++e) {
        switch (rng() % 7) {
        case 0: // random bytes
            for (int i = 0, n = 1 + int(rng() % 8); i < n; ++i)
                b[pick(b.size())] = uint8_t(rng());
            break;
        case 1: { // a telling value in a size-like field
            static const uint32_t values[] = {0,  1,  2,  3,          4,          7,          8,
                                              15, 16, 17, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFF0};
            size_t at = pick(b.size() / 4) * 4;
            uint32_t v = (rng() % 3 == 0) ? uint32_t(rng()) : values[rng() % std::size(values)];
            for (int i = 0; i < 4 && at + size_t(i) < b.size(); ++i)
                b[at + size_t(i)] = uint8_t(v >> (8 * i));
            break;
        }
        case 2: // cut
            b.resize(pick(b.size() + 1));
            break;
        case 3: { // insert
            size_t at = pick(b.size() + 1);
            std::vector<uint8_t> junk(1 + rng() % 9);
            for (auto &x : junk)
                x = uint8_t(rng());
            b.insert(b.begin() + long(at), junk.begin(), junk.end());
            break;
        }
        case 4: { // duplicate a stretch
            size_t from = pick(b.size()), n = std::min<size_t>(1 + rng() % 64, b.size() - from);
            std::vector<uint8_t> copy(b.begin() + long(from), b.begin() + long(from + n));
            b.insert(b.begin() + long(pick(b.size() + 1)), copy.begin(), copy.end());
            break;
        }
        case 5: { // another chunk id at an even offset
            static const char *ids[] = {"LIST", "fmt ", "data", "ID3 ", "INFO", "list", "DATA"};
            size_t at = pick(b.size() / 2) * 2;
            const char *id = ids[rng() % std::size(ids)];
            for (int i = 0; i < 4 && at + size_t(i) < b.size(); ++i)
                b[at + size_t(i)] = uint8_t(id[i]);
            break;
        }
        default: // remove a stretch
        {
            size_t from = pick(b.size()), n = std::min<size_t>(1 + rng() % 16, b.size() - from);
            b.erase(b.begin() + long(from), b.begin() + long(from + n));
            break;
        }
        }
    }
    return b;
}

TEST(WaveFuzzTest, RandomMutationsNeverCrash) {
    TempFolder dir;
    // Seeds: a tagged file from our encoder (ID3 and INFO after 24-bit audio), and a stereo 16-bit file
    // with an INFO list and an odd chunk before the audio.
    std::vector<std::vector<uint8_t>> seeds;
    {
        CTrackArray owner;
        Metadata meta(owner);
        meta.albumTitle = L"Album";
        meta.comment = L"Comment";
        Track track;
        track.title = L"Title";
        AudioEncoderWave encoder(&meta, &track, 2);
        ASSERT_EQ(encoder.Open(dir.Wide("seed.wav"), 13, 48000, 24, 1, 2, 0), 1);
        std::vector<uint8_t> audio(13 * 6);
        for (size_t i = 0; i < audio.size(); ++i)
            audio[i] = uint8_t(i * 37);
        ASSERT_EQ(encoder.WriteInterleaved(audio.data(), 13, 2), 1);
        ASSERT_EQ(encoder.Finish(nullptr), 1);
        seeds.push_back(ReadBytes(dir.Path() / "seed.wav"));
    }
    std::vector<uint8_t> info{'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 3, 0, 0, 0, 'a', 'b', 0};
    seeds.push_back(RiffBuilder()
                        .Fmt(1, 2, 44100, 16)
                        .Chunk("LIST", info)
                        .Chunk("junk", {1, 2, 3})
                        .Chunk("data", Pcm16({1, -1, 300, -300, 32767, -32768, 5, 6}))
                        .Build());

    std::mt19937 rng(20240611);
    int opened = 0, decoded = 0;
    const int rounds = 3000;
    for (int round = 0; round < rounds; ++round) {
        std::vector<uint8_t> bytes = Mutate(seeds[size_t(round) % seeds.size()], rng);
        WriteBytes(dir.Path() / "m.wav", bytes);
        bool repair = round % 2 == 0;
        SCOPED_TRACE(round);

        AudioDecoderWave decoder;
        if (decoder.Open(dir.Wide("m.wav"), repair)) {
            ++opened;
            CTrackArray owner;
            Metadata meta(owner);
            EXPECT_EQ(decoder.ReadMetadata(meta), 1);
            CaptureEncoder capture;
            if (decoder.Decode(L"", capture, nullptr, round % 3 == 0)) {
                ++decoded;
                EXPECT_EQ(int64_t(capture.bytes.size()), decoder.GetTotalFrames() * capture.GetChannels() *
                                                             decoder.GetFormat().bytesPerSample);
            } else {
                EXPECT_FALSE(decoder.GetErrorText().empty());
            }
        } else {
            EXPECT_FALSE(decoder.GetErrorString().empty());
        }

        // The same bytes through the plain file and sample buffers, at random places.
        WaveFile file;
        if (file.Open(dir.Wide("m.wav"), repair) && file.GetDataChunk()) {
            SampleBuffer buffer;
            for (int k = 0; k < 3; ++k) {
                int64_t first = int64_t(rng() % 64);
                if (file.GetDataChunk()->ReadSamplesAt(first, int(rng() % 40), buffer)) {
                    int64_t sum = 0;
                    for (int i = 0; i < buffer.GetCount(); ++i)
                        sum += buffer.GetSample(i);
                    int16_t out[64];
                    buffer.GetSamples16(out, 0, std::min(buffer.GetCount(), 64));
                    (void)sum;
                }
            }
        }
    }
    // The mutations are meant to leave a good share of files readable.
    EXPECT_GT(opened, rounds / 10);
    EXPECT_GT(decoded, rounds / 10);
}

} // namespace
