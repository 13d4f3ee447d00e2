#pragma once
// The frequency-response graph: attenuation in dB against frequency from 0 to half the sample rate.
// In fill mode it plots a curve that a response source computes (a FIR filter, a working noise
// profile); in point mode it draws the points of a graphic-equaliser profile and lets the user edit
// them with the mouse and the keyboard, telling its parent (wxEVT_BUTTON with its id) after each change.
// A zoomed fill-mode plot gets a horizontal scroll bar along its bottom that pans along the whole range.
#include "dsp/ProfileGraph.h"
#include "settings/EqualizerProfile.h"

#include <string>
#include <vector>

#include <wx/control.h>

class wxDC;
class wxScrollBar;
class wxScrollEvent;
class wxStaticText;

class CGraphButton : public wxControl {
public:
    // Cursor ids of the standard arrow and the cross shown while dragging.
    static constexpr int ArrowCursor = 32512;
    static constexpr int CrossCursor = 32515;
    static constexpr int Left = 20;
    static constexpr int Top = 4;

    CGraphButton(wxWindow *parent, wxWindowID id, const wxPoint &pos = wxDefaultPosition,
                 const wxSize &size = wxDefaultSize);

    // Fill mode over a source (not owned); read-only; drawn at 20 dB per division once laid out.
    void SetFillSource(IProfileGraphFillT<double, double> *source, int sampleRate, int dbPerDivision);
    // Point mode over a profile (not owned); editable while the profile is in point form.
    void SetEqualizerProfile(EqualizerProfile *profile, int dbPerDivision);
    // Zoom 10 when set, else 1.
    void SetLowFrequencyExpand(bool on);
    // Zoom so that the plot shows from .. to (the zoom is at least 1).
    void SetFrequencyRange(int from, int to);
    // A dashed line at that frequency; 0 for none.
    void SetMarkerFrequency(int hz) { markerHz_ = hz; }
    void SetSampleRate(int rate);
    int GetPlotPointCount() const { return zoom_ * plotWidth_; }
    void SetCursorShape(int cursorId);
    int GetCursorShape() const { return cursorId_; }
    // Index 0..4 of the scales 1, 2, 5, 10, 20 dB per division; returns the clamped index.
    int SetVerticalRangeIndex(int index);
    // The text control that shows the frequency and level under the mouse (not owned, may be null).
    void SetReadout(wxStaticText *readout) { readout_ = readout; }
    void ClearSelection();

    // What the control shows, for its owners and tests.
    int GetZoom() const { return zoom_; }
    int GetDbPerDivision() const { return dbPerDivision_; }
    int GetSelected() const { return selected_; }
    bool IsEditable() const { return editable_; }
    bool IsDragging() const { return dragging_; }
    int GetPlotWidth() const { return plotWidth_; }
    int GetPlotHeight() const { return plotHeight_; }
    std::vector<std::wstring> GetLevelLabels() const;
    // The frequency labels at the plot's grid lines, left to right.
    std::vector<std::wstring> GetFrequencyLabels() const;
    // The scroll bar of a zoomed fill-mode plot (hidden otherwise) and the first buffer point shown.
    wxScrollBar *GetScrollBar() const { return scroll_; }
    int GetScrollPosition() const { return scrollX_; }
    // The pixel of a profile point, and the position a mouse x selects.
    wxPoint PointToPixel(int position, int gain) const;
    int PositionFromX(int x) const;
    // The gain in dB a pixel row stands for.
    int ValueFromY(int y) const;
    const ProfileGraphT<double, double> &GetBuffer() const { return buffer_; }

    // Draws the whole control into the DC (the paint handler's picture).
    void Render(wxDC &dc);

private:
    enum class DragKind { First, Last, Inner };
    struct AxisLabel {
        int x;
        std::wstring text;
    };

    void LayOutPlot(bool force);
    void SetScale(int dbPerDivision);
    void SetZoom(int zoom);
    void Refill();
    // Shows the scroll bar for a zoomed fill-mode plot, hides it otherwise; the plot height follows.
    void PlaceScrollBar();
    std::vector<AxisLabel> FrequencyAxis() const;
    int XOf(int position) const;
    int YOf(double value) const;
    // The profile's points where the rate in use places them: what is shown and picked (one copy per
    // event; loops run over it).
    FixArray ShownPoints() const;
    // The points to change: an edit starts from the curve as shown, so the profile takes that rate.
    FixArray &EditedPoints();
    // The rate that labels the frequency axis.
    int AxisRate() const;
    int LastReachable(const FixArray &points) const;
    void Commit();
    void ShowReadout(double kHz, double level);
    void Select(int index);

    void OnPaint(wxPaintEvent &event);
    void OnSize(wxSizeEvent &event);
    void OnMotion(wxMouseEvent &event);
    void OnLeftDown(wxMouseEvent &event);
    void OnLeftUp(wxMouseEvent &event);
    void OnRightDown(wxMouseEvent &event);
    void OnKeyDown(wxKeyEvent &event);
    void OnCaptureLost(wxMouseCaptureLostEvent &event);
    void OnScroll(wxScrollEvent &event);
    bool AcceptsFocus() const override { return true; }
    wxSize DoGetBestSize() const override { return FromDIP(wxSize(300, 160)); }

    ProfileGraphT<double, double> buffer_;
    IProfileGraphFillT<double, double> *source_ = nullptr;
    EqualizerProfile *profile_ = nullptr;
    bool editable_ = true;
    bool laidOut_ = false;
    int plotWidth_ = 1;
    int plotHeight_ = 0;
    int dbPerDivision_ = 3;
    int topIndex_ = 2;
    int zeroOffset_ = 0;
    int rangeIndex_ = 3;
    int zoom_ = 1;
    int stepPixels_ = 0;
    int markerHz_ = 0;
    int selected_ = -1;
    int previousSelected_ = -1;
    bool dragging_ = false;
    DragKind dragKind_ = DragKind::Inner;
    int dragIndex_ = 0;
    wxPoint prevNeighbour_;
    wxPoint nextNeighbour_;
    int prevPosition_ = 0;
    int nextPosition_ = 255;
    wxPoint mouse_;
    bool mouseSeen_ = false;
    bool justDeleted_ = false;
    int cursorId_ = ArrowCursor;
    wxStaticText *readout_ = nullptr;
    wxScrollBar *scroll_ = nullptr;
    int scrollX_ = 0;
};
