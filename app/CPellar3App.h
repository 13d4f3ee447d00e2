#pragma once
// The application: builds the settings before any window, makes the main window with its one
// document and three views, opens a file named on the command line, and installs what the lower
// layers call back into (message boxes, the progress message pump).
#include "app/ApplicationSettings.h"
#include "app/base/GuiPrompter.h"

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
    // Input goes to the splash window first.
    int FilterEvent(wxEvent &event) override;
    // A failure that escaped a handler is shown and the program goes on.
    bool OnExceptionInMainLoop() override;
    // The text shown for the exception being handled (call inside a catch block or with one pending).
    static std::wstring DescribeCurrentException();

    // The running application, or null when another wxApp runs (tests).
    static CPellar3App *Get();

    CMainFrame *GetMainFrame() const;
    ApplicationSettings &GetSettings() { return *settings_; }
    // The file named on the command line (empty when none).
    const std::wstring &GetStartFile() const { return startFile_; }

    // Set in the environment, the main window closes as soon as start-up (with the command line's
    // file opened and scanned) has finished, without asking to save (used by the tests that start the
    // program).
    static constexpr const char *kCloseAfterStartVariable = "QUORVANE_CLOSE_AFTER_START";

private:
    void ParseCommandLine();
    void ShowTipAtStartup();
    // The start-up steps after the splash window: the tip, the encoders, the command-line file.
    void FinishStartup();
    void OpenCommandLineFile();

    std::unique_ptr<ApplicationSettings> settings_;
    GuiPrompter prompter_;
    std::unique_ptr<wxDocManager> docManager_;
    std::wstring startFile_;
    // The start-up tip is still to come.
    bool tipsAtStartup_ = false;
    // While set, input does not close a splash window (the start-up tip is up).
    bool tipShowing_ = false;
};
