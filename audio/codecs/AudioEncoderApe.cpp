/*
 * Passes interleaved samples to an ApeCompressor that writes through the output File, then ends
 * the file with a tag built from the metadata. Open checks the format before it opens the file,
 * and starts the compressor last; WriteInterleaved feeds it; Finish hands over the tag and closes
 * the file. An error sticks: later writes return 0, and Finish discards the output instead of
 * closing it.
 */
#include "audio/codecs/AudioEncoderApe.h"

#include "audio/codecs/ApeCompressor.h"
#include "audio/codecs/ApeErrorTexts.h"
#include "audio/codecs/ApeTagBuilder.h"
#include "audio/metadata/Metadata.h"
#include "foundation/CodePage.h"

namespace {

constexpr int ErrorInvalidOutputFile = 1003;

} // namespace

AudioEncoderApe::AudioEncoderApe(const Metadata *metadata, const Track *track, int trackNumber,
                                 int levelSetting)
    : AudioEncoder(metadata, track, trackNumber, L"ape", 1), levelSetting_(levelSetting) {}

AudioEncoderApe::~AudioEncoderApe() {
    if (!finished_) {
        Release();
        FinishOutput();
    }
}

// Setting 0 takes the default branch together with unknown values, so a setting out of range ends
// up at 1000, the same as "Fast".
int AudioEncoderApe::GetCompressionLevel(int levelSetting) {
    switch (levelSetting) {
    case 1:
        return 2000;
    case 2:
        return 3000;
    case 3:
        return 4000;
    default:
        return 1000;
    }
}

// The compressor was started on output_, so it goes before the file does. With nothing open this
// does nothing, which lets Open, Finish and the destructor call it in whatever state they find.
void AudioEncoderApe::Release() {
    compressor_.reset();
    // Without its header the file is unreadable: it never replaces anything.
    if (output_.IsOpen())
        output_.Discard();
}

int AudioEncoderApe::Open(const std::wstring &path, int64_t totalFrames, uint32_t sampleRate,
                          int bitsPerSample, int formatTag, int channels, int trackIndex) {
    // A second Open without Finish drops the earlier partial file here, before BeginOutput takes
    // the new path.
    Release();
    BeginOutput(path, bitsPerSample, formatTag, channels, trackIndex);
    finished_ = false;
    // Until the file exists as ours, a failure must not delete whatever is at the path.
    SetOutputOwned(false);

    compressor_ = std::make_unique<ApeCompressor>();
    // The format has no 32-bit samples: they go in as 24 bits, like FLAC's.
    const int apeBits = bitsPerSample == 32 ? 24 : bitsPerSample;
    // Refused formats leave nothing on disk.
    if (const int code = ApeCompressor::CheckFormat(sampleRate, apeBits, channels))
        return SetError(L"Failed to start APE encoder. %s.", ApeErrorText(code));
    if (!output_.Open(path, File::Mode::WriteBeside))
        return SetError(L"Failed to start APE encoder. %s.", ApeErrorText(ErrorInvalidOutputFile));
    SetOutputOwned(output_.CreatedInPlace());
    // Counted in the bytes AddData will get, hence apeBits and not bitsPerSample: 1000 stereo
    // frames of 32-bit input give 3 * 2 * 1000 = 6000. A negative totalFrames counts as 0.
    const int64_t maxAudioBytes = int64_t(apeBits / 8) * channels * std::max<int64_t>(totalFrames, 0);
    if (const int code = compressor_->Start(output_, sampleRate, apeBits, channels, maxAudioBytes,
                                            GetCompressionLevel(levelSetting_))) {
        Release();
        return SetError(L"Failed to start APE encoder. %s.", ApeErrorText(code));
    }
    return 1;
}

int AudioEncoderApe::WriteChannels(const int *, const int *, int64_t) {
    if (GetErrorFlag())
        return 0;
    return SetError(L"Operation not supported.");
}

int AudioEncoderApe::WriteInterleaved(const uint8_t *bytes, int64_t frames, int channels) {
    if (GetErrorFlag())
        return 0;
    if (!compressor_)
        return SetError(L"Encoder not initialized.");
    // Samples over all channels, by the encoder's own channels_; the caller's channels only tells
    // the helpers how the input is laid out.
    const size_t n = size_t(std::max<int64_t>(frames, 0)) * size_t(channels_);
    const uint8_t *data = nullptr;
    size_t count = n * size_t(BytesPerSample());
    if (GetBitsPerSample() != 32) {
        data = MatchChannels(bytes, frames, channels);
    } else {
        const int *values = ToInts(bytes, frames, channels, false);
        narrowed_.resize(n * 3);
        // The lowest byte goes first and the top byte is dropped, so values must already fit in 24
        // bits: -2 is 0xFFFFFFFE and is stored as FE FF FF, still -2.
        for (size_t i = 0; i < n; ++i) {
            const uint32_t v = static_cast<uint32_t>(values[i]);
            narrowed_[3 * i] = static_cast<uint8_t>(v);
            narrowed_[3 * i + 1] = static_cast<uint8_t>(v >> 8);
            narrowed_[3 * i + 2] = static_cast<uint8_t>(v >> 16);
        }
        data = narrowed_.data();
        count = n * 3;
    }
    if (const int code = compressor_->AddData(data, count))
        return SetError(L"Failed to compress samples. %s.", ApeErrorText(code));
    return 1;
}

int AudioEncoderApe::Finish(Progress *) {
    // An error already held is kept, so the caller sees the first cause and not a later one.
    if (GetErrorFlag() || !compressor_) {
        if (!GetErrorFlag())
            SetError(L"Encoder not initialized.");
        Release();
        return FinishOutput();
    }

    MetadataItemArray items;
    if (metadata_)
        metadata_->BuildItems(items, TagSchemeApe, track_, trackNumber_);
    ApeTagBuilder tag;
    for (const MetadataItem &item : items) {
        const std::string value = codepage::ToUtf8(item.text);
        if (value.empty())
            continue;
        tag.AddItem(item.nativeId, value);
        // Players differ in the name they read the disc number from.
        if (item.nativeId == "Disc")
            tag.AddItem("DiscNumber", value);
    }
    if (tag.GetItemCount() > 0)
        tag.AddFooter();

    if (const int code = compressor_->Finish(tag.GetData(), size_t(tag.GetLength())))
        SetError(L"Failed to finish APE encoder. %s.", ApeErrorText(code));
    // Close runs only after the compressor has finished without error, since closing is what lets
    // the new file take the place of an existing one.
    compressor_.reset();
    if (GetErrorFlag())
        output_.Discard();
    else if (!output_.Close())
        SetError(L"Failed to finish APE encoder. %s.", ApeErrorText(ApeCompressor::ErrorIoWrite));
    return FinishOutput();
}
