#include "app/base/GuiPrompter.h"

#include "app/base/HelpMessageDialog.h"
#include "resources/StringTable.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/toplevel.h>

namespace {

constexpr unsigned kButtonsMask = 0xF;
constexpr unsigned kIconMask = 0xF0;

// The newest window that can take input, so the box comes up over the dialog in use. A window that
// closes on its own (the splash, a progress window: they carry wxWS_EX_TRANSIENT) is never the parent:
// it would take the box with it when it went while the box is up. Below a progress window the main
// window is disabled; it still owns the box.
wxWindow *PromptParent() {
    wxWindow *disabled = nullptr;
    for (auto node = wxTopLevelWindows.GetLast(); node; node = node->GetPrevious()) {
        wxWindow *top = node->GetData();
        if (!top->IsShown() || top->IsBeingDeleted() || top->HasExtraStyle(wxWS_EX_TRANSIENT))
            continue;
        if (top->IsEnabled())
            return top;
        if (!disabled)
            disabled = top;
    }
    if (disabled)
        return disabled;
    wxWindow *main = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    return main && !main->HasExtraStyle(wxWS_EX_TRANSIENT) ? main : nullptr;
}

} // namespace

long GuiPrompter::StyleFor(unsigned type) {
    const bool second = (type & MB_DEFBUTTON2) != 0;
    long style = 0;
    switch (type & kButtonsMask) {
    case MB_OKCANCEL:
    case MB_RETRYCANCEL:
        style = wxOK | wxCANCEL | (second ? wxCANCEL_DEFAULT : wxOK_DEFAULT);
        break;
    case MB_YESNOCANCEL:
        style = wxYES_NO | wxCANCEL | (second ? wxNO_DEFAULT : wxYES_DEFAULT);
        break;
    case MB_YESNO:
        style = wxYES_NO | (second ? wxNO_DEFAULT : wxYES_DEFAULT);
        break;
    default:
        style = wxOK;
        break;
    }
    switch (type & kIconMask) {
    case MB_ICONERROR:
        style |= wxICON_ERROR;
        break;
    case MB_ICONQUESTION:
        style |= wxICON_QUESTION;
        break;
    case MB_ICONWARNING:
        style |= wxICON_WARNING;
        break;
    case MB_ICONINFORMATION:
        style |= wxICON_INFORMATION;
        break;
    default:
        break;
    }
    return style;
}

int GuiPrompter::AnswerFor(unsigned type, int result) {
    const unsigned buttons = type & kButtonsMask;
    switch (result) {
    case wxID_YES:
        return IDYES;
    case wxID_NO:
        return IDNO;
    case wxID_OK:
        return buttons == MB_RETRYCANCEL ? IDRETRY : IDOK;
    default:
        if (buttons == MB_YESNO)
            return IDNO;
        return buttons == MB_OK ? IDOK : IDCANCEL;
    }
}

int GuiPrompter::Ask(const std::wstring &text, unsigned type) {
    return AskWithCaption(text, type, std::wstring());
}

int GuiPrompter::AskWithCaption(const std::wstring &text, unsigned type, const std::wstring &caption) {
    wxMessageDialog dialog(PromptParent(), text, caption.empty() ? LoadResourceString(57344) : caption,
                           StyleFor(type));
    return ShowBox(dialog, type);
}

int GuiPrompter::AskWithHelp(const std::wstring &text, unsigned type, unsigned stringId) {
    if (stringId == 0)
        return Ask(text, type);
    HelpMessageDialog dialog(PromptParent(), text, LoadResourceString(57344), StyleFor(type), stringId);
    return ShowBox(dialog, type);
}

int GuiPrompter::ShowBox(wxMessageDialogBase &dialog, unsigned type) {
    if ((type & kButtonsMask) == MB_RETRYCANCEL)
        dialog.SetOKCancelLabels(wxMessageDialog::ButtonLabel(L"&Retry"),
                                 wxMessageDialog::ButtonLabel(wxID_CANCEL));
    return AnswerFor(type, dialog.ShowModal());
}
