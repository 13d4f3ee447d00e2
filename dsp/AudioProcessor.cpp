/*
 * Drives a filter over a range, block by block, from the lowest position up. Process supplies the
 * default block size to ProcessRange, which clamps the range, lets BeginRange prepare state, then
 * reads, filters through ProcessBlock and writes back each block. A failure or cancel leaves the
 * loop at once, with earlier blocks already written.
 */
#include "dsp/AudioProcessor.h"

#include "audio/InputFileReader.h"
#include "audio/SampleBuffer.h"
#include "foundation/Progress.h"

#include <algorithm>

AudioProcessor::~AudioProcessor() = default;

AudioDataExtent AudioProcessor::GetExtent(const InputFileReader &reader) {
    AudioDataExtent extent;
    extent.dataStart = reader.GetDataStart();
    extent.samples = reader.GetSamples();
    extent.channels = reader.GetFormat().channels;
    extent.bytesPerSample = reader.GetFormat().bytesPerSample;
    return extent;
}

int AudioProcessor::BeginRange(InputFileReader &, const PositionRange &) {
    return 1;
}

int AudioProcessor::Process(InputFileReader &reader, PositionRange &range, Progress *progress) {
    return ProcessRange(reader, range, progress, BlockPositions, BlockPositions, 0);
}

int AudioProcessor::ProcessRange(InputFileReader &reader, PositionRange &range, Progress *progress,
                                 int64_t readLength, int64_t step, int leadIn) {
    ClampRangeWithLeadIn(range, GetExtent(reader), leadIn / 2);
    cancelPosition_ = 0;
    if (progress)
        progress->SetRange(range.start, range.end);
    // Latency is in frames and positions count 4 per frame. For range 0 to 40000 and latency 100,
    // lead is 400 and stop 39600; the third block starts at 32768, takes 6832 positions and reads
    // 33168 to 40000.
    const int64_t lead = 4 * int64_t(latency_);
    const int64_t stop = range.end - lead;
    // A range no longer than the lead skips both this and the loop, and still returns 1.
    if (range.start < stop && !BeginRange(reader, range))
        return 0;

    // One buffer for the whole run; with a delay it holds its own copy, since the block is written
    // back elsewhere than it was read.
    SampleBuffer buffer;
    // At least one frame per step, so a zero or negative step cannot loop forever.
    for (int64_t pos = range.start; pos < stop; pos += std::max<int64_t>(step, 4)) {
        if (progress && progress->SetPosition(pos)) {
            cancelPosition_ = pos;
            return 2;
        }
        const int64_t length = std::min(readLength, stop - pos);
        if (!reader.ReadWorkSamples(reader.PositionToOffset(pos + lead), reader.CountToBytes(length), buffer,
                                    latency_ != 0))
            return SetError(L"%s", reader.GetErrorText());
        if (!ProcessBlock(buffer))
            return 0;
        if (!reader.WriteSamples(pos, buffer))
            return SetError(L"%s", reader.GetErrorText());
    }
    if (progress) {
        // The bar ends at the range's end, which the last block's start falls short of.
        (void)progress->SetPosition(range.end);
        progress->NextTask();
    }
    return 1;
}
