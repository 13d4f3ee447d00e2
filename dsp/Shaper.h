#pragma once
// Turns high-precision converter output into integer samples of the target width: no dither, plain
// dither, or dither with error-feedback noise shaping whose filter follows the destination rate.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Shaper {
public:
    static constexpr int kNoiseSize = 65536;
    static constexpr int kRowCount = 8;
    // What FindRateRow returns for a rate without a shape of its own.
    static constexpr int kRateNotListed = 8;

    Shaper() = default;
    virtual ~Shaper() { Release(); }
    Shaper(const Shaper &) = delete;
    Shaper &operator=(const Shaper &) = delete;

    void Release();
    // Prepares for the destination rate and range: ditherType 0 .. 4 (DitherType), pdf 0 .. 2
    // (DitherPdf), amplitude in least significant bits. Returns the headroom the dither needs in least
    // significant bits: 0 for no dither, 1 for plain dither, else the shape's peak dither. Draws the
    // noise from the process-wide generator (Rand).
    int Init(int rate, int channels, int minimum, int maximum, int ditherType, int pdf, double amplitude);
    // value in target units; peak is raised by the sample's overshoot ratio or magnitude.
    int Process(double value, double &peak, int channel);
    // Process of n values in turn, each times scale, into out; channel goes round the channels.
    void ProcessBlock(const double *values, int n, double scale, int *out, double &peak, int &channel);
    // ProcessBlock with the ints stored as little-endian 16-bit samples, two bytes each, for limits
    // within the 16-bit range.
    void ProcessBlock16(const double *values, int n, double scale, uint8_t *out, double &peak, int &channel);
    // The same as little-endian 24-bit samples, three bytes each, for limits within the 24-bit range.
    void ProcessBlock24(const double *values, int n, double scale, uint8_t *out, double &peak, int &channel);
    int ClampAndRound(double value, double &peak) const;

    // 1 .. 5 for 48000, 44100, 37800, 32000, 22050 Hz; kRateNotListed otherwise.
    static int FindRateRow(int rate);
    // The peak dither of a row of the shaping table.
    static int GetRowPeakDither(int row);
    static int GetRowLength(int row);
    static const float *GetRowCoefficients(int row);

    int GetChannels() const { return channels_; }
    int GetType() const { return type_; }
    int GetRow() const { return row_; }
    int GetLength() const { return length_; }
    double GetNoise(int index) const { return noise_ ? noise_[index] : 0.0; }
    // The channel's feedback value j samples back (0 = newest).
    double GetHistory(int channel, int j) const { return history_[channel][position_[channel] + j]; }

private:
    void FillNoise(int pdf, double amplitude);
    template <typename Out>
    void ProcessBlockInto(const double *values, int n, double scale, Out *out, double &peak, int &channel,
                          double limit);
    void Push(int channel, double value);

    int channels_ = 0;
    // Per channel 2 * length values: the newest at position, mirrored length further on, so the
    // newest-first window is always contiguous.
    std::vector<std::unique_ptr<double[]>> history_;
    std::vector<int> position_;
    int row_ = 0;
    int length_ = 0;
    double minimum_ = 0;
    double maximum_ = 0;
    std::unique_ptr<double[]> noise_;
    int noiseIndex_ = 0;
    int type_ = 0;
};

// Warns when a threshold-of-hearing shape (types 3 and 4) has no table for the rate, and then sets
// the type to triangular shaping (2). Returns an empty text otherwise.
std::wstring ValidateNoiseShaping(int &ditherType, int rate);
