#pragma once
// Helpers for the GUI tests: event pumping, a prompter that answers, a fake clock for Progress and a
// fixture with a real main window.
#include "app/CMainFrame.h"
#include "app/base/ShellHelpers.h"
#include "foundation/Prompt.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/docview.h>
#include <wx/image.h>
#include <wx/modalhook.h>

class CClickList;
class wxFileDialog;
typedef struct _GtkWindow GtkWindow;

// Rectangles read as x,y wxh in the tests' messages.
void PrintTo(const wxRect &r, std::ostream *out);

namespace guitest {

// Makes every warning or critical that GTK, GDK or GLib logs while the GUI tests run fail the test
// that caused it (a window whose layout makes GTK complain is laid out again). Called once by the
// GUI tests' main.
void InstallGtkDiagnosticCheck();
// While one lives, such messages still fail the test but are not printed (for the check's own test).
class QuietGtkDiagnostics {
public:
    QuietGtkDiagnostics();
    ~QuietGtkDiagnostics();
    QuietGtkDiagnostics(const QuietGtkDiagnostics &) = delete;
    QuietGtkDiagnostics &operator=(const QuietGtkDiagnostics &) = delete;
};

// Saves what the window shows to build/screenshots/<name>.png (created when missing).
void SaveScreenshot(wxWindow *window, const std::string &name);
// What the window shows, as its paint handler draws it now (empty when it is not on the screen).
wxImage ShownPicture(wxWindow *window);
// A top-level window's outer rectangle as the display has it now, a window manager's frame included
// (empty when it is not realised).
wxRect OuterRect(wxWindow *window);

// While one lives, every file dialog the program opens is really shown, left to list its folder (until
// its file list holds rows rows, or about ten seconds), saved as a screenshot and closed with Cancel;
// what each offered is kept.
class FileDialogWatch : public wxModalDialogHook {
public:
    struct Shown {
        wxString message;
        wxString wildcard;
        int filterIndex = -1;
        long style = 0;
        // The rows its file list held when it was closed.
        int listed = 0;
    };

    FileDialogWatch(int rows, std::string screenshot);
    ~FileDialogWatch() override;
    FileDialogWatch(const FileDialogWatch &) = delete;
    FileDialogWatch &operator=(const FileDialogWatch &) = delete;

    std::vector<Shown> shown;

protected:
    int Enter(wxDialog *dialog) override;
    void Exit(wxDialog *) override {}

private:
    // Lets the dialog list its folder, takes its picture and closes it, once its modal loop runs.
    void WhenModal(wxFileDialog *files, size_t index);

    int rows_;
    std::string screenshot_;
    wxFileDialog *watching_ = nullptr;
};

// A test recording: 12 seconds of quiet noise in 16-bit stereo at 44100 Hz with a few sharp clicks.
// Written as WAVE; with flac true also converted to FLAC by the flac tool (false when it is missing).
bool WriteClickyRecording(const std::filesystem::path &wave);
bool ConvertToFlac(const std::filesystem::path &wave, const std::filesystem::path &flac);

// Handles every waiting event once (idle processing included, so destroyed windows go away).
void Pump();
// Pumps until done() holds or about timeoutSeconds have passed; returns done().
bool PumpUntil(const std::function<bool()> &done, double timeoutSeconds = 10);

// A real key pressed in a top-level window, as the user would: the window comes forward with the
// pointer over it (the X pointer moves: only for tests named *RealClick*).
void RealKeyIn(GtkWindow *window, int key, int modifiers = wxMOD_NONE);
void RealKeyIn(wxWindow *window, int key, int modifiers = wxMOD_NONE);

// A real mouse click on a row of the correction list, with Shift held when asked (the X pointer moves:
// only for tests named *RealClick*).
void ClickListRow(CClickList &list, int row, bool shift = false);

// Answers message boxes from a list (then with fallback) and records what was asked.
class TestPrompter : public Prompter {
public:
    struct Question {
        std::wstring text;
        unsigned type;
        // Empty when the box takes the application's name.
        std::wstring caption;
    };

    TestPrompter() : previous_(SetPrompter(this)) {}
    ~TestPrompter() override { SetPrompter(previous_); }

    int Ask(const std::wstring &text, unsigned type) override { return AskWithCaption(text, type, {}); }
    int AskWithCaption(const std::wstring &text, unsigned type, const std::wstring &caption) override {
        asked.push_back({text, type, caption});
        if (onAsk)
            onAsk();
        if (answers.empty())
            return fallback;
        int answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::deque<int> answers;
    int fallback = IDOK;
    std::vector<Question> asked;
    std::function<void()> onAsk;

private:
    Prompter *previous_;
};

// Takes the pages and programs the program opens in place of the desktop, while it lives, and
// answers with `answer`.
class RecordingRunner : public ShellRunner {
public:
    RecordingRunner() : previous_(SetShellRunner(this)) {}
    ~RecordingRunner() override { SetShellRunner(previous_); }
    RecordingRunner(const RecordingRunner &) = delete;
    RecordingRunner &operator=(const RecordingRunner &) = delete;

    bool Open(const std::wstring &pathOrUrl, bool) override {
        opened.push_back(pathOrUrl);
        return answer;
    }
    bool Start(const std::vector<std::wstring> &arguments) override {
        started.push_back(arguments);
        return answer;
    }

    bool answer = true;
    std::vector<std::wstring> opened;
    std::vector<std::vector<std::wstring>> started;

private:
    ShellRunner *previous_;
};

// A tick source that moves on by step milliseconds at every read, so each SetPosition refreshes.
inline std::function<int64_t()> SteppingClock(int64_t step = 700) {
    auto now = std::make_shared<int64_t>(0);
    return [now, step] { return *now += step; };
}

// A shown main window with its status bar; destroyed after the test.
class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<wxDocManager> docs_;
    CMainFrame *frame_ = nullptr;
};

} // namespace guitest
