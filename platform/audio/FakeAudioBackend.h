#pragma once
// A sound card for tests: scripted devices (their names, the formats they take, a busy or vanished
// state) and a manual clock that plays or records as many frames as the test says.
#include "platform/audio/AudioDevice.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class FakeAudioStream;

class FakeAudioBackend : public AudioBackend {
public:
    struct Device {
        std::wstring name;
        int maxChannels = 2;
        // The sample rates and depths the device takes; empty lists take any.
        std::vector<int> rates;
        std::vector<int> bits;
        // Open fails with "busy" while set.
        bool busy = false;
    };

    FakeAudioBackend();
    ~FakeAudioBackend() override;

    void AddDevice(AudioDirection direction, Device device);
    // The device is unplugged: it leaves the list, and a stream open on it stops moving.
    void RemoveDevice(AudioDirection direction, const std::wstring &name);
    Device *FindDevice(AudioDirection direction, const std::wstring &name);

    // Moves every open stream on by frames: output buffers are consumed, input buffers filled from
    // the input source (silence without one).
    void Advance(int64_t frames);
    // What the recording devices hear: called with a byte buffer to fill.
    std::function<void(uint8_t *, size_t)> inputSource;
    // The bytes every output stream played, in order.
    std::vector<uint8_t> played;
    // A reset of a stream on the named device reports this error (none when absent or empty).
    std::map<std::wstring, std::wstring> resetErrors;
    // Streams opened, and every call of Open whether it opened one or not.
    int openCount = 0;
    int openTries = 0;

    std::vector<AudioDeviceInfo> ListDevices(AudioDirection direction) override;
    bool SupportsFormat(AudioDirection direction, int device, const AudioFormat &format) override;
    std::unique_ptr<AudioStream> Open(AudioDirection direction, int device, const AudioFormat &format,
                                      ErrorObject &error) override;

private:
    friend class FakeAudioStream;
    std::vector<Device> &DevicesOf(AudioDirection direction) {
        return direction == AudioDirection::Output ? outputs_ : inputs_;
    }
    // The device of an index (-1: the first), or null.
    Device *DeviceAt(AudioDirection direction, int device);

    std::vector<Device> outputs_;
    std::vector<Device> inputs_;
    std::vector<FakeAudioStream *> streams_;
};
