#pragma once
// The cross-faded joins of one cut block, one buffer per audition mode (original, corrected, noise),
// made by the input reader when the block is first played.
#include "audio/SampleBuffer.h"
#include "records/ExcludeBlock.h"

class WaveFormat;

class ExcludeBlockSamples {
public:
    // Each buffer takes the format with room for n samples.
    ExcludeBlockSamples(const WaveFormat &format, int n);

    SampleBuffer &GetBuffer(int mode) { return buffers_[mode]; }
    const SampleBuffer &GetBuffer(int mode) const { return buffers_[mode]; }

    static constexpr int ModeCount = 3;

private:
    SampleBuffer buffers_[ModeCount];
};

class ArchiveHelper;
class ExcludeBlockArray;

// The cut blocks' session form: the array form, then, unless the archive keeps the album record
// (session flag 0x400), each block's original and corrected joins as splice / 2 16-bit values each.
// A reader gives every block fresh join buffers of the format and skips the stored values: the joins
// are built again from the audio.
void SerializeWithSamples(ExcludeBlockArray &blocks, ArchiveHelper &ar, const WaveFormat &format);

// New join buffers in the form a cut block owns them.
ExcludeBlock::SamplesPtr MakeExcludeBlockSamples(const WaveFormat &format, int n);
