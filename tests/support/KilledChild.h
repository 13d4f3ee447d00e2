#pragma once
// Runs a piece of a test in a child process that ends as a kill would end it: at a step of the owned
// files' work, or by a SIGKILL the piece brings about (a program it starts that kills its parent).
#include "platform/OwnedFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support {

namespace killed_child_detail {
inline const char *stopAt = nullptr;
inline int stopAfter = 1;
inline void StopAt(const char *step) {
    if (stopAt && std::strcmp(step, stopAt) == 0 && --stopAfter == 0)
        ::_exit(0);
}
} // namespace killed_child_detail

// With a step, the child ends the time'th time it passes that step (the second folder made, say);
// without one, act must get it killed. Success when the child ended so.
inline testing::AssertionResult EndsKilled(const char *step, int time, const std::function<void()> &act) {
    const pid_t child = ::fork();
    if (child == 0) {
        killed_child_detail::stopAt = step;
        killed_child_detail::stopAfter = time;
        platform::owned_files_detail::stepHook = step ? killed_child_detail::StopAt : nullptr;
        act();
        ::_exit(1);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return testing::AssertionFailure() << "the child was lost";
    const bool ended = step ? WIFEXITED(status) && WEXITSTATUS(status) == 0
                            : WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    if (ended)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << (step ? "the step was not reached" : "it was not killed");
}

} // namespace test_support
