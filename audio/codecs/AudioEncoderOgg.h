#pragma once
// Writes Ogg Vorbis files: quality-based variable bit rate through libvorbisenc, pages through libogg,
// the tags as Vorbis comments. The stream always has two channels; a one-channel source is written
// with its channel in both.
#include "audio/codecs/AudioEncoder.h"
#include "platform/File.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>

class AudioEncoderOgg : public AudioEncoder {
public:
    // qualityIndex: 0 to 7 (the compression dialog's list index); anything else means 5.
    AudioEncoderOgg(const Metadata *metadata, const Track *track, int trackNumber, int qualityIndex);
    // An unfinished stream is cleared and the file closed; the output is removed when an error is held.
    ~AudioEncoderOgg() override;

    [[nodiscard]] int Open(const std::wstring &path, int64_t totalFrames, uint32_t sampleRate,
                           int bitsPerSample, int formatTag, int channels, int trackIndex) override;
    // Not supported: fails with "Operation not supported.".
    [[nodiscard]] int WriteChannels(const int *left, const int *right, int64_t frames) override;
    [[nodiscard]] int WriteInterleaved(const uint8_t *bytes, int64_t frames, int channels) override;
    [[nodiscard]] int Finish(Progress *progress) override;

    int GetQualityIndex() const { return qualityIndex_; }
    // The base quality given to libvorbisenc for a quality index (the index as the constructor keeps it).
    static float GetBaseQuality(int qualityIndex);
    int GetSerialNumber() const { return serial_; }

private:
    // Feeds n frames (none: the end of the stream) and writes the pages that are complete. 0 when a
    // write failed (error set); endOfStream_ tells whether the last page went out.
    int Analyse(const int *samples, int n);
    int WritePage();
    void CleanUp();

    File file_;
    int qualityIndex_;
    bool started_ = false;
    bool infoInitialised_ = false;
    bool endOfStream_ = false;
    int serial_ = 0;
    ogg_stream_state stream_{};
    ogg_page page_{};
    ogg_packet packet_{};
    vorbis_info info_{};
    vorbis_comment comment_{};
    vorbis_dsp_state dsp_{};
    vorbis_block block_{};
};
