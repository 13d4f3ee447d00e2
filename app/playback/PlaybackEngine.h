#pragma once
// Playback of a stretch of the display timeline through a sound device: opens the device, keeps its
// queue of four buffers filled (channels muted, fades applied, cuts played as their cross-fades by the
// reader it is given), pauses, stops and tells how far the device has played. Runs on the UI thread:
// the device's own callback only takes the ready buffers, so nothing here is real-time.
#include "foundation/ErrorObject.h"
#include "platform/audio/AudioDevice.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct PlaybackRange {
    // Audition source: 0 original, 1 corrected, 2 noise.
    int mode = 1;
    // Display positions; the end is trimmed to whole frames after the start.
    int64_t start = 0;
    int64_t end = 0;
    bool leftOn = true;
    bool rightOn = true;
    // Fades on the display timeline: the fade-in reaches full level at fadeInEnd, the fade-out starts
    // at fadeOutStart; lengths of 0 mean none.
    int64_t fadeInEnd = 0;
    int64_t fadeInLength = 0;
    int64_t fadeOutStart = INT64_MAX;
    int64_t fadeOutLength = 0;
    bool linearFades = true;
    // A preview of a cut: the stretch [skipStart, skipEnd) is not played; its cross-fade (16-bit
    // stereo, possibly empty) is played in its place.
    int64_t skipStart = -1;
    int64_t skipEnd = -1;
    std::vector<int16_t> splice;
    // Fades and muting apply (track play, boundary audition); otherwise only muting.
    bool fades = true;
};

class PlaybackEngine {
public:
    // Fills values (bytes / 2 of them) from a display position in a mode.
    using Reader = std::function<void(int mode, int16_t *values, int64_t position, int64_t bytes)>;
    static constexpr size_t kBufferBytes = 819200;
    static constexpr int kBufferCount = 4;

    PlaybackEngine(AudioBackend &backend, Reader reader);
    ~PlaybackEngine();

    // Speed slider position p plays at 1 / trunc(2^(p - 1)) of the rate.
    static int SpeedDivisor(int position);
    void SetSpeedPosition(int position) { speedDivisor_ = SpeedDivisor(position); }
    int GetDeviceRate(int sampleRate) const { return sampleRate / speedDivisor_; }
    // The gain at display position q for the range's fades.
    static double FadeGain(const PlaybackRange &range, int64_t q);

    // Opens the device (a busy one is tried again for about a second) and starts playing; false with
    // the device's reason when it would not open.
    bool Start(int device, int sampleRate, const PlaybackRange &range, ErrorObject &error);
    // Takes the buffers the device has played and refills them; true while playing. Called by the
    // UI thread's timer.
    bool Pump();
    bool IsPlaying() const { return playing_; }
    bool IsPaused() const { return paused_; }
    void Pause(bool pause);
    // Stops and closes: every queued buffer comes back first.
    void Stop();
    // The device's reason when the last Stop could not reset it cleanly (empty when it did).
    const std::wstring &GetStopError() const { return stopError_; }
    // The display position the device has reached.
    int64_t GetPlayPosition() const;
    const PlaybackRange &GetRange() const { return range_; }
    // Buffers ever handed to the device, and those it gave back.
    int GetQueuedCount() const { return queued_; }
    int GetReturnedCount() const { return returned_; }
    int64_t GetBytesQueued() const { return bytesQueued_; }
    // Times the device found its queue empty while playing.
    int GetUnderruns() const { return underruns_; }

    // Tries before an open of a busy device gives up, and the wait between them.
    int openAttempts = 20;
    int openWaitMs = 50;

private:
    // Reads the next stretch into the buffer (or the preview's cross-fade in place of its cut), mutes
    // and fades it, and queues it; false at the range end or when the device refused it.
    bool FillBuffer(AudioBuffer &buffer);
    void Shape(int16_t *values, int64_t frames, int64_t position) const;
    int64_t SpliceBytes() const { return static_cast<int64_t>(range_.splice.size()) * 2; }

    AudioBackend &backend_;
    Reader reader_;
    std::unique_ptr<AudioStream> stream_;
    std::vector<AudioBuffer> buffers_;
    PlaybackRange range_;
    int speedDivisor_ = 1;
    int64_t readPosition_ = 0;
    // The preview's cross-fade went to the device.
    bool spliceQueued_ = false;
    bool playing_ = false;
    bool paused_ = false;
    int queued_ = 0;
    int returned_ = 0;
    int inFlight_ = 0;
    int64_t bytesQueued_ = 0;
    int underruns_ = 0;
    std::wstring stopError_;
};
