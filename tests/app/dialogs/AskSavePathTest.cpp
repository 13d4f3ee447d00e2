// "Save Session As ..." and "Save Settings..." through the real main window and GTK's own chooser: a
// name typed without its extension ("side") is written with it ("side.ses"), so when that file is there
// the question about replacing it is asked about that name, and "No" replaces nothing.
#include "app/dialogs/AskSavePath.h"

#include "app/ShellStartup.h"
#include "app/base/CommandTables.h"
#include "tests/app/GuiTestSupport.h"
#include "tests/app/ShellWindowFixture.h"
#include "tests/support/TempFolder.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The name entry of a save chooser: its shown entry that is not the search field.
GtkWidget *FindNameEntry(GtkWidget *widget) {
    if (GTK_IS_ENTRY(widget) && !GTK_IS_SEARCH_ENTRY(widget) && gtk_widget_get_mapped(widget))
        return widget;
    if (!GTK_IS_CONTAINER(widget))
        return nullptr;
    GtkWidget *found = nullptr;
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget *child, gpointer data) {
            auto &entry = *static_cast<GtkWidget **>(data);
            if (!entry)
                entry = FindNameEntry(child);
        },
        &found);
    return found;
}

// Answers the program's save dialogs as a user would: in the chooser's own name field, a path is typed
// and Save is clicked, or the dialog is cancelled. Should GTK ask about replacing the typed name, its
// question is answered with "Replace" and kept.
class SaveDialogTyping : public wxModalDialogHook {
public:
    SaveDialogTyping(fs::path folder, std::vector<std::string> names, std::string screenshot)
        : folder_(std::move(folder)), names_(std::move(names)), screenshot_(std::move(screenshot)) {
        Register();
        // GTK asks its own question after the click, in a window of its own.
        watch_ = g_timeout_add(50, AnswerGtkQuestion, this);
    }
    ~SaveDialogTyping() override {
        g_source_remove(watch_);
        Unregister();
    }

    std::vector<wxString> captions;
    std::vector<std::string> gtkAsked;
    // The folder each chooser showed when it came up.
    std::vector<std::string> folders;
    // Type the names as they are (a bare name is then saved in the folder the chooser shows), not as
    // paths in the given folder.
    bool typeAsIs = false;

protected:
    int Enter(wxDialog *dialog) override {
        auto *files = dynamic_cast<wxFileDialog *>(dialog);
        // The file dialog's ShowModal passes here once for itself and once for the dialog it is.
        if (!files || files == answering_)
            return wxID_NONE;
        answering_ = files;
        captions.push_back(files->GetMessage());
        const std::string name = captions.size() <= names_.size() ? names_[captions.size() - 1] : "";
        WhenModal(files, name);
        return wxID_NONE;
    }
    void Exit(wxDialog *) override {}

private:
    void WhenModal(wxFileDialog *files, const std::string &name) {
        files->CallAfter([this, files, name] {
            if (!files->IsModal()) {
                WhenModal(files, name);
                return;
            }
            answering_ = nullptr;
            auto *chooser = static_cast<GtkWidget *>(files->GetHandle());
            folders.push_back(CurrentFolder(chooser));
            if (name.empty()) {
                files->EndModal(wxID_CANCEL);
                return;
            }
            GtkWidget *entry = nullptr;
            guitest::PumpUntil([&] { return (entry = FindNameEntry(chooser)) != nullptr; });
            GtkWidget *save = gtk_dialog_get_widget_for_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
            if (!entry || !save) {
                ADD_FAILURE() << "the chooser has no name field or no Save button";
                files->EndModal(wxID_CANCEL);
                return;
            }
            // The whole path, so that it does not matter which folder the chooser shows.
            gtk_entry_set_text(GTK_ENTRY(entry), typeAsIs ? name.c_str() : (folder_ / name).c_str());
            guitest::PumpUntil([] { return false; }, 0.2);
            guitest::SaveScreenshot(files, screenshot_);
            gtk_button_clicked(GTK_BUTTON(save));
            if (typeAsIs) {
                // A chooser on no folder takes no bare name: it stays up, and the test goes on.
                guitest::PumpUntil([files] { return !files->IsModal(); }, 3);
                if (files->IsModal()) {
                    ADD_FAILURE() << "the chooser did not take the name " << name;
                    files->EndModal(wxID_CANCEL);
                }
            }
        });
    }

    static std::string CurrentFolder(GtkWidget *chooser) {
        std::string folder;
        guitest::PumpUntil(
            [&] {
                gchar *current = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
                folder = current ? current : "";
                g_free(current);
                return !folder.empty();
            },
            1);
        return folder;
    }

    static gboolean AnswerGtkQuestion(gpointer data) {
        auto *self = static_cast<SaveDialogTyping *>(data);
        GList *windows = gtk_window_list_toplevels();
        for (GList *node = windows; node; node = node->next) {
            GtkWidget *window = GTK_WIDGET(node->data);
            if (GTK_IS_MESSAGE_DIALOG(window) && gtk_widget_get_visible(window)) {
                gchar *text = nullptr;
                g_object_get(window, "text", &text, nullptr);
                self->gtkAsked.push_back(text ? text : "");
                g_free(text);
                gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_ACCEPT);
            }
        }
        g_list_free(windows);
        return G_SOURCE_CONTINUE;
    }

    fs::path folder_;
    std::vector<std::string> names_;
    std::string screenshot_;
    wxFileDialog *answering_ = nullptr;
    guint watch_ = 0;
};

class AskSavePathTest : public guitest::ShellWindowTest {
protected:
    // Opening the recording makes its folder the working folder; the next tests get theirs back (or,
    // when an earlier test left none, a folder that stays).
    struct KeepWorkingFolder {
        KeepWorkingFolder() {
            std::error_code ec;
            saved = fs::current_path(ec);
        }
        ~KeepWorkingFolder() {
            std::error_code ec;
            fs::current_path(saved.empty() ? fs::temp_directory_path() : saved, ec);
        }
        fs::path saved;
    } keepWorkingFolder_;
    test_support::TempFolder folder_{"quorvane-save-as"};
};

TEST(AskSavePath, AddsTheExtensionOnlyWhenTheNameLacksIt) {
    struct Case {
        const wchar_t *typed, *written;
    } cases[] = {
        {L"/a/side", L"/a/side.ses"},
        {L"/a/side.ses", L"/a/side.ses"},
        {L"/a/side.ses.bak", L"/a/side.ses.bak.ses"},
        {L"/a/side.SES", L"/a/side.SES.ses"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WithDefaultExtension(c.typed, L".ses"), c.written) << c.typed;
}

// Each command with a file of the final name already there: typed without its extension, the program
// asks about that file ("No" brings the dialog back and replaces nothing; "Yes" replaces it); typed
// with it, GTK's chooser asks and the program does not ask again.
TEST_F(AskSavePathTest, TheQuestionConcernsTheNameThatIsWritten) {
    const fs::path wave = folder_ / "recording.wav";
    ASSERT_TRUE(guitest::WriteClickyRecording(wave));
    ASSERT_TRUE(OpenStartFile(*doc_, wave.wstring()));
    guitest::Pump();
    struct Case {
        const char *name;
        int command;
        const char *file;
        std::vector<std::string> typed; // one per dialog shown; "" cancels
        int answer;                     // to the program's question
        bool programAsks, gtkAsks, replaced;
    } cases[] = {
        {"session, no", cmd::SaveSessionAs, "side.ses", {"side", ""}, IDNO, true, false, false},
        {"session, yes", cmd::SaveSessionAs, "side.ses", {"side"}, IDYES, true, false, true},
        {"session, typed whole", cmd::SaveSessionAs, "side.ses", {"side.ses"}, IDNO, false, true, true},
        {"settings, no", cmd::SaveSettings, "side.json", {"side", ""}, IDNO, true, false, false},
        {"settings, yes", cmd::SaveSettings, "side.json", {"side"}, IDYES, true, false, true},
        {"settings, typed whole", cmd::SaveSettings, "side.json", {"side.json"}, IDNO, false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = folder_ / c.file;
        std::ofstream(file, std::ios::trunc) << "older";
        prompter_.asked.clear();
        prompter_.answers = {c.answer};
        SaveDialogTyping typing(folder_.Path(), c.typed, std::string("save-as-") + (c.file + 5));
        Send(c.command);
        EXPECT_EQ(typing.captions.size(), c.typed.size());
        ASSERT_EQ(prompter_.asked.size(), c.programAsks ? 1u : 0u);
        if (c.programAsks) {
            EXPECT_NE(prompter_.asked[0].text.find(L"\u201C" + fs::path(c.file).wstring() +
                                                   L"\u201D already exists"),
                      std::wstring::npos)
                << wxString(prompter_.asked[0].text);
            EXPECT_NE(prompter_.asked[0].type & MB_DEFBUTTON2, 0u) << "No is the default";
        }
        ASSERT_EQ(typing.gtkAsked.size(), c.gtkAsks ? 1u : 0u);
        if (c.gtkAsks) {
            EXPECT_NE(typing.gtkAsked[0].find(c.file), std::string::npos) << typing.gtkAsked[0];
        }
        EXPECT_EQ(Read(file) != "older", c.replaced);
        EXPECT_FALSE(fs::exists(folder_ / "side")) << "nothing is written under the typed name";
    }
}

// Save Settings twice, then Load Settings: each chooser after the first opens in the folder of the
// settings file saved last, so that a name typed alone is saved there.
TEST_F(AskSavePathTest, SettingsChoosersOpenInTheFolderOfTheLastSettingsFile) {
    const fs::path settings = folder_ / "settings";
    fs::create_directories(settings);
    {
        SaveDialogTyping typing(settings, {"first.json"}, "save-settings-first");
        Send(cmd::SaveSettings);
        ASSERT_TRUE(fs::exists(settings / "first.json"));
    }
    {
        SaveDialogTyping typing(settings, {"second"}, "save-settings-second");
        typing.typeAsIs = true;
        Send(cmd::SaveSettings);
        ASSERT_EQ(typing.folders.size(), 1u);
        EXPECT_EQ(typing.folders[0], settings.string());
        EXPECT_TRUE(fs::exists(settings / "second.json"));
    }
    {
        SaveDialogTyping typing(settings, {""}, "load-settings");
        Send(cmd::LoadSettings);
        ASSERT_EQ(typing.folders.size(), 1u);
        EXPECT_EQ(typing.folders[0], settings.string());
    }
    EXPECT_TRUE(prompter_.asked.empty());
}

} // namespace
