#pragma once
// F1 in a dialog asks for that dialog's help: the window context of its resource id (its window id;
// the scan options dialog tells its own, which follows its use); in a message box that offers help,
// the context of its text. The main window has F1 on its own keys, so only keys pressed in a dialog
// are taken.
#include <cstdint>
#include <functional>

#include <wx/eventfilter.h>

class wxWindow;

class DialogHelpKeys : public wxEventFilter {
public:
    // show gets the window context (helpctx::kWindow + id), or helpctx::kWindow when the dialog has
    // no help id of its own, or a message box's (helpctx::kPrompt + string id); and the window the key
    // was pressed in.
    explicit DialogHelpKeys(std::function<void(uint32_t, wxWindow *)> show);
    ~DialogHelpKeys() override;
    DialogHelpKeys(const DialogHelpKeys &) = delete;
    DialogHelpKeys &operator=(const DialogHelpKeys &) = delete;

    int FilterEvent(wxEvent &event) override;

    // The help context of a dialog window (or of a window inside one); 0 when it lies in no dialog.
    static uint32_t ContextOf(wxWindow *window);

private:
    std::function<void(uint32_t, wxWindow *)> show_;
};
