#pragma once
// Runs a piece of a test in a child process that cannot map more than a given number of bytes beyond
// what it maps already, so that a file which makes the code under test reserve gigabytes fails there
// (or is refused) instead of taking the machine's memory. Not for the address sanitizer's builds,
// whose shadow memory no such limit leaves room for.
#include <fstream>
#include <functional>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support {

// The child's exit code from body (0 to 255), or -signal when a signal ended it.
inline int RunWithAddressLimit(unsigned long extraBytes, const std::function<int()> &body) {
    const pid_t child = ::fork();
    if (child == 0) {
        std::ifstream statm("/proc/self/statm");
        unsigned long pages = 0;
        statm >> pages;
        const rlim_t cap = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + rlim_t(extraBytes);
        rlimit limit{cap, cap};
        ::setrlimit(RLIMIT_AS, &limit);
        int code = 255;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return 255;
    return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
}

} // namespace test_support
