// The error handler's callback for an overlay message while a compilation
// holds the script lock: the broadcaster's delivery holds its listener lock,
// which the compilation takes to add or remove an overlay listener (making or
// releasing an error handler). The callback is posted out of the delivery,
// so the delivery never waits for the script lock.

#include "scripting/objects/ScriptErrorHandler.h"
#include "tests/scripting/objects/ScriptHandlerTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace vantor::test
{
namespace
{

struct SilentListener : public OverlayMessageBroadcaster::Listener
{
    void overlayMessageSent (int, const juce::String&) override {}
};

TEST (ScriptErrorHandlerThreads, AnOverlayDeliveryNeverWaitsForTheScriptLockOfACompilationThatAddsAListener)
{
    ScriptHandlerInstance f ("var calls = 0;\n"
                             "var eh = Engine.createErrorHandler();\n"
                             "eh.setErrorCallback(function(state, message) { calls += 1; });\n");

    SilentListener listener;
    std::atomic<bool> held { false }, added { false }, addedWhileHeld { false };

    // Holds the script lock as a compilation does; adds an overlay listener
    // after the delivery had time to start.
    std::thread compilation ([&]
    {
        const LockHelpers::ScopedCheckedLock sl (f.processor.get(), LockHelpers::Type::ScriptLock);
        held.store (true);
        std::this_thread::sleep_for (std::chrono::milliseconds (200));

        std::thread adder ([&]
        {
            f.processor->addOverlayListener (&listener);
            added.store (true);
        });

        // Without the wait ending, the delivery and this thread wait for
        // each other: the script lock is let go after the deadline.
        addedWhileHeld.store (waitOn (added, 3000));
        adder.detach();
    });

    ASSERT_TRUE (waitOn (held, 10000)) << "the script lock held by the other thread";
    f.processor->sendOverlayMessage (OverlayMessageBroadcaster::SamplesNotFound, {});
    EXPECT_TRUE (pumpUntil ([&] { return added.load(); }, 10000)) << "the listener added on the other thread";
    compilation.join();

    EXPECT_TRUE (addedWhileHeld.load()) << "the delivery waited for the script lock while holding the listener lock";
    EXPECT_TRUE (f.waitFor ([&] { return (int) f.global ("calls") >= 1; })) << "the posted callback";

    f.processor->removeOverlayListener (&listener);
}

} // namespace
} // namespace vantor::test
