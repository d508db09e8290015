// The broadcaster's module sources across threads: an audio thread changes
// a module attribute (announced asynchronously) and a loading thread a
// sample's root while the message thread flushes the dispatch system, the
// script thread delivers, and the script removes the sources halfway.

#include "sampler/sound/SampleIds.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "tests/scripting/objects/broadcasters/BroadcasterModuleTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantor::test
{
namespace
{

// What is still on its way once the sources went is delivered or dropped;
// a later change of the module sends nothing.
void expectNothingSentAfterTheRemoval (ModuleSources& f)
{
    for (int i = 0; i < 5; ++i)
    {
        f.flushDispatch();
        pumpFor (10);
    }

    const auto delivered = f.logSize();
    f.sines[0]->setAttribute (ModulatorSynth::Gain, 0.55f, dispatch::sendNotificationAsync);
    f.flushDispatch();
    pumpFor (30);
    EXPECT_EQ (f.logSize(), delivered) << "a removed source still sent";
}

TEST (ScriptBroadcasterModuleSourcesThreads, ChangesFromTheAudioAndLoadingThreadsMeetARemovedSource)
{
    ModuleSources f (juce::String (parameterBroadcaster)
                     + "var roots = [];\n"
                       "var sb = Engine.createBroadcaster({\"id\": \"sb\", \"args\": [\"eventType\", \"samplerId\", \"data\"]});\n"
                       "sb.addListener(0, \"t\", function(e, id, d) { roots.push(d.value); });\n");

    f.run ("bc.attachToModuleParameter(\"Sine1\", \"Gain\", \"gain\"); sb.attachToSampleMap(\"Sampler\", 2, \"root\");");
    ASSERT_EQ (f.logSize(), 1);
    auto* sound = f.sampler->getSamplerSound (0);
    ASSERT_NE (sound, nullptr);

    std::atomic<int> phase { 0 };

    // Each writer runs a fixed number of rounds, then once more after the
    // sources went, so that both meet a source being removed.
    std::thread audio ([&]
    {
        f.mc.getKillStateHandler().registerAudioThread();

        for (int i = 0; i < 400; ++i)
        {
            f.sines[0]->setAttribute (ModulatorSynth::Gain, (float) (i % 10) * 0.1f, dispatch::sendNotificationAsync);

            if (i == 200)
                phase.fetch_add (1);

            std::this_thread::yield();
        }

        f.mc.getKillStateHandler().unregisterAudioThread();
    });

    // The sample-loading thread, as a script running there edits a sample.
    std::atomic<bool> loadingDone { false };

    f.sampler->callWithSampleLoadingRule ([&]
    {
        for (int i = 0; i < 100; ++i)
        {
            sound->setSampleProperty (SampleIds::Root, 50 + i % 20, false);

            if (i == 50)
                phase.fetch_add (1);

            std::this_thread::yield();
        }

        loadingDone.store (true);
    });

    // The message thread flushes and delivers until both writers are halfway
    // and something arrived, then the script drops the sources while the
    // writers go on.
    const auto flushUntil = [&] (const std::function<bool()>& done)
    {
        return pumpUntil ([&]
        {
            f.flushDispatch();
            return done();
        }, 10000);
    };

    EXPECT_TRUE (flushUntil ([&] { return phase.load() >= 2 && f.logSize() > 1 && f.logSize ("roots") > 0; }))
        << "the changes never arrived: " << f.logSize() << " gain messages, " << f.logSize ("roots") << " roots";

    f.run ("bc.removeAllSources(); sb.removeAllSources();");

    audio.join();
    EXPECT_TRUE (pumpUntil ([&] { return loadingDone.load(); }, 10000)) << "the sample-loading thread never finished its edits";

    expectNothingSentAfterTheRemoval (f);
}

// The script thread removes the sources (as a target's function would)
// while the message thread flushes attribute changes into them and hands
// them intensity and sample-property changes, and an audio and a loading
// thread keep changing the modules: every removal waits for a delivery
// running into its source, none reaches a source that went.
TEST (ScriptBroadcasterModuleSourcesThreads, TheScriptThreadRemovesSourcesWhileTheMessageThreadDelivers)
{
    ModuleSources f (juce::String (parameterBroadcaster)
                     + "var sb = Engine.createBroadcaster({\"id\": \"sb\", \"args\": [\"eventType\", \"samplerId\", \"data\"]});\n"
                       "sb.addListener(0, \"t\", function(e, id, d) { note(d.value); });\n");

    auto* sound = f.sampler->getSamplerSound (0);
    ASSERT_NE (sound, nullptr);

    std::atomic<bool> stop { false };
    std::atomic<bool> loadingDone { false };

    std::thread audio ([&]
    {
        f.mc.getKillStateHandler().registerAudioThread();

        for (int i = 0; ! stop.load(); ++i)
        {
            f.sines[0]->setAttribute (ModulatorSynth::Gain, (float) (i % 10) * 0.1f, dispatch::sendNotificationAsync);
            f.lfo->setIntensity ((float) (i % 7) * 0.1f);
            std::this_thread::yield();
        }

        f.mc.getKillStateHandler().unregisterAudioThread();
    });

    f.sampler->callWithSampleLoadingRule ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
        {
            sound->setSampleProperty (SampleIds::Root, 50 + i % 20, false);
            std::this_thread::yield();
        }

        loadingDone.store (true);
    });

    auto* processor = dynamic_cast<JavascriptProcessor*> (&f.module);
    ASSERT_NE (processor, nullptr);

    for (int round = 0; round < 20; ++round)
    {
        f.run ("bc.attachToModuleParameter(\"Sine1\", [\"Gain\", \"Bypassed\"], \"gain\");"
               "bc.attachToModuleParameter(\"LFO\", \"Intensity\", \"intensity\");"
               "sb.attachToSampleMap(\"Sampler\", 2, \"root\");");

        // Let deliveries start, then drop the sources from the script thread
        // while the message thread goes on flushing.
        for (int i = 0; i < 3; ++i)
        {
            f.flushDispatch();
            pumpFor (2);
        }

        std::atomic<bool> removed { false };
        const auto queued = f.pool.addJob (JavascriptThreadPool::Task::HighPriorityCallback, processor, [&] (JavascriptProcessor&)
        {
            f.bc().removeAllSources();
            f.bc ("sb").removeAllSources();
            removed.store (true);
            return juce::Result::ok();
        });

        ASSERT_TRUE (queued) << "the removal was not queued";
        ASSERT_TRUE (pumpUntil ([&]
        {
            f.flushDispatch();
            return removed.load();
        }, 10000)) << "the script thread never removed the sources in round " << round;

        EXPECT_EQ (f.bc().getNumSources() + f.bc ("sb").getNumSources(), 0);
    }

    stop.store (true);
    audio.join();
    EXPECT_TRUE (pumpUntil ([&] { return loadingDone.load(); }, 10000)) << "the sample-loading thread never finished its edits";

    EXPECT_GT (f.logSize(), 0) << "no delivery ever met the removals";
    expectNothingSentAfterTheRemoval (f);
}

// The script thread drops a broadcaster (its only reference) while the
// message thread flushes an attribute change into its module source: the
// source and the job it posts hold the broadcaster's delivery state, never
// the broadcaster (a counted reference made from a weak pointer while the
// dropping thread took the count to 0 deleted the broadcaster twice). Every
// round ends, nothing crashes, and the broadcasters kept hear their module.
TEST (ScriptBroadcasterModuleSourcesThreads, BroadcastersDroppedWhileTheirModuleSourceDeliversGoOnce)
{
    ModuleSources f (juce::String (parameterBroadcaster) + "var kept = [];\n");
    auto* processor = dynamic_cast<JavascriptProcessor*> (&f.module);
    ASSERT_NE (processor, nullptr);

    std::atomic<bool> stop { false };

    std::thread audio ([&]
    {
        f.mc.getKillStateHandler().registerAudioThread();

        for (int i = 0; ! stop.load(); ++i)
        {
            f.sines[0]->setAttribute (ModulatorSynth::Gain, (float) (i % 10) * 0.1f, dispatch::sendNotificationAsync);
            std::this_thread::yield();
        }

        f.mc.getKillStateHandler().unregisterAudioThread();
    });

    for (int round = 0; round < 50; ++round)
    {
        // Made and attached on the script thread; dropped there again while
        // the message thread keeps flushing (every tenth one kept).
        std::atomic<int> done { 0 };
        const auto onScriptThread = [&] (const juce::String& code)
        {
            return f.pool.addJob (JavascriptThreadPool::Task::HighPriorityCallback, processor, [&f, &done, code] (JavascriptProcessor&)
            {
                const auto r = f.module.run (code);
                ++done;
                return r;
            });
        };

        ASSERT_TRUE (onScriptThread ("var d = Engine.createBroadcaster({\"id\": \"d\", \"args\": [\"processorId\", \"parameterId\", \"value\"]});\n"
                                     "d.addListener(0, \"t\", function(p, id, v) { note(v); });\n"
                                     "d.attachToModuleParameter(\"Sine1\", \"Gain\", \"gain\");\n"));

        for (int i = 0; i < 2; ++i)
        {
            f.flushDispatch();
            pumpFor (1);
        }

        ASSERT_TRUE (onScriptThread (round % 10 == 0 ? "kept.push(d); d = 0;" : "d = 0;"));

        ASSERT_TRUE (pumpUntil ([&]
        {
            f.flushDispatch();
            return done.load() == 2;
        }, 30000)) << "the script thread never ran round " << round << " within 30 s";
    }

    stop.store (true);
    audio.join();

    const auto before = f.logSize();
    f.sines[0]->setAttribute (ModulatorSynth::Gain, 0.55f, dispatch::sendNotificationAsync);

    EXPECT_TRUE (pumpUntil ([&]
    {
        f.flushDispatch();
        return f.logSize() > before;
    }, 10000)) << "no kept broadcaster heard its module";
}

} // namespace
} // namespace vantor::test
