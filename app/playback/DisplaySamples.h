#pragma once
// Reads the display timeline (every cut block taken out) as 16-bit stereo values: plain stretches from
// the reader, each cut's splice region as its saved cross-fade. The view draws it and playback plays it.
#include <cstdint>

class CPellar3Doc;

// count bytes (4 a frame) from a display position in an audition mode: 0 original, 1 corrected,
// 2 noise. A start inside a splice region begins at that region's start.
void ReadDisplaySamples(CPellar3Doc &doc, int mode, int16_t *values, int64_t position, int64_t count);

// A display position inside a cut's splice region moved back to that region's start, so that playback
// starting there queues the whole cross-fade rather than a negative length.
int64_t SnapToSpliceStart(CPellar3Doc &doc, int64_t position);
