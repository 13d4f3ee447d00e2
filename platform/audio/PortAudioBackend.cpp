/*
 * Connects the stream model to PortAudio's real devices. Callers count devices per direction, and
 * GlobalIndex turns that position into PortAudio's own numbering before a format is tested or a
 * stream opened. Samples travel through the stream's AudioBufferQueue: Queue submits on the
 * caller's thread, the callback processes on the audio thread, and TakeCompleted collects what is
 * done. Streams must be destroyed before the last back end, because their destructor still calls
 * PortAudio.
 */
#include "platform/audio/PortAudioBackend.h"

#include "foundation/CodePage.h"
#include "platform/audio/AudioBufferQueue.h"

#include <cerrno>

#include <portaudio.h>

namespace {

// Depths other than 8, 24 and 32 are taken as 16. paInt24 is packed into three bytes, which agrees
// with BytesPerFrame: 24-bit stereo makes 6 bytes a frame.
PaSampleFormat SampleFormatOf(int bits) {
    switch (bits) {
    case 8:
        return paUInt8;
    case 24:
        return paInt24;
    case 32:
        return paInt32;
    default:
        return paInt16;
    }
}

std::wstring Widen(const char *text) {
    return codepage::FromUtf8(text ? text : "");
}

// Zero means the device cannot serve this direction; a card with both inputs and outputs appears
// in both listings.
int ChannelsOf(const PaDeviceInfo *info, AudioDirection direction) {
    return direction == AudioDirection::Output ? info->maxOutputChannels : info->maxInputChannels;
}

bool ParametersFor(int index, AudioDirection direction, const AudioFormat &format, PaStreamParameters &p) {
    const PaDeviceInfo *info = Pa_GetDeviceInfo(index);
    if (!info)
        return false;
    // Value initialisation also nulls hostApiSpecificStreamInfo, which PortAudio would otherwise
    // follow as a pointer.
    p = PaStreamParameters();
    p.device = index;
    p.channelCount = format.channels;
    p.sampleFormat = SampleFormatOf(format.bitsPerSample);
    // The high default latency gives larger buffers, trading delay for fewer dropouts.
    p.suggestedLatency =
        direction == AudioDirection::Output ? info->defaultHighOutputLatency : info->defaultHighInputLatency;
    return true;
}

// PortAudio keeps the address of queue_ as the callback's user data, so the object must stay in
// place while the stream is open.
class PortAudioStream : public AudioStream {
public:
    PortAudioStream(AudioDirection direction, const AudioFormat &format)
        : direction_(direction), format_(format), queue_(direction, format) {}
    ~PortAudioStream() override {
        if (stream_) {
            // The callback has to be finished before queue_ is destroyed. A stream whose OpenOn
            // failed has a null handle and skips this.
            Pa_AbortStream(stream_);
            Pa_CloseStream(stream_);
        }
    }

    // busy: the device failed only because another program holds it.
    bool OpenOn(int index, ErrorObject &error, bool &busy) {
        busy = false;
        PaStreamParameters parameters;
        if (!ParametersFor(index, direction_, format_, parameters))
            return error.SetError(L"The sound device is no longer there."), false;
        const bool out = direction_ == AudioDirection::Output;
        // PortAudio takes the input parameters first and the output ones second; null leaves that
        // direction unused. With no fixed buffer size, the frame count may differ from one
        // callback to the next.
        const PaError result = Pa_OpenStream(
            &stream_, out ? nullptr : &parameters, out ? &parameters : nullptr, format_.sampleRate,
            paFramesPerBufferUnspecified, paNoFlag, &PortAudioStream::Callback, &queue_);
        if (result != paNoError) {
            stream_ = nullptr;
            // ALSA hands its host error through as a negative errno.
            const PaHostErrorInfo *host =
                result == paUnanticipatedHostError ? Pa_GetLastHostErrorInfo() : nullptr;
            // The host error is looked up only for paUnanticipatedHostError, the one result for
            // which it is meaningful.
            busy = result == paDeviceUnavailable || (host && host->errorCode == -EBUSY);
            error.SetError(L"The sound device could not be opened: %s", Widen(Pa_GetErrorText(result)));
            return false;
        }
        return true;
    }

    AudioDirection GetDirection() const override { return direction_; }
    const AudioFormat &GetFormat() const override { return format_; }
    bool Queue(AudioBuffer &buffer) override { return queue_.Submit(buffer); }
    // Starting a running stream is an error in PortAudio, so one already active counts as success;
    // a negative answer from the query falls through to the start call.
    bool Start() override { return Pa_IsStreamActive(stream_) == 1 || Pa_StartStream(stream_) == paNoError; }
    // Unlike an abort, Pa_StopStream lets audio already handed to the device play out.
    bool Pause() override { return Pa_IsStreamStopped(stream_) == 1 || Pa_StopStream(stream_) == paNoError; }
    void Reset() override {
        // Once aborted the callback no longer runs, so its buffers may be taken back here.
        resetError_.clear();
        // Aborting a stopped stream returns an error, which would show up as a failed reset.
        if (Pa_IsStreamStopped(stream_) != 1)
            if (const PaError result = Pa_AbortStream(stream_); result != paNoError)
                resetError_ = Widen(Pa_GetErrorText(result));
        queue_.ReturnAll();
    }
    std::wstring GetResetError() const override { return resetError_; }
    std::vector<AudioBuffer *> TakeCompleted() override { return queue_.TakeDone(); }
    int64_t GetFramesDone() const override { return queue_.GetFramesDone(); }
    int64_t GetFramesDropped() const override { return queue_.GetFramesDropped(); }

private:
    std::wstring resetError_;
    // Runs on PortAudio's audio thread: allocation- and lock-free.
    static int Callback(const void *input, void *output, unsigned long frames,
                        const PaStreamCallbackTimeInfo *, PaStreamCallbackFlags, void *user) {
        // The unused direction arrives as null. Returning paContinue keeps the stream running
        // whatever the queue holds, so it ends only through a stop or an abort.
        static_cast<AudioBufferQueue *>(user)->Process(output, input, frames);
        return paContinue;
    }

    AudioDirection direction_;
    AudioFormat format_;
    AudioBufferQueue queue_;
    PaStream *stream_ = nullptr;
};

} // namespace

PortAudioBackend::PortAudioBackend() : initialised_(Pa_Initialize() == paNoError) {}

PortAudioBackend::~PortAudioBackend() {
    // Only a successful Pa_Initialize may be paired with Pa_Terminate.
    if (initialised_)
        Pa_Terminate();
}

std::vector<AudioDeviceInfo> PortAudioBackend::ListDevices(AudioDirection direction) {
    std::vector<AudioDeviceInfo> devices;
    if (!initialised_)
        return devices;
    // A negative count is an error code; the loop then runs zero times and the list stays empty.
    const int count = Pa_GetDeviceCount();
    for (int i = 0; i < count; ++i) {
        const PaDeviceInfo *info = Pa_GetDeviceInfo(i);
        if (info && ChannelsOf(info, direction) > 0)
            devices.push_back({Widen(info->name), ChannelsOf(info, direction), info->defaultSampleRate});
    }
    return devices;
}

int PortAudioBackend::GlobalIndex(AudioDirection direction, int device) const {
    if (!initialised_)
        return -1;
    if (device < 0) {
        const PaDeviceIndex index =
            direction == AudioDirection::Output ? Pa_GetDefaultOutputDevice() : Pa_GetDefaultInputDevice();
        return index == paNoDevice ? -1 : index;
    }
    const int count = Pa_GetDeviceCount();
    // This filter must match the one in ListDevices, or positions drift apart. If global device 0
    // is output only, 1 input only and 2 both, output position 1 gives 2: device 1 fails the
    // channel test before n is counted up.
    for (int i = 0, n = 0; i < count; ++i) {
        const PaDeviceInfo *info = Pa_GetDeviceInfo(i);
        if (info && ChannelsOf(info, direction) > 0 && n++ == device)
            return i;
    }
    return -1;
}

bool PortAudioBackend::SupportsFormat(AudioDirection direction, int device, const AudioFormat &format) {
    const int index = GlobalIndex(direction, device);
    PaStreamParameters parameters;
    if (index < 0 || !ParametersFor(index, direction, format, parameters))
        return false;
    const bool out = direction == AudioDirection::Output;
    return Pa_IsFormatSupported(out ? nullptr : &parameters, out ? &parameters : nullptr,
                                format.sampleRate) == paFormatIsSupported;
}

std::unique_ptr<AudioStream> PortAudioBackend::Open(AudioDirection direction, int device,
                                                    const AudioFormat &format, ErrorObject &error) {
    // Cleared first, so a missing device is not mistaken for a busy one after an earlier attempt.
    SetLastOpenBusy(false);
    const int index = GlobalIndex(direction, device);
    if (index < 0) {
        error.SetError(L"There is no such sound device.");
        return nullptr;
    }
    auto stream = std::make_unique<PortAudioStream>(direction, format);
    bool busy = false;
    if (!stream->OpenOn(index, error, busy)) {
        SetLastOpenBusy(busy);
        return nullptr;
    }
    return stream;
}
