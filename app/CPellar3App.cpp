#include "app/CPellar3App.h"

#include "app/CMainFrame.h"
#include "app/progress/ProgressPump.h"
#include "resources/StringTable.h"
#include "resources/gui/GuiResources.h"

#include <cstdlib>

#include <wx/docview.h>

CPellar3App::CPellar3App() = default;

CPellar3App::~CPellar3App() = default;

bool CPellar3App::OnInit() {
    // The settings key and the message-box captions use these names.
    SetVendorName(L"Halcyra");
    SetAppName(LoadResourceString(57344));
    ParseCommandLine();

    InitGuiResources();
    SetPrompter(&prompter_);
    ProgressPump::Install();

    docManager_ = std::make_unique<wxDocManager>();
    auto *frame = new CMainFrame(docManager_.get(), LoadResourceString(128));
    SetTopWindow(frame);
    frame->Show();

    if (const char *close = std::getenv(kCloseAfterStartVariable); close && *close && *close != '0')
        CallAfter([] {
            if (CMainFrame *main = CMainFrame::Get())
                main->Close();
        });
    return true;
}

CPellar3App *CPellar3App::Get() {
    return dynamic_cast<CPellar3App *>(wxTheApp);
}

CMainFrame *CPellar3App::GetMainFrame() const {
    return CMainFrame::Get();
}

int CPellar3App::OnExit() {
    ProgressPump::Uninstall();
    SetPrompter(nullptr);
    docManager_.reset();
    return wxApp::OnExit();
}

void CPellar3App::ParseCommandLine() {
    // Options start with "-" (a "/" starts a path here); the first other argument is the file.
    for (int i = 1; i < argc; ++i) {
        std::wstring arg = argv[i].ToStdWstring();
        if (!arg.empty() && arg[0] != L'-') {
            startFile_ = arg;
            break;
        }
    }
}
