// The transform stage of ResampleCore: the long filter applied by fast convolution, between the
// polyphase sums and the block driver.
#include "dsp/ResampleCore.h"

#include "dsp/Fft.h"
#include "dsp/ResampleCoreTables.h"
#include "dsp/ResamplePolyphase.h"

#include <algorithm>
#include <cstring>

using namespace resample;

void ResampleCore::Convolve(double *block, int *work) {
    // The tables were built for this size in the constructor, so the transforms only read them and the
    // two channels' threads can share them. The spectrum stays in the transform's own (bit-reversed)
    // order: only its product with the filter is wanted.
    const int n = static_cast<int>(transform_);
    ScrambledDft(n, 1, block, work, fftTable_);
    ScrambledProduct(n, block, block, filters_, false);
    ScrambledDft(n, -1, block, work, fftTable_);
}

const double *ResampleCore::FilterUp(const double *line, int64_t frame, int64_t &k, int64_t offset,
                                     Worker &worker) {
    const int64_t osf = design_.osf, span = span_, m = transform_;
    constexpr int64_t G = PaddedPhases::kGroup;
    const PaddedPhases &t = *padded_;
    // Input frames a period of the grouped table advances.
    int64_t periodFrames = 0;
    for (int64_t a : t.advance)
        periodFrames += a;
    if (osf == 1) {
        // The values up to the first whole group one at a time, then kSegments stretches of whole
        // periods side by side (eight sums under way at a time, where one stretch keeps two and waits on
        // them), then the rest. Every value is summed exactly as in one call over the whole block.
        double *values = worker.block.data();
        int64_t i = 0;
        if (t.period != 0) {
            i = std::min((G - k % G) % G, span);
            if (i > 0)
                k = PolyphaseUp(t, line, frame, k, values, i);
            const int64_t length = (span - i) / (kSegments * t.period) * t.period;
            if (length > 0) {
                const int64_t stride = length / t.period * periodFrames;
                double *to[1] = {values + i};
                k = PolyphaseUpSegments(t, line, frame, k, length, stride, 1, to, length);
                frame += (kSegments - 1) * stride;
                i += kSegments * length;
            }
        }
        k = PolyphaseUp(t, line, frame, k, values + i, span - i);
        std::fill(values + span, values + 2 * span, 0.0);
        Convolve(values, worker.work.data());
        return values;
    }
    // Output j' sits at value offset + osf j'; phase p of the filter meets the values offset - p + osf r,
    // which go straight into stream p as r: the block at fs2 is never held whole, only a chunk of it
    // that stays in the first-level cache. Phases above offset start with a zero (their first value
    // would lie before the block).
    double *streams = worker.stream.data(), *chunk = worker.chunk.data();
    // Stream p's values go from data(p) on: its transform's start, or with the mirrored phases after
    // the phase's shift (what runs past the transform's end is moved to its start below). Shifts are 0
    // otherwise.
    const int64_t stride = streamStride_;
    const int64_t *shifts = tables_->shift;
    auto data = [&](int64_t p) { return streams + p * stride + shifts[p]; };
    for (int64_t p = offset + 1; p < osf; ++p)
        *data(p) = 0.0;
    // Value i is u = i + osf - offset = osf (r + 1) - p: with u's remainder mod and quotient r, phase 0
    // when mod is 0 (at r - 1), phase osf - mod otherwise (at r). So the values go round the phases in
    // the order of mod, each phase's in turn; next[t] is where the next value of remainder t goes.
    const int64_t mod0 = (osf - offset) % osf, r0 = (osf - offset) / osf;
    double *next[3] = {};
    next[0] = data(0) + r0 - (mod0 == 0 ? 1 : 0);
    for (int64_t t = 1; t < osf; ++t)
        next[t] = data(osf - t) + r0 + (t < mod0 ? 1 : 0);
    int64_t mod = mod0;
    // Hands n values on to the phases' streams from the pointers at (advancing them) and remainder md.
    auto distribute = [osf](const double *chunk, int64_t n, double **next, int64_t &mod) {
        int64_t j = 0;
        for (; j < n && mod != 0; ++j) {
            *next[mod]++ = chunk[j];
            if (++mod == osf)
                mod = 0;
        }
        const int64_t whole = (n - j) / osf;
        if (osf == 3)
            DealThree(chunk + j, whole, next[0], next[1], next[2]);
        else
            DealTwo(chunk + j, whole, next[0], next[1]);
        for (int64_t p = 0; p < osf; ++p)
            next[p] += whole;
        j += whole * osf;
        for (; j < n; ++j) {
            *next[mod]++ = chunk[j];
            if (++mod == osf)
                mod = 0;
        }
    };
    int64_t i = 0;
    if (t.period != 0) {
        // The values up to the first whole group one at a time, then kSegments stretches of whole
        // periods side by side; what is left goes on below. Every value is summed exactly as in one
        // call over the whole block.
        const int64_t head = std::min((G - k % G) % G, span);
        if (head > 0) {
            k = PolyphaseUp(t, line, frame, k, chunk, head);
            distribute(chunk, head, next, mod);
            i = head;
        }
        const int64_t length = (span - i) / (kSegments * t.period) * t.period;
        if (length > 0) {
            const int64_t stride = length / t.period * periodFrames;
            // Value i of a stretch has remainder mod + i (mod osf), so goes to the stream next[] points at
            // for that remainder; stretch s's values go where the ones s length values before them went.
            double *to[3] = {};
            for (int64_t p = 0; p < osf; ++p)
                to[p] = next[(mod + p) % osf];
            k = PolyphaseUpSegments(t, line, frame, k, length, stride, osf, to, length / osf);
            for (int64_t p = 0; p < osf; ++p)
                next[p] += kSegments * (length / osf);
            frame += (kSegments - 1) * stride;
            i += kSegments * length;
        }
    }
    while (i < span) {
        // Chunks end where the grouped sums' cycle of eight does, so that each value is summed exactly as
        // in one call over the whole block.
        const int64_t align = t.period == 0 ? 0 : (G - k % G) % G;
        const int64_t n = std::min(static_cast<int64_t>(worker.chunk.size()) - G + align, span - i);
        k = PolyphaseUp(t, line, frame, k, chunk, n);
        distribute(chunk, n, next, mod);
        i += n;
    }
    const int mi = static_cast<int>(m);
    for (int64_t p = 0; p < osf; ++p) {
        double *v = streams + p * stride;
        const int64_t shift = shifts[p], end = shift + (span - 1 - offset + p) / osf + 1;
        if (end > m) {
            std::copy(v + m, v + end, v);
            std::fill(v + (end - m), v + shift, 0.0);
        } else {
            std::fill(v, v + shift, 0.0);
            std::fill(v + end, v + m, 0.0);
        }
        ScrambledDft(mi, 1, v, worker.work.data(), fftTable_);
        // Phase 0's product goes in place, the others' add to it.
        if (!mirrored_)
            ScrambledProduct(mi, streams, v, filters_ + 2 * p * m, p != 0);
    }
    if (mirrored_) {
        const Tables &tb = *tables_;
        ScrambledSumOfThree(mi, streams, streams + tb.f * stride, streams + tb.g * stride,
                            streams + tb.s * stride, filters_, filters_ + 2 * m);
    }
    ScrambledDft(mi, -1, streams, worker.work.data(), fftTable_);
    return streams;
}

void ResampleCore::FilterDown(const double *input, int64_t want, int stride, int64_t rp, Worker &worker) {
    const int64_t span = span_;
    double *z = worker.block.data();
    // Every value is written once: zeros around the samples.
    std::fill(z, z + rp, 0.0);
    for (int64_t k = 0; k < want; ++k)
        z[rp + k] = input[k * stride];
    std::fill(z + rp + want, z + 2 * span, 0.0);
    Convolve(z, worker.work.data());
}

void ResampleCore::FilterDownPhases(const double *input, const int16_t *input16, const int32_t *input32,
                                    double scale, int stride, Worker &worker) {
    const int64_t osf = design_.osf, m = transform_;
    const int mi = static_cast<int>(m);
    double *x = worker.stream.data(), *w = worker.sum.data();
    // The channel's samples transformed: the transform's first stage reads them from the input itself
    // (and converts integers).
    const int count = mi;
    if (input16)
        ScrambledForwardFrom16(mi, x, input16, scale, stride, count, worker.work.data(), fftTable_);
    else if (input32)
        ScrambledForwardFrom32(mi, x, input32, scale, stride, count, worker.work.data(), fftTable_);
    else
        ScrambledForwardFrom(mi, x, input, stride, count, worker.work.data(), fftTable_);
    // Each phase's transform sits after room for the history (see the constructor).
    const Tables &tb = *tables_;
    double *base[3] = {};
    for (int64_t p = 0; p < osf; ++p)
        base[p] = w + p * sumStride_ + sumFront_;
    if (mirrored_)
        ScrambledProductsOfThree(mi, base[tb.f], base[tb.g], base[tb.s], x, filters_, filters_ + 2 * m);
    // The circular convolution's values from phaseLength - 1 on are the stream's own (those before take
    // in the end of the transform's input, wrapped round). A mirrored phase's transform holds them
    // moved back by its shift (at most phaseLength - 1), so they start phaseLength - 1 - shift in.
    const int64_t phaseLength = (design_.fftTaps + osf - 1) / osf;
    for (int64_t p = 0; p < osf; ++p) {
        if (!mirrored_)
            ScrambledProduct(mi, base[p], x, filters_ + 2 * p * m, false);
        ScrambledDft(mi, -1, base[p], worker.work.data(), fftTable_);
        worker.phase[p] = base[p] + (phaseLength - 1 - tb.shift[p]);
    }
}
