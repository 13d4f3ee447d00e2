// Starts the real program under the test's display and lets it close its main window right after
// start-up (with the command line's recording opened and scanned): it must come up and exit cleanly.
#include "platform/Registry.h"
#include "tests/app/GuiTestSupport.h"
#include "tests/support/AlbumService.h"
#include "tests/support/TempFolder.h"

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// The warnings and criticals of GTK, GDK and GLib in a program's error output, one a line.
std::string GtkComplaints(const std::filesystem::path &errors) {
    static const std::regex complaint(
        R"((Gtk|Gdk|GLib|GLib-GObject|GLib-GIO|GdkPixbuf|Pango)-(WARNING|CRITICAL))");
    std::ifstream in(errors);
    std::string line, found;
    while (std::getline(in, line))
        if (std::regex_search(line, complaint))
            found += line + "\n";
    return found;
}

// The program's exit status, or a failure when it did not end by itself within a minute or GTK
// complained while it ran. Its settings and caches live in `keptHome` when one is given (and stay there
// for the next start), else in a folder of its own that goes with the run.
::testing::AssertionResult RunProgram(const std::vector<std::string> &args, const std::string &locale = {},
                                      const std::filesystem::path &keptHome = {}) {
    namespace fs = std::filesystem;
    const fs::path home = keptHome.empty()
                              ? fs::temp_directory_path() / ("quorvane-exe-" + std::to_string(getpid()))
                              : keptHome;
    fs::create_directories(home);
    const fs::path errors = home / "stderr.txt";
    // Only the run's own folder goes when it ends; a kept one keeps its settings.
    const auto cleanUp = [&] {
        if (keptHome.empty())
            fs::remove_all(home);
        else
            fs::remove(errors);
    };

    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        std::string entry = *e;
        if (entry.rfind("QUORVANE_", 0) != 0 && entry.rfind("XDG_", 0) != 0 &&
            (locale.empty() || (entry.rfind("LC_", 0) != 0 && entry.rfind("LANG", 0) != 0)))
            env.push_back(entry);
    }
    if (!locale.empty())
        env.push_back("LC_ALL=" + locale);
    env.push_back("QUORVANE_CLOSE_AFTER_START=1");
    env.push_back("QUORVANE_CONFIG_DIR=" + (home / "config").string());
    env.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
    env.push_back("XDG_CACHE_HOME=" + (home / "cache").string());
    env.push_back("XDG_DATA_HOME=" + (home / "data").string());
    std::vector<char *> envp;
    for (std::string &entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::string program = QUORVANE_EXECUTABLE;
    std::vector<std::string> words = args;
    std::vector<char *> argv = {program.data()};
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // What the program prints on its error output is read afterwards for GTK's complaints.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return ::testing::AssertionFailure() << "cannot start " << program;

    int status = 0;
    pid_t done = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        cleanUp();
        return ::testing::AssertionFailure() << "the program did not close within a minute";
    }
    const std::string complaints = GtkComplaints(errors);
    cleanUp();
    if (!complaints.empty())
        return ::testing::AssertionFailure() << "GTK complained:\n" << complaints;
    if (!WIFEXITED(status))
        return ::testing::AssertionFailure()
               << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    if (WEXITSTATUS(status) != 0)
        return ::testing::AssertionFailure() << "exit status " << WEXITSTATUS(status);
    return ::testing::AssertionSuccess();
}

TEST(QuorvaneExecutableTest, StartsAndClosesCleanly) {
    EXPECT_TRUE(RunProgram({}));
}

// The main window's place and size as the last run saved them: left, top, right, bottom.
std::array<int, 4> SavedPlacement(const std::filesystem::path &home) {
    platform::Registry saved(home / "config" / "registry.json");
    std::array<int, 4> edges{};
    const wchar_t *names[] = {L"Left", L"Top", L"Right", L"Bottom"};
    for (size_t i = 0; i < edges.size(); ++i)
        edges[i] = saved.GetInt(L"Settings", names[i], -1);
    return edges;
}

// Started again over the settings of its last run (its window's placement among them), as every day:
// each start comes back at the size and place the window was closed at, the first one's own included,
// also when it starts (and closes) maximised and when it starts normal again after that.
TEST(QuorvaneExecutableTest, StartsCleanlyAgainOverItsOwnSettings) {
    test_support::TempFolder home("quorvane-exe-home");
    const auto wave = home / "side.wav";
    ASSERT_TRUE(guitest::WriteClickyRecording(wave));
    // Over a recording, then the quick way (closed as soon as it is up), then over the recording again;
    // then maximised, both ways, and normal again.
    struct Start {
        std::vector<std::string> args;
        bool maximised;
    };
    const Start starts[] = {{{wave.string()}, false}, {{}, false}, {{wave.string()}, false},
                            {{wave.string()}, true},  {{}, true},  {{wave.string()}, false}};
    std::array<int, 4> first{};
    for (size_t start = 0; start < std::size(starts); ++start) {
        if (start > 0) {
            platform::Registry saved(home.Path() / "config" / "registry.json");
            saved.WriteInt(L"Settings", L"Show", starts[start].maximised ? 3 : 1);
            ASSERT_TRUE(saved.Flush());
        }
        EXPECT_TRUE(RunProgram(starts[start].args, {}, home.Path())) << "start " << start + 1;
        const std::array<int, 4> placement = SavedPlacement(home.Path());
        EXPECT_LT(placement[0], placement[2]);
        EXPECT_LT(placement[1], placement[3]);
        if (start == 0)
            first = placement;
        EXPECT_EQ(placement, first) << "start " << start + 1 << " left, top, right, bottom";
    }
}

TEST(QuorvaneExecutableTest, OpensAndScansAWaveOrFlacNamedOnTheCommandLine) {
    test_support::TempFolder folder("quorvane-exe");
    const auto wave = folder / "side.wav";
    const auto flac = folder / "side.flac";
    ASSERT_TRUE(guitest::WriteClickyRecording(wave));
    ASSERT_TRUE(guitest::ConvertToFlac(wave, flac));
    EXPECT_TRUE(RunProgram({wave.string()}));
    EXPECT_TRUE(RunProgram({flac.string()}));
}

TEST(QuorvaneExecutableTest, AStartThatClosesAfterOpeningRunsNoAlbumImport) {
    // With the album known beside the recording, the scan's import would wait on its disc dialog.
    test_support::TempFolder folder("quorvane-exe");
    const auto wave = folder / "side.wav";
    ASSERT_TRUE(guitest::WriteClickyRecording(wave));
    std::ofstream(folder / "album.json")
        << test_support::MakeReleaseJson(249504, test_support::SideTracks(2, "0:05"), "https://127.0.0.1");
    EXPECT_TRUE(RunProgram({wave.string()}));
}

TEST(QuorvaneExecutableTest, OpensARecordingWithANameBeyondAsciiUnderEveryLocale) {
    // "Café 東京 Ελλάδα" and an emoji, in UTF-8, in the folder and the file name.
    test_support::TempFolder folder("quorvane-exe");
    const auto sub = folder / "Caf\xC3\xA9 \xE6\x9D\xB1\xE4\xBA\xAC";
    std::filesystem::create_directories(sub);
    const auto wave = sub / "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1 \xF0\x9F\x8E\xB5.wav";
    ASSERT_TRUE(guitest::WriteClickyRecording(wave));
    for (const char *locale : {"C", "C.UTF-8"}) {
        EXPECT_TRUE(RunProgram({wave.string()}, locale)) << locale;
        EXPECT_TRUE(std::filesystem::exists(wave));
    }
}

} // namespace
