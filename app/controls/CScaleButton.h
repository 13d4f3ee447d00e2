#pragma once
// The time-scale strip across the bottom of the waveform view: tracks in alternating pale colours and
// a time label every 100 pixels.
#include <cstdint>
#include <string>

#include <wx/window.h>

class ClickViewAccess;
class CPellar3Doc;

class CScaleButton : public wxWindow {
public:
    static constexpr int kId = 1092;

    explicit CScaleButton(wxWindow *parent);
    // Set by the document when it resets; either may be null.
    void SetSources(ClickViewAccess *view, CPellar3Doc *doc) {
        view_ = view;
        doc_ = doc;
        Refresh();
    }
    // Where the first tick lies, for a client width a and the x e of the data start.
    static int FirstTickX(int a, int e);
    // The labels read "Show Track Times" when they are drawn: a change only needs a repaint.
    void SetTrackTimes(bool) { Refresh(); }
    // A tick's text: frames as minutes, seconds and milliseconds at the rate.
    static std::wstring TickLabel(int64_t frames, int rate);
    // The frame count a tick at a file position shows: on the display timeline, from the start of its
    // track with track times on.
    static int64_t TickFrames(CPellar3Doc &doc, int64_t file, bool trackTimes);
    static std::wstring TickLabel(CPellar3Doc &doc, int64_t file, bool trackTimes, int rate) {
        return TickLabel(TickFrames(doc, file, trackTimes), rate);
    }

private:
    void OnPaint(wxPaintEvent &event);

    ClickViewAccess *view_ = nullptr;
    CPellar3Doc *doc_ = nullptr;
};
