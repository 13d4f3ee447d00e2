/*
 * Checks which decoder CreateAudioDecoder picks for a path. The result is examined in two
 * independent ways, by its dynamic type through KindOf and by the file type it reports.
 */
#include "audio/codecs/AudioDecoderFactory.h"

#include "audio/codecs/AudioDecoderApe.h"
#include "audio/codecs/AudioDecoderFlac.h"
#include "audio/codecs/AudioDecoderMp3.h"
#include "audio/codecs/AudioDecoderWave.h"
#include "foundation/CodePage.h"

#include <gtest/gtest.h>

namespace {

enum class Kind { Wave, Ape, Flac, Mp3 };

Kind KindOf(const AudioDecoder &decoder) {
    if (dynamic_cast<const AudioDecoderApe *>(&decoder))
        return Kind::Ape;
    if (dynamic_cast<const AudioDecoderFlac *>(&decoder))
        return Kind::Flac;
    if (dynamic_cast<const AudioDecoderMp3 *>(&decoder))
        return Kind::Mp3;
    // WAVE is the last candidate: if the cast fails too, the expectation records it, and Wave is
    // returned regardless.
    EXPECT_NE(dynamic_cast<const AudioDecoderWave *>(&decoder), nullptr);
    return Kind::Wave;
}

TEST(AudioDecoderFactoryTest, DecoderByExtension) {
    // Upper and lower case count as equal, and only the last extension decides, so "x.flac.bak" is
    // not FLAC. A dot in a folder name is no extension either. Unknown, missing and empty names
    // fall back to WAVE, not to null.
    const std::pair<const wchar_t *, Kind> cases[] = {
        {L"/music/a.ape", Kind::Ape}, {L"X.FLAC", Kind::Flac}, {L"x.fla", Kind::Flac},
        {L"x.mp1", Kind::Mp3},        {L"x.MP2", Kind::Mp3},   {L"x.mp3", Kind::Mp3},
        {L"x.wav", Kind::Wave},       {L"x.ogg", Kind::Wave},  {L"x.ses", Kind::Wave},
        {L"/a.b/track", Kind::Wave},  {L"", Kind::Wave},       {L"x.flac.bak", Kind::Wave},
    };
    for (const auto &[path, kind] : cases) {
        const std::unique_ptr<AudioDecoder> decoder = CreateAudioDecoder(path);
        ASSERT_TRUE(decoder);
        EXPECT_EQ(KindOf(*decoder), kind) << codepage::ToUtf8(path);
        EXPECT_EQ(decoder->GetFileType(), kind == Kind::Ape    ? AudioFileApe
                                          : kind == Kind::Flac ? AudioFileFlac
                                          : kind == Kind::Mp3  ? AudioFileMp3
                                                               : AudioFileWave);
    }
}

} // namespace
