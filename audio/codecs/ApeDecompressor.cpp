#include "audio/codecs/ApeDecompressor.h"

#include "platform/File.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace {

constexpr int IoBufferSize = 64 * 1024;
constexpr size_t NewHeaderBytes = 52 + 24;
constexpr size_t OldHeaderBytes = 32;
// Frame counts of this program are 32-bit.
constexpr int64_t MaxTotalBlocks = 0x7FFFFFFF;
// More than any real frame holds (some 2 MB at 24 bits in stereo): the most a frame may run past the
// end of a file that was cut short.
constexpr uint64_t MaxFrameBytes = 16 * 1024 * 1024;

uint16_t Le16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t Le32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The stream's own position, so that other readers of the file (the tag reader) cannot move it.
struct IoState {
    File *file = nullptr;
    uint64_t position = 0;
};

int ReadPacket(void *opaque, uint8_t *buffer, int size) {
    IoState &io = *static_cast<IoState *>(opaque);
    if (!io.file->Seek(io.position))
        return AVERROR(EIO);
    const int64_t got = io.file->Read(buffer, static_cast<uint64_t>(size));
    if (got < 0)
        return AVERROR(EIO);
    io.position += static_cast<uint64_t>(got);
    return got == 0 ? AVERROR_EOF : static_cast<int>(got);
}

int64_t SeekFile(void *opaque, int64_t offset, int whence) {
    IoState &io = *static_cast<IoState *>(opaque);
    uint64_t length = 0;
    if (!io.file->GetLength(length))
        return AVERROR(EIO);
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return static_cast<int64_t>(length);
    case SEEK_SET:
        break;
    case SEEK_CUR:
        offset += static_cast<int64_t>(io.position);
        break;
    case SEEK_END:
        offset += static_cast<int64_t>(length);
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (offset < 0)
        return AVERROR(EINVAL);
    io.position = static_cast<uint64_t>(offset);
    return offset;
}

// The size of an ID3v2 tag at the head of the data (0 when there is none).
uint64_t Id3v2Size(const uint8_t *p, size_t size) {
    if (size < 10 || std::memcmp(p, "ID3", 3) != 0)
        return 0;
    const uint64_t body = (p[6] & 0x7Fu) << 21 | (p[7] & 0x7Fu) << 14 | (p[8] & 0x7Fu) << 7 | (p[9] & 0x7Fu);
    return 10 + body + ((p[5] & 0x10) ? 10 : 0);
}

} // namespace

struct ApeDecompressor::Context {
    ~Context() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        if (io)
            av_freep(&io->buffer);
        avio_context_free(&io);
    }

    IoState state;
    AVIOContext *io = nullptr;
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    int streamIndex = -1;
    // Samples of the current frame already handed out.
    int frameOffset = 0;
    bool frameValid = false;
    bool inputDone = false;
    bool decoderDone = false;
};

ApeDecompressor::ApeDecompressor() = default;
ApeDecompressor::~ApeDecompressor() = default;

int ApeDecompressor::CheckHeader(const uint8_t *header, size_t size, uint64_t fileLength) {
    Layout layout;
    return ReadLayout(header, size, fileLength, layout);
}

int ApeDecompressor::ReadLayout(const uint8_t *header, size_t size, uint64_t fileLength, Layout &layout) {
    if (size < OldHeaderBytes || std::memcmp(header, "MAC ", 4) != 0)
        return ErrorInvalidInputFile;
    const uint16_t version = Le16(header + 4);
    uint64_t seekTableBytes = 0;
    uint64_t totalFrames = 0;
    uint64_t blocksPerFrame = 0;
    uint64_t finalFrameBlocks = 0;
    // The bytes in front of the first frame besides the seek table, and where the table starts.
    uint64_t frontBytes = 0;
    if (version >= 3980) {
        const uint32_t descriptorBytes = Le32(header + 8);
        if (descriptorBytes < 52 || descriptorBytes > fileLength)
            return ErrorInvalidInputFile;
        // The header follows the descriptor, which is 52 bytes in every file written so far.
        if (descriptorBytes + 24 > size)
            return ErrorInvalidInputFile;
        const uint8_t *h = header + descriptorBytes;
        seekTableBytes = Le32(header + 16);
        blocksPerFrame = Le32(h + 4);
        finalFrameBlocks = Le32(h + 8);
        totalFrames = Le32(h + 12);
        layout.seekTableAt = descriptorBytes + 24;
        frontBytes = uint64_t(descriptorBytes) + Le32(header + 12) + Le32(header + 20);
        layout.wavTailBytes = Le32(header + 32);
    } else {
        const uint16_t compression = Le16(header + 6);
        const uint16_t flags = Le16(header + 8);
        totalFrames = Le32(header + 24);
        finalFrameBlocks = Le32(header + 28);
        seekTableBytes = totalFrames * 4;
        if (flags & 16) {
            const size_t at = OldHeaderBytes + ((flags & 4) ? 4 : 0);
            if (size < at + 4)
                return ErrorInvalidInputFile;
            seekTableBytes = static_cast<uint64_t>(Le32(header + at)) * 4;
        }
        const uint64_t headerBytes = OldHeaderBytes + ((flags & 4) ? 4 : 0) + ((flags & 16) ? 4 : 0);
        const uint64_t wavHeaderBytes = Le32(header + 16);
        // The stored WAV header sits in front of the seek table unless the flag says there is none.
        layout.seekTableAt = headerBytes + ((flags & 32) ? 0 : wavHeaderBytes);
        frontBytes = headerBytes + wavHeaderBytes + (version < 3810 ? totalFrames : 0);
        layout.wavTailBytes = Le32(header + 20);
        if (version >= 3950)
            blocksPerFrame = 73728 * 4;
        else if (version >= 3900 || (version >= 3800 && compression >= 4000))
            blocksPerFrame = 73728;
        else
            blocksPerFrame = 9216;
    }
    // Every frame has an entry in the seek table, and the table lies in the file.
    if (totalFrames == 0 || blocksPerFrame == 0 || seekTableBytes > fileLength ||
        totalFrames > seekTableBytes / 4 || finalFrameBlocks > blocksPerFrame)
        return ErrorInvalidInputFile;
    if ((totalFrames - 1) * blocksPerFrame + finalFrameBlocks > static_cast<uint64_t>(MaxTotalBlocks))
        return ErrorInvalidInputFile;
    // The first frame starts inside the file, behind the header, the seek table and the stored WAV header.
    layout.firstFrame = frontBytes + seekTableBytes;
    if (layout.firstFrame >= fileLength || layout.seekTableAt >= fileLength)
        return ErrorInvalidInputFile;
    layout.totalFrames = totalFrames;
    layout.finalFrameBlocks = finalFrameBlocks;
    return 0;
}

int ApeDecompressor::CheckFrames(File &file, uint64_t start, uint64_t length, const Layout &layout) {
    // The library reserves each frame's packet whole, at the size the seek table gives it (the distance
    // to the next frame). A file cut short still opens (its audio fails where it ends), so a frame may
    // run past the end, but not by more than any real frame holds.
    const uint64_t audioLength = length - start;
    const uint64_t maxFrameBytes = audioLength + MaxFrameBytes;
    uint64_t lastFrame = layout.firstFrame;
    if (layout.totalFrames > 1) {
        if (!file.Seek(start + layout.seekTableAt))
            return ErrorIoRead;
        std::vector<uint8_t> table(std::min<uint64_t>(layout.totalFrames * 4, 64 * 1024));
        uint64_t entry = 0;
        while (entry < layout.totalFrames) {
            const uint64_t bytes = std::min<uint64_t>(table.size(), (layout.totalFrames - entry) * 4);
            if (file.Read(table.data(), bytes) != static_cast<int64_t>(bytes))
                return ErrorInvalidInputFile; // a seek table cut short
            for (uint64_t at = 0; at < bytes; at += 4, ++entry) {
                if (entry == 0)
                    continue; // the first frame starts behind the table, wherever its entry points
                const uint64_t position = Le32(table.data() + at);
                // A frame that ends before it starts is refused by the library itself.
                if (position > lastFrame && position - lastFrame > maxFrameBytes)
                    return ErrorInvalidInputFile;
                lastFrame = position;
            }
        }
    }
    // The last frame is what the file holds behind it (less the stored WAV tail); where nothing is
    // there the library sizes it from its block count instead.
    if (lastFrame + layout.wavTailBytes + 4 > audioLength && layout.finalFrameBlocks * 8 > maxFrameBytes)
        return ErrorInvalidInputFile;
    return 0;
}

int ApeDecompressor::CheckTagItems(File &file, uint64_t length) {
    // The library reads an APEv2 tag at the very end of the file and reserves each text item's claimed
    // size before reading it, so every item must fit in the file. The tags themselves are read by the
    // tag reader; this only keeps the library from reserving what the file cannot hold.
    constexpr uint64_t FooterBytes = 32;
    constexpr uint64_t MaxTagBytes = 16 * 1024 * 1024 + FooterBytes;
    if (length < FooterBytes)
        return 0;
    uint8_t footer[FooterBytes];
    if (!file.Seek(length - FooterBytes) ||
        file.Read(footer, FooterBytes) != static_cast<int64_t>(FooterBytes))
        return ErrorIoRead;
    const uint32_t tagBytes = Le32(footer + 12), fields = Le32(footer + 16);
    // Tags the library passes over (as it does these) reserve nothing.
    if (std::memcmp(footer, "APETAGEX", 8) != 0 || Le32(footer + 8) > 2000 || tagBytes < FooterBytes ||
        tagBytes > MaxTagBytes || tagBytes > length - FooterBytes || fields > 65536 ||
        (Le32(footer + 20) & 0x20000000u))
        return 0;
    // The items and the footer; past the end the library reads zeros.
    std::vector<uint8_t> tag(tagBytes);
    if (!file.Seek(length - tagBytes) || file.Read(tag.data(), tagBytes) != static_cast<int64_t>(tagBytes))
        return ErrorIoRead;
    auto byteAt = [&](uint64_t at) -> uint8_t { return at < tag.size() ? tag[at] : 0; };
    uint64_t at = 0;
    for (uint32_t i = 0; i < fields && at < tag.size(); ++i) {
        const uint64_t valueBytes = uint64_t(byteAt(at)) | uint64_t(byteAt(at + 1)) << 8 |
                                    uint64_t(byteAt(at + 2)) << 16 | uint64_t(byteAt(at + 3)) << 24;
        at += 8;
        // The key: printable characters up to a zero byte; any other end stops the library's reading.
        uint64_t k = 0;
        while (k < 1023 && byteAt(at + k) >= 0x20 && byteAt(at + k) <= 0x7E)
            ++k;
        if (byteAt(at + k) != 0)
            return 0;
        at += k + 1;
        if (valueBytes > tag.size() - std::min<uint64_t>(at, tag.size()))
            return ErrorInvalidInputFile;
        at += valueBytes;
    }
    return 0;
}

int ApeDecompressor::Create(File &file) {
    static std::once_flag quiet;
    // Damaged files are reported through the error codes; libav's own messages would only reach stderr.
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });

    context_.reset();
    uint64_t length = 0;
    if (!file.GetLength(length) || !file.Seek(0))
        return ErrorIoRead;

    uint8_t head[10];
    if (file.Read(head, sizeof head) != static_cast<int64_t>(sizeof head))
        return ErrorInvalidInputFile;
    const uint64_t start = Id3v2Size(head, sizeof head);
    if (start >= length)
        return ErrorInvalidInputFile;
    uint8_t header[NewHeaderBytes + 64];
    const uint64_t want = std::min<uint64_t>(sizeof header, length - start);
    if (!file.Seek(start) || file.Read(header, want) != static_cast<int64_t>(want))
        return ErrorIoRead;
    Layout layout;
    if (const int code = ReadLayout(header, static_cast<size_t>(want), length - start, layout))
        return code;
    if (const int code = CheckFrames(file, start, length, layout))
        return code;
    if (const int code = CheckTagItems(file, length))
        return code;
    auto context = std::make_unique<Context>();
    context->state.file = &file;
    auto *buffer = static_cast<uint8_t *>(av_malloc(IoBufferSize));
    if (!buffer)
        return ErrorInsufficientMemory;
    context->io =
        avio_alloc_context(buffer, IoBufferSize, 0, &context->state, &ReadPacket, nullptr, &SeekFile);
    if (!context->io) {
        av_free(buffer);
        return ErrorInsufficientMemory;
    }
    context->format = avformat_alloc_context();
    if (!context->format)
        return ErrorInsufficientMemory;
    context->format->pb = context->io;
    context->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Only the APE demuxer reads the file, whatever its bytes resemble.
    if (avformat_open_input(&context->format, nullptr, av_find_input_format("ape"), nullptr) < 0)
        return ErrorInvalidInputFile; // the context was freed by the call
    for (unsigned i = 0; i < context->format->nb_streams; ++i)
        if (context->format->streams[i]->codecpar->codec_id == AV_CODEC_ID_APE) {
            context->streamIndex = static_cast<int>(i);
            break;
        }
    if (context->streamIndex < 0)
        return ErrorInvalidInputFile;
    const AVStream *stream = context->format->streams[context->streamIndex];
    const AVCodecParameters *parameters = stream->codecpar;
    sampleRate_ = static_cast<uint32_t>(std::max(parameters->sample_rate, 0));
    bitsPerSample_ = parameters->bits_per_coded_sample;
    channels_ = parameters->ch_layout.nb_channels;
    totalBlocks_ = stream->duration;
    if (sampleRate_ == 0 || channels_ <= 0 || bitsPerSample_ <= 0 || totalBlocks_ < 0 ||
        totalBlocks_ > MaxTotalBlocks)
        return ErrorInvalidInputFile;

    const AVCodec *decoder = avcodec_find_decoder(AV_CODEC_ID_APE);
    if (!decoder)
        return ErrorInvalidInputFile;
    context->codec = avcodec_alloc_context3(decoder);
    context->packet = av_packet_alloc();
    context->frame = av_frame_alloc();
    if (!context->codec || !context->packet || !context->frame)
        return ErrorInsufficientMemory;
    if (avcodec_parameters_to_context(context->codec, parameters) < 0)
        return ErrorInvalidInputFile;
    // A frame whose checksum fails is an error, not audio.
    context->codec->err_recognition |= AV_EF_CRCCHECK | AV_EF_EXPLODE;
    if (avcodec_open2(context->codec, decoder, nullptr) < 0)
        return ErrorInvalidInputFile;
    context_ = std::move(context);
    return 0;
}

// Makes the next decoded frame current: 1 when there is one, 0 at the end, or -(error code).
int ApeDecompressor::ReceiveFrame() {
    Context &c = *context_;
    for (;;) {
        if (c.decoderDone)
            return 0;
        const int received = avcodec_receive_frame(c.codec, c.frame);
        if (received >= 0) {
            c.frameOffset = 0;
            c.frameValid = true;
            return 1;
        }
        if (received == AVERROR_EOF) {
            c.decoderDone = true;
            return 0;
        }
        if (received != AVERROR(EAGAIN))
            return -ErrorDecompressingFrame;
        if (c.inputDone)
            return -ErrorDecompressingFrame; // nothing more to give, yet the decoder wants more
        const int read = av_read_frame(c.format, c.packet);
        if (read == AVERROR_EOF) {
            c.inputDone = true;
            if (avcodec_send_packet(c.codec, nullptr) < 0)
                return -ErrorDecompressingFrame;
            continue;
        }
        if (read < 0)
            return -ErrorIoRead;
        int sent = 0;
        if (c.packet->stream_index == c.streamIndex)
            sent = avcodec_send_packet(c.codec, c.packet);
        av_packet_unref(c.packet);
        if (sent < 0)
            return -ErrorDecompressingFrame;
    }
}

int64_t ApeDecompressor::GetInfo(int id) const {
    switch (id) {
    case InfoSampleRate:
        return sampleRate_;
    case InfoBitsPerSample:
        return bitsPerSample_;
    case InfoChannels:
        return channels_;
    case InfoAudioBytes:
        return totalBlocks_ * channels_ * (bitsPerSample_ / 8);
    default:
        return -1;
    }
}

int ApeDecompressor::GetData(uint8_t *buffer, int64_t frames, int64_t &got) {
    got = 0;
    if (!context_)
        return ErrorInvalidInputFile;
    Context &c = *context_;
    const int bytesPerSample = bitsPerSample_ / 8;
    while (got < frames) {
        if (!c.frameValid || c.frameOffset >= c.frame->nb_samples) {
            c.frameValid = false;
            const int result = ReceiveFrame();
            if (result < 0)
                return -result;
            if (result == 0)
                break;
            if (c.frame->ch_layout.nb_channels != channels_)
                return ErrorDecompressingFrame;
        }
        const AVFrame &frame = *c.frame;
        if (bytesPerSample != (frame.format == AV_SAMPLE_FMT_S16P   ? 2
                               : frame.format == AV_SAMPLE_FMT_S32P ? 3
                                                                    : 0))
            return ErrorDecompressingFrame;
        const int64_t n = std::min<int64_t>(frames - got, frame.nb_samples - c.frameOffset);
        uint8_t *out = buffer + got * channels_ * bytesPerSample;
        for (int64_t i = 0; i < n; ++i) {
            const int index = c.frameOffset + static_cast<int>(i);
            for (int ch = 0; ch < channels_; ++ch) {
                switch (frame.format) {
                case AV_SAMPLE_FMT_S16P: {
                    const int16_t v = reinterpret_cast<const int16_t *>(frame.extended_data[ch])[index];
                    *out++ = static_cast<uint8_t>(v);
                    *out++ = static_cast<uint8_t>(v >> 8);
                    break;
                }
                case AV_SAMPLE_FMT_S32P: {
                    // 24-bit audio arrives in the upper 24 bits.
                    const int32_t v = reinterpret_cast<const int32_t *>(frame.extended_data[ch])[index] >> 8;
                    *out++ = static_cast<uint8_t>(v);
                    *out++ = static_cast<uint8_t>(v >> 8);
                    *out++ = static_cast<uint8_t>(v >> 16);
                    break;
                }
                default:
                    break;
                }
            }
        }
        c.frameOffset += static_cast<int>(n);
        got += n;
    }
    return 0;
}
