#pragma once
// Rewrites the samples damaged by one correction. The frames the correction covers (its gap) are
// treated as missing and filled in from their neighbours with an autoregressive model of the sound
// around them (least-squares AR interpolation): the model is fitted to the working copy on both sides
// of the gap, and the gap takes the values that make the model's prediction error over and just
// after the gap smallest. A found gap that holds a damped click's ring may instead have the ring,
// fitted as a decaying oscillation, taken out of it, which keeps the music under it; a ring that
// outlasts the gap is taken out up to where it dies away. Only the gap's samples (with a ring's
// stretch) of the channels the correction names are written; every other sample keeps its bytes.
// The source is never touched. A correction the scan found is first weighed against the music's own
// attacks (MeasureEvidence, IsClick) and left unwritten unless the sound around it says click.
#include "audio/SampleBuffer.h"
#include "records/Click.h"

#include <cstdint>
#include <vector>

class InputFileReader;

class ClickInterpolator {
public:
    // Repair lengths up to this many frames make the short gap (between the cubic's old anchors).
    static constexpr int ShortRepairLimit = 7;
    // Every 9-bit width code has a gap that lies inside the record's extent.
    static constexpr int MaxWidthCode = 511;
    // The highest model order: long gaps in dense music need a finer model than short ones.
    static constexpr int MaxOrder = 80;

    explicit ClickInterpolator(InputFileReader &reader);
    ClickInterpolator(const ClickInterpolator &) = delete;
    ClickInterpolator &operator=(const ClickInterpolator &) = delete;

    // Sizes everything for a sample rate; called at every open.
    void Setup(int rate);
    // Reads the gap with its context, fills the gap in and writes back the samples that changed
    // (a found correction only when IsClick holds for its evidence);
    // false when the gap and enough context do not lie inside the recording or cannot be read or
    // written, and for recordings of more than two channels.
    bool Repair(const Click &click);
    // Whether the last Repair failed reading or writing the working copy (rather than refusing a
    // correction it cannot place).
    bool HasFailed() const { return failed_; }
    // Whether the last Repair changed any sample.
    bool HasWritten() const { return written_; }

    // The first and last frame (relative to the position) of a correction's gap: the frames its repair
    // writes, except that a found damped click's ring may be taken out past the last one, up to where
    // it dies away and never past the extent that undo restores.
    static void GetWrittenFrames(const Click &click, int &first, int &last);
    // The width code whose gap covers a disturbance spanning span positions from its first frame, once
    // the record sits at its middle (first frame + (span / 8) x 4). Spans below 292 are their own code.
    static int32_t CodeForSpan(int32_t span);

    // The model order and the context on each side that a gap of this many frames is filled with.
    static void ModelSize(int gap, int &order, int &context);
    // Fills x[first .. last] from the values around it with a model of the given order fitted to up
    // to context values on each side; x must hold at least order values before first and after last.
    // Public for the benchmarks and tests. False (x unchanged) when the gap cannot be filled.
    bool InterpolateGap(std::vector<double> &x, int first, int last, int order, int context);

    // The transform size and margin of the old repair window: the margin RepairRange keeps from the
    // edges of a restored range.
    int GetTransformSize() const { return n_; }
    int GetMargin() const { return m_; }

    // A width with its code bounded to MaxWidthCode; flags and track markers unchanged.
    static int32_t ClampWidth(int32_t width);

    // What tells a click from the music's own attack, measured on the sound around a gap before
    // anything is written. A short model fitted to the music before the gap predicts both a click
    // and an attack badly; after a click the music goes on as predicted, after an attack it does not.
    struct Evidence {
        // The largest prediction error inside the gap over the typical error in the reach before
        // it and after it (the larger of the two), on the channel where it is largest.
        float peak = 0;
        // The share of the prediction-error energy close around the gap that lies inside it.
        float concentration = 0;
        // The larger channel's peak over the smaller one's: a groove defect often sits in one.
        float balance = 1;
        // The peak over the typical error before the gap alone.
        float onset = 0;
        // That channel's largest prediction error inside the gap, in sample units.
        float level = 0;
        // That channel's largest prediction error just past the gap's reach over the typical error
        // before it: a disturbance that goes on past the gap leaves it high, and a fill of only its
        // start is fitted to the rest of it.
        float tail = 0;
        // The RMS of the gap over that of the music before it, on the louder channel it may write.
        float standing = 0;
        // Whether the correction names one channel of two, the one whose peak is the larger.
        bool single = false;
        // False when there is too little sound before the gap to judge.
        bool measured = false;
    };
    // values: frames x channels interleaved; the gap is frames first .. last; flags are the
    // correction's channel flags (the channels it may write).
    static Evidence MeasureEvidence(const int *values, int channels, int frames, int first, int last,
                                    int flags, int rate);

    // The error filter (1, a1 .. a_order) of an autocorrelation r[0 .. order] by Levinson's recursion,
    // with a whisper of white noise (a share of r[0]) added; false, with (1, 0 ..), for silence.
    static bool Levinson(const double *r, int order, double whiteNoise, double *model);

    // Whether a found correction with this evidence and a gap of this many frames is a click to write.
    static bool IsClick(const Evidence &evidence, int gap);
    // Whether a long gap that IsClick declines only because the music after it does not go on as
    // before may still have a damped click taken out of it (the ring alone, never a fill).
    static bool MayRing(const Evidence &evidence, int gap);
    // Whether a long gap stands so far above the music that it is a scratch, whatever its error shows.
    static bool IsScratch(const Evidence &evidence, int gap);

private:
    // Frames on each side of a found gap that its evidence reads.
    int EvidenceReach() const;
    bool FitModel(const std::vector<double> &x, int first, int last, int order, int context);
    bool FillDisturbance(int &first, int &last, int order, int context, bool ringOnly, int low, int limit,
                         int high);
    bool TakeInScratch(int &first, int &last, int low, int high) const;
    bool FillShortSpan(int &first, int &last, int order, double noise, double cost);
    void FindEdges(int &first, int &last, int order, int low, int high, double noise, int reach) const;
    void WidenToEdges(int &first, int &last, int order, int low, int high, double noise);
    double SubtractRing(int first, int last, int order, double noise);
    bool StretchRing(int first, int &last, int order, int context, int limit);
    int RingEnd(int first, int order, double noise) const;
    double RingResidual(int first, int last, int order, int onset, double decay, double omega,
                        double *amounts);
    bool Improves(int first, int last, int order);
    double InverseTrace(int size, int band);
    bool FactorBanded(int size, int band);
    bool FillSpan(std::vector<double> &x, int first, int last, int order);
    double NoisePower(int first, int last, int order, int context);
    double Miss(int first, int last, int n, int order);
    double Change(int first, int last) const;
    bool RunsOn(int first, int last, int order, int context);
    double ErrorSum(const std::vector<double> &x, int from, int to, int order);
    const double *Errors(const std::vector<double> &x, int from, int to, int order);

    InputFileReader &reader_;
    int n_ = 0;
    int m_ = 0;
    // Per repair, reused: the window of one channel, the model (1, -a1 .. -ap), its autocorrelation,
    // the banded factor and the right-hand side.
    std::vector<int> values_;
    std::vector<double> channel_;
    std::vector<double> original_;
    std::vector<double> model_;
    std::vector<double> correlation_;
    std::vector<double> levinson_;
    std::vector<double> error_;
    std::vector<double> factor_;
    std::vector<double> solution_;
    std::vector<double> saved_;
    std::vector<double> column_;
    std::vector<double> misses_;
    std::vector<double> probe_;
    // The running sum of the original's squared errors over a gap and the model's reach after it.
    std::vector<double> errorsBefore_;
    // The prediction errors of a run of frames, and the taper of the last side length fitted.
    std::vector<double> errors_;
    std::vector<double> taper_;
    // The ring's estimate from a whole-gap fill, the original's errors it is fitted to, and its
    // columns, plain and through the error filter.
    std::vector<double> ring_;
    std::vector<double> target_;
    std::vector<double> columns_;
    std::vector<double> filtered_;
    // The found gap's model and factor while a stretched span is tried (StretchRing).
    std::vector<double> keptModel_;
    std::vector<double> keptFactor_;
    // The last ring SubtractRing fitted, kept or not: its onset (relative to the gap), decay per
    // frame, frequency and amplitude; the onset is -1 when none was fitted.
    int ringOnset_ = -1;
    double ringDecay_ = 0;
    double ringOmega_ = 0;
    double ringAmplitude_ = 0;
    // Whether that ring took out nearly all of the original's error (see SubtractRing); never for a
    // gap whose evidence only lets a ring be taken (MayRing), where the music's attack may be what rings.
    bool ringClear_ = false;
    bool ringOnly_ = false;
    // Whether the gap being filled is a scratch (IsScratch).
    bool scratch_ = false;
    // Whether only that let it be written.
    bool scratchOnly_ = false;
    int factorSize_ = 0;
    int factorBand_ = 0;
    SampleBuffer buffer_;
    SampleBuffer patch_;
    bool failed_ = false;
    bool written_ = false;
    int rate_ = 44100;
};
