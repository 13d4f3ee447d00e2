#pragma once
// The application: installs what the lower layers call back into (message boxes, the progress
// message pump), makes the main window and keeps the file named on the command line.
#include "app/GuiPrompter.h"

#include <memory>
#include <string>

#include <wx/app.h>

class CMainFrame;
class wxDocManager;

class CPellar3App : public wxApp {
public:
    CPellar3App();
    ~CPellar3App() override;

    bool OnInit() override;
    int OnExit() override;

    // The running application, or null when another wxApp runs (tests).
    static CPellar3App *Get();

    CMainFrame *GetMainFrame() const;
    // The file named on the command line (empty when none).
    const std::wstring &GetStartFile() const { return startFile_; }

    // Set in the environment, the main window closes as soon as start-up has finished (used by the
    // test that starts the program).
    static constexpr const char *kCloseAfterStartVariable = "QUORVANE_CLOSE_AFTER_START";

private:
    void ParseCommandLine();

    GuiPrompter prompter_;
    std::unique_ptr<wxDocManager> docManager_;
    std::wstring startFile_;
};
