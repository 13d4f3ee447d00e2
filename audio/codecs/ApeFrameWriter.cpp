#include "audio/codecs/ApeFrameWriter.h"

#include <algorithm>
#include <zlib.h>

namespace {

// Frame flags: no audio coded, the frame is silent.
constexpr uint32_t MonoSilence = 1;
constexpr uint32_t StereoSilence = 3;
// On the CRC word: frame flags follow.
constexpr uint32_t HasFlags = 0x80000000u;

struct FilterStage {
    int order;
    int fractionBits;
};

void PutBe32(std::vector<uint8_t> &out, uint32_t v) {
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

} // namespace

ApeFrameWriter::ApeFrameWriter(int level, int channels, int bitsPerSample)
    : channels_(channels), bytesPerSample_(bitsPerSample / 8) {
    // The decoder runs these first to last; compression runs them last to first.
    std::vector<FilterStage> stages;
    switch (level) {
    case 2000:
        stages = {{16, 11}};
        break;
    case 3000:
        stages = {{64, 11}};
        break;
    case 4000:
        stages = {{256, 13}, {32, 10}};
        break;
    default:
        break;
    }
    for (auto &perChannel : filters_)
        for (const FilterStage &s : stages)
            perChannel.emplace_back(s.order, s.fractionBits);
}

void ApeFrameWriter::Unpack(const uint8_t *samples, int64_t blocks) {
    for (auto &v : values_)
        v.resize(size_t(blocks));
    const uint8_t *p = samples;
    auto next = [&]() {
        int32_t v;
        if (bytesPerSample_ == 2) {
            v = static_cast<int16_t>(uint16_t(p[0] | p[1] << 8));
        } else {
            v = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
        }
        p += bytesPerSample_;
        return v;
    };
    if (channels_ == 1) {
        for (int64_t i = 0; i < blocks; ++i)
            values_[0][size_t(i)] = next();
        return;
    }
    for (int64_t i = 0; i < blocks; ++i) {
        const int32_t left = next();
        const int32_t right = next();
        // The decoder restores left = x - y / 2 and right = left + y.
        const int32_t y = right - left;
        values_[0][size_t(i)] = y;
        values_[1][size_t(i)] = left + y / 2;
    }
}

void ApeFrameWriter::Encode(const uint8_t *samples, int64_t blocks, std::vector<uint8_t> &out) {
    const size_t bytes = size_t(blocks) * size_t(channels_) * size_t(bytesPerSample_);
    // The CRC-32 of the sample bytes, stored shifted right so that the top bit can announce flags.
    uLong crc = crc32(0L, Z_NULL, 0);
    for (size_t done = 0; done < bytes;) {
        const uInt n = static_cast<uInt>(std::min<size_t>(bytes - done, 1u << 30));
        crc = crc32(crc, samples + done, n);
        done += n;
    }
    const uint32_t check = static_cast<uint32_t>(crc) >> 1;

    bool silent = true;
    for (size_t i = 0; i < bytes && silent; ++i)
        silent = samples[i] == 0;

    stream_.clear();
    if (silent) {
        PutBe32(stream_, check | HasFlags);
        PutBe32(stream_, channels_ == 1 ? MonoSilence : StereoSilence);
        // The decoder still starts its range decoder on the bytes that follow.
        coder_.Start(stream_);
        coder_.Finish();
    } else {
        PutBe32(stream_, check);
        Unpack(samples, blocks);
        int32_t *a = values_[0].data();
        int32_t *b = values_[1].data();
        if (channels_ == 1)
            predictor_.CompressMono(a, blocks);
        else
            predictor_.CompressStereo(a, b, blocks);
        for (size_t k = 0; k < filters_[0].size(); ++k) {
            filters_[0][k].Reset();
            if (channels_ == 1) {
                filters_[0][k].Compress(a, blocks);
            } else {
                filters_[1][k].Reset();
                ApeNNFilter::CompressPair(filters_[0][k], filters_[1][k], a, b, blocks);
            }
        }
        coder_.Start(stream_);
        coder_.EncodeValues(a, channels_ == 1 ? nullptr : b, blocks);
        coder_.Finish();
    }

    // Stored as 32-bit little-endian words of the big-endian stream.
    while (stream_.size() % 4)
        stream_.push_back(0);
    const size_t start = out.size();
    out.resize(start + stream_.size());
    for (size_t i = 0; i < stream_.size(); i += 4)
        for (size_t j = 0; j < 4; ++j)
            out[start + i + j] = stream_[i + 3 - j];
}
