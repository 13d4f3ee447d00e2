#pragma once
// Keeping a range of document positions (4 per sample frame, whatever the channel count) inside the
// audio of the recording.
#include <cstdint>

struct PositionRange {
    int64_t start = 0;
    int64_t end = 0;
};

// The facts of the recording the clamping needs: the input reader's data start, sample count
// (frames x channels), channel count and bytes per sample.
struct AudioDataExtent {
    int64_t dataStart = 0;
    int64_t samples = 0;
    int channels = 2;
    int bytesPerSample = 0;

    // The position just past the audio: 4 per frame, so a mono recording is as long as a stereo one
    // of the same duration.
    int64_t EndPosition() const { return dataStart + 4 * (channels > 0 ? samples / channels : 0); }
};

// start := max(start, data start); end := the end of the audio when it is 0 or beyond it.
void ClampRangeToData(PositionRange &range, const AudioDataExtent &data);
// ClampRangeToData, then start := max(start, data start + n x bytes per sample).
void ClampRangeWithLeadIn(PositionRange &range, const AudioDataExtent &data, int n);
