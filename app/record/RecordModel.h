#pragma once
// What the record dialog does, without its window: the input device kept running while the dialog is
// open, the format probe, the WAVE file written block by block, the manual, timed (optionally with a
// delayed start) and signal-triggered modes, pause, the levels with peak and overload, the monitor
// output and the disk limit. The dialog calls Poll from a timer on the UI thread; the sound card's
// thread only fills the queued buffers.
#include "platform/audio/AudioDevice.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class File;
class RecordOptions;

class RecordModel {
public:
    static constexpr int kRates[4] = {44100, 48000, 88200, 96000};
    static constexpr int kInputBuffers = 200;
    static constexpr int kFramesPerBuffer = 2048;
    // The most buffers the pre-trigger store keeps (above 48 kHz); 20 up to 48 kHz.
    static constexpr int kPreTriggerBuffers = 40;
    static constexpr int kMonitorRingBytes = 327680;
    static constexpr int kMonitorBuffers = 9;
    static constexpr int kMonitorBufferBytes = 8192;
    static constexpr int kHeaderBytes = 44;
    static constexpr int kNoLevel = -1000;

    enum class Phase { NoDevice, Idle, CountingDown, Waiting, Recording, Paused };

    // device: the input device (-1 the system's default); the file is written, not owned.
    RecordModel(AudioBackend &backend, RecordOptions &options, File &file, int inputDevice, int outputDevice);
    ~RecordModel();
    RecordModel(const RecordModel &) = delete;
    RecordModel &operator=(const RecordModel &) = delete;

    // Which rates take 16 (bit 1) and 24 bits (bit 2); the rate and depth follow the settings where the
    // device takes them, else the first rate it takes.
    void ProbeFormats();
    int GetSupportedFormats(int rateIndex) const { return supported_[rateIndex]; }
    // Opens the input at the capture rate and queues its buffers; false (error kept) when it failed.
    bool OpenInput();
    void CloseInput();
    bool IsInputOpen() const { return input_ != nullptr; }
    const std::wstring &GetError() const { return error_; }

    // The recording time the disk and the file-size limit allow; message gets the low-disk text when
    // the disk decides, else stays empty.
    int ComputeDiskLimit(std::wstring &message);
    // The free bytes of the file's folder (-1: unknown); tests replace it.
    std::function<int64_t(const std::wstring &folder)> freeBytes;
    // Seconds since midnight, local time; tests replace it.
    std::function<int()> clock;

    // Settings while idle.
    void SetRate(int rate);
    void SetBits(int bits);
    void SetConversion(int mode, float ratio);
    int GetRate() const { return rate_; }
    int GetBits() const { return bits_; }
    int GetCaptureRate() const;
    int GetBufferBytes() const { return bits_ * 512; }

    // Record button: starts (after the overwrite question when a recording exists; false when
    // declined), pauses or continues.
    bool OnRecord();
    // Stop: ends a recording (the header gets its sizes) or a countdown or wait.
    void Stop();
    // Override: starts at once while counting down or waiting; ends the automatic stop while recording.
    void Override();
    void ClearPeak();
    // Ends the dialog's work: monitor off, a running recording stopped, the input closed. True when
    // audio was recorded into the file.
    bool Finish();

    // Drains the filled buffers (and the monitor's) and acts on each. Call often from the UI thread.
    void Poll();

    // Mode (RecordStartMode ids) and the delayed start.
    void SetMode(int mode);
    bool IsTimed() const { return timed_; }
    bool IsAuto() const { return auto_; }
    void SetDelayedStart(bool delayed) { delayed_ = delayed; }
    bool IsDelayedStart() const { return delayed_; }
    void SetDurationMinutes(int minutes) { duration_ = minutes; }
    int GetDurationMinutes() const { return duration_; }
    int GetMaxMinutes() const { return maxMinutes_; }
    // Minutes of the day of the delayed start.
    void SetStartMinute(int minute) { startSecond_ = minute * 60; }

    // Monitor output.
    bool SetMonitor(bool on);
    bool IsMonitoring() const { return monitor_ != nullptr; }

    Phase GetPhase() const;
    bool HasRecording() const { return haveRecording_; }
    int64_t GetBytesRecorded() const { return bytesRecorded_; }
    int GetLevel(int channel) const { return levels_[channel]; }
    bool GetOverload(int channel) const { return overload_[channel]; }
    int GetPeak() const { return peak_; }
    // The meter's bars in pixels for a meter of the width, as last computed.
    void SetMeterWidth(int width) { meterWidth_ = std::max(width, 20); }
    int GetBar(int channel) const { return bars_[channel]; }
    int GetPeakMark(int channel) const { return peakMarks_[channel]; }
    // Recorded frames lost because the program fell behind the sound card.
    int64_t GetLostFrames() const { return lostFrames_; }
    // The notice of the audio lost, in milliseconds of the capture rate.
    std::wstring GetLostAudioText() const;
    static std::wstring LostAudioText(int64_t milliseconds);

    // The texts of the status, time and peak lines.
    std::wstring GetStatusText() const;
    std::wstring GetTimeText() const;
    std::wstring GetPeakText() const;
    // The device text, "Device: %s".
    const std::wstring &GetDeviceText() const { return deviceText_; }

    // Meter position of a level in pixels of the width.
    static int LevelToPixel(int level, int width);
    // Level of a channel's extremes in tenths of a dB.
    static int LevelOf(int minimum, int maximum);

private:
    void StartRecording();
    void HandleBuffer(const uint8_t *data, size_t bytes);
    void UpdateMeter();
    void WriteHeader(bool final);
    void FeedMonitor();
    int PreTriggerCount() const { return rate_ <= 48000 ? 20 : 40; }
    int SilenceReset() const { return rate_ < 88200 ? 600 : 1200; }

    AudioBackend &backend_;
    RecordOptions &options_;
    File &file_;
    int inputDevice_;
    int outputDevice_;
    std::array<int, 4> supported_{};
    int rate_ = 44100;
    int bits_ = 16;
    int conversion_ = 1269;
    float ratio_ = 1.0f;

    std::unique_ptr<AudioStream> input_;
    std::vector<AudioBuffer> buffers_;
    std::unique_ptr<AudioStream> monitor_;
    std::vector<AudioBuffer> monitorBuffers_;
    // The pre-trigger store starts silent, so a recording that begins before it was filled once
    // writes silence rather than whatever the memory held.
    std::vector<uint8_t> preTrigger_;
    int preTriggerNext_ = 0;
    std::vector<uint8_t> monitorRing_;
    size_t monitorWrite_ = 0;
    size_t monitorRead_ = 0;
    std::wstring error_;
    std::wstring deviceText_;

    bool recording_ = false;
    bool paused_ = false;
    bool timed_ = false;
    bool auto_ = false;
    bool delayed_ = false;
    bool countingDown_ = false;
    bool waiting_ = false;
    bool startNow_ = false;
    bool haveRecording_ = false;
    bool clearPeakPending_ = false;
    bool peakReset_ = false;
    bool overload_[2] = {false, false};
    int levels_[2] = {kNoLevel, kNoLevel};
    int peak_ = kNoLevel;
    int64_t peakAt_ = 0;
    int64_t bytesRecorded_ = 0;
    int64_t timedCountdown_ = 0;
    int silenceCountdown_ = 600;
    int duration_ = 1;
    int maxMinutes_ = 0;
    int startSecond_ = 0;
    int remaining_ = 0x7fffffff;
    int meterWidth_ = 200;
    int bars_[2] = {0, 0};
    int peakMarks_[2] = {0, 0};
    int64_t droppedSeen_ = 0;
    int64_t lostFrames_ = 0;
};
