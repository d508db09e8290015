// A script thread builds, edits and clears modules through a Builder while
// the audio thread renders the root: the new generators go into the root
// under the chain's locks (which the audio thread only tries), their
// removals to the sample-loading thread while a ticket suspends audio and
// their deletion to the message thread; the audio thread waits for none of
// it and does not touch the heap.

#include "core/tree/modulation/ModulatorChain.h"
#include "frontend/threads/KillStateHandler.h"
#include "tests/scripting/objects/modules/RenderingAudioThread.h"
#include "tests/scripting/objects/modules/ScriptBuilderTestSupport.h"
#include "tests/support/counting/HeapCounting.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace vantor::test
{
namespace
{

TEST (ScriptBuilderThreads, TheScriptThreadCreatesEditsAndClearsModulesWhileTheAudioThreadRenders)
{
    BuilderRig rig;
    auto& guard = rig.mc.getKillStateHandler();
    startEngine (rig.mc);
    guard.unregisterAudioThread();

    {
        const LockHelpers::ScopedCheckedLock iteratorLock (&rig.mc, LockHelpers::Type::IteratorLock);
        const LockHelpers::ScopedCheckedLock audioLock (&rig.mc, LockHelpers::Type::AudioLock);
        rig.root.setLiveRecursive (true);
    }

    // Built on this thread: the builder belongs to the script from here on.
    auto b = rig.rootBuilder();

    RenderingAudioThread audio (rig.mc, BuilderRig::blockSize);
    ASSERT_TRUE (waitFor ([&] { return audio.rendered.load() > 0; })) << "the audio thread rendered no block";
    const auto heapBefore = audio.heapCalls.load();

    constexpr int numRounds = 4;
    std::atomic<int> created { 0 };
    std::atomic<bool> finished { false };
    juce::Array<juce::WeakReference<Processor>> made;

    std::thread script ([&]
    {
        guard.setScriptThread (juce::Thread::getCurrentThreadId());

        for (int i = 0; i < numRounds; ++i)
        {
            const int generator = (int) call (b, "create", { "SineSynth", "Gen" + juce::String (i), 0, -1 });
            const int lfo = (int) call (b, "create", { "LFO", "Lfo" + juce::String (i), generator, 2 });

            if (generator > 0 && lfo > 0)
            {
                created.fetch_add (1);
                made.add (b->getModule (generator));
                made.add (b->getModule (lfo));
            }

            auto* values = new juce::DynamicObject();
            juce::var object (values);
            values->setProperty ("Gain", 0.25);
            call (b, "setAttributes", { generator, object });

            call (b, "clearChildren", { generator, 2 });

            if (i % 2 == 1)
                call (b, "clear");
        }

        guard.setScriptThread (nullptr);
        finished.store (true);
    });

    // The removals are told and deleted on this thread meanwhile.
    const auto ended = pumpUntil ([&] { return finished.load(); }, 60000);
    script.join();
    ASSERT_TRUE (ended) << "the script thread did not finish";
    EXPECT_EQ (created.load(), numRounds);

    ASSERT_TRUE (pumpUntil ([&]
    {
        for (auto& m : made)
            if (m.get() != nullptr)
                return false;

        return true;
    }, 30000)) << "a created module was never deleted";

    ASSERT_TRUE (pumpUntil ([&] { return guard.getNumTickets() == 0; }, 10000)) << "a tree change kept its ticket";
    ASSERT_TRUE (waitFor ([&] { return audio.rendered.load() > 1; })) << "the audio thread rendered nothing after the changes";
    audio.stop();

    EXPECT_NE (rig.rootScript.get(), nullptr) << "clear removed the calling script";
    EXPECT_EQ (rig.root.getHandler()->getNumProcessors(), 0);

    if (CORVANE_COUNTING_HOOKS)
        EXPECT_EQ (audio.heapCalls.load() - heapBefore, 0) << "the audio thread used the heap";
}

// The tree editor answers a module its chain already has with the id: that
// list is read under the iterator lock, which removals on the sample-loading
// thread hold while they change it. While another thread holds the lock, the
// check waits, then answers the module.
TEST (ScriptBuilderThreads, TheEditorsCheckForAnIdInTheChainWaitsWhileAnotherThreadHoldsTheIteratorLock)
{
    BuilderRig rig;

    {
        const LockHelpers::ScopedCheckedLock iteratorLock (&rig.mc, LockHelpers::Type::IteratorLock);
        const LockHelpers::ScopedCheckedLock audioLock (&rig.mc, LockHelpers::Type::AudioLock);
        rig.root.setLiveRecursive (true);
    }

    ScriptModuleTreeEditor editor (rig.rootScript.get());
    auto* chain = rig.root.getMidiProcessorChain();
    std::atomic<bool> answered { false };
    std::atomic<Processor*> found { nullptr };
    std::unique_ptr<std::thread> script;

    {
        const LockHelpers::ScopedCheckedLock iteratorLock (&rig.mc, LockHelpers::Type::IteratorLock);
        ASSERT_FALSE (iteratorLock.wasRefused());

        script = std::make_unique<std::thread> ([&]
        {
            found.store (editor.insertModule (chain, "ScriptProcessor", "RootScript", -1));
            answered.store (true);
        });

        EXPECT_FALSE (waitFor ([&] { return answered.load(); }, 200)) << "the chain's list was read without the iterator lock";
    }

    const auto ended = waitFor ([&] { return answered.load(); }, 10000);
    script->join();
    ASSERT_TRUE (ended) << "the insertion did not answer once the lock was free";
    EXPECT_EQ (found.load(), rig.rootScript.get());
}

} // namespace
} // namespace vantor::test
