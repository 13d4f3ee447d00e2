#include "foundation/Prompt.h"

namespace {
Prompter *g_prompter = nullptr;
}

Prompter *GetPrompter() {
    return g_prompter;
}

Prompter *SetPrompter(Prompter *prompter) {
    Prompter *old = g_prompter;
    g_prompter = prompter;
    return old;
}

int ShowMessageBox(const std::wstring &text, unsigned type) {
    return ShowMessageBox(text, type, std::wstring());
}

int ShowMessageBox(const std::wstring &text, unsigned type, const std::wstring &caption) {
    if (g_prompter)
        return caption.empty() ? g_prompter->Ask(text, type)
                               : g_prompter->AskWithCaption(text, type, caption);
    switch (type & 0xF) {
    case MB_YESNO:
    case MB_YESNOCANCEL:
        return (type & MB_DEFBUTTON2) ? IDNO : IDYES;
    case MB_RETRYCANCEL:
        return (type & MB_DEFBUTTON2) ? IDCANCEL : IDRETRY;
    case MB_OKCANCEL:
        return (type & MB_DEFBUTTON2) ? IDCANCEL : IDOK;
    default:
        return IDOK;
    }
}
