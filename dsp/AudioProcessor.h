#pragma once
// A filtering operation run in place over a range of the working copy: blocks are read through the
// document's input reader, changed and written back, with progress and cancel. Results: 1 done,
// 0 failed (text here), 2 cancelled (GetCancelPosition tells where; blocks before it are written, so
// the caller restores the range from the originals).
//
// Ranges are document positions, 4 per frame whatever the frame size, counted from the start of the
// file; the data's first frame is at the reader's data start.
#include "audio/codecs/DataRange.h"
#include "foundation/ErrorObject.h"

#include <cstdint>

class InputFileReader;
class Progress;
class SampleBuffer;

class AudioProcessor : public ErrorObject {
public:
    // The block length and step of Process, in position units (4096 frames).
    static constexpr int64_t BlockPositions = 0x4000;

    AudioProcessor() = default;
    virtual ~AudioProcessor();
    AudioProcessor(const AudioProcessor &) = delete;
    AudioProcessor &operator=(const AudioProcessor &) = delete;

    // ProcessRange with blocks of 4096 frames and no lead-in. The range is clamped in place.
    virtual int Process(InputFileReader &reader, PositionRange &range, Progress *progress);
    // The block loop: each block is read latency frames ahead of where it is written back, so a
    // filter's delay is undone; the last block stops where the writes must stop, latency frames before
    // the range end, so nothing outside the range is written.
    virtual int ProcessRange(InputFileReader &reader, PositionRange &range, Progress *progress,
                             int64_t readLength, int64_t step, int leadIn);
    // Changes one block in place; false on failure.
    virtual bool ProcessBlock(SampleBuffer &buffer) = 0;

    int GetLatency() const { return latency_; }
    int64_t GetCancelPosition() const { return cancelPosition_; }

    // The facts of the reader's recording that range clamping needs.
    static AudioDataExtent GetExtent(const InputFileReader &reader);

protected:
    // Called once the range is clamped, before the first block, when there is something to do; a
    // processor that carries state from block to block prepares it here. 1, or 0 with the error text.
    virtual int BeginRange(InputFileReader &reader, const PositionRange &range);

    // Frames the reads run ahead of the writes.
    int latency_ = 0;
    int64_t cancelPosition_ = 0;
};
