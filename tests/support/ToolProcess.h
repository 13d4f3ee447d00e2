#pragma once
// The real command-line tools (flac, lame, sox, ffmpeg, ffprobe...) found on PATH and started with an
// argument vector, never through a shell; without the test framework, so that benchmarks start them too.
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace test_support {

inline bool HaveTool(const std::string &name) {
    const char *path = std::getenv("PATH");
    const std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        const size_t end = dirs.find(':', start);
        const std::string dir =
            dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && ::access((std::filesystem::path(dir) / name).c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}

namespace detail {

// Starts the program with the file actions given and waits for it: its exit status, or -1 when it
// could not be started. With a pipe, what the program writes into it ends up in output.
inline int SpawnAndWait(const std::vector<std::string> &args, const posix_spawn_file_actions_t &actions,
                        const int *pipe = nullptr, std::string *output = nullptr) {
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    if (pipe) {
        // Our write end goes first, or the read would never see the end; the reading comes before the
        // wait, so that a talkative tool cannot block on a full pipe.
        ::close(pipe[1]);
        std::string text;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(pipe[0], buf, sizeof buf)) > 0)
            text.append(buf, size_t(n));
        ::close(pipe[0]);
        if (output)
            *output = text;
    }
    if (rc != 0)
        return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) < 0)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace detail

// Runs a tool with its standard output in a file (or discarded) and its standard error discarded.
inline int RunTool(const std::vector<std::string> &args, const std::string &stdoutPath = "/dev/null") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int status = detail::SpawnAndWait(args, actions);
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

// Runs a tool and keeps its standard output and error together in output.
inline int RunTool(const std::vector<std::string> &args, std::string *output) {
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    const int status = detail::SpawnAndWait(args, actions, fds, output);
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

} // namespace test_support
