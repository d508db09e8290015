// A host deletes the plug-in while a panel's paint routine runs on the
// script thread (tools/data/limits/test-limits-paint-loop.json, its loop
// made endless and the run's time limit a minute): the routine ends at its
// next step and the script thread stops before the modules and their
// engines go (the routine went on in a freed engine). Only the stop can end
// the routine within the deletion's deadline. Twenty rounds, so that the
// sanitizer builds meet the deletion at different points of the routine.

#include "scripting/content/components/ScriptPanel.h"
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

    // Far beyond the deletion's deadline: only the stop ends the routine
    // in time.
    constexpr double timeLimitSeconds = 60.0;
    constexpr int deletionDeadlineMs = 20000;

    for (int round = 0; round < 20; ++round)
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
        ASSERT_NE (front->getEngine(), nullptr);
        front->getEngine()->maximumExecutionTime = timeLimitSeconds;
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
        std::atomic<bool> deleted { false };
        std::thread host ([&]
        {
            const juce::MessageManagerLock lock;
            p.reset();
            deleted = true;
        });

        const auto done = pumpUntil ([&] { return deleted.load(); }, deletionDeadlineMs);
        host.join(); // without the stop, at the routine's time limit
        ASSERT_TRUE (done) << "the deletion, which waits for the endless paint routine to be stopped, round " << round;
    }
}

} // namespace vantor::test
