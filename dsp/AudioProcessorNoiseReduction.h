#pragma once
// Hiss and hum reduction, graphic equaliser, record de-emphasis correction and rumble cut in one
// overlapping FFT pass: each block of N frames is windowed, transformed, given one gain per bin,
// transformed back and unwindowed; blocks advance by N/2 frames, the first and last N/8 samples of
// each are dropped and neighbours are joined by linear cross-fades N/4 long.
//
// The noise reduction subtracts the measured noise, scaled by the strength, from each bin's magnitude;
// a bin that has lately stood well above the noise loses only part of it, and no bin goes below
// 0.8 / 2^strength. The rumble cut is a high-pass (RumbleFilter) run over the input stream, since the
// transform's bins are too coarse for it.
#include "dsp/AudioProcessor.h"
#include "dsp/RumbleFilter.h"
#include "dsp/Transform.h"
#include "dsp/WorkingNoiseProfile.h"

#include <vector>

class FilterOptions;
class NoiseProfile;

class AudioProcessorNoiseReduction : public AudioProcessor {
public:
    // fftSize: a power of two of at least 8 (the document uses 4096); InvalidArgException otherwise.
    // first: the measured noise, needed for hiss and hum; second (may be null): a profile to blend
    // towards along the file. Neither is owned; both must outlive the processor.
    AudioProcessorNoiseReduction(int fftSize, const FilterOptions &settings, const NoiseProfile *first,
                                 const NoiseProfile *second, int sampleRate);

    // The whole run; progress counts frames. Where audio precedes the range, the block N/2 frames
    // before it is analysed first, so that the range starts seamlessly; the blocks see the audio after
    // the range too, but only the range is written.
    int Process(InputFileReader &reader, PositionRange &range, Progress *progress) override;
    // Not used: the run has its own loop.
    bool ProcessBlock(SampleBuffer &buffer) override;

    int GetFftSize() const { return fftSize_; }
    int GetMode() const { return mode_; }
    int GetLevel() const { return level_; }
    int GetHissLevel() const { return hissLevel_; }
    int GetHumLevel() const { return humLevel_; }
    const WorkingNoiseProfile &GetWorkingProfile() const { return profile_; }

private:
    struct ChannelState {
        std::vector<double> current;
        std::vector<double> next;
        std::vector<float> floor;
        // The block's input samples, through the rumble filter when it is on.
        std::vector<double> input;
        RumbleFilter::State rumble;
    };

    // Loads one channel of the block in the buffer (after lead zero frames) into the state's input;
    // continuing, the first half is the previous block's second half and only the rest is new.
    void LoadChannel(ChannelState &state, const SampleBuffer &buffer, int channel, int channels, int lead,
                     bool continuing);
    // Runs the rumble filter over the audio before the first block, so it starts in its steady state.
    int WarmUpRumble(InputFileReader &reader, ChannelState *states, int channels, int64_t firstFrame);

    // Transforms the samples in the transform's buffer, applies the gains, and transforms back.
    void ApplySpectralGain(ChannelState &state, int channel);
    // Runs one block of one channel from the transform's buffer into the state's accumulators.
    void Accumulate(ChannelState &state);
    // The working levels for the frame, when a second profile is in use.
    void BlendFor(int64_t frame, int64_t totalFrames);

    int fftSize_;
    CTransform transform_;
    WorkingNoiseProfile profile_;
    int mode_ = 0;
    const NoiseProfile *first_;
    const NoiseProfile *second_;
    int hissLevel_ = 0;
    int humLevel_ = 0;
    int level_ = 0;
    float minimumGain_ = 0.8f;
    int lastPercent_ = 0;
    int sampleRate_;
    RumbleFilter rumble_{0, 0, 0};
};
