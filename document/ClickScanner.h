#pragma once
// The working part of the whole-file scan: for each step of 65536 frames (plus 1024 frames of
// look-ahead) of 16-bit stereo values it fills the per-block statistics, decides whether the channels
// are identical and grows click candidates against a threshold taken from the local deviation
// distribution. The deviation of a sample is what an autoregressive model of the music around it
// does not predict: the smaller of the forward and the backward prediction error, so only the
// disturbance itself stands out, not the music's own transients nor the frames its echo reaches.
// Below the thresholds, a spike that stands alone in one channel's weighed errors (a faint impulse;
// the music's attacks keep them high for many frames) starts a candidate too.
// Finished candidates are handed to an acceptance callback. A candidate is not yet a click: the
// repair weighs the sound around it before it writes anything, and what it declines is not listed.
//
// Every working array is allocated once, when the scanner is made; a step allocates none. The two
// channels' errors are computed on two threads, each writing only its own entries, so the result does
// not depend on their timing; the second thread is started once, with the first step, and kept to the
// end of the scan.
#include "document/CPellar3Doc.h"
#include "records/ClickArray.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class BlockSpectrum;

class ClickScanner {
public:
    static constexpr int BlockFrames = 66560;
    static constexpr int BlockValues = 2 * BlockFrames;
    // Values of one step; the rest of the block is look-ahead.
    static constexpr int StepValues = 131072;
    static constexpr int64_t StepPositions = 0x40000;
    static constexpr int WindowValues = 256;
    static constexpr int WindowCount = 521;
    static constexpr int StatisticsFrames = 1024;
    // The prediction model: its order and the frames each fit covers.
    static constexpr int ModelOrder = 32;
    static constexpr int ModelFrames = 1024;
    // The order of the short model that looks for stretches worth the full one.
    static constexpr int CheapOrder = 8;
    // Spans (positions) a candidate may grow to: what the widest repair gap covers.
    static constexpr int64_t MaxSpan = 1600;

    // Decides on q with the 1024 values given; returns the index of the record to use as the next
    // candidate slot (a new one when q was accepted, q's own when not).
    using AcceptFn = std::function<int(int candidate, const int16_t *values)>;

    ClickScanner();
    ~ClickScanner();
    ClickScanner(const ClickScanner &) = delete;
    ClickScanner &operator=(const ClickScanner &) = delete;

    // The level factor b and the neighbour factor F of a sensitivity.
    static float LevelFactor(int sensitivity, bool differential);
    static int NeighbourFactor(int sensitivity);

    // Sets the detector up for a new scan; candidate is the index of the first candidate slot.
    void Begin(int sensitivity, bool differential, int candidate);
    float GetLevelFactor() const { return b_; }
    bool IsDifferential() const { return differential_; }
    // The identical-channels notice switches to per-channel detection for the rest of the scan.
    void DropDifferential();
    int GetCandidate() const { return candidate_; }

    // The block the caller fills before each step: BlockValues interleaved 16-bit values.
    int16_t *GetBlock() { return block_.get(); }
    const int16_t *GetBlock() const { return block_.get(); }

    // Statistics of one step starting at position c with n values (at most StepValues). levels and
    // quick are indexed by position / 4096; blocks beyond their size are skipped. fine, when given,
    // holds the same values in steps of 1/256 of a 16-bit step (FineSteps): the levels are then summed
    // from them, so that a 24-bit or float file measures what its 16-bit form measures and not what
    // the cut-off low bits take away.
    static constexpr int FineSteps = 256;
    void Statistics(int64_t c, int n, std::vector<int> &levels, std::vector<Quick> &quick, double &totalA,
                    double &totalB, const int32_t *fine = nullptr);
    // The level of what is heard in each statistics block of the step starting at position c with n
    // values: the sum over its frames of |left| + |right| about each channel's straight line through
    // the block, so that a DC offset and a warped record's slow swing read as nothing, and a bass
    // swing slower than the block's crossings as the sound it is (the block levels above, made for the
    // detector, drop what comes before the second crossing of each channel, and read both as silence).
    // heard is indexed by position / 4096; blocks beyond its size are skipped.
    static void HeardLevels(const int16_t *values, int64_t c, int n, std::vector<int> &heard);
    // What sounds in each statistics block of the step, band by band (sound_spectrum's layout): bands
    // holds sound_spectrum::Bands values a block, indexed as heard is; blocks beyond it are skipped.
    static void SoundBands(const int16_t *values, int64_t c, int n, BlockSpectrum &spectrum,
                           std::vector<uint16_t> &bands);
    // Statistics, HeardLevels and SoundBands of the step in the block, the band measure on the scan's
    // second thread beside the other two (all three only read the block).
    void MeasureStep(int64_t c, int n, std::vector<int> &levels, std::vector<Quick> &quick, double &totalA,
                     double &totalB, const int32_t *fine, std::vector<int> &heard, BlockSpectrum &spectrum,
                     std::vector<uint16_t> &bands);
    // -1 when the step does not decide (its value 2047 is zero), else 1 identical, 0 not.
    int TestIdenticalChannels(int n) const;
    // Detection over the step; alters the block in differential mode.
    void Detect(int64_t c, int n, ClickArray &clicks, const AcceptFn &accept);
    // The last candidate after the loop, judged with the values from index 2 of the last block.
    int Finish(const AcceptFn &accept);

    // Per-window results of the last step, for tests and views.
    int GetThreshold(int w) const { return threshold_[w]; }
    int GetDeviation(int k) const { return deviation_[k]; }
    int GetNoiseLevel(int w) const { return noise_[w]; }

private:
    class Helper;
    // Runs beside on the helper thread while this thread runs own; returns when both are done.
    void RunBeside(const std::function<void()> &beside, const std::function<void()> &own);
    void Deviations(int n);
    void ChannelDeviations(int ch);
    void JoinChannels(bool weighed);
    void FitModel(const float *x, int frames, const char *skip, int order, double *model) const;
    // The errors of the stretch from frame f0 with a model of order p; with a short model, whether
    // anything in it stands out enough to call for the full one.
    bool StretchErrors(int ch, int f0, int p);
    // Whether the weighed error at value index k stands far above those of its channel around it,
    // where no error of that channel crosses the threshold t.
    bool IsSharp(int k, int t, int tm) const;
    // Adds the frame's channel flags to a candidate that was just accepted.
    void MarkChannels(ClickArray &clicks, int accepted) const;
    void AddTail(Click &q) const;
    // Frames past frame j1 of the block that a ringing candidate from frame j0 still reaches.
    int RingExtent(int j0, int j1) const;
    void Smooth(int n);
    // median: room for the window medians.
    void LocalLevels(const int *errors, int closed, int count, int *levels, int *median) const;

    std::unique_ptr<int16_t[]> block_;
    std::unique_ptr<int[]> deviation_;
    // One channel's values per channel, for the two threads.
    std::unique_ptr<float[]> signal_;
    std::unique_ptr<float[]> taper_;
    std::unique_ptr<int[]> largest_;
    std::unique_ptr<int[]> threshold_;
    // The typical prediction error of each window (its median), the robust local noise level that the
    // thresholds and the growth of a candidate are measured against.
    std::unique_ptr<int[]> noise_;
    std::unique_ptr<int[]> matched_;
    std::unique_ptr<int[]> matchedThreshold_;
    std::unique_ptr<int[]> medians_;
    // Each channel's deviations, then each channel's weighed errors, in frame order: the two threads
    // write apart from each other, and the frame pairs are joined after.
    std::unique_ptr<int[]> planar_;

    int sensitivity_ = 3;
    bool differential_ = false;
    float b_ = 3.5f;
    int candidate_ = 1;
    // Channels whose error rose above half the threshold within the growing candidate: bit 0 left,
    // bit 1 right.
    int channels_ = 0;
    // The largest error of the growing candidate.
    float peak_ = 0;
    ClickArray *clicks_ = nullptr;
    // The position of the block's first frame in the last step.
    int64_t step_ = 0;
    std::unique_ptr<Helper> helper_;
};
