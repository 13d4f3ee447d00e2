#pragma once
// Drives a modal dialog through its controls: events as the controls send them, and ShowModal with
// the test's steps run once the dialog is on screen.
#include "tests/app/GuiTestSupport.h"

#include <functional>

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/radiobut.h>

namespace guitest {

// A control of the dialog by id and type (a test failure when there is none).
template <class T> T *Control(wxWindow *dialog, int id) {
    T *control = wxDynamicCast(dialog->FindWindow(id), T);
    EXPECT_NE(control, nullptr) << id;
    return control;
}

// Checks a radio button and sends its event, as a click does.
inline void Choose(wxWindow *dialog, int id) {
    auto *radio = Control<wxRadioButton>(dialog, id);
    radio->SetValue(true);
    wxCommandEvent event(wxEVT_RADIOBUTTON, id);
    event.SetEventObject(radio);
    event.SetInt(1);
    radio->GetEventHandler()->ProcessEvent(event);
}

inline void ClickButton(wxWindow *dialog, int id) {
    wxWindow *button = dialog->FindWindow(id);
    ASSERT_NE(button, nullptr) << id;
    ASSERT_TRUE(button->IsEnabled()) << id;
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

// Runs the dialog modally with drive() acting on it once shown; a dialog still open is cancelled.
inline int RunModal(wxDialog &dialog, const std::function<void()> &drive) {
    dialog.CallAfter([&] {
        PumpUntil([&] { return dialog.IsShownOnScreen(); });
        drive();
        if (dialog.IsModal())
            dialog.EndModal(wxID_CANCEL);
    });
    return dialog.ShowModal();
}

} // namespace guitest
