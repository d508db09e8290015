/*
 * Checks two pieces of controller bookkeeping: the list of listeners told about loaded presets,
 * and the flag that marks a preset load as internal. Each test builds its own controller, so it
 * starts with an empty list and a cleared flag. Adding a listener calls it before the call
 * returns, so the counts are checked directly without running the message loop.
 */
#include "frontend/threads/LockFreeDispatcher.h"
#include "frontend/presets/UserPresetHandler.h"
#include "tests/frontend/controller/TestMainController.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantor
{
namespace
{

using test::TestMainController;
using PresetLoadListener = MainController::LockFreeDispatcher::PresetLoadListener;
using ScopedInternalPresetLoadSetter = MainController::UserPresetHandler::ScopedInternalPresetLoadSetter;

struct CountingPresetListener : public PresetLoadListener
{
    void onPresetLoaded() override { ++numCalls; }
    int numCalls = 0;
};

} // namespace

TEST (PresetLoadListeners, AddingRegistersOnceAndNotifiesEveryTime)
{
    TestMainController mc;
    auto& dispatcher = mc.getLockFreeDispatcher();
    CountingPresetListener a, b;

    dispatcher.addPresetLoadListener (&a);
    EXPECT_EQ (a.numCalls, 1);

    dispatcher.addPresetLoadListener (&a);
    // The second add raises the call count from 1 to 2 while the list stays at one entry.
    EXPECT_EQ (a.numCalls, 2);
    EXPECT_EQ (dispatcher.getNumPresetLoadListeners(), 1);

    dispatcher.addPresetLoadListener (&b);
    EXPECT_EQ (dispatcher.getNumPresetLoadListeners(), 2);
    // Adding b calls b alone; listeners already in the list are not called again.
    EXPECT_EQ (a.numCalls, 2);
    EXPECT_EQ (b.numCalls, 1);

    // A null listener is ignored and takes no place in the list.
    dispatcher.addPresetLoadListener (nullptr);
    EXPECT_EQ (dispatcher.getNumPresetLoadListeners(), 2);
}

TEST (PresetLoadListeners, RemovingTakesOnlyThatListener)
{
    TestMainController mc;
    auto& dispatcher = mc.getLockFreeDispatcher();
    CountingPresetListener a, b, neverAdded;

    dispatcher.addPresetLoadListener (&a);
    dispatcher.addPresetLoadListener (&b);

    // Removing a listener that was never added, or null, leaves both entries in place.
    dispatcher.removePresetLoadListener (&neverAdded);
    dispatcher.removePresetLoadListener (nullptr);
    EXPECT_EQ (dispatcher.getNumPresetLoadListeners(), 2);

    dispatcher.removePresetLoadListener (&a);
    EXPECT_EQ (dispatcher.getNumPresetLoadListeners(), 1);

    // Adding again after removal registers it anew.
    dispatcher.addPresetLoadListener (&a);
    EXPECT_EQ (dispatcher.getNumPresetLoadListeners(), 2);
}

TEST (PresetLoadListeners, ADeletedListenerNeedNotUnregister)
{
    TestMainController mc;
    auto& dispatcher = mc.getLockFreeDispatcher();

    auto gone = std::make_unique<CountingPresetListener>();
    dispatcher.addPresetLoadListener (gone.get());
    // Deleted while still registered, so the dispatcher must not call or read it through a plain
    // pointer from here on.
    gone.reset();

    // The stale entry matches nobody: a new listener is listed beside it.
    CountingPresetListener fresh;
    dispatcher.addPresetLoadListener (&fresh);
    EXPECT_EQ (fresh.numCalls, 1);
    EXPECT_EQ (dispatcher.getNumPresetLoadListeners(), 2);

    dispatcher.removePresetLoadListener (&fresh);
    // The stale entry still counts: removing the new listener takes the number from 2 to 1, not to
    // 0.
    EXPECT_EQ (dispatcher.getNumPresetLoadListeners(), 1);
}

// The flag runs false, true, true, true, false: each setter saves the value it finds and puts that
// back at the end of its scope.
TEST (ScopedInternalPresetLoadSetter, NestedSettersRestoreWhatTheyFound)
{
    TestMainController mc;
    auto& presets = mc.getUserPresetHandler();
    ASSERT_FALSE (presets.isInternalPresetLoad());

    {
        ScopedInternalPresetLoadSetter outer (&mc);
        EXPECT_TRUE (presets.isInternalPresetLoad());

        {
            ScopedInternalPresetLoadSetter inner (&mc);
            EXPECT_TRUE (presets.isInternalPresetLoad());
        }

        // The inner one found the flag set and leaves it set.
        EXPECT_TRUE (presets.isInternalPresetLoad());
    }

    EXPECT_FALSE (presets.isInternalPresetLoad());

    // A setter is not registered at the controller.
    ScopedInternalPresetLoadSetter setter (&mc);
    // Counted while the setter is still alive, as a registration would end with it.
    EXPECT_EQ (mc.getNumRegisteredObjects(), 0);
}

} // namespace vantor
