#include "foundation/ProgressShare.h"

#include <algorithm>

namespace {

// The part only hands positions on; the parent decides how often its display is refreshed. A short
// interval here keeps the two from adding up, without handling events at every position.
constexpr int64_t kHandOnInterval = 50;

} // namespace

ProgressShare::ProgressShare(Progress &parent, int64_t from, int64_t to)
    : Progress(nullptr), parent_(parent), from_(from), to_(std::max(from, to)), shown_(from) {
    SetRefreshInterval(kHandOnInterval);
}

int64_t ProgressShare::ParentPosition(int64_t minimum, int64_t maximum, int64_t position, int64_t from,
                                      int64_t to) {
    if (maximum <= minimum || to <= from)
        return from;
    // In long double, so that neither the spans nor their product overflow.
    const long double part = (static_cast<long double>(position) - static_cast<long double>(minimum)) /
                             (static_cast<long double>(maximum) - static_cast<long double>(minimum));
    const long double at =
        static_cast<long double>(from) + std::clamp(part, 0.0L, 1.0L) * (static_cast<long double>(to) - from);
    return std::clamp(static_cast<int64_t>(at), from, to);
}

bool ProgressShare::UpdatePosition() {
    PassTitle();
    shown_ =
        std::max(shown_, ParentPosition(GetRangeMinimum(), GetRangeMaximum(), GetPosition(), from_, to_));
    // The parent has asked (and, where it confirms, been answered): this part stops. Returning the
    // answer as a request would ask the question a second time.
    if (parent_.SetPosition(shown_))
        SetCancelledFlag(true);
    return false;
}

void ProgressShare::UpdateRange() {
    PassTitle();
}

void ProgressShare::ShowTask(const ProgressTask &) {}

void ProgressShare::EnableCancel(bool enable) {
    parent_.EnableCancel(enable);
}

void ProgressShare::ShowInfo(const std::wstring &text) {
    parent_.ShowInfo(text);
}

void ProgressShare::ShowError(const std::wstring &text) {
    parent_.ShowError(text);
}

void ProgressShare::ShowWarning(const std::wstring &text) {
    parent_.ShowWarning(text);
}

void ProgressShare::Cancel() {
    Progress::Cancel();
    parent_.Cancel();
}

void ProgressShare::SetDetailText(const std::wstring &text) {
    parent_.SetDetailText(text);
}

void ProgressShare::SetStatusText(const std::wstring &text) {
    parent_.SetStatusText(text);
}

void ProgressShare::ShowNotice(const std::wstring &text, unsigned stringId) {
    parent_.ShowNotice(text, stringId);
}

void ProgressShare::PassTitle() {
    // The title is no display operation, so it goes over when the part next shows something.
    if (!GetTitle().empty() && GetTitle() != parent_.GetTitle())
        parent_.SetTitle(GetTitle());
}

bool ProgressPass::UpdatePosition() {
    (void)ProgressShare::UpdatePosition();
    SetCancelledFlag(false);
    return false;
}

void ProgressPass::ShowNotice(const std::wstring &, unsigned) {}
