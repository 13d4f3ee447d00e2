#include "audio/codecs/AudioDecoderApe.h"

#include "audio/RiffFile.h"
#include "audio/codecs/ApeDecompressor.h"
#include "audio/codecs/ApeTagReader.h"
#include "audio/codecs/AudioEncoder.h"
#include "audio/metadata/Metadata.h"
#include "foundation/CodePage.h"
#include "foundation/StringHelpers.h"

#include <vector>

namespace {

// Whether the decoded audio fits in a WAVE file (its header included), the form every input is
// decoded into.
bool FitsWaveFile(int64_t frames, int channels, int bytesPerSample) {
    constexpr uint64_t headerBytes = 44;
    return frames >= 0 &&
           uint64_t(frames) * uint64_t(channels) * uint64_t(bytesPerSample) + headerBytes < kRiffMaxFileSize;
}

} // namespace

AudioDecoderApe::AudioDecoderApe() : AudioDecoder(AudioFileApe) {}

AudioDecoderApe::~AudioDecoderApe() = default;

int AudioDecoderApe::Open(const std::wstring &path, bool) {
    decompressor_.reset();
    path_ = path;
    if (!file_.Open(path, File::Mode::Read))
        return SetError(L"%s", file_.GetErrorText());

    auto decompressor = std::make_unique<ApeDecompressor>();
    if (const int code = decompressor->Create(file_))
        return SetError(L"Error opening APE file. (error code %d)\r\n\r\n", code);

    format_.Set(static_cast<uint32_t>(decompressor->GetInfo(ApeDecompressor::InfoSampleRate)),
                static_cast<uint16_t>(decompressor->GetInfo(ApeDecompressor::InfoBitsPerSample)),
                static_cast<uint16_t>(decompressor->GetInfo(ApeDecompressor::InfoChannels)),
                WaveFormat::FormatPcm);
    if (!format_.IsSupported())
        return SetError(L"%s", format_.GetErrorText());
    // libavcodec has no 32-bit APE decoding.
    if (format_.bitsPerSample == 32)
        return SetError(L"APE files with 32-bit samples are not supported.");
    // The encoders take one or two channels only.
    if (format_.channels != 1 && format_.channels != 2)
        return SetError(L"Only mono and stereo audio files are supported.");

    totalFrames_ = decompressor->GetInfo(ApeDecompressor::InfoAudioBytes) / format_.bytesPerFrame;
    // A header can claim far more audio than the file holds; it is refused before any output is made
    // for it, in stereo since that is how an input is decoded.
    if (!FitsWaveFile(totalFrames_, 2, format_.bytesPerSample))
        return SetError(L"%s is damaged: it claims %s frames of audio, more than a WAVE file can hold.", path,
                        std::to_wstring(totalFrames_));
    decompressor_ = std::move(decompressor);
    decoded_ = false;
    return 1;
}

int AudioDecoderApe::ReadMetadata(Metadata &record) {
    ApeTagReader tag;
    if (file_.IsOpen() && tag.Read(file_) && (tag.HasApeTag() || tag.HasId3Tag())) {
        record.startTrack = 1;
        for (const ApeTagField &field : tag.GetFields()) {
            const std::string name = codepage::ToAnsi(codepage::FromUtf8(field.name));
            std::wstring value;
            SetWideFromUtf8(value, reinterpret_cast<const char *>(field.value.data()),
                            static_cast<std::ptrdiff_t>(field.value.size()));
            record.AddTextItem(TagSchemeApe, name, value);
        }
    }
    record.FinishRead();
    return 1;
}

int AudioDecoderApe::Decode(const std::wstring &outputPath, AudioEncoder &encoder, Progress *progress,
                            bool forceStereo) {
    if (!decompressor_)
        return SetError(L"Failed to read APE file.");
    // A second decode starts from the beginning again.
    if (decoded_) {
        auto fresh = std::make_unique<ApeDecompressor>();
        if (fresh->Create(file_) != 0)
            return SetError(L"Failed to read APE file.");
        decompressor_ = std::move(fresh);
    }
    decoded_ = true;
    const int64_t audioBytes = decompressor_->GetInfo(ApeDecompressor::InfoAudioBytes);
    const int channels = format_.channels;
    if (!encoder.Open(outputPath, audioBytes / format_.bytesPerFrame, format_.sampleRate,
                      format_.bitsPerSample, format_.formatTag, forceStereo ? 2 : channels, 0))
        return SetError(L"%s", encoder.GetErrorText());

    std::vector<uint8_t> block(static_cast<size_t>(format_.bytesPerSample * channels * BlockFrames));
    int64_t framesLeft = audioBytes / (format_.bytesPerSample * channels);
    while (framesLeft > 0) {
        int64_t got = 0;
        // A stream that ends before its declared length is damaged too.
        if (decompressor_->GetData(block.data(), std::min(framesLeft, BlockFrames), got) != 0 || got <= 0) {
            SetError(L"Failed to read APE file.");
            // The partial output is not wanted.
            if (!encoder.GetErrorFlag())
                encoder.SetError(L"%s", GetErrorText());
            return 0;
        }
        framesLeft -= got;
        if (!encoder.WriteInterleaved(block.data(), got, channels))
            return SetError(L"%s", encoder.GetErrorText());
    }
    if (!encoder.Finish(progress))
        return SetError(L"%s", encoder.GetErrorText());
    return 1;
}
