#include "audio/ExcludeBlockSamples.h"

#include "audio/WaveFormat.h"

#include <algorithm>

ExcludeBlockSamples::ExcludeBlockSamples(const WaveFormat &format, int n) {
    for (SampleBuffer &buffer : buffers_) {
        buffer.SetFormat(format, 0);
        buffer.Reserve(0, uint64_t(std::max(n, 0)) * uint64_t(std::max(format.bytesPerSample, 0)), true);
    }
}

ExcludeBlock::SamplesPtr MakeExcludeBlockSamples(const WaveFormat &format, int n) {
    return ExcludeBlock::SamplesPtr(new ExcludeBlockSamples(format, n),
                                    [](ExcludeBlockSamples *samples) { delete samples; });
}
