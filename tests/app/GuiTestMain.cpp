// The GUI tests' main: starts wx with an event loop active, so windows can be made, shown and
// pumped, then runs the tests.
#include "app/progress/ProgressPump.h"
#include "resources/gui/GuiResources.h"
#include "tests/app/GuiTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

namespace {

class GuiTestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

// On a heavily loaded machine the display server now and then refuses a new client for a moment; a
// fresh start of the whole process gets through, so a failed start is retried a few times before the
// tests count as failed.
void RestartAfterAFailedStart(std::vector<char *> &arguments) {
    if (!std::getenv("DISPLAY"))
        return;
    const char *tried = std::getenv("QUORVANE_GUI_START_TRIES");
    const int tries = tried ? std::atoi(tried) : 0;
    if (tries >= 3)
        return;
    setenv("QUORVANE_GUI_START_TRIES", std::to_string(tries + 1).c_str(), 1);
    std::fprintf(stderr, "The GUI did not start; starting again (%d)\n", tries + 1);
    sleep(unsigned(1 + tries));
    execv("/proc/self/exe", arguments.data());
}

} // namespace

int main(int argc, char **argv) {
    // The arguments as given, for a restart: the test framework takes its own out of argv.
    std::vector<char *> arguments(argv, argv + argc);
    arguments.push_back(nullptr);
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (done at build time, without a display) needs no GUI.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();

    // GTK's own dialogs keep their state in the desktop settings: the tests keep theirs in memory, away
    // from the user's and from a settings service that a test machine does not run.
    setenv("GSETTINGS_BACKEND", "memory", 0);
    guitest::InstallGtkDiagnosticCheck();
    wxApp::SetInstance(new GuiTestApp);
    if (!wxEntryStart(argc, argv)) {
        RestartAfterAFailedStart(arguments);
        std::fprintf(stderr, "Cannot start the GUI (no display? run under xvfb-run)\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    InitGuiResources();
    ProgressPump::Install();
    int result;
    {
        wxGUIEventLoop loop;
        wxEventLoopActivator activate(&loop);
        result = RUN_ALL_TESTS();
    }
    ProgressPump::Uninstall();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
