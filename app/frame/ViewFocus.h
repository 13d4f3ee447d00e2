#pragma once
// Gives the waveform view the keyboard focus back whenever a dialog goes away, so that the main
// window's keys (F6-F8, Ctrl+O, Q, the arrows) work again without a click on the view first.
#include <wx/eventfilter.h>

class CMainFrame;

class ViewFocus : public wxEventFilter {
public:
    explicit ViewFocus(CMainFrame &frame);
    ~ViewFocus() override;
    ViewFocus(const ViewFocus &) = delete;
    ViewFocus &operator=(const ViewFocus &) = delete;

    int FilterEvent(wxEvent &event) override;
    // Focuses the waveform view now, unless another dialog is up (it keeps the keys).
    static void Restore(CMainFrame &frame);

private:
    CMainFrame &frame_;
};
