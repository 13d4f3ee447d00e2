// Starts the real program under the test's display and lets it close its main window right after
// start-up: it must come up and exit cleanly.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

TEST(QuorvaneExecutableTest, StartsAndClosesCleanly) {
    namespace fs = std::filesystem;
    const fs::path home = fs::temp_directory_path() / ("quorvane-exe-" + std::to_string(getpid()));
    fs::create_directories(home);

    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        std::string entry = *e;
        if (entry.rfind("QUORVANE_", 0) != 0 && entry.rfind("XDG_", 0) != 0)
            env.push_back(entry);
    }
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
    char *argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);

    int status = 0;
    pid_t done = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        fs::remove_all(home);
        FAIL() << "the program did not close within a minute";
    }
    fs::remove_all(home);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
