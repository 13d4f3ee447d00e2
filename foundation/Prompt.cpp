/*
 * Sends message boxes to the one installed prompter, or answers with the box's default button when
 * none is installed, so callers get a result either way.
 */
#include "foundation/Prompt.h"

namespace {
Prompter *g_prompter = nullptr;
}

Prompter *GetPrompter() {
    return g_prompter;
}

// Returns the previous prompter so that a caller can put it back. Nothing is deleted here, and a
// prompter must stay alive while it is installed.
Prompter *SetPrompter(Prompter *prompter) {
    Prompter *old = g_prompter;
    g_prompter = prompter;
    return old;
}

int ShowMessageBox(const std::wstring &text, unsigned type) {
    return ShowMessageBox(text, type, std::wstring());
}

namespace {
// The answer of a box that nobody is shown: its default button.
int DefaultAnswer(unsigned type) {
    // The low four bits select the button set. The default-button flag lies outside them, so
    // MB_YESNO | MB_DEFBUTTON2 still matches MB_YESNO and gives IDNO.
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
} // namespace

int ShowMessageBox(const std::wstring &text, unsigned type, const std::wstring &caption) {
    if (g_prompter)
        return caption.empty() ? g_prompter->Ask(text, type)
                               : g_prompter->AskWithCaption(text, type, caption);
    return DefaultAnswer(type);
}

int ShowMessageBoxWithHelp(const std::wstring &text, unsigned type, unsigned stringId) {
    if (g_prompter)
        return g_prompter->AskWithHelp(text, type, stringId);
    return DefaultAnswer(type);
}
