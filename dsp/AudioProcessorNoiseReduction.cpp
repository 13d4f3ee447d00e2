#include "dsp/AudioProcessorNoiseReduction.h"

#include "audio/InputFileReader.h"
#include "audio/SampleBuffer.h"
#include "dsp/EqualizerCurve.h"
#include "dsp/NoiseProfile.h"
#include "foundation/Exceptions.h"
#include "foundation/Progress.h"
#include "settings/FilterOptions.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// To the nearest integer, halves away from zero, within the int32 range.
int64_t RoundToSample(double value) {
    if (std::isnan(value))
        return 0;
    const double limited = std::clamp(value, static_cast<double>(std::numeric_limits<int32_t>::min()),
                                      static_cast<double>(std::numeric_limits<int32_t>::max()));
    double whole = std::trunc(limited);
    if (std::abs(limited - whole) >= 0.5)
        whole += limited > 0 ? 1.0 : -1.0;
    return static_cast<int64_t>(whole);
}

// Sample access with a short way for 16-bit audio, the working copy of nearly every record.
int ReadSample(const SampleBuffer &buffer, int index) {
    if (buffer.GetBytesPerSample() == 2) {
        const uint8_t *p = buffer.GetData() + 2 * static_cast<size_t>(index);
        return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
    }
    return buffer.GetSample(index);
}

void WriteSample(SampleBuffer &buffer, int index, int64_t value) {
    if (buffer.GetBytesPerSample() == 2) {
        const auto v =
            static_cast<uint16_t>(std::clamp<int64_t>(value, buffer.GetMinimum(), buffer.GetMaximum()));
        uint8_t *p = buffer.GetData() + 2 * static_cast<size_t>(index);
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        return;
    }
    buffer.SetSample(index, value);
}

} // namespace

AudioProcessorNoiseReduction::AudioProcessorNoiseReduction(int fftSize, const FilterOptions &settings,
                                                           const NoiseProfile *first,
                                                           const NoiseProfile *second, int sampleRate)
    : fftSize_(fftSize), first_(first), second_(second), sampleRate_(sampleRate) {
    if (fftSize < 8 || (fftSize & (fftSize - 1)) != 0)
        throw InvalidArgException();
    mode_ = settings.GetActiveFilters();
    // A negative strength (a damaged store) would divide by zero in the hum weight and lift the floor
    // of the gain above 1.
    hissLevel_ = settings.HissEnabled ? std::max(settings.HissSubtractValue, 0) : 0;
    if (!settings.HumEnabled)
        humLevel_ = 0;
    else if (mode_ & FilterOptions::FilterHiss)
        humLevel_ = hissLevel_;
    else
        humLevel_ = std::max(hissLevel_, std::max(settings.HumSubtractValue, 0));
    level_ = (mode_ & FilterOptions::FilterHiss) ? hissLevel_ : std::max(hissLevel_, humLevel_);

    int recordingCurve = 0, deviceCurve = 0;
    if (settings.EqEnabled) {
        recordingCurve = static_cast<int>(settings.RecordingEq);
        deviceCurve = static_cast<int>(settings.DeviceEq);
    }

    transform_.SetSize(fftSize);
    profile_.SetBinCount(fftSize);
    profile_.SetSampleRate(sampleRate);
    profile_.Clear();
    if (mode_ & FilterOptions::FilterGraphic)
        profile_.SetGraphic(settings.Profile);
    // The curves are playback responses: the record's own curve is applied and the one the
    // preamplifier already applied is taken back out.
    if ((mode_ & FilterOptions::FilterRecordEq) && recordingCurve != deviceCurve)
        profile_.AddRecordCurves(GetEqualizerCurve(recordingCurve), GetEqualizerCurve(deviceCurve));
    if ((mode_ & (FilterOptions::FilterHiss | FilterOptions::FilterHum)) && first_)
        profile_.BuildFromProfile(*first_, mode_, hissLevel_, humLevel_, settings.HumCutoffFrequency);
    // The rumble cut runs on the stream, not on the bins (see RumbleFilter).
    if (mode_ & FilterOptions::FilterRumble)
        rumble_ = RumbleFilter(sampleRate, settings.RumbleCutoffFrequency, settings.RumbleRollOff);
    minimumGain_ = static_cast<float>(0.8 / std::pow(2.0, level_));
}

bool AudioProcessorNoiseReduction::ProcessBlock(SampleBuffer &) {
    return false;
}

void AudioProcessorNoiseReduction::BlendFor(int64_t frame, int64_t totalFrames) {
    if (!second_ || !first_ || totalFrames <= 0)
        return;
    const int percent =
        static_cast<int>(static_cast<double>(frame) * 100.0 / static_cast<double>(totalFrames));
    if (percent > lastPercent_) {
        profile_.Blend(*first_, *second_, static_cast<float>(percent) / 100.0f, level_);
        lastPercent_ = percent;
    }
}

void AudioProcessorNoiseReduction::ApplySpectralGain(ChannelState &state, int channel) {
    transform_.ApplyWindow();
    transform_.Transform(1);
    double *x = transform_.buffer.data();
    const int half = fftSize_ / 2;
    const float *linear = profile_.GetLinearGains();
    if (mode_ & (FilterOptions::FilterHiss | FilterOptions::FilterHum)) {
        const float *levels = profile_.GetLevels(channel);
        const bool shaped = mode_ >= FilterOptions::FilterGraphic;
        const int active = std::min(profile_.GetActiveBinCount(), half);
        float *floor = state.floor.data();
        for (int i = 0; i < active; ++i) {
            double &re = x[2 * i];
            double &im = x[2 * i + 1];
            const float m = static_cast<float>(std::sqrt(re * re + im * im));
            // A peak hold that decays by 5 % a block: music that stood well above the noise lately
            // loses only part of the noise level.
            floor[i] = std::max(floor[i] * 0.95f, m);
            float gain = 1.0f;
            if (m != 0.0f) {
                const float n = levels[i];
                const float b = 2.0f * n / floor[i];
                gain = std::max(minimumGain_, (m - std::min(1.0f, b) * n) / m);
            }
            if (shaped)
                gain *= linear[i];
            re *= gain;
            im *= gain;
        }
    } else {
        // The upper half of the bins lies beyond the transform's spectrum, which holds zeros there.
        for (int i = 0; i < half; ++i) {
            x[2 * i] *= linear[i];
            x[2 * i + 1] *= linear[i];
        }
    }
    transform_.Transform(-1);
    transform_.RemoveWindow();
}

void AudioProcessorNoiseReduction::Accumulate(ChannelState &state) {
    const int q = fftSize_ / 8;
    const double *y = transform_.buffer.data();
    double *current = state.current.data();
    double *next = state.next.data();
    const double fade = 2.0 * q;
    for (int i = q; i < 3 * q; ++i)
        current[i] += (i - q) * y[i] / fade;
    for (int i = 3 * q; i < 4 * q; ++i)
        current[i] += y[i];
    for (int i = 0; i < q; ++i)
        next[i] = y[4 * q + i];
    for (int i = q; i < 3 * q; ++i)
        next[i] = (3 * q - i) * y[4 * q + i] / fade;
    for (int i = 3 * q; i < 4 * q; ++i)
        next[i] = 0.0;
}

int AudioProcessorNoiseReduction::Process(InputFileReader &reader, PositionRange &range, Progress *progress) {
    const int n = fftSize_;
    const int half = n / 2;
    const int channels = std::clamp<int>(reader.GetFormat().channels, 1, 2);
    ChannelState states[2];
    for (ChannelState &state : states) {
        state.current.assign(static_cast<size_t>(half), 0.0);
        state.next.assign(static_cast<size_t>(half), 0.0);
        state.floor.assign(static_cast<size_t>(n), 1.0f);
        state.input.assign(static_cast<size_t>(n), 0.0);
        state.rumble.Reset();
    }
    cancelPosition_ = 0;
    lastPercent_ = 0;

    auto finish = [&](int result) {
        if (progress) {
            // A run to its end ends the bar there, which the last block's start falls short of.
            if (result == 1)
                (void)progress->SetPosition(progress->GetRangeMaximum());
            progress->NextTask();
        }
        return result;
    };
    auto readerFailed = [&]() { return finish(SetError(L"%s", reader.GetErrorText())); };

    // The whole range is filtered, up to the first frame of the data: the block before the range is
    // primed below, with zeros standing for the frames before the data.
    ClampRangeToData(range, GetExtent(reader));
    const int64_t dataStart = reader.GetDataStart();
    const int64_t first = (std::max(range.start, dataStart) - dataStart) / 4;
    const int64_t end = (std::max(range.end, dataStart) - dataStart) / 4;
    if (progress)
        progress->SetRange(first, end);
    if (first >= end)
        return reader.FlushWorkFile() ? finish(1) : readerFailed();

    const int64_t total = reader.GetFrames();
    SampleBuffer buffer;
    double *samples = transform_.buffer.data();
    bool continuing = false;

    // The block half a block before the range starts the cross-fades (its own output is not
    // written), so the first frames of the range are filtered like every other; at the start of the
    // data its first half is silence.
    const int64_t blockStart = first - half;
    if (!rumble_.PassesEverything() &&
        !WarmUpRumble(reader, states, channels, std::max<int64_t>(blockStart, 0)))
        return readerFailed();
    {
        const int64_t from = std::max<int64_t>(blockStart, 0);
        const int lead = static_cast<int>(from - blockStart);
        if (!reader.ReadWorkFramesPadded(from, total, n - lead, buffer, false))
            return readerFailed();
        BlendFor(from, total);
        for (int c = 0; c < channels; ++c) {
            LoadChannel(states[c], buffer, c, channels, lead, false);
            std::copy_n(states[c].input.data(), n, samples);
            ApplySpectralGain(states[c], c);
            Accumulate(states[c]);
            states[c].current.swap(states[c].next);
        }
        continuing = true;
    }

    for (int64_t d = first; d < end; d += half) {
        if (progress && progress->SetPosition(d)) {
            cancelPosition_ = d * 4 + dataStart;
            return finish(2);
        }
        BlendFor(d, total);
        // The block reads on past the range end where there is audio, so the last frames of the range
        // are filtered from their true neighbours; only the range is written.
        if (!reader.ReadWorkFramesPadded(d, total, n, buffer, false))
            return readerFailed();
        const int written = static_cast<int>(std::min<int64_t>(half, end - d));
        for (int c = 0; c < channels; ++c) {
            LoadChannel(states[c], buffer, c, channels, 0, continuing);
            std::copy_n(states[c].input.data(), n, samples);
            ApplySpectralGain(states[c], c);
            Accumulate(states[c]);
            const double *current = states[c].current.data();
            for (int i = 0; i < written; ++i)
                WriteSample(buffer, i * channels + c, RoundToSample(current[i]));
            states[c].current.swap(states[c].next);
        }
        continuing = true;
        buffer.SetFileCount(written * channels);
        if (!reader.WriteBackSamples(buffer))
            return readerFailed();
    }
    return reader.FlushWorkFile() ? finish(1) : readerFailed();
}

void AudioProcessorNoiseReduction::LoadChannel(ChannelState &state, const SampleBuffer &buffer, int channel,
                                               int channels, int lead, bool continuing) {
    const int n = fftSize_;
    double *input = state.input.data();
    int from = 0;
    // Without the rumble filter every block is simply read again; with it, each frame goes through
    // the filter once, in order.
    if (continuing && !rumble_.PassesEverything()) {
        std::copy(input + n / 2, input + n, input);
        from = n / 2;
    }
    for (int i = from; i < n; ++i) {
        const double raw = i < lead ? 0.0 : ReadSample(buffer, (i - lead) * channels + channel);
        input[i] = rumble_.PassesEverything() ? raw : rumble_.Process(state.rumble, raw);
    }
}

int AudioProcessorNoiseReduction::WarmUpRumble(InputFileReader &reader, ChannelState *states, int channels,
                                               int64_t firstFrame) {
    const int64_t from = std::max<int64_t>(firstFrame - std::max(sampleRate_, fftSize_), 0);
    if (from >= firstFrame)
        return 1;
    SampleBuffer buffer;
    if (!reader.ReadWorkFrames(from, firstFrame, firstFrame - from, buffer, false))
        return 0;
    const int frames = buffer.GetCount() / channels;
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            rumble_.Process(states[c].rumble, buffer.GetSample(i * channels + c));
    return 1;
}
