#pragma once
// Starting a program and waiting for it, without a shell: the program gets exactly the arguments it
// is given, so nothing in them (quotes, ";", "$(...)", line breaks) is ever interpreted.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

class Process {
public:
    enum class Outcome {
        // The program could not be started; startError holds the system error number.
        NotStarted,
        // It ended by itself; exitCode holds its status.
        Exited,
        // A signal ended it; signal holds the signal number.
        Signalled,
    };

    struct Result {
        Outcome outcome = Outcome::NotStarted;
        int startError = 0;
        int exitCode = 0;
        int signal = 0;

        // Ended by itself with status 0.
        bool Succeeded() const { return outcome == Outcome::Exited && exitCode == 0; }
    };

    // Runs arguments[0] (a path, or a bare name looked up on $PATH) with arguments[0..] as its
    // argument vector and waits for it to end. Its standard input is /dev/null so that it never waits
    // for a terminal; standard output and error are ours; no other descriptor is handed down. Wide
    // texts reach it as UTF-8; an empty vector, or a text holding a NUL, is not started (EINVAL).
    // With a working folder it starts there (a relative program path still means ours).
    static Result Run(const std::vector<std::wstring> &arguments, const std::wstring &workingFolder = {});
    // Starts the program as Run does but does not wait for it (a program of the user's own, such as a
    // volume control, that lives on by itself). 0 when it started, else the system error number.
    static int Start(const std::vector<std::wstring> &arguments);
    // Starts the program as Start does and waits at most `limit` for it: its result when it ended in
    // that time, else nothing (it runs on, and nobody waits for it). For a program that usually hands
    // its work on and ends at once, but may stay (an opener that runs a browser in its place).
    static std::optional<Result> RunFor(const std::vector<std::wstring> &arguments,
                                        std::chrono::milliseconds limit);
};
