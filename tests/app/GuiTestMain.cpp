// The GUI tests' main: starts wx with an event loop active, so windows can be made, shown and
// pumped, then runs the tests.
#include "app/progress/ProgressPump.h"
#include "resources/gui/GuiResources.h"
#include "tests/app/GuiTestSupport.h"

#include <cstdio>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

namespace {

class GuiTestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

} // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (done at build time, without a display) needs no GUI.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();

    guitest::InstallGtkDiagnosticCheck();
    wxApp::SetInstance(new GuiTestApp);
    if (!wxEntryStart(argc, argv)) {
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
