#include "app/base/ShellHelpers.h"

#include "foundation/Prompt.h"
#include "platform/Process.h"

#include <wx/utils.h>

namespace {

class DesktopRunner : public ShellRunner {
public:
    bool Open(const std::wstring &pathOrUrl, bool url) override {
        return url ? wxLaunchDefaultBrowser(pathOrUrl) : wxLaunchDefaultApplication(pathOrUrl);
    }
    bool Start(const std::vector<std::wstring> &arguments) override { return Process::Start(arguments) == 0; }
};

ShellRunner *&CurrentRunner() {
    static ShellRunner *runner = nullptr;
    return runner;
}

ShellRunner &Runner() {
    static DesktopRunner desktop;
    ShellRunner *runner = CurrentRunner();
    return runner ? *runner : desktop;
}

// "scheme:" as in http://..., mailto:...; a path starts with "/" or a name.
bool IsUrl(const std::wstring &text) {
    size_t colon = text.find(L':');
    if (colon == std::wstring::npos || colon < 2)
        return false;
    for (size_t i = 0; i < colon; ++i) {
        wchar_t c = text[i];
        bool letter = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
        bool other = (c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == L'.';
        if (!letter && !(i > 0 && other))
            return false;
    }
    return true;
}

} // namespace

ShellRunner *SetShellRunner(ShellRunner *runner) {
    ShellRunner *previous = CurrentRunner();
    CurrentRunner() = runner;
    return previous;
}

bool ShellOpen(const std::wstring &pathOrUrl) {
    if (pathOrUrl.empty())
        return false;
    if (IsUrl(pathOrUrl))
        return Runner().Open(pathOrUrl, true);
    // The opener takes one argument; a name starting with "-" would read as one of its options.
    std::wstring path = pathOrUrl[0] == L'-' ? L"./" + pathOrUrl : pathOrUrl;
    return Runner().Open(path, false);
}

bool StartProgram(const std::vector<std::wstring> &arguments) {
    return !arguments.empty() && Runner().Start(arguments);
}

void ReportPageNotOpened(const std::wstring &url) {
    ShowMessageBox(L"The web page could not be opened in a browser:\n" + url, MB_OK | MB_ICONWARNING);
}
