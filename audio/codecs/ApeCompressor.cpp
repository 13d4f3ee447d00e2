/*
 * Cuts incoming sample bytes into frames of fixed length, has each one encoded and writes it to
 * the file, noting where it starts. Start reserves zeroed room at the front, AddData and Finish
 * feed CompressFrame, and Finish then goes back to fill in the descriptor, header and seek table.
 * The calls must come in that order, and an encoder exists only after Start has created it. The
 * running position supplies the seek table's offsets, so nothing else may move or write the file
 * in between.
 */
#include "audio/codecs/ApeCompressor.h"

#include "platform/File.h"

#include <algorithm>
#include <cstring>
#include <openssl/evp.h>

namespace {

constexpr uint32_t DescriptorBytes = 52;
constexpr uint32_t HeaderBytes = 24;
// The decoder makes up the WAVE header itself.
constexpr uint16_t FlagCreateWaveHeader = 32;
constexpr int64_t DefaultMaxAudioBytes = 0x7FFFFFFF;
// Far more than 32-bit file offsets can reach with audio in them.
constexpr uint64_t MaxFrames = 1u << 20;

// Stores only the low 16 bits of v; PutLe32 relies on that for its lower half.
void PutLe16(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void PutLe32(uint8_t *p, uint32_t v) {
    PutLe16(p, v);
    PutLe16(p + 2, v >> 16);
}

} // namespace

// The file's MD5: frames, header and seek table, in that order.
struct ApeCompressor::Md5 {
    Md5() : context(EVP_MD_CTX_new()) {
        if (context)
            EVP_DigestInit_ex(context, EVP_md5(), nullptr);
    }
    ~Md5() { EVP_MD_CTX_free(context); }
    void Add(const void *data, size_t bytes) {
        if (context)
            EVP_DigestUpdate(context, data, bytes);
    }
    // Clears the output first, so without a digest context the result is 16 zero bytes. Finalising
    // ends the digest, so this is called once, after the last Add.
    void Result(uint8_t *out) {
        unsigned size = 16;
        std::memset(out, 0, 16);
        if (context)
            EVP_DigestFinal_ex(context, out, &size);
    }
    EVP_MD_CTX *context;
};

// Defined here, where Md5 is a complete type, because the unique_ptr member must be able to delete
// it.
ApeCompressor::ApeCompressor() = default;
ApeCompressor::~ApeCompressor() = default;

uint32_t ApeCompressor::BlocksPerFrame(int level) {
    return level >= 4000 ? 73728 * 4 : 73728;
}

int ApeCompressor::CheckFormat(uint32_t sampleRate, int bitsPerSample, int channels) {
    if (bitsPerSample != 16 && bitsPerSample != 24)
        return ErrorUnsupportedBitDepth;
    if (channels != 1 && channels != 2)
        return ErrorUnsupportedChannelCount;
    if (sampleRate == 0)
        return ErrorUnsupportedSampleRate;
    return 0;
}

// The file must stand at its beginning: offsets are counted from 0 here, and Finish seeks to 0 to
// overwrite the reserved room.
int ApeCompressor::Start(File &file, uint32_t sampleRate, int bitsPerSample, int channels,
                         int64_t maxAudioBytes, int level) {
    if (const int code = CheckFormat(sampleRate, bitsPerSample, channels))
        return code;
    if (level != 1000 && level != 2000 && level != 3000 && level != 4000)
        return ErrorBadParameter;
    file_ = &file;
    sampleRate_ = sampleRate;
    bitsPerSample_ = bitsPerSample;
    channels_ = channels;
    level_ = level;
    blocksPerFrame_ = BlocksPerFrame(level);
    // One block is one sample for each channel: 4 bytes for 16-bit stereo, 6 for 24-bit stereo.
    blockBytes_ = size_t(channels) * size_t(bitsPerSample / 8);
    writer_ = std::make_unique<ApeFrameWriter>(level, channels, bitsPerSample);
    md5_ = std::make_unique<Md5>();
    pending_.clear();
    pending_.reserve(blocksPerFrame_ * blockBytes_);

    if (maxAudioBytes <= 0)
        maxAudioBytes = DefaultMaxAudioBytes;
    const uint64_t maxBlocks = uint64_t(maxAudioBytes) / blockBytes_;
    // Rounds up to whole frames, with at least one. The default limit in 16-bit stereo is
    // 536870911 blocks, which at 73728 blocks per frame makes 7282 seek table entries.
    const uint64_t frames = std::max<uint64_t>(1, (maxBlocks + blocksPerFrame_ - 1) / blocksPerFrame_);
    // The seek table holds 32-bit file offsets.
    if (frames > MaxFrames)
        return ErrorInputTooLarge;
    maxFrames_ = static_cast<uint32_t>(frames);
    seekTable_.clear();
    totalBlocks_ = 0;
    audioBytes_ = 0;
    lastFrameBlocks_ = 0;

    // Room for descriptor, header and seek table, written for real by Finish.
    position_ = 0;
    // The size is fixed from here on, as the frames follow directly. With 7282 entries that is 52
    // + 24 + 29128 bytes, so the first frame starts at 29204.
    std::vector<uint8_t> zeros(DescriptorBytes + HeaderBytes + size_t(maxFrames_) * 4, 0);
    return Write(zeros.data(), zeros.size());
}

int ApeCompressor::Write(const void *data, size_t bytes) {
    if (!file_->Write(data, bytes))
        return ErrorIoWrite;
    position_ += bytes;
    return 0;
}

int ApeCompressor::CompressFrame(const uint8_t *samples, int64_t blocks) {
    // The limit counts frames, not bytes, so audio may exceed the announced amount until the last
    // reserved entry is used up.
    if (seekTable_.size() >= maxFrames_)
        return ErrorTooMuchData;
    // The offset is checked before the cast below, which would otherwise cut it to its low 32
    // bits.
    if (position_ > 0xFFFFFFFFu)
        return ErrorTooMuchData;
    seekTable_.push_back(static_cast<uint32_t>(position_));
    frame_.clear();
    writer_->Encode(samples, blocks, frame_);
    md5_->Add(frame_.data(), frame_.size());
    audioBytes_ += frame_.size();
    totalBlocks_ += blocks;
    // Overwritten by each frame, so the final value belongs to the last one; it equals
    // blocksPerFrame_ when the audio ends exactly on a frame boundary.
    lastFrameBlocks_ = static_cast<uint32_t>(blocks);
    return Write(frame_.data(), frame_.size());
}

// Pieces may end anywhere, even inside a sample, because bytes are gathered in pending_ until a
// frame is full.
int ApeCompressor::AddData(const uint8_t *data, size_t bytes) {
    if (!writer_)
        return ErrorBadParameter;
    const size_t frameBytes = size_t(blocksPerFrame_) * blockBytes_;
    while (bytes > 0) {
        // Whole frames straight from the caller's buffer when nothing is pending.
        if (pending_.empty() && bytes >= frameBytes) {
            if (const int code = CompressFrame(data, blocksPerFrame_))
                return code;
            data += frameBytes;
            bytes -= frameBytes;
            continue;
        }
        // Takes no more than the open frame lacks: with 294912 bytes per frame and 294900 pending,
        // 12 bytes complete it and the rest goes round the loop again.
        const size_t n = std::min(bytes, frameBytes - pending_.size());
        pending_.insert(pending_.end(), data, data + n);
        data += n;
        bytes -= n;
        if (pending_.size() == frameBytes) {
            if (const int code = CompressFrame(pending_.data(), blocksPerFrame_))
                return code;
            pending_.clear();
        }
    }
    return 0;
}

int ApeCompressor::Finish(const uint8_t *terminatingData, size_t bytes) {
    if (!writer_)
        return ErrorBadParameter;
    // Only whole blocks are encoded: 10 leftover bytes of 16-bit stereo give 2 blocks, and the
    // last 2 bytes are dropped.
    const int64_t blocks = int64_t(pending_.size() / blockBytes_);
    if (blocks > 0)
        if (const int code = CompressFrame(pending_.data(), blocks))
            return code;
    pending_.clear();
    // A file without frames is refused by every decoder.
    if (seekTable_.empty())
        return ErrorInputTooSmall;
    // These bytes go straight to the file, outside both the MD5 and audioBytes_.
    if (bytes > 0)
        if (const int code = Write(terminatingData, bytes))
            return code;

    const uint32_t frames = static_cast<uint32_t>(seekTable_.size());
    uint8_t header[HeaderBytes];
    PutLe16(header, uint32_t(level_));
    PutLe16(header + 2, FlagCreateWaveHeader);
    PutLe32(header + 4, blocksPerFrame_);
    PutLe32(header + 8, lastFrameBlocks_);
    PutLe32(header + 12, frames);
    PutLe16(header + 16, uint32_t(bitsPerSample_));
    PutLe16(header + 18, uint32_t(channels_));
    PutLe32(header + 20, sampleRate_);
    // Has the full reserved size, with zeros after the last used entry, so that it ends exactly
    // where the first frame begins. The header carries the real frame count.
    std::vector<uint8_t> table(size_t(maxFrames_) * 4, 0);
    for (size_t i = 0; i < seekTable_.size(); ++i)
        PutLe32(table.data() + 4 * i, seekTable_[i]);
    md5_->Add(header, sizeof header);
    md5_->Add(table.data(), table.size());

    uint8_t descriptor[DescriptorBytes] = {};
    std::memcpy(descriptor, "MAC ", 4);
    PutLe16(descriptor + 4, FileVersion);
    PutLe32(descriptor + 8, DescriptorBytes);
    PutLe32(descriptor + 12, HeaderBytes);
    PutLe32(descriptor + 16, uint32_t(table.size()));
    PutLe32(descriptor + 20, 0); // WAVE header bytes
    // The 64-bit count of frame bytes is stored as two halves, the low one first.
    PutLe32(descriptor + 24, uint32_t(audioBytes_));
    PutLe32(descriptor + 28, uint32_t(audioBytes_ >> 32));
    PutLe32(descriptor + 32, 0); // WAVE terminating bytes
    // The digest fills bytes 36 to 51, the end of the descriptor. It must be taken after the
    // header and table have been added.
    md5_->Result(descriptor + 36);

    // From here on AddData and Finish return ErrorBadParameter until the next Start, even if one
    // of the writes below fails.
    writer_.reset();
    if (!file_->Seek(0))
        return ErrorIoWrite;
    position_ = 0;
    if (const int code = Write(descriptor, sizeof descriptor))
        return code;
    if (const int code = Write(header, sizeof header))
        return code;
    return Write(table.data(), table.size());
}
