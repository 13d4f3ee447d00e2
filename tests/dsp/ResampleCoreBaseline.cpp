// The converter's core as it was before it was made faster (one transform of the whole FFT stage per
// block, one channel after the other), kept as the reference that the fast core must match to within
// rounding. Test code only.
#include "ResampleCoreBaseline.h"

#include "dsp/Fft.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace resample;

// Converts interleaved frames in blocks through two filters, a polyphase stage and an FFT
// low-pass, whose order depends on the direction. Upsampling sums input frames with the polyphase
// rows, filters the result by FFT and keeps every osf-th value; downsampling puts zeros between
// input samples, filters by FFT and lets the polyphase rows pick the outputs. The constructor
// prepares the tables and filter spectrum that both paths read. Each run has its own Output, which
// trims the filter delay from the front and cuts the end to length, so both loops go on feeding
// silence until it reports completion.
struct BaselineResampleCore::Output {
    ResampleSink &sink;
    int channels;
    int64_t delay;
    int64_t written = 0;
    bool starting = true;

    // Writes a block's frames: drops the delay first, and when the source has ended stops at total
    // frames. Returns 1 when the conversion is complete, 0 to go on, -1 when the sink failed.
    int Emit(const double *frames, int64_t count, bool ending, int64_t total) {
        if (starting) {
            // A block shorter than the remaining delay is dropped whole, even when the source has
            // ended. At 44100 -> 48000 the first block has 21846 frames and the delay is 10922, so
            // 10924 are left to write.
            if (count < delay) {
                delay -= count;
                return 0;
            }
            frames += delay * channels;
            count -= delay;
            starting = false;
        }
        // total counts only once the source has ended, because until then it is worked out from a
        // partial read count.
        if (ending && written + count >= total) {
            int64_t last = total - written;
            if (last > 0 && !sink.Write(frames, last))
                return -1;
            written = total;
            return 1;
        }
        if (count > 0 && !sink.Write(frames, count))
            return -1;
        written += count;
        return 0;
    }
};

BaselineResampleCore::BaselineResampleCore(const ResampleDesign &design, int channels)
    : design_(design), channels_(std::max(channels, 1)) {
    PolyphaseTables tables = BuildPolyphaseTables(design_);
    phase_ = std::move(tables.phase);
    order_ = std::move(tables.order);
    step_ = std::move(tables.step);
    BuildFftFilter();
}

void BaselineResampleCore::BuildFftFilter() {
    const ResampleDesign &r = design_;
    const double beta = KaiserAlpha(kAttenuation);
    const int n = static_cast<int>(r.fftSize);
    // Upsampling filters at fs2, downsampling at fs1 (where the zero-stuffed input needs the gain osf).
    const double fs = static_cast<double>(r.upsampling ? r.fs2 : r.fs1);
    // A forward and an inverse RealDft together scale by n / 2; folding 2 / n into the taps spares
    // Convolve a scaling pass.
    const double gain = (r.upsampling ? 1.0 : static_cast<double>(r.osf)) * 2.0 / n;
    spectrum_.assign(n, 0.0);
    // The taps start at index 0 instead of being centred there, so the filter delays its output by
    // centre samples, 32767 for 65535 taps. design_.delay has to cover this.
    const int64_t centre = r.fftTaps / 2;
    for (int64_t k = 0; k < r.fftTaps; ++k) {
        double i = static_cast<double>(k - centre);
        spectrum_[k] =
            KaiserWindow(i, static_cast<double>(r.fftTaps), beta) * LowPassTap(i, r.fftCutoff, fs) * gain;
    }
    fftWork_.assign(FftWorkAreaSize(n), 0);
    fftTable_.assign(FftTableSize(n), 0.0);
    RealDft(n, 1, spectrum_.data(), fftWork_.data(), fftTable_.data());
}

// Filters block in place, using the work area and table set up with the filter spectrum. The upper
// half of block must be zero on entry: the product is a circular convolution, and only that
// padding keeps the filter's tail from wrapping onto the start.
void BaselineResampleCore::Convolve(double *block) {
    const int n = static_cast<int>(design_.fftSize);
    RealDft(n, 1, block, fftWork_.data(), fftTable_.data());
    const double *h = spectrum_.data();
    // The first two slots are separate real values, not a complex pair, so they are multiplied on
    // their own.
    block[0] *= h[0];
    block[1] *= h[1];
    for (int k = 2; k < n; k += 2) {
        double re = block[k] * h[k] - block[k + 1] * h[k + 1];
        double im = block[k] * h[k + 1] + block[k + 1] * h[k];
        block[k] = re;
        block[k + 1] = im;
    }
    RealDft(n, -1, block, fftWork_.data(), fftTable_.data());
}

BaselineResampleCore::Result BaselineResampleCore::Run(ResampleSource &source, ResampleSink &sink,
                                                       int64_t frames) {
    Output output{sink, channels_, design_.delay};
    // Zero or negative frames still run on silence and give the two frames that the length formula
    // adds.
    frames = std::max<int64_t>(frames, 0);
    return design_.upsampling ? Upsample(source, output, frames) : Downsample(source, output, frames);
}

BaselineResampleCore::Result BaselineResampleCore::Upsample(ResampleSource &source, Output &output,
                                                            int64_t frames) {
    const ResampleDesign &r = design_;
    const int channels = channels_;
    const int64_t s = r.s, fs1 = r.fs1, fs2 = r.fs2, osf = r.osf;
    const int64_t phases = r.phases, taps = r.phaseTaps, cycle = phases * osf;
    const int64_t n2b = r.fftSize, n2h = n2b / 2;
    // Frames each channel's input line holds when a block's sums run. The last sum of a block that
    // starts one frame in may reach one frame beyond what the block's own span needs, so that frame is
    // read ahead as well instead of being summed as whatever the line happened to hold.
    const int64_t full = n2h * s / fs2 + 2 + taps;
    const int64_t outCapacity = n2h / osf + 2;

    std::vector<double> line(static_cast<size_t>(channels * full), 0.0);
    std::vector<double> input(static_cast<size_t>(channels * full));
    std::vector<double> block(static_cast<size_t>(n2b));
    std::vector<double> tail(static_cast<size_t>(channels * outCapacity), 0.0);
    std::vector<double> out(static_cast<size_t>(channels * outCapacity));

    int64_t rp = 0, phase = 0, offset = 0, read = 0;
    // The line starts with silent frames as history for the first sums. At 44100 -> 48000 that is
    // 797 / 160 + 1 = 5 of 20082 frames, so the first block asks for 20077.
    int64_t held = (r.polyTaps / 2) / phases + 1;
    for (;;) {
        const int64_t want = full - held;
        const int64_t ask = std::min(want, frames - read);
        int64_t got = 0;
        if (ask > 0) {
            got = source.Read(input.data(), ask);
            if (got < 0)
                return Failed;
            // The clamp keeps the copy below inside the space left in the line.
            got = std::min(got, ask);
        }
        for (int c = 0; c < channels; ++c) {
            double *x = line.data() + c * full + held;
            for (int64_t i = 0; i < got; ++i)
                x[i] = input[i * channels + c];
            std::fill(x + got, x + want, 0.0);
        }
        held += want;
        read += got;
        const bool ending = got < ask || read >= frames;

        // rp is the block's start in steps of 1 / phases of an input frame; this rounds it up to a
        // whole line frame.
        const int64_t q0 = (fs1 + s * (rp - 1)) / fs1;
        int64_t count = 0, nextPhase = phase, beyond = 0;
        for (int c = 0; c < channels; ++c) {
            const double *x = line.data() + c * full;
            int64_t q = q0, k = phase;
            for (int64_t i = 0; i < n2h; ++i) {
                const double *h = phase_.data() + order_[k] * taps;
                const double *v = x + q;
                double sum = 0.0;
                for (int64_t j = 0; j < taps; ++j)
                    sum += h[j] * v[j];
                block[i] = sum;
                q += step_[k];
                if (++k == cycle)
                    k = 0;
            }
            // Every channel must start from the same phase, so the advanced one is only stored
            // after the channel loop.
            nextPhase = k;
            std::fill(block.begin() + n2h, block.end(), 0.0);
            Convolve(block.data());

            double *t = tail.data() + c * outCapacity;
            // Overlap-add on the kept values only: t holds what the previous block's upper half
            // adds to these outputs, already thinned to every osf-th value.
            int64_t i = offset, j = 0;
            for (; i < n2h; i += osf, ++j)
                out[j * channels + c] = t[j] + block[i];
            count = j;
            beyond = i;
            int64_t u = 0;
            for (; i < n2b; i += osf)
                t[u++] = block[i];
            // The number of tail values varies from block to block, so the rest is cleared to keep
            // old ones out of the next sum.
            std::fill(t + u, t + outCapacity, 0.0);
        }
        phase = nextPhase;
        // Carries the osf grid over the block border. With n2h = 65536 and osf = 3 the first index
        // past the border is 65538, so the next block starts at 2, which matches t[0].
        offset = beyond - n2h;

        // The final length follows the frames really read, so a short source gives a short result:
        // 300 frames at 44100 -> 48000 give 326 + 2 = 328.
        int emitted = output.Emit(out.data(), count, ending, read * r.d / s + 2);
        if (emitted < 0)
            return Failed;
        if (emitted > 0)
            return Finished;

        rp += n2h * (s / r.g) / osf;
        // The - 1 leaves rp between 1 and phases, so the next block's first sum starts at line
        // frame 1 and the frames it needs stay in the line.
        const int64_t shift = (rp - 1) / phases;
        for (int c = 0; c < channels; ++c) {
            double *x = line.data() + c * full;
            std::memmove(x, x + shift, static_cast<size_t>(held - shift) * sizeof(double));
        }
        held -= shift;
        rp -= shift * phases;
    }
}

BaselineResampleCore::Result BaselineResampleCore::Downsample(ResampleSource &source, Output &output,
                                                              int64_t frames) {
    const ResampleDesign &r = design_;
    const int channels = channels_;
    const int64_t osf = r.osf, phases = r.phases, taps = r.phaseTaps;
    const int64_t n1b = r.fftSize, n1h = n1b / 2;
    // Output spacing in ticks of fs2, where line values lie phases ticks apart. For 48000 -> 44100
    // that is 160 ticks against 49, about 3.27 line values per output.
    const int64_t q = r.fs2 / r.d;
    const int64_t lineLength = taps + n1h + 1;
    const int64_t maxRead = n1h / osf + 1;
    // Outputs start at line positions below n1h + 1, a step of at least q / phases apart.
    const int64_t outCapacity = (n1h + 1) * phases / q + 2;

    std::vector<double> lines(static_cast<size_t>(channels * lineLength), 0.0);
    std::vector<double> input(static_cast<size_t>(channels * maxRead));
    std::vector<double> block(static_cast<size_t>(n1b));
    std::vector<double> out(static_cast<size_t>(channels * outCapacity));

    int64_t rp = 0, phase = 0, position = 0, read = 0;
    for (;;) {
        // Counts the input samples that land in the first half when the first sits at rp. With n1h
        // = 65536 and osf = 3, rp = 0 takes 21846 samples and leaves rp = 2 for the next block,
        // which takes 21845.
        const int64_t want = (n1h - rp - 1) / osf + 1;
        const int64_t ask = std::min(want, frames - read);
        int64_t got = 0;
        if (ask > 0) {
            got = source.Read(input.data(), ask);
            if (got < 0)
                return Failed;
            got = std::min(got, ask);
        }
        // The buffer still holds the previous block's samples, so whatever was not read is
        // silenced.
        std::fill(input.begin() + got * channels, input.begin() + want * channels, 0.0);
        read += got;
        const bool ending = got < ask || read >= frames;
        const int64_t beyond = rp + want * osf;

        int64_t count = 0, nextPhase = phase, shift = 0;
        for (int c = 0; c < channels; ++c) {
            // One pass over each half: the samples osf apart with zeros between, then the zero padding.
            double *b = block.data();
            std::fill(b, b + rp, 0.0);
            for (int64_t k = 0; k < want; ++k) {
                double *at = b + rp + k * osf;
                at[0] = input[k * channels + c];
                for (int64_t z = 1; z < osf; ++z)
                    at[z] = 0.0;
            }
            std::fill(b + beyond, b + n1b, 0.0);
            Convolve(b);
            double *line = lines.data() + c * lineLength;
            // Adds to the previous block's upper half, which was copied here at the end of the
            // last pass; the taps + 1 values in front are history.
            for (int64_t i = 0; i < n1h; ++i)
                line[taps + 1 + i] += block[i];

            int64_t p = (position + phases - 1) / phases, k = phase, j = 0;
            // The last allowed start, n1h, reads up to index n1h + taps, exactly the end of the
            // line.
            while (p < n1h + 1) {
                const double *h = phase_.data() + order_[k] * taps;
                const double *v = line + p;
                double sum = 0.0;
                for (int64_t m = 0; m < taps; ++m)
                    sum += h[m] * v[m];
                out[j * channels + c] = sum;
                ++j;
                p += step_[k];
                if (++k == phases)
                    k = 0;
            }
            count = j;
            nextPhase = k;

            // The cap stops the line from moving further than one half block; position keeps the
            // remainder. For 88200 -> 44100, 32769 outputs 2 ticks apart reach 65538, the shift is
            // 65536 and the next block starts at 2.
            shift = std::min((position + count * q - 1) / phases, n1h);
            std::memmove(line, line + shift, static_cast<size_t>(lineLength - shift) * sizeof(double));
            // Must follow the move, which still needs the old values from this range as history.
            std::copy(block.begin() + n1h, block.end(), line + taps + 1);
        }
        phase = nextPhase;
        position += count * q - phases * shift;
        rp = beyond - n1h;

        int emitted = output.Emit(out.data(), count, ending, read * r.d / r.s + 2);
        if (emitted < 0)
            return Failed;
        if (emitted > 0)
            return Finished;
    }
}
