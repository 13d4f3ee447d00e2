/*
 * Writes PCM audio into a WAVE file through WaveFile. Open builds the tag chunks and creates the
 * file with them; both write methods bring the samples into the file's layout and hand them to
 * WriteData, which appends them to the data chunk. Finish and the destructor share CloseOutput,
 * which completes the file or abandons it when an error is held.
 */
#include "audio/codecs/AudioEncoderWave.h"

#include "audio/RiffChunkData.h"
#include "audio/RiffChunkId3.h"
#include "audio/RiffChunkInfo.h"
#include "audio/RiffChunkList.h"
#include "audio/metadata/Metadata.h"
#include "records/CTrackArray.h"

// The owner is declared first because the record is bound to it, and so it also outlives the
// record at exit. Callers share this one object, so a change made through the reference is seen by
// all of them.
Metadata &GetDefaultMetadata() {
    static CTrackArray owner;
    static Metadata record(owner);
    return record;
}

AudioEncoderWave::AudioEncoderWave(const Metadata *metadata, const Track *track, int trackNumber)
    : AudioEncoder(metadata, track, trackNumber, L"wav", 1) {}

AudioEncoderWave::AudioEncoderWave() : AudioEncoderWave(&GetDefaultMetadata(), nullptr, 1) {}

AudioEncoderWave::~AudioEncoderWave() {
    if (!finished_)
        CloseOutput();
}

// The tags are collected before the file is created, because Create takes the finished list of
// extra chunks. Tag edits made after Open therefore do not reach the file.
int AudioEncoderWave::Open(const std::wstring &path, int64_t totalFrames, uint32_t sampleRate,
                           int bitsPerSample, int formatTag, int channels, int trackIndex) {
    BeginOutput(path, bitsPerSample, formatTag, channels, trackIndex);
    finished_ = false;

    RiffFile::ChunkList extra;
    if (metadata_) {
        MetadataItemArray infoItems;
        MetadataItemArray id3Items;
        bool haveInfo = metadata_->BuildItems(infoItems, TagSchemeRiffInfo, track_, trackNumber_);
        bool haveId3 = metadata_->BuildItems(id3Items, TagSchemeId3, track_, trackNumber_);
        // Pushed before the INFO list, which sets the order of the two chunks in the list given to
        // Create.
        if (haveId3) {
            auto id3 = std::make_unique<RiffChunkId3>(&file_);
            id3->GetItems() = std::move(id3Items);
            extra.push_back(std::move(id3));
        }
        if (haveInfo) {
            auto info = std::make_unique<RiffChunkInfo>(&file_);
            info->GetItems() = std::move(infoItems);
            extra.push_back(std::make_unique<RiffChunkList>(&file_, std::move(info)));
        }
    }

    // Until the file exists as ours, a failure must not delete whatever is at the path.
    SetOutputOwned(false);
    if (!file_.Create(path, totalFrames, sampleRate, static_cast<uint16_t>(bitsPerSample),
                      static_cast<uint16_t>(formatTag), static_cast<uint16_t>(channels), std::move(extra),
                      fileMode_))
        return SetError(L"Unable to create %s. %s", path, file_.GetErrorText());
    // Has to follow Create, which supplies the data chunk. SetEndAtWrittenAudio must therefore be
    // called before Open to have an effect.
    if (RiffChunkData *data = file_.GetDataChunk(); data && endAtWrittenAudio_)
        data->EndAtWrittenExtent();
    // A file that replaces an existing one is renamed into place only when it is complete, so then a
    // failure leaves the old file alone instead of deleting it.
    SetOutputOwned(file_.CreatedInPlace());
    return 1;
}

// Expects bytes already in the file's own channel count and sample size: 44,100 frames of 16-bit
// stereo are 44,100 x 2 x 2 = 176,400 bytes. Without a data chunk, as before Open, it fails
// instead of writing.
int AudioEncoderWave::WriteData(const uint8_t *bytes, int64_t frames) {
    RiffChunkData *data = file_.GetDataChunk();
    if (!data)
        return SetError(L"Encoder not initialized.");
    if (frames <= 0)
        return 1;
    if (!data->WriteBytes(bytes, uint64_t(frames) * uint64_t(channels_) * uint64_t(BytesPerSample())))
        return SetError(L"%s", data->GetErrorText());
    return 1;
}

// A held error is tested before the empty block, so a caller learns of an earlier failure even
// when it passes no frames.
int AudioEncoderWave::WriteChannels(const int *left, const int *right, int64_t frames) {
    if (GetErrorFlag())
        return 0;
    if (frames <= 0)
        return 1;
    return WriteData(PackChannelInts(left, right, frames), frames);
}

int AudioEncoderWave::WriteInterleaved(const uint8_t *bytes, int64_t frames, int channels) {
    if (GetErrorFlag())
        return 0;
    if (frames <= 0)
        return 1;
    return WriteData(MatchChannels(bytes, frames, channels), frames);
}

int AudioEncoderWave::Finish(Progress *) {
    return CloseOutput();
}

// Closing comes before FinishOutput, so that an error from Close still counts when the output is
// ended.
int AudioEncoderWave::CloseOutput() {
    if (file_.IsOpen()) {
        if (GetErrorFlag())
            file_.Abandon(); // the output is not wanted: keep a replaced file, drop the new one's rename
        else if (!file_.Close())
            SetError(L"%s", file_.GetErrorText());
    }
    return FinishOutput();
}
