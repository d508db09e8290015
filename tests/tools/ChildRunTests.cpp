// The test's child-process helper: what the child printed, how it ended, and
// that its pipe is closed exactly once. A second close of a descriptor number
// closes whatever another thread opened under that number meanwhile (a
// plug-in's message thread reading its settings, a test reading a MIDI file):
// this test binary counts every close that finds no open descriptor.

#include "tests/support/ChildRun.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
std::atomic<int> failedCloses { 0 };
}

// Every close of this binary (JUCE's among them) comes here.
extern "C" int close (int fd)
{
    const auto result = (int) ::syscall (SYS_close, fd);

    if (result != 0 && errno == EBADF)
        failedCloses.fetch_add (1);

    return result;
}

namespace
{

struct Case
{
    const char* script;
    int timeoutMs;
    int exitCode;
    const char* printed;
};

TEST (ChildRun, KeepsWhatTheChildPrintedAndHowItEndedAndClosesItsPipeOnce)
{
    const Case cases[] = {
        { "echo out; echo err >&2; exit 3", 60000, 3, "out\nerr\n" },
        { "echo before; kill -9 $$", 60000, 128 + 9, "before\n" },
        { "read line; echo \"[$line]\"", 60000, 0, "[]\n" }, // standard input is empty
        { "echo started; exec sleep 30", 300, -1, "(did not end within 300 ms)" },
    };

    for (const auto& c : cases)
    {
        failedCloses.store (0);
        const auto run = vantor::test::runChild ({ "/bin/sh", "-c", c.script }, c.timeoutMs);

        EXPECT_EQ (run.exitCode, c.exitCode) << c.script << "\n" << run.output;
        EXPECT_TRUE (run.output.contains (c.printed)) << c.script << "\n" << run.output;
        EXPECT_EQ (failedCloses.load(), 0) << c.script << ": a descriptor was closed that was not open";
    }
}

TEST (ChildRun, AProgramThatCannotStartEndsAsTheShellSaysWithoutAStrayClose)
{
    failedCloses.store (0);
    const auto run = vantor::test::runChild ({ "/nonexistent/program" });

    EXPECT_EQ (run.exitCode, 127) << run.output;
    EXPECT_EQ (failedCloses.load(), 0);
}

} // namespace
