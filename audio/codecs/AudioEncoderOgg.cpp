/*
 * Encodes PCM audio into a single Ogg Vorbis stream. Open starts libvorbis, builds the comments
 * and writes the header pages; WriteInterleaved converts the input to ints and passes it to
 * Analyse, which carries it from samples to blocks, packets and finally pages. Finish marks the
 * end of the input, checks that the last page went out and releases everything through CleanUp.
 * started_ and infoInitialised_ record how far Open got, so that CleanUp frees exactly what was
 * set up.
 */
#include "audio/codecs/AudioEncoderOgg.h"

#include "audio/metadata/Metadata.h"
#include "foundation/CodePage.h"
#include "foundation/Random.h"

#include <algorithm>
#include <ctime>
#include <vorbis/vorbisenc.h>

namespace {

// Indexed by quality index. The fallback index 5 gives 0.8; index 7 gives 0.0, the same as index
// 0.
constexpr float OggQualityTable[8] = {0.0f, 0.15f, 0.3f, 0.45f, 0.6f, 0.8f, 1.0f, 0.0f};
// Frames handed to libvorbis at a time, so that its analysis buffer stays small.
constexpr int kMaxFramesPerCall = 1 << 16;

} // namespace

AudioEncoderOgg::AudioEncoderOgg(const Metadata *metadata, const Track *track, int trackNumber,
                                 int qualityIndex)
    : AudioEncoder(metadata, track, trackNumber, L"ogg", 1),
      qualityIndex_(qualityIndex >= 0 && qualityIndex <= 7 ? qualityIndex : 5) {}

// Does not mark the end of the stream as Finish does; it only releases the library state and
// closes the file.
AudioEncoderOgg::~AudioEncoderOgg() {
    if (!finished_) {
        CleanUp();
        FinishOutput();
    }
}

float AudioEncoderOgg::GetBaseQuality(int qualityIndex) {
    return qualityIndex >= 0 && qualityIndex <= 7 ? OggQualityTable[qualityIndex] : OggQualityTable[5];
}

int AudioEncoderOgg::Open(const std::wstring &path, int64_t, uint32_t sampleRate, int bitsPerSample,
                          int formatTag, int channels, int trackIndex) {
    BeginOutput(path, bitsPerSample, formatTag, channels, trackIndex);
    finished_ = false;
    endOfStream_ = false;

    SetOutputOwned(false);
    if (!file_.Open(path, File::Mode::WriteBeside))
        return SetError(L"Failed to open %s.", path);
    SetOutputOwned(file_.CreatedInPlace());

    vorbis_info_init(&info_);
    // The channel count is always 2, whatever the source has; Analyse fills both channels.
    if (vorbis_encode_init_vbr(&info_, 2, static_cast<long>(sampleRate), GetBaseQuality(qualityIndex_)) !=
        0) {
        // Cleared on the spot because infoInitialised_ is not set yet, so CleanUp would skip it.
        vorbis_info_clear(&info_);
        return SetError(L"Error starting Ogg encoder.");
    }
    infoInitialised_ = true;

    vorbis_comment_init(&comment_);
    MetadataItemArray items;
    if (metadata_)
        metadata_->BuildItems(items, TagSchemeVorbisComment, track_, trackNumber_);
    // Items without text are left out, so no comment with an empty value is written.
    for (const MetadataItem &item : items)
        if (!item.text.empty()) {
            std::string value = codepage::ToUtf8(item.text);
            vorbis_comment_add_tag(&comment_, item.nativeId.c_str(), value.c_str());
        }

    // The order matters: the analysis state is built on info_, and the block on the analysis
    // state.
    vorbis_analysis_init(&dsp_, &info_);
    vorbis_block_init(&dsp_, &block_);
    SeedRand(static_cast<uint64_t>(std::time(nullptr)));
    // The serial number marks the pages that belong to this logical stream.
    serial_ = Rand();
    ogg_stream_init(&stream_, serial_);
    // From here on CleanUp releases all five library structures. It is set before the headers are
    // written, so a failed page write is cleaned up too.
    started_ = true;

    ogg_packet identification;
    ogg_packet comments;
    ogg_packet codebooks;
    // A Vorbis decoder needs these three packets first and in this order: identification,
    // comments, codebooks.
    vorbis_analysis_headerout(&dsp_, &comment_, &identification, &comments, &codebooks);
    ogg_stream_packetin(&stream_, &identification);
    ogg_stream_packetin(&stream_, &comments);
    ogg_stream_packetin(&stream_, &codebooks);
    // The headers end on a page of their own, so the audio starts on a fresh page.
    while (ogg_stream_flush(&stream_, &page_) != 0)
        if (!WritePage())
            return 0;
    return 1;
}

// libogg keeps the header and the body of a page in separate buffers; they must follow each other
// directly in the file.
int AudioEncoderOgg::WritePage() {
    if (!file_.Write(page_.header, static_cast<uint64_t>(page_.header_len)) ||
        !file_.Write(page_.body, static_cast<uint64_t>(page_.body_len)))
        return SetError(L"%s", file_.GetErrorText());
    return 1;
}

// Expects one int per frame when channels_ is 1, otherwise left and right in turn.
int AudioEncoderOgg::Analyse(const int *samples, int n) {
    if (n > 0) {
        float **buffer = vorbis_analysis_buffer(&dsp_, n);
        // At 16 bits the scale is 1/32768, so a sample of 16384 becomes 0.5. The 64-bit shift
        // keeps 1 << 31 positive for 32-bit samples.
        const float scale = 1.0f / static_cast<float>(int64_t(1) << (bitsPerSample_ - 1));
        float *left = buffer[0];
        float *right = buffer[1];
        if (channels_ == 1) {
            // The stream has two channels: the one channel goes into both.
            for (int f = 0; f < n; ++f)
                left[f] = right[f] = static_cast<float>(samples[f]) * scale;
        } else {
            for (int f = 0; f < n; ++f) {
                left[f] = static_cast<float>(samples[2 * f]) * scale;
                right[f] = static_cast<float>(samples[2 * f + 1]) * scale;
            }
        }
    }
    // A count of 0 tells libvorbis that the input has ended, which makes it mark the last packet.
    // It must therefore not be passed before Finish.
    vorbis_analysis_wrote(&dsp_, n);
    // Each level is drained before the next block: one call may yield no block or several, and a
    // page comes out only once libogg has gathered enough packets or the stream ends.
    while (vorbis_analysis_blockout(&dsp_, &block_) == 1) {
        vorbis_analysis(&block_, nullptr);
        vorbis_bitrate_addblock(&block_);
        while (vorbis_bitrate_flushpacket(&dsp_, &packet_)) {
            ogg_stream_packetin(&stream_, &packet_);
            while (!endOfStream_) {
                if (ogg_stream_pageout(&stream_, &page_) == 0)
                    break;
                if (!WritePage())
                    return 0;
                if (ogg_page_eos(&page_))
                    endOfStream_ = true;
            }
        }
    }
    return 1;
}

int AudioEncoderOgg::WriteChannels(const int *, const int *, int64_t) {
    if (GetErrorFlag())
        return 0;
    return SetError(L"Operation not supported.");
}

int AudioEncoderOgg::WriteInterleaved(const uint8_t *bytes, int64_t frames, int channels) {
    if (GetErrorFlag())
        return 0;
    if (bitsPerSample_ != 16 && bitsPerSample_ != 24 && bitsPerSample_ != 32)
        return SetError(L"Ogg encode failed.");
    // Uses the caller's channel count, not channels_, since it steps through the caller's bytes.
    // For 100,000 frames the second piece starts at frame 65,536 and holds 34,464.
    const size_t inFrame = static_cast<size_t>(channels) * static_cast<size_t>(BytesPerSample());
    for (int64_t done = 0; done < frames;) {
        const int n = static_cast<int>(std::min<int64_t>(frames - done, kMaxFramesPerCall));
        const int *samples = ToInts(bytes + static_cast<size_t>(done) * inFrame, n, channels, true);
        if (!Analyse(samples, n))
            return 0;
        // The last page may only appear in Finish; seen here, the stream has ended too early and
        // can take no more audio.
        if (endOfStream_)
            return SetError(L"Ogg encode failed.");
        done += n;
    }
    return 1;
}

int AudioEncoderOgg::Finish(Progress *) {
    if (!GetErrorFlag() && started_) {
        // A failed write has already set its own error, so this one covers only the case where no
        // last page came out.
        if (Analyse(nullptr, 0) && !endOfStream_)
            SetError(L"Failed to write final packet.");
    }
    CleanUp();
    return FinishOutput();
}

// Releases in reverse order of dependence, with info_ last because the analysis state refers to
// it. The flags are dropped as it goes, so a second call frees nothing twice.
void AudioEncoderOgg::CleanUp() {
    if (started_) {
        ogg_stream_clear(&stream_);
        vorbis_block_clear(&block_);
        vorbis_dsp_clear(&dsp_);
        vorbis_comment_clear(&comment_);
        vorbis_info_clear(&info_);
        started_ = false;
        infoInitialised_ = false;
    } else if (infoInitialised_) {
        vorbis_info_clear(&info_);
        infoInitialised_ = false;
    }
    if (file_.IsOpen()) {
        if (GetErrorFlag())
            file_.Discard();
        else if (!file_.Close())
            SetError(L"%s", file_.GetErrorText());
    }
}
