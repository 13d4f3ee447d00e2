#include "app/frame/HelpPlacement.h"

#include <algorithm>
#include <cstdint>

namespace {

// v within lo..hi; lo when the range is empty (a window larger than the room starts at its start).
int Clamp(int v, int lo, int hi) {
    return std::max(lo, std::min(v, hi));
}

int64_t Covered(const wxRect &a, const wxRect &b) {
    const int64_t width = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const int64_t height = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return width > 0 && height > 0 ? width * height : 0;
}

} // namespace

wxRect HelpPlacement::Beside(const wxRect &asker, const wxRect &area, const wxSize &wanted,
                             const wxSize &least, int gap) {
    const wxSize size(std::min(wanted.x, area.width), std::min(wanted.y, area.height));
    const wxSize smallest(std::min(least.x, size.x), std::min(least.y, size.y));
    const int areaRight = area.x + area.width, areaBottom = area.y + area.height;
    const int askerRight = asker.x + asker.width, askerBottom = asker.y + asker.height;
    // Level with the asking window, inside the screen.
    const int x = Clamp(asker.x, area.x, areaRight - size.x);
    const int y = Clamp(asker.y, area.y, areaBottom - size.y);

    // Right of it, left of it, below and above: the largest that fits.
    const int right = std::min(size.x, areaRight - (askerRight + gap));
    const int left = std::min(size.x, asker.x - gap - area.x);
    const int below = std::min(size.y, areaBottom - (askerBottom + gap));
    const int above = std::min(size.y, asker.y - gap - area.y);
    const wxRect beside[] = {
        wxRect(askerRight + gap, y, right, size.y), wxRect(asker.x - gap - left, y, left, size.y),
        wxRect(x, askerBottom + gap, size.x, below), wxRect(x, asker.y - gap - above, size.x, above)};
    const wxRect *best = nullptr;
    for (const wxRect &r : beside)
        if (r.width >= smallest.x && r.height >= smallest.y &&
            (!best || int64_t(r.width) * r.height > int64_t(best->width) * best->height))
            best = &r;
    if (best)
        return *best;

    // No room beside it: over it, against the edge that covers least of it.
    const wxRect over[] = {wxRect(areaRight - size.x, y, size.x, size.y), wxRect(area.x, y, size.x, size.y),
                           wxRect(x, areaBottom - size.y, size.x, size.y), wxRect(x, area.y, size.x, size.y)};
    const wxRect *fewest = &over[0];
    for (const wxRect &r : over)
        if (Covered(r, asker) < Covered(*fewest, asker))
            fewest = &r;
    return *fewest;
}
