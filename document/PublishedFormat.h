#pragma once
// The format facts of the open recording that the document publishes at every open and the views and
// dialogs read: the sample rate, the bits per sample, the FFT size of the spectral tests and the zoom
// steps (in frames) of the two display modes of the waveform view. User-interface thread only.
#include <array>
#include <cstdint>

namespace published_format {

constexpr int DefaultSampleRate = 44100;
constexpr int DefaultBitsPerSample = 16;
constexpr int WaveZoomStepCount = 21;
constexpr int TrackZoomStepCount = 8;

using WaveZoomSteps = std::array<int32_t, WaveZoomStepCount>;
using TrackZoomSteps = std::array<int32_t, TrackZoomStepCount>;

int GetSampleRate();
int GetBitsPerSample();
int GetFftSize();
const WaveZoomSteps &GetWaveZoomSteps();
const TrackZoomSteps &GetTrackZoomSteps();

// Written by the document only.
void SetSampleRate(int rate);
void SetBitsPerSample(int bits);
void SetFftSize(int size);
// Loads the tables of 44100, 48000, 88200 or 96000 Hz; any other rate leaves them as they are and
// gives false.
bool LoadZoomTables(int rate);

} // namespace published_format
