#pragma once
// Converts a whole WAVE file to another sample rate and/or sample width, writing the result beside it
// under the source path with ".rsmp" appended. With two passes the unquantised converted signal goes
// to an intermediate file of 8-byte values first (the destination path with "pass1" appended), so
// that the second pass can scale it to fit before the dither is added.
#include "dsp/ResampleCore.h"
#include "dsp/Shaper.h"
#include "foundation/ErrorObject.h"
#include "settings/ResampleOptions.h"

#include <cstdint>
#include <string>

class Progress;
class RiffChunkData;
class WaveFormat;

class SampleRateConverter : public ErrorObject {
public:
    SampleRateConverter() = default;
    ~SampleRateConverter() = default;
    SampleRateConverter(const SampleRateConverter &) = delete;
    SampleRateConverter &operator=(const SampleRateConverter &) = delete;

    // targetRate -1 keeps the source's rate, targetBits -1 its width; dither Auto chooses by the
    // widths. attenuation in dB. Returns 1 on success; 0 on failure with the error text set (also
    // "User cancelled operation." when the user stopped it: no shortened file is left behind).
    int ConvertFile(const std::wstring &sourcePath, int targetRate, int targetBits, DitherType dither,
                    DitherPdf pdf, double attenuation, bool normalise, bool twoPass, Progress *progress);

    static std::wstring GetDestinationPath(const std::wstring &sourcePath) { return sourcePath + L".rsmp"; }
    static std::wstring GetIntermediatePath(const std::wstring &sourcePath) {
        return GetDestinationPath(sourcePath) + L"pass1";
    }
    // The dither noise's amplitude in least significant bits of the destination.
    static double GetNoiseAmplitude(DitherPdf pdf);
    // The automatic choice: plain dither when the width is kept or widened, shaping by the threshold of
    // hearing when it shrinks (its gentler form for 8-bit output).
    static DitherType ChooseDither(int targetBits, int sourceBytesPerSample);
    // The second pass's scale for the converted peak: sets peakFactor (E) and returns the gain that
    // maps full scale to maximum, keeping headroom least significant bits free for dither.
    static double GetSecondPassGain(double peak, double attenuation, bool normalise, int ditherType,
                                    double maximum, int headroom, double &peakFactor);

    const Shaper &GetShaper() const { return shaper_; }

private:
    enum Outcome { Done, Failed, Stopped };
    struct Result {
        Outcome outcome;
        // Pass one: the largest magnitude written; otherwise the shaper's peak measure.
        double peak;
        // Samples written to the destination chunk.
        int64_t samples;
    };

    Result Convert(RiffChunkData &source, const WaveFormat &sourceFormat, RiffChunkData &destination,
                   const WaveFormat &destinationFormat, double gain, bool twoPass);
    Result ConvertSameRate(RiffChunkData &source, const WaveFormat &sourceFormat, RiffChunkData &destination,
                           const WaveFormat &destinationFormat, double gain, bool twoPass);
    // The up- and downsampling cores share one path; the design says which.
    Result ConvertRate(const ResampleDesign &design, RiffChunkData &source, const WaveFormat &sourceFormat,
                       RiffChunkData &destination, const WaveFormat &destinationFormat, double gain,
                       bool twoPass, int64_t frames);
    // True when the user asked to stop.
    bool ReportProgress(int64_t framesRead);
    int SecondPass(RiffChunkData &intermediate, int64_t samples, RiffChunkData &destination,
                   const WaveFormat &destinationFormat, double gain, double peakFactor);

    Progress *progress_ = nullptr;
    Shaper shaper_;
};
