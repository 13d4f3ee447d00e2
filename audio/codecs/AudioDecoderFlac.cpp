#include "audio/codecs/AudioDecoderFlac.h"

#include "audio/codecs/AudioEncoder.h"
#include "audio/metadata/Metadata.h"
#include "foundation/CodePage.h"
#include "foundation/PathHelpers.h"
#include "foundation/Progress.h"

#include <FLAC++/decoder.h>
#include <FLAC/metadata.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// What libFLAC's report of damage means, in words: its status names are for programmers.
const wchar_t *DescribeStreamError(FLAC__StreamDecoderErrorStatus status) {
    switch (status) {
    case FLAC__STREAM_DECODER_ERROR_STATUS_BAD_HEADER:
        return L"a frame header is damaged";
    case FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH:
        return L"the audio of a frame does not match its checksum";
    case FLAC__STREAM_DECODER_ERROR_STATUS_UNPARSEABLE_STREAM:
        return L"the stream uses a FLAC feature that cannot be read";
    case FLAC__STREAM_DECODER_ERROR_STATUS_BAD_METADATA:
        return L"a metadata block is damaged";
    default:
        return L"part of the audio is damaged or missing";
    }
}

// Zero bytes in a row that no FLAC frame holds: its residuals are Rice codes, in which a zero byte is a
// run of eight zero bits of one huge value. Wiped sectors hold hundreds.
constexpr uint64_t ZeroRunBytes = 32;

// Stream information that no encoder writes: no sample rate, or fewer bits a sample than FLAC allows.
// Wiped or garbled bytes give it; it is damage, not a format of its own.
bool IsDamagedStreamInfo(uint64_t sampleRate, uint64_t bitsPerSample) {
    return sampleRate == 0 || bitsPerSample < 4;
}

} // namespace

// What the streams of one file share when several were joined into it, one after the other.
struct FlacRun {
    bool encoderOpen = false;
    // Frames written into the encoder, over all streams.
    uint64_t samplesWritten = 0;
    // Progress goes in bytes of the file: the length of a stream joined on behind the first, or of one
    // written into a pipe, is known only once it has been read.
    int64_t progressEnd = 0;
};

// The libFLAC file decoder that feeds one encoder with one stream of the file.
class CFlacDecoder : public FLAC::Decoder::File {
public:
    // joined: a stream that follows another in the file; it has to have that one's format.
    CFlacDecoder(const std::wstring &inputPath, const std::wstring &outputPath, AudioEncoder &encoder,
                 int64_t &totalFrames, WaveFormat &format, Progress *progress, bool forceStereo, FlacRun &run,
                 bool joined)
        : totalFrames_(totalFrames), format_(format), progress_(progress), forceStereo_(forceStereo),
          joined_(joined), run_(run), inputPath_(inputPath), narrowInputPath_(ToNativePath(inputPath)),
          outputPath_(outputPath), encoder_(encoder) {}

    const std::wstring &GetErrorText() const { return errorText_; }
    bool HasError() const { return !errorText_.empty(); }
    bool HasStreamInfo() const { return streamInfo_; }
    uint64_t GetTotalSamples() const { return totalSamples_; }
    uint64_t GetSamplesWritten() const { return run_.samplesWritten - firstBase_; }
    // Where the next stream starts when decoding stopped at it (0 when it did not).
    uint64_t GetJoinedStreamAt() const { return joinedStreamAt_; }
    // The first damage libFLAC met in the stream, if any, and whether audio followed it: damage
    // with nothing after it is where a cut file ends.
    bool HasStreamError() const { return streamError_ || pendingError_; }
    FLAC__StreamDecoderErrorStatus GetStreamError() const {
        return streamError_ ? streamErrorStatus_ : pendingStatus_;
    }
    bool HasAudioAfterError() const { return audioAfterError_; }
    // Whether what stopped the stream is damage rather than the file's end: headers that no encoder
    // writes, or bytes left unread where a frame should start, more than one frame can hold or not
    // starting as a frame does (a file cut inside a frame leaves less, from a frame's start).
    // streamAt: where the stream starts in the file.
    bool DamageFollows(uint64_t streamAt) {
        uint64_t audioAt = 0;
        const Headers headers = HeadersOf(streamAt, audioAt);
        if (headers == Headers::Damaged)
            return true;
        if (!streamInfo_ || !HasStreamError() || (goodEnd_ == 0 && headers == Headers::Cut))
            return false;
        const uint64_t readTo = goodEnd_ > 0 ? goodEnd_ : audioAt;
        const auto length = static_cast<uint64_t>(GetFileLength());
        if (length <= readTo)
            return false;
        char sync[2] = {};
        return length - readTo > maxFrameBytes_ || !Peek(readTo, sync, 2) ||
               static_cast<uint8_t>(sync[0]) != 0xFF || (static_cast<uint8_t>(sync[1]) & 0xFE) != 0xF8;
    }
    // The damage met, in words. libFLAC's status is its guess at what is wrong with a frame it takes
    // to be whole; wiped or garbled bytes give any of them.
    const wchar_t *DescribeDamage(uint64_t streamAt) {
        // Said first: the zeros of a padding block behind it are no damage.
        if (damagedInfo_)
            return DescribeStreamError(FLAC__STREAM_DECODER_ERROR_STATUS_BAD_METADATA);
        if (LostBytesHoldZeros(streamAt))
            return L"part of the file is overwritten with zeros";
        uint64_t audioAt = 0;
        if (HeadersOf(streamAt, audioAt) == Headers::Damaged)
            return DescribeStreamError(FLAC__STREAM_DECODER_ERROR_STATUS_BAD_METADATA);
        // Frames that read after it show that the stream uses nothing unreadable.
        if (GetStreamError() == FLAC__STREAM_DECODER_ERROR_STATUS_UNPARSEABLE_STREAM && audioAfterError_)
            return DescribeStreamError(FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC);
        return DescribeStreamError(GetStreamError());
    }

protected:
    FLAC__StreamDecoderWriteStatus write_callback(const FLAC__Frame *frame,
                                                  const FLAC__int32 *const buffer[]) override;
    void metadata_callback(const FLAC__StreamMetadata *metadata) override;
    void error_callback(FLAC__StreamDecoderErrorStatus status) override;

private:
    // Where decoding has got to in the file, in bytes.
    int64_t GetReadPosition() const {
        FLAC__uint64 position = 0;
        return get_decode_position(&position) ? static_cast<int64_t>(position) : 0;
    }
    int64_t GetFileLength() const {
        std::error_code ec;
        const auto length = std::filesystem::file_size(ToFileSystemPath(inputPath_), ec);
        return ec ? 0 : static_cast<int64_t>(length);
    }

    // Whether the marker of another stream starts at the offset of the file.
    bool NextStreamStartsAt(uint64_t offset) {
        char marker[4] = {};
        return Peek(offset, marker, 4) && std::memcmp(marker, "fLaC", 4) == 0;
    }

    bool Peek(uint64_t offset, char *bytes, size_t count) {
        if (!peek_)
            peek_.reset(std::fopen(narrowInputPath_.c_str(), "rbe"));
        return peek_ && ::fseeko(peek_.get(), static_cast<off_t>(offset), SEEK_SET) == 0 &&
               std::fread(bytes, 1, count, peek_.get()) == count;
    }

    enum class Headers { Whole, Cut, Damaged };
    // The metadata blocks of the stream that starts at the offset: whole, cut by the file's end, or not
    // as an encoder writes them (the stream information first, only there and as FLAC allows it, no block
    // of the invalid type). end: where the first frame would start, after the last block, or where the
    // blocks stop being whole.
    Headers HeadersOf(uint64_t streamAt, uint64_t &end) {
        uint64_t &at = end;
        at = streamAt + 4;
        for (bool first = true;; first = false) {
            char header[4];
            if (!Peek(at, header, 4))
                return Headers::Cut;
            const auto byte = [&](int i) { return static_cast<uint64_t>(static_cast<uint8_t>(header[i])); };
            const uint64_t type = byte(0) & 0x7F;
            const uint64_t length = byte(1) << 16 | byte(2) << 8 | byte(3);
            if ((type == uint64_t(FLAC__METADATA_TYPE_STREAMINFO)) != first ||
                (first && length != FLAC__STREAM_METADATA_STREAMINFO_LENGTH) || type == 127)
                return Headers::Damaged;
            if (first) {
                // The rate's 20 bits, the channels' 3 and the bits' 5 (less one), 10 bytes into the block.
                char info[4];
                if (!Peek(at + 4 + 10, info, 4))
                    return Headers::Cut;
                const auto field = [&](int i) {
                    return static_cast<uint64_t>(static_cast<uint8_t>(info[i]));
                };
                if (IsDamagedStreamInfo(field(0) << 12 | field(1) << 4 | field(2) >> 4,
                                        ((field(2) & 1) << 4 | field(3) >> 4) + 1))
                    return Headers::Damaged;
            }
            at += 4 + length;
            if (byte(0) & 0x80)
                return Headers::Whole;
        }
    }

    // Whether the bytes lost to the damage (from the end of the last frame read before it to that of
    // the first read after it, or to the file's end) hold a run of zeros.
    bool LostBytesHoldZeros(uint64_t streamAt) {
        uint64_t from = lostFrom_;
        if (from == 0)
            HeadersOf(streamAt, from);
        const uint64_t to = lostTo_ > 0 ? lostTo_ : static_cast<uint64_t>(GetFileLength());
        std::vector<char> bytes(1 << 16);
        uint64_t run = 0;
        for (uint64_t at = from; at < to;) {
            const size_t count = static_cast<size_t>(std::min<uint64_t>(bytes.size(), to - at));
            if (!Peek(at, bytes.data(), count))
                return false;
            for (size_t i = 0; i < count; ++i) {
                run = bytes[i] == 0 ? run + 1 : 0;
                if (run >= ZeroRunBytes)
                    return true;
            }
            at += count;
        }
        return false;
    }

    FLAC__StreamDecoderWriteStatus Abort(std::wstring text) {
        errorText_ = std::move(text);
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }

    bool streamInfo_ = false;
    // Stream information that no encoder writes.
    bool damagedInfo_ = false;
    bool sameFormat_ = true;
    uint64_t totalSamples_ = 0;
    int64_t &totalFrames_;
    WaveFormat &format_;
    Progress *progress_;
    bool forceStereo_;
    bool joined_;
    FlacRun &run_;
    // Frames written before this stream.
    const uint64_t firstBase_ = run_.samplesWritten;
    // Where a stream joined on behind this one starts, when decoding stopped there; else 0.
    uint64_t joinedStreamAt_ = 0;
    // Damage met since the last frame: damage inside the audio when a frame follows, else a cut end.
    bool pendingError_ = false;
    FLAC__StreamDecoderErrorStatus pendingStatus_ = FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC;
    bool streamError_ = false;
    FLAC__StreamDecoderErrorStatus streamErrorStatus_ = FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC;
    bool audioAfterError_ = false;
    // The largest frame the stream can hold, in bytes, and where its last good frame ended in the file.
    uint64_t maxFrameBytes_ = 0;
    uint64_t goodEnd_ = 0;
    // The bytes the first damage took: from the end of the last frame read before it (0: none was),
    // to the end of the first frame read after it (0: none was).
    uint64_t lostFrom_ = 0;
    uint64_t lostTo_ = 0;
    std::wstring errorText_;
    std::wstring inputPath_;
    std::string narrowInputPath_;
    struct FileCloser {
        void operator()(FILE *file) const { std::fclose(file); }
    };
    std::unique_ptr<FILE, FileCloser> peek_;
    std::wstring outputPath_;
    AudioEncoder &encoder_;
};

void CFlacDecoder::metadata_callback(const FLAC__StreamMetadata *metadata) {
    if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO)
        return;
    const FLAC__StreamMetadata_StreamInfo &info = metadata->data.stream_info;
    streamInfo_ = true;
    damagedInfo_ = IsDamagedStreamInfo(info.sample_rate, info.bits_per_sample);
    totalSamples_ = info.total_samples;
    // Without its size in the stream information, a frame is at most its samples stored verbatim (a side
    // channel takes one bit more) and its headers.
    maxFrameBytes_ = info.max_framesize > 0
                         ? info.max_framesize
                         : uint64_t(info.max_blocksize) * info.channels * (info.bits_per_sample + 1) / 8 + 64;
    if (joined_) {
        sameFormat_ = info.sample_rate == format_.sampleRate &&
                      info.bits_per_sample == format_.bitsPerSample && info.channels == format_.channels;
        return;
    }
    totalFrames_ = static_cast<int64_t>(info.total_samples);
    format_.Set(info.sample_rate, static_cast<uint16_t>(info.bits_per_sample),
                static_cast<uint16_t>(info.channels), WaveFormat::FormatPcm);
}

FLAC__StreamDecoderWriteStatus CFlacDecoder::write_callback(const FLAC__Frame *frame,
                                                            const FLAC__int32 *const buffer[]) {
    // No audio is taken from such a stream; the check of its headers tells the damage.
    if (damagedInfo_)
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    if (!sameFormat_)
        return Abort(Format(L"Failed to decode %s: the FLAC streams joined in it differ in their format.",
                            inputPath_));
    if (!format_.IsSupported())
        return Abort(format_.GetErrorText());
    // The encoders take one or two channels only.
    if (format_.channels != 1 && format_.channels != 2)
        return Abort(L"Only mono and stereo audio files are supported.");
    // A frame that disagrees with the stream information would not fit the opened encoder.
    if (frame->header.channels != format_.channels ||
        frame->header.bits_per_sample != format_.bitsPerSample ||
        frame->header.sample_rate != format_.sampleRate)
        return Abort(
            Format(L"Failed to decode %s: the FLAC stream changes its format part way through.", inputPath_));

    const uint64_t first = frame->header.number.sample_number;
    if (pendingError_ || first != run_.samplesWritten - firstBase_) {
        // Damage before this frame, or a frame that does not follow on from the last one: frames were
        // lost in between.
        if (pendingError_ && !streamError_) {
            streamError_ = true;
            streamErrorStatus_ = pendingStatus_;
            FLAC__uint64 frameEnd = 0;
            if (get_decode_position(&frameEnd))
                lostTo_ = frameEnd;
        }
        pendingError_ = false;
        audioAfterError_ = true;
    }
    if (!run_.encoderOpen) {
        // A stream written into a pipe has a length of 0 (unknown): the encoder then takes what comes.
        if (!encoder_.Open(outputPath_, static_cast<int64_t>(totalSamples_), format_.sampleRate,
                           format_.bitsPerSample, format_.formatTag, forceStereo_ ? 2 : format_.channels, 0))
            return Abort(encoder_.GetErrorText());
        run_.encoderOpen = true;
        run_.progressEnd = GetFileLength();
        if (progress_)
            progress_->SetRange(0, run_.progressEnd);
    }
    if (progress_ && progress_->SetPosition(std::min(GetReadPosition(), run_.progressEnd)))
        return Abort(L"User aborted operation.");
    if (!encoder_.WriteChannels(buffer[0], format_.channels > 1 ? buffer[1] : nullptr,
                                frame->header.blocksize))
        return Abort(encoder_.GetErrorText());
    run_.samplesWritten += frame->header.blocksize;
    FLAC__uint64 frameEnd = 0;
    if (get_decode_position(&frameEnd))
        goodEnd_ = frameEnd;
    // After the last frame of a stream, libFLAC would read on into a stream joined on behind it, taking
    // that one's header for damage. Decoding stops there, and the next stream is read as one of its own.
    // A stream of unknown length may end after any frame.
    FLAC__uint64 end = 0;
    if ((totalSamples_ == 0 || GetSamplesWritten() >= totalSamples_) && get_decode_position(&end) &&
        NextStreamStartsAt(end)) {
        joinedStreamAt_ = end;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void CFlacDecoder::error_callback(FLAC__StreamDecoderErrorStatus status) {
    // The first damage is the one worth naming; libFLAC looks for the next frame after it. Whether
    // that was the end of a cut file or a gap in the audio is known only from what comes next.
    if (streamError_ || pendingError_)
        return;
    pendingError_ = true;
    pendingStatus_ = status;
    lostFrom_ = goodEnd_;
}

namespace {

struct BlockDeleter {
    void operator()(FLAC__StreamMetadata *block) const { FLAC__metadata_object_delete(block); }
};
using BlockPtr = std::unique_ptr<FLAC__StreamMetadata, BlockDeleter>;

struct IteratorDeleter {
    void operator()(FLAC__Metadata_SimpleIterator *iterator) const {
        FLAC__metadata_simple_iterator_delete(iterator);
    }
};

// The picture of the largest area, the first one among equals. Unlike libFLAC's own search this
// also finds a picture whose block gives no size.
BlockPtr FindPicture(const std::string &path) {
    std::unique_ptr<FLAC__Metadata_SimpleIterator, IteratorDeleter> iterator(
        FLAC__metadata_simple_iterator_new());
    if (!iterator || path.empty() ||
        !FLAC__metadata_simple_iterator_init(iterator.get(), path.c_str(), true, false))
        return nullptr;
    BlockPtr best;
    uint64_t bestArea = 0;
    do {
        if (FLAC__metadata_simple_iterator_get_block_type(iterator.get()) != FLAC__METADATA_TYPE_PICTURE)
            continue;
        BlockPtr block(FLAC__metadata_simple_iterator_get_block(iterator.get()));
        if (!block)
            continue;
        const uint64_t area = uint64_t(block->data.picture.width) * block->data.picture.height;
        if (!best || area > bestArea) {
            best = std::move(block);
            bestArea = area;
        }
    } while (FLAC__metadata_simple_iterator_next(iterator.get()));
    return best;
}

// Whether the file starts as a FLAC stream does ("fLaC", perhaps behind an ID3v2 tag), so that one cut
// inside its headers is told from a file of another kind.
bool BeginsLikeFlac(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    char head[10] = {};
    if (!in.read(head, 4))
        return false;
    if (std::memcmp(head, "ID3", 3) == 0) {
        if (!in.read(head + 4, 6))
            return false;
        const auto byte = [&](int i) { return static_cast<uint64_t>(static_cast<uint8_t>(head[i]) & 0x7F); };
        const uint64_t tagBytes = byte(6) << 21 | byte(7) << 14 | byte(8) << 7 | byte(9);
        if (!in.seekg(static_cast<std::streamoff>(10 + tagBytes)) || !in.read(head, 4))
            return false;
    }
    return std::memcmp(head, "fLaC", 4) == 0;
}

} // namespace

AudioDecoderFlac::AudioDecoderFlac() : AudioDecoder(AudioFileFlac) {}

AudioDecoderFlac::~AudioDecoderFlac() = default;

int AudioDecoderFlac::Open(const std::wstring &path, bool) {
    path_ = path;
    narrowPath_ = ToNativePath(path);
    totalFrames_ = 0;
    return 1;
}

int AudioDecoderFlac::Decode(const std::wstring &outputPath, AudioEncoder &encoder, Progress *progress,
                             bool forceStereo) {
    FlacRun run;
    std::wstring failure;
    bool cut = false;
    // Cut short by damage rather than by the file's end: frames that could not be read follow.
    bool damaged = false;
    // Streams joined one after the other in a file (as "cat" joins them) are read one after the other:
    // libFLAC ends a stream of known length at its last frame.
    for (uint64_t offset = 0;;) {
        const bool joined = offset > 0;
        streamDecoder_.reset();
        streamDecoder_ = std::make_unique<CFlacDecoder>(path_, outputPath, encoder, totalFrames_, format_,
                                                        progress, forceStereo, run, joined);
        CFlacDecoder &decoder = *streamDecoder_;

        // Its verdict is known only when the decoder is finished, and is not waited for.
        decoder.set_md5_checking(true);
        FLAC__StreamDecoderInitStatus status = FLAC__STREAM_DECODER_INIT_STATUS_ERROR_OPENING_FILE;
        if (!joined) {
            status = decoder.init(narrowPath_);
        } else if (FILE *file = std::fopen(narrowPath_.c_str(), "rbe")) {
            // libFLAC reads on from where the file stands, and closes it when it is done.
            if (::fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0)
                status = decoder.init(file);
            if (status != FLAC__STREAM_DECODER_INIT_STATUS_OK)
                std::fclose(file);
        }
        if (status == FLAC__STREAM_DECODER_INIT_STATUS_ERROR_OPENING_FILE)
            failure = Format(L"Failed to open %s", path_);
        else if (status == FLAC__STREAM_DECODER_INIT_STATUS_MEMORY_ALLOCATION_ERROR)
            failure = Format(L"Failed to decode %s: there is not enough memory.", path_);
        else if (status != FLAC__STREAM_DECODER_INIT_STATUS_OK)
            failure = Format(L"Failed to decode %s: the FLAC decoder could not be started.", path_);
        if (!failure.empty())
            break;

        // A file that ends early ends the stream for libFLAC, with a failure only inside the metadata.
        const bool processed = decoder.process_until_end_of_stream();
        if (decoder.GetJoinedStreamAt() > offset && !decoder.HasError() && !decoder.HasAudioAfterError()) {
            offset = decoder.GetJoinedStreamAt();
            continue;
        }
        if (joined && decoder.GetSamplesWritten() == 0 && !decoder.HasError() &&
            decoder.get_state() != FLAC__STREAM_DECODER_MEMORY_ALLOCATION_ERROR) {
            // After a whole stream, a marker of another with no audio behind it (the marker alone, cut
            // headers, headers only) is where the file was cut: the streams before it are kept. Whole
            // headers before audio that does not read are damage.
            cut = true;
            damaged = decoder.DamageFollows(offset);
            break;
        }
        const bool ended = processed || decoder.get_state() == FLAC__STREAM_DECODER_END_OF_STREAM;
        cut = ended && !decoder.HasError() && decoder.HasStreamInfo() && decoder.GetTotalSamples() > 0 &&
              decoder.GetSamplesWritten() > 0 && decoder.GetSamplesWritten() < decoder.GetTotalSamples() &&
              !decoder.HasAudioAfterError();
        damaged = cut && decoder.DamageFollows(offset);
        if (decoder.HasError()) {
            failure = decoder.GetErrorText();
        } else if (decoder.get_state() == FLAC__STREAM_DECODER_MEMORY_ALLOCATION_ERROR) {
            failure = Format(L"Failed to decode %s: there is not enough memory.", path_);
        } else if (!decoder.HasStreamInfo() && !joined && !BeginsLikeFlac(narrowPath_)) {
            failure = Format(L"%s is not a FLAC file, or it is empty.", path_);
        } else if (decoder.HasAudioAfterError() || (!ended && decoder.HasStreamError()) ||
                   (decoder.GetSamplesWritten() == 0 && decoder.DamageFollows(offset))) {
            // Damage inside the audio (what follows it would land in the wrong place), or headers and no
            // audio with bytes enough for it that do not read: not a cut file.
            failure = Format(L"Failed to decode %s: %s.", path_, decoder.DescribeDamage(offset));
        } else if (!decoder.HasStreamInfo() || (ended && decoder.GetSamplesWritten() == 0)) {
            // A file that ends inside its headers is cut as much as one that ends before its first frame.
            failure = Format(L"%s ends before any of its audio: the file is cut off.", path_);
        } else if (!ended) {
            failure = Format(L"Failed to decode %s: the file could not be read.", path_);
        }
        break;
    }

    if (run.encoderOpen) {
        // A failed decode leaves an error in the encoder, so that finishing it removes the partial
        // output instead of completing it.
        if (!failure.empty() && !encoder.GetErrorFlag())
            encoder.SetError(L"%s", failure);
        if (!encoder.Finish(nullptr) && failure.empty())
            failure = encoder.GetErrorText();
    }
    if (!failure.empty())
        return SetError(L"%s", failure);
    // The recording is as long as what was decoded: a stream written into a pipe could not go back to
    // give its length, a cut one is whole up to the cut, joined ones add up.
    totalFrames_ = static_cast<int64_t>(run.samplesWritten);
    if (damaged)
        SetWarning(L"The file %s is damaged: only the audio up to the damage could be read.", path_);
    else if (cut)
        SetWarning(L"The file %s is cut off: only the audio up to the cut could be read.", path_);
    return 1;
}

int AudioDecoderFlac::ReadMetadata(Metadata &record) {
    FLAC__StreamMetadata *tags = nullptr;
    if (!narrowPath_.empty() && !FLAC__metadata_get_tags(narrowPath_.c_str(), &tags))
        tags = nullptr;
    const BlockPtr tagBlock(tags);

    record.items.clear();
    record.startTrack = 1;

    if (tagBlock) {
        const FLAC__StreamMetadata_VorbisComment &comments = tagBlock->data.vorbis_comment;
        for (FLAC__uint32 i = 0; i < comments.num_comments; ++i) {
            const FLAC__StreamMetadata_VorbisComment_Entry &entry = comments.comments[i];
            const char *text = reinterpret_cast<const char *>(entry.entry);
            const char *equals = static_cast<const char *>(std::memchr(text, '=', entry.length));
            if (!equals)
                continue; // not a NAME=value comment
            const std::string name(text, equals);
            // The value ends at its first zero byte.
            const char *value = equals + 1;
            const size_t valueLength = strnlen(value, entry.length - static_cast<size_t>(value - text));
            record.AddTextItem(TagSchemeVorbisComment, name,
                               codepage::FromUtf8(std::string_view(value, valueLength)));
        }
    }

    if (BlockPtr picture = FindPicture(narrowPath_)) {
        const FLAC__StreamMetadata_Picture &p = picture->data.picture;
        const char *description = p.description ? reinterpret_cast<const char *>(p.description) : "";
        // libFLAC keeps the type exactly as the file has it, any 32-bit value: it is read as a number,
        // since a value outside the enumeration's range may not be loaded as the enumeration.
        uint32_t type = 0;
        static_assert(sizeof(p.type) == sizeof(type));
        std::memcpy(&type, &p.type, sizeof(type));
        record.cover.Set(type, codepage::FromUtf8(p.mime_type ? p.mime_type : ""),
                         codepage::FromUtf8(description), p.width, p.height, p.depth, p.colors, p.data,
                         p.data_length);
    }

    record.FinishRead();
    return 1;
}
