// A script thread restores module states through Modulator references while
// the audio thread renders notes: the restore holds a ticket of the thread
// guard, so a chain's children that it deletes and creates are never rendered
// (nor freed) during it, and no block is rendered while a state goes in.

#include "core/tree/modulation/ModulatorChain.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/threads/LockHelpers.h"
#include "modules/modulators/TableEnvelope.h"
#include "scripting/objects/modules/ScriptingModules.h"
#include "tests/modules/generators/GlobalModulatorTestSupport.h"
#include "tests/scripting/objects/modules/RenderingAudioThread.h"
#include "tests/scripting/api/SynthTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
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

    setTreeLive (rig.mc);

    auto& guard = rig.mc.getKillStateHandler();
    RenderingAudioThread audio (rig.mc, SynthRig::blockSize);
    ASSERT_TRUE (waitFor ([&] { return audio.blocks.load() > 0; })) << "the audio thread rendered no block";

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
    audio.stop();

    EXPECT_EQ (restored.load(), numRestores);
    EXPECT_EQ (guard.getNumTickets(), 0) << "a restore kept its ticket";
    for (const char* id : { "LFO1", "Velo", "Table" })
        EXPECT_NE (Processor::findProcessorWithId (pitch, id), nullptr) << id << " is missing after the last restore";

    // The replaced modules are deleted on the message thread.
    pumpFor (50);
}

// A table envelope that marks the time its state is being restored.
struct MarkingEnvelope : public TableEnvelope
{
    explicit MarkingEnvelope (MainController* mc) : Modulation (Modulation::GainMode), TableEnvelope (mc, "Marker", 8, Modulation::GainMode) {}

    void restoreFromValueTree (const juce::ValueTree& v) override
    {
        restoring.store (true);
        // Long enough for a free-running audio thread to start blocks in it.
        juce::Thread::sleep (5);
        TableEnvelope::restoreFromValueTree (v);
        restoring.store (false);
        numRestores.fetch_add (1);
    }

    std::atomic<bool> restoring { false };
    std::atomic<int> numRestores { 0 };
};

// While a script thread restores a module's state the audio thread renders
// no block: the restore waits until its ticket has silenced the voices.
TEST (ScriptingModulesThreads, TheAudioThreadRendersNoBlockWhileTheScriptThreadRestoresAState)
{
    SynthRig rig;
    rig.mc.getKillStateHandler().unregisterAudioThread();
    auto* marker = new MarkingEnvelope (&rig.mc);
    rig.sine->getGainChain()->getHandler()->add (marker, nullptr);

    juce::ReferenceCountedObjectPtr<ScriptingObjects::ScriptingModulator> mod (new ScriptingObjects::ScriptingModulator (rig.module, marker));
    marker->setIntensity (0.5f);
    const auto state = mod->exportState();

    auto& guard = rig.mc.getKillStateHandler();
    std::atomic<int> blocksDuringRestore { 0 };

    RenderingAudioThread audio (rig.mc, SynthRig::blockSize, [&] (const RenderingAudioThread::Render& render)
    {
        const bool before = marker->restoring.load();
        render();

        if (before || marker->restoring.load())
            blocksDuringRestore.fetch_add (1);
    });

    ASSERT_TRUE (waitFor ([&] { return audio.blocks.load() > 0; })) << "the audio thread rendered no block";

    constexpr int numRestores = 3;

    std::thread script ([&]
    {
        guard.setScriptThread (juce::Thread::getCurrentThreadId());

        for (int i = 0; i < numRestores; ++i)
        {
            marker->setIntensity (0.2f);
            mod->restoreState (state);
        }
    });

    script.join();
    audio.stop();

    EXPECT_EQ (marker->numRestores.load(), numRestores);
    EXPECT_EQ (blocksDuringRestore.load(), 0) << "blocks rendered while a state was restored";
    EXPECT_FLOAT_EQ (marker->getIntensity(), 0.5f);
    EXPECT_EQ (guard.getNumTickets(), 0) << "a restore kept its ticket";
}

} // namespace
} // namespace vantor::test
