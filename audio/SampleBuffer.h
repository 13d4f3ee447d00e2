#pragma once
// A block of interleaved samples in WAVE byte layout (8/16/24/32-bit integers or 32-bit floats) with
// the facts needed to read and change single samples, and the offset it came from in the working
// copy's audio so that it can be written back. A buffer either owns its bytes or refers to someone
// else's (the mapped working copy, a caller's array); writing a sample of a referring buffer writes
// there.
//
// Every sample is handled as a 32-bit integer: integers as their value, floats as value x 2^31
// (saturated at the ends of the range). Stored values are clamped to the buffer's minimum and maximum.
#include <cstdint>
#include <memory>

class WaveFormat;

class SampleBuffer {
public:
    SampleBuffer() = default;
    explicit SampleBuffer(const WaveFormat &format);
    // Own storage for n samples.
    SampleBuffer(const WaveFormat &format, int n);
    // Refers to the caller's n samples without copying.
    SampleBuffer(const WaveFormat &format, void *samples, int n);
    virtual ~SampleBuffer();
    SampleBuffer(const SampleBuffer &) = delete;
    SampleBuffer &operator=(const SampleBuffer &) = delete;

    // Takes the format's facts; with n > 0 also makes room for n samples (keeping the ownership).
    void SetFormat(const WaveFormat &format, int n);
    void CopyFormatFrom(const SampleBuffer &other, int n);
    // Starts over at origin with room for byteCount bytes: own storage grows to at least that;
    // switching between owning and referring drops what was held. Counts become 0.
    void Reserve(uint64_t origin, uint64_t byteCount, bool ownStorage);
    // Holds byteCount bytes of source: a copy, or a reference to them.
    void Attach(uint64_t origin, const void *source, uint64_t byteCount, bool copy);
    // Room for n samples, zero-filled; counts stay 0.
    void AllocateZeroed(int n);
    // Sets the count to n; growing makes the buffer own its data and zero-fills the new samples.
    void Resize(int n);
    // Copies samples [first, first + n) into destination from destinationIndex, growing it as needed.
    void CopySamplesTo(SampleBuffer &destination, int first, int n, int destinationIndex) const;

    void GetIntSamples(int *values, int n) const;
    void PutIntSamples(const int *values, int n);
    // 16-bit values of samples first .. e - 1 at the same indexes (e = count - first, at most last),
    // zeros from e to last - 1; returns e.
    int GetSamples16(int16_t *values, int first, int last) const;
    void ApplyGain(float leftGain, float rightGain);
    // This buffer minus the other, sample by sample, clamped.
    void Subtract(const SampleBuffer &other);
    // 1: 24/32-bit audio whose low bits are all zero (16-bit audio padded), 0: not, 2: all silent.
    int DetectUpsampled16() const;

    // One sample as an integer, and a value stored (clamped) into one.
    int GetSample(int index) const;
    void SetSample(int index, int64_t value);

    int GetMinimum() const { return minimum_; }
    int GetMaximum() const { return maximum_; }
    double GetScale() const { return scale_; }
    uint8_t *GetData() const { return data_; }
    uint64_t GetCapacity() const { return capacity_; }
    bool OwnsData() const { return ownsData_; }
    uint64_t GetOrigin() const { return origin_; }
    void SetOrigin(uint64_t origin) { origin_ = origin; }
    int GetCount() const { return count_; }
    void SetCount(int count) { count_ = count; }
    int GetFileCount() const { return fileCount_; }
    void SetFileCount(int count) { fileCount_ = count; }
    int GetSampleType() const { return sampleType_; }
    int GetChannels() const { return channels_; }
    int GetBytesPerSample() const { return bytesPerSample_; }

private:
    // ApplyGain for mono or stereo 16-bit samples stored little-endian.
    void ApplyGain16(float leftGain, float rightGain);

    int minimum_ = 0;
    int maximum_ = 0;
    double scale_ = 0;
    uint8_t *data_ = nullptr;
    uint64_t capacity_ = 0;
    bool ownsData_ = true;
    uint64_t origin_ = 0;
    int count_ = 0;
    int fileCount_ = 0;
    int sampleType_ = 1;
    int channels_ = 2;
    int bytesPerSample_ = 0;
    std::unique_ptr<uint8_t[]> ownBlock_;
};

// Writes one sample of the given format and returns the destination advanced past it (unchanged for
// a bit count other than 16, 24 or 32).
uint8_t *PackSample(uint8_t *destination, int value, int bitsPerSample, int formatTag);

// A float sample in the integer domain: value x 2^31 truncated toward zero, saturated to the 32-bit
// range (full scale and beyond, and infinities, give the limits; NaN gives 0).
int32_t FloatToSample32(float value);
