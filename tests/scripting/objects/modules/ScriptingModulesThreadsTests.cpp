// A script thread restores a modulator chain's whole state through a
// Modulator reference while the audio thread renders notes through that
// chain: the restore holds a ticket of the thread guard, so the children
// the chain deletes and creates are never rendered (nor freed) during it.

#include "core/tree/modulation/ModulatorChain.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/threads/LockHelpers.h"
#include "scripting/objects/modules/ScriptingModules.h"
#include "tests/modules/generators/GlobalModulatorTestSupport.h"
#include "tests/scripting/api/SynthTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantor::test
{
namespace
{

TEST (ScriptingModulesThreads, AChainStateIsRestoredFromTheScriptThreadWhileTheAudioThreadRendersIt)
{
    SynthRig rig;
    rig.mc.getKillStateHandler().unregisterAudioThread();
    // The pitch chain: the gain chain holds the rig's test envelope, which
    // no factory makes again.
    auto* pitch = rig.sine->getPitchChain();
    pitch->setFactoryType (new ModulatorChainFactoryType (8, Modulation::PitchMode, pitch));
    pitch->setBypassed (false);
    ASSERT_NE (addByType (pitch, "LFO", "LFO1"), nullptr);
    ASSERT_NE (addByType (pitch, "Velocity", "Velo"), nullptr);

    // Two states of the chain: without and with the table envelope.
    juce::ReferenceCountedObjectPtr<ScriptingObjects::ScriptingModulator> chain (new ScriptingObjects::ScriptingModulator (rig.module, pitch));
    const auto without = chain->exportState();
    ASSERT_NE (addByType (pitch, "TableEnvelope", "Table"), nullptr);
    const auto with = chain->exportState();

    // Live, as in a running instance: tree changes lock the audio lock.
    {
        const LockHelpers::ScopedCheckedLock iteratorLock (&rig.mc, LockHelpers::Type::IteratorLock);
        const LockHelpers::ScopedCheckedLock audioLock (&rig.mc, LockHelpers::Type::AudioLock);
        rig.root.setLiveRecursive (true);
    }

    auto& guard = rig.mc.getKillStateHandler();
    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        guard.registerAudioThread();
        const Deadline deadline (60000);
        std::uint16_t id = 1;

        while (! done.load() && ! deadline.hasPassed())
        {
            if (guard.checkBeforeBlock())
            {
                const LockHelpers::ScopedCheckedLock sl (&rig.mc, LockHelpers::Type::AudioLock);
                const auto note = 60 + (id % 12);
                rig.mc.renderRoot (SynthRig::blockSize, { noteOnAt (note, id, 0), noteOffAt (note, id, 256) });
                ++id;
            }

            blocks.fetch_add (1);
            std::this_thread::yield();
        }
    });

    ASSERT_TRUE (waitFor ([&] { return blocks.load() > 0; })) << "the audio thread rendered no block";

    constexpr int numRestores = 6;
    std::atomic<int> restored { 0 };

    std::thread script ([&]
    {
        guard.setScriptThread (juce::Thread::getCurrentThreadId());

        for (int i = 0; i < numRestores; ++i)
        {
            chain->restoreState (i % 2 == 0 ? without : with);
            restored.fetch_add (1);
        }
    });

    script.join();
    done.store (true);
    audio.join();

    EXPECT_EQ (restored.load(), numRestores);
    EXPECT_EQ (guard.getNumTickets(), 0) << "a restore kept its ticket";
    for (const char* id : { "LFO1", "Velo", "Table" })
        EXPECT_NE (Processor::findProcessorWithId (pitch, id), nullptr) << id << " is missing after the last restore";

    // The replaced modules are deleted on the message thread.
    pumpFor (50);
}

} // namespace
} // namespace vantor::test
