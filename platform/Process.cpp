#include "platform/Process.h"

#include "foundation/CodePage.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

extern char **environ;

namespace {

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

} // namespace

Process::Result Process::Run(const std::vector<std::wstring> &arguments, const std::wstring &workingFolder) {
    Result result;
    if (arguments.empty()) {
        result.startError = EINVAL;
        return result;
    }

    std::vector<std::string> texts;
    texts.reserve(arguments.size());
    for (const std::wstring &argument : arguments) {
        texts.push_back(codepage::ToUtf8(argument));
        if (texts.back().find('\0') != std::string::npos) {
            result.startError = EINVAL;
            return result;
        }
    }
    if (texts[0].empty()) {
        result.startError = ENOENT;
        return result;
    }
    const std::string folder = codepage::ToUtf8(workingFolder);
    if (folder.find('\0') != std::string::npos) {
        result.startError = EINVAL;
        return result;
    }
    // A path to the program is looked up before the change of folder would make it mean another.
    if (!folder.empty() && texts[0].find('/') != std::string::npos && texts[0][0] != '/') {
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(texts[0], ec);
        if (ec) {
            result.startError = ec.value();
            return result;
        }
        texts[0] = absolute.string();
    }
    std::vector<char *> argv;
    argv.reserve(texts.size() + 1);
    for (std::string &text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    SpawnActions actions;
    if (!actions.IsValid()) {
        result.startError = ENOMEM;
        return result;
    }
    int error = ::posix_spawn_file_actions_addopen(actions.Get(), 0, "/dev/null", O_RDONLY, 0);
    if (error == 0)
        error = ::posix_spawn_file_actions_addclosefrom_np(actions.Get(), 3);
    if (error == 0 && !folder.empty())
        error = ::posix_spawn_file_actions_addchdir_np(actions.Get(), folder.c_str());
    pid_t pid = 0;
    if (error == 0)
        error = ::posix_spawnp(&pid, argv[0], actions.Get(), nullptr, argv.data(), environ);
    if (error != 0) {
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
        result.exitCode = -1;
        return result;
    }
    if (WIFSIGNALED(status)) {
        result.outcome = Outcome::Signalled;
        result.signal = WTERMSIG(status);
    } else {
        result.outcome = Outcome::Exited;
        result.exitCode = WEXITSTATUS(status);
    }
    return result;
}
