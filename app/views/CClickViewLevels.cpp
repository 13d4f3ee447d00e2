// The waveform view's track displays (the level of the recording with its tracks coloured, and around
// a track boundary its gap and the labels of the tracks either side), the correction density that the
// fade editor strip shows, and the vertical auto scale.
#include "app/views/CClickView.h"

#include "document/CPellar3Doc.h"
#include "settings/ViewOptions.h"

#include <algorithm>
#include <cmath>

#include <wx/dc.h>

namespace {

// Odd tracks are reddish and even ones bluish, so neighbours differ; 0 and below is grey.
// Background 1 gets the darker shades. DrawLevels passes its slots 0, 1 and 2 here as if they were
// track numbers.
wxColour TrackColour(int background, int track) {
    if (track <= 0)
        return {128, 128, 128};
    if (track % 2 == 1)
        return background == 1 ? wxColour(200, 100, 100) : wxColour(255, 160, 160);
    return background == 1 ? wxColour(100, 100, 200) : wxColour(160, 160, 255);
}

} // namespace

wxColour CClickView::LevelColour(int background, int track) {
    return TrackColour(background, track);
}

void CClickView::DrawLevels(wxDC &dc, const WaveGeometry &g, int baseline, int64_t from, int64_t to,
                            int gapLeft, int gapRight) {
    const int bg = std::clamp(static_cast<int>(options_.Background), 0, 2);
    const std::vector<int> &levels = doc_.GetRecording().blockLevels;
    CTrackArray &tracks = doc_.GetTrackList().Tracks();
    const int count = tracks.GetCount();
    // Around a boundary, the tracks either side of it.
    int before = 0, after = 0;
    const Click *current = CurrentRecord();
    // A gapRight less than gapLeft means there is no gap, and each column is then coloured simply
    // by the track it lies in.
    const bool boundary = gapRight >= gapLeft && current && current->IsTrackMarker();
    if (boundary) {
        const int w = -current->width;
        // The negated width holds twice the track number, plus 1 for a track's end. 5 is the end
        // of track 2, giving tracks 2 and 3; 4 is the start of track 2, giving 1 and 2.
        before = w % 2 == 1 ? w / 2 : w / 2 - 1;
        after = before + 1;
    }
    const int64_t step = g.Step() * 4;
    // One column each; the lines of one colour drawn together.
    std::vector<wxPoint> columns[3];
    int track = 0;
    for (int64_t q = from; q < to; q += step) {
        const int x = g.XOf(q);
        const int64_t file = doc_.SplicedToFilePosition(q);
        const auto index = static_cast<size_t>(std::max<int64_t>(0, file / Recording::LevelBlockSize));
        // Positions past the stored levels count as silence.
        const int level = index < levels.size() ? levels[index] : 0;
        // The height is logarithmic: a level of 100000 gives 0 and 1000000 gives 40 pixels. The
        // inner max avoids the logarithm of 0, and negative heights are raised to 0 in the next
        // line.
        const int v = static_cast<int>(40 * std::log10(std::max(1, level)) - 200);
        const int top = std::max(1, baseline - std::max(0, v));
        // The track under q, found afresh only when q leaves the one found last.
        if (track < 1 || track >= count || q < tracks[track].start || q > tracks[track].end)
            track = count > 1 ? std::clamp(tracks.FindTrack(q), 1, count - 1) : 0;
        int colour = 0;
        // The clamp can return a track that does not contain q, so a column between tracks must be
        // tested again to come out grey.
        const bool inside = track >= 1 && track < count && q >= tracks[track].start && q <= tracks[track].end;
        if (!boundary) {
            colour = inside ? track : 0;
        } else if (x >= gapLeft && x <= gapRight) {
            colour = 0;
        } else if (x < gapLeft) {
            // Left of the gap no track later than before is used, and right of it none earlier
            // than after, even if the column's own position says otherwise.
            const int t = std::min(track, before);
            colour = t >= 1 && t < count && q <= tracks[t].end ? t : 0;
        } else {
            const int t = std::max(track, after);
            colour = t >= 1 && t < count ? t : 0;
        }
        const int slot = colour == 0 ? 0 : colour % 2 == 1 ? 1 : 2;
        columns[slot].emplace_back(x, top);
    }
    for (int slot = 0; slot < 3; ++slot) {
        // Without a pen the rectangles get no outline and stay one pixel wide. Silent columns are
        // still drawn one pixel high, so the base line has no holes.
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(TrackColour(bg, slot)));
        for (const wxPoint &c : columns[slot])
            dc.DrawRectangle(c.x, c.y, 1, std::max(1, baseline - c.y));
    }
}

void CClickView::DrawBoundaryLabels(wxDC &dc, const Click &marker, int y, int gapLeft, int gapRight) {
    CTrackArray &tracks = doc_.GetTrackList().Tracks();
    const int w = -marker.width;
    const int track = w / 2;
    const bool end = w % 2 == 1;
    // Returns before the dc is touched; past this point the background mode is set back at the
    // end.
    if (track < 1 || track >= tracks.GetCount())
        return;
    dc.SetBackgroundMode(wxBRUSHSTYLE_SOLID);
    dc.SetTextBackground(wxColour(80, 80, 160));
    dc.SetTextForeground(*wxWHITE);
    auto leftOf = [&](int number) {
        const wxString text = tracks[number].GetLabel(number);
        // The text's width is subtracted so that the label ends 25 pixels before the gap, whatever
        // its length.
        dc.DrawText(text, gapLeft - 25 - dc.GetTextExtent(text).x, y);
    };
    auto rightOf = [&](int number) { dc.DrawText(tracks[number].GetLabel(number), gapRight + 25, y); };
    if (end) {
        leftOf(track);
        // The end of the last track has no label on the right, and the start of track 1 has none
        // on the left.
        if (track + 1 < tracks.GetCount())
            rightOf(track + 1);
    } else {
        rightOf(track);
        if (track - 1 >= 1)
            leftOf(track - 1);
    }
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
}

void CClickView::ComputeDensity(const WaveGeometry &g, int dataLeft, int dataRight) {
    // Entry 0 of density_ is the pixel where the first full column starts, entry 1 the count for
    // the partial column before it, and the rest are counts for columns of 10 pixels.
    density_.clear();
    const double p = g.PixelsPerFrame();
    auto positionAt = [&](int x) { return g.LeftEdge() + static_cast<int64_t>(x * 4 / p); };
    // This places a column centred on the middle of the view. For a width of 800 it starts at -55
    // and, with dataLeft at 0, moves up to 5, so one column runs from 395 to 405 around 400.
    int first = (g.width / 2) % 50 - 55;
    while (first < dataLeft)
        first += 10;
    density_.push_back(first);
    density_.push_back(doc_.CountCorrectionsBetween(positionAt(dataLeft), positionAt(first)));
    for (int x = first; x < dataRight; x += 10)
        density_.push_back(doc_.CountCorrectionsBetween(positionAt(x), positionAt(x + 10)));
    int largest = 0;
    // Starts at 1, since entry 0 is a pixel position and must not be scaled.
    for (size_t i = 1; i < density_.size(); ++i)
        largest = std::max(largest, density_[i]);
    // The strip has room for 15 steps.
    if (largest > 15)
        for (size_t i = 1; i < density_.size(); ++i)
            density_[i] = density_[i] * 15 / largest;
}

void CClickView::SetAutoScale(bool on) {
    autoScale_ = on;
    // The option is kept in step with the member that OnWheel reads.
    options_.AutoScale = on;
    Repaint();
}

void CClickView::ApplyAutoScale() {
    // Each call moves one step at most. 20 and 20 step down, 85 and 40 step up, and 20 and 40
    // change nothing; the range between 25 and 80 keeps the scale from swinging back and forth. If
    // either value is 0 the scale stays.
    const int a = excursion_[0], b = excursion_[1];
    if (a < 25 && b < 25 && a != 0 && b != 0)
        StepVertical(-1);
    else if ((a > 80 && b != 0) || (b > 80 && a != 0))
        StepVertical(1);
}
