#include "document/Recording.h"

#include "records/SoundSpectrum.h"

bool Recording::IsWithinLimits(int64_t dataBytes, int bitsPerSample, int64_t lastPosition) {
    const int64_t limit = bitsPerSample == 16 ? MaxDataBytes16 : MaxDataBytesOther;
    // The byte limit alone lets a one-channel 16-bit recording reach positions of 2^32 (4 units but
    // only 2 bytes a frame), beyond what sessions and the 32-bit position fields keep.
    return dataBytes <= limit && lastPosition < PositionLimit;
}

void Recording::Layout(int64_t origin, int64_t frames) {
    alignmentOffset = static_cast<int>(origin % 4);
    start = origin;
    // 4 units a frame whatever the channel count (a one-channel working copy has half the samples).
    end = 4 * frames;
    sampleRange.Set(origin, static_cast<int32_t>(frames));
    clickCountBlockSize = ClickCountBlockSize;

    // Every block the data reaches into has its entry.
    const int64_t lastPosition = origin + 4 * frames;
    blockLevels.assign(static_cast<size_t>(lastPosition / LevelBlockSize + 1), 0);
    heardLevels.assign(blockLevels.size(), 0);
    soundBands.assign(blockLevels.size() * sound_spectrum::Bands, 0);
    quick.assign(static_cast<size_t>(lastPosition / LevelBlockSize + 1), Quick());
    clickCounts.assign(static_cast<size_t>(lastPosition / ClickCountBlockSize + 1), 0);

    clickableStart = start + ClickableMargin;
    clickableEnd = end - ClickableMargin;
}

void Recording::Clear() {
    blockLevels.clear();
    heardLevels.clear();
    soundBands.clear();
    quick.clear();
    clickCounts.clear();
    start = 0;
    end = 0;
    sampleRange = SampleRange();
    clickableStart = 0;
    clickableEnd = 0;
    sourceKind = SourceWave;
    sourceChannels = 2;
}
