#pragma once
// Message boxes asked for by code below the GUI. The GUI installs its implementation at start-up;
// tests install one that answers. Button and answer codes keep the values the rest of the code knows.
#include <memory>
#include <string>

enum PromptType : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON2 = 0x100,
};

enum PromptAnswer : int { IDOK = 1, IDCANCEL = 2, IDRETRY = 4, IDYES = 6, IDNO = 7 };

class Prompter {
public:
    virtual ~Prompter() = default;
    // Shows the text with the buttons of type (MB_* values) and returns the answer (ID* values).
    virtual int Ask(const std::wstring &text, unsigned type) = 0;
    // As Ask, under a caption of its own (empty: the application's name). Prompters that show no
    // caption need not override it.
    virtual int AskWithCaption(const std::wstring &text, unsigned type, const std::wstring &caption) {
        (void)caption;
        return Ask(text, type);
    }
    // As Ask, for string stringId of the string table: F1 in the box opens the help on that prompt's
    // topic. Prompters that show no help need not override it.
    virtual int AskWithHelp(const std::wstring &text, unsigned type, unsigned stringId) {
        (void)stringId;
        return Ask(text, type);
    }
};

// The installed prompter; without one, every question is answered with its default button
// (IDOK, IDYES, or IDNO for MB_DEFBUTTON2) and nothing is shown.
Prompter *GetPrompter();
// Installs a prompter (not owned) and returns the previous one.
Prompter *SetPrompter(Prompter *prompter);

int ShowMessageBox(const std::wstring &text, unsigned type = MB_OK);
int ShowMessageBox(const std::wstring &text, unsigned type, const std::wstring &caption);
// A message box of string stringId of the string table (its text), whose help F1 opens.
int ShowMessageBoxWithHelp(const std::wstring &text, unsigned type, unsigned stringId);
