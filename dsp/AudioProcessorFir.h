#pragma once
// Runs a FIR filter over both channels of a range of the working copy, reading each block the
// filter's delay ahead of where it is written, so the output lines up with the input.
#include "dsp/AudioProcessor.h"
#include "dsp/FirState.h"

class FirFilter;

class AudioProcessorFir : public AudioProcessor {
public:
    // The filter is not owned and must outlive the processor.
    explicit AudioProcessorFir(const FirFilter &filter);

    // Each channel through its own state; the states carry over from block to block.
    bool ProcessBlock(SampleBuffer &buffer) override;

protected:
    // Starts both states afresh and feeds them the frames around the range start (zeros before the
    // data), so that the first frames of the range are filtered from their true neighbours rather
    // than from silence.
    int BeginRange(InputFileReader &reader, const PositionRange &range) override;

private:
    FirState left_;
    FirState right_;
};
