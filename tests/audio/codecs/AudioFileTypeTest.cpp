/*
 * Pins down two small helpers of the codecs: the mapping from a path to a file type, with its
 * format names and decodability, and the clamping of a position range to the audio data of a file.
 * All of it works on plain values, without opening files.
 */
#include "audio/codecs/AudioFileType.h"
#include "audio/codecs/DataRange.h"

#include <gtest/gtest.h>

namespace {

// The text after the last dot decides, in either case. A dot in a folder name does not count,
// while a name that is nothing but an extension does.
TEST(AudioFileTypeTest, TypeFromPath) {
    struct Case {
        const wchar_t *path;
        AudioFileType type;
    };
    for (const Case &c :
         {Case{L"/a.b/track", AudioFileUnknown}, Case{L"X.FLAC", AudioFileFlac},
          Case{L"/m/x.Fla", AudioFileFlac}, Case{L"x.mp2", AudioFileMp3}, Case{L"x.mp1", AudioFileMp3},
          Case{L"side.ses", AudioFileSession}, Case{L"x.ogg", AudioFileOgg}, Case{L"x.ape", AudioFileApe},
          Case{L"/m/.wav", AudioFileWave}, Case{L"a.wav.bak", AudioFileUnknown}, Case{L"", AudioFileUnknown},
          Case{L"noext", AudioFileUnknown}, Case{L"a.wavx", AudioFileUnknown}})
        EXPECT_EQ(GetFileTypeFromPath(c.path), c.type) << std::wstring(c.path).size();
}

// A type can be recognised from its path and still not be decodable, as with Ogg and session
// files. A value outside the known types gets the name UNKNOWN.
TEST(AudioFileTypeTest, DecodableTypesAndNames) {
    EXPECT_FALSE(CanDecodeFileType(AudioFileOgg));
    EXPECT_FALSE(CanDecodeFileType(AudioFileSession));
    EXPECT_FALSE(CanDecodeFileType(AudioFileExternal));
    EXPECT_TRUE(CanDecodeFileType(AudioFileMp3));
    EXPECT_TRUE(CanDecodeFileType(AudioFileWave));
    EXPECT_EQ(GetAudioFormatName(AudioFileExternal), L"UNKNOWN");
    EXPECT_EQ(GetAudioFormatName(AudioFileFlac), L"FLAC");
    EXPECT_EQ(GetAudioFormatName(-1), L"UNKNOWN");
}

TEST(DataRangeTest, ClampRangeToData) {
    // 16-bit stereo, 1000 frames.
    AudioDataExtent stereo{44, 2000, 2, 2};
    // An end of 0 stands for the end of the data, and a start before the data moves up to 44.
    PositionRange r{0, 0};
    ClampRangeToData(r, stereo);
    EXPECT_EQ(r.start, 44);
    EXPECT_EQ(r.end, 44 + 4000);
    r = {100, 200};
    ClampRangeToData(r, stereo);
    EXPECT_EQ(r.start, 100);
    EXPECT_EQ(r.end, 200);
    r = {100, 99999};
    ClampRangeToData(r, stereo);
    EXPECT_EQ(r.end, 44 + 4000);
    // A mono recording is as long in positions as a stereo one of the same frame count.
    AudioDataExtent mono{44, 1000, 1, 2};
    // Positions count 4 bytes a frame even for mono, so 1000 mono frames end at 4044, not 2044.
    r = {0, 0};
    ClampRangeToData(r, mono);
    EXPECT_EQ(r.end, 44 + 4000);
}

TEST(DataRangeTest, ClampRangeWithLeadIn) {
    PositionRange r{50, 0};
    // 50 is already inside the data, but the lead-in of 10 moves the earliest start to 44 + 20 =
    // 64. A start of 100 lies beyond that and stays.
    ClampRangeWithLeadIn(r, AudioDataExtent{44, 2000, 2, 2}, 10);
    EXPECT_EQ(r.start, 64);
    r = {100, 0};
    ClampRangeWithLeadIn(r, AudioDataExtent{44, 2000, 2, 2}, 10);
    EXPECT_EQ(r.start, 100);
}

} // namespace
