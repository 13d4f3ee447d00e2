#include "audio/codecs/AudioDecoderMp3.h"

#include "audio/codecs/AudioEncoder.h"
#include "audio/metadata/Metadata.h"
#include "foundation/Progress.h"

AudioDecoderMp3::AudioDecoderMp3() : AudioDecoder(AudioFileMp3), reader_(std::make_unique<Mp3FileReader>()) {}

AudioDecoderMp3::~AudioDecoderMp3() = default;

int AudioDecoderMp3::Open(const std::wstring &path, bool) {
    path_ = path;
    if (!reader_->Open(path))
        return SetError(L"Failed to open %s", path);
    format_.Set(static_cast<uint32_t>(reader_->GetSampleRate()),
                static_cast<uint16_t>(reader_->GetBitsPerSample()),
                static_cast<uint16_t>(reader_->GetChannels()), WaveFormat::FormatPcm);
    const unsigned long total = reader_->GetTotalSamples();
    totalFrames_ = total == Mp3FileReader::UnknownTotal ? -1 : static_cast<int64_t>(total);
    return 1;
}

int AudioDecoderMp3::ReadMetadata(Metadata &record) {
    const Id3TagBuffer *tag = reader_->GetId3Tag();
    if (!tag)
        return 1;
    MetadataItemArray items;
    if (ParseId3Tag(*tag, items)) {
        record.AddItems(items);
        record.FinishRead();
    }
    return 1;
}

int AudioDecoderMp3::Decode(const std::wstring &outputPath, AudioEncoder &encoder, Progress *progress, bool) {
    if (progress)
        progress->SetRange(0, static_cast<int64_t>(reader_->GetTotalSamples()));
    if (!encoder.Open(outputPath, 0, format_.sampleRate, format_.bitsPerSample, format_.formatTag,
                      format_.channels, 0))
        return SetError(L"%s", encoder.GetErrorText());

    // The partial output is not wanted: finishing a cancelled encoder removes it.
    const auto dropOutput = [&encoder] {
        (void)encoder.SetUserCancelled();
        (void)encoder.Finish(nullptr);
    };
    int64_t delivered = 0;
    for (;;) {
        if (progress && progress->SetPosition(delivered)) {
            dropOutput();
            return SetUserCancelled();
        }
        const int n = reader_->ReadBlock(left_, right_);
        if (n == 0 && delivered == 0) {
            // Bytes that passed for frames but hold none that decodes: an empty recording would only
            // show clicks and save empty tracks.
            dropOutput();
            return SetError(L"Failed to decode %s: it holds no MP3 audio that can be read.", path_);
        }
        if (n < 0 || (n == 0 && reader_->FindFormatChange())) {
            // The stream changes its channels or rate part way through: what was decoded is not the
            // whole file and must not pass for it.
            dropOutput();
            return SetError(L"Failed to decode %s: the MP3 stream changes its format part way through.",
                            path_);
        }
        if (n == 0)
            break;
        if (!encoder.WriteChannels(left_, right_, n))
            return SetError(L"%s", encoder.GetErrorText());
        delivered += n;
    }
    // Completes the output now, so that a failure to write its end is reported here.
    if (!encoder.Finish(progress))
        return SetError(L"%s", encoder.GetErrorText());
    return 1;
}
