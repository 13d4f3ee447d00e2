#pragma once
// A slider that snaps to its tick marks and mirrors its value in a buddy edit box.
#include <vector>

#include <wx/slider.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

class wxFocusEvent;
class wxScrollEvent;

class CSliderCtrlEx : public wxSlider {
public:
    enum SnapMode : int { SnapDown = 0, SnapUp = 1, SnapNearest = 2 };

    CSliderCtrlEx(wxWindow *parent, wxWindowID id, int value, int minimum, int maximum,
                  const wxPoint &pos = wxDefaultPosition, const wxSize &size = wxDefaultSize,
                  long style = wxSL_HORIZONTAL);
    // Lets go of the buddy first: a box that outlives the slider must not call into it.
    ~CSliderCtrlEx() override;

    // Range min-max; with a step, ticks at min, min + step, ... up to max and that step as line and
    // page size.
    void SetRangeWithTicks(int minimum, int maximum, int step);
    // Ticks at the listed values (ascending); the range is the first to the last; line and page 1.
    void SetTickValues(const std::vector<int> &values);
    // The edit that mirrors the value (shown on the left or top when left is true); a buddy set
    // before no longer reaches the slider.
    void SetBuddyEdit(wxTextCtrl *edit, bool left);
    void SetValue(int value) override;
    // The buddy's text changed: the slider follows it, snapped to the nearest tick.
    void OnEditChange();
    // A scroll notification: the position snaps in the direction of the step.
    void OnHScroll(wxEventType code);
    int SnapToTick(int value, int mode) const;
    void UpdateBuddyText(int value);
    const std::vector<int> &GetTicks() const { return ticks_; }

    // The snapping rule over ascending ticks.
    static int SnapToTicks(const std::vector<int> &ticks, int value, int mode);

private:
    void OnScroll(wxScrollEvent &event);
    // Handlers bound on the buddy with the slider as their sink: wx unbinds them when the slider
    // goes, so the buddy (which may outlive it) never calls into a destroyed slider.
    void OnBuddyText(wxCommandEvent &event);
    void OnBuddyFocusLost(wxFocusEvent &event);
    void UnbindBuddy();

    void Snap(int mode);

    std::vector<int> ticks_;
    // Cleared by wx when the buddy is destroyed first.
    wxWeakRef<wxTextCtrl> buddy_;
    bool updating_ = false;
    // The direction of the step being handled (a key or a click beside the thumb), until it is done.
    int stepMode_ = SnapNearest;
    bool snapQueued_ = false;
};
