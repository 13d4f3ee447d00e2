#pragma once
// The common base of the per-frequency curves (noise profiles, equaliser profiles) and of the data of
// the response graph: a sample rate and a number of frequency bins.
class ProfileWindow {
public:
    virtual ~ProfileWindow() = default;

    virtual void SetBinCount(int count) { binCount_ = count; }
    virtual void SetSampleRate(int rate) { sampleRate_ = rate; }

    int GetBinCount() const { return binCount_; }
    int GetSampleRate() const { return sampleRate_; }

protected:
    int sampleRate_ = 0; // Hz; 0 while not set
    int binCount_ = 0;
};
