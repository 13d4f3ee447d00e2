#include "app/CPellar3App.h"

#include "app/ApplicationCommands.h"
#include "app/CMainFrame.h"
#include "app/GuiDocument.h"
#include "app/ShellStartup.h"
#include "app/dialogs/CSplashWnd.h"
#include "app/dialogs/CTipDlg.h"
#include "app/progress/ProgressPump.h"
#include "foundation/CodePage.h"
#include "foundation/Exceptions.h"
#include "foundation/Prompt.h"
#include "platform/OwnedFiles.h"
#include "platform/Registry.h"
#include "resources/StringTable.h"
#include "resources/gui/GuiResources.h"

#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <vector>

#include <wx/docview.h>
#include <wx/filefn.h>
#include <wx/time.h>

namespace {
bool CloseAfterStart() {
    const char *close = std::getenv(CPellar3App::kCloseAfterStartVariable);
    return close && *close && *close != '0';
}
} // namespace

CPellar3App::CPellar3App() = default;

CPellar3App::~CPellar3App() = default;

bool CPellar3App::OnInit() {
    // The settings key and the message-box captions use these names.
    SetVendorName(L"Halcyra");
    SetAppName(LoadResourceString(57344));
    settings_ = std::make_unique<ApplicationSettings>();
    // Working copies and partial outputs of instances that were killed or crashed.
    platform::OwnedFiles::RemoveOrphans();
    std::shared_ptr<platform::Registry> registry = ApplicationCommands::GetRegistry();
    tipsAtStartup_ = registry->GetInt(L"Tip", L"StartUp", 0) == 0;
    ParseCommandLine();
    const bool splash = registry->GetInt(L"Settings", L"Splash", 1) != 0;
    CSplashWnd::EnableSplashScreen(splash && startFile_.empty() && !CloseAfterStart());

    InitGuiResources();
    SetPrompter(&prompter_);
    ProgressPump::Install();

    docManager_ = std::make_unique<wxDocManager>();
    CMainFrame *frame = CreateMainWindow(*docManager_, *settings_);
    SetTopWindow(frame);
    frame->RestorePlacement();
    frame->Show();
    CSplashWnd::ShowSplashScreen(frame);

    const std::wstring &folder = settings_->options.Global.PathName;
    if (!folder.empty() && wxDirExists(folder))
        wxSetWorkingDirectory(folder);
    // The registry always wins over the defaults.
    settings_->options.Load(*settings_->root);

    // The rest runs once the window is up, so the progress dialogs have a running event loop.
    // The main frame's idle handler auto-saves.
    CallAfter([this] { CSplashWnd::WhenHidden([this] { FinishStartup(); }); });
    return true;
}

void CPellar3App::FinishStartup() {
    ShowTipAtStartup();
    // Credentials that did not open are empty fields in the web import settings: said once, at start,
    // rather than at every lookup. A start that closes by itself has no one to read it.
    if (!CloseAfterStart())
        (void)settings_->options.WebImport.TellUnopenedCredentials();
    if (GuiDocument *doc = GuiDocument::Get())
        doc->FindCommandLineEncoders();
    OpenCommandLineFile();
    if (CloseAfterStart())
        if (CMainFrame *main = CMainFrame::Get()) {
            if (GuiDocument *doc = GuiDocument::Get())
                doc->Modify(false);
            main->Close();
        }
}

void CPellar3App::ShowTipAtStartup() {
    if (startFile_.empty() && tipsAtStartup_ && !CloseAfterStart()) {
        CTipDlg dialog(GetMainFrame(), ApplicationCommands::GetRegistry(),
                       ApplicationCommands::GetProgramFolder() / "tips.txt");
        if (dialog.GetStartUpFlag()) {
            tipShowing_ = true;
            dialog.ShowModal();
            tipShowing_ = false;
        }
    }
    tipsAtStartup_ = false;
}

void CPellar3App::OpenCommandLineFile() {
    if (GuiDocument *doc = GuiDocument::Get()) {
        // A start that closes right after opening has no one to answer the album import's dialogs.
        doc->SetUnattended(CloseAfterStart());
        OpenStartFile(*doc, startFile_);
        doc->SetUnattended(false);
    }
}

int CPellar3App::FilterEvent(wxEvent &event) {
    if (CSplashWnd::PreTranslateAppMessage(event, tipShowing_))
        return true;
    return -1;
}

CPellar3App *CPellar3App::Get() {
    return dynamic_cast<CPellar3App *>(wxTheApp);
}

CMainFrame *CPellar3App::GetMainFrame() const {
    return CMainFrame::Get();
}

std::wstring CPellar3App::DescribeCurrentException() {
    std::wstring detail;
    try {
        throw;
    } catch (const Exception &e) {
        detail = e.GetErrorMessage();
    } catch (const std::exception &e) {
        detail = codepage::FromUtf8(e.what());
    } catch (...) {
    }
    return detail.empty() ? L"An unexpected error ended the operation." : L"The operation failed:\n" + detail;
}

bool CPellar3App::OnExceptionInMainLoop() {
    const std::wstring text = DescribeCurrentException();
    ShowMessageBox(text, MB_OK | MB_ICONERROR);
    return true;
}

int CPellar3App::OnExit() {
    ProgressPump::Uninstall();
    SetPrompter(nullptr);
    docManager_.reset();
    return wxApp::OnExit();
}

void CPellar3App::ParseCommandLine() {
    // Options start with "-" (a "/" starts a path here); the first other argument is the file.
    // The arguments' bytes are file names in UTF-8 whatever the locale; the converted argv loses
    // every character beyond ASCII under the C locale.
    std::vector<std::wstring> raw;
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(cmdline), {}};
    for (size_t at = 0, end; (end = bytes.find('\0', at)) != std::string::npos; at = end + 1)
        raw.push_back(codepage::FromUtf8(bytes.substr(at, end - at)));
    const auto ascii = [](const std::wstring &text) {
        std::wstring kept;
        for (wchar_t c : text)
            if (c > 0 && c < 128)
                kept.push_back(c);
        return kept;
    };
    bool useRaw = raw.size() == static_cast<size_t>(argc);
    for (int i = 0; useRaw && i < argc; ++i)
        useRaw = ascii(raw[size_t(i)]) == ascii(argv[i].ToStdWstring());
    for (int i = 1; i < argc; ++i) {
        std::wstring arg = useRaw ? raw[size_t(i)] : argv[i].ToStdWstring();
        if (!arg.empty() && arg[0] != L'-') {
            startFile_ = arg;
            break;
        }
    }
}
