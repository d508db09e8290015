// A host deletes the plug-in while a panel's paint routine runs on the
// script thread (tools/data/limits/test-limits-paint-loop.json, its loop
// made endless): the routine ends at its next step and the script thread
// stops before the modules and their engines go (the routine went on in a
// freed engine). Twenty rounds, so that the sanitizer builds meet the
// deletion at different points of the routine.
//
// Without the stop each deletion waits for the routine's own time limit
// (5 s from its start, an endless loop never ends earlier): twenty of them
// take at least 99 s. With it they end at once; half of that sum is a bound
// that a loaded one-core sanitizer run keeps by far.

#include "scripting/content/components/displays/ScriptPanel.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/embedded_project/JsonTree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace vantor::test
{

TEST (PluginDeletionThreads, DeletingThePlugInWhileAPaintRoutineRunsEndsTheRoutineFirst)
{
    juce::ValueTree preset;
    const auto file = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data/limits/test-limits-paint-loop.json");
    const auto read = JsonTree::readFile (file, "Processor", preset);
    ASSERT_TRUE (read.wasOk()) << read.getErrorMessage();

    // The paint routine's loop, made endless.
    int numLoops = 0;
    std::function<void (juce::ValueTree)> endless = [&] (juce::ValueTree t)
    {
        if (const auto script = t["Script"].toString(); script.contains ("i < 300000000"))
        {
            t.setProperty ("Script", script.replace ("i < 300000000", "i < 1e300"), nullptr);
            ++numLoops;
        }

        for (auto child : t)
            endless (child);
    };
    endless (preset);
    ASSERT_EQ (numLoops, 1) << "the paint routine's loop in the preset";

    constexpr int numRounds = 20;
    constexpr double paintTimeLimitMs = 5000.0; // a paint routine's own limit
    double deletingMs = 0.0;

    for (int round = 0; round < numRounds; ++round)
    {
        auto p = createProcessorWithPreset ([&] (juce::ValueTree& tree) { tree = preset.createCopy(); });
        ASSERT_NE (p, nullptr);

        // A block on a host audio thread: from now on the engine runs and
        // the message thread hands paints to the script thread.
        p->prepareToPlay (44100.0, 512);
        HostBlock block (512, 0.0f);
        std::thread audio ([&] { p->processBlock (block.audio, block.midi); });
        audio.join();

        auto* front = p->findInterfaceScriptProcessor();
        ASSERT_NE (front, nullptr);
        auto* panel = dynamic_cast<ScriptingApi::Content::ScriptPanel*> (front->getScriptingContent()->getComponentWithName ("P"));
        ASSERT_NE (panel, nullptr);

        auto& pool = p->getJavascriptThreadPool();
        panel->repaintOrDefer();
        ASSERT_TRUE (pumpUntil ([&] { return pool.isBusy() && pool.getRunningTaskType() == JavascriptThreadPool::Task::LowPriorityCallback; },
                                10000))
            << "the paint routine running on the script thread, round " << round;

        // Deleted at different points of the routine.
        juce::Thread::sleep (round % 5);

        // As a host deletes it: on its own thread, holding the message
        // manager's lock (which has the script lock refused).
        const auto started = juce::Time::getMillisecondCounterHiRes();
        std::atomic<bool> deleted { false };
        std::thread host ([&]
        {
            const juce::MessageManagerLock lock;
            p.reset();
            deleted = true;
        });

        const auto done = pumpUntil ([&] { return deleted.load(); }, 30000);
        host.join();
        ASSERT_TRUE (done) << "the deletion, which waits for the endless paint routine to end, round " << round;
        deletingMs += juce::Time::getMillisecondCounterHiRes() - started;
        ASSERT_LT (deletingMs, 0.5 * numRounds * paintTimeLimitMs)
            << "the deletions waited for the paint routine's time limit instead of stopping it, round " << round;
    }
}

} // namespace vantor::test
