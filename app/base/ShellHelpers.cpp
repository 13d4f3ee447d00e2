#include "app/base/ShellHelpers.h"

#include "foundation/Prompt.h"
#include "platform/Process.h"

#include "foundation/CodePage.h"

#include <chrono>

#include <wx/utils.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace {

// The desktop's handler of the address's scheme, as the desktop's own programs open links. Whether a
// browser could be started is ours to tell: the toolkit's own call shows a box of its own on failure,
// with a system error that has nothing to do with it.
bool LaunchBrowser(const std::wstring &url) {
#ifdef __WXGTK__
    const std::string address = codepage::ToUtf8(url);
    GdkAppLaunchContext *context = gdk_display_get_app_launch_context(gdk_display_get_default());
    GError *error = nullptr;
    const bool launched = g_app_info_launch_default_for_uri(
        address.c_str(), context ? G_APP_LAUNCH_CONTEXT(context) : nullptr, &error);
    if (error)
        g_error_free(error);
    if (context)
        g_object_unref(context);
    if (launched)
        return true;
#endif
    // The desktop's opener may know a browser the handlers do not (one named in $BROWSER). It ends as
    // soon as the browser is started, unless it runs the browser in its own place: still running after
    // a while, it has found one.
    const std::optional<Process::Result> opened =
        Process::RunFor({L"xdg-open", url}, std::chrono::milliseconds(3000));
    return !opened || opened->Succeeded();
}

class DesktopRunner : public ShellRunner {
public:
    bool Open(const std::wstring &pathOrUrl, bool url) override {
        return url ? LaunchBrowser(pathOrUrl) : wxLaunchDefaultApplication(pathOrUrl);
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

void ShowWebPage(const std::wstring &url) {
    if (!ShellOpen(url))
        ReportPageNotOpened(url);
}

void ReportPageNotOpened(const std::wstring &url) {
    ShowMessageBox(L"The web page could not be opened in a browser:\n" + url, MB_OK | MB_ICONWARNING);
}
