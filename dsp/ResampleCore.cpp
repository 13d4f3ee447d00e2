// The block driver of ResampleCore: reading, the two channel threads, the stop check and writing.
#include "dsp/ResampleCore.h"

#include "dsp/Fft.h"
#include "dsp/ResampleCoreTables.h"
#include "dsp/ResamplePolyphase.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <numbers>
#include <semaphore>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include <sys/mman.h>

namespace resample {

namespace {

constexpr size_t kLargePage = size_t(1) << 21;

} // namespace

void *AllocateLarge(size_t bytes) {
    if (bytes < kLargePage / 4)
        return ::operator new(bytes);
    // Whole large pages from a large-page boundary. From the heap rather than mapped here, so that
    // the heap sees these blocks come and go and keeps serving a file's smaller buffers from memory it
    // holds instead of mapping fresh pages for every file.
    const size_t length = (bytes + kLargePage - 1) / kLargePage * kLargePage;
    void *p = nullptr;
    if (::posix_memalign(&p, kLargePage, length) != 0)
        throw std::bad_alloc();
    // Only advice: where large pages are off the block is used with small ones.
    ::madvise(p, length, MADV_HUGEPAGE);
    return p;
}

void FreeLarge(void *p, size_t bytes) {
    if (bytes < kLargePage / 4)
        ::operator delete(p);
    else
        std::free(p);
}

} // namespace resample

namespace {

using namespace resample;

// The stop check (and with it the progress) comes after the first block that reaches this many more
// input frames: some six seconds of CD audio, whatever the block size.
constexpr int64_t kStopCheckFrames = 262144;

} // namespace

struct ResampleCore::Output {
    ResampleSink &sink;
    int channels;
    int64_t delay;
    int64_t written = 0;
    bool starting = true;

    // Writes a block's frames: drops the delay first, and when the source has ended stops at total
    // frames. Returns 1 when the conversion is complete, 0 to go on, -1 when the sink failed.
    int Emit(const double *frames, int64_t count, bool ending, int64_t total) {
        if (starting) {
            if (count < delay) {
                delay -= count;
                return 0;
            }
            frames += delay * channels;
            count -= delay;
            starting = false;
        }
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

std::shared_ptr<const ResampleCore::Tables> ResampleCore::SharedTables(const ResampleDesign &design) {
    // The last pair's tables stay for the next core: a few megabytes, which a batch or a repeated
    // conversion at the same rates would otherwise build every time.
    static std::mutex mutex;
    static std::shared_ptr<const Tables> last;
    static int64_t lastS = 0, lastD = 0;
    std::lock_guard lock(mutex);
    if (last && lastS == design.s && lastD == design.d)
        return last;
    last.reset();
    last = BuildTables(design);
    lastS = design.s;
    lastD = design.d;
    return last;
}

ResampleCore::ResampleCore(const ResampleDesign &design, int channels)
    : design_(design), channels_(std::max(channels, 1)), tables_(SharedTables(design)) {
    padded_ = &tables_->padded;
    span_ = tables_->span;
    transform_ = tables_->transform;
    filters_ = tables_->filters.data();
    mirrored_ = tables_->mirrored;
    // Upsampling, a shifted phase's stream may run one value past its transform's end (moved to its
    // start once dealt). Downsampling, a phase's values start phaseLength - 1 - shift values into its
    // transform (the wrapped values before them are dropped) and the history the polyphase sums read
    // first is written in front of them; room is left before the transform where the phase shifted
    // most has fewer wrapped values than that.
    int64_t most = 0;
    for (int64_t shift : tables_->shift)
        most = std::max(most, shift);
    const int64_t phaseLength = (design_.fftTaps + design_.osf - 1) / design_.osf;
    sumFront_ = design_.upsampling
                    ? 0
                    : (std::max<int64_t>(HistoryFront(design_) - (phaseLength - 1 - most), 0) + 7) / 8 * 8;
    streamStride_ = transform_ + (mirrored_ ? 8 : 0);
    sumStride_ = transform_ + sumFront_;
    // The transforms take the table writable because they would build it for a larger size; the work
    // areas copied below record that it holds this size, so they only ever read it.
    fftTable_ = const_cast<double *>(tables_->fftTable.data());
    const size_t threads = channels_ >= 2 ? 2 : 1;
    {
        std::lock_guard lock(tables_->spareMutex);
        buffers_ = std::move(tables_->spare);
    }
    if (buffers_ && buffers_->workers.size() == threads)
        return;
    // One work area and set of buffers per thread; the work areas start as copies of the one that
    // built the tables, so they know that the tables are there. Every buffer is written before it is
    // read, so buffers handed on need no clearing.
    buffers_ = std::make_unique<Buffers>();
    buffers_->workers.resize(threads);
    // Upsampling in phases filters the span's values where they are and downsampling in phases writes
    // into the line; with osf 1 the block holds what the filter adds beyond the span too.
    const int64_t block = design_.osf == 1 ? 2 * span_ : 0;
    for (Worker &w : buffers_->workers) {
        w.work = tables_->work;
        w.block.assign(static_cast<size_t>(block), 0.0);
        if (design_.osf > 1 && design_.upsampling) {
            w.stream.assign(static_cast<size_t>(design_.osf * streamStride_), 0.0);
            w.chunk.assign(static_cast<size_t>(kUpChunk), 0.0);
        } else if (design_.osf > 1) {
            // After the last phase, zeros (never written) for the polyphase rows' zero taps, which read
            // a little past a phase's last value.
            w.stream.assign(static_cast<size_t>(transform_), 0.0);
            w.sum.assign(
                static_cast<size_t>(design_.osf * sumStride_ + SubRowTaps(*padded_, design_.osf) + 8), 0.0);
        }
    }
}

ResampleCore::~ResampleCore() {
    std::lock_guard lock(tables_->spareMutex);
    if (!tables_->spare)
        tables_->spare = std::move(buffers_);
}

void ResampleCore::ForEachChannel(const std::function<void(int channel, Worker &worker)> &work) {
    // Stereo (and more) runs on two threads, the odd channels on the second: each channel's filters and
    // buffers are its own, and the block is written only after both are done, so the output is the
    // same as with one thread.
    std::vector<Worker> &workers = buffers_->workers;
    if (!helper_) {
        for (int c = 0; c < channels_; ++c)
            work(c, workers[0]);
        return;
    }
    helper_->job = &work;
    helper_->start.release();
    // The helper works on this call's job and the caller's values until it says it is done, whatever
    // this thread throws; what it throws itself is thrown here.
    try {
        for (int c = 0; c < channels_; c += 2)
            work(c, workers[0]);
    } catch (...) {
        helper_->done.acquire();
        helper_->failure = nullptr;
        throw;
    }
    helper_->done.acquire();
    if (std::exception_ptr failure = std::exchange(helper_->failure, nullptr))
        std::rethrow_exception(failure);
}

ResampleCore::Result ResampleCore::Run(ResampleSource &source, ResampleSink &sink, int64_t frames,
                                       const StopCheck &stop) {
    Output output{sink, channels_, design_.delay};
    frames = std::max<int64_t>(frames, 0);
    std::unique_ptr<Helper> &helper = buffers_->helper;
    // A helper made before this process was forked from its parent has no thread here.
    if (helper && !helper->Here())
        helper.reset();
    if (channels_ >= 2 && buffers_->workers.size() >= 2 && !helper) {
        try {
            helper = std::make_unique<Helper>(buffers_->workers, channels_);
        } catch (const std::system_error &) {
            // No thread to be had: every channel runs here.
        }
    }
    helper_ = channels_ >= 2 ? helper.get() : nullptr;
    if (helper_)
        helper_->channels = channels_;
    Result result;
    try {
        result = design_.upsampling ? Upsample(source, output, frames, stop)
                                    : Downsample(source, output, frames, stop);
    } catch (...) {
        helper_ = nullptr;
        throw;
    }
    helper_ = nullptr;
    return result;
}

ResampleCore::Result ResampleCore::Upsample(ResampleSource &source, Output &output, int64_t frames,
                                            const StopCheck &stop) {
    const ResampleDesign &r = design_;
    const int channels = channels_;
    const int64_t s = r.s, fs1 = r.fs1, fs2 = r.fs2, osf = r.osf;
    const int64_t phases = r.phases, taps = r.phaseTaps;
    const int64_t n2h = span_;
    // Frames each channel's input line holds when a block's sums run. The last sum of a block that
    // starts one frame in may reach one frame beyond what the block's own span needs, so that frame is
    // read ahead as well instead of being summed as whatever the line happened to hold.
    const int64_t full = n2h * s / fs2 + 2 + taps;
    // Each channel's line has room for the zero taps the phases are padded with and for the grouped
    // sums' widest reach, and keeps it zero.
    const int64_t lineStride = full + 4 + padded_->groupWidth;
    const int64_t outCapacity = n2h / osf + 2;
    // The filtered block reaches this far beyond its first value.
    const int64_t extent = n2h + r.fftTaps - 1;

    LargeVector &line = buffers_->line, &input = buffers_->input, &tail = buffers_->tail,
                &out = buffers_->out;
    // Only what is read before it is written starts at zero on every run: each line's first held
    // frames (the history before the input) and its padding beyond full, which nothing writes. The
    // rest of the line, the input, the tail (only the values carried are read) and the output are
    // written before they are read, whatever a previous run left in them.
    line.resize(static_cast<size_t>(channels * lineStride));
    input.resize(static_cast<size_t>(channels * full));
    tail.resize(static_cast<size_t>(channels * outCapacity));
    out.resize(static_cast<size_t>(channels * outCapacity));
    // How many values the last block carried over in every channel's tail (the rest is not read).
    int64_t carried = 0;

    int64_t rp = 0, phase = 0, offset = 0, read = 0, nextCheck = kStopCheckFrames;
    int64_t held = (r.polyTaps / 2) / phases + 1;
    for (int c = 0; c < channels; ++c) {
        double *x = line.data() + c * lineStride;
        std::fill(x, x + held, 0.0);
        std::fill(x + full, x + lineStride, 0.0);
    }
    for (;;) {
        const int64_t want = full - held;
        const int64_t ask = std::min(want, frames - read);
        int64_t got = 0;
        if (ask > 0) {
            got = source.Read(input.data(), ask);
            if (got < 0)
                return Failed;
            got = std::min(got, ask);
        }
        if (channels == 2)
            DealTwo(input.data(), got, line.data() + held, line.data() + lineStride + held);
        for (int c = 0; c < channels; ++c) {
            double *x = line.data() + c * lineStride + held;
            if (channels != 2)
                for (int64_t i = 0; i < got; ++i)
                    x[i] = input[i * channels + c];
            std::fill(x + got, x + want, 0.0);
        }
        held += want;
        read += got;
        const bool ending = got < ask || read >= frames;

        const int64_t q0 = (fs1 + s * (rp - 1)) / fs1;
        int64_t count = 0, nextPhase = phase, beyond = 0, carrying = 0;
        ForEachChannel([&](int c, Worker &worker) {
            int64_t k = phase;
            // filtered[j'] is the filtered value at offset + osf j'.
            const double *filtered = FilterUp(line.data() + c * lineStride, q0, k, offset, worker);
            const int64_t made = (n2h - offset + osf - 1) / osf;
            const int64_t reached = offset + made * osf;
            double *t = tail.data() + c * outCapacity;
            PutUp(filtered, t, carried, 0, made, out.data() + c, channels);
            // What lies beyond the span is carried over to the next block.
            const int64_t u = std::max<int64_t>(
                std::min({(extent - reached + osf - 1) / osf, transform_ - made, outCapacity}), 0);
            std::copy_n(filtered + made, u, t);
            // Every channel runs the same count of values from the same phase.
            if (c == 0) {
                nextPhase = k;
                count = made;
                beyond = reached;
                carrying = u;
            }
        });
        carried = carrying;
        phase = nextPhase;
        offset = beyond - n2h;

        int emitted = output.Emit(out.data(), count, ending, read * r.d / s + 2);
        if (emitted < 0)
            return Failed;
        if (emitted > 0)
            return Finished;

        rp += n2h * (s / r.g) / osf;
        const int64_t shift = (rp - 1) / phases;
        for (int c = 0; c < channels; ++c) {
            double *x = line.data() + c * lineStride;
            std::memmove(x, x + shift, static_cast<size_t>(held - shift) * sizeof(double));
        }
        held -= shift;
        rp -= shift * phases;
        if (read >= nextCheck) {
            nextCheck = read + kStopCheckFrames;
            if (stop && stop(read))
                return Stopped;
        }
    }
}

ResampleCore::Result ResampleCore::Downsample(ResampleSource &source, Output &output, int64_t frames,
                                              const StopCheck &stop) {
    const ResampleDesign &r = design_;
    const int channels = channels_;
    const int64_t osf = r.osf, phases = r.phases, taps = r.phaseTaps;
    const int64_t n1h = span_, n1b = 2 * span_;
    const int64_t q = r.fs2 / r.d;
    const int64_t lineLength = taps + 1 + n1h;
    const int64_t maxRead = n1h / osf + 1;
    // Outputs start at line positions below n1h + 1, a step of at least q / phases apart.
    const int64_t outCapacity = (n1h + 1) * phases / q + 2;
    // With osf 2 or 3 each block's transform takes the last phaseLength - 1 input frames of the stream
    // (zeros before its start) ahead of its new ones, so that the phases give the block's values whole
    // and nothing is carried on to the next block's (overlap-save). The span is a multiple of osf, so
    // every block starts at rp 0, reads n1h / osf new frames (the transform's size in all) and its
    // line values line up with the phases' values.
    const int64_t phaseLength = (r.fftTaps + osf - 1) / osf;
    const int64_t kept = osf > 1 ? phaseLength - 1 : 0;
    // osf 2 or 3: the line is never written. The polyphase sums read the phases' values where they
    // are (see DownLine), with the history the first sums read written in front of each: what a
    // channel keeps from block to block, front values of each phase, each phase's after the last's.
    const int64_t history = taps + 1, front = HistoryFront(r);
    // osf 1: room for the zero taps the phase is padded with, kept zero.
    const int64_t lineStride = osf > 1 ? osf * front : lineLength + 4;
    LargeVector &lines = buffers_->line, &input = buffers_->input, &out = buffers_->out;
    // The lines start at zero (the history before the input and the padding), and so do the input
    // frames kept in front of the first block's; the rest of the input (padded with zeros up to what
    // is asked) and the output are written before they are read.
    lines.assign(static_cast<size_t>(channels * lineStride), 0.0);
    // A source of integer samples hands them as they are when the phases' transform reads the input: its
    // first stage converts them, and no block of doubles is written and read back.
    const double scale16 = osf > 1 ? source.Int16Scale() : 0.0;
    const double scale32 = osf > 1 && scale16 <= 0.0 ? source.Int32Scale() : 0.0;
    const double intScale = scale16 > 0.0 ? scale16 : scale32;
    auto &input16 = buffers_->input16;
    auto &input32 = buffers_->input32;
    // Runs f on the block the source fills, whichever type it is.
    auto withInput = [&](auto f) {
        if (scale16 > 0.0)
            return f(input16);
        if (scale32 > 0.0)
            return f(input32);
        return f(input);
    };
    // osf 2 or 3: the transform's size exactly (a stereo block of doubles fills one large page).
    const size_t inputSize = static_cast<size_t>(channels * (osf > 1 ? kept + n1h / osf : maxRead));
    withInput([&](auto &block) {
        block.resize(inputSize);
        std::fill_n(block.begin(), channels * kept, 0);
    });
    out.resize(static_cast<size_t>(channels * outCapacity));
    // osf 2 or 3: the phases' rows as osf sub-rows of sub taps each (taps i0, i0 + osf, ...), padded
    // with zero taps to whole vectors of eight and starting on cache lines, so that no load of
    // coefficients straddles two.
    const int64_t sub = osf > 1 ? SubRowTaps(*padded_, osf) : 0;
    std::vector<double> rowStore;
    const double *rows = nullptr;
    if (osf > 1) {
        rowStore.assign(static_cast<size_t>(phases * osf * sub + 8), 0.0);
        double *aligned = rowStore.data();
        while (reinterpret_cast<uintptr_t>(aligned) % 64 != 0)
            ++aligned;
        for (int64_t ph = 0; ph < phases; ++ph)
            for (int64_t i = 0; i < padded_->taps; ++i)
                aligned[(ph * osf + i % osf) * sub + i / osf] = padded_->phase[ph * padded_->taps + i];
        rows = aligned;
    }

    int64_t rp = 0, phase = 0, position = 0, read = 0, nextCheck = kStopCheckFrames;
    // The block's new frames go after the kept ones; after the block its last kept frames move to the
    // front for the next.
    const int64_t at = channels * kept;
    for (;;) {
        const int64_t want = (n1h - rp - 1) / osf + 1;
        const int64_t ask = std::min(want, frames - read);
        int64_t got = 0;
        if (ask > 0) {
            got = scale16 > 0.0   ? source.ReadInt16(input16.data() + at, ask)
                  : scale32 > 0.0 ? source.ReadInt32(input32.data() + at, ask)
                                  : source.Read(input.data() + at, ask);
            if (got < 0)
                return Failed;
            got = std::min(got, ask);
        }
        const int64_t from = at + got * channels, to = at + want * channels;
        withInput([&](auto &block) { std::fill(block.begin() + from, block.begin() + to, 0); });
        read += got;
        const bool ending = got < ask || read >= frames;
        const int64_t beyond = rp + want * osf;

        int64_t count = 0, nextPhase = phase, shift = 0;
        ForEachChannel([&](int c, Worker &worker) {
            if (osf > 1) {
                FilterDownPhases(input.data() + c, scale16 > 0.0 ? input16.data() + c : nullptr,
                                 scale32 > 0.0 ? input32.data() + c : nullptr, intScale, channels, worker);
                double *const *w = worker.phase;
                double *past = lines.data() + c * lineStride;
                // The history in front of each phase, over values of the transform that are dropped.
                DownLine l{};
                for (int64_t ph = 0; ph < osf; ++ph)
                    std::copy_n(past + ph * front, front, w[ph] - front);
                for (int64_t i = 0; i < 2 * osf - 1; ++i)
                    l.wrapped[i] = w[i % osf] - front + i / osf;
                l.bias = osf * front - history;
                int64_t k = phase, p = (position + phases - 1) / phases;
                const int64_t j =
                    PolyphaseDown(osf, *padded_, rows, sub, l, p, n1h + 1, k, out.data() + c, channels);
                // The next block's line starts moved values on: n1h, as the sums run past it. Its
                // history is this block's last values.
                const int64_t moved = std::min((position + j * q - 1) / phases, n1h);
                for (int64_t ph = 0; ph < osf; ++ph)
                    std::copy_n(w[ph] + n1h / osf - front, front, past + ph * front);
                if (c == 0) {
                    count = j;
                    nextPhase = k;
                    shift = moved;
                }
                return;
            }
            // The channel's samples osf apart from rp on, zeros between, filtered.
            FilterDown(input.data() + c, want, channels, rp, worker);
            const double *b = worker.block.data();
            double *line = lines.data() + c * lineStride;
            // The polyphase stage of osf 1 is one phase of one tap of 1 (padded with zero taps), which
            // picks every step-th value of the line: the history and then the carried values plus the
            // block's, a sum that only the picked values and the next history need. Its sum
            // (x 1 + v 0) + (v 0 + v 0) is x + 0: the zero taps add +0, which turns -0 into +0 and
            // leaves every other value as it is.
            auto summed = [&](int64_t at) { return at < history ? line[at] : line[at] + b[at - history]; };
            const int64_t step = padded_->step[0];
            int64_t p = (position + phases - 1) / phases, j = 0;
            double *o = out.data() + c;
            for (; p < n1h + 1; p += step, ++j)
                o[j * channels] = summed(p) + 0.0;
            const int64_t moved = std::min((position + j * q - 1) / phases, n1h);
            // The line from moved on to the front (the reads run ahead of the writes).
            for (int64_t i = 0; i < lineLength - moved; ++i)
                line[i] = summed(moved + i);
            std::copy(b + n1h, b + n1b, line + history);
            if (c == 0) {
                count = j;
                shift = moved;
            }
        });
        phase = nextPhase;
        position += count * q - phases * shift;
        rp = beyond - n1h;
        if (kept > 0) {
            const int64_t last = channels * want;
            withInput([&](auto &block) {
                std::memmove(block.data(), block.data() + last, static_cast<size_t>(at) * sizeof block[0]);
            });
        }

        int emitted = output.Emit(out.data(), count, ending, read * r.d / r.s + 2);
        if (emitted < 0)
            return Failed;
        if (emitted > 0)
            return Finished;
        if (read >= nextCheck) {
            nextCheck = read + kStopCheckFrames;
            if (stop && stop(read))
                return Stopped;
        }
    }
}
