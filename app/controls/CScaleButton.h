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
    // Labels count from the start of the track that holds them ("Show Track Times"), else from 0.
    void SetTrackTimes(bool on) {
        trackTimes_ = on;
        Refresh();
    }
    // The label of a tick over a file position: the time on the spliced timeline (cuts left out),
    // from the start of its track when trackTimes is set.
    static std::wstring TickLabel(CPellar3Doc &doc, int64_t filePosition, bool trackTimes, int rate);

private:
    void OnPaint(wxPaintEvent &event);

    ClickViewAccess *view_ = nullptr;
    CPellar3Doc *doc_ = nullptr;
    bool trackTimes_ = false;
};
