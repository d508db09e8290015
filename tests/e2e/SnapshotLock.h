#pragma once

// Snapshots of editors are grabbed from the test display, which the test
// processes running in parallel share. Where the display has the Composite
// extension the harness reads a window off-screen and a window over it does
// not show; without it, a window of another snapshot at the same place would
// cover this one. A test holds this lock (across processes) while it takes a
// snapshot, so that such snapshots come one at a time on either display.

#include "tests/support/ChildRun.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

namespace vantor::test
{

class SnapshotLock
{
public:
    // Below ctest's limit of 300 s per test: in the address-sanitizer run
    // with a test per core, a dozen snapshots may queue ahead of this one.
    static constexpr int timeoutMs = 240000;

    SnapshotLock() : held (lock.enter (timeoutMs))
    {
        EXPECT_TRUE (held) << "waited " << timeoutMs << " ms for another test's editor snapshot to end";
    }

    ~SnapshotLock()
    {
        if (held)
            lock.exit();
    }

    SnapshotLock (const SnapshotLock&) = delete;
    SnapshotLock& operator= (const SnapshotLock&) = delete;

private:
    juce::InterProcessLock lock { "corvane-test-editor-snapshot" };
    bool held;
};

// Runs a harness snapshot command while holding the lock. A display server
// that many test processes open at once may refuse one connection: a run
// that found no display showed nothing and is made once more. A command
// that types runs on a display of its own.
inline ChildRun runSnapshotCommand (const juce::StringArray& command)
{
    const SnapshotLock displayLock;
    auto run = runHarnessCommand (command);

    if (run.exitCode != 0 && run.output.contains ("no display"))
        run = runHarnessCommand (command);

    return run;
}

} // namespace vantor::test
