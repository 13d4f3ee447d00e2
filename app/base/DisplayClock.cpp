/*
 * Chooses the position that displayed times count from and turns distances from it into text.
 */
#include "app/base/DisplayClock.h"

#include "document/CPellar3Doc.h"
#include "foundation/Format.h"

#include <algorithm>
#include <cstdlib>

namespace display_clock {

int64_t SideOrigin(CPellar3Doc &doc) {
    const CTrackArray &tracks = doc.GetTrackList().Tracks();
    return tracks.GetCount() > 0 ? tracks[0].start : doc.FileToSplicedPosition(doc.GetRecording().start);
}

int64_t Origin(CPellar3Doc &doc) {
    const CTrackArray &tracks = doc.GetTrackList().Tracks();
    const int current = doc.GetTrackList().GetCurrentTrack();
    // Track 0, or an index outside the list, falls back to the side's start.
    if (current > 0 && current < tracks.GetCount())
        return tracks[current].start;
    return SideOrigin(doc);
}

std::wstring Format(int64_t units, int rate, bool blankSign) {
    // Whole frames come first: -529200 units at 44100 are 132300 frames, 3000 ms, shown as
    // "-00:03:000". A rate of 0 counts as 1, which avoids dividing by zero.
    const int64_t ms = std::llabs(units) / 4 * 1000 / std::max(rate, 1);
    // Less than a millisecond before the origin reads as the origin itself, never "-00:00:000".
    const std::wstring sign = units < 0 && ms > 0 ? L"-" : (blankSign ? L" " : L"");
    return ::Format(L"%s%02d:%02d:%03d", sign, int(ms / 60000), int(ms / 1000 % 60), int(ms % 1000));
}

} // namespace display_clock
