#pragma once
// The polyphase stage of the sample-rate converter: the sums of its filters, for upsampling and for
// downsampling, and the dealing of values into phases. The sums are built for each processor's widest
// vectors and picked when first called.
#include "dsp/ResampleCore.h"

#include <cstdint>

namespace resample {

// Values of the polyphase stage's output handed on at a time when upsampling in phases (a multiple of
// the grouped sums' eight), small enough to stay in the first-level cache.
constexpr int64_t kUpChunk = 2048;

// Stretches of the upsampling stage's output taken kSegments at a time, each a whole number of periods
// long, so that they meet the grouped table's rows at the same place: each row of coefficients is
// loaded once for all of them, where a stretch at a time would fetch the table (larger than the
// first-level cache) again for every one.
constexpr int64_t kSegments = 4;

// Downsampling with osf 2 or 3: the polyphase sums read the FFT stage's phases where they are. Line
// value X (counted from the first of the history the first sums read) is, with X' = X + bias, phase
// X' mod osf's value X' div osf counted from front values before its first, where the history the
// last block left sits. A sum of taps h[i] at X splits into osf sums, one per sub-row i0 (taps i0,
// i0 + osf, ...), each over consecutive values of phase (X' + i0) mod osf from (X' + i0) div osf on.
// The rows are laid out so, osf sub-rows a phase, each padded with zero taps to sub values (a multiple
// of 8): the zero taps only read the values that follow, which are finite.
struct DownLine {
    // wrapped[k] = the history's start in phase k mod osf, plus k div osf (k < 2 osf - 1): sub-row i0
    // of the sum at X' reads from wrapped[X' mod osf + i0] + X' div osf on.
    const double *wrapped[5];
    int64_t bias;
};

// Upsampling: count values of the line x from frame (an input frame) and phase index k on; returns the
// next phase index (below t.period when the grouped table is there, below t.cycle otherwise) and leaves
// frame at the next one.
int64_t PolyphaseUp(const PaddedPhases &t, const double *x, int64_t &frame, int64_t k, double *out,
                    int64_t count);

// count values (a multiple of the group times osf, osf 1, 2 or 3) of each of kSegments stretches, from phase
// index k (a multiple of the group, below t.period) on, dealt straight to osf streams: stretch s starts at
// input frame frame + s stride, and its value osf i + p goes to to[p][s toStride + i]. Each sum adds
// the same products in the same order as PolyphaseUp's grouped sums; the stores into the streams,
// which miss the caches, go on while the next sums are worked out. Returns the next phase index and
// leaves frame at stretch 0's next frame.
int64_t PolyphaseUpSegments(const PaddedPhases &t, const double *x, int64_t &frame, int64_t k, int64_t count,
                            int64_t stride, int64_t osf, double *const *to, int64_t toStride);

// Values 3i, 3i + 1, 3i + 2 of x to a[i], b[i], c[i] for i < count, eight of each at a time by shuffles.
void DealThree(const double *x, int64_t count, double *a, double *b, double *c);

// Values 2i, 2i + 1 of x to a[i], b[i] for i < count.
void DealTwo(const double *x, int64_t count, double *a, double *b);

// Upsampling: count output values of one channel into out, stride values apart: each filtered value
// plus, below held, the value the last block carried over, and 0.0 plus it beyond (so that a negative
// zero comes out as the zero it always did).
void PutUp(const double *filtered, const double *carried, int64_t held, int64_t from, int64_t to, double *out,
           int64_t stride);

// The downsampling sums (DownLine), for osf 2 or 3; the usual sub-rows of 16 (osf 3) and 32 (osf 2) values
// get loops of known length.
int64_t PolyphaseDown(int64_t osf, const PaddedPhases &t, const double *rows, int64_t sub, const DownLine &l,
                      int64_t &p, int64_t limit, int64_t &k, double *out, int64_t stride);

// Downsampling with osf 2 or 3: the values of history each phase keeps in front of its first (enough
// for the history of taps + 1 line values that the first sums read).
int64_t HistoryFront(const ResampleDesign &design);

// Downsampling with osf 2 or 3: the taps of each sub-row of the polyphase rows (see DownLine), whole
// vectors of eight.
int64_t SubRowTaps(const PaddedPhases &t, int64_t osf);

} // namespace resample
