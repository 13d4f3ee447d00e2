/*
 * Holds one shared set of format values behind plain getters and setters. The sample rate and the
 * zoom steps are stored independently: setting the rate leaves the steps alone and loading steps
 * leaves the rate alone, so a change of rate takes both calls. The setters store what they are
 * given without a range check.
 */
#include "document/PublishedFormat.h"

namespace published_format {

namespace {

struct ZoomTables {
    int rate;
    WaveZoomSteps wave;
    TrackZoomSteps track;
};

constexpr ZoomTables kTables[] = {
    {44100,
     {0,    5,     10,    20,    50,     100,    200,    500,     1000,    2000,    4410,
      8820, 22050, 44100, 88200, 220500, 441000, 882000, 2646000, 5292000, 13230000},
     {0, 4410, 8820, 22050, 44100, 88200, 220500, 441000}},
    {48000,
     {0,    5,     10,    20,    50,     100,    200,    500,     1000,    2000,    4800,
      9600, 24000, 48000, 96000, 240000, 480000, 960000, 2880000, 5760000, 14400000},
     {0, 4800, 9600, 24000, 48000, 96000, 240000, 480000}},
    {88200,
     {0,    5,     10,    20,    50,     100,    200,    500,     1000,    2000,    5000,
      8820, 17640, 44100, 88200, 176400, 441000, 882000, 1764000, 5292000, 10584000},
     {0, 8820, 17640, 44100, 88200, 176400, 441000, 882000}},
    {96000,
     {0,    5,     10,    20,    50,     100,    200,    500,     1000,    2000,    5000,
      9600, 19200, 48000, 96000, 192000, 480000, 960000, 1920000, 5760000, 11520000},
     {0, 9600, 19200, 48000, 96000, 192000, 480000, 960000}},
};

struct State {
    int sampleRate = DefaultSampleRate;
    int bitsPerSample = DefaultBitsPerSample;
    int fftSize = 512;
    // Row 0 must stay the 44100 row, or the initial steps no longer match DefaultSampleRate.
    WaveZoomSteps wave = kTables[0].wave;
    TrackZoomSteps track = kTables[0].track;
};

// Built on first use. The zoom getters hand out references into this object, so a reference kept
// by a caller shows the new steps after the next load.
State &GetState() {
    static State state;
    return state;
}

} // namespace

int GetSampleRate() {
    return GetState().sampleRate;
}
int GetBitsPerSample() {
    return GetState().bitsPerSample;
}
int GetFftSize() {
    return GetState().fftSize;
}
const WaveZoomSteps &GetWaveZoomSteps() {
    return GetState().wave;
}
const TrackZoomSteps &GetTrackZoomSteps() {
    return GetState().track;
}

void SetSampleRate(int rate) {
    GetState().sampleRate = rate;
}
void SetBitsPerSample(int bits) {
    GetState().bitsPerSample = bits;
}
void SetFftSize(int size) {
    GetState().fftSize = size;
}

// Copies both step lists of the matching row: after a load for 96000, track step 1 is 9600 instead
// of the initial 4410.
bool LoadZoomTables(int rate) {
    for (const ZoomTables &tables : kTables)
        if (tables.rate == rate) {
            GetState().wave = tables.wave;
            GetState().track = tables.track;
            return true;
        }
    return false;
}

} // namespace published_format
