/*
 * Shows a track boundary as a pair of draggable handles around the strip's centre, or a red
 * density curve when no boundary is edited. ShowBoundary turns a boundary code and the track's
 * fade and silence lengths into the pixel positions fadeX_ and silenceX_; Render draws from these
 * and the mouse handlers move them. The handlers do not write to the track: a drag is announced to
 * the view through StartAdjust, and the new positions are read through the getters. While the view
 * reports an adjustment, ShowBoundary leaves the handles alone.
 */
#include "app/controls/CFaderButton.h"

#include "app/controls/ClickViewAccess.h"
#include "document/CPellar3Doc.h"

#include <algorithm>
#include <cstdlib>

#include <wx/dcbuffer.h>

namespace {
// Shared by all strips in the process. The initial 0 gives track index 0, which ShowBoundary
// replaces with code 2, the start of track 1.
int g_boundaryCode = 0;
constexpr int kGrip = 3;
} // namespace

CFaderButton::CFaderButton(wxWindow *parent)
    : wxWindow(parent, kId, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE) {
    // wxAutoBufferedPaintDC needs this style. It also stops a separate background erase, which
    // would flicker before Render paints the whole strip.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CFaderButton::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CFaderButton::OnLeftDown, this);
    Bind(wxEVT_MOTION, &CFaderButton::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &CFaderButton::OnLeftUp, this);
    Bind(wxEVT_LEFT_DCLICK, &CFaderButton::OnDoubleClick, this);
}

int CFaderButton::GetBoundaryCode() {
    return g_boundaryCode;
}

void CFaderButton::ShowBoundary(int code) {
    if (!view_ || !doc_ || !view_->HasDocument() || view_->IsAdjusting() ||
        !doc_->GetSelection().Current().get())
        return;
    const Click &current = *doc_->GetSelection().Current().get();
    signature_ = code == -1 || (view_->IsWaveDisplay() && doc_->GetTrackList().IsGapless());
    // For the remembered boundary the kind of the current click alone decides, overriding the
    // gapless test above.
    if (code == 0)
        signature_ = !current.IsTrackMarker();
    if (!current.IsTrackMarker() || code < 0) {
        Refresh();
        return;
    }
    // A pending reset is used up only when a boundary is really computed; the early returns above
    // leave it set for the next call.
    int c = reset_ ? 0 : g_boundaryCode;
    reset_ = false;
    if (code != 0)
        c = code;
    CTrackArray &tracks = doc_->GetTrackList().Tracks();
    // Code 5, for example, gives index 2 and, being odd, the end of track 2; code 4 is the start
    // of that track.
    int index = c / 2;
    if (index > tracks.GetCount() - 1 || index < 1) {
        c = 2;
        index = 1;
    }
    g_boundaryCode = c;
    // The fallback index 1 may not exist either, when the array holds no more than its entry 0.
    if (index >= tracks.GetCount()) {
        Refresh();
        return;
    }
    endSide_ = c % 2 == 1;
    // With gapless tracks only the first start and the last end keep their fades.
    locked_ = doc_->GetTrackList().IsGapless() && (endSide_ ? index != tracks.GetCount() - 1 : index != 1);
    const Track &track = tracks[index];
    const int x0 = GetClientSize().x / 2;
    // The boundary sits at the centre. A fade lies inside the track and silence outside it, so at
    // a track's end the fade handle is placed from a position before the boundary and the silence
    // handle from one after it; at a start the two are mirrored.
    if (endSide_) {
        fadeX_ = x0 + view_->PixelOffset(track.end - track.fadeOut, track.end);
        silenceX_ = x0 + view_->PixelOffset(track.end + track.silenceOut, track.end);
    } else {
        fadeX_ = x0 + view_->PixelOffset(track.start + track.fadeIn, track.start);
        silenceX_ = x0 + view_->PixelOffset(track.start - track.silenceIn, track.start);
    }
    Refresh();
    Show();
}

bool CFaderButton::Editable() const {
    return !locked_ && !signature_ && doc_ && view_ && view_->HasDocument() &&
           doc_->GetSelection().Current().get() && doc_->GetSelection().Current().get()->IsTrackMarker();
}

void CFaderButton::OnPaint(wxPaintEvent &) {
    wxAutoBufferedPaintDC dc(this);
    Render(dc, GetClientSize());
}

void CFaderButton::Render(wxDC &dc, const wxSize &size) {
    const int w = size.x;
    const int h = size.y;
    dc.SetPen(*wxTRANSPARENT_PEN);
    const bool live = doc_ && view_ && view_->HasDocument();
    const Click *current = live ? doc_->GetSelection().Current().get() : nullptr;
    int densityCount = 0;
    const int *density = view_ ? view_->GetDensity(densityCount) : nullptr;
    if (signature_ || !current || !current->IsTrackMarker()) {
        dc.SetBrush(wxBrush(wxColour(64, 64, 64)));
        dc.DrawRectangle(0, 0, w, h);
        // The first element is the x position of the curve and the rest are heights above the base
        // line at y 18. Each later height becomes a flat piece 4 pixels wide, joined to the one
        // before by a slope, at a spacing of 10 pixels.
        if (density && densityCount > 1 && live && doc_->Flags().signature) {
            dc.SetPen(wxPen(*wxRED, 2));
            const int x1 = density[0];
            dc.DrawLine(x1 - 10, 18, x1 - 10, 18 - density[1]);
            wxPoint last(x1, 18 - density[1]);
            for (int k = 2; k < densityCount; ++k) {
                const wxPoint a(x1 + 10 * (k - 2) + 3, 18 - density[k]);
                const wxPoint b(x1 + 10 * (k - 2) + 7, 18 - density[k]);
                dc.DrawLine(last, a);
                dc.DrawLine(a, b);
                last = b;
            }
        }
        return;
    }
    if (locked_) {
        dc.SetBrush(wxBrush(wxColour(192, 192, 0)));
        dc.DrawRectangle(0, 0, w, h);
        dc.SetTextForeground(*wxWHITE);
        const wxString text = L"Gapless Tracks (No Fades)";
        const wxSize extent = dc.GetTextExtent(text);
        dc.DrawText(text, (w - extent.x) / 2, (h - extent.y) / 2);
        return;
    }
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.DrawRectangle(0, 0, w, h);
    // The yellow shape starts from the strip's edge on the track's side. With a width of 200, an
    // end boundary and fadeX_ 60, it is full height from 0 to 60 and slopes down to the centre at
    // 100.
    const int s = endSide_ ? 0 : w;
    const wxPoint fade[] = {{s, 0}, {fadeX_, 0}, {w / 2, 18}, {w / 2, 20}, {s, 20}};
    dc.SetBrush(*wxYELLOW_BRUSH);
    dc.DrawPolygon(5, fade);
    dc.SetBrush(*wxRED_BRUSH);
    dc.DrawRectangle(std::min(w / 2, silenceX_), 18, std::abs(silenceX_ - w / 2), 2);
    dc.SetBrush(wxBrush(*wxRED, wxBRUSHSTYLE_BDIAGONAL_HATCH));
    dc.DrawRectangle(std::min(w / 2, silenceX_), 0, std::abs(silenceX_ - w / 2), 18);
    dc.SetPen(*wxYELLOW_PEN);
    dc.DrawLine(fadeX_, 0, fadeX_, 20);
    dc.SetPen(*wxWHITE_PEN);
    dc.DrawLine(silenceX_, 0, silenceX_, 20);
}

void CFaderButton::OnLeftDown(wxMouseEvent &event) {
    if (!Editable())
        return;
    const int x = event.GetX();
    const bool nearFade = std::abs(x - fadeX_) <= kGrip;
    const bool nearSilence = std::abs(x - silenceX_) <= kGrip;
    if (!nearFade && !nearSilence)
        return;
    if (view_)
        view_->StartAdjust();
    const int centre = GetClientSize().x / 2;
    // With both handles on the centre the press cannot tell which one is meant, so OnMotion
    // decides by direction. Elsewhere the fade handle wins when both are within reach.
    drag_ = fadeX_ == centre && silenceX_ == centre ? DragBoth : nearFade ? DragFade : DragSilence;
    CaptureMouse();
}

void CFaderButton::OnMotion(wxMouseEvent &event) {
    if (!Editable())
        return;
    const int x = event.GetX();
    const bool nearHandle = std::abs(x - fadeX_) <= kGrip || std::abs(x - silenceX_) <= kGrip;
    SetCursor(nearHandle || drag_ ? wxCursor(wxCURSOR_SIZEWE) : wxNullCursor);
    if (!event.LeftIsDown() || drag_ == DragNone)
        return;
    const int w = GetClientSize().x;
    const int centre = w / 2;
    if (drag_ == DragBoth) {
        if (x == centre)
            return;
        // The pointer decides which handle leaves the centre.
        const bool leftward = x < centre;
        drag_ = (endSide_ == leftward) ? DragFade : DragSilence;
    }
    // Each handle is held on its own side of the centre, so neither length can turn negative.
    if (drag_ == DragFade)
        fadeX_ = endSide_ ? std::clamp(x, 0, centre) : std::clamp(x, centre, w);
    else
        silenceX_ = endSide_ ? std::clamp(x, centre, w) : std::clamp(x, 0, centre);
    // Once both handles are back on the centre, the next movement may pick either one again.
    if (fadeX_ == centre && silenceX_ == centre)
        drag_ = DragBoth;
    Refresh();
}

void CFaderButton::OnLeftUp(wxMouseEvent &) {
    drag_ = DragNone;
    if (HasCapture())
        ReleaseMouse();
}

void CFaderButton::OnDoubleClick(wxMouseEvent &event) {
    if (signature_ && view_)
        view_->OnStripDoubleClick(event.GetX());
}
