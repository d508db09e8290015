// Runs one of the project's command-line tools as a child process and keeps
// what it printed (standard output and error together) and its exit code.

#pragma once

#include <juce_core/juce_core.h>

namespace vantor::test
{

struct ToolRun
{
    int exitCode = -1; // stays -1 when the tool could not be started
    juce::String output;
};

inline ToolRun runTool (const juce::String& tool, const juce::StringArray& arguments)
{
    juce::StringArray command;
    command.add (tool);
    command.addArray (arguments);

    juce::ChildProcess process;
    ToolRun run;

    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;

    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    run.exitCode = (int) process.getExitCode();
    return run;
}

} // namespace vantor::test
