#include "app/controls/CScaleButton.h"

#include "app/controls/ClickViewAccess.h"
#include "app/frame/DocumentCommandState.h"
#include "document/CPellar3Doc.h"
#include "document/PublishedFormat.h"
#include "foundation/Format.h"

#include <cstdlib>

#include <wx/dcbuffer.h>

namespace {
const wxColour kEvenTrack(200, 250, 240);
const wxColour kOddTrack(240, 250, 200);
} // namespace

CScaleButton::CScaleButton(wxWindow *parent)
    : wxWindow(parent, kId, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CScaleButton::OnPaint, this);
}

int CScaleButton::FirstTickX(int a, int e) {
    int x = a / 2 + 100 * (e / 100) - 100 * (a / 200);
    if (x < e)
        x += 100;
    return x;
}

std::wstring CScaleButton::TickLabel(CPellar3Doc &doc, int64_t filePosition, bool trackTimes, int rate) {
    // Whole frames from the data start's phase.
    const int64_t offset = filePosition - doc.GetStart();
    const int64_t spliced = doc.FileToSplicedPosition(doc.GetStart() + offset - ((offset % 4) + 4) % 4);
    int64_t origin = 0;
    if (trackTimes) {
        const CTrackArray &tracks = doc.GetTracks();
        const int track = tracks.FindTrack(spliced);
        if (track > 0 && track < tracks.GetCount())
            origin = tracks[track].start;
    }
    return FormatSignedTime(spliced - origin, rate, false);
}

void CScaleButton::OnPaint(wxPaintEvent &) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetBrush(wxBrush(kOddTrack));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(0, 0, size.x, size.y);
    if (!view_ || !doc_ || !doc_->GetCurrentClick())
        return;

    const int e = std::max(0, view_->XFromFilePosition(doc_->GetStart()));
    const int end = std::min(size.x, view_->XFromFilePosition(doc_->GetEnd()));
    CTrackArray &tracks = doc_->GetTracks();
    for (int x = e; x < end;) {
        // Tracks lie on the spliced timeline, the view's x on the file's.
        const int64_t position = doc_->FileToSplicedPosition(view_->FilePositionFromX(x));
        int index = 0;
        for (int i = 1; i < tracks.GetCount(); ++i)
            if (tracks[i].start <= position)
                index = i;
        int next = end;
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
    for (int x = FirstTickX(size.x, e); x < end; x += 100) {
        dc.DrawLine(x, 0, x, 5);
        const std::wstring label = TickLabel(*doc_, view_->FilePositionFromX(x), trackTimes_, rate);
        dc.DrawText(label, x - 7, 5);
    }
}
