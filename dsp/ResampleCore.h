#pragma once
// The signal path of the sample-rate converter: two-stage conversion between rates whose reduced
// ratio is 1, 2 or 3 times a whole number, with Kaiser-windowed sinc low-pass filters of 170 dB stop
// band. Upsampling runs a polyphase FIR stage up to d x osf and then a long FFT filter (overlap-add)
// before keeping every osf-th value; downsampling runs the FFT filter at s x osf first (overlap-save
// with osf 2 or 3) and then a polyphase stage down to d. Audio comes in and goes out through small
// source and sink interfaces, whole blocks at a time, so the file driver, the tests and the benchmark
// share one path.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Where the core reads its input: interleaved frames at full scale +-1.
class ResampleSource {
public:
    virtual ~ResampleSource() = default;
    // Reads up to frames frames; returns the number read (fewer at the end), or -1 on failure.
    virtual int64_t Read(double *interleaved, int64_t frames) = 0;
    // A source of 16-bit integer samples may hand them as they are: the factor that takes them to full
    // scale, a power of two (so that the core's own conversion gives the bits Read gives), or 0 when it
    // does not. The core then may read with ReadInt16 in place of Read, which reads as Read does.
    virtual double Int16Scale() const { return 0.0; }
    virtual int64_t ReadInt16(int16_t *, int64_t) { return -1; }
    // The same for 32-bit integers (24-bit samples, say), when the source offers no 16-bit ones.
    virtual double Int32Scale() const { return 0.0; }
    virtual int64_t ReadInt32(int32_t *, int64_t) { return -1; }
};

// Where the core writes its output: interleaved frames at full scale +-1.
class ResampleSink {
public:
    virtual ~ResampleSink() = default;
    // false on failure.
    virtual bool Write(const double *interleaved, int64_t frames) = 0;
};

namespace resample {

// Buffers of half a megabyte and more start on a large-page boundary, take whole large pages and ask
// for them to be backed by large pages where the system has them: the filters' spectra and the lines
// are swept whole every block, and with small pages each sweep costs thousands of address-translation
// misses, and a fresh buffer thousands of page faults. Smaller ones come from the heap as usual.
void *AllocateLarge(size_t bytes);
void FreeLarge(void *p, size_t bytes);

template <typename T> struct LargeAllocator {
    using value_type = T;
    LargeAllocator() = default;
    template <typename U> LargeAllocator(const LargeAllocator<U> &) {}
    T *allocate(size_t n) { return static_cast<T *>(AllocateLarge(n * sizeof(T))); }
    void deallocate(T *p, size_t n) { FreeLarge(p, n * sizeof(T)); }
    template <typename U> bool operator==(const LargeAllocator<U> &) const { return true; }
};
using LargeVector = std::vector<double, LargeAllocator<double>>;

// Stop-band attenuation of every filter, dB: beta = 0.1102 (A - 8.7) = 17.77526 and Kaiser's length
// factor D = (A - 7.95) / 14.36 = 11.2848. Far below what 24-bit samples can hold, and the FFT stage
// keeps 65535 taps for the usual rates (a transition band of 50 Hz at most).
constexpr double kAttenuation = 170.0;
// Widest transition band of the FFT stage, Hz.
constexpr double kMaxFftTransition = 100.0;
// Rates the converter accepts at all, Hz.
constexpr int kMinRate = 1000;
constexpr int kMaxRate = 768000;

double KaiserAlpha(double attenuation);
double KaiserWindow(double i, double n, double beta);
double Sinc(double x);
double LowPassTap(double i, double f, double fs);
int64_t Gcd(int64_t a, int64_t b);
// 1 when m is 1, 2 when m is even, 3 when m is divisible by 3; 0 otherwise (not supported).
int OversamplingFactor(int64_t m);
// 65536 x 2^k - 1 for the smallest k that keeps the transition band at fs under kMaxFftTransition.
int64_t FftFilterLength(int64_t fs);

} // namespace resample

// The filter layout of one conversion s -> d (s != d).
struct ResampleDesign {
    bool upsampling = false;
    int64_t s = 0, d = 0, g = 0;
    // The reduced factor that decides the oversampling: s/g when upsampling, d/g when downsampling.
    int64_t m = 0;
    int osf = 0;
    // Upsampling: fs1 = (s/g) d is the polyphase stage's virtual rate, fs2 = d osf the FFT stage's.
    // Downsampling: fs1 = s osf is the FFT stage's rate, fs2 = d (s/g) the polyphase stage's.
    int64_t fs1 = 0, fs2 = 0;
    // Polyphase stage: taps in all (odd), phases, taps a phase, cut-off.
    int64_t polyTaps = 0, phases = 0, phaseTaps = 0;
    double polyCutoff = 0;
    // FFT stage: taps (odd), transform size (twice the power of two at or above the taps), cut-off.
    int64_t fftTaps = 0, fftSize = 0;
    double fftCutoff = 0;
    // Output frames dropped at the start for the filters' combined delay.
    int64_t delay = 0;
};

// Fills the design; false when a rate lies outside kMinRate .. kMaxRate, the rates are equal, or
// the ratio needs an oversampling factor other than 1, 2 or 3.
bool DesignResampler(int s, int d, ResampleDesign &design);

// The polyphase stage's tables of a design: phases x phaseTaps coefficients, phase-major, and per step
// of the polyphase cycle the phase used and the input frames advanced after it.
struct PolyphaseTables {
    std::vector<double> phase;
    std::vector<int64_t> order;
    std::vector<int64_t> step;
};
PolyphaseTables BuildPolyphaseTables(const ResampleDesign &design);

// The same phases padded with zero taps to a multiple of 4 taps each, for the vector sums; order and
// step point into the PolyphaseTables they came from.
struct PaddedPhases {
    std::vector<double> phase;
    int64_t taps = 0;
    // Steps in the polyphase cycle (phases x osf upsampling, phases downsampling).
    int64_t cycle = 0;
    const int64_t *order = nullptr;
    const int64_t *step = nullptr;
    // Upsampling: eight neighbouring sums at once, each phase's taps shifted by its sum's distance
    // from the first in input frames, so that all eight read the same input frames. Per group of
    // eight steps (kGroup steps from a multiple of it, over period steps, a multiple of cycle),
    // groupWidth x 8 coefficients and the frames advanced after it. Empty (period 0) when the table
    // would be too large.
    static constexpr int64_t kGroup = 8;
    std::vector<double> grouped;
    std::vector<int64_t> advance;
    int64_t groupWidth = 0, period = 0;
};

class ResampleCore {
public:
    enum Result { Finished, Failed, Stopped };
    // Called with the frames read so far after every block that has read some 262144 frames more;
    // true = stop now.
    using StopCheck = std::function<bool(int64_t framesRead)>;

    // Builds the filter tables; throws std::bad_alloc when they cannot be held.
    ResampleCore(const ResampleDesign &design, int channels);
    ~ResampleCore();
    ResampleCore(const ResampleCore &) = delete;
    ResampleCore &operator=(const ResampleCore &) = delete;

    // Converts frames source frames and writes exactly floor(frames d / s) + 2 frames, aligned by
    // dropping the delay. Failed when the source or the sink fails; Stopped when stop asked to.
    Result Run(ResampleSource &source, ResampleSink &sink, int64_t frames, const StopCheck &stop = {});

    const ResampleDesign &GetDesign() const { return design_; }

private:
    struct Output;
    struct Tables;
    struct Buffers;
    static std::shared_ptr<const Tables> BuildTables(const ResampleDesign &design);
    static std::shared_ptr<const Tables> SharedTables(const ResampleDesign &design);
    Result Upsample(ResampleSource &source, Output &output, int64_t frames, const StopCheck &stop);
    Result Downsample(ResampleSource &source, Output &output, int64_t frames, const StopCheck &stop);
    // What each of the (at most two) channel threads works in.
    struct Worker {
        // Twice the block: the values at the stage's rate and what the filter adds beyond them.
        resample::LargeVector block;
        // With osf 2 or 3: upsampling, the osf phases' inputs (transform_ each, streamStride_ apart), the
        // first of which ends as their filtered sum, and a chunk of the polyphase stage's output;
        // downsampling, the input's spectrum (transform_) and the phases' outputs (transform_ each, after
        // what room the history in front of their values needs, sumStride_ apart).
        resample::LargeVector stream;
        resample::LargeVector sum;
        // Downsampling with osf 2 or 3: where each phase's filtered values start in sum (the history the
        // polyphase sums read first goes in front).
        double *phase[3] = {};
        std::vector<double> chunk;
        std::vector<int> work;
    };
    // osf 1: filters the transform_ values in place with the one spectrum.
    void Convolve(double *block, int *work);
    // Runs the polyphase stage over span_ values at fs2 from input frame frame of the line and phase index
    // k (left at the next), filters them and returns the filtered values at offset, offset + osf, ...
    const double *FilterUp(const double *line, int64_t frame, int64_t &k, int64_t offset, Worker &worker);
    // osf 1: puts want input samples (stride apart) from rp on and filters them into the worker's block
    // (2 span_ values).
    void FilterDown(const double *input, int64_t want, int stride, int64_t rp, Worker &worker);
    struct Helper;
    // osf 2 or 3: transforms transform_ input samples (stride apart: the last phase's length - 1 of the
    // stream and then the block's new ones) into the worker's stream and filters them by each of the
    // osf phases into the worker's sum, leaving where each phase's values of the block start in
    // worker.phase. input16 or input32, when not null, holds the samples in place of input, to be
    // taken times scale.
    void FilterDownPhases(const double *input, const int16_t *input16, const int32_t *input32, double scale,
                          int stride, Worker &worker);
    // Runs work for every channel, on two threads when there are two channels or more.
    void ForEachChannel(const std::function<void(int channel, Worker &worker)> &work);

    ResampleDesign design_;
    int channels_;
    std::shared_ptr<const Tables> tables_;
    // Within tables_: the polyphase stage, the FFT stage's values per block (at fs2 upsampling, at fs1
    // downsampling) and its transform size, its filter split into its osf phases (taps k osf + p in
    // phase p) as coefficients for ScrambledProduct (2 transform_ values each; with osf 3, mirrored_,
    // one phase's and another's real ones for the three-phase products, 3 transform_ values in all),
    // and the FFT's table.
    const PaddedPhases *padded_ = nullptr;
    int64_t span_ = 0;
    int64_t transform_ = 0;
    const double *filters_ = nullptr;
    // osf 3: the phases' products come from one phase's coefficients and one's real ones (see Tables);
    // the streams and sums are laid out per phase this many values apart, the sums after sumFront_
    // values of room for the history.
    bool mirrored_ = false;
    int64_t streamStride_ = 0, sumStride_ = 0, sumFront_ = 0;
    double *fftTable_ = nullptr;
    std::unique_ptr<Buffers> buffers_;
    // The second channel thread of the run under way, if any.
    Helper *helper_ = nullptr;
};
