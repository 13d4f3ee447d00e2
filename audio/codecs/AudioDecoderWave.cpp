/*
 * Turns a parsed WAVE file into the decoder interface: format and length on opening, tags on
 * request, and sample data pushed to an encoder. Open must succeed before Decode, because Decode
 * takes its frame size and length from what Open has checked. Decode drives the encoder through
 * opening, writing and finishing, passing raw interleaved blocks without converting samples
 * itself. Both tag sources go into one record before its reading is completed.
 */
#include "audio/codecs/AudioDecoderWave.h"

#include "audio/RiffChunkData.h"
#include "audio/RiffChunkId3.h"
#include "audio/RiffChunkInfo.h"
#include "audio/RiffChunkList.h"
#include "audio/codecs/AudioEncoder.h"
#include "audio/metadata/Metadata.h"
#include "foundation/Progress.h"

namespace {

// The first chunk of that exact id, at the top level or as the sub-chunk of a "LIST".
template <class Kind> Kind *FindTagChunk(const RiffFile &file, std::string_view id) {
    // The first match in file order ends the search, even when its type is not Kind and the cast
    // yields null.
    for (const auto &chunk : file.GetChunks()) {
        RiffChunk *candidate = nullptr;
        if (chunk->IsId(id)) {
            candidate = chunk.get();
        } else if (chunk->IsId("LIST")) {
            auto *list = dynamic_cast<RiffChunkList *>(chunk.get());
            if (list && list->GetSubChunk() && list->GetSubChunk()->IsId(id))
                candidate = list->GetSubChunk();
        }
        if (candidate)
            return dynamic_cast<Kind *>(candidate);
    }
    return nullptr;
}

} // namespace

AudioDecoderWave::~AudioDecoderWave() = default;

int AudioDecoderWave::Open(const std::wstring &path, bool allowRepair) {
    if (!file_.Open(path, allowRepair))
        return SetError(L"%s", file_.GetErrorText());
    if (!file_.GetWarningText().empty())
        SetWarning(L"%s", file_.GetWarningText());
    RiffChunkData *data = file_.GetDataChunk();
    if (!data)
        return SetError(L"Audio data is missing from this WAV file.");
    const WaveFormat &format = file_.GetFormat();
    // The format is not yet checked here, so a frame size of zero must be kept out of the
    // division. With 4 bytes per frame, 400 bytes of data give 100 frames.
    totalFrames_ = format.bytesPerFrame > 0 ? int64_t(data->GetSize() / uint64_t(format.bytesPerFrame)) : 0;
    format_ = format;
    if (!format_.IsSupported())
        return SetError(L"%s", format_.GetErrorText());
    return 1;
}

int AudioDecoderWave::ReadMetadata(Metadata &record) {
    record.startTrack = 1;
    record.items.clear();
    if (auto *info = FindTagChunk<RiffChunkInfo>(file_, "INFO"))
        record.AddItems(info->GetItems());
    // Several writers name the chunk in lower case.
    auto *id3 = FindTagChunk<RiffChunkId3>(file_, "ID3 ");
    // The lower-case id is tried only when no upper-case chunk was found, so an upper-case one
    // wins wherever it stands in the file.
    if (!id3)
        id3 = FindTagChunk<RiffChunkId3>(file_, "id3 ");
    if (id3)
        record.AddItems(id3->GetItems());
    // Runs once after both sources are added; a file without tags still returns 1 with an empty
    // item list.
    record.FinishRead();
    return 1;
}

int AudioDecoderWave::Decode(const std::wstring &outputPath, AudioEncoder &encoder, Progress *progress,
                             bool forceStereo) {
    RiffChunkData *data = file_.GetDataChunk();
    if (!data)
        return SetError(L"Audio data is missing from this WAV file.");
    const WaveFormat &format = file_.GetFormat();
    // Only the encoder's output count is forced; the blocks below are still passed with the file's
    // own count, leaving the conversion to the encoder.
    int channels = forceStereo ? 2 : format.channels;
    if (!encoder.Open(outputPath, totalFrames_, format.sampleRate, format.bitsPerSample, format.formatTag,
                      channels, 0))
        return SetError(L"%s", encoder.GetErrorText());
    uint64_t size = data->GetSize();
    if (progress)
        progress->SetRange(0, static_cast<int64_t>(size));
    if (!data->Seek(0))
        return SetError(L"%s", data->GetErrorText());
    uint64_t done = 0;
    for (;;) {
        // Tested before reading, so an empty data chunk still opens and finishes the encoder. The
        // block sizes must add up to exactly the chunk's size for the loop to end here.
        if (done == size)
            return encoder.Finish(progress);
        if (progress && progress->SetPosition(static_cast<int64_t>(done)))
            return SetUserCancelled();
        uint64_t bytes = 0;
        const uint8_t *block = data->ReadBlock(bytes);
        if (!block || bytes == 0)
            return SetError(L"%s", data->GetErrorText());
        done += bytes;
        // The encoder counts in frames: a 4096-byte block at 4 bytes per frame is passed as 1024.
        if (!encoder.WriteInterleaved(block, int64_t(bytes / uint64_t(format.bytesPerFrame)),
                                      format.channels))
            return SetError(L"%s", encoder.GetErrorText());
    }
}
