#pragma once
// Compresses one APE frame (file version 3.99): the stereo pair turned into difference and mid, the
// prediction stage, the level's adaptive filters, the range-coded residuals, and before them the
// CRC of the frame's sample bytes. A frame of digital silence is only flagged. The bytes come out as
// stored: the stream in 32-bit little-endian words.
#include "audio/codecs/ApeNNFilter.h"
#include "audio/codecs/ApePredictor.h"
#include "audio/codecs/ApeRangeEncoder.h"

#include <cstdint>
#include <vector>

class ApeFrameWriter {
public:
    // level: 1000, 2000, 3000 or 4000; channels 1 or 2; 16 or 24 bits.
    ApeFrameWriter(int level, int channels, int bitsPerSample);

    // Interleaved little-endian samples of blocks frames; out receives the frame's bytes.
    void Encode(const uint8_t *samples, int64_t blocks, std::vector<uint8_t> &out);

private:
    void Unpack(const uint8_t *samples, int64_t blocks);

    int channels_;
    int bytesPerSample_;
    ApePredictor predictor_;
    // Per channel, in the order compression applies them (the decoder's reversed).
    std::vector<ApeNNFilter> filters_[2];
    std::vector<int32_t> values_[2];
    ApeRangeEncoder coder_;
    std::vector<uint8_t> stream_;
};
