#pragma once

// PipedProcess: an outside program started with an argument list (no shell
// reads it: the first entry is the program, found along PATH unless it
// names a path), its standard output and standard error merged into one
// pipe that the caller reads with a time limit, so a reader can look at a
// stop request while a silent program runs. The program inherits the
// host's environment and working folder and gets no standard input, no
// other descriptor of the host, no blocked signals and every signal at its
// default action.
//
// juce::ChildProcess reads its pipe with a blocking call and gives no way
// to wait for output with a time limit, hence this class.
//
// Exit codes: the program's own when it ended by itself; -1 when it could
// not be started, was killed, or ended through a signal.
//
// Threads: one thread uses an object at a time. The destructor kills a
// program that still runs and collects it, so no process is left behind.

#include <juce_core/juce_core.h>

namespace vantor::platform
{

class PipedProcess
{
public:
    PipedProcess() = default;
    ~PipedProcess();

    // Starts the program; false (and nothing running) when the list is
    // empty or the program could not be started.
    bool start (const juce::StringArray& arguments);

    // Reads what the program wrote, at most maxBytes, waiting at most
    // timeoutMs for the first byte. The count read, 0 when nothing came in
    // time, -1 once the output has ended (every writer closed the pipe).
    int read (char* dest, int maxBytes, int timeoutMs);

    // Whether the program still runs (it is collected once it has ended).
    bool isRunning();

    // Kills the program and what it started (SIGKILL to its process
    // group, which it leads) and collects it.
    void kill();

    // The exit code (see above) once the program has ended; -1 before.
    int getExitCode() const noexcept { return exitCode; }

    // The program's process id (its process group's as well) while it has
    // not been collected; -1 before it started and after.
    int getProcessId() const noexcept { return pid; }

private:
    void collect (bool wait);
    void closePipe();

    int pid = -1;
    int pipeFd = -1;
    int exitCode = -1;

    JUCE_DECLARE_NON_COPYABLE (PipedProcess)
};

} // namespace vantor::platform
