#pragma once

// What the background task's tests share: work that may deadlock run on a
// helper thread within a deadline.
//
// Threads: called on the message thread, which it keeps pumping.

#include "tests/support/TestSupport.h"

#include <atomic>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <thread>

namespace vantor::test
{

// Runs work on a helper thread. A deadlock cannot be undone, so the test
// process ends, naming what it waited for, when the work has not returned
// within 20 s.
inline void withinDeadline (std::function<void()> work, const char* what)
{
    std::atomic<bool> done { false };
    std::thread helper ([&] { work(); done = true; });

    if (! pumpUntil ([&] { return done.load(); }, 20000))
    {
        std::cerr << "Deadlock: " << what << std::endl;
        std::abort();
    }

    helper.join();
}

} // namespace vantor::test
