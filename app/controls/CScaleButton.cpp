/*
 * Paints a strip of track bands with time labels under the waveform. Each paint asks the view for
 * the mapping between x and file positions and the document for tracks and times, so nothing is
 * cached and a repaint is enough after a change. Bands are drawn first and ticks over them, both
 * kept between the visible ends of the recording.
 */
#include "app/controls/CScaleButton.h"

#include "app/base/DisplayClock.h"
#include "app/controls/ClickViewAccess.h"
#include "document/CPellar3Doc.h"
#include "document/DocumentSettings.h"
#include "document/PublishedFormat.h"
#include "foundation/Format.h"
#include "settings/ViewOptions.h"

#include <algorithm>
#include <cstdlib>

#include <wx/dcbuffer.h>

namespace {
const wxColour kEvenTrack(200, 250, 240);
const wxColour kOddTrack(240, 250, 200);
} // namespace

// Ticks are placed from the middle of the strip, so a new width moves them all: the full repaint
// on resize keeps old ones from staying. The paint background style is what the buffered DC in
// OnPaint requires.
CScaleButton::CScaleButton(wxWindow *parent)
    : wxWindow(parent, kId, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CScaleButton::OnPaint, this);
}

// Keeps the ticks in step with the centre a / 2 and returns the first one not left of e. For a =
// 1050 and e = 130: 525 + 100 - 500 = 125, which is left of 130, so 225.
int CScaleButton::FirstTickX(int a, int e) {
    int x = a / 2 + 100 * (e / 100) - 100 * (a / 200);
    if (x < e)
        x += 100;
    return x;
}

void CScaleButton::OnPaint(wxPaintEvent &) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetBrush(wxBrush(kOddTrack));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(0, 0, size.x, size.y);
    // The order matters: the view is asked whether the document is still there before doc_ is
    // used. On return the strip stays in the plain colour filled above.
    if (!view_ || !doc_ || !view_->HasDocument() || !doc_->GetSelection().Current().get())
        return;

    // The band between the data's ends, coloured by track; the track list is on the display
    // timeline, the view's mapping on file positions.
    const int e = std::max(0, view_->XFromFilePosition(doc_->GetRecording().start));
    const int end = std::min(size.x, view_->XFromFilePosition(doc_->GetRecording().end));
    CTrackArray &tracks = doc_->GetTrackList().Tracks();
    for (int x = e; x < end;) {
        const int index = doc_->GetTrackAt(view_->FilePositionFromX(x));
        int next = end;
        // A track narrower than a pixel can start at the same x as the one before; x + 1 keeps the
        // loop moving on.
        if (index + 1 < tracks.GetCount())
            next = std::min(end, std::max(x + 1, view_->XFromFilePosition(
                                                     doc_->SplicedToFilePosition(tracks[index + 1].start))));
        dc.SetBrush(wxBrush(index % 2 == 0 ? kEvenTrack : kOddTrack));
        dc.DrawRectangle(x, 0, next - x, size.y);
        x = next;
    }

    dc.SetFont(wxFont(wxFontInfo(8).FaceName("Arial")));
    dc.SetTextForeground(*wxBLACK);
    dc.SetPen(*wxBLACK_PEN);
    dc.DrawLine(e, 0, end, 0);
    const int rate = published_format::GetSampleRate();
    const bool trackTimes = doc_->GetSettings().GetViewOptions().ShowTrackTimes;
    for (int x = FirstTickX(size.x, e); x < end; x += 100) {
        dc.DrawLine(x, 0, x, 5);
        const int64_t frames = TickFrames(*doc_, view_->FilePositionFromX(x), trackTimes);
        dc.DrawText(TickLabel(frames, rate), x - 7, 5);
    }
}

// A frame takes four position units. Rounding down first puts the position on a frame start: 4003
// becomes 4000, which is frame 1000 when nothing is cut and the origin is 0.
int64_t CScaleButton::TickFrames(CPellar3Doc &doc, int64_t file, bool trackTimes) {
    // Times run on the display timeline, without the cut blocks.
    // They count from the origin the list and the cursor read-out use, or from the side's start.
    const int64_t display = doc.FileToSplicedPosition(file / 4 * 4);
    const int64_t origin = trackTimes ? display_clock::Origin(doc) : display_clock::SideOrigin(doc);
    return (display - origin) / 4;
}

std::wstring CScaleButton::TickLabel(int64_t frames, int rate) {
    // The clock takes position units, so the division by 4 in TickFrames is reversed here.
    return display_clock::Format(frames * 4, rate, false);
}
