#pragma once

// A child process that holds a file: open (a descriptor kept) or mapped
// (the descriptor closed after the map), as a workstation holds a loaded
// plug-in. The child is forked and does nothing but system calls (open,
// mmap, close, write, pause) until it is killed; the constructor waits for
// its "held" byte with a deadline.
// Threads: the test's thread.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantor::test
{

class HeldFile
{
public:
    enum class Mode { open, mapped };

    HeldFile (const juce::File& file, Mode mode)
    {
        int fds[2];

        if (::pipe (fds) != 0)
            return;

        const auto path = file.getFullPathName().toStdString();
        pid = ::fork();

        if (pid == 0)
        {
            ::close (fds[0]);
            const auto fd = ::open (path.c_str(), O_RDONLY);
            char ok = 'n';

            if (fd >= 0)
            {
                ok = 'y';

                if (mode == Mode::mapped)
                {
                    ok = ::mmap (nullptr, 1, PROT_READ, MAP_PRIVATE, fd, 0) != MAP_FAILED ? 'y' : 'n';
                    ::close (fd);
                }
            }

            (void) ! ::write (fds[1], &ok, 1);

            for (;;)
                ::pause();
        }

        ::close (fds[1]);

        if (pid > 0)
        {
            pollfd p { fds[0], POLLIN, 0 };
            char ok = 0;

            if (::poll (&p, 1, 20000) == 1 && ::read (fds[0], &ok, 1) == 1)
                held = ok == 'y';
            else
                ADD_FAILURE() << "waited 20 s for the child to hold " << path;
        }

        ::close (fds[0]);
    }

    ~HeldFile() { end(); }

    bool isHeld() const noexcept { return held; }

    // Ends the child and waits for it (a killed process holds nothing).
    void end()
    {
        if (pid <= 0)
            return;

        ::kill (pid, SIGKILL);
        int status = 0;

        while (::waitpid (pid, &status, 0) < 0 && errno == EINTR)
        {
        }

        pid = -1;
        held = false;
    }

private:
    pid_t pid = -1;
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE (HeldFile)
};

} // namespace vantor::test
