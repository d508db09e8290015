#pragma once

// A thread that holds a controller's iterator lock, as a preset load on the
// sample-loading thread does while it changes the module tree.

#include "frontend/controller/MainController.h"
#include "frontend/threads/LockHelpers.h"

#include <juce_core/juce_core.h>

#include <thread>

namespace vantor::test
{

// Holds the controller's iterator lock on a thread of its own, as a preset
// load on the sample-loading thread does while it changes the tree, until
// it goes out of scope (or 30 s have passed). isHeld() tells whether the
// thread took it within 5 s.
class IteratorLockHeldElsewhere
{
public:
    explicit IteratorLockHeldElsewhere (MainController* mc)
        : holder ([this, mc]
          {
              auto& lock = LockHelpers::getLock (mc, LockHelpers::Type::IteratorLock);
              lock.enter();
              taken.signal();
              release.wait (30000);
              lock.exit();
          })
    {
        held = taken.wait (5000);
    }

    ~IteratorLockHeldElsewhere()
    {
        release.signal();
        holder.join();
    }

    bool isHeld() const noexcept { return held; }

private:
    juce::WaitableEvent taken, release;
    bool held = false;
    std::thread holder;
};

} // namespace vantor::test
