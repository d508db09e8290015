// The outside program of PipedProcess starts clean: none of the host's
// descriptors, blocked signals or ignored signals reach it.

#include "platform/process/PipedProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <string>

namespace vantor::platform
{
namespace
{

// Everything the program writes until its output ends (at most 20 s).
std::string outputOf (const juce::StringArray& arguments, int& exitCode)
{
    PipedProcess p;
    std::string text;
    exitCode = -2;

    if (! p.start (arguments))
        return text;

    char buffer[256];
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 20000.0;

    while (juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        const auto n = p.read (buffer, (int) sizeof (buffer), 10);

        if (n < 0)
            break;

        text.append (buffer, (size_t) n);
    }

    for (int i = 0; i < 2000 && p.isRunning(); ++i)
        juce::Thread::sleep (10);

    exitCode = p.getExitCode();
    return text;
}

TEST (PipedProcess, TheProgramGetsNoDescriptorBlockedOrIgnoredSignalOfTheHost)
{
    // A descriptor opened without O_CLOEXEC, as JUCE's files are.
    const auto fd = ::open ("/dev/null", O_RDONLY);
    ASSERT_GE (fd, 3);

    sigset_t blocked, previous;
    sigemptyset (&blocked);
    sigaddset (&blocked, SIGUSR1);
    ASSERT_EQ (::pthread_sigmask (SIG_BLOCK, &blocked, &previous), 0);
    const auto previousHandler = ::signal (SIGUSR2, SIG_IGN);

    int code = 0;
    const auto fdCheck = outputOf ({ "sh", "-c", "if [ -e /proc/$$/fd/" + juce::String (fd) + " ]; then echo leaked; else echo closed; fi" }, code);
    const auto status = outputOf ({ "grep", "-E", "^Sig(Blk|Ign):", "/proc/self/status" }, code);

    ::signal (SIGUSR2, previousHandler);
    ::pthread_sigmask (SIG_SETMASK, &previous, nullptr);
    ::close (fd);

    EXPECT_EQ (fdCheck, "closed\n");
    // The standard signals 1 ... 31; the C library keeps its own real-time
    // ones (32 and 33) as they are.
    auto mask = [&status] (const char* name)
    {
        const auto at = status.find (name);
        return at == std::string::npos ? ~0ull : std::stoull (status.substr (at + 8, 16), nullptr, 16) & 0x7fffffffull;
    };

    EXPECT_EQ (mask ("SigBlk:"), 0ull) << status;
    EXPECT_EQ (mask ("SigIgn:"), 0ull) << status;
    EXPECT_EQ (code, 0);
}

} // namespace
} // namespace vantor::platform
