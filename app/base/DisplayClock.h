#pragma once
// The one clock of the main window: the correction list, the cursor read-out, the pointer's time in
// the status bar and the time scale all count display positions from the same origin, so a record
// reads the same time wherever it is shown.
#include <cstdint>
#include <string>

class CPellar3Doc;

namespace display_clock {

// The display position times count from: the start of the document's current track, or of the
// whole side when no track is current.
int64_t Origin(CPellar3Doc &doc);
// The start of the whole side on the display timeline.
int64_t SideOrigin(CPellar3Doc &doc);
// Position units (4 a frame) as "%s%02d:%02d:%03d" at the rate; the sign is "-" only when the shown
// time is not zero (a blank or nothing otherwise, as blankSign says).
std::wstring Format(int64_t units, int rate, bool blankSign);

} // namespace display_clock
