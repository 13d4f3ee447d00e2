/*
 * Converts wide argument lists to UTF-8 argument vectors, starts them with posix_spawnp and
 * collects the exit status with waitpid. Run, Start and RunFor all go through Spawn and differ
 * only in the waiting: Run blocks, Start hands the pid to a detached thread, and RunFor polls
 * until its limit and then hands over as Start does. A pid must be reaped in one place only, since
 * its number can go to another process once the child has been waited for.
 */
#include "platform/Process.h"

#include "foundation/CodePage.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>

extern char **environ;

namespace {

// Owns the spawn actions for one start. They may be destroyed only after a successful init, so ok_
// guards the destructor; a copy would destroy the same actions twice.
class SpawnActions {
public:
    SpawnActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
    ~SpawnActions() {
        if (ok_)
            ::posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnActions(const SpawnActions &) = delete;
    SpawnActions &operator=(const SpawnActions &) = delete;

    bool IsValid() const { return ok_; }
    posix_spawn_file_actions_t *Get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
    bool ok_ = false;
};

// Starts the program with stdin from /dev/null and no descriptor beyond the standard three; 0 with
// its pid, or the error number when it could not be started.
int Spawn(const std::vector<std::wstring> &arguments, pid_t &pid, const std::wstring &workingFolder = {}) {
    if (arguments.empty())
        return EINVAL;
    std::vector<std::string> texts;
    texts.reserve(arguments.size());
    for (const std::wstring &argument : arguments) {
        texts.push_back(codepage::ToUtf8(argument));
        // An argument vector holds C strings, so a NUL inside a text would cut the argument short
        // without any error.
        if (texts.back().find('\0') != std::string::npos)
            return EINVAL;
    }
    if (texts[0].empty())
        return ENOENT;
    const std::string folder = codepage::ToUtf8(workingFolder);
    if (folder.find('\0') != std::string::npos)
        return EINVAL;
    // A path to the program is looked up before the change of folder would make it mean another.
    if (!folder.empty() && texts[0].find('/') != std::string::npos && texts[0][0] != '/') {
        // Called from /home/u with the working folder /tmp, "bin/tool" becomes "/home/u/bin/tool";
        // a bare name has no slash and is left to the $PATH search.
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(texts[0], ec);
        if (ec)
            return ec.value();
        texts[0] = absolute.string();
    }
    // The entries point into texts, which must neither change nor go away until the spawn call has
    // returned.
    std::vector<char *> argv;
    argv.reserve(texts.size() + 1);
    for (std::string &text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    SpawnActions actions;
    if (!actions.IsValid())
        return ENOMEM;
    // These calls return an error number instead of setting errno, and the first failure skips the
    // rest. The child carries the actions out in the order they were added.
    int error = ::posix_spawn_file_actions_addopen(actions.Get(), 0, "/dev/null", O_RDONLY, 0);
    if (error == 0)
        error = ::posix_spawn_file_actions_addclosefrom_np(actions.Get(), 3);
    if (error == 0 && !folder.empty())
        error = ::posix_spawn_file_actions_addchdir_np(actions.Get(), folder.c_str());
    if (error == 0)
        error = ::posix_spawnp(&pid, argv[0], actions.Get(), nullptr, argv.data(), environ);
    return error;
}

Process::Result Ended(int status) {
    Process::Result result;
    if (WIFSIGNALED(status)) {
        result.outcome = Process::Outcome::Signalled;
        result.signal = WTERMSIG(status);
    } else {
        result.outcome = Process::Outcome::Exited;
        result.exitCode = WEXITSTATUS(status);
    }
    return result;
}

// Nobody waits for the program, so a thread of its own takes its exit status: it leaves no zombie.
void ReapLater(pid_t pid) {
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

} // namespace

Process::Result Process::Run(const std::vector<std::wstring> &arguments, const std::wstring &workingFolder) {
    Result result;
    pid_t pid = 0;
    if (const int error = Spawn(arguments, pid, workingFolder); error != 0) {
        result.startError = error;
        return result;
    }

    int status = 0;
    pid_t waited;
    do
        waited = ::waitpid(pid, &status, 0);
    while (waited < 0 && errno == EINTR);
    if (waited < 0) {
        // Someone else reaped the child (a SIGCHLD handler); its status is lost, which is no success.
        result.outcome = Outcome::Exited;
        // WEXITSTATUS yields 0 to 255, so -1 cannot be mistaken for a status the program returned
        // itself.
        result.exitCode = -1;
        return result;
    }
    return Ended(status);
}

int Process::Start(const std::vector<std::wstring> &arguments) {
    pid_t pid = 0;
    if (const int error = Spawn(arguments, pid); error != 0)
        return error;
    ReapLater(pid);
    return 0;
}

std::optional<Process::Result> Process::RunFor(const std::vector<std::wstring> &arguments,
                                               std::chrono::milliseconds limit) {
    pid_t pid = 0;
    if (const int error = Spawn(arguments, pid); error != 0) {
        Result result;
        result.startError = error;
        return result;
    }
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t waited = ::waitpid(pid, &status, WNOHANG);
        if (waited == pid)
            return Ended(status);
        if (waited < 0 && errno != EINTR) {
            Result lost;
            lost.outcome = Outcome::Exited;
            lost.exitCode = -1;
            return lost;
        }
        // Checked after waitpid, so even a limit of zero looks at the child once. With 25 ms the
        // looks come at about 0, 10, 20 and 30 ms, and after the last one the wait is given up.
        if (std::chrono::steady_clock::now() >= until)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ReapLater(pid);
    return std::nullopt;
}
