#pragma once
// The button over the status bar's state pane while the sound card is open for playback: it names the
// source being heard ("Playing... Corrected") or, for the filter test, what is tested; a click asks
// for the next source.
#include <wx/colour.h>
#include <wx/string.h>
#include <wx/window.h>

class wxStatusBar;

class CPlayButton : public wxWindow {
public:
    static constexpr int kId = 9999;
    // The pane of the status bar the button covers.
    static constexpr int kPane = 1;

    struct Look {
        wxString text;
        wxColour foreground;
        wxColour background;
    };
    // What the button shows for an audition mode (0 original, 1 corrected or filtered, 2 noise), in
    // the filter test or not, with the test's existing filter or its new one.
    static Look LookOf(int mode, bool testMode, bool existingFilter);

    // Made over the state pane of the bar, one pixel inside it.
    explicit CPlayButton(wxStatusBar *bar);

    void SetMode(int mode);
    int GetMode() const { return mode_; }
    void SetTestMode(bool on);
    bool IsTestMode() const { return testMode_; }
    void SetExistingFilter(bool on);
    bool IsExistingFilter() const { return existingFilter_; }
    Look GetLook() const { return LookOf(mode_, testMode_, existingFilter_); }

    // Draws the button as it shows now.
    void Render(wxDC &dc, const wxSize &size) const;
    // Keeps the button over its pane.
    void Place();
    bool AcceptsFocus() const override { return false; }

private:
    void OnPaint(wxPaintEvent &event);
    void OnLeftDown(wxMouseEvent &event);
    void OnLeftUp(wxMouseEvent &event);
    void OnBarSize(wxSizeEvent &event);

    wxStatusBar *bar_;
    int mode_ = 0;
    bool testMode_ = false;
    bool existingFilter_ = false;
    bool pressed_ = false;
};
