// Runs a command as a child process and keeps what it printed (standard
// output and error together) and how it ended. The command runs under
// /bin/sh, which ends as the command did: its exit code, or 128 + the
// signal's number when a signal killed it.
//
// The peak resident memory of the command is kept too, as an upper bound:
// the shell's (wait4), which takes in the most any process it waited for
// had, and which may take in the calling process's own peak as well (the
// shell starts inside the caller's memory, as posix_spawn starts it).
//
// The child is started with posix_spawn and read through a pipe of our own,
// each end of which is closed exactly once. (juce::ChildProcess closes its
// read end twice, with fclose and again with close: the second close can
// hit a descriptor that another thread of the test process, such as a
// loaded plug-in's message thread, opened in between, and that thread's
// next read then fails.)

#pragma once

#include <juce_core/juce_core.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vantor::test
{

struct ChildRun
{
    int exitCode = -1; // stays -1 when the command could not be started or did not end in time
    juce::String output;
    long maxResidentKb = -1; // the peak resident memory in KB (an upper bound), -1 when it is not known
};

// `shellPrefix` is shell text put before the command (such as a ulimit),
// ending in "&&" or ";".
inline ChildRun runChild (const juce::StringArray& command, int timeoutMs = 60000, const juce::String& shellPrefix = {})
{
    ChildRun run;

    if (command.isEmpty())
    {
        run.output = "no command given";
        return run;
    }

    // The texts are kept (reserved, so that none moves) while argv points
    // into them.
    std::vector<std::string> texts;
    texts.reserve ((size_t) command.size() + 3);
    std::vector<char*> argv;

    const auto addArgument = [&] (std::string text)
    {
        argv.push_back (texts.emplace_back (std::move (text)).data());
    };

    addArgument ("/bin/sh");
    addArgument ("-c");
    addArgument ((shellPrefix + " \"$0\" \"$@\"; exit $?").toStdString());

    for (const auto& c : command)
        addArgument (c.toStdString());

    argv.push_back (nullptr);

    int fds[2];

    if (::pipe2 (fds, O_CLOEXEC) != 0)
    {
        run.output = command[0] + " did not start (no pipe)";
        return run;
    }

    // The child's standard output and error become the pipe's write end
    // (dup2 clears close-on-exec on the copies); its standard input is
    // /dev/null.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2 (&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, fds[1], STDERR_FILENO);

    pid_t pid = -1;
    const int spawnError = ::posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    ::close (fds[1]);

    if (spawnError != 0)
    {
        ::close (fds[0]);
        run.output = command[0] + " did not start";
        return run;
    }

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    const auto remainingMs = [&] { return (int) juce::jmax (0.0, deadline - juce::Time::getMillisecondCounterHiRes()); };

    juce::MemoryOutputStream text;
    bool timedOut = false;

    // Everything the child (and whatever inherited its output) prints, until
    // the pipe's last writer is gone or the time is up.
    for (;;)
    {
        pollfd p { fds[0], POLLIN, 0 };
        const int ready = ::poll (&p, 1, juce::jmax (1, remainingMs()));

        if (ready < 0 && errno == EINTR)
            continue;

        if (ready == 0 && remainingMs() == 0)
        {
            timedOut = true;
            break;
        }

        if (ready < 0)
            break;

        char buffer[4096];
        const auto n = ::read (fds[0], buffer, sizeof (buffer));

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
            break;

        text.write (buffer, (size_t) n);
    }

    ::close (fds[0]);
    run.output = text.toString();

    // A child still running when the time is up is killed, then reaped.
    if (timedOut)
        ::kill (pid, SIGKILL);

    int status = 0;
    rusage usage {};

    for (;;)
    {
        const auto done = ::wait4 (pid, &status, timedOut ? 0 : WNOHANG, &usage);

        if (done == pid)
            break;

        if (done < 0 && errno == EINTR)
            continue;

        if (done < 0)
        {
            run.output << "\n(the end of " << command[0] << " could not be read)";
            return run;
        }

        if (remainingMs() == 0)
        {
            ::kill (pid, SIGKILL);
            timedOut = true;
            continue;
        }

        juce::Thread::sleep (5);
    }

    if (timedOut)
    {
        run.output << "\n(did not end within " << timeoutMs << " ms)";
        return run;
    }

    run.maxResidentKb = usage.ru_maxrss;

    if (WIFEXITED (status))
        run.exitCode = WEXITSTATUS (status);
    else if (WIFSIGNALED (status))
        run.exitCode = 128 + WTERMSIG (status);

    return run;
}

// The command on a virtual display of its own (a fresh Xvfb), with a window
// manager running on it (and managing) before the command starts when
// asked for. A child that clicks or types through the X server (XTest) runs
// there: on the tests' shared display its pointer would land in whatever
// window of another test lay under it.
//
// The window manager is ready once it has set _NET_SUPPORTING_WM_CHECK on
// the root window. The wait for that counts the clock, not its rounds (each
// starts an xprop, which a loaded machine makes slow), for at most 90 s; a
// window manager that ended before it got there (one that met the display
// while it was still busy) is started again. At the deadline the shell says
// what it waited for and whether the window manager still ran, and ends
// with 97 before the command runs.
inline juce::StringArray onOwnDisplay (const juce::StringArray& command, bool withWindowManager = false)
{
    const juce::String script = withWindowManager
        ? "matchbox-window-manager -use_titlebar no >/dev/null 2>&1 & wm=$!; starts=1; "
          "end=$(( $(date +%s) + 90 )); "
          "until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do "
          "if [ $(date +%s) -ge $end ]; then "
          "if kill -0 $wm 2>/dev/null; then state='still running'; else state='not running'; fi; "
          "echo \"the window manager (matchbox-window-manager, started $starts times, $state) did not set "
          "_NET_SUPPORTING_WM_CHECK on the root window of $DISPLAY within 90 s\"; exit 97; fi; "
          "if ! kill -0 $wm 2>/dev/null; then "
          "matchbox-window-manager -use_titlebar no >/dev/null 2>&1 & wm=$!; starts=$((starts+1)); fi; "
          "sleep 0.1; done; "
          "exec \"$@\""
        : "exec \"$@\"";

    juce::StringArray wrapped { "xvfb-run", "-a", "-s", "-screen 0 1280x1024x24 -noreset", "sh", "-c", script, "sh" };
    wrapped.addArray (command);
    return wrapped;
}

// A harness command as the tests run it. One whose actions send keys runs
// on a display of its own: on the shared display, with no window manager,
// any other test process may take the keyboard focus at any moment (a
// window shown, a component grabbing the keys), and a text field that the
// harness opened with a click then loses it, commits and closes before the
// typed keys arrive. Two displays started at the same moment may pick the
// same number, so that one fails to start: that run is made once more.
inline ChildRun runHarnessCommand (const juce::StringArray& command, int timeoutMs = 60000)
{
    if (! command.contains ("--key"))
        return runChild (command, timeoutMs);

    auto run = runChild (onOwnDisplay (command), timeoutMs);

    if (run.exitCode != 0 && run.output.contains ("Xvfb failed to start"))
        run = runChild (onOwnDisplay (command), timeoutMs);

    return run;
}

} // namespace vantor::test
