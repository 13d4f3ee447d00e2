// The walk after which a GTK critical was once seen: Ctrl+O pressed while the Tip of the Day has the
// focus, then the file chooser opened, a path in another script typed into its location field, Return,
// and the chooser closed without opening anything. Any GTK warning or critical, during the walk or in
// the seconds after it, fails the test (the GUI tests' own check); a window manager adds its frames
// and focus when the suite runs one.
#include "app/ShellStartup.h"
#include "app/dialogs/CSaveTracksDlg.h"
#include "app/dialogs/CTipDlg.h"
#include "tests/app/ShellWindowFixture.h"
#include "tests/support/TempFolder.h"

#include <cctype>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <gtk/gtk.h>

namespace {

class ChooserWalkTest : public guitest::ShellWindowTest {};

// The file dialog that is up, and a message box over it (neither is among the top-level windows).
class ChooserHook : public wxModalDialogHook {
public:
    ChooserHook() { Register(); }
    ~ChooserHook() override { Unregister(); }
    wxFileDialog *Modal() const { return files_ && files_->IsModal() ? files_ : nullptr; }
    wxDialog *Message() const { return message_; }

protected:
    int Enter(wxDialog *dialog) override {
        if (auto *files = dynamic_cast<wxFileDialog *>(dialog))
            files_ = files;
        else if (dynamic_cast<wxMessageDialog *>(dialog))
            message_ = dialog;
        return wxID_NONE;
    }
    void Exit(wxDialog *dialog) override {
        if (dialog == files_)
            files_ = nullptr;
        if (dialog == message_)
            message_ = nullptr;
    }

private:
    wxFileDialog *files_ = nullptr;
    wxDialog *message_ = nullptr;
};

template <typename Dialog> Dialog *ModalOf() {
    for (wxWindow *window : wxTopLevelWindows)
        if (auto *dialog = dynamic_cast<Dialog *>(window); dialog && dialog->IsModal())
            return dialog;
    return nullptr;
}

TEST_F(ChooserWalkTest, ATypedPathInAnotherScriptThenCancelLeavesNoGtkMessageRealClick) {
    // Names are UTF-8 bytes on disk whatever the locale.
    test_support::TempFolder temp("quorvane-chooser");
    const std::filesystem::path folder = temp / "Café";
    std::filesystem::create_directories(folder / "Ωmega");
    std::filesystem::create_directories(folder / "Ωmicron");
    // The folder, so that Return goes into it and its names in another script fill the completion.
    const std::string typed = folder.string() + "/";
    // The chooser opens in the working folder, which a test before may have left removed.
    std::error_code ec;
    const std::filesystem::path before = std::filesystem::current_path(ec);
    std::filesystem::current_path(temp.Path());

    // Drives whichever dialog is up, one step a tick (a step that opens a modal loop returns first): a
    // chooser may open from inside the tip's key press.
    ChooserHook hook;
    bool tipDone = false;
    int walks = 0, step = 0;
    wxFileDialog *walking = nullptr;
    wxTimer driver;
    driver.Bind(wxEVT_TIMER, [&](wxTimerEvent &) {
        if (wxDialog *message = hook.Message()) {
            // "Please choose an existing file.": answered as the user does.
            guitest::SaveScreenshot(message, "open-chooser-message");
            gtk_dialog_response(GTK_DIALOG(message->GetHandle()), GTK_RESPONSE_OK);
            return;
        }
        wxFileDialog *files = hook.Modal();
        if (files && files != walking) {
            walking = files;
            step = 0;
        }
        if (files) {
            auto *chooser = GTK_WINDOW(files->GetHandle());
            switch (step++) {
            case 0:
                // "/" opens the location field.
                guitest::RealKeyIn(chooser, '/');
                break;
            case 5:
                // The rest is typed into it, completion and all.
                if (GtkWidget *entry = gtk_window_get_focus(chooser); entry && GTK_IS_ENTRY(entry)) {
                    gtk_entry_set_text(GTK_ENTRY(entry), typed.c_str());
                    gtk_editable_set_position(GTK_EDITABLE(entry), -1);
                }
                break;
            case 11:
                guitest::SaveScreenshot(files, "open-chooser-typed-path");
                guitest::RealKeyIn(chooser, WXK_RETURN);
                break;
            case 20:
            case 25:
            case 30:
                guitest::RealKeyIn(chooser, WXK_ESCAPE);
                break;
            case 35:
                files->EndModal(wxID_CANCEL);
                break;
            }
            return;
        }
        if (walking) {
            walking = nullptr;
            ++walks;
        }
        CTipDlg *tip = ModalOf<CTipDlg>();
        if (tip && !tipDone) {
            tipDone = true;
            guitest::RealKeyIn(tip, 'O', wxMOD_CONTROL);
        } else if (tip && !hook.Modal())
            tip->CloseDialog();
    });
    driver.Start(100);

    Send(cmd::TipOfTheDay);
    ASSERT_TRUE(tipDone);
    ASSERT_TRUE(guitest::PumpUntil([&] { return !hook.Modal() && ModalOf<wxDialog>() == nullptr; }, 10));
    const int walked = walks;
    // Ctrl+O again, as the main window takes it.
    Send(cmd::FileOpen);
    EXPECT_TRUE(guitest::PumpUntil(
        [&] { return walks > walked && !hook.Modal() && ModalOf<wxDialog>() == nullptr; }, 20));
    driver.Stop();
    // The message was seen about two seconds after the chooser closed.
    guitest::PumpUntil([] { return false; }, 3);
    std::filesystem::current_path(std::filesystem::exists(before, ec) ? before : temp.Path().parent_path(),
                                  ec);
}

// The chooser that is up, of files or of folders: GTK's chooser either way.
class AnyChooserHook : public wxModalDialogHook {
public:
    AnyChooserHook() { Register(); }
    ~AnyChooserHook() override { Unregister(); }
    wxDialog *Modal() const { return chooser_ && chooser_->IsModal() ? chooser_ : nullptr; }
    // How many choosers were shown (a file dialog enters twice: its own ShowModal, then wxDialog's).
    int Shown() const { return int(shown_.size()); }

protected:
    int Enter(wxDialog *dialog) override {
        if (GTK_IS_FILE_CHOOSER(dialog->GetHandle())) {
            chooser_ = dialog;
            shown_.insert(dialog);
        }
        return wxID_NONE;
    }
    void Exit(wxDialog *dialog) override {
        if (dialog == chooser_)
            chooser_ = nullptr;
    }

private:
    wxDialog *chooser_ = nullptr;
    std::set<wxDialog *> shown_;
};

// A chooser brought up by a command (and, for a chooser inside a dialog, a button of that dialog), then
// a path typed into its location field key by key, as a user types it, through a folder that does not
// exist ("<folder>/nothere/Caf"), and Escape: there is no folder to complete from past the missing one,
// and no GTK message may come of the keys typed there. Back in a folder that exists, the field
// completes inline as before ("Cafet" becomes "Cafeteria/").
struct MissingFolderWalk {
    const char *name;
    int command;
    // Each tick while no chooser is up: brings it up from a dialog, or closes that dialog once the
    // chooser has been and gone.
    std::function<void(AnyChooserHook &)> outside;
};

class ChooserWalkMissingFolderTest : public ChooserWalkTest {
protected:
    void Walk(const MissingFolderWalk &walk) {
        SCOPED_TRACE(walk.name);
        test_support::TempFolder temp("quorvane-chooser");
        std::filesystem::create_directories(temp / "Café");
        std::filesystem::create_directories(temp / "Cafeteria");
        std::error_code ec;
        const std::filesystem::path before = std::filesystem::current_path(ec);
        std::filesystem::current_path(temp.Path());
        // The folder that exists is put in at once; the rest is typed, a key a tick, long enough for the
        // field's completion to run after each.
        const std::string folder = temp.Path().string() + "/";
        std::string missing, completed;
        const std::string screenshot = std::string(walk.name) + "-chooser-";

        // One step a tick; an empty step waits.
        using Step = std::function<void(wxDialog &, GtkWindow *, GtkEntry *)>;
        std::vector<Step> steps;
        const auto wait = [&](int ticks) { steps.insert(steps.end(), size_t(ticks), Step()); };
        const auto put = [&](const std::string &text) {
            steps.push_back([text](wxDialog &, GtkWindow *, GtkEntry *entry) {
                if (entry) {
                    gtk_entry_set_text(entry, text.c_str());
                    gtk_editable_set_position(GTK_EDITABLE(entry), -1);
                }
            });
        };
        const auto type = [&](const std::string &keys) {
            for (const char key : keys)
                steps.push_back([key](wxDialog &, GtkWindow *, GtkEntry *) {
                    wxUIActionSimulator().Char(
                        key, std::isupper(static_cast<unsigned char>(key)) ? wxMOD_SHIFT : wxMOD_NONE);
                });
        };
        const auto read = [&](std::string &into, std::string picture) {
            steps.push_back([&into, picture](wxDialog &chooser, GtkWindow *, GtkEntry *entry) {
                into = entry ? gtk_entry_get_text(entry) : "";
                guitest::SaveScreenshot(&chooser, picture);
            });
        };
        const Step escape = [](wxDialog &, GtkWindow *chooser, GtkEntry *) {
            guitest::RealKeyIn(chooser, WXK_ESCAPE);
        };
        // "/" opens the location field.
        steps.push_back([](wxDialog &, GtkWindow *chooser, GtkEntry *) { guitest::RealKeyIn(chooser, '/'); });
        wait(4);
        put(folder);
        wait(2);
        type("nothere/Caf");
        wait(3);
        read(missing, screenshot + "missing-folder");
        put(folder);
        wait(3);
        type("Cafet");
        wait(4);
        read(completed, screenshot + "completed");
        steps.push_back(escape);
        wait(4);
        steps.push_back(escape);
        wait(4);
        steps.push_back([](wxDialog &chooser, GtkWindow *, GtkEntry *) { chooser.EndModal(wxID_CANCEL); });

        AnyChooserHook hook;
        size_t next = 0;
        wxTimer driver;
        driver.Bind(wxEVT_TIMER, [&](wxTimerEvent &) {
            wxDialog *chooser = hook.Modal();
            if (!chooser) {
                if (walk.outside)
                    walk.outside(hook);
                return;
            }
            if (next >= steps.size())
                return;
            auto *window = GTK_WINDOW(chooser->GetHandle());
            GtkWidget *focus = gtk_window_get_focus(window);
            // Counted first: a step that pumps events may see the next tick inside it.
            const Step &step = steps[next++];
            if (step)
                step(*chooser, window, focus && GTK_IS_ENTRY(focus) ? GTK_ENTRY(focus) : nullptr);
        });
        driver.Start(150);
        Send(walk.command);
        EXPECT_TRUE(guitest::PumpUntil(
            [&] { return next > 0 && !hook.Modal() && ModalOf<wxDialog>() == nullptr; }, 30));
        driver.Stop();
        EXPECT_EQ(hook.Shown(), 1);
        EXPECT_EQ(missing, folder + "nothere/Caf") << "the keys did not reach the location field";
        EXPECT_EQ(completed, folder + "Cafeteria/") << "the field no longer completes inline";
        // Any idle work the keys left runs now.
        guitest::PumpUntil([] { return false; }, 2);
        std::filesystem::current_path(
            std::filesystem::exists(before, ec) ? before : temp.Path().parent_path(), ec);
    }
};

TEST_F(ChooserWalkMissingFolderTest, APathTypedThroughAMissingFolderThenEscapeLeavesNoGtkMessageRealClick) {
    Walk({"open", cmd::FileOpen, {}});
}

// The same in the folder chooser of Save Tracks' "Change", over an opened side.
TEST_F(ChooserWalkMissingFolderTest, AFolderTypedThroughAMissingFolderThenEscapeLeavesNoGtkMessageRealClick) {
    test_support::TempFolder side("quorvane-chooser-side");
    ASSERT_TRUE(guitest::WriteClickyRecording(side / "side.wav"));
    ASSERT_TRUE(OpenStartFile(*doc_, (side / "side.wav").wstring()));
    guitest::Pump();
    bool saveShown = false, changed = false;
    Walk({"save-folder", cmd::FileSave, [&](AnyChooserHook &hook) {
              auto *save = ModalOf<CSaveTracksDlg>();
              if (!save)
                  return;
              if (!saveShown) {
                  saveShown = true;
                  guitest::SaveScreenshot(save, "save-tracks-before-change");
              }
              // "Change", as its click arrives: the chooser's own modal loop runs after this tick.
              if (!changed) {
                  changed = true;
                  wxCommandEvent change(wxEVT_BUTTON, CSaveTracksDlg::ChangeFolder);
                  change.SetEventObject(save->FindWindow(CSaveTracksDlg::ChangeFolder));
                  wxPostEvent(save, change);
              } else if (hook.Shown() > 0)
                  save->EndModal(wxID_CANCEL);
          }});
    EXPECT_TRUE(saveShown);
}

} // namespace
