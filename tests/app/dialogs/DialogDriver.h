#pragma once
// Drives a modal dialog through its controls: events as the controls send them, and ShowModal with
// the test's steps run once the dialog is on screen.
#include "tests/app/GuiTestSupport.h"

#include <cstdlib>
#include <cxxabi.h>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/radiobut.h>
#include <wx/toplevel.h>

namespace guitest {

// The C++ name of a type, as a failure message shows it.
inline std::string TypeName(const std::type_info &type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                 std::free);
    return status == 0 && name ? name.get() : type.name();
}

// A control of the dialog by id and type: a test failure (and null) when there is none, or when the
// control with that id is of another type, so a test never drives a control it does not name. The
// check is a real dynamic_cast: wxDynamicCast casts before it checks, which is undefined for a
// control of another type.
template <class T> T *Control(wxWindow *dialog, int id) {
    wxWindow *window = dialog->FindWindow(id);
    if (!window) {
        ADD_FAILURE() << "no control " << id << " in " << dialog->GetName();
        return nullptr;
    }
    T *control = dynamic_cast<T *>(window);
    if (!control)
        ADD_FAILURE() << "control " << id << " is a " << TypeName(typeid(*window)) << ", not a "
                      << TypeName(typeid(T));
    return control;
}

// Checks a radio button and sends its event, as a click does.
inline void Choose(wxWindow *dialog, int id) {
    auto *radio = Control<wxRadioButton>(dialog, id);
    if (!radio)
        return;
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

// The dialog of that type that a command has put up, once it runs modally (pumping meanwhile): for a
// CallAfter made before the command, which runs inside the dialog's modal loop. Null, and a test failure,
// when none comes.
template <class Dialog> Dialog *WaitForModal() {
    Dialog *found = nullptr;
    PumpUntil([&] {
        for (wxWindow *window : wxTopLevelWindows)
            if (auto *dialog = dynamic_cast<Dialog *>(window); dialog && dialog->IsModal())
                found = dialog;
        return found != nullptr;
    });
    EXPECT_NE(found, nullptr) << "no " << TypeName(typeid(Dialog)) << " came up";
    return found;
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
