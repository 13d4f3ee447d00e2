/*
 * Supplies what concrete encoders share: the life of the output file, reusable buffers and
 * conversion between sample layouts. BeginOutput records the format that the conversions read and
 * replaces the initial error state, so it has to run before them. The error flag then decides in
 * FinishOutput whether the output stays or is removed. EncodeWaveFile works the other way round,
 * handing this object to a WAVE decoder that calls its open, write and finish methods.
 */
#include "audio/codecs/AudioEncoder.h"

#include "audio/SampleBuffer.h"
#include "audio/codecs/AudioDecoderWave.h"
#include "foundation/Progress.h"
#include "platform/File.h"

#include <algorithm>
#include <cstring>

AudioEncoder::AudioEncoder(const Metadata *metadata, const Track *track, int trackNumber,
                           const std::wstring &extension, int setSize)
    : metadata_(metadata), track_(track), trackNumber_(trackNumber), setSize_(setSize),
      defaultExtension_(L"." + extension) {
    // Makes FinishOutput return 0 for an encoder that never began its output; nothing is deleted
    // then, as the path is empty and not owned.
    SetError(L"Encoder not initialized.");
}

AudioEncoder::~AudioEncoder() = default;

int AudioEncoder::Finish(Progress *) {
    return FinishOutput();
}

int AudioEncoder::SetUserCancelled() {
    return SetError(L"User cancelled operation.");
}

void AudioEncoder::BeginOutput(const std::wstring &path, int bitsPerSample, int formatTag, int channels,
                               int trackIndex) {
    outputPath_ = path;
    bitsPerSample_ = bitsPerSample;
    formatTag_ = formatTag;
    channels_ = channels;
    trackIndex_ = trackIndex;
    // Ownership is taken anew at each start, so a kind that gives it up must call
    // SetOutputOwned(false) after this method.
    outputOwned_ = true;
    ClearError();
}

int AudioEncoder::FinishOutput() {
    if (GetErrorFlag() && outputOwned_ && !outputPath_.empty() && File::Exists(outputPath_))
        File::Remove(outputPath_);
    finished_ = true;
    return GetErrorFlag() ? 0 : 1;
}

// The buffers are sized in bytes and values, not frames, so that reopening the encoder with more
// channels or wider samples can never leave a buffer too small.
uint8_t *AudioEncoder::GetByteBuffer(int64_t frames) {
    // A negative frame count is treated as zero, as it would otherwise wrap to a huge size. The
    // buffer only grows, and growing may move it, so pointers from earlier calls must not be kept.
    size_t needed = size_t(std::max<int64_t>(frames, 0)) * size_t(channels_) * size_t(BytesPerSample());
    if (byteBuffer_.size() < needed)
        byteBuffer_.assign(needed, 0);
    return byteBuffer_.data();
}

int *AudioEncoder::GetIntBuffer(int64_t frames) {
    size_t needed = size_t(std::max<int64_t>(frames, 0)) * size_t(channels_);
    if (intBuffer_.size() < needed)
        intBuffer_.assign(needed, 0);
    return intBuffer_.data();
}

// With equal counts the caller's own pointer comes back uncopied. Otherwise the result lives in
// the byte buffer until its next use, so the input must not lie in that buffer itself.
const uint8_t *AudioEncoder::MatchChannels(const uint8_t *bytes, int64_t frames, int channelsIn) {
    if (channelsIn == channels_)
        return bytes;
    const size_t b = size_t(BytesPerSample());
    const size_t in = size_t(std::max(channelsIn, 1));
    const size_t out = size_t(std::max(channels_, 0));
    uint8_t *buffer = GetByteBuffer(frames);
    // Output channel c takes input channel c, or the last one there is: a mono output keeps the left
    // samples, a stereo output of mono input carries each sample in both channels.
    for (int64_t i = 0; i < frames; ++i) {
        // For 16-bit mono to stereo, frame 1 is read at byte 2 and written at bytes 4 and 6.
        const uint8_t *frame = bytes + size_t(i) * in * b;
        for (size_t c = 0; c < out; ++c)
            std::memcpy(buffer + (size_t(i) * out + c) * b, frame + std::min(c, in - 1) * b, b);
    }
    return buffer;
}

// The result stays in the shared byte buffer, and the next conversion overwrites it.
const uint8_t *AudioEncoder::PackChannelInts(const int *left, const int *right, int64_t frames) {
    uint8_t *out = GetByteBuffer(frames);
    uint8_t *p = out;
    if (channels_ < 1)
        return out;
    for (int64_t i = 0; i < frames; ++i) {
        p = PackSample(p, left[i], bitsPerSample_, formatTag_);
        if (channels_ >= 2)
            p = PackSample(p, right ? right[i] : left[i], bitsPerSample_, formatTag_);
        // Channels past the second have no source and are filled with zero samples, which keeps
        // the frame size right.
        for (int c = 2; c < channels_; ++c)
            p = PackSample(p, 0, bitsPerSample_, formatTag_);
    }
    return out;
}

// Bytes and integers use separate buffers, so a channel conversion can feed this loop without
// being overwritten. A sample width other than 16, 24 or 32 bits yields zeros.
const int *AudioEncoder::ToInts(const uint8_t *bytes, int64_t frames, int channelsIn, bool full) {
    const uint8_t *in = MatchChannels(bytes, frames, channelsIn);
    int *out = GetIntBuffer(frames);
    const int64_t n = frames * channels_;
    for (int64_t i = 0; i < n; ++i) {
        int value = 0;
        switch (bitsPerSample_) {
        case 16: {
            const uint8_t *p = in + i * 2;
            value = static_cast<int16_t>(uint16_t(p[0] | p[1] << 8));
            break;
        }
        case 24: {
            const uint8_t *p = in + i * 3;
            int32_t v = p[0] | p[1] << 8 | p[2] << 16;
            // Extends the sign from bit 23: bytes FF FF FF give 0xFFFFFF, less 0x1000000 is -1.
            value = (v & 0x800000) ? v - 0x1000000 : v;
            break;
        }
        case 32: {
            const uint8_t *p = in + i * 4;
            if (formatTag_ == 3) {
                float f;
                std::memcpy(&f, p, 4);
                value = FloatToSample32(f);
            } else {
                // The unsigned casts let the top byte reach the sign bit without overflowing a
                // signed shift.
                value = static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                             uint32_t(p[3]) << 24);
            }
            // Brings 2147483647 down to 8388607, the 24-bit maximum. Division rounds towards zero,
            // so -255 becomes 0, where a right shift would give -1.
            if (!full)
                value /= 256;
            break;
        }
        default:
            break;
        }
        out[i] = value;
    }
    return out;
}

int AudioEncoder::EncodeWaveFile(const std::wstring &wavePath, const std::wstring &outputPath,
                                 Progress *progress, bool forceStereo) {
    ClearError();
    AudioDecoderWave decoder;
    if (!decoder.Open(wavePath, false))
        return SetError(L"Failed to open %s. %s", wavePath, decoder.GetErrorText());
    if (progress)
        progress->SetTitle(L"Encoding...");
    int result = decoder.Decode(outputPath, *this, progress, forceStereo);
    // Copies the decoder's failure into this encoder, so that a later FinishOutput sees an error
    // and removes an output it owns.
    if (!result)
        SetError(L"%s", decoder.GetErrorText());
    return result;
}
