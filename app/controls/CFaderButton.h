#pragma once
// The fade editor strip across the top of the waveform view: the user drags a track boundary's fade
// and silence handles, or, when no boundary is being edited, it shows the correction density (the
// "Signature" display).
#include <wx/window.h>

class ClickViewAccess;
class CPellar3Doc;

class CFaderButton : public wxWindow {
public:
    static constexpr int kId = 1322;
    enum Drag : int { DragNone = 0, DragFade = 1, DragSilence = 2, DragBoth = 3 };

    explicit CFaderButton(wxWindow *parent);

    void SetSources(ClickViewAccess *view, CPellar3Doc *doc) {
        view_ = view;
        doc_ = doc;
    }
    // Recompute for a boundary (code > 0: 2 x track for its start, 2 x track + 1 for its end), for the
    // remembered one (0), or switch to the signature (-1).
    void ShowBoundary(int code);
    // The next recompute starts from boundary code 0.
    void ResetBoundary() { reset_ = true; }
    // The remembered boundary code (process-wide).
    static int GetBoundaryCode();

    int GetFadeX() const { return fadeX_; }
    int GetSilenceX() const { return silenceX_; }
    bool IsLocked() const { return locked_; }
    bool IsEndSide() const { return endSide_; }
    bool IsSignatureMode() const { return signature_; }
    int GetDrag() const { return drag_; }
    // Draws the strip into dc over size (the paint handler's picture).
    void Render(wxDC &dc, const wxSize &size);

private:
    void OnPaint(wxPaintEvent &event);
    void OnLeftDown(wxMouseEvent &event);
    void OnMotion(wxMouseEvent &event);
    void OnLeftUp(wxMouseEvent &event);
    void OnDoubleClick(wxMouseEvent &event);
    bool Editable() const;

    bool reset_ = false;
    ClickViewAccess *view_ = nullptr;
    CPellar3Doc *doc_ = nullptr;
    int silenceX_ = 100;
    int fadeX_ = 100;
    bool locked_ = false;
    int drag_ = DragNone;
    bool endSide_ = false;
    bool signature_ = false;
};
