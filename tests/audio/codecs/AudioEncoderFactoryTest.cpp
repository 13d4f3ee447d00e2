// Walks the output-type table: every type has its names, and every type this program writes itself
// gets a writer from the factory whose file ffprobe reads as that format.
#include "audio/codecs/AudioEncoderFactory.h"

#include "CodecTestSupport.h"
#include "EncoderTestSupport.h"
#include "audio/codecs/AudioFileType.h"
#include "foundation/CodePage.h"
#include "settings/OutputOptions.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace codec_test;

// What ffprobe names the stream of each written type.
const std::map<OutputFileType, std::string> kCodecNames = {
    {OutputFileType::Wave, "pcm_s16le"}, {OutputFileType::Flac, "flac"}, {OutputFileType::Ape, "ape"},
    {OutputFileType::Ogg, "vorbis"},     {OutputFileType::Mp3, "mp3"},
};

// Types that are not internal are checked for names and an empty extension only; the others go
// through a full save and a probe. One options object serves all rows, so the fields that matter
// are set again in each pass.
TEST(AudioEncoderFactoryTest, EveryOutputTypeHasItsNamesAndEveryInternalOneAWriter) {
    QUORVANE_REQUIRE_TOOL("ffprobe");
    TempFolder folder;
    encodertest::TaggedRecord tagged;
    OutputOptions output;
    const int rate = 44100, channels = 2, bits = 16;
    // A quarter of a second: 44100 / 4 = 11025 frames, or 44100 bytes in 16-bit stereo.
    const int64_t frames = rate / 4;
    const Bytes samples = encodertest::ToBytes(encodertest::MakeSignal(frames, channels, rate, bits), bits);

    for (const OutputFileTypeRow &row : GetOutputFileTypes()) {
        SCOPED_TRACE(row.name);
        const std::wstring extension = row.extension;
        ASSERT_NE(std::string(row.name), "");
        // Compares addresses, so the lookup must return this very row of the table; two rows
        // sharing a code would fail here.
        EXPECT_EQ(FindOutputFileType(row.Code()), &row);
        EXPECT_EQ(EnumNameTable<OutputFileType>::Get().GetName(row.Code()), row.name);
        output.FileType = row.Code();
        // Switched off so that the extension comes from the file type under test.
        output.External.Enabled = 0;
        if (!row.internal) {
            // An external encoder brings its own extension.
            EXPECT_EQ(extension, L"");
            EXPECT_EQ(output.GetDotExtension(), L"");
            continue;
        }
        ASSERT_NE(extension, L"");
        EXPECT_EQ(output.GetDotExtension(), L"." + extension);
        EXPECT_NE(std::wstring(row.fileTypeName), L"");
        // The extension written is the one the input side recognises as the same type.
        EXPECT_EQ(GetFileTypeFromPath(L"a." + extension), row.Code());

        std::wstring error;
        std::unique_ptr<AudioEncoder> encoder =
            CreateAudioEncoder(row.Code(), false, output, &tagged.record, &tagged.track, 1, 1, error);
        // A null encoder means that the factory refused, with the reason in error; stopping here
        // avoids using the null pointer below.
        ASSERT_TRUE(encoder) << codepage::ToUtf8(error);
        EXPECT_EQ(encoder->GetDefaultExtension(), L"." + extension);
        const std::string path = folder.Narrow("out." + codepage::ToUtf8(extension));
        // The rate, bit depth and channel count must be the ones the sample buffer was made with.
        ASSERT_EQ(encoder->Open(codepage::FromUtf8(path), frames, rate, bits, 1, channels, 0), 1)
            << codepage::ToUtf8(encoder->GetErrorText());
        ASSERT_EQ(encoder->WriteInterleaved(samples.data(), frames, channels), 1);
        ASSERT_EQ(encoder->Finish(nullptr), 1) << codepage::ToUtf8(encoder->GetErrorText());
        // Destroys the encoder before ffprobe reads the file, so anything it still held open or
        // unwritten is settled by then.
        encoder.reset();

        std::string probe;
        ASSERT_EQ(
            RunTool({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                     "stream=codec_name,channels,sample_rate", "-of", "default=noprint_wrappers=1", path},
                    &probe),
            0)
            << probe;
        // The map's at() throws for a type it does not hold, so a new internal type needs an entry
        // in kCodecNames too. The closing line break keeps a longer codec name from matching.
        EXPECT_NE(probe.find("codec_name=" + kCodecNames.at(row.type) + "\n"), std::string::npos) << probe;
        EXPECT_NE(probe.find("channels=2\n"), std::string::npos) << probe;
        EXPECT_NE(probe.find("sample_rate=44100\n"), std::string::npos) << probe;
    }
}

} // namespace
