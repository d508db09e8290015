// Runs one of the project's command-line tools as a child process and keeps
// what it printed (standard output and error together) and its exit code
// (128 + the signal's number when a signal killed it).

#pragma once

#include "tests/support/ChildRun.h"

namespace vantor::test
{

using ToolRun = ChildRun;

inline ToolRun runTool (const juce::String& tool, const juce::StringArray& arguments)
{
    juce::StringArray command;
    command.add (tool);
    command.addArray (arguments);
    return runChild (command);
}

} // namespace vantor::test
