// A script thread changes effect slots and restores an effect's state
// through the references while the audio thread renders the sine that holds
// them: every change holds the thread guard's ticket or the controller's
// locks, so the audio thread never renders an effect that is being swapped,
// created, restored or deleted.

#include "core/tree/effects/EffectProcessorChain.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/threads/LockHelpers.h"
#include "modules/effects/GainEffect.h"
#include "modules/effects/routing/SlotFX.h"
#include "scripting/objects/modules/ScriptingModules.h"
#include "tests/scripting/api/SynthTestSupport.h"
#include "tests/scripting/objects/modules/RenderingAudioThread.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantor::test
{
namespace
{

using namespace ScriptingObjects;

TEST (ScriptingModuleKindsThreads, SlotsSwapAndAnEffectStateIsRestoredFromTheScriptThreadWhileTheAudioThreadRenders)
{
    SynthRig rig;
    rig.mc.getKillStateHandler().unregisterAudioThread();

    auto* fxChain = rig.sine->getEffectChain();
    auto* first = new SlotFX (&rig.mc, "First");
    auto* second = new SlotFX (&rig.mc, "Second");
    auto* gain = new GainEffect (&rig.mc, "Gain");

    for (auto* fx : { (Processor*) first, (Processor*) second, (Processor*) gain })
    {
        fx->prepareToPlay (SynthRig::rate, SynthRig::blockSize);
        fxChain->getHandler()->add (fx, nullptr);
    }

    juce::ReferenceCountedObjectPtr<ScriptingSlotFX> a (new ScriptingSlotFX (rig.module, first));
    juce::ReferenceCountedObjectPtr<ScriptingSlotFX> b (new ScriptingSlotFX (rig.module, second));
    juce::ReferenceCountedObjectPtr<ScriptingEffect> fx (new ScriptingEffect (rig.module, gain));
    const juce::var otherSlot (b.get());

    gain->setAttribute (GainEffect::Gain, -6.0f, dispatch::dontSendNotification);
    const auto state = fx->exportState();

    setTreeLive (rig.mc);

    auto& guard = rig.mc.getKillStateHandler();
    RenderingAudioThread audio (rig.mc, SynthRig::blockSize);
    ASSERT_TRUE (waitFor ([&] { return audio.blocks.load() > 0; })) << "the audio thread rendered no block";

    constexpr int numRounds = 6;
    std::atomic<int> rounds { 0 };

    std::thread script ([&]
    {
        guard.setScriptThread (juce::Thread::getCurrentThreadId());
        const char* types[] = { "SimpleGain", "SimpleReverb", "Saturator" };

        for (int i = 0; i < numRounds; ++i)
        {
            a->setEffect (types[i % 3]);
            b->setEffect (types[(i + 1) % 3]);
            a->swap (otherSlot);
            gain->setAttribute (GainEffect::Gain, 0.0f, dispatch::dontSendNotification);
            fx->restoreState (state);
            rounds.fetch_add (1);
        }
    });

    script.join();
    audio.stop();

    EXPECT_EQ (rounds.load(), numRounds);
    EXPECT_EQ (guard.getNumTickets(), 0) << "a change kept its ticket";
    EXPECT_FLOAT_EQ (gain->getAttribute (GainEffect::Gain), -6.0f);
    EXPECT_EQ (first->getCurrentEffectId(), "SimpleGain") << "the last swap exchanged the slots' effects";

    // The replaced effects are deleted on the message thread.
    pumpFor (50);
}

} // namespace
} // namespace vantor::test
