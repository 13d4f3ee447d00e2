/*
 * Encodes interleaved samples with libFLAC, whose callbacks write, seek and tell on the output
 * File. Open sets the stream's properties, builds the metadata blocks, opens the file and only
 * then starts the encoder, which writes the blocks at once. WriteInterleaved converts the samples
 * to ints and passes them on in pieces. Finish and the destructor share CloseOutput, which ends
 * the stream first and then closes the file, or discards it when an error is held.
 */
#include "audio/codecs/AudioEncoderFlac.h"

#include "audio/metadata/Metadata.h"
#include "foundation/CodePage.h"

#include <FLAC++/encoder.h>
#include <FLAC/metadata.h>
#include <algorithm>
#include <vector>

// The libFLAC encoder, writing through the output File so that a replaced file is renamed into place
// only when the new one is complete.
class CFlacEncoder : public FLAC::Encoder::Stream {
public:
    // Keeps only a reference: the File must outlive the encoder and be open before init, which
    // already writes.
    explicit CFlacEncoder(File &output) : output_(output) {}

protected:
    FLAC__StreamEncoderWriteStatus write_callback(const FLAC__byte buffer[], size_t bytes, uint32_t,
                                                  uint32_t) override {
        // The fatal status puts libFLAC into its client error state, which SetStateError looks for
        // to report the File's own error text.
        return output_.Write(buffer, bytes) ? FLAC__STREAM_ENCODER_WRITE_STATUS_OK
                                            : FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
    }
    // At the end libFLAC goes back to the start of the file to fill in what it knows only then,
    // such as the sample count and the checksum of the audio.
    FLAC__StreamEncoderSeekStatus seek_callback(FLAC__uint64 offset) override {
        return output_.Seek(offset) ? FLAC__STREAM_ENCODER_SEEK_STATUS_OK
                                    : FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
    }
    FLAC__StreamEncoderTellStatus tell_callback(FLAC__uint64 *offset) override {
        *offset = output_.GetPosition();
        return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
    }

private:
    File &output_;
};

namespace {

constexpr unsigned PaddingBytes = 2048;
// process_interleaved counts in 32 bits; larger writes go in pieces.
constexpr int64_t MaxFramesPerCall = 1 << 20;

// Blocks come from libFLAC's allocator, and its delete function also frees the strings and data
// they hold.
struct BlockDeleter {
    void operator()(FLAC__StreamMetadata *block) const { FLAC__metadata_object_delete(block); }
};
using BlockPtr = std::unique_ptr<FLAC__StreamMetadata, BlockDeleter>;

// The true passed to each setter makes libFLAC copy, so the block depends neither on the local
// strings nor on the cover afterwards. Null when anything fails; a half-filled block is freed by
// BlockPtr on the way out.
BlockPtr MakePictureBlock(const CoverPicture &cover) {
    BlockPtr block(FLAC__metadata_object_new(FLAC__METADATA_TYPE_PICTURE));
    if (!block)
        return nullptr;
    std::string mime = cover.mimeType;
    std::string description = codepage::ToUtf8(cover.description);
    // libFLAC refuses a MIME type outside printable ASCII; the picture is then left out.
    if (!FLAC__metadata_object_picture_set_mime_type(block.get(), mime.data(), true) ||
        !FLAC__metadata_object_picture_set_description(
            block.get(), reinterpret_cast<FLAC__byte *>(description.data()), true) ||
        !FLAC__metadata_object_picture_set_data(block.get(), const_cast<FLAC__byte *>(cover.GetBytes()),
                                                cover.GetSize(), true))
        return nullptr;
    // Players look for the front cover, and readers (libFLAC's own search among them) skip a picture
    // that claims no size.
    block->data.picture.type = FLAC__STREAM_METADATA_PICTURE_TYPE_FRONT_COVER;
    block->data.picture.width = cover.width;
    block->data.picture.height = cover.height;
    block->data.picture.depth = cover.depth;
    block->data.picture.colors = cover.colours;
    return block;
}

// Turns each text item into a NAME=value entry, for example TITLE=Song. A refused item is skipped
// and the others still go in; only a failed allocation of the block itself gives null.
BlockPtr MakeCommentBlock(const MetadataItemArray &items) {
    BlockPtr block(FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT));
    if (!block)
        return nullptr;
    for (const MetadataItem &item : items) {
        // Binary items (the picture) have a block of their own.
        if (item.blob && item.text.empty())
            continue;
        const std::string value = codepage::ToUtf8(item.text);
        FLAC__StreamMetadata_VorbisComment_Entry entry;
        if (!FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, item.nativeId.c_str(),
                                                                            value.c_str()))
            continue; // a name libFLAC does not accept
        // With false the block takes over the entry's memory instead of copying it. When the
        // append fails that memory is still ours and has to be freed here.
        if (!FLAC__metadata_object_vorbiscomment_append_comment(block.get(), entry, false))
            free(entry.entry);
    }
    return block;
}

} // namespace

AudioEncoderFlac::AudioEncoderFlac(const Metadata *metadata, const Track *track, int trackNumber,
                                   int levelSetting)
    : AudioEncoder(metadata, track, trackNumber, L"flac", 1), levelSetting_(levelSetting) {}

// Unlike the APE writer, an encoder dropped without Finish and without an error ends its stream
// properly and closes the file instead of discarding it.
AudioEncoderFlac::~AudioEncoderFlac() {
    if (!finished_)
        CloseOutput();
}

// libFLAC's levels run from 0, the fastest, to 8, the smallest output. Unknown settings get 0.
int AudioEncoderFlac::GetCompressionLevel(int levelSetting) {
    switch (levelSetting) {
    case 1:
        return 5;
    case 2:
        return 8;
    default:
        return 0;
    }
}

int AudioEncoderFlac::Open(const std::wstring &path, int64_t totalFrames, uint32_t sampleRate,
                           int bitsPerSample, int formatTag, int channels, int trackIndex) {
    // The old encoder goes before the file that its callbacks refer to.
    streamEncoder_.reset();
    if (output_.IsOpen())
        output_.Discard();
    BeginOutput(path, bitsPerSample, formatTag, channels, trackIndex);
    finished_ = false;

    // Held locally until init has succeeded, so a failed Open leaves streamEncoder_ null and
    // neither WriteInterleaved nor CloseOutput can reach a half-prepared encoder.
    auto encoder = std::make_unique<CFlacEncoder>(output_);
    // With verify on, libFLAC decodes its own output and compares it with the input, so a mismatch
    // surfaces as an error. Samples of 32 bits are announced as 24. The total is an estimate,
    // where 0 stands for unknown.
    const bool accepted =
        encoder->set_verify(true) &&
        encoder->set_compression_level(static_cast<uint32_t>(GetCompressionLevel(levelSetting_))) &&
        encoder->set_channels(static_cast<uint32_t>(channels)) &&
        encoder->set_bits_per_sample(static_cast<uint32_t>(std::min(bitsPerSample, 24))) &&
        encoder->set_sample_rate(sampleRate) &&
        encoder->set_total_samples_estimate(static_cast<FLAC__uint64>(std::max<int64_t>(totalFrames, 0)));
    if (!accepted)
        return SetError(L"Invalid properties for encoder.");

    MetadataItemArray items;
    if (metadata_)
        metadata_->BuildItems(items, TagSchemeVorbisComment, track_, trackNumber_);

    // PICTURE, VORBIS_COMMENT, PADDING; libFLAC has written them all once init returns.
    std::vector<BlockPtr> blocks;
    if (metadata_ && !metadata_->cover.IsEmpty())
        if (BlockPtr picture = MakePictureBlock(metadata_->cover))
            blocks.push_back(std::move(picture));
    blocks.push_back(MakeCommentBlock(items));
    // Padding leaves room for a tag editor to enlarge the tags without rewriting the audio.
    BlockPtr padding(FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING));
    if (padding)
        padding->length = PaddingBytes;
    blocks.push_back(std::move(padding));
    // The plain view of blocks that the library wants; blocks keeps ownership and has to stay
    // alive until init has written them. A block that could not be made is null and is left out,
    // so the track is still encoded.
    std::vector<FLAC__StreamMetadata *> pointers;
    for (const BlockPtr &block : blocks)
        if (block)
            pointers.push_back(block.get());
    if (!encoder->set_metadata(pointers.data(), static_cast<uint32_t>(pointers.size())))
        return SetError(L"%S", encoder->get_state().as_cstring());

    // Until the file exists as ours, a failure must not delete whatever is at the path.
    SetOutputOwned(false);
    // Opened only after the properties and metadata were accepted, so a refusal up to this point
    // creates no file.
    if (!output_.Open(path, File::Mode::WriteBeside))
        return SetError(L"%s", output_.GetErrorText());
    SetOutputOwned(output_.CreatedInPlace());
    const FLAC__StreamEncoderInitStatus status = encoder->init();
    if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
        // Refused settings leave the state uninitialised; the status then says more.
        const FLAC__StreamEncoderState state = encoder->get_state();
        std::string text = state == FLAC__STREAM_ENCODER_UNINITIALIZED
                               ? FLAC__StreamEncoderInitStatusString[status]
                               : FLAC__StreamEncoderStateString[state];
        encoder.reset();
        output_.Discard();
        return SetError(L"%S", text);
    }
    streamEncoder_ = std::move(encoder);
    return 1;
}

int AudioEncoderFlac::WriteChannels(const int *, const int *, int64_t) {
    if (GetErrorFlag())
        return 0;
    return SetError(L"Operation not supported.");
}

int AudioEncoderFlac::WriteInterleaved(const uint8_t *bytes, int64_t frames, int channels) {
    if (GetErrorFlag())
        return 0;
    if (!streamEncoder_)
        return SetError(L"Encoder not initialized.");
    // Frames are counted per channel: 2500000 of them go as 1048576, 1048576 and 402848. A count
    // of zero or less writes nothing and still succeeds.
    while (frames > 0) {
        const int64_t n = std::min(frames, MaxFramesPerCall);
        const int *ints = ToInts(bytes, n, channels, false);
        if (!streamEncoder_->process_interleaved(ints, static_cast<uint32_t>(n)))
            return SetStateError();
        // Steps by the caller's layout: a full piece of 16-bit stereo moves on by 1048576 * 2 * 2
        // = 4194304 bytes.
        bytes += n * channels * BytesPerSample();
        frames -= n;
    }
    return 1;
}

// Needs a live streamEncoder_, and must run before the encoder is reset, as the state is lost with
// it.
int AudioEncoderFlac::SetStateError() {
    // A failed write of ours says what the system said (a full disk, say) rather than the
    // library's state name.
    const FLAC::Encoder::Stream::State state = streamEncoder_->get_state();
    if ((state == FLAC__STREAM_ENCODER_CLIENT_ERROR || state == FLAC__STREAM_ENCODER_IO_ERROR) &&
        output_.GetErrno() != 0)
        return SetError(L"%s", output_.GetErrorText());
    return SetError(L"%S", state.as_cstring());
}

int AudioEncoderFlac::Finish(Progress *) {
    return CloseOutput();
}

// Finishing still writes the last frames and seeks back to the header, so it must come before
// Close. A second call finds no encoder and no open file and goes straight to FinishOutput.
int AudioEncoderFlac::CloseOutput() {
    if (streamEncoder_) {
        // The result can be false for a verify mismatch as well as for a failed write; the File's
        // errno tells the two apart. An error from an earlier write is not replaced.
        if (!streamEncoder_->finish() && !GetErrorFlag()) {
            if (output_.GetErrno() != 0)
                SetError(L"%s", output_.GetErrorText());
            else
                SetError(L"Failed to finish encoder.");
        }
        streamEncoder_.reset();
    }
    // Checked again after finish, which may just have set the error. A failing Close becomes the
    // error that FinishOutput then finds.
    if (output_.IsOpen()) {
        if (GetErrorFlag())
            output_.Discard();
        else if (!output_.Close())
            SetError(L"%s", output_.GetErrorText());
    }
    return FinishOutput();
}
