#pragma once
// Message boxes for code below the GUI: the buttons and icon that the MB_* type asks for, the answer
// as an ID* value.
#include "foundation/Prompt.h"

class wxMessageDialogBase;

class GuiPrompter : public Prompter {
public:
    int Ask(const std::wstring &text, unsigned type) override;
    int AskWithCaption(const std::wstring &text, unsigned type, const std::wstring &caption) override;
    int AskWithHelp(const std::wstring &text, unsigned type, unsigned stringId) override;

    // The wxMessageDialog style for an MB_* type.
    static long StyleFor(unsigned type);
    // The ID* answer for the wx result of a dialog of that type. Closing a Yes/No box without a
    // Cancel button answers No, the choice that changes nothing.
    static int AnswerFor(unsigned type, int result);

private:
    static int ShowBox(wxMessageDialogBase &dialog, unsigned type);
};
