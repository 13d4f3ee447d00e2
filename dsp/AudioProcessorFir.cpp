/*
 * Filters the left and right channels through separate states that persist between blocks. The
 * constructor takes the filter's delay as the latency, which makes the base block loop read ahead
 * by that much. BeginRange must run before the first ProcessBlock, since it leaves the states
 * holding the frames just before the loop's first read.
 */
#include "dsp/AudioProcessorFir.h"

#include "audio/InputFileReader.h"
#include "audio/SampleBuffer.h"
#include "dsp/FirFilter.h"

#include <algorithm>

AudioProcessorFir::AudioProcessorFir(const FirFilter &filter) : left_(filter), right_(filter) {
    latency_ = filter.GetDelay();
}

int AudioProcessorFir::BeginRange(InputFileReader &reader, const PositionRange &range) {
    left_.Reset();
    right_.Reset();
    // The block loop feeds the states from the frame latency after the range start; before that they
    // need the latency frames either side of the start.
    const int64_t lead = 4 * int64_t(latency_);
    const int64_t dataStart = reader.GetDataStart();
    const int64_t from = range.start - lead;
    const int channels = reader.GetFormat().channels;
    // With latency 100, data start 0 and range start 200, from is -200: 50 zero frames go in, then
    // 150 real ones from position 0 up to 600, where the block loop's first read begins.
    for (int64_t missing = (std::max(dataStart, range.start - lead) - from) / 4; missing > 0; --missing) {
        left_.Process(0);
        right_.Process(0);
    }
    const int64_t first = std::max(from, dataStart);
    const int64_t count = range.start + lead - first;
    // Without latency there is nothing to prime.
    if (count <= 0)
        return 1;
    SampleBuffer buffer;
    if (!reader.ReadWorkSamples(reader.PositionToOffset(first), reader.CountToBytes(count), buffer, true))
        return SetError(L"%s", reader.GetErrorText());
    const int frames = buffer.GetCount() / std::max(channels, 1);
    for (int i = 0; i < frames; ++i) {
        // The output is dropped; only the state's history matters here.
        left_.Process(buffer.GetSample(i * channels));
        if (channels > 1)
            right_.Process(buffer.GetSample(i * channels + 1));
    }
    return 1;
}

bool AudioProcessorFir::ProcessBlock(SampleBuffer &buffer) {
    const int channels = std::max(buffer.GetChannels(), 1);
    const int frames = buffer.GetCount() / channels;
    for (int i = 0; i < frames; ++i) {
        const int at = i * channels;
        buffer.SetSample(at, left_.Process(buffer.GetSample(at)));
        if (channels > 1)
            buffer.SetSample(at + 1, right_.Process(buffer.GetSample(at + 1)));
    }
    return true;
}
