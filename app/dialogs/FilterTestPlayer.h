#pragma once
// What the filter dialog's test panel plays through (the waveform view, so that its play cursor and
// play button show the test). Handed to the dialog by whoever opens it; null: the panel plays nothing.
class FilterTestPlayer {
public:
    virtual ~FilterTestPlayer() = default;
    virtual bool IsPlaying() const = 0;
    virtual void StopPlayback() = 0;
    // Playback starts again at the range's start when it ends.
    virtual void SetKeepPlaying(bool keep) = 0;
    // The filter heard in the corrected source is the one already applied.
    virtual void SetExistingFilter(bool on) = 0;
    // Plays the test range (mode: 0 original, 1 filtered, 2 noise); false when nothing plays.
    virtual bool PlayFilterTest(int mode, bool loop) = 0;
};
