#include "platform/process/PipedProcess.h"

#include "platform/process/ArgumentVector.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>


extern char** environ;

namespace vantor::platform
{

PipedProcess::~PipedProcess()
{
    kill();
    closePipe();
}

bool PipedProcess::start (const juce::StringArray& arguments)
{
    if (pid > 0 || arguments.isEmpty())
        return false;

    ArgumentVector argv (arguments);

    int fds[2];

    if (::pipe2 (fds, O_CLOEXEC) != 0)
        return false;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2 (&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2 (&actions, fds[1], 2);

    // Nothing else of the host reaches the program: descriptors that were
    // opened without O_CLOEXEC (files, devices, sockets) would otherwise be
    // inherited.
    posix_spawn_file_actions_addclosefrom_np (&actions, 3);

    // A group of its own, so a kill reaches what the program started too
    // (a shell's commands would otherwise keep running and hold the pipe).
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    posix_spawnattr_setpgroup (&attributes, 0);

    // The program starts with no signal blocked and every signal at its
    // default action, whatever the host's thread blocks or ignores.
    sigset_t noSignals, allSignals;
    sigemptyset (&noSignals);
    sigfillset (&allSignals);
    posix_spawnattr_setsigmask (&attributes, &noSignals);
    posix_spawnattr_setsigdefault (&attributes, &allSignals);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t child = -1;
    const auto failed = ::posix_spawnp (&child, argv.data()[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);
    ::close (fds[1]);

    if (failed != 0)
    {
        ::close (fds[0]);
        return false;
    }

    pid = (int) child;
    pipeFd = fds[0];
    exitCode = -1;
    return true;
}

int PipedProcess::read (char* dest, int maxBytes, int timeoutMs)
{
    if (pipeFd < 0)
        return -1;

    pollfd p { pipeFd, POLLIN, 0 };
    const auto ready = ::poll (&p, 1, juce::jmax (0, timeoutMs));

    if (ready < 0)
        return errno == EINTR ? 0 : -1;

    if (ready == 0)
        return 0;

    for (;;)
    {
        const auto n = ::read (pipeFd, dest, (size_t) juce::jmax (0, maxBytes));

        if (n > 0)
            return (int) n;

        if (n < 0 && errno == EINTR)
            continue;

        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return 0;

        closePipe();
        return -1;
    }
}

bool PipedProcess::isRunning()
{
    collect (false);
    return pid > 0;
}

void PipedProcess::kill()
{
    if (pid <= 0)
        return;

    ::kill (-(pid_t) pid, SIGKILL);
    ::kill ((pid_t) pid, SIGKILL);
    collect (true);
    exitCode = -1;
}

void PipedProcess::collect (bool wait)
{
    if (pid <= 0)
        return;

    int status = 0;
    pid_t r;

    do
        r = ::waitpid ((pid_t) pid, &status, wait ? 0 : WNOHANG);
    while (r < 0 && errno == EINTR);

    if (r == 0)
        return;

    exitCode = (r > 0 && WIFEXITED (status)) ? WEXITSTATUS (status) : -1;
    pid = -1;
}

void PipedProcess::closePipe()
{
    if (pipeFd >= 0)
        ::close (pipeFd);

    pipeFd = -1;
}

} // namespace vantor::platform
