#pragma once
// Sound cards for playback and recording, in the model the views were written for: a stream is opened
// on a device at one PCM format, the caller queues its own buffers, each buffer comes back as a
// completion notice once it was played or filled, and a reset hands back every queued buffer at once.
// Back ends: PortAudio for the real cards, a fake with scripted devices and a manual clock for tests.
#include "foundation/ErrorObject.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class AudioDirection { Output, Input };

struct AudioFormat {
    int sampleRate = 44100;
    int channels = 2;
    // 8, 16, 24 or 32; integer PCM, little-endian, interleaved.
    int bitsPerSample = 16;

    int BytesPerFrame() const { return channels * ((bitsPerSample + 7) / 8); }
    bool operator==(const AudioFormat &) const = default;
};

struct AudioDeviceInfo {
    std::wstring name;
    int maxChannels = 0;
    double defaultSampleRate = 0;
};

// One buffer of samples, owned by the caller; the stream only borrows it between Queue and the
// completion notice. Its size is fixed before it is queued, so the audio thread never allocates.
struct AudioBuffer {
    std::vector<uint8_t> data;
    // Bytes played or recorded when the buffer came back (less than data.size() after a reset).
    size_t bytesDone = 0;
    // True when the buffer came back through a reset rather than being played or filled to its end.
    bool aborted = false;
    // The caller's own tag.
    intptr_t user = 0;
};

class AudioStream {
public:
    virtual ~AudioStream() = default;

    virtual AudioDirection GetDirection() const = 0;
    virtual const AudioFormat &GetFormat() const = 0;
    // Queues a buffer to play (output) or to fill (input); false when the queue is full.
    [[nodiscard]] virtual bool Queue(AudioBuffer &buffer) = 0;
    // Runs the device; a stream starts paused, so its first buffers can be queued before it runs.
    virtual bool Start() = 0;
    // Pauses the device; queued buffers stay queued.
    virtual bool Pause() = 0;
    // Stops the device and returns every queued buffer as done (marked aborted); the stream stays open
    // and paused.
    virtual void Reset() = 0;
    // Why the last Reset could not stop the device cleanly (empty when it did).
    virtual std::wstring GetResetError() const { return {}; }
    // The completion notices since the last call, in queue order. Called on one thread only.
    virtual std::vector<AudioBuffer *> TakeCompleted() = 0;
    // Frames played or recorded since the stream was opened or last reset.
    virtual int64_t GetFramesDone() const = 0;
    // Recorded frames lost because no buffer was queued to take them.
    virtual int64_t GetFramesDropped() const { return 0; }
};

class AudioBackend {
public:
    virtual ~AudioBackend() = default;

    // The devices of one direction, by index. Index -1 everywhere below means the system's default
    // device.
    virtual std::vector<AudioDeviceInfo> ListDevices(AudioDirection direction) = 0;
    // Whether the device can be opened at the format (the device may still be busy when opened).
    virtual bool SupportsFormat(AudioDirection direction, int device, const AudioFormat &format) = 0;
    // Opens a paused stream, or null with the reason in error.
    virtual std::unique_ptr<AudioStream> Open(AudioDirection direction, int device, const AudioFormat &format,
                                              ErrorObject &error) = 0;
    // Whether the last Open failed only because another program holds the device: the one failure
    // that trying again a moment later can cure.
    bool WasLastOpenBusy() const { return lastOpenBusy_; }

protected:
    void SetLastOpenBusy(bool busy) { lastOpenBusy_ = busy; }

private:
    bool lastOpenBusy_ = false;
};

// The index of a remembered device in a fresh listing: the index when the name there still matches,
// else the first device of that name, else -1 (the default device). Devices come and go between
// runs, so the name decides when the index no longer fits.
int ResolveAudioDevice(const std::vector<AudioDeviceInfo> &devices, int index, const std::wstring &name);

// The name shown for the system's default device (index -1).
extern const wchar_t *const kDefaultAudioDeviceName;
