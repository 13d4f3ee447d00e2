/*
 * Trims a range in place to the audio.
 */
#include "audio/codecs/DataRange.h"

#include <algorithm>

void ClampRangeToData(PositionRange &range, const AudioDataExtent &data) {
    range.start = std::max(range.start, data.dataStart);
    int64_t last = data.EndPosition();
    // With data at 44 and 1000 stereo samples, last is 2044, so {0, 0} becomes {44, 2044}.
    if (range.end == 0 || range.end >= last)
        range.end = last;
}

void ClampRangeWithLeadIn(PositionRange &range, const AudioDataExtent &data, int n) {
    ClampRangeToData(range, data);
    range.start = std::max(range.start, data.dataStart + int64_t(n) * data.bytesPerSample);
}
