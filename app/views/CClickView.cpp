/*
 * Draws the waveform around the document's current record and keeps the finished picture in a
 * bitmap. Compose draws everything that depends on the document and the display settings; OnPaint
 * calls it when dirty_ is set or the size has changed, then lays the inverted block and play
 * cursor over a copy on the screen. Positions in the file are converted to the display timeline,
 * where cuts are closed up, before WaveGeometry turns them into pixels. Scrolling, scaling and a
 * Refresh of the whole window set dirty_, while a Refresh of a rectangle reuses the bitmap.
 */
#include "app/views/CClickView.h"

#include "app/base/CommandTables.h"
#include "app/controls/CFaderButton.h"
#include "app/controls/CQuorvBar.h"
#include "app/controls/CScaleButton.h"
#include "app/playback/DisplaySamples.h"
#include "app/playback/PlaybackEngine.h"
#include "app/views/ViewHost.h"
#include "document/CPellar3Doc.h"
#include "document/DocumentSettings.h"
#include "foundation/Prompt.h"
#include "settings/GlobalOptions.h"
#include "settings/ViewOptions.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/slider.h>

namespace {

constexpr int64_t kEnvelopeFrames = 50000;

int BackgroundIndex(const ViewOptions &options) {
    return std::clamp(static_cast<int>(options.Background), 0, 2);
}

} // namespace

wxColour CClickView::BackgroundColour(int background) {
    static const wxColour colours[3] = {{150, 150, 0}, {255, 255, 255}, {180, 180, 180}};
    return colours[std::clamp(background, 0, 2)];
}

wxColour CClickView::BandColour(int background) {
    return background == 1 ? wxColour(255, 255, 32) : wxColour(255, 255, 192);
}

CClickView::CClickView(wxWindow *parent, CPellar3Doc &doc, ViewOptions &options, ViewHost *host)
    : wxWindow(parent, 107, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE),
      doc_(doc), options_(options), host_(host) {
    // OnPaint covers the whole window, so the system must not erase the background first, which
    // would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CClickView::OnPaint, this);
    Bind(wxEVT_SIZE, &CClickView::OnSize, this);
    Bind(wxEVT_SCROLLWIN_TOP, &CClickView::OnVerticalScroll, this);
    Bind(wxEVT_SCROLLWIN_BOTTOM, &CClickView::OnVerticalScroll, this);
    Bind(wxEVT_SCROLLWIN_LINEUP, &CClickView::OnVerticalScroll, this);
    Bind(wxEVT_SCROLLWIN_LINEDOWN, &CClickView::OnVerticalScroll, this);
    Bind(wxEVT_SCROLLWIN_PAGEUP, &CClickView::OnVerticalScroll, this);
    Bind(wxEVT_SCROLLWIN_PAGEDOWN, &CClickView::OnVerticalScroll, this);
    Bind(wxEVT_SCROLLWIN_THUMBTRACK, &CClickView::OnVerticalScroll, this);
    Bind(wxEVT_SCROLLWIN_THUMBRELEASE, &CClickView::OnVerticalScroll, this);
    Bind(wxEVT_LEFT_DOWN, &CClickView::OnLeftDown, this);
    Bind(wxEVT_MOTION, &CClickView::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &CClickView::OnLeftUp, this);
    Bind(wxEVT_LEFT_DCLICK, &CClickView::OnDoubleClick, this);
    Bind(wxEVT_MOUSEWHEEL, &CClickView::OnWheel, this);
    Bind(wxEVT_KEY_DOWN, &CClickView::OnKeyDown, this);
    Bind(wxEVT_CONTEXT_MENU, &CClickView::OnContextMenu, this);
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent &) { OnPlaybackTimer(); });
    // This is OnSize's formula for a window 500 pixels high: it starts at 200.
    layout_.scrollY = 450 - 250;
    autoScale_ = options_.AutoScale;
    // The strips over the view map and count through it.
    if (ViewHost *frame = host_) {
        if (CScaleButton *strip = frame->GetScaleStrip()) {
            strip->SetSources(this, &doc_);
            scaleStrip_ = strip;
        }
        if (CFaderButton *fader = frame->GetFaderStrip()) {
            fader->SetSources(this, &doc_);
            faderStrip_ = fader;
        }
    }
}

// The strips hold a pointer to this view and to the document, so those still alive must be told to
// let go.
CClickView::~CClickView() {
    if (scaleStrip_)
        static_cast<CScaleButton *>(scaleStrip_.get())->SetSources(nullptr, nullptr);
    if (faderStrip_)
        static_cast<CFaderButton *>(faderStrip_.get())->SetSources(nullptr, nullptr);
    timer_.Stop();
    engine_.reset();
    HidePlayButton();
}

// Compose divides by this value, so it must not reach 0.
void CClickView::SetFramesPerDivision(int64_t frames) {
    framesPerDivision_ = std::max<int64_t>(1, frames);
}

void CClickView::SetVerticalScale(int level) {
    const bool two = doc_.GetRecording().sourceChannels >= 2;
    layout_ = ComputeVerticalLayout(verticalValue_, level, options_.TraceSep, two, GetClientSize().y);
    // A new layout can be shorter than the old one, so the scroll offset has to be brought back
    // into range.
    ApplyVerticalScroll();
    dirty_ = true;
    Refresh();
}

// The eight event types share one handler, which tells them apart by type. A null bar merely ends
// the connection from this side.
void CClickView::SetVerticalScrollBar(wxScrollBar *bar) {
    verticalBar_ = bar;
    if (!bar)
        return;
    for (const wxEventTypeTag<wxScrollEvent> &type :
         {wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN,
          wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE})
        bar->Bind(type, &CClickView::OnVerticalScrollBar, this);
    ApplyVerticalScroll();
}

void CClickView::ApplyVerticalScroll() {
    // The canvas scrolls as far as it reaches below the window, no further.
    const int page = std::max(1, GetClientSize().y);
    // A canvas of 1000 in a window of 600 scrolls from 0 to 400; a window taller than the canvas
    // stays at 0.
    layout_.scrollY = std::clamp(layout_.scrollY, 0, std::max(0, layout_.canvasHeight - page));
    // The bar is touched just when one of its values differs.
    if (wxScrollBar *bar = verticalBar_.get()) {
        // The thumb is the window; a click in the trough pages by 100 pixels.
        if (bar->GetThumbPosition() != layout_.scrollY || bar->GetThumbSize() != page ||
            bar->GetRange() != layout_.canvasHeight)
            bar->SetScrollbar(layout_.scrollY, page, layout_.canvasHeight, 100);
    }
}

// Serves both the window's own scroll events and those of the separate bar, hence the pairs of
// types. The result may lie outside the canvas, such as its full height for the bottom;
// ApplyVerticalScroll limits it. Thumb events take the reported position.
int CClickView::CanvasTarget(wxEventType type, int position) const {
    const int y = layout_.scrollY;
    if (type == wxEVT_SCROLLWIN_LINEUP || type == wxEVT_SCROLL_LINEUP)
        return y - 10;
    if (type == wxEVT_SCROLLWIN_LINEDOWN || type == wxEVT_SCROLL_LINEDOWN)
        return y + 10;
    if (type == wxEVT_SCROLLWIN_PAGEUP || type == wxEVT_SCROLL_PAGEUP)
        return y - 100;
    if (type == wxEVT_SCROLLWIN_PAGEDOWN || type == wxEVT_SCROLL_PAGEDOWN)
        return y + 100;
    if (type == wxEVT_SCROLLWIN_TOP || type == wxEVT_SCROLL_TOP)
        return 0;
    if (type == wxEVT_SCROLLWIN_BOTTOM || type == wxEVT_SCROLL_BOTTOM)
        return layout_.canvasHeight;
    return position;
}

void CClickView::ScrollCanvasTo(int y) {
    layout_.scrollY = y;
    ApplyVerticalScroll();
    dirty_ = true;
    Refresh();
}

void CClickView::OnVerticalScroll(wxScrollWinEvent &event) {
    if (event.GetOrientation() != wxVERTICAL)
        return;
    ScrollCanvasTo(CanvasTarget(event.GetEventType(), event.GetPosition()));
}

void CClickView::OnVerticalScrollBar(wxScrollEvent &event) {
    // The toolkit has already moved the thumb by its own step; the canvas takes ours and the thumb
    // follows it.
    ScrollCanvasTo(CanvasTarget(event.GetEventType(), event.GetPosition()));
}

// Ending the suspension composes afresh, because the picture held meanwhile may show records that
// have changed.
void CClickView::SetPaintSuspended(bool suspended) {
    paintSuspended_ = suspended;
    if (!suspended) {
        dirty_ = true;
        Refresh();
    }
}

wxColour CClickView::AdjustBackgroundColour(int background) {
    return background == 1 ? wxColour(150, 200, 200) : wxColour(0, 150, 150);
}

bool CClickView::DocumentAlive() const {
    // The framework closes the document before the window goes: paints and ticks in between must
    // leave it alone.
    return host_ && host_->ShowsDocument(doc_);
}

Click *CClickView::CurrentRecord() const {
    // By index: the document's pointer to its current record may lag behind a change of its array.
    const int index = doc_.GetCurrentIndex();
    // Index 0 stands for no current record.
    return index == 0 ? nullptr : doc_.GetClick(index);
}

WaveGeometry CClickView::GetGeometry() const {
    WaveGeometry g;
    // Until the first Compose has set width_, the client width stands in for it.
    g.width = width_ ? width_ : GetClientSize().x;
    g.framesPerDivision = framesPerDivision_;
    if (const Click *current = CurrentRecord())
        g.centre = doc_.FileToSplicedPosition(current->GetBasePosition());
    return g;
}

// The way back from a pixel: the offset from the centre gives a display position, which is
// converted to a file position and kept within the recording. The inner max keeps the range valid
// if the end lies before the start.
int64_t CClickView::FilePositionFromX(int x) const {
    const WaveGeometry g = GetGeometry();
    const int64_t p = doc_.SplicedToFilePosition(g.centre + g.MouseDelta(x));
    return std::clamp(p, doc_.GetRecording().start,
                      std::max(doc_.GetRecording().start, doc_.GetRecording().end));
}

int CClickView::XFromFilePosition(int64_t position) const {
    return GetGeometry().XOf(doc_.FileToSplicedPosition(position));
}

int CClickView::PixelOffset(int64_t a, int64_t b) const {
    return GetGeometry().PixelOffset(a, b);
}

bool CClickView::IsWaveDisplay() const {
    return doc_.IsWaveDisplaySelected();
}

// The edges may come in either order, as a drag to the left gives them.
void CClickView::SetBlockEdges(int64_t start, int64_t end) {
    blockStart_ = std::min(start, end);
    blockEnd_ = std::max(start, end);
    UpdateBlockHighlight();
    // Commands that depend on the block look again.
    if (ViewHost *frame = host_)
        frame->GetHostWindow()->UpdateWindowUI(wxUPDATE_UI_RECURSE);
}

void CClickView::ReadDisplaySamples(int mode, int16_t *values, int64_t position, int64_t count) {
    ::ReadDisplaySamples(doc_, mode, values, position, count);
}

// Draws one channel of interleaved stereo samples and returns its highest excursion above the zero
// line, in pixels; swings below the line do not count. The pen's colour and width are the input
// for both ways of drawing.
int CClickView::DrawTrace(wxDC &dc, const int16_t *values, int channel, int64_t frames, int zeroLine,
                          double pixelsPerFrame, int64_t step, int xOffset) {
    const int thickness = std::max(1, dc.GetPen().GetWidth());
    const wxColour colour = dc.GetPen().GetColour();
    // With verticalValue_ at 2 the scale is 0.8, so a sample of 100 rises 80 pixels.
    const double scale = 1.6 / verticalValue_;
    int best = 0;
    std::vector<wxPoint> points;
    std::vector<wxRect> columns;
    if (step == 1)
        points.reserve(static_cast<size_t>(frames + 2));
    else
        columns.reserve(static_cast<size_t>(frames / step + 2));
    // With step 1 each frame is a point of a polyline; otherwise each step becomes one column from
    // its lowest to its highest sample. A rest shorter than a step is left out: 10 frames at step
    // 4 give columns for 0 to 3 and 4 to 7.
    for (int64_t j = 0; j + step <= frames; j += step) {
        const int x = xOffset + static_cast<int>(j * pixelsPerFrame);
        if (step == 1) {
            const int dy = static_cast<int>(values[j * 2 + channel] * scale);
            best = std::max(best, dy);
            points.emplace_back(x, zeroLine - dy);
            continue;
        }
        // The extremes start at the far ends of the range, so the first sample replaces both.
        int lo = 32767, hi = -32768;
        for (int64_t f = j; f < j + step; ++f) {
            const int v = values[f * 2 + channel];
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        // For a high of 100 and a low of -50 at scale 0.8, top is 80 and bottom is -40: the column
        // starts 80 above the line and is 121 high. The extra pixel keeps silence visible.
        const int top = static_cast<int>(hi * scale), bottom = static_cast<int>(lo * scale);
        best = std::max(best, top);
        // One filled column per step: a zig-zag polyline costs the toolkit a join at every turn.
        columns.emplace_back(x, zeroLine - top, thickness, top - bottom + 1);
    }
    if (points.size() > 1)
        dc.DrawLines(static_cast<int>(points.size()), points.data());
    if (!columns.empty()) {
        // All columns in one fill (overlapping ones joined): far cheaper than a fill each.
        if (wxGraphicsContext *gc = dc.GetGraphicsContext()) {
            wxGraphicsPath path = gc->CreatePath();
            for (const wxRect &r : columns)
                path.AddRectangle(r.x, r.y, r.width, r.height);
            gc->SetBrush(wxBrush(colour));
            // Columns can overlap when the pen is wider than their spacing. The winding rule fills
            // the overlap, where the odd-even rule would leave holes.
            gc->FillPath(path, wxWINDING_RULE);
        } else {
            // A pen would outline each rectangle and make it larger, so it is put aside and
            // restored for the caller.
            const wxPen pen = dc.GetPen();
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(colour));
            for (const wxRect &r : columns)
                dc.DrawRectangle(r);
            dc.SetPen(pen);
        }
    }
    return best;
}

// Draws from back to front: background, highlight, grid, cut hatching, grey margins, traces, scale
// ticks, then labels, track flags and cues. Along the way it records results in members, among
// them the geometry used, the highlight's edges, the data's edges and the highest excursions, so
// it resets these first.
void CClickView::Compose(wxDC &dc, wxSize size) {
    const int bg = BackgroundIndex(options_);
    // Set before the geometry is asked for, which takes its width from here.
    width_ = size.x;
    const int height = size.y;
    // Crisp lines: exact colours, and far less work for the toolkit.
    if (wxGraphicsContext *gc = dc.GetGraphicsContext())
        gc->SetAntialiasMode(wxANTIALIAS_NONE);
    // The edit window's adjust mode shows in the background's colour.
    dc.SetBackground(wxBrush(adjustMode_ ? AdjustBackgroundColour(bg) : BackgroundColour(bg)));
    dc.Clear();
    playX_ = 0;
    excursion_[0] = excursion_[1] = 1;
    insideSplice_ = false;
    highlightLeft_ = highlightRight_ = 0;
    density_.clear();
    const int traceSep = options_.TraceSep;
    // The traces' zero lines in window coordinates: with the zero line at 400, a scroll offset of
    // 200 and a separation of 100 they lie at 200 and 300. They can be negative when scrolled
    // away.
    const int y0 = layout_.zeroLine - layout_.scrollY;
    const int y1 = y0 + traceSep;
    const bool two = doc_.GetRecording().sourceChannels >= 2;
    const bool wave = doc_.IsWaveDisplaySelected();

    const Click *current = CurrentRecord();
    WaveGeometry g = GetGeometry();
    g.width = width_;
    last_ = g;
    const double p = g.PixelsPerFrame();
    const int64_t L = g.LeftEdge(), R = g.RightEdge(), c = g.centre;
    const bool marker = current && current->IsTrackMarker();
    // The highlighted gap of a boundary, in x.
    int gapLeft = 0, gapRight = -1;

    if (marker) {
        // A track boundary carries its track in a negative width: -5 gives w = 5, the end of track
        // 2, and -4 gives its start. The gap reaches to the neighbouring track or, without one, to
        // the edge of the data.
        const int w = -current->width;
        const int track = w / 2;
        const bool end = w % 2 == 1;
        CTrackArray &tracks = doc_.GetTrackList().Tracks();
        int64_t neighbour = end ? DataEndDisplay() : DataStartDisplay();
        if (end && track + 1 < tracks.GetCount())
            neighbour = tracks[track + 1].start;
        else if (!end && track - 1 >= 1)
            neighbour = tracks[track - 1].end;
        // For a boundary, type holds the handle's distance from the window's centre in pixels.
        const int handle = current->type;
        const int o = g.PixelOffset(neighbour, c);
        int a = end ? handle : o, b = end ? o : handle;
        // Without a gap between the tracks, or with edges in the wrong order, the gap shrinks to
        // the handle itself.
        if (doc_.GetTrackList().IsGapless() || b < a)
            a = b = handle;
        const int cx = width_ / 2;
        gapLeft = cx + a;
        gapRight = cx + b;
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(*wxBLACK_BRUSH);
        // Two extra pixels on each side keep a closed gap visible as a black bar 4 pixels wide.
        dc.DrawRectangle(gapLeft - 2, 0, gapRight - gapLeft + 4, height);
        const int hx = cx + handle;
        dc.SetBrush(wxBrush(bg == 1 ? wxColour(0, 0, 255) : wxColour(255, 255, 255)));
        dc.DrawRectangle(end ? gapLeft : gapRight - 1, 0, 2, height);
        // The highlight covers the side beyond the handle: to the right for the end of a track, to
        // the left for its start.
        if (end) {
            highlightLeft_ = hx;
            highlightRight_ = width_;
        } else {
            highlightLeft_ = 0;
            highlightRight_ = hx;
        }
    } else if (current) {
        // Bits 2 to 8 of the width hold a length in units of 25 frames, less one. A width of 12
        // gives 3, hence 100 frames; at 10 frames per division half is 10 and the band 21 pixels
        // wide.
        const int half = static_cast<int>((((current->width >> 2) & 0x7F) * 25 + 25) / framesPerDivision_);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(BandColour(bg)));
        dc.DrawRectangle(width_ / 2 - half, 0, 2 * half + 1, height);
        highlightLeft_ = width_ / 2 - half;
        highlightRight_ = width_ / 2 + half;
    }
    const wxPen scalePen(bg == 1 ? wxColour(128, 128, 128) : wxColour(255, 255, 255));
    if (gridOn_) {
        dc.SetPen(wxPen(bg == 1 ? wxColour(200, 255, 255) : wxColour(128, 128, 128)));
        // The grid is aligned on the window's centre: at a width of 820 the remainder is 10, so
        // lines fall at 10, 60 and on to 410.
        int first = (width_ / 2) % 50;
        for (int x = first - 50; x < width_ + 50; x += 50)
            dc.DrawLine(x, 0, x, height);
        // The remainder is taken twice because y0 may be negative: -30 gives 20, where a single
        // remainder would stay at -30.
        int firstY = ((y0 - 1) % 50 + 50) % 50;
        for (int y = firstY; y < height; y += 50)
            dc.DrawLine(0, y, width_, y);
    }
    // The centre scale: ticks every 10 pixels, longer on the 50-pixel grid.
    auto centreScale = [&] {
        dc.SetPen(scalePen);
        const int cx = width_ / 2;
        for (int y = ((y0 - 50) % 10 + 10) % 10 - 50; y < height; y += 10)
            dc.DrawLine(cx, y, cx + (((y - y0) % 50 + 50) % 50 == 0 ? 10 : 5), y);
        dc.DrawLine(cx, 0, cx, height);
    };
    if (options_.Scale && current) {
        dc.SetPen(scalePen);
        for (int line = 0; line < 2; ++line) {
            const bool shown = line == 0 ? leftOn_ && wave : rightOn_ && wave && two;
            if (!shown)
                continue;
            const int y = line == 0 ? y0 : y1;
            dc.DrawLine(0, y, width_, y);
            for (int x = (width_ / 2) % 10; x < width_; x += 10)
                dc.DrawLine(x, y, x, y - (((x - width_ / 2) % 50 + 50) % 50 == 0 ? 10 : 5));
        }
        if (!marker)
            centreScale();
    }
    // Positions are drawn relative to the current record, so without one the picture ends with the
    // background, and with the grid if it is on.
    if (!current)
        return;
    dc.SetFont(wxFont(wxFontInfo(10).FaceName("Tahoma")));

    // Cut blocks: their splice regions on the display timeline, hatched.
    ExcludeBlockArray &cuts = doc_.GetCuts().BlocksForChange();
    // A diagonal cross hatch drawn line by line: the toolkit's hatch brushes do not reach a bitmap
    // on every back end.
    dc.SetPen(wxPen(wxColour(0, 0, 255)));
    for (int i = 0; i < cuts.GetCount(); ++i) {
        const ExcludeBlock &cut = cuts[size_t(i)];
        // The splice region lies just before the cut's start. Its end comes from adding its length
        // on the display timeline, not from converting the end of the cut.
        const int64_t a = doc_.FileToSplicedPosition(cut.start - cut.splice);
        const int64_t b = a + cut.splice;
        if (c >= a && c <= b)
            insideSplice_ = true;
        // The region is limited to a little beyond the window, so a splice far wider than the
        // window costs no more hatching than the window needs.
        const int xa = std::max(-2, g.XOf(a)), xb = std::min(width_ + 2, g.XOf(b));
        if (xb > xa) {
            wxDCClipper clip(dc, wxRect(xa, 0, std::max(2, xb - xa), height));
            // The diagonals start one window height to the left so that they also fill the lower
            // corner. Less that height the start is a multiple of 8, which lines up the hatching
            // of separate cuts.
            for (int d = xa - height - (xa % 8); d < xb; d += 8) {
                dc.DrawLine(d, 0, d + height, height);
                dc.DrawLine(d + height, 0, d, height);
            }
        }
    }

    // The part of the window that holds data.
    const int64_t dataStart = DataStartDisplay();
    const int64_t dataEnd = DataEndDisplay();
    int left = 0, right = width_;
    int64_t from = L, to = R;
    if (L < dataStart) {
        // The distance is in bytes, 4 to a frame: 4000 bytes before the data at 0.1 pixels per
        // frame make 100 pixels, plus 1. Reading then begins where the data does.
        left = static_cast<int>((dataStart - L) * p) / 4 + 1;
        from = dataStart;
    }
    if (R > dataEnd) {
        right -= static_cast<int>((R - dataEnd) * p) / 4;
        to = dataEnd;
    }
    dataLeft_ = left;
    dataRight_ = right;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(128, 128, 128)));
    // Where the window reaches beyond the recording it is grey; left and right may lie outside the
    // window and are limited for drawing.
    if (left > 0)
        dc.DrawRectangle(0, 0, std::min(left, width_), height);
    if (right < width_)
        dc.DrawRectangle(std::max(0, right), 0, width_ - std::max(0, right), height);

    const int64_t step = g.Step();
    const double scale = 1.6 / verticalValue_;
    // A track boundary shows levels instead of the waveform when the level display is chosen or
    // the automatic switch is on.
    const bool boundaryLevels = marker && (!wave || doc_.Flags().autoSwitchToTrackView);
    if (to > from && (boundaryLevels || !wave)) {
        // A left edge of 0 with a right edge of -1 is an empty gap.
        DrawLevels(dc, g, y1, from, to, boundaryLevels ? gapLeft : 0, boundaryLevels ? gapRight : -1);
    } else if (to > from && wave) {
        const int xFrom = static_cast<int>((from - L) / 4 * p);
        if (framesPerDivision_ < kEnvelopeFrames) {
            // Only whole frames are read: 4003 bytes become 4000, which is 2000 16-bit values,
            // with 8 to spare in the buffers.
            const int64_t bytes = (to - from) / 4 * 4;
            const auto values = static_cast<size_t>(bytes / 2 + 8);
            original_.assign(values, 0);
            corrected_.assign(values, 0);
            ReadDisplaySamples(0, original_.data(), from, bytes);
            ReadDisplaySamples(1, corrected_.data(), from, bytes);
            if (hideNormalisation_)
                doc_.GetReader().ApplyChannelGains16(original_.data(), bytes / 2);
            const int64_t frames = bytes / 4;
            wxPen originalPen(wxColour(0, 0, 255), 1, options_.ThinTrace ? wxPENSTYLE_DOT : wxPENSTYLE_SOLID);
            const int thick = options_.ThinTrace ? 1 : 2;
            // Both originals are drawn before the corrected traces, so the original stays visible
            // just where the corrected trace does not cover it. Only the corrected traces count
            // for the excursions.
            if (leftOn_) {
                dc.SetPen(originalPen);
                DrawTrace(dc, original_.data(), 0, frames, y0, p, step, xFrom);
            }
            if (rightOn_ && two) {
                dc.SetPen(originalPen);
                DrawTrace(dc, original_.data(), 1, frames, y1, p, step, xFrom);
            }
            if (leftOn_) {
                dc.SetPen(wxPen(wxColour(0, 255, 0), thick));
                excursion_[0] = std::max(1, DrawTrace(dc, corrected_.data(), 0, frames, y0, p, step, xFrom));
            }
            if (rightOn_ && two) {
                dc.SetPen(wxPen(wxColour(255, 0, 0), thick));
                excursion_[1] = std::max(1, DrawTrace(dc, corrected_.data(), 1, frames, y1, p, step, xFrom));
            }
        } else {
            // Far out: the per-block summaries.
            const std::vector<Quick> &quick = doc_.GetRecording().quick;
            const float gains[2] = {doc_.GetReader().leftGain, doc_.GetReader().rightGain};
            std::vector<wxPoint> lines[2];
            // Each column stands for step frames of 4 bytes, and its extremes are gathered from
            // the summaries met every 1024 frames.
            for (int64_t q = from; q < to; q += step * 4) {
                // Starting from 0 makes each column touch the zero line, even if the signal stays
                // on one side of it.
                int lo[2] = {0, 0}, hi[2] = {0, 0};
                for (int64_t f = 0; f < step; f += 1024) {
                    // The conversion is made for each sample point rather than once per column,
                    // since a cut may fall within the column.
                    const int64_t file = doc_.SplicedToFilePosition(q + f * 4);
                    const auto index = static_cast<size_t>(file / Recording::LevelBlockSize);
                    if (index >= quick.size())
                        break;
                    const Quick &s = quick[index];
                    // Multiplying by 256 brings the summaries to the range of 16-bit samples, so
                    // the same scale fits both ways of drawing.
                    lo[0] = std::min(lo[0], s.leftMin * 256), hi[0] = std::max(hi[0], s.leftMax * 256);
                    lo[1] = std::min(lo[1], s.rightMin * 256), hi[1] = std::max(hi[1], s.rightMax * 256);
                }
                const int x = g.XOf(q);
                for (int ch = 0; ch < 2; ++ch) {
                    const int zero = ch == 0 ? y0 : y1;
                    // The channel gains are applied here, as the summaries are taken directly from
                    // the recording.
                    const int top = static_cast<int>(hi[ch] * scale * gains[ch]);
                    excursion_[ch] = std::max(excursion_[ch], top);
                    // Points are stored in pairs, top and then bottom; the loop that draws them
                    // steps by 2. The extra pixel keeps a silent column one pixel high.
                    lines[ch].emplace_back(x, zero - top);
                    lines[ch].emplace_back(x, zero - static_cast<int>(lo[ch] * scale * gains[ch]) + 1);
                }
            }
            for (int ch = 0; ch < 2; ++ch) {
                if ((ch == 0 ? !leftOn_ : !(rightOn_ && two)) || lines[ch].size() < 2)
                    continue;
                dc.SetPen(*wxTRANSPARENT_PEN);
                dc.SetBrush(wxBrush(ch == 0 ? wxColour(0, 192, 0) : wxColour(192, 0, 0)));
                for (size_t i = 0; i + 1 < lines[ch].size(); i += 2)
                    dc.DrawRectangle(lines[ch][i].x, lines[ch][i].y, 1, lines[ch][i + 1].y - lines[ch][i].y);
            }
        }
    }

    if (doc_.Flags().signature && !marker) {
        // The counts must be ready before the strip is refreshed, because it draws them.
        ComputeDensity(g, left, right);
        // The fade editor strip draws the new counts.
        if (faderStrip_)
            faderStrip_->Refresh(false);
    }

    // Zero-line ticks over the traces.
    if (traceSep != 0) {
        // The traces may have covered the centre scale drawn earlier, so it is drawn once more.
        if (!marker)
            centreScale();
        if (ViewHost *frame = host_)
            if (CScaleButton *strip = frame->GetScaleStrip())
                strip->Refresh(false);
        dc.SetPen(scalePen);
        for (int line = 0; line < 2; ++line) {
            // In the level display the upper line is left out and the lower one shown, whatever
            // the channel switches say.
            const bool shown = line == 0 ? leftOn_ && wave : !wave || (rightOn_ && two);
            if (!shown)
                continue;
            const int y = line == 0 ? y0 : y1;
            dc.DrawLine(std::max(0, left), y, std::min(width_, right), y);
            for (int x = (width_ / 2) % 10; x < width_; x += 10)
                if (x >= left && x < right)
                    dc.DrawLine(x, y, x, y - (((x - width_ / 2) % 50 + 50) % 50 == 0 ? 10 : 5));
        }
    }

    if (marker)
        DrawBoundaryLabels(dc, *current, y1 + 5, gapLeft, gapRight);

    // Track flags: the track list is on the display timeline already.
    dc.SetPen(wxPen(*wxBLACK, 2));
    dc.SetTextForeground(*wxBLACK);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    CTrackArray &tracks = doc_.GetTrackList().Tracks();
    // Counting starts at 1 because entry 0 is not shown as a track.
    for (int i = 1; i < tracks.GetCount(); ++i) {
        for (int edge = 0; edge < 2; ++edge) {
            const int64_t pos = edge == 0 ? tracks[i].start : tracks[i].end;
            const int x = g.XOf(pos);
            if (x < -9 || x >= width_)
                continue;
            // The bracket opens towards the inside of its track: to the right at the start, to the
            // left at the end. The label stands on the same side.
            const int d = edge == 0 ? 5 : -5;
            for (int line = 0; line < 2; ++line) {
                const bool shown = line == 0 ? leftOn_ && wave : !marker;
                if (!shown)
                    continue;
                const int Y = line == 0 ? y0 : y1;
                wxPoint bracket[4] = {{x + d, Y - 30}, {x, Y - 25}, {x, Y + 25}, {x + d, Y + 30}};
                dc.DrawLines(4, bracket);
                wxString label = wxString::Format(L" Track %d ", i);
                const int tw = dc.GetTextExtent(label).x;
                dc.DrawText(label, edge == 0 ? x + 5 : x - 5 - tw, Y + 5);
            }
        }
    }

    // Cue markers.
    dc.SetPen(wxPen(wxColour(0, 255, 255), 2));
    for (uint32_t cue : doc_.GetTrackList().CuePositions()) {
        // Cues are stored as file positions and need the conversion that the track edges do not.
        const int x = g.XOf(doc_.FileToSplicedPosition(cue));
        if (x < -9 || x >= width_)
            continue;
        for (int line = 0; line < 2; ++line) {
            const bool shown = line == 0 ? leftOn_ && wave : !marker && (!wave || rightOn_);
            if (!shown)
                continue;
            const int y = line == 0 ? y0 : y1;
            dc.DrawLine(x, y - 10, x, y + 10);
            dc.DrawLine(x - 4, y - 10, x + 4, y - 10);
            dc.DrawLine(x - 4, y + 10, x + 4, y + 10);
        }
    }
    paintedOnce_ = true;
}

// Changes the bitmap itself, for pictures made by Render. Columns outside it are cut off, and an
// empty strip leaves it untouched.
void CClickView::InvertColumns(wxBitmap &bitmap, int left, int right) {
    left = std::clamp(left, 0, bitmap.GetWidth());
    right = std::clamp(right, 0, bitmap.GetWidth());
    if (right <= left || bitmap.GetHeight() <= 0)
        return;
    const wxRect strip(left, 0, right - left, bitmap.GetHeight());
    wxImage image = bitmap.GetSubBitmap(strip).ConvertToImage();
    unsigned char *data = image.GetData();
    const size_t n = static_cast<size_t>(strip.width) * strip.height * 3;
    // The image has three bytes per pixel. Inverting a second time would restore the original
    // values.
    for (size_t i = 0; i < n; ++i)
        data[i] = static_cast<unsigned char>(255 - data[i]);
    wxMemoryDC dc(bitmap);
    dc.DrawBitmap(wxBitmap(image), left, 0);
}

// Gives the block's columns within the window. A drag in progress, or one held while the cut
// window is open, takes precedence over the stored block. The answer is false when no column
// remains, also when the block lies wholly outside the window.
bool CClickView::BlockColumns(int &left, int &right) const {
    if (dragActive_ || (cutWindowOpen_ && dragLeft_ != dragRight_)) {
        left = std::min(dragLeft_, dragRight_);
        right = std::max(dragLeft_, dragRight_);
    } else if (HasBlock() && CurrentRecord()) {
        left = XFromFilePosition(blockStart_);
        right = XFromFilePosition(blockEnd_);
    } else {
        return false;
    }
    const int width = width_ ? width_ : GetClientSize().x;
    left = std::clamp(left, 0, width);
    right = std::clamp(right, 0, width);
    return right > left;
}

wxRect CClickView::GetBlockScreenRect() const {
    int left = 0, right = 0;
    if (!BlockColumns(left, right))
        return {};
    return wxRect(ClientToScreen(wxPoint(left, 0)), wxSize(right - left, GetClientSize().y));
}

void CClickView::Render(wxBitmap &bitmap, wxSize size) {
    if (!bitmap.IsOk() || bitmap.GetSize() != size)
        bitmap.Create(size, 24);
    {
        // The inner scope releases the bitmap before InvertColumns selects it into a device
        // context of its own.
        wxMemoryDC dc(bitmap);
        Compose(dc, size);
    }
    int a = 0, b = 0;
    if (BlockColumns(a, b))
        InvertColumns(bitmap, a, b);
}

void CClickView::Refresh(bool eraseBackground, const wxRect *rect) {
    // RefreshRect arrives here with a rectangle, so moving the play cursor does not cost a new
    // picture.
    if (!rect)
        dirty_ = true;
    wxWindow::Refresh(eraseBackground, rect);
}

void CClickView::Repaint() {
    dirty_ = true;
    Refresh(false);
}

// Takes a position on the display timeline; a negative one hides the cursor, for which playX_ is
// 0.
void CClickView::SetPlayPosition(int64_t position) {
    const int old = playX_;
    playPosition_ = position;
    playX_ = position < 0 ? 0 : GetGeometry().XOf(position);
    if (old == playX_)
        return;
    // Only the strips under the old and the new cursor change.
    if (old > 0)
        RefreshRect(wxRect(old - 1, 0, 3, GetClientSize().y), false);
    if (playX_ > 0)
        RefreshRect(wxRect(playX_ - 1, 0, 3, GetClientSize().y), false);
}

void CClickView::OnSize(wxSizeEvent &event) {
    dirty_ = true;
    if (layout_.canvasHeight == 1000 && layout_.zeroLine == 400)
        layout_.scrollY = 450 - GetClientSize().y / 2;
    ApplyVerticalScroll();
    Refresh();
    event.Skip();
}

namespace {
// The inverse of a strip of the picture, drawn over it.
void DrawInverted(wxDC &dc, const wxBitmap &picture, int left, int right) {
    // Unlike InvertColumns, this leaves the picture as it is and draws the inverse on the target,
    // so the stored bitmap can be used for the next paint.
    const int height = picture.GetHeight();
    left = std::clamp(left, 0, picture.GetWidth());
    right = std::clamp(right, 0, picture.GetWidth());
    if (right <= left || height <= 0)
        return;
    wxImage image = picture.GetSubBitmap(wxRect(left, 0, right - left, height)).ConvertToImage();
    unsigned char *data = image.GetData();
    for (size_t i = 0, n = size_t(image.GetWidth()) * image.GetHeight() * 3; i < n; ++i)
        data[i] = static_cast<unsigned char>(255 - data[i]);
    dc.DrawBitmap(wxBitmap(image), left, 0);
}
} // namespace

void CClickView::OnPaint(wxPaintEvent &) {
    wxPaintDC dc(this);
    if (!DocumentAlive()) {
        dc.SetBackground(wxBrush(BackgroundColour(0)));
        dc.Clear();
        return;
    }
    if (ViewHost *frame = host_) {
        // What the frame's bars set is drawn into the picture: a change composes it again.
        const auto shown = std::make_tuple(
            std::max<int64_t>(1, frame->GetFramesPerDivision()), std::max(1, frame->GetVerticalScaleValue()),
            frame->IsLeftChannelOn(), frame->IsRightChannelOn(), frame->IsGridOn());
        // The tie refers to the five members, so the assignment below updates them together.
        // Setting dirty_ is enough here, as this paint goes on to compose.
        auto held = std::tie(framesPerDivision_, verticalValue_, leftOn_, rightOn_, gridOn_);
        if (shown != held) {
            held = shown;
            dirty_ = true;
        }
        frame->PlaceScaleStrip(options_.Scale);
    }
    const wxSize size = GetClientSize();
    if (size.x <= 0 || size.y <= 0)
        return;
    // Paints for the overlays (play cursor, block) leave the composed picture as it is; a refresh of
    // the whole window composes it again. Paints the toolkit sends on its own (the window uncovered, the
    // strips over the view repainted) leave it too: composing repaints the strips, whose paint reaches
    // the view beneath as one box spanning the window, and composing for it would go round for ever.
    // While the document rebuilds its records (a cut, its undo) the last picture stands.
    if (paintSuspended_) {
        // dirty_ is left as it is, so a pending change is composed once painting resumes.
        if (cache_.IsOk())
            dc.DrawBitmap(cache_, 0, 0);
        return;
    }
    // Compose sets playX_ to 0, so the cursor's place is saved here and put back afterwards.
    const int playX = playX_;
    bool composed = false;
    if (dirty_ || !cache_.IsOk() || cache_.GetSize() != size) {
        if (!cache_.IsOk() || cache_.GetSize() != size)
            cache_.Create(size, 24);
        {
            wxMemoryDC memory(cache_);
            Compose(memory, size);
        }
        playX_ = playX;
        composed = true;
    }
    // Cleared before ApplyAutoScale, so that a refresh it may ask for is not lost but composes the
    // next paint.
    dirty_ = false;
    dc.DrawBitmap(cache_, 0, 0);
    int a = 0, b = 0;
    const bool block = BlockColumns(a, b);
    if (block)
        DrawInverted(dc, cache_, a, b);
    if (playX_ > 0) {
        // The cursor shows as the inverse of what lies under it: over the inverted block that is the
        // picture itself (a filter test plays its block, and the cursor must show there too).
        const int x = std::clamp(playX_ - 1, 0, size.x - 2);
        for (int column = x; column < x + 2; ++column) {
            if (block && column >= a && column < b)
                dc.DrawBitmap(cache_.GetSubBitmap(wxRect(column, 0, 1, cache_.GetHeight())), column, 0);
            else
                DrawInverted(dc, cache_, column, column + 1);
        }
    }
    // The excursions are fresh only after composing; paints that reuse the picture leave the scale
    // alone.
    if (composed && autoScale_)
        ApplyAutoScale();
}
