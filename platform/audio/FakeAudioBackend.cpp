/*
 * Simulates sound cards whose time moves only when Advance is called. Open checks the scripted
 * device and creates a stream that enters itself in streams_; Advance then passes frames through
 * the queue of each running stream, collecting output in played and drawing input from
 * inputSource. A stream knows its device by name and looks it up again on each step. Back end and
 * stream hold plain pointers to each other, so whichever is destroyed first takes itself out of
 * the other.
 */
#include "platform/audio/FakeAudioBackend.h"

#include "platform/audio/AudioBufferQueue.h"

#include <algorithm>

class FakeAudioStream : public AudioStream {
public:
    FakeAudioStream(FakeAudioBackend &backend, AudioDirection direction, const AudioFormat &format,
                    std::wstring device)
        : backend_(&backend), direction_(direction), format_(format), device_(std::move(device)),
          queue_(direction, format) {
        backend.streams_.push_back(this);
    }
    ~FakeAudioStream() override {
        if (backend_)
            std::erase(backend_->streams_, this);
    }

    AudioDirection GetDirection() const override { return direction_; }
    const AudioFormat &GetFormat() const override { return format_; }
    bool Queue(AudioBuffer &buffer) override { return queue_.Submit(buffer); }
    bool Start() override { return running_ = true; }
    bool Pause() override {
        running_ = false;
        return true;
    }
    void Reset() override {
        running_ = false;
        // Clearing first keeps the error of an earlier reset from showing again. A scripted error
        // does not hold back the buffers.
        resetError_.clear();
        if (backend_)
            if (auto found = backend_->resetErrors.find(device_); found != backend_->resetErrors.end())
                resetError_ = found->second;
        queue_.ReturnAll();
    }
    std::vector<AudioBuffer *> TakeCompleted() override { return queue_.TakeDone(); }
    int64_t GetFramesDone() const override { return queue_.GetFramesDone(); }
    int64_t GetFramesDropped() const override { return queue_.GetFramesDropped(); }
    std::wstring GetResetError() const override { return resetError_; }

    void Advance(int64_t frames) {
        // A paused stream, or one whose device was removed, skips the whole step: its queued
        // buffers stay put and the input source is not asked.
        if (!running_ || !backend_->FindDevice(direction_, device_))
            return;
        // The block starts as zeros: 100 frames of 16-bit stereo make 400 zero bytes before
        // anything writes to them.
        std::vector<uint8_t> bytes(static_cast<size_t>(frames) * format_.BytesPerFrame());
        if (direction_ == AudioDirection::Output) {
            queue_.Process(bytes.data(), nullptr, static_cast<size_t>(frames));
            backend_->played.insert(backend_->played.end(), bytes.begin(), bytes.end());
        } else {
            if (backend_->inputSource)
                backend_->inputSource(bytes.data(), bytes.size());
            queue_.Process(nullptr, bytes.data(), static_cast<size_t>(frames));
        }
    }
    void Detach() { backend_ = nullptr; }

private:
    FakeAudioBackend *backend_;
    AudioDirection direction_;
    AudioFormat format_;
    std::wstring device_;
    AudioBufferQueue queue_;
    bool running_ = false;
    std::wstring resetError_;
};

FakeAudioBackend::FakeAudioBackend() = default;

FakeAudioBackend::~FakeAudioBackend() {
    // A stream may outlive the back end; without this its destructor would reach for a list that
    // no longer exists.
    for (FakeAudioStream *stream : streams_)
        stream->Detach();
}

void FakeAudioBackend::AddDevice(AudioDirection direction, Device device) {
    DevicesOf(direction).push_back(std::move(device));
}

void FakeAudioBackend::RemoveDevice(AudioDirection direction, const std::wstring &name) {
    // Open streams keep the name, so a running one moves again once a device of that name is added
    // back.
    std::erase_if(DevicesOf(direction), [&](const Device &d) { return d.name == name; });
}

FakeAudioBackend::Device *FakeAudioBackend::FindDevice(AudioDirection direction, const std::wstring &name) {
    for (Device &device : DevicesOf(direction))
        if (device.name == name)
            return &device;
    return nullptr;
}

FakeAudioBackend::Device *FakeAudioBackend::DeviceAt(AudioDirection direction, int device) {
    std::vector<Device> &devices = DevicesOf(direction);
    if (device < 0)
        device = 0;
    return device < static_cast<int>(devices.size()) ? &devices[device] : nullptr;
}

void FakeAudioBackend::Advance(int64_t frames) {
    // Walking a copy lets the input source open another stream meanwhile without upsetting the
    // loop; the new one joins at the next call.
    for (FakeAudioStream *stream : std::vector<FakeAudioStream *>(streams_))
        stream->Advance(frames);
}

std::vector<AudioDeviceInfo> FakeAudioBackend::ListDevices(AudioDirection direction) {
    std::vector<AudioDeviceInfo> list;
    for (const Device &device : DevicesOf(direction))
        list.push_back({device.name, device.maxChannels, 44100});
    return list;
}

bool FakeAudioBackend::SupportsFormat(AudioDirection direction, int device, const AudioFormat &format) {
    const Device *d = DeviceAt(direction, device);
    if (!d || format.channels < 1 || format.channels > d->maxChannels)
        return false;
    // With rates 44100 and 48000 and no depths listed, 48000 Hz passes at any depth and 96000 Hz
    // fails.
    auto takes = [](const std::vector<int> &list, int value) {
        return list.empty() || std::find(list.begin(), list.end(), value) != list.end();
    };
    return takes(d->rates, format.sampleRate) && takes(d->bits, format.bitsPerSample);
}

std::unique_ptr<AudioStream> FakeAudioBackend::Open(AudioDirection direction, int device,
                                                    const AudioFormat &format, ErrorObject &error) {
    ++openTries;
    const Device *d = DeviceAt(direction, device);
    // Set on each call, so an earlier busy result does not linger. Busy is tested before the
    // format, so a busy device reports busy even for a format it would refuse.
    SetLastOpenBusy(d && d->busy);
    if (!d) {
        error.SetError(L"There is no such sound device.");
        return nullptr;
    }
    if (d->busy) {
        error.SetError(L"The sound device %s is in use by another program.", d->name);
        return nullptr;
    }
    if (!SupportsFormat(direction, device, format)) {
        error.SetError(L"The sound device %s does not take %d Hz, %d bits, %d channels.", d->name,
                       format.sampleRate, format.bitsPerSample, format.channels);
        return nullptr;
    }
    ++openCount;
    return std::make_unique<FakeAudioStream>(*this, direction, format, d->name);
}
