// The macro and MIDI automation handlers released on another thread (as a
// compilation on the script thread drops the old objects) while their update
// reads the connections or mappings on the message thread: the release
// waits for that read, and the read never meets a destroyed object.

#include "frontend/presets/MidiControllerAutomationHandler.h"
#include "scripting/objects/handlers/ScriptedMacroHandler.h"
#include "scripting/objects/handlers/ScriptedMidiAutomationHandler.h"
#include "tests/scripting/objects/handlers/ScriptHandlerTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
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

// Releases the handler (the test's only reference) under the script lock on
// another thread, as a compilation drops the old objects, once the update
// that `trigger` starts reads the holding tone's attribute names on the
// message thread; expects the release to wait for that read.
void expectReleaseWaitsForTheUpdate (ScriptHandlerInstance& f, HoldingSine& holding,
                                     juce::ReferenceCountedObjectPtr<ConstScriptingObject>& handler,
                                     const std::function<void()>& trigger)
{
    ASSERT_EQ (handler->getReferenceCount(), 1) << "the test holds the last reference";

    trigger();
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

    EXPECT_TRUE (pumpUntil ([&] { return holding.entered.load(); }, 10000)) << "the update reading the attribute names";
    EXPECT_TRUE (waitOn (destroyed, 10000) || ! sawRead.load()) << "the release on the other thread";
    releaser.join();

    EXPECT_TRUE (sawRead.load());
    EXPECT_FALSE (destroyedDuringRead.load()) << "the handler was destroyed while its update read it";
    EXPECT_TRUE (destroyed.load());

    holding.armed.store (false);
    pumpFor (50);
}

struct ReleaseFixture
{
    ReleaseFixture()
        : holding (addGenerator<HoldingSine> (*f.processor, "Holding", 8)),
          gain (holding.getParameterIndexForIdentifier ("Gain"))
    {
        const LockHelpers::ScopedCheckedLock sl (f.processor.get(), LockHelpers::Type::ScriptLock);
        callback = f.script->getEngine()->getRootObject()->getProperty ("onUpdate");
    }

    // Hands the script's callback to the handler and waits for its call at
    // once; the fixture keeps no reference to the function afterwards.
    template <typename Handler>
    void setCallback (Handler& h)
    {
        h.setUpdateCallback (callback);
        callback = juce::var();
        EXPECT_TRUE (f.waitFor ([&] { return (int) f.global ("updates") == 1; })) << "the call at once";
    }

    ScriptHandlerInstance f { "var updates = 0;\nfunction onUpdate(data) { updates += 1; }\n" };
    HoldingSine& holding;
    const int gain;
    juce::var callback;
};

TEST (ScriptedMacroHandlerThreads, ReleasedOnAnotherThreadWhileItsUpdateReadsTheConnections)
{
    ReleaseFixture r;
    ASSERT_GE (r.gain, 0);

    auto* macros = new ScriptingObjects::ScriptedMacroHandler (r.f.script);
    juce::ReferenceCountedObjectPtr<ConstScriptingObject> handler (macros);
    r.setCallback (*macros);

    // The announced connection posts the handler's update.
    expectReleaseWaitsForTheUpdate (r.f, r.holding, handler, [&]
    {
        r.f.processor->getRootChain()->getMacroControlData (0)->addParameter (&r.holding, r.gain, "Gain", { 0.0, 1.0 }, true, {}, false,
                                                                             dispatch::sendNotificationAsync);
    });
}

// A learn completed on the audio thread reaches the handler's listeners as a
// pooled message, delivered without the handler's lock.
TEST (ScriptedMidiAutomationHandlerThreads, ReleasedOnAnotherThreadWhileAPooledChangeMessageReadsTheMappings)
{
    ReleaseFixture r;
    ASSERT_GE (r.gain, 0);

    auto* midi = new ScriptingObjects::ScriptedMidiAutomationHandler (r.f.script);
    juce::ReferenceCountedObjectPtr<ConstScriptingObject> handler (midi);
    midi->setAutomationDataFromObject (juce::JSON::parse (R"([{"Controller": 74, "Processor": "Holding", "Attribute": "Gain", "MacroIndex": -1}])"));
    pumpFor (50);
    r.setCallback (*midi);

    expectReleaseWaitsForTheUpdate (r.f, r.holding, handler, [&]
    {
        r.f.processor->getMidiControlAutomationHandler().sendPooledChangeMessage();
    });
}

} // namespace
} // namespace vantor::test
