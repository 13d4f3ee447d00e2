#include "app/base/GuiPrompter.h"

#include "resources/StringTable.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/toplevel.h>

namespace {

constexpr unsigned kButtonsMask = 0xF;
constexpr unsigned kIconMask = 0xF0;

// The newest window that can take input, so the box comes up over a progress dialog rather than
// over the main window it has disabled.
wxWindow *PromptParent() {
    for (auto node = wxTopLevelWindows.GetLast(); node; node = node->GetPrevious()) {
        wxWindow *top = node->GetData();
        if (top->IsShown() && top->IsEnabled() && !top->IsBeingDeleted())
            return top;
    }
    return wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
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
    if ((type & kButtonsMask) == MB_RETRYCANCEL)
        dialog.SetOKCancelLabels(wxMessageDialog::ButtonLabel(L"&Retry"),
                                 wxMessageDialog::ButtonLabel(wxID_CANCEL));
    return AnswerFor(type, dialog.ShowModal());
}
