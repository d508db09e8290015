#pragma once

// stopWithoutKilling: the stop of a worker that is never killed. It asks the
// thread to exit (which calls its exit listeners) and wakes it from
// juce::Thread::wait, waits up to timeoutMs (-1: without limit) and past it
// calls whenLate once (when given) and goes on waiting until run() has
// returned. (JUCE's stopThread kills a thread past its time-out, which
// leaves whatever lock or allocation the thread held behind.) Returns true
// when the thread ended within the time-out.
//
// askToStop: the first half of it, for a caller that must not wait on.
//
// Threads: any thread but the stopped thread itself (there it only asks and
// returns false).

#include <juce_core/juce_core.h>

#include <functional>

namespace vantor::platform
{

// Asks the thread to exit, wakes it and waits up to timeoutMs (-1: without
// limit); true when it no longer runs. Nothing more happens past the time.
bool askToStop (juce::Thread& thread, int timeoutMs);

bool stopWithoutKilling (juce::Thread& thread, int timeoutMs, const std::function<void()>& whenLate = {});

} // namespace vantor::platform
