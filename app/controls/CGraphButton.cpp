/*
 * Draws a frequency graph in one of two modes: a curve from a fill source, or an equalizer profile
 * whose points are edited by mouse and keyboard. Setting one mode clears the other. LayOutPlot
 * derives the plot width, SetZoom sizes the bin buffer from it, and PlaceScrollBar fixes the
 * height from which SetScale places the 0 dB line; drawing and coordinate conversion rely on these
 * results. Profile gains are stored with the opposite sign to the level shown, so larger values
 * lie lower. Edits end in Commit, which updates the table and notifies the owner.
 */
#include "app/controls/CGraphButton.h"

#include "foundation/Format.h"
#include "settings/EqualizerProfile.h"

#include <algorithm>
#include <cmath>

#include <wx/dcbuffer.h>
#include <wx/scrolbar.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/utils.h>

namespace {

// Decibels per division, selected by rangeIndex_.
constexpr int kScales[] = {1, 2, 5, 10, 20};
// The steps of the plus and minus keys; SetZoom itself also accepts factors between them.
constexpr int kZooms[] = {1, 10, 100};
// Point positions are stored in a byte, so the scale runs from 0 to 255 and the conversions divide
// by 256.
constexpr int kLastPosition = 255;

} // namespace

// wxWANTS_CHARS makes the arrow keys and Tab reach OnKeyDown instead of being taken for dialog
// navigation. The scroll bar is a child that stays hidden until PlaceScrollBar finds a zoomed
// source curve to scroll.
CGraphButton::CGraphButton(wxWindow *parent, wxWindowID id, const wxPoint &pos, const wxSize &size)
    : wxControl(parent, id, pos, size, wxBORDER_SUNKEN | wxWANTS_CHARS) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CGraphButton::OnPaint, this);
    Bind(wxEVT_SIZE, &CGraphButton::OnSize, this);
    Bind(wxEVT_MOTION, &CGraphButton::OnMotion, this);
    Bind(wxEVT_LEFT_DOWN, &CGraphButton::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CGraphButton::OnLeftUp, this);
    Bind(wxEVT_RIGHT_DOWN, &CGraphButton::OnRightDown, this);
    Bind(wxEVT_KEY_DOWN, &CGraphButton::OnKeyDown, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CGraphButton::OnCaptureLost, this);
    scroll_ = new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_HORIZONTAL);
    scroll_->Hide();
    for (const wxEventTypeTag<wxScrollEvent> &type :
         {wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN,
          wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE,
          wxEVT_SCROLL_CHANGED})
        scroll_->Bind(type, &CGraphButton::OnScroll, this);
}

void CGraphButton::SetFillSource(IProfileGraphFillT<double, double> *source, int sampleRate,
                                 int dbPerDivision) {
    buffer_.SetSampleRate(sampleRate);
    source_ = source;
    profile_ = nullptr;
    editable_ = false;
    selected_ = -1;
    scrollX_ = 0;
    SetScale(dbPerDivision);
    LayOutPlot(true);
}

// A profile in table mode is drawn but its points cannot be dragged, hence editable_. The scroll
// bar is placed before the scale is set because hiding the bar changes the plot height. A scale
// that is not in kScales is still used, but leaves rangeIndex_ as it was.
void CGraphButton::SetEqualizerProfile(EqualizerProfile *profile, int dbPerDivision) {
    source_ = nullptr;
    profile_ = profile;
    editable_ = profile && !profile->IsTableMode();
    selected_ = -1;
    // Points are edited on the unscrolled plot.
    scrollX_ = 0;
    PlaceScrollBar();
    SetScale(dbPerDivision);
    for (int i = 0; i < 5; ++i)
        if (kScales[i] == dbPerDivision)
            rangeIndex_ = i;
    LayOutPlot(false);
    Refresh();
}

void CGraphButton::SetLowFrequencyExpand(bool on) {
    SetZoom(on ? 10 : 1);
    Refresh();
}

// Only the width of the span counts, not where it begins. At 44100 Hz, a span of 2205 Hz gives
// 22050 / 2205, a zoom of 10.
void CGraphButton::SetFrequencyRange(int from, int to) {
    // An empty or reversed span would divide by zero: it shows the whole range instead.
    const int span = to - from;
    SetZoom(span > 0 ? std::max(1, (buffer_.GetSampleRate() / 2) / span) : 1);
}

void CGraphButton::SetSampleRate(int rate) {
    buffer_.SetSampleRate(rate);
    LayOutPlot(true);
}

void CGraphButton::SetCursorShape(int cursorId) {
    cursorId_ = cursorId;
    SetCursor(wxCursor(cursorId == CrossCursor ? wxCURSOR_CROSS : wxCURSOR_ARROW));
}

// Returns the index really used, so a caller stepping past either end can stay in step with the
// graph.
int CGraphButton::SetVerticalRangeIndex(int index) {
    rangeIndex_ = std::clamp(index, 0, 4);
    SetScale(kScales[rangeIndex_]);
    Refresh();
    return rangeIndex_;
}

void CGraphButton::ClearSelection() {
    selected_ = -1;
    Refresh();
}

// The plot has five divisions, and topIndex_ is how many of them lie above 0 dB. At 5 dB the
// labels run from 10 to -15, at 20 dB from 20 to -80. zeroOffset_ is the same distance in pixels:
// 80 or 40 for a height of 200. Before the first layout there is no height, so just the scale is
// kept; PlaceScrollBar calls this again later.
void CGraphButton::SetScale(int dbPerDivision) {
    dbPerDivision_ = std::max(1, dbPerDivision);
    if (plotHeight_ <= 0)
        return;
    if (dbPerDivision_ < 10) {
        topIndex_ = 2;
        zeroOffset_ = 2 * (plotHeight_ / 5);
    } else {
        topIndex_ = 1;
        zeroOffset_ = plotHeight_ / 5;
    }
}

void CGraphButton::SetZoom(int zoom) {
    zoom = std::max(1, zoom);
    // The width in pixels of one point position, used for rounding and for the least distance
    // between dragged points. It is set before the early return so that it follows the current
    // plot width.
    stepPixels_ = zoom * plotWidth_ / 256;
    if (zoom == zoom_ && buffer_.GetCount() == zoom * plotWidth_)
        return;
    zoom_ = zoom;
    // One bin per pixel of the zoomed curve: a plot 400 wide at zoom 10 needs 4000 bins, of which
    // 400 are in view at a time.
    buffer_.SetBinCount(zoom_ * plotWidth_);
    scrollX_ = 0;
    if (GetClientSize().x > 0) {
        Refill();
        PlaceScrollBar();
        Refresh();
    }
}

// Needs the buffer at its new size, since the scroll range is the bin count and the page is the
// plot width. A client height of 220 without the bar leaves 200 for the plot, the other 20 pixels
// holding the frequency labels.
void CGraphButton::PlaceScrollBar() {
    const wxSize client = GetClientSize();
    const wxSize least(
        scroll_->GetBestSize().x,
        std::max(scroll_->GetBestSize().y, wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, this)));
    // A control too small for the bar goes without it (GTK cannot squeeze a scroll bar below its least size).
    const bool shown = source_ && zoom_ > 1 && client.x >= least.x && client.y >= least.y;
    const int bar = shown ? least.y : 0;
    plotHeight_ = std::max(1, client.y - bar - 20);
    const int length = buffer_.GetCount();
    // The largest offset still fills the plot: 4000 bins in a plot 400 wide allow at most 3600.
    scrollX_ = std::clamp(scrollX_, 0, std::max(0, length - plotWidth_));
    if (shown) {
        scroll_->SetSize(0, client.y - bar, client.x, bar);
        scroll_->SetScrollbar(scrollX_, plotWidth_, length, plotWidth_);
    }
    scroll_->Show(shown);
    // The height may just have changed, and zeroOffset_ is derived from it.
    SetScale(dbPerDivision_);
}

// Scrolling moves the window over bins that are already filled, so the source is not asked again.
void CGraphButton::OnScroll(wxScrollEvent &event) {
    scrollX_ = std::clamp(event.GetPosition(), 0, std::max(0, buffer_.GetCount() - plotWidth_));
    Refresh();
}

// Does nothing once laid out, unless forced, so Render can call it on each paint at little cost.
// Resizing and a new sample rate force it.
void CGraphButton::LayOutPlot(bool force) {
    if (laidOut_ && !force)
        return;
    const wxSize client = GetClientSize();
    // A control narrower than its margins still plots one column: the width is a divisor below.
    plotWidth_ = std::max(1, client.x - 42);
    // SetZoom returns early when nothing seems to have changed; a zoom_ of 0 makes it take the
    // full path. It also puts the scroll position back to 0.
    const int zoom = zoom_;
    zoom_ = 0;
    SetZoom(zoom);
    PlaceScrollBar();
    if (source_) {
        Refill();
        SetScale(20);
        rangeIndex_ = 4;
    }
    laidOut_ = true;
    Refresh();
}

void CGraphButton::Refill() {
    if (!source_)
        return;
    // The busy cursor lasts until this object leaves scope, as filling a long buffer may take a
    // while.
    wxBusyCursor wait;
    buffer_.SetBinCount(zoom_ * plotWidth_);
    source_->FillGraph(buffer_);
}

// Ignores the scroll offset, which is 0 while a profile is shown. With a plot width of 512 at zoom
// 1, position 128 lies 256 pixels right of Left.
int CGraphButton::XOf(int position) const {
    return zoom_ * plotWidth_ * position / 256 + Left;
}

// Positive values go down the screen. At 20 dB per division and a height of 200, the value 20 lies
// 40 pixels below the 0 dB line, beside the label -20.
int CGraphButton::YOf(double value) const {
    return static_cast<int>(plotHeight_ * value / (5 * dbPerDivision_)) + Top + zeroOffset_;
}

// The inverse of YOf in whole decibels, as the integer division drops the fraction.
int CGraphButton::ValueFromY(int y) const {
    return 5 * dbPerDivision_ * (y - Top - zeroOffset_) / std::max(1, plotHeight_);
}

wxPoint CGraphButton::PointToPixel(int position, int gain) const {
    return {XOf(position), plotHeight_ * gain / (5 * dbPerDivision_) + Top + zeroOffset_};
}

// Adding half a step picks the nearest position. With a width of 512 at zoom 1 a step is 2 pixels,
// so 255 pixels from Left gives (255 + 1) * 256 / 512, which is 128 rather than 127.
int CGraphButton::PositionFromX(int x) const {
    const int position = ((x + stepPixels_ / 2 - Left) * 256) / zoom_ / plotWidth_;
    return std::clamp(position, 0, kLastPosition);
}

// A copy for drawing and hit tests, so looking at the curve does not alter the profile. Changes
// must go through EditedPoints, which first calls AdoptRateInUse and then hands out the profile's
// own list.
FixArray CGraphButton::ShownPoints() const {
    return profile_->GetPointsInUse();
}

FixArray &CGraphButton::EditedPoints() {
    profile_->AdoptRateInUse();
    return profile_->GetPoints();
}

int CGraphButton::LastReachable(const FixArray &points) const {
    // The last point that the zoomed plot still shows.
    int last = 0;
    // At zoom 10 the limit is 255 / 10 = 25, so a point at position 25 can be reached and one at
    // 26 cannot. Positions are taken to be in ascending order.
    for (int i = 0; i < static_cast<int>(points.size()); ++i)
        if (points[i].position <= kLastPosition / zoom_)
            last = i;
    return last;
}

std::vector<std::wstring> CGraphButton::GetLevelLabels() const {
    std::vector<std::wstring> labels;
    for (int i = 0; i <= 5; ++i)
        labels.push_back(Format(L"%d", (topIndex_ - i) * dbPerDivision_));
    return labels;
}

int CGraphButton::AxisRate() const {
    const int rate = profile_ ? profile_->GetRateInUse() : buffer_.GetSampleRate();
    // A profile not yet tied to a recording is drawn for the common CD rate.
    return rate > 0 ? rate : 44100;
}

std::vector<CGraphButton::AxisLabel> CGraphButton::FrequencyAxis() const {
    // Below 2 kHz there is no whole kHz step: the axis then shows its 0 alone.
    const int64_t n = std::max(1, static_cast<int>(AxisRate() * 0.5 / 1000));
    // Every second kHz over the whole zoomed range; those in the scrolled window are shown.
    int64_t i = (int64_t(scrollX_) * n + plotWidth_ - 1) / plotWidth_;
    i += i % 2;
    std::vector<AxisLabel> labels;
    for (; i <= zoom_ * n; i += 2) {
        const int64_t x = Left + i * plotWidth_ / n - scrollX_;
        if (x > Left + plotWidth_)
            break;
        labels.push_back({static_cast<int>(x), zoom_ == 1 ? Format(L"%d", static_cast<int>(i))
                                                          : Format(L"%3.2f", double(i) / zoom_)});
    }
    return labels;
}

std::vector<std::wstring> CGraphButton::GetFrequencyLabels() const {
    std::vector<std::wstring> labels;
    for (const AxisLabel &label : FrequencyAxis())
        labels.push_back(label.text);
    return labels;
}

void CGraphButton::Render(wxDC &dc) {
    const wxSize client = GetClientSize();
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    if (!source_ && !profile_)
        return;
    // Covers a first paint that comes before a size event has laid out the plot.
    LayOutPlot(false);
    // 8 points of a narrow face at 96 dpi: the labels must fit the 20-pixel margin left of the plot.
    dc.SetFont(wxFont(wxFontInfo(wxSize(0, 10)).FaceName("Arial")));
    dc.SetTextForeground(*wxBLACK);
    auto rightText = [&dc](const std::wstring &text, int right, int top) {
        const wxSize extent = dc.GetTextExtent(text);
        dc.DrawText(text, right - extent.x, top);
    };
    dc.SetPen(wxPen(wxColour(192, 192, 192)));
    const std::vector<std::wstring> levels = GetLevelLabels();
    for (int i = 0; i <= 5; ++i) {
        rightText(levels[i], 15, i * plotHeight_ / 5);
        const int y = i * plotHeight_ / 5 + 4;
        dc.DrawLine(Left, y, Left + plotWidth_, y);
    }
    rightText(L"dB", 15, 15);
    // Zoomed, the labels grow longer than their spacing: one that would overlap its left neighbour
    // (or leave the control) keeps its grid line only.
    int freeFrom = 0;
    for (const AxisLabel &label : FrequencyAxis()) {
        const int left = label.x - dc.GetTextExtent(label.text).x;
        if (left >= freeFrom) {
            rightText(label.text, label.x, plotHeight_ + Top + 4);
            freeFrom = label.x + 2;
        }
        dc.DrawLine(label.x, Top, label.x, Top + plotHeight_);
    }
    // The unit goes right of the plot, where no frequency label reaches.
    dc.DrawText(L"kHz", Left + plotWidth_ + 2, plotHeight_ + Top + 4);

    const wxPen curve(*wxRED, source_ ? 2 : 1);
    // The marker is placed by its share of the buffer's top frequency, so a buffer without one
    // shows no marker. Scrolled out of view, it is left out rather than drawn over the margins.
    if (markerHz_ != 0 && buffer_.GetMaximum() > 0) {
        const int x =
            static_cast<int>(zoom_ * plotWidth_ * markerHz_ / buffer_.GetMaximum()) + Left - scrollX_;
        dc.SetPen(wxPen(*wxBLUE, 2, wxPENSTYLE_SHORT_DASH));
        if (x >= Left && x <= Left + plotWidth_)
            dc.DrawLine(x, Top, x, Top + plotHeight_);
    }
    dc.SetClippingRegion(0, 0, client.x, client.y);
    if (source_) {
        dc.SetPen(curve);
        // The plot-width points from the scroll position (the first ones when not zoomed).
        const int count = std::min(plotWidth_, buffer_.GetCount() - scrollX_);
        for (int i = 0; i + 1 < count; ++i) {
            const int k = scrollX_ + i;
            // Source values are rounded to whole decibels before they are converted to pixels.
            dc.DrawLine(Left + i, YOf(std::round(buffer_[k])), Left + i + 1, YOf(std::round(buffer_[k + 1])));
        }
        return;
    }
    const FixArray points = ShownPoints();
    std::vector<wxPoint> line;
    for (const Fix &p : points)
        line.push_back(PointToPixel(p.position, p.gain));
    dc.SetPen(curve);
    // A line needs two points; a single one still gets its circle below.
    if (line.size() > 1)
        dc.DrawLines(static_cast<int>(line.size()), line.data());
    if (dragging_) {
        // The rubber band from the neighbours through the mouse stands for the point being moved.
        dc.SetPen(*wxBLACK_PEN);
        const wxPoint band[] = {prevNeighbour_, mouse_, nextNeighbour_};
        dc.DrawLines(3, band);
    }
    dc.SetPen(curve);
    for (int i = 0; i < static_cast<int>(line.size()); ++i) {
        dc.SetBrush(i == selected_ ? *wxBLUE_BRUSH : *wxWHITE_BRUSH);
        dc.DrawCircle(line[i], 3);
    }
}

void CGraphButton::OnPaint(wxPaintEvent &) {
    wxAutoBufferedPaintDC dc(this);
    Render(dc);
}

void CGraphButton::OnSize(wxSizeEvent &event) {
    if (source_ || profile_)
        LayOutPlot(true);
    event.Skip();
}

// previousSelected_ keeps the last real choice when the selection is cleared, so the arrow keys
// can resume from there.
void CGraphButton::Select(int index) {
    if (index != -1)
        previousSelected_ = index;
    if (index != selected_) {
        selected_ = index;
        Refresh();
    }
}

void CGraphButton::ShowReadout(double kHz, double level) {
    if (readout_)
        readout_->SetLabel(Format(L"Freq.: %3.2f   Level: %3.2f", kHz, level));
}

void CGraphButton::OnMotion(wxMouseEvent &event) {
    if (!profile_ || !editable_ || event.ControlDown())
        return;
    mouse_ = event.GetPosition();
    const int rate = AxisRate();
    const int bins = std::max(1, profile_->GetBinCount());
    if (!dragging_ || !event.LeftIsDown()) {
        mouseSeen_ = true;
        const int position = PositionFromX(mouse_.x);
        // The comparison below is strict: unzoomed, a point up to 2 positions away is picked,
        // while zoomed in the pointer must be on its exact position. Of two equally near points
        // the first wins.
        const int tolerance = zoom_ == 1 ? 3 : 1;
        const FixArray points = ShownPoints();
        int nearest = -1, best = tolerance;
        for (int i = 0; i < static_cast<int>(points.size()); ++i) {
            const int distance = std::abs(points[i].position - position);
            if (distance < best) {
                best = distance;
                nearest = i;
            }
        }
        if (nearest != selected_) {
            if (nearest != -1)
                previousSelected_ = nearest;
            selected_ = nearest;
            Refresh();
        }
        SetCursorShape(ArrowCursor);
        // The frequency snaps to the selected point, while the level is read from the table at the
        // pointer.
        const int shown = selected_ != -1 ? points[selected_].position : position;
        ShowReadout(shown * (rate * 0.5) / bins / 1000, -profile_->GetTable()[position]);
        return;
    }
    // Dragging: the point keeps its column at either end, and its distance from both neighbours.
    if (dragKind_ == DragKind::First)
        mouse_.x = XOf(0);
    else if (dragKind_ == DragKind::Last)
        mouse_.x = XOf(kLastPosition);
    else
        mouse_.x = std::clamp(mouse_.x, prevNeighbour_.x + stepPixels_,
                              std::max(prevNeighbour_.x + stepPixels_, nextNeighbour_.x - stepPixels_));
    mouse_.y = std::clamp(mouse_.y, 4, plotHeight_ + 4);
    SetCursorShape(CrossCursor);
    ShowReadout(PositionFromX(mouse_.x) * (rate * 0.5) / bins / 1000, -ValueFromY(mouse_.y));
    Refresh();
}

// Starts a drag and records what OnLeftUp needs: the index to insert at and the positions of both
// neighbours. mouseSeen_ is cleared by arrow-key selection, so a press counts only after the mouse
// has moved over the plot again.
void CGraphButton::OnLeftDown(wxMouseEvent &event) {
    SetFocus();
    if (!profile_ || !editable_ || !mouseSeen_ || dragging_)
        return;
    FixArray &points = EditedPoints();
    const int count = static_cast<int>(points.size());
    const int position = PositionFromX(event.GetX());
    // A press away from the points begins a new one between k - 1 and k. The search starts at 1 so
    // that a left neighbour exists, and a press beyond the last point does nothing. The profile
    // gains the point on release, not here.
    if (selected_ == -1) {
        int k = -1;
        for (int i = 1; i < count; ++i)
            if (points[i].position >= position) {
                k = i;
                break;
            }
        if (k == -1)
            return;
        dragKind_ = DragKind::Inner;
        dragIndex_ = k;
        prevPosition_ = points[k - 1].position;
        nextPosition_ = points[k].position;
        prevNeighbour_ = PointToPixel(points[k - 1].position, points[k - 1].gain);
        nextNeighbour_ = PointToPixel(points[k].position, points[k].gain);
    } else {
        const int s = selected_;
        dragIndex_ = s;
        const int before = s == 0 ? 0 : s - 1;
        const int after = s == 0 ? std::min(1, count - 1) : (s == count - 1 ? s : s + 1);
        dragKind_ = s == 0 ? DragKind::First : (s == count - 1 ? DragKind::Last : DragKind::Inner);
        prevPosition_ = points[before].position;
        nextPosition_ = points[after].position;
        prevNeighbour_ = PointToPixel(points[before].position, points[before].gain);
        nextNeighbour_ = PointToPixel(points[after].position, points[after].gain);
        // An end point has one neighbour. Using it for both ends makes the rubber band run out and
        // back along the same line.
        if (dragKind_ == DragKind::First)
            prevNeighbour_ = nextNeighbour_;
        if (dragKind_ == DragKind::Last)
            nextNeighbour_ = prevNeighbour_;
        // The point leaves the profile until the button is released.
        points.erase(points.begin() + s);
    }
    mouse_ = event.GetPosition();
    if (dragKind_ == DragKind::First)
        mouse_.x = XOf(0);
    else if (dragKind_ == DragKind::Last)
        mouse_.x = XOf(kLastPosition);
    dragging_ = true;
    if (!HasCapture())
        CaptureMouse();
    SetCursorShape(CrossCursor);
    Refresh();
}

// Takes the position from mouse_, which OnMotion has already limited, and not from the event;
// OnCaptureLost relies on this when it passes an event without coordinates.
void CGraphButton::OnLeftUp(wxMouseEvent &event) {
    if (!dragging_)
        return;
    if (HasCapture())
        ReleaseMouse();
    (void)event;
    FixArray &points = profile_->GetPoints();
    Fix point;
    point.gain = static_cast<int16_t>(ValueFromY(mouse_.y));
    bool insert = true;
    if (dragKind_ == DragKind::First) {
        point.position = 0;
    } else if (dragKind_ == DragKind::Last) {
        point.position = kLastPosition;
    } else {
        const int position = PositionFromX(mouse_.x);
        point.position = static_cast<uint8_t>(
            std::clamp(position, prevPosition_ + 1, std::max(prevPosition_ + 1, nextPosition_ - 1)));
        // An inner point needs a free position between its neighbours: with 10 and 12 it goes to
        // 11, with 10 and 11 there is no room and nothing is inserted.
        insert = nextPosition_ - prevPosition_ >= 2;
    }
    if (insert) {
        const int at = std::clamp(dragIndex_, 0, static_cast<int>(points.size()));
        points.insert(points.begin() + at, point);
    }
    // The drag state is cleared before Commit, because Commit runs the owner's handler at once.
    dragging_ = false;
    selected_ = -1;
    Commit();
}

void CGraphButton::OnCaptureLost(wxMouseCaptureLostEvent &) {
    // The button-up never comes: the point goes back where the pointer left it.
    if (dragging_) {
        wxMouseEvent up(wxEVT_LEFT_UP);
        OnLeftUp(up);
    }
}

void CGraphButton::OnRightDown(wxMouseEvent &event) {
    if (!profile_ || dragging_)
        return;
    const FixArray points = ShownPoints();
    const int position = PositionFromX(event.GetX());
    int nearest = -1, best = 3;
    // The loop leaves out the last point and the test after it rejects index 0, so both ends of
    // the curve stay. The search uses the shown copy, so a click that hits nothing leaves the
    // profile untouched.
    for (int i = 0; i + 1 < static_cast<int>(points.size()); ++i) {
        const int distance = std::abs(points[i].position - position);
        if (distance < best) {
            best = distance;
            nearest = i;
        }
    }
    if (nearest <= 0)
        return;
    FixArray &edited = EditedPoints();
    edited.erase(edited.begin() + nearest);
    selected_ = -1;
    // The owner learns of this change too, so that a removed point counts as an edit to be saved.
    Commit();
}

// The table is updated first, so the owner's handler sees the new curve. The owner receives an
// ordinary button event with this control's id and can bind to it as to a button.
void CGraphButton::Commit() {
    profile_->UpdateTable();
    Refresh();
    wxCommandEvent clicked(wxEVT_BUTTON, GetId());
    clicked.SetEventObject(this);
    ProcessWindowEvent(clicked);
}

void CGraphButton::OnKeyDown(wxKeyEvent &event) {
    const int key = event.GetKeyCode();
    const bool ctrl = event.ControlDown();
    const bool plus =
        key == WXK_NUMPAD_ADD || key == WXK_ADD || key == '+' || (key == '=' && event.ShiftDown());
    const bool minus = key == WXK_NUMPAD_SUBTRACT || key == WXK_SUBTRACT || key == '-';
    // wxWANTS_CHARS delivers Tab here as well; skipping it lets the focus move on to the next
    // control.
    if (key == WXK_TAB) {
        event.Skip();
        return;
    }
    if (profile_ && editable_ && !dragging_) {
        // Only keys that change the curve make the shown points the profile's own.
        const bool edits = selected_ != -1 &&
                           (ctrl ? (key == WXK_UP || key == WXK_DOWN || key == WXK_LEFT || key == WXK_RIGHT)
                                 : (key == WXK_DELETE || key == WXK_INSERT));
        FixArray shown;
        if (!edits)
            shown = ShownPoints();
        // Refers to the profile's own list when the key may change it, otherwise to the local
        // copy. A branch below that writes to points must therefore be covered by edits, or its
        // change is lost.
        FixArray &points = edits ? EditedPoints() : shown;
        const int count = static_cast<int>(points.size());
        const int last = count - 1;
        // End points can change their gain but cannot be moved sideways or deleted.
        auto inner = [&](int i) { return i > 0 && i < last; };
        if ((key == WXK_LEFT || key == WXK_RIGHT) && !ctrl) {
            int start = selected_ != -1 ? selected_ : std::clamp(previousSelected_, 0, last);
            int target = start;
            // After mouse use with nothing selected, the first arrow key brings back the previous
            // selection without moving on.
            if (mouseSeen_ && selected_ == -1)
                target = start;
            else if (key == WXK_RIGHT)
                target = std::min(start + 1, last);
            else if (justDeleted_)
                target = std::clamp(previousSelected_, 0, last);
            else
                target = std::max(start - 1, 0);
            target = std::min(target, LastReachable(points));
            mouseSeen_ = false;
            justDeleted_ = false;
            Select(target);
        } else if ((key == WXK_UP || key == WXK_DOWN) && ctrl) {
            if (selected_ != -1) {
                // The limits match the top and bottom of the plot. At 20 dB per division the
                // stored gain runs from -20 to 80, shown as +20 to -80 dB. Up subtracts because of
                // the reversed sign.
                const int low = dbPerDivision_ >= 10 ? -dbPerDivision_ : -2 * dbPerDivision_;
                const int high = dbPerDivision_ >= 10 ? 4 * dbPerDivision_ : 3 * dbPerDivision_;
                const int gain = std::clamp(points[selected_].gain + (key == WXK_UP ? -1 : 1), low, high);
                if (gain != points[selected_].gain) {
                    points[selected_].gain = static_cast<int16_t>(gain);
                    Commit();
                }
            }
        } else if ((key == WXK_LEFT || key == WXK_RIGHT) && ctrl) {
            if (selected_ != -1 && inner(selected_)) {
                const int s = selected_;
                const int position =
                    std::clamp(points[s].position + (key == WXK_LEFT ? -1 : 1), points[s - 1].position + 1,
                               std::min(points[s + 1].position - 1, kLastPosition / zoom_));
                // Positions must stay strictly ascending, and a step that changes nothing is not
                // committed as an edit.
                if (position != points[s].position && position > points[s - 1].position &&
                    position < points[s + 1].position) {
                    points[s].position = static_cast<uint8_t>(position);
                    Commit();
                }
            }
        } else if (key == WXK_DELETE && !ctrl) {
            if (selected_ != -1 && inner(selected_)) {
                points.erase(points.begin() + selected_);
                previousSelected_ = selected_ - 1;
                selected_ = -1;
                justDeleted_ = true;
                Commit();
            }
        } else if (key == WXK_INSERT && !ctrl) {
            if (selected_ == -1) {
                wxBell();
            } else if (count >= 2) {
                // The new point goes between f - 1 and f; for the first point that means after it.
                // Positions 40 and 60 with gains 0 and 10 give position 50 and gain 5. Zoomed, the
                // middle is taken up to the last visible position: at zoom 10, between 10 and 255,
                // it is (25 + 10) / 2 = 17.
                const int f = selected_ == 0 ? 1 : selected_;
                const int g = points[f].position, h = points[f - 1].position;
                int position = (std::min(g, kLastPosition / zoom_) + h) / 2;
                position = std::clamp(position, h + 1, std::max(h + 1, g - 1));
                Fix point;
                point.position = static_cast<uint8_t>(position);
                point.gain = static_cast<int16_t>((points[f].gain + points[f - 1].gain) / 2);
                // Adjacent positions leave no room, so no point is added and Select picks the
                // existing point at f.
                if (g - h > 1)
                    points.insert(points.begin() + f, point);
                Select(f);
                Commit();
            }
        } else if (key != WXK_CONTROL && !plus && !minus) {
            wxBell();
        }
        if (selected_ != -1 && readout_) {
            const int rate = AxisRate();
            const double kHz =
                std::clamp(points[selected_].position * double(rate) / 511000, 0.0, rate / 2000.0);
            ShowReadout(kHz, -points[selected_].gain);
        }
    } else if (key != WXK_CONTROL && !plus && !minus) {
        wxBell();
    }
    if (plus || minus) {
        int index = 2;
        // Finds the first step at or above the current zoom, since SetFrequencyRange can set
        // factors between the steps. From 11, plus goes to 100 and minus to 10; the clamp holds
        // the zoom at either end.
        for (int i = 0; i < 3; ++i)
            if (kZooms[i] >= zoom_) {
                index = i;
                break;
            }
        index = std::clamp(index + (plus ? 1 : -1), 0, 2);
        SetZoom(kZooms[index]);
        Refresh();
    }
}
