/*
 * Runs shell scripts and other real programs through Process::Run, Process::Start and
 * Process::RunFor and compares what the caller gets back with what the program was told to do.
 * What a return value cannot show, such as the exact arguments received, travels through files
 * that the child writes into a scratch folder and the test then reads. The fixture gives each test
 * its own folder, so nothing carries over between tests. The tests need sh to be found by name,
 * and some look into /proc.
 */
#include "platform/Process.h"

#include "tests/platform/ScopedConfigFolder.h"
#include "tests/support/FileBytes.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using test_support::ReadText;

class ProcessTest : public ::testing::Test {
protected:
    ScopedConfigFolder scratch;
    fs::path Dir() const { return scratch.GetRoot(); }
};

TEST_F(ProcessTest, ExitCodesAndSignalsAreTold) {
    struct Case {
        const wchar_t *script;
        Process::Outcome outcome;
        int exitCode;
        // The table keeps 0 here unless the outcome is Signalled, and 0 in exitCode when it is, so
        // the outcome must be read first to know which number counts.
        int signal;
    } cases[] = {
        {L"exit 0", Process::Outcome::Exited, 0, 0},
        {L"exit 2", Process::Outcome::Exited, 2, 0},
        {L"exit 255", Process::Outcome::Exited, 255, 0},
        {L"kill -KILL $$", Process::Outcome::Signalled, 0, 9},
        {L"kill -TERM $$", Process::Outcome::Signalled, 0, 15},
    };
    // In the kill scripts $$ is the shell's own id, so the signal ends the very process that Run
    // waits for.
    for (const Case &c : cases) {
        Process::Result result = Process::Run({L"sh", L"-c", c.script});
        EXPECT_EQ(result.outcome, c.outcome) << c.script;
        EXPECT_EQ(result.exitCode, c.exitCode) << c.script;
        EXPECT_EQ(result.signal, c.signal) << c.script;
        // An exit code of 0 is not enough: the two killed scripts also carry exitCode 0 and must
        // not count as a success.
        EXPECT_EQ(result.Succeeded(), c.outcome == Process::Outcome::Exited && c.exitCode == 0) << c.script;
    }
}

TEST_F(ProcessTest, ArgumentsArriveLiterallyWithoutAShell) {
    const fs::path out = Dir() / "out.txt";
    // This file appears only if some shell ran one of the two touch commands inside the argument.
    const fs::path marker = Dir() / "x";
    // Everything a shell would act on, in one argument; the script only copies $1 into the file.
    const std::wstring nasty = L"a \"quoted\" 'b'; $(touch " + marker.wstring() + L") `touch " +
                               marker.wstring() + L"` | > < & * ?\nsecond line \u00e9\\";
    // The word after the script becomes $0, so the nasty text is $1 and the output path $2. With
    // '%s' printf adds no newline and leaves backslashes alone, so the file holds the argument
    // byte for byte.
    Process::Result result =
        Process::Run({L"sh", L"-c", L"printf '%s' \"$1\" > \"$2\"", L"sh", nasty, out.wstring()});
    ASSERT_TRUE(result.Succeeded());
    EXPECT_EQ(ReadText(out), "a \"quoted\" 'b'; $(touch " + marker.string() + ") `touch " + marker.string() +
                                 "` | > < & * ?\nsecond line \xc3\xa9\\");
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(ProcessTest, EmptyArgumentsStay) {
    const fs::path out = Dir() / "count.txt";
    // $# does not count $0, so the path and the two empty strings make 3; dropping the empty ones
    // would give 1.
    Process::Result result =
        Process::Run({L"sh", L"-c", L"echo $# > \"$1\"", L"sh", out.wstring(), L"", L""});
    ASSERT_TRUE(result.Succeeded());
    EXPECT_EQ(ReadText(out), "3\n");
}

TEST_F(ProcessTest, ProgramsThatCannotStartAreNotStarted) {
    const fs::path plain = Dir() / "not-executable";
    // The temporary stream closes the file at the end of the statement. The file gets no execute
    // permission, which is what leads to EACCES below.
    std::ofstream(plain) << "#!/bin/sh\nexit 0\n";
    struct Case {
        std::vector<std::wstring> arguments;
        int error;
    } cases[] = {
        {{(Dir() / "missing").wstring()}, ENOENT},
        {{L"quorvane-no-such-program-anywhere"}, ENOENT},
        {{plain.wstring()}, EACCES},
        {{}, EINVAL},
        {{L""}, ENOENT},
        {{L"sh", std::wstring(L"a\0b", 3)}, EINVAL},
    };
    // An empty list has no program to name and gives EINVAL, while an empty name is looked for and
    // gives ENOENT. The last row passes its length, 3, so that the zero character stays inside the
    // string.
    for (const Case &c : cases) {
        Process::Result result = Process::Run(c.arguments);
        EXPECT_EQ(result.outcome, Process::Outcome::NotStarted);
        EXPECT_EQ(result.startError, c.error);
        EXPECT_FALSE(result.Succeeded());
        // A program started without waiting fails the same way, at once.
        EXPECT_EQ(Process::Start(c.arguments), c.error);
    }
}

TEST_F(ProcessTest, AStartedProgramRunsOnWithoutUsAndLeavesNoZombie) {
    const fs::path out = Dir() / "started.txt";
    const fs::path go = Dir() / "go";
    // The program waits for the test's word, so a loaded machine cannot make it finish first.
    ASSERT_EQ(Process::Start({L"sh", L"-c", L"while [ ! -e \"$2\" ]; do sleep 0.02; done; echo $$ > \"$1\"",
                              L"sh", out.wstring(), go.wstring()}),
              0);
    // It returned before the program finished.
    EXPECT_FALSE(fs::exists(out));
    std::ofstream(go).put('\n');
    // Both waits below share this one limit, so a program that never answers fails the test after
    // ten seconds rather than hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The shell creates the file before echo writes to it, so the loop waits for content and not
    // for mere existence.
    while (ReadText(out).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string pid = ReadText(out);
    ASSERT_FALSE(pid.empty());
    // Once it ended its status was taken: no zombie stays under its id.
    const fs::path status = fs::path("/proc") / pid.substr(0, pid.find('\n')) / "stat";
    // An ended process keeps its /proc entry until its status is collected, so the entry going
    // away shows that this was done.
    while (fs::exists(status) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(fs::exists(status));
}

// A program waited for a while: its result when it ends in time, nothing when it runs on (and is
// reaped once it ends).
TEST_F(ProcessTest, AProgramWaitedForAWhileToldOnlyWhenItEndedInTime) {
    using std::chrono::milliseconds;
    struct Case {
        std::vector<std::wstring> arguments;
        bool ended;
        // The outcome and exit code are compared only in rows where ended is true.
        Process::Outcome outcome;
        int exitCode;
    } cases[] = {
        {{L"sh", L"-c", L"exit 0"}, true, Process::Outcome::Exited, 0},
        {{L"sh", L"-c", L"exit 3"}, true, Process::Outcome::Exited, 3},
        {{L"quorvane-no-such-program-anywhere"}, true, Process::Outcome::NotStarted, 0},
        {{L"sleep", L"3"}, false, Process::Outcome::NotStarted, 0},
    };
    // A program that cannot start counts as ended: the optional holds a result whose outcome is
    // NotStarted, unlike the empty optional of a timeout.
    for (const Case &c : cases) {
        const auto started = std::chrono::steady_clock::now();
        const std::optional<Process::Result> result = Process::RunFor(c.arguments, milliseconds(1500));
        const auto took = std::chrono::steady_clock::now() - started;
        ASSERT_EQ(result.has_value(), c.ended) << c.arguments[0];
        if (c.ended) {
            EXPECT_EQ(result->outcome, c.outcome) << c.arguments[0];
            EXPECT_EQ(result->exitCode, c.exitCode) << c.arguments[0];
            EXPECT_LT(took, milliseconds(1000)) << "an ended program is told at once";
        } else {
            // The wait is 1500 ms and the program sleeps 3000 ms, so a return between 1500 and
            // 2900 ms can only come from the time limit.
            EXPECT_GE(took, milliseconds(1500));
            EXPECT_LT(took, milliseconds(2900)) << "it does not wait for the program to end";
        }
    }
}

TEST_F(ProcessTest, StandardInputIsEmptyAndOurDescriptorsStayOurs) {
    const fs::path held = Dir() / "held";
    std::ofstream(held) << "x";
    // Opened without close-on-exec on purpose: the child must still not get it.
    int fd = ::open(held.c_str(), O_RDONLY);
    // Numbers 0 to 2 are the standard streams, which the child has anyway, so finding one of them
    // there would prove nothing.
    ASSERT_GE(fd, 3);
    const fs::path out = Dir() / "stdin.txt";
    // cat returns only at the end of its input, so an empty output file shows that there was
    // nothing to read. Exit code 7 means that the descriptor number exists in the child too; fd
    // stays open here until Run returns.
    Process::Result result = Process::Run(
        {L"sh", L"-c", L"cat > \"$1\"; test -e /proc/self/fd/" + std::to_wstring(fd) + L" && exit 7; exit 0",
         L"sh", out.wstring()});
    ::close(fd);
    EXPECT_TRUE(result.Succeeded()) << result.exitCode;
    EXPECT_EQ(ReadText(out), "");
}

} // namespace
