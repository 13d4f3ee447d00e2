/*
 * Catches a plain F1 from wxWidgets' event stream, before normal handling, and passes the help
 * context of the dialog it came from to a callback. The object registers itself as a filter for
 * its whole lifetime; FilterEvent picks out the key and leaves the choice of context to ContextOf,
 * whose 0 lets the event go on untouched.
 */
#include "app/frame/DialogHelpKeys.h"

#include "app/base/HelpMessageDialog.h"
#include "app/dialogs/CBlockDlg.h"
#include "app/frame/HelpContext.h"

#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/toplevel.h>

DialogHelpKeys::DialogHelpKeys(std::function<void(uint32_t, wxWindow *)> show) : show_(std::move(show)) {
    wxEvtHandler::AddFilter(this);
}

// wxWidgets keeps only a pointer to the filter, so it must be taken off the list before the object
// goes.
DialogHelpKeys::~DialogHelpKeys() {
    wxEvtHandler::RemoveFilter(this);
}

uint32_t DialogHelpKeys::ContextOf(wxWindow *window) {
    auto *dialog = window ? dynamic_cast<wxDialog *>(wxGetTopLevelParent(window)) : nullptr;
    if (!dialog)
        return 0;
    if (auto *box = dynamic_cast<HelpMessageDialog *>(dialog))
        return helpctx::kPrompt + box->GetStringId();
    if (auto *scan = dynamic_cast<CBlockDlg *>(dialog))
        return helpctx::kWindow + uint32_t(scan->GetHelpContext());
    // Dialogs carry their resource id as their window id; others have a negative, made-up one.
    const int id = dialog->GetId();
    return helpctx::kWindow + (id > 0 && id < 0x10000 ? uint32_t(id) : 0);
}

int DialogHelpKeys::FilterEvent(wxEvent &event) {
    if (event.GetEventType() != wxEVT_CHAR_HOOK)
        return Event_Skip;
    const auto &key = static_cast<wxKeyEvent &>(event);
    if (key.GetKeyCode() != WXK_F1 || key.GetModifiers() != wxMOD_NONE)
        return Event_Skip;
    auto *window = dynamic_cast<wxWindow *>(event.GetEventObject());
    const uint32_t context = ContextOf(window);
    if (context == 0)
        return Event_Skip;
    show_(context, window);
    // Ends the handling here, so the dialog does not see this F1 as well.
    return Event_Processed;
}
