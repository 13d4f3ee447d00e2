#pragma once
// Another process that takes an exclusive lock on each file it is told of, the moment it is told, and
// holds them all until it is let go: as another user where the tests run as root (whoever can open a
// file in a folder for everyone may lock it), else as ourselves. So that a process that waits for one
// of its locks still ends, it gives up by itself after holdMs; Release tells which came first.
#include "platform/OwnedFiles.h"
#include "tests/support/ForeignDrives.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace test_support {

class LockHolder {
public:
    explicit LockHolder(int holdMs = 10000) {
        // A holder that gave up is no reason for the test to die of a write to it.
        oldPipeHandler_ = std::signal(SIGPIPE, SIG_IGN);
        int toChild[2], fromChild[2];
        if (::pipe(toChild) != 0)
            return;
        if (::pipe(fromChild) != 0) {
            ::close(toChild[0]);
            ::close(toChild[1]);
            return;
        }
        child_ = StartAsUser(kAnotherUid, [&] {
            ::close(toChild[1]);
            ::close(fromChild[0]);
            return Serve(toChild[0], fromChild[1], holdMs);
        });
        ::close(toChild[0]);
        ::close(fromChild[1]);
        to_ = toChild[1];
        from_ = fromChild[0];
    }
    ~LockHolder() {
        (void)Release();
        std::signal(SIGPIPE, oldPipeHandler_);
    }
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;

    // Has the holder open the file at path and lock it; true when it holds it.
    bool Grab(const std::string &path) {
        const std::string line = path + "\n";
        char answer = 0;
        const bool held = to_ >= 0 && ::write(to_, line.data(), line.size()) == ssize_t(line.size()) &&
                          ::read(from_, &answer, 1) == 1 && answer == 'g';
        grabbed_ += held ? 1 : 0;
        return held;
    }
    // From now on until Release, each file OwnedFiles::CreateClaimed makes is grabbed the moment it is
    // made, before its maker asks for a lock of its own.
    void GrabEachFileMade() {
        current_ = this;
        platform::owned_files_detail::madeHook = [](const std::string &path) { (void)current_->Grab(path); };
    }
    // How many files the holder has held.
    int Grabbed() const { return grabbed_; }
    // Lets the files go; true when the holder still held them then (it had not given up).
    bool Release() {
        if (current_ == this) {
            platform::owned_files_detail::madeHook = nullptr;
            current_ = nullptr;
        }
        if (child_ <= 0)
            return false;
        ::close(to_);
        int status = 0;
        const bool held =
            ::waitpid(child_, &status, 0) == child_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        ::close(from_);
        child_ = -1;
        to_ = from_ = -1;
        return held;
    }

private:
    // The holder: one path a line; 'g' back when it holds the file, 'n' when it cannot. True when let
    // go (the other end closed), false when it gave up.
    static bool Serve(int in, int out, int holdMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(holdMs);
        std::vector<int> held;
        std::string line;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd wait{in, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) <= 0)
                return false;
            char c;
            if (::read(in, &c, 1) != 1)
                return true;
            if (c != '\n') {
                line += c;
                continue;
            }
            const int fd = ::open(line.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
            const bool got = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            if (got)
                held.push_back(fd);
            else if (fd >= 0)
                ::close(fd);
            (void)!::write(out, got ? "g" : "n", 1);
            line.clear();
        }
    }

    static inline LockHolder *current_ = nullptr;
    pid_t child_ = -1;
    int to_ = -1, from_ = -1;
    int grabbed_ = 0;
    void (*oldPipeHandler_)(int) = SIG_DFL;
};

} // namespace test_support
