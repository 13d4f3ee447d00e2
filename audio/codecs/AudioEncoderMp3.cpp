/*
 * Encodes PCM audio into one MP3 file per track through a LAME context that lives as long as the
 * encoder. Open writes the tag and starts LAME's bitstream, WriteInterleaved turns samples into
 * doubles and feeds them in pieces, and Finish flushes LAME, overwrites the placeholder frame and
 * closes the file. outputBuffer_ carries LAME's bytes from each of these calls to the file. Errors
 * are held in the base class: once one is set, writing stops and closing discards the file. In a
 * gapless set, initialised_ carries the LAME state from one Open to the next.
 */
#include "audio/codecs/AudioEncoderMp3.h"

#include "audio/SampleBuffer.h"
#include "audio/metadata/Id3Tag.h"
#include "audio/metadata/Metadata.h"
#include "settings/Mp3Options.h"

#include <algorithm>
#include <climits>

namespace {

constexpr size_t kInitialBufferSize = 32768;
constexpr size_t kFlushBufferSize = 7200;
// LAME counts in int; longer blocks go in pieces.
constexpr int64_t kMaxFramesPerCall = 1 << 20;

} // namespace

// The rate settings must be in place before lame_init_params, which runs in the Open of track 0. A
// failed lame_init is not reported here: lame_ stays null and Open turns that into an error.
AudioEncoderMp3::AudioEncoderMp3(const Metadata *metadata, const Track *track, int trackNumber,
                                 const Mp3Options &options, int setSize)
    : AudioEncoder(metadata, track, trackNumber, L"mp3", setSize), outputBuffer_(kInitialBufferSize),
      lame_(lame_init()) {
    if (!lame_)
        return;
    switch (options.Mode) {
    case Mp3BitrateMode::Variable:
        lame_set_VBR(lame_.get(), vbr_mtrh);
        // LAME's VBR scale runs the other way, 0 being the best: Quality 10 becomes 0 and Quality
        // 1 becomes 9.
        lame_set_VBR_q(lame_.get(), 10 - options.Quality);
        break;
    case Mp3BitrateMode::Average:
        lame_set_VBR(lame_.get(), vbr_abr);
        lame_set_VBR_mean_bitrate_kbps(lame_.get(), options.AbrRate);
        break;
    case Mp3BitrateMode::Constant:
        lame_set_VBR(lame_.get(), vbr_off);
        lame_set_brate(lame_.get(), options.CbrRate);
        break;
    default:
        // An unknown mode leaves LAME's own default.
        break;
    }
}

AudioEncoderMp3::~AudioEncoderMp3() {
    if (!finished_)
        CloseOutput();
}

// For 1152 frames this gives 1152 + 288 + 1 + 7200 = 8641 bytes. The extra 1 makes up for the
// fraction that frames / 4 drops.
size_t AudioEncoderMp3::RequiredBufferSize(int64_t frames) {
    return static_cast<size_t>(frames + frames / 4 + 1) + kFlushBufferSize;
}

void AudioEncoderMp3::EnsureOutputBuffer(size_t size) {
    // Grows only; the old bytes need not be kept.
    if (outputBuffer_.size() < size)
        outputBuffer_.assign(size, 0);
}

int AudioEncoderMp3::Open(const std::wstring &path, int64_t, uint32_t sampleRate, int bitsPerSample,
                          int formatTag, int channels, int trackIndex) {
    BeginOutput(path, bitsPerSample, formatTag, channels, trackIndex);
    finished_ = false;
    format_.Set(sampleRate, static_cast<uint16_t>(bitsPerSample), static_cast<uint16_t>(channels),
                static_cast<uint16_t>(formatTag));
    // Reset for each track, because the encoder is opened again for the next one of a set.
    tagSize_ = 0;

    // Until the file is known to be newly created at the path, a failure must not remove what is
    // already there.
    SetOutputOwned(false);
    if (!file_.Open(path, File::Mode::WriteBeside))
        return SetErrorFromException(file_.GetException());
    // A file that replaces an existing one is renamed into place only when complete.
    SetOutputOwned(file_.CreatedInPlace());

    // LAME takes one or two channels of 8- to 32-bit audio; anything else would be misread.
    if (!lame_ || channels < 1 || channels > 2 || format_.bytesPerSample < 1 || format_.bytesPerSample > 4)
        return SetError(L"Error starting MP3 encoder.");
    lame_t lame = lame_.get();
    lame_set_nogap_total(lame, setSize_);
    lame_set_nogap_currentindex(lame, trackIndex);
    // Later tracks continue the running stream, so track 0 must have been opened on this same
    // encoder. Sample rate and channel count are not passed to LAME again: the whole set keeps
    // those of track 0.
    if (trackIndex != 0) {
        if (!initialised_ || lame_init_bitstream(lame) < 0)
            return SetError(L"Error starting MP3 encoder.");
    } else {
        // Track 0 sets up the parameters, which is done once per context; a second set needs a new
        // encoder.
        if (initialised_)
            return SetError(L"Error starting MP3 encoder.");
        if (lame_set_in_samplerate(lame, static_cast<int>(sampleRate)) < 0 ||
            lame_set_num_channels(lame, channels) < 0 || (channels == 1 && lame_set_mode(lame, MONO) < 0))
            return SetError(L"Error starting MP3 encoder.");
        // Makes LAME emit the placeholder frame at the start of the stream, which Finish later
        // overwrites.
        lame_set_bWriteVbrTag(lame, 1);
        // The ID3v2 tag is ours; LAME must not write tags of its own into the stream.
        lame_set_write_id3tag_automatic(lame, 0);
        // A refused parameter set would otherwise "succeed" with an empty file.
        if (lame_init_params(lame) < 0)
            return SetError(L"Error starting MP3 encoder.");
        initialised_ = true;
    }

    MetadataItemArray items;
    if (metadata_)
        metadata_->BuildItems(items, TagSchemeId3, track_, trackNumber_);
    Id3TagBuffer tag = BuildId3Tag(items);
    // Finish seeks to this offset to find the placeholder frame, so nothing else may be written
    // between the tag and LAME's first bytes.
    tagSize_ = static_cast<int64_t>(tag.GetSize());
    if (tagSize_ > 0 && !file_.Write(tag.bytes.data(), tag.bytes.size()))
        return SetErrorFromException(file_.GetException());
    return 1;
}

int AudioEncoderMp3::WriteChannels(const int *, const int *, int64_t) {
    return SetError(L"Operation not supported.");
}

// A result of 0 is normal: LAME holds samples back until it has whole frames, so a call may yield
// no bytes. Returns 1 on success and 0 with the error set.
int AudioEncoderMp3::WriteLameOutput(int result) {
    if (result == -1)
        return SetError(L"Insufficient MP3 buffer");
    if (result < 0)
        return SetError(L"MP3 encode failed (%d).", result);
    if (result > 0 && !file_.Write(outputBuffer_.data(), static_cast<uint64_t>(result)))
        return SetErrorFromException(file_.GetException());
    return 1;
}

// Brings the input to the channel count given to Open, then converts and encodes it piece by
// piece. 2,500,000 frames go as 1,048,576, 1,048,576 and 402,848. A held error returns 0 before
// anything is encoded, while an empty block counts as success.
int AudioEncoderMp3::WriteInterleaved(const uint8_t *bytes, int64_t frames, int channels) {
    if (GetErrorFlag())
        return 0;
    if (frames <= 0)
        return 1;
    const int c = channels_;
    const uint8_t *matched = MatchChannels(bytes, frames, channels);
    const size_t frameBytes = static_cast<size_t>(format_.bytesPerFrame);
    for (int64_t done = 0; done < frames;) {
        const int n = static_cast<int>(std::min(frames - done, kMaxFramesPerCall));
        const size_t count = static_cast<size_t>(n) * static_cast<size_t>(c);
        // The buffer's length is in samples, not frames, hence count. The const_cast only
        // satisfies the parameter type; the samples are just read here.
        SampleBuffer buffer(format_, const_cast<uint8_t *>(matched + static_cast<size_t>(done) * frameBytes),
                            static_cast<int>(count));
        if (samples_.size() < count)
            samples_.resize(count);
        // LAME's ieee_double calls expect full scale at plus or minus 1.0, whatever the source
        // depth.
        const double scale = buffer.GetScale();
        for (size_t i = 0; i < count; ++i)
            samples_[i] = buffer.GetSample(static_cast<int>(i)) * scale;

        EnsureOutputBuffer(RequiredBufferSize(n));
        const int size = static_cast<int>(std::min<size_t>(outputBuffer_.size(), INT_MAX));
        // Mono needs the call with separate channels, where LAME ignores the right pointer; the
        // interleaved call reads left and right pairs.
        int result = c == 1 ? lame_encode_buffer_ieee_double(lame_.get(), samples_.data(), nullptr, n,
                                                             outputBuffer_.data(), size)
                            : lame_encode_buffer_interleaved_ieee_double(lame_.get(), samples_.data(), n,
                                                                         outputBuffer_.data(), size);
        if (!WriteLameOutput(result))
            return 0;
        done += n;
    }
    return 1;
}

int AudioEncoderMp3::Finish(Progress *) {
    if (!GetErrorFlag()) {
        EnsureOutputBuffer(kFlushBufferSize);
        const int size = static_cast<int>(std::min<size_t>(outputBuffer_.size(), INT_MAX));
        // In a set of 3, indexes 0 and 1 take the nogap flush, which keeps the stream able to run
        // on into the next track. Index 2 takes the full flush, which pads and ends it.
        int result = setSize_ == trackIndex_ + 1
                         ? lame_encode_flush(lame_.get(), outputBuffer_.data(), size)
                         : lame_encode_flush_nogap(lame_.get(), outputBuffer_.data(), size);
        if (WriteLameOutput(result)) {
            // The frame is written last because LAME knows its totals only after the flush.
            // Seeking back is fine at this point, since no more audio follows.
            if (!file_.Seek(static_cast<uint64_t>(tagSize_))) {
                SetErrorFromException(file_.GetException());
            } else {
                // Returns 0 when there is no frame to write. A value above the buffer size is the
                // size needed, with nothing copied, so the buffer is enlarged and the call
                // repeated.
                size_t frame =
                    lame_get_lametag_frame(lame_.get(), outputBuffer_.data(), outputBuffer_.size());
                if (frame > outputBuffer_.size()) {
                    EnsureOutputBuffer(frame);
                    frame = lame_get_lametag_frame(lame_.get(), outputBuffer_.data(), outputBuffer_.size());
                }
                if (frame > outputBuffer_.size())
                    SetError(L"Insufficient MP3 buffer");
                else if (frame > 0 && !file_.Write(outputBuffer_.data(), frame))
                    SetErrorFromException(file_.GetException());
            }
        }
    }
    return CloseOutput();
}

// Shared by Finish and the destructor. The file is closed before FinishOutput, so that a failed
// Close is already held as an error when the base class ends the output.
int AudioEncoderMp3::CloseOutput() {
    if (file_.IsOpen()) {
        if (GetErrorFlag())
            file_.Discard();
        else if (!file_.Close())
            SetErrorFromException(file_.GetException());
    }
    return FinishOutput();
}
