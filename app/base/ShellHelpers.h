#pragma once
// Opening documents and web pages with the desktop's default program.
#include <string>
#include <vector>

// What ShellOpen and StartProgram hand their work to: the desktop's own unless a test puts another
// in its place.
class ShellRunner {
public:
    virtual ~ShellRunner() = default;
    // A URL in the default browser (url true), or a file with its default application; true when the
    // program could be started.
    virtual bool Open(const std::wstring &pathOrUrl, bool url) = 0;
    // Starts a program (arguments[0], looked up on $PATH) and does not wait for it; true when it started.
    virtual bool Start(const std::vector<std::wstring> &arguments) = 0;
};

// Puts runner in place of the current one (null: the desktop's again); returns the one it replaced.
ShellRunner *SetShellRunner(ShellRunner *runner);

// Opens a URL in the default browser or a file with its default application; true when the program
// could be started.
bool ShellOpen(const std::wstring &pathOrUrl);

// Starts a program with exactly these arguments, without a shell, and does not wait for it; true when
// it started.
bool StartProgram(const std::vector<std::wstring> &arguments);

// Tells the user that the web page could not be shown in a browser.
void ReportPageNotOpened(const std::wstring &url);

// Opens a web page in the default browser, or says that it cannot.
void ShowWebPage(const std::wstring &url);
