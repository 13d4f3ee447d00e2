/*
 * Builds a panel of display and playback controls as one vertical column and gives them their
 * starting values. The value boxes are read-only and stand beside arrows, but nothing here links
 * the two: no event is bound, so whoever handles the arrows has to write the matching text. After
 * construction only the speed label has a rule of its own, turning red for text other than the
 * normal speed's.
 */
#include "app/controls/CQuorvBar.h"

#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

namespace {

// Scales the width itself, so callers pass plain numbers such as 52; one already put through
// FromDIP would be scaled twice. Read-only stops typing, while the program can still set the text.
wxTextCtrl *ReadOnly(wxWindow *parent, int id, const wxString &value, int width) {
    auto *edit = new wxTextCtrl(parent, id, value, wxDefaultPosition, parent->FromDIP(wxSize(width, -1)),
                                wxTE_READONLY | wxTE_CENTRE);
    return edit;
}

// A read-only value with its up-down arrows beside it, added to the column.
wxSpinButton *AddValueWithSpin(wxWindow *parent, wxSizer *column, int gap, int valueId, const wxString &value,
                               int spinId, int minimum, int maximum, int position, wxTextCtrl *&edit) {
    auto *row = new wxBoxSizer(wxHORIZONTAL);
    // The box goes back through the reference and the arrows as the return value, so one call
    // fills two members. Unlike the width, gap arrives already scaled.
    edit = ReadOnly(parent, valueId, value, 52);
    auto *spin = new wxSpinButton(parent, spinId, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL);
    // The range goes first so that the position is set within its final limits.
    spin->SetRange(minimum, maximum);
    spin->SetValue(position);
    row->Add(edit, 1, wxALIGN_CENTRE_VERTICAL);
    row->Add(spin, 0, wxALIGN_CENTRE_VERTICAL);
    column->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT, gap);
    return spin;
}

} // namespace

CQuorvBar::CQuorvBar(wxWindow *parent)
    : wxPanel(parent, 112, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE) {
    auto *column = new wxBoxSizer(wxVERTICAL);
    const int gap = FromDIP(4);

    auto *display = new wxStaticText(this, wxID_ANY, L"Display");
    column->Add(display, 0, wxALL, gap);
    // wxRB_GROUP starts a group that the next radio button joins, so choosing one clears the
    // other.
    wave = new wxRadioButton(this, WaveRadio, L"Wave", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    track = new wxRadioButton(this, TrackRadio, L"Track");
    wave->SetValue(true);
    column->Add(wave, 0, wxLEFT | wxRIGHT, gap);
    column->Add(track, 0, wxLEFT | wxRIGHT | wxBOTTOM, gap);

    column->Add(new wxStaticText(this, wxID_ANY, L"V mV/Div"), 0, wxLEFT | wxRIGHT | wxTOP, gap);
    // Text and arrow position are given separately and must be changed together: "500" belongs to
    // position 5 of 1 to 6, and "50" below to position 4 of 0 to 20.
    verticalSpin =
        AddValueWithSpin(this, column, gap, VerticalValue, L"500", VerticalSpin, 1, 6, 5, verticalValue);
    autoScale = new wxCheckBox(this, AutoScaleBox, L"Auto S.");
    column->Add(autoScale, 0, wxALL, gap);

    horizontalUnit = new wxStaticText(this, HorizontalUnit, L"H Smp/Div");
    column->Add(horizontalUnit, 0, wxLEFT | wxRIGHT | wxTOP, gap);
    horizontalSpin = AddValueWithSpin(this, column, gap, HorizontalValue, L"50", HorizontalSpin, 0, 20, 4,
                                      horizontalValue);

    column->Add(new wxStaticText(this, wxID_ANY, L"Trace Sep."), 0, wxLEFT | wxRIGHT | wxTOP, gap);
    traceSpin = AddValueWithSpin(this, column, gap, TraceSepValue, L"2", TraceSepSpin, 0, 8, 2, traceSep);

    auto *channels = new wxBoxSizer(wxHORIZONTAL);
    left = new wxToggleButton(this, LeftChannel, L"L", wxDefaultPosition, FromDIP(wxSize(36, -1)));
    right = new wxToggleButton(this, RightChannel, L"R", wxDefaultPosition, FromDIP(wxSize(36, -1)));
    left->SetValue(true);
    right->SetValue(true);
    left->SetToolTip(L"Left Channel");
    right->SetToolTip(L"Right Channel");
    channels->Add(left, 1, wxRIGHT, gap / 2);
    channels->Add(right, 1);
    column->Add(channels, 0, wxEXPAND | wxALL, gap);

    column->Add(new wxStaticText(this, wxID_ANY, L"Cursor"), 0, wxLEFT | wxRIGHT | wxTOP, gap);
    cursor = ReadOnly(this, CursorPosition, L"00:00:000", 84);
    column->Add(cursor, 0, wxEXPAND | wxLEFT | wxRIGHT, gap);

    // Starts at 1 of 1 to 5, in step with the "X 1" the label below starts with.
    speed = new wxSlider(this, SpeedSlider, 1, 1, 5, wxDefaultPosition, FromDIP(wxSize(-1, 90)),
                         wxSL_VERTICAL | wxSL_AUTOTICKS);
    column->Add(speed, 0, wxALIGN_CENTRE_HORIZONTAL | wxTOP, gap * 2);
    speedLabel = new wxStaticText(this, SpeedLabel, kNormalSpeedText, wxDefaultPosition, wxDefaultSize,
                                  wxALIGN_CENTRE_HORIZONTAL);
    column->Add(speedLabel, 0, wxEXPAND | wxALL, gap);

    SetSizer(column);
}

void CQuorvBar::SetSpeedText(const wxString &text) {
    speedLabel->SetLabel(text);
    // The whole text is compared, line break included, so "X 1" alone would be red. The normal
    // colour is taken from the panel, which undoes an earlier red.
    speedLabel->SetForegroundColour(text == kNormalSpeedText ? GetForegroundColour() : *wxRED);
    speedLabel->Refresh();
}
