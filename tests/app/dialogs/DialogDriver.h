#pragma once
// Drives a modal dialog through its controls: events as the controls send them, and ShowModal with
// the test's steps run once the dialog is on screen.
#include "tests/app/GuiTestSupport.h"

#include <functional>

#include <gtest/gtest.h>
#include <wx/dialog.h>

namespace guitest {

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
