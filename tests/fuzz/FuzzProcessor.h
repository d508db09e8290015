#pragma once

// The engine of the fuzz targets that need the plug-in itself: one instance
// built from the embedded project as the plug-in builds it (with its front
// interface script), on the fuzzing thread, which is the message thread, and
// a home folder of the target's own. Link with corvane_project_data_loopback.

#include "frontend/processor/FrontendProcessor.h"
#include "project/EmbeddedProject.h"
#include "tests/fuzz/FuzzEnvironment.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace vantor::fuzz
{

struct FuzzProcessor
{
    explicit FuzzProcessor (const char* homeName)
    {
        prepareEnvironment (homeName);
        processor.reset (FrontendProcessor::create (EmbeddedProject::open()));
    }

    // Runs the message loop until the condition holds; a condition that does
    // not hold within ten seconds stops the run, naming what it waited for.
    static void pumpUntil (const std::function<bool()>& condition, const char* waitedFor)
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
    static void drainMessages()
    {
        auto done = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([done] { *done = true; });
        pumpUntil ([done] { return *done; }, "the messages posted before");
    }

    std::unique_ptr<FrontendProcessor> processor;
};

// Stops the run with the message when the condition fails.
inline void require (bool condition, const char* message)
{
    if (! condition)
    {
        std::fprintf (stderr, "fuzz target: %s\n", message);
        std::abort();
    }
}

} // namespace vantor::fuzz
