/*
 * Converts a WAVE file by reading its samples as doubles, passing them through the resampling
 * core, or straight on when the rate is kept, and writing them at the new width. ConvertFile
 * checks the request and creates the files, then either runs Convert straight into the
 * destination, or runs it into an intermediate file and lets SecondPass scale that by a gain found
 * from the measured peak. The shaper is a shared member and has to be initialised before either
 * pass. Failures set the error text where they occur, and ConvertFile then gives up the unfinished
 * files.
 */
#include "dsp/SampleRateConverter.h"

#include "audio/RiffChunkData.h"
#include "audio/SampleBuffer.h"
#include "audio/WaveFile.h"
#include "dsp/ChunkSink.h"
#include "dsp/ChunkSource.h"
#include "dsp/ResampleFileBuffers.h"
#include "dsp/WriteBehindSink.h"
#include "foundation/PathHelpers.h"
#include "foundation/Progress.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <new>
#include <system_error>
#include <vector>

namespace {

constexpr int kBlockSamples = 2048;
// The RIFF header, the "fmt " chunk and the "data" header.
constexpr uint64_t kWaveHeaderBytes = 44;

// Assembles the value from its lowest byte up, so the result depends neither on the host's byte
// order nor on the alignment of p.
double GetDouble(const uint8_t *p) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= uint64_t(p[i]) << (8 * i);
    return std::bit_cast<double>(bits);
}

bool IsRateAccepted(int64_t rate) {
    return rate >= resample::kMinRate && rate <= resample::kMaxRate;
}

// Gives up a file that was not completed: a file created for it is removed, a file it was to replace
// stays as it was.
void Abandon(WaveFile &file) {
    // The check lets the failure paths call this for a file that was never created, such as the
    // intermediate one in a single pass.
    if (file.IsOpen())
        file.GetFile().Discard();
}

} // namespace

double SampleRateConverter::GetNoiseAmplitude(DitherPdf pdf) {
    switch (pdf) {
    case DitherPdf::Triangular:
        return 0.9;
    case DitherPdf::Gaussian:
        return 0.18;
    default:
        return 0.7;
    }
}

// A 3-byte source going to 16 bits has out = 2 < 3 and is shaped; a 2-byte source going to 24 bits
// has out = 3 and is not.
DitherType SampleRateConverter::ChooseDither(int targetBits, int sourceBytesPerSample) {
    int out = targetBits == -1 ? sourceBytesPerSample : targetBits / 8;
    if (out >= sourceBytesPerSample)
        return DitherType::NoNoiseShaping;
    return out == 1 ? DitherType::LessDitherThanAth : DitherType::AthShaping;
}

// peakFactor is the peak measured against the level the attenuation allows. With 20 dB and a peak
// of 0.5, j is 0.1 and the factor 5, so the gain is maximum / 5 and the peak lands on 0.1 of
// maximum. Without normalising, a peak below j is not raised: the factor stays 1.
double SampleRateConverter::GetSecondPassGain(double peak, double attenuation, bool normalise, int ditherType,
                                              double maximum, int headroom, double &peakFactor) {
    const double j = std::pow(10.0, -attenuation / 20.0);
    peakFactor = normalise || peak >= j ? std::pow(10.0, attenuation / 20.0) * peak : 1.0;
    // A silent signal has no peak to scale to; it keeps unity gain rather than dividing by zero.
    if (!(peakFactor > 0.0) || !std::isfinite(peakFactor))
        peakFactor = 1.0;
    double gain = maximum / peakFactor;
    // Without normalising the factor is at least 1, rounding aside, so with a headroom of zero or
    // more every non-zero dither type takes this branch. Type 0 keeps the whole range.
    if (ditherType != 0 && (normalise || peakFactor >= (maximum - headroom) / maximum))
        gain = (maximum - headroom) / peakFactor;
    return gain;
}

// With no Progress given this is false, so the conversion runs to its end.
bool SampleRateConverter::ReportProgress(int64_t framesRead) {
    return progress_ && progress_->SetPosition(framesRead);
}

// Everything that can be refused from the header and the arguments is checked before the
// destination is created, so a refused request leaves no file behind. New checks belong above that
// point.
int SampleRateConverter::ConvertFile(const std::wstring &sourcePath, int targetRate, int targetBits,
                                     DitherType dither, DitherPdf pdf, double attenuation, bool normalise,
                                     bool twoPass, Progress *progress) {
    ClearError();
    progress_ = progress;
    int type = static_cast<int>(dither);
    // Both come from settings that may hold anything; the shaper's tables know only these.
    if (type < -1 || type > 4)
        return SetError(L"Unknown dither type %d.", type);
    if (static_cast<int>(pdf) < 0 || static_cast<int>(pdf) > 2)
        return SetError(L"Unknown dither distribution %d.", static_cast<int>(pdf));
    const double amplitude = GetNoiseAmplitude(pdf);

    WaveFile source;
    if (!source.Open(sourcePath, false) || !source.Validate())
        return SetErrorFrom(source);
    const WaveFormat &in = source.GetFormat();
    RiffChunkData &sourceData = *source.GetDataChunk();
    // Also protects the division that counts the frames below.
    if (in.bytesPerFrame <= 0)
        return SetError(L"Invalid bits per sample.");

    // The width is settled before the dither, because ChooseDither compares it with the source's.
    // After these steps targetBits, type and targetRate no longer hold -1 as a request for a
    // default.
    if (targetBits == -1)
        targetBits = in.bitsPerSample;
    if (type == -1)
        type = static_cast<int>(ChooseDither(targetBits, in.bytesPerSample));
    // The division drops an incomplete frame at the end of the data.
    const int64_t frames = static_cast<int64_t>(sourceData.GetSize() / in.bytesPerFrame);
    if (targetRate == -1)
        targetRate = static_cast<int>(in.sampleRate);

    const int64_t s = in.sampleRate, d = targetRate;
    if (!IsRateAccepted(s))
        return SetError(L"Unsupported sample rate %d Hz.", s);
    if (!IsRateAccepted(d))
        return SetError(L"Unsupported sample rate %d Hz.", d);
    if (targetBits != 16 && targetBits != 24 && targetBits != 32)
        return SetError(L"Unsupported sample width of %d bits.", targetBits);
    // This design only answers whether the pair of rates is possible while there is still nothing
    // to clean up; Convert makes its own for the actual run.
    if (s != d) {
        ResampleDesign design;
        if (!DesignResampler(static_cast<int>(s), static_cast<int>(d), design)) {
            // The reason goes to the caller, which shows it once: a box of our own here came before
            // the caller's own box of an empty text.
            const int64_t g = resample::Gcd(s, d);
            // The smaller rate divided by the common divisor: 44100 and 48000 share 300, so m is
            // 147 in either direction.
            const int64_t m = s < d ? s / g : d / g;
            std::wstring text = Format(L"Resampling from %dHz to %dHz is not supported.\n", s, d);
            if (resample::OversamplingFactor(m) == 0)
                text += Format(L"%d/gcd(%d,%d)=%d must be divided by 2 or 3.\n", s < d ? s : d, s, d, m);
            return SetError(L"%s", text);
        }
    }

    // Integer samples carry the PCM tag whatever the source was; only 32-bit output of a float source
    // stays float.
    const uint16_t tag = in.formatTag == WaveFormat::FormatFloat && targetBits == 32 ? WaveFormat::FormatFloat
                                                                                     : WaveFormat::FormatPcm;
    const WaveFormat out(static_cast<uint32_t>(d), static_cast<uint16_t>(targetBits), in.channels, tag);
    // The length is an estimate, the ratio rounded down plus two frames: 44100 frames from 44100
    // to 48000 Hz give 48002. It serves the size checks and the creation of the intermediate file;
    // the number of samples really written comes back in the Result.
    const int64_t outFrames = s == d ? frames : frames * d / s + 2;
    if (kWaveHeaderBytes + static_cast<uint64_t>(outFrames) * out.bytesPerFrame >= kRiffMaxFileSize)
        return SetError(L"The converted file would be larger than the 4 GB a WAVE file can hold.");
    // The intermediate file takes 8 bytes a sample whatever the output width, so it can reach the
    // limit first: 16 bytes a frame against 4 for 16-bit stereo output.
    if (twoPass && kWaveHeaderBytes + static_cast<uint64_t>(outFrames) * in.channels * 8 >= kRiffMaxFileSize)
        return SetError(L"This file is too long for a two-pass conversion: its intermediate file would be "
                        L"larger than the 4 GB a WAVE file can hold. Convert it in a single pass.");

    const std::wstring destinationPath = GetDestinationPath(sourcePath);
    WaveFile destination;
    if (!destination.Create(destinationPath, 0, out.sampleRate, out.bitsPerSample, out.formatTag,
                            out.channels)) {
        SetErrorFrom(destination);
        Abandon(destination);
        return 0;
    }
    const std::wstring intermediatePath = GetIntermediatePath(sourcePath);
    WaveFile intermediate;
    if (twoPass && !intermediate.Create(intermediatePath, outFrames, out.sampleRate, 64,
                                        WaveFormat::FormatFloat, out.channels)) {
        SetErrorFrom(intermediate);
        Abandon(intermediate);
        Abandon(destination);
        return 0;
    }
    // Only a cancellation gets its text here. For other failures the text must already be set when
    // this is called.
    auto fail = [&](bool cancelled) {
        if (cancelled)
            SetError(L"User cancelled operation.");
        Abandon(intermediate);
        Abandon(destination);
        return 0;
    };

    // Has to come before Convert, which hands the shaper to its sink, and before SecondPass. The
    // returned headroom is needed later for the second pass's gain.
    const int headroom = shaper_.Init(out.sampleRate, out.channels, out.sampleMin, out.sampleMax, type,
                                      static_cast<int>(pdf), amplitude);
    // Positions are source frames here. With two passes the first one fills half of this range;
    // SecondPass then sets a new range counted in samples.
    if (progress_)
        progress_->SetRange(0, twoPass ? 2 * frames : frames);
    const double j = std::pow(10.0, -attenuation / 20.0);

    if (!twoPass) {
        Result r = Convert(sourceData, in, *destination.GetDataChunk(), out, j, false);
        if (r.outcome != Done)
            return fail(r.outcome == Stopped);
        source.Close();
        // Success is reported only once the destination has closed without error; a failure here
        // counts as a failed conversion.
        if (!destination.Close()) {
            SetErrorFrom(destination);
            return fail(false);
        }
        return 1;
    }

    // When normalising, the attenuation is left out of this pass, since GetSecondPassGain works it
    // into the gain together with the measured peak.
    Result first = Convert(sourceData, in, *intermediate.GetDataChunk(), intermediate.GetFormat(),
                           normalise ? 1.0 : j, true);
    if (first.outcome != Done)
        return fail(first.outcome == Stopped);
    double peakFactor = 1.0;
    const double gain =
        GetSecondPassGain(first.peak, attenuation, normalise, type, out.sampleMax, headroom, peakFactor);
    // Reads back first.samples, the count really written, not the estimate in outFrames. The
    // result is 1 when finished and 2 when the user stopped it; other values are failures.
    int second = SecondPass(*intermediate.GetDataChunk(), first.samples, *destination.GetDataChunk(), out,
                            gain, peakFactor);
    if (second != 1)
        return fail(second == 2);
    // The intermediate file is closed first because an open file may refuse removal. If it cannot
    // be removed the whole conversion fails and the destination is given up too.
    intermediate.Close();
    if (!RemoveFile(intermediatePath)) {
        SetError(L"Failed to remove %s\n", intermediatePath);
        return fail(false);
    }
    source.Close();
    if (!destination.Close()) {
        SetErrorFrom(destination);
        return fail(false);
    }
    return 1;
}

// Streams the 8-byte values through the gain and the shaper in blocks of samples, not frames. The
// channel index therefore lives outside the block loop: with 3 channels a block of 2048 ends after
// channel 1, and the next one must begin at channel 2.
int SampleRateConverter::SecondPass(RiffChunkData &intermediate, int64_t samples, RiffChunkData &destination,
                                    const WaveFormat &destinationFormat, double gain, double peakFactor) {
    if (progress_)
        progress_->SetRange(0, samples);
    if (!intermediate.Seek(0))
        return SetErrorFrom(intermediate);
    const int channels = std::max<int>(destinationFormat.channels, 1);
    std::vector<uint8_t> bytes(kBlockSamples * 8);
    SampleBuffer buffer(destinationFormat, kBlockSamples);
    double peak = peakFactor;
    int channel = 0;
    for (int64_t done = 0;;) {
        // Asked before the end test, so the final position is reported as well, and a stop at that
        // moment still counts as a cancellation.
        if (progress_ && progress_->SetPosition(done))
            return 2;
        const int n = static_cast<int>(std::min<int64_t>(kBlockSamples, samples - done));
        if (n <= 0)
            break;
        if (!intermediate.ReadBytes(bytes.data(), static_cast<uint64_t>(n) * 8))
            return SetErrorFrom(intermediate);
        buffer.SetCount(n);
        for (int i = 0; i < n; ++i) {
            buffer.SetSample(i, shaper_.Process(GetDouble(bytes.data() + i * 8) * gain, peak, channel));
            if (++channel == channels)
                channel = 0;
        }
        if (!destination.WriteSamples(buffer))
            return SetErrorFrom(destination);
        done += n;
    }
    return 1;
}

// Picks the path by comparing the two formats' rates, so for the first of two passes the
// destination format is the intermediate file's, which has the target rate.
SampleRateConverter::Result SampleRateConverter::Convert(RiffChunkData &source,
                                                         const WaveFormat &sourceFormat,
                                                         RiffChunkData &destination,
                                                         const WaveFormat &destinationFormat, double gain,
                                                         bool twoPass) {
    const int s = static_cast<int>(sourceFormat.sampleRate),
              d = static_cast<int>(destinationFormat.sampleRate);
    if (s == d)
        return ConvertSameRate(source, sourceFormat, destination, destinationFormat, gain, twoPass);
    ResampleDesign design;
    if (!DesignResampler(s, d, design)) {
        SetError(L"Resampling from %dHz to %dHz is not supported.\n", s, d);
        return {Failed, 0, 0};
    }
    const int64_t frames = static_cast<int64_t>(source.GetSize() / std::max(sourceFormat.bytesPerFrame, 1));
    return ConvertRate(design, source, sourceFormat, destination, destinationFormat, gain, twoPass, frames);
}

SampleRateConverter::Result SampleRateConverter::ConvertRate(const ResampleDesign &design,
                                                             RiffChunkData &source,
                                                             const WaveFormat &sourceFormat,
                                                             RiffChunkData &destination,
                                                             const WaveFormat &destinationFormat, double gain,
                                                             bool twoPass, int64_t frames) {
    // Declared before the source and the sink that are given these buffers, so that it is
    // destroyed after them.
    FileBuffersLease buffers;
    ChunkSource input(source, sourceFormat, *buffers);
    // The first pass keeps the converter's own output; the gain is applied in the second.
    ChunkSink output(destination, destinationFormat, shaper_,
                     twoPass ? 1.0 : destinationFormat.sampleMax * gain, twoPass, *buffers);
    ResampleCore::Result result;
    try {
        ResampleCore core(design, sourceFormat.channels);
        auto stop = [this](int64_t read) { return ReportProgress(read); };
        // Declared after the core and the sink, so it is destroyed before the sink it writes to,
        // even when an exception leaves this block.
        std::unique_ptr<WriteBehindSink> behind;
        // Only the failure to start a thread is absorbed here. Running out of memory passes on to
        // the outer handler and ends the conversion.
        try {
            behind =
                std::make_unique<WriteBehindSink>(output, std::max<int>(sourceFormat.channels, 1), *buffers);
        } catch (const std::system_error &) {
            // No thread to be had: the blocks are written in turn.
        }
        if (behind) {
            result = core.Run(input, *behind, frames, stop);
            // Finish comes before the sink's peak and sample count are read below. A write error
            // that shows only now turns a completed run into a failure, while a run the user
            // stopped stays a cancellation.
            if (!behind->Finish() && result != ResampleCore::Stopped)
                result = ResampleCore::Failed;
        } else {
            result = core.Run(input, output, frames, stop);
        }
    } catch (const std::bad_alloc &) {
        SetError(L"Out of memory.");
        return {Failed, 0, 0};
    }
    if (result == ResampleCore::Failed) {
        // The core reports only that something failed; the source's own flag decides whose error
        // text is passed on.
        if (input.Failed())
            SetErrorFrom(source);
        else
            SetErrorFrom(destination);
        return {Failed, 0, 0};
    }
    return {result == ResampleCore::Stopped ? Stopped : Done, output.peak, output.samples};
}

// Copies blocks from source to sink without a filter. Unlike the rate-changing path it applies the
// gain in the first of two passes as well, but without the destination's sampleMax, which enters
// with the second pass's gain.
SampleRateConverter::Result SampleRateConverter::ConvertSameRate(RiffChunkData &source,
                                                                 const WaveFormat &sourceFormat,
                                                                 RiffChunkData &destination,
                                                                 const WaveFormat &destinationFormat,
                                                                 double gain, bool twoPass) {
    FileBuffersLease buffers;
    ChunkSource input(source, sourceFormat, *buffers);
    ChunkSink output(destination, destinationFormat, shaper_,
                     twoPass ? gain : destinationFormat.sampleMax * gain, twoPass, *buffers);
    const int channels = std::max<int>(sourceFormat.channels, 1);
    // Blocks hold whole frames: with 6 channels that is 341 frames, 2046 of the 2048 values.
    const int64_t framesPerBlock = kBlockSamples / channels;
    std::vector<double> block(kBlockSamples);
    int64_t read = 0;
    for (int blocks = 1;; ++blocks) {
        // A negative count is a read error and zero is the end of the data; a short block is
        // written like any other.
        int64_t n = input.Read(block.data(), framesPerBlock);
        if (n < 0) {
            SetErrorFrom(source);
            return {Failed, 0, 0};
        }
        if (n == 0)
            break;
        if (!output.Write(block.data(), n)) {
            SetErrorFrom(destination);
            return {Failed, 0, 0};
        }
        // With two channels a block is 1024 frames, so the position is reported every 262144
        // frames.
        read += n;
        // Only the width changes here, but a long file still shows its progress and can be stopped.
        if (blocks % 256 == 0 && ReportProgress(read))
            return {Stopped, output.peak, output.samples};
    }
    return {Done, output.peak, output.samples};
}
