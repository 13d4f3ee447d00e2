#pragma once
// Rewrites the samples damaged by one correction. A window of the working copy around the correction
// is read, the damaged stretch replaced and the window written back; the source is never touched.
// Short clicks are bridged by a cubic through two samples on each side; long ones are rebuilt from
// the strongest spectral lines of the sound just before the click and cross-faded into the original.
#include "audio/SampleBuffer.h"
#include "records/Click.h"
#include "dsp/Transform.h"

#include <cstdint>
#include <vector>

class InputFileReader;

class ClickInterpolator {
public:
    // Repair lengths up to this many frames are bridged by the cubic.
    static constexpr int ShortRepairLimit = 7;
    // Frames cross-faded on each side of a long repair.
    static constexpr int FadeFrames = 16;
    // The largest width code whose repair fits the smallest transform (n = 512): longer repairs
    // would reach outside the rebuilt window.
    static constexpr int MaxWidthCode = 319;

    explicit ClickInterpolator(InputFileReader &reader);
    ClickInterpolator(const ClickInterpolator &) = delete;
    ClickInterpolator &operator=(const ClickInterpolator &) = delete;

    // Sizes everything for a sample rate; called at every open.
    void Setup(int rate);
    // Reads the window around the correction, repairs it and writes it back; false when the window
    // cannot be read or written, or does not lie inside the recording.
    bool Repair(const Click &click);

    // The window's samples as read (interleaved left/right) and as repaired.
    const std::vector<int> &GetOriginal() const { return original_; }
    std::vector<int> &GetWork() { return work_; }
    // Repairs the work copy, which must hold a window read around the click's position.
    void Interpolate(const Click &click);
    // Leaves the rebuilt centred window of a channel (0 left, 1 right) in the transform buffer.
    void SpectralRebuild(int channel, int halfWidth);

    // The format range of the values; Repair takes it from the working copy.
    void SetRange(int minimum, int maximum) {
        minimum_ = minimum;
        maximum_ = maximum;
    }

    int GetTransformSize() const { return n_; }
    int GetMargin() const { return m_; }
    int GetBufferSize() const { return bufferSize_; }
    // Frames of the window, and the window frame of the correction's position.
    int GetWindowFrames() const { return (6 * n_ + m_) / 4; }
    int GetCentreFrame() const { return n_ + m_ / 4; }
    // The first and last frame (relative to the position) a repair of this click may write.
    static void GetWrittenFrames(const Click &click, int &first, int &last);
    // The repair length the engine uses: the click's own, bounded by what the transform covers.
    int GetEffectiveLength(const Click &click) const;

    // A width with its code bounded to MaxWidthCode; flags and track markers unchanged.
    static int32_t ClampWidth(int32_t width);

private:
    void ShortRepair(int a, bool writeLeft, bool writeRight);
    void LongRepair(int a, bool writeLeft, bool writeRight);
    double Clamp(double value) const;

    InputFileReader &reader_;
    int n_ = 0;
    int m_ = 0;
    int bufferSize_ = 0;
    int minimum_ = -32768;
    int maximum_ = 32767;
    std::vector<int> original_;
    std::vector<int> work_;
    // Indexed 1 .. n.
    std::vector<double> rebuilt_[2];
    // The centred window of the channel being rebuilt, for restoring outside the half-width.
    std::vector<double> centred_;
    std::vector<char> enabled_;
    std::vector<char> keep_;
    SampleBuffer buffer_;
    CTransform transform_;
};
