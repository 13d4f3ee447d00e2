#include "app/controls/CSliderCtrlEx.h"

#include <algorithm>

#include <wx/textctrl.h>

CSliderCtrlEx::CSliderCtrlEx(wxWindow *parent, wxWindowID id, int value, int minimum, int maximum,
                             const wxPoint &pos, const wxSize &size, long style)
    : wxSlider(parent, id, value, minimum, maximum, pos, size, style) {
    for (const wxEventTypeTag<wxScrollEvent> &type :
         {wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN, wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN,
          wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM,
          wxEVT_SCROLL_CHANGED})
        Bind(type, &CSliderCtrlEx::OnScroll, this);
}

CSliderCtrlEx::~CSliderCtrlEx() {
    UnbindBuddy();
}

void CSliderCtrlEx::SetRangeWithTicks(int minimum, int maximum, int step) {
    SetRange(minimum, maximum);
    ticks_.clear();
    if (step != 0) {
        SetPageSize(step);
        SetLineSize(step);
        for (int v = minimum; v <= maximum; v += step)
            ticks_.push_back(v);
        SetTickFreq(step);
    }
    Refresh();
}

void CSliderCtrlEx::SetTickValues(const std::vector<int> &values) {
    ticks_ = values;
    std::sort(ticks_.begin(), ticks_.end());
    if (!ticks_.empty())
        SetRange(ticks_.front(), ticks_.back());
    SetLineSize(1);
    SetPageSize(1);
    Refresh();
}

int CSliderCtrlEx::SnapToTicks(const std::vector<int> &ticks, int value, int mode) {
    if (ticks.empty())
        return value;
    auto above = std::upper_bound(ticks.begin(), ticks.end(), value);
    if (above != ticks.begin() && *(above - 1) == value)
        return value;
    // A value above every tick stays.
    if (above == ticks.end())
        return value;
    const int t = *above;
    const int p = above == ticks.begin() ? t : *(above - 1);
    switch (mode) {
    case SnapDown:
        return p;
    case SnapUp:
        return t;
    default:
        return value < p + (t - p) / 2 ? p : t;
    }
}

int CSliderCtrlEx::SnapToTick(int value, int mode) const {
    return SnapToTicks(ticks_, value, mode);
}

void CSliderCtrlEx::OnHScroll(wxEventType code) {
    if (updating_)
        return;
    if (code == wxEVT_SCROLL_LINEUP || code == wxEVT_SCROLL_PAGEUP)
        stepMode_ = SnapDown;
    else if (code == wxEVT_SCROLL_LINEDOWN || code == wxEVT_SCROLL_PAGEDOWN)
        stepMode_ = SnapUp;
    else if (code != wxEVT_SCROLL_CHANGED)
        stepMode_ = SnapNearest;
    // A step is followed by a "changed" notification at the stepped value: it keeps the step's
    // direction, or the slider would snap back to the tick it left. A drag snaps to the nearest.
    Snap(stepMode_);
    // GTK sets the stepped value again once its key handling returns, undoing a snap made inside it:
    // the snap is made once more after that.
    if (!snapQueued_) {
        snapQueued_ = true;
        CallAfter([this] {
            snapQueued_ = false;
            Snap(stepMode_);
            stepMode_ = SnapNearest;
        });
    }
}

void CSliderCtrlEx::Snap(int mode) {
    const int snapped = SnapToTick(GetValue(), mode);
    if (snapped == GetValue()) {
        // Moved onto a tick, or a slider without ticks: nothing to snap, but the buddy follows.
        UpdateBuddyText(snapped);
        return;
    }
    updating_ = true;
    SetValue(snapped);
    updating_ = false;
}

void CSliderCtrlEx::OnScroll(wxScrollEvent &event) {
    OnHScroll(event.GetEventType());
    event.Skip();
}

void CSliderCtrlEx::OnEditChange() {
    if (!buddy_ || updating_)
        return;
    long typed = 0;
    if (!buddy_->GetValue().ToLong(&typed))
        return;
    const int value = SnapToTick(std::clamp<int>(static_cast<int>(typed), GetMin(), GetMax()), SnapNearest);
    if (value != GetValue()) {
        updating_ = true;
        wxSlider::SetValue(value);
        updating_ = false;
    }
}

void CSliderCtrlEx::SetValue(int value) {
    wxSlider::SetValue(value);
    UpdateBuddyText(value);
}

void CSliderCtrlEx::UpdateBuddyText(int value) {
    if (!buddy_)
        return;
    const bool was = updating_;
    updating_ = true;
    buddy_->ChangeValue(wxString::Format("%d", value));
    updating_ = was;
}

void CSliderCtrlEx::SetBuddyEdit(wxTextCtrl *edit, bool left) {
    (void)left; // the dialog's layout places the buddy
    UnbindBuddy();
    buddy_ = edit;
    if (!buddy_)
        return;
    buddy_->Bind(wxEVT_TEXT, &CSliderCtrlEx::OnBuddyText, this);
    buddy_->Bind(wxEVT_KILL_FOCUS, &CSliderCtrlEx::OnBuddyFocusLost, this);
    UpdateBuddyText(GetValue());
}

void CSliderCtrlEx::UnbindBuddy() {
    if (!buddy_)
        return;
    buddy_->Unbind(wxEVT_TEXT, &CSliderCtrlEx::OnBuddyText, this);
    buddy_->Unbind(wxEVT_KILL_FOCUS, &CSliderCtrlEx::OnBuddyFocusLost, this);
}

void CSliderCtrlEx::OnBuddyText(wxCommandEvent &event) {
    OnEditChange();
    event.Skip();
}

void CSliderCtrlEx::OnBuddyFocusLost(wxFocusEvent &event) {
    // While the user types, the box keeps what was typed (a "1" on the way to "128" would be
    // rewritten); once the box is left, it shows the value the slider took.
    UpdateBuddyText(GetValue());
    event.Skip();
}
