#pragma once
// The sound cards through PortAudio (over ALSA). Its audio callback only moves buffers through the
// lock-free queue; everything else runs on the caller's thread.
#include "platform/audio/AudioDevice.h"

class PortAudioBackend : public AudioBackend {
public:
    // Starts PortAudio (it is reference-counted, so several back ends may live at once).
    PortAudioBackend();
    ~PortAudioBackend() override;
    PortAudioBackend(const PortAudioBackend &) = delete;
    PortAudioBackend &operator=(const PortAudioBackend &) = delete;

    // False when PortAudio could not start; every device list is then empty.
    bool IsAvailable() const { return initialised_; }

    std::vector<AudioDeviceInfo> ListDevices(AudioDirection direction) override;
    bool SupportsFormat(AudioDirection direction, int device, const AudioFormat &format) override;
    std::unique_ptr<AudioStream> Open(AudioDirection direction, int device, const AudioFormat &format,
                                      ErrorObject &error) override;

private:
    // PortAudio's global index of our device index of a direction (-1 → its default device), or -1
    // when there is no such device.
    int GlobalIndex(AudioDirection direction, int device) const;

    bool initialised_ = false;
};
