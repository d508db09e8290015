// Runs a command as a child process and keeps what it printed (standard
// output and error together) and how it ended. The command runs under
// /bin/sh, which ends as the command did: its exit code, or 128 + the
// signal's number when a signal killed it (juce::ChildProcess reads such an
// end as exit code 0, so a crash would pass for success).

#pragma once

#include <juce_core/juce_core.h>

namespace vantor::test
{

struct ChildRun
{
    int exitCode = -1; // stays -1 when the command could not be started or did not end in time
    juce::String output;
};

// `shellPrefix` is shell text put before the command (such as a ulimit),
// ending in "&&" or ";".
inline ChildRun runChild (const juce::StringArray& command, int timeoutMs = 60000, const juce::String& shellPrefix = {})
{
    juce::StringArray wrapped { "/bin/sh", "-c", shellPrefix + " \"$0\" \"$@\"; exit $?" };
    wrapped.addArray (command);

    juce::ChildProcess process;
    ChildRun run;

    if (! process.start (wrapped, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        run.output = command[0] + " did not start";
        return run;
    }

    run.output = process.readAllProcessOutput();

    if (! process.waitForProcessToFinish (timeoutMs))
    {
        process.kill();
        run.output << "\n(did not end within " << timeoutMs << " ms)";
        return run;
    }

    run.exitCode = (int) process.getExitCode();
    return run;
}

} // namespace vantor::test
