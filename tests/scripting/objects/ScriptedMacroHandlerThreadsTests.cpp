// The macro handler released on another thread (as a compilation on the
// script thread drops the old objects) while its update reads the
// connections on the message thread: the release waits for that read, and
// the read never meets a destroyed object.

#include "scripting/objects/ScriptedMacroHandler.h"
#include "tests/scripting/objects/ScriptHandlerTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace vantor::test
{
namespace
{

// A test tone whose attribute names, once armed, hold the message thread
// until the test lets them go (with a deadline).
struct HoldingSine : public SineSynth
{
    using SineSynth::SineSynth;

    juce::Identifier getIdentifierForParameterIndex (int index) const override
    {
        if (armed.load() && juce::MessageManager::getInstance()->isThisTheMessageThread())
        {
            entered.store (true);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);

            while (! released.load() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        return SineSynth::getIdentifierForParameterIndex (index);
    }

    mutable std::atomic<bool> armed { false }, entered { false }, released { false };
};

bool waitOn (const std::atomic<bool>& flag, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    while (! flag.load())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return true;
}

TEST (ScriptedMacroHandlerThreads, ReleasedOnAnotherThreadWhileItsUpdateReadsTheConnections)
{
    ScriptHandlerInstance f ("var updates = 0;\nfunction onUpdate(data) { updates += 1; }\n");

    auto& holding = addGenerator<HoldingSine> (*f.processor, "Holding", 8);
    auto* root = f.processor->getRootChain();
    const auto gain = holding.getParameterIndexForIdentifier ("Gain");
    ASSERT_GE (gain, 0);

    // Made here, so that the test holds its only reference.
    juce::ReferenceCountedObjectPtr<ScriptingObjects::ScriptedMacroHandler> handler (new ScriptingObjects::ScriptedMacroHandler (f.script));
    juce::var callback;

    {
        const LockHelpers::ScopedCheckedLock sl (f.processor.get(), LockHelpers::Type::ScriptLock);
        callback = f.script->getEngine()->getRootObject()->getProperty ("onUpdate");
    }

    handler->setUpdateCallback (callback);
    callback = juce::var();
    ASSERT_TRUE (f.waitFor ([&] { return (int) f.global ("updates") == 1; })) << "the call at once";
    ASSERT_EQ (handler->getReferenceCount(), 1) << "the test holds the last reference";

    // The announced connection posts the handler's update, which reads the
    // attribute's name on the message thread.
    root->getMacroControlData (0)->addParameter (&holding, gain, "Gain", { 0.0, 1.0 }, true, {}, false,
                                                 dispatch::sendNotificationAsync);
    holding.armed.store (true);

    std::atomic<bool> destroyed { false }, destroyedDuringRead { false }, sawRead { false };

    std::thread releaser ([&]
    {
        if (! waitOn (holding.entered, 10000))
        {
            holding.released.store (true);
            return;
        }

        sawRead.store (true);

        // Released under the script lock, as a compilation drops the old
        // objects.
        std::thread dropper ([&]
        {
            const LockHelpers::ScopedCheckedLock sl (f.processor.get(), LockHelpers::Type::ScriptLock);
            handler = nullptr;
            destroyed.store (true);
        });

        // Gives the release time to finish if it did not wait for the read.
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
        destroyedDuringRead.store (destroyed.load());
        holding.released.store (true);
        dropper.join();
    });

    EXPECT_TRUE (pumpUntil ([&] { return holding.entered.load(); }, 10000)) << "the update reading the connections";
    EXPECT_TRUE (waitOn (destroyed, 10000) || ! sawRead.load()) << "the release on the other thread";
    releaser.join();

    EXPECT_TRUE (sawRead.load());
    EXPECT_FALSE (destroyedDuringRead.load()) << "the handler was destroyed while its update read it";
    EXPECT_TRUE (destroyed.load());

    holding.armed.store (false);
    pumpFor (50);
}

} // namespace
} // namespace vantor::test
