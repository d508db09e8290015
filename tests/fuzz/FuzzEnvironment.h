#pragma once

// What every fuzz target that builds engine objects needs before the first
// one: JUCE's message manager (the fuzzing thread is the message thread), a
// home folder of the target's own, so that nothing touches the real one, and
// the X errors of a display without a window manager ignored (a message
// window on Xvfb, tests/support/display/XErrorHandling.h); and the message loop run
// on the fuzzing thread. A target whose engine posts messages (async
// updates, console lines) settles at the end of every input: messages left
// in the queue, and the console's lines, pile up from input to input, and
// libFuzzer, which counts the allocations of each input against its frees,
// then turns its leak checks off for the rest of the run.

#include "frontend/controller/CodeHandler.h"
#include "tests/support/display/XErrorHandling.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace vantor::fuzz
{

inline void prepareEnvironment (const char* homeName)
{
    test::ignoreXErrorsOfMissingWindowManager();
    juce::MessageManager::getInstance();

    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (homeName);
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
}

// Runs the message loop until the condition holds; a condition that does
// not hold within ten seconds stops the run, naming what it waited for.
inline void pumpUntil (const std::function<bool()>& condition, const char* waitedFor)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
        {
            std::fprintf (stderr, "fuzz target: gave up waiting for %s\n", waitedFor);
            std::abort();
        }

        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
}

// Runs the message loop until everything posted to it so far has run.
inline void drainMessages()
{
    auto done = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([done] { *done = true; });
    pumpUntil ([done] { return *done; }, "the messages posted before");
}

// The end of an input for a target with an engine: the messages posted run,
// then the console emptied (it keeps up to thousands of lines, which would
// otherwise grow from input to input as well).
template <typename Controller>
void settle (Controller& controller)
{
    drainMessages();
    controller.getConsoleHandler().clearConsole();
}

} // namespace vantor::fuzz
