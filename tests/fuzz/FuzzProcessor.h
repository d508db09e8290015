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

    static void pumpUntil (const std::function<bool()>& condition, const char* waitedFor) { fuzz::pumpUntil (condition, waitedFor); }
    static void drainMessages() { fuzz::drainMessages(); }
    void settle() { fuzz::settle (*processor); }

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
