// Networks chosen or swapped on one thread while the audio thread renders:
// every block is either passed (no network, or a swap holding the lock) or
// processed whole by one network, never by a node that is being exchanged
// or deleted; a swap never comes between two modules of one block; the
// tempo that loading hands on never goes back (run under the thread
// sanitizer as well).

#include "modules/hardcoded/HardcodedModules.h"

#include "tests/frontend/controller/RisingTempoSupport.h"
#include "tests/modules/effects/MasterEffectRig.h"
#include "tests/modules/hardcoded/RecordingNetworkFactory.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <thread>

namespace vantor::test
{
namespace
{

TEST (HardcodedSwapThreads, BlocksSeeOneNetworkOrNoneWhileNetworksAreChosen)
{
    MasterEffectRig<HardcodedMasterFX> rig;
    auto& fx = *rig.effect;
    NetworkLog log;

    RecordingNetworkDescription half, quarter;
    half.id = "Half";
    quarter.id = "Quarter";
    quarter.parameters[0].defaultValue = 0.25f;
    fx.setFactory (std::make_unique<RecordingNetworkFactory> (log, std::vector<RecordingNetworkDescription> { half, quarter }));

    std::atomic<bool> chooserDone { false }, rendererDone { false };
    std::atomic<int> blocks { 0 };

    std::thread chooser ([&]
    {
        const char* names[] = { "Half", "Quarter", "", "Half", "Nothing" };

        for (int round = 0; round < 300; ++round)
        {
            fx.setEffect (names[round % 5], false);

            // A few blocks between the changes (each wait has a deadline).
            const auto until = blocks.load() + 2;
            const auto deadline = juce::Time::getMillisecondCounterHiRes() + 2000.0;

            while (blocks.load() < until && ! rendererDone.load() && juce::Time::getMillisecondCounterHiRes() < deadline)
                std::this_thread::yield();
        }

        chooserDone = true;
    });

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 30000.0;
    std::set<float> levels;
    bool uniform = true;

    while (! chooserDone.load() && juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        auto out = rig.render (signal (64, [] (int, int) { return 1.0f; }));
        const auto first = out.getSample (0, 0);
        levels.insert (first);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < out.getNumSamples(); ++i)
                uniform = uniform && out.getSample (c, i) == first;

        ++blocks;
    }

    rendererDone = true;
    chooser.join();
    EXPECT_TRUE (chooserDone.load()) << "the chooser did not finish its 300 choices within 30 s";
    EXPECT_TRUE (uniform) << "a block was processed by more than one state";

    for (auto level : levels)
        EXPECT_TRUE (level == 1.0f || level == 0.5f || level == 0.25f) << level;

    // Each state rendered blocks of its own.
    EXPECT_EQ (levels, (std::set<float> { 0.25f, 0.5f, 1.0f }));

    // Every node the chooser replaced was emptied by the factory.
    fx.setEffect ("", false);
    EXPECT_EQ (log.deinitialised, (int) log.polyphonyWishes.size());
}

// Two modules of one kind on one controller, the first with a network of
// gain 0.5, rendered one after the other in each block under the AudioLock
// (as the engine renders its tree), while another thread swaps the network
// between them: each block finds it in exactly one of the two.
TEST (HardcodedSwapThreads, EveryBlockFindsTheSwappedNetworkInExactlyOneOfTheTwoModules)
{
    struct Case
    {
        const char* what;
        std::function<std::unique_ptr<Processor> (MainController*, const char*)> make;
        // The level of a block of ones through the module (NaN when the
        // block is not uniform).
        std::function<float (Processor&)> render;
    };

    const auto levelOf = [] (const juce::AudioSampleBuffer& b)
    {
        const auto first = b.getSample (0, 0);

        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                if (b.getSample (c, i) != first)
                    return std::numeric_limits<float>::quiet_NaN();

        return first;
    };

    const Case cases[] = {
        { "master effect",
          [] (MainController* mc, const char* id) { return std::unique_ptr<Processor> (new HardcodedMasterFX (mc, id)); },
          [&] (Processor& p)
          {
              auto& fx = dynamic_cast<HardcodedMasterFX&> (p);
              auto b = signal (64, [] (int, int) { return 1.0f; });
              fx.renderAllChains (b, 0, 64);
              fx.renderWholeBuffer (b);
              return levelOf (b);
          } },
        { "polyphonic effect",
          [] (MainController* mc, const char* id) { return std::unique_ptr<Processor> (new HardcodedPolyphonicFX (mc, id, 8)); },
          [&] (Processor& p)
          {
              auto& fx = dynamic_cast<HardcodedPolyphonicFX&> (p);
              VantorEvent on (VantorEvent::Type::NoteOn, 60, 100, 1);
              fx.startVoice (0, on);
              auto b = signal (64, [] (int, int) { return 1.0f; });
              fx.renderVoice (0, b, 0, 64);
              fx.reset (0);
              return levelOf (b);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TreeTestController mc;
        NetworkLog log;
        auto a = c.make (&mc, "A");
        auto b = c.make (&mc, "B");
        a->prepareToPlay (44100.0, 512);
        b->prepareToPlay (44100.0, 512);

        RecordingNetworkDescription half;
        half.id = "Half";
        auto& ha = dynamic_cast<HardcodedSwappableEffect&> (*a);
        auto& hb = dynamic_cast<HardcodedSwappableEffect&> (*b);
        ha.setFactory (std::make_unique<RecordingNetworkFactory> (log, std::vector<RecordingNetworkDescription> { half }));
        ASSERT_TRUE (ha.setEffect ("Half", false));

        const Deadline deadline (30000);
        std::atomic<bool> swapperDone { false };
        std::atomic<int> blocks { 0 }, swaps { 0 };

        std::thread swapper ([&]
        {
            for (int round = 0; round < 300 && ! deadline.hasPassed(); ++round)
            {
                (round % 2 == 0 ? ha.swap (&hb) : hb.swap (&ha));
                swaps.fetch_add (1);

                // A few blocks between the swaps.
                const auto until = blocks.load() + 2;
                waitFor ([&] { return blocks.load() >= until; }, deadline);
            }

            swapperDone.store (true);
        });

        int blocksWithBoth = 0, blocksWithNone = 0, otherBlocks = 0;

        while (! swapperDone.load() && ! deadline.hasPassed())
        {
            if (! mc.getAudioLock().tryEnter())
            {
                std::this_thread::yield();
                continue;
            }

            const auto first = c.render (*a);
            const auto second = c.render (*b);
            mc.getAudioLock().exit();

            if (first == 0.5f && second == 0.5f)
                ++blocksWithBoth;
            else if (first == 1.0f && second == 1.0f)
                ++blocksWithNone;
            else if (! ((first == 0.5f && second == 1.0f) || (first == 1.0f && second == 0.5f)))
                ++otherBlocks;

            blocks.fetch_add (1);
        }

        swapper.join();
        ASSERT_TRUE (swapperDone.load());
        ASSERT_FALSE (deadline.hasPassed()) << "waited for 300 swaps with blocks between them";
        EXPECT_EQ (blocksWithBoth, 0) << "blocks that ran through the network twice";
        EXPECT_EQ (blocksWithNone, 0) << "blocks that missed the network";
        EXPECT_EQ (otherBlocks, 0);

        // The network ended where the last swap put it (300 swaps: back in a).
        EXPECT_TRUE (ha.hasNetwork());
        EXPECT_FALSE (hb.hasNetwork());
    }
}

// Networks loaded while the rendering raises the tempo: a node registered
// with the module's syncer never hears a tempo go back, and the syncer ends
// at the controller's tempo.
TEST (HardcodedSwapThreads, LoadingNetworksDuringTempoChangesNeverSendsAnOlderTempo)
{
    TreeTestController mc;
    mc.setHostBpm (100.0);
    NetworkLog log;
    HardcodedMasterFX fx (&mc, "FX");
    fx.prepareToPlay (44100.0, 512);

    RecordingNetworkDescription one, two;
    one.id = "One";
    two.id = "Two";
    fx.setFactory (std::make_unique<RecordingNetworkFactory> (log, std::vector<RecordingNetworkDescription> { one, two }));

    RisingTempoListener node;
    fx.getTempoSyncer().registerItem (&node);

    const Deadline deadline (30000);
    std::atomic<bool> loadsDone { false };
    std::atomic<int> changes { 0 };

    std::thread audio ([&]
    {
        double tempo = 100.0;

        while (! deadline.hasPassed() && ! (loadsDone.load() && changes.load() >= 200))
        {
            if (raiseTempoInBlock (mc, tempo))
                changes.fetch_add (1);
            else
                std::this_thread::yield();
        }
    });

    for (int i = 0; i < 200 && ! deadline.hasPassed(); ++i)
    {
        fx.setEffect (i % 2 == 0 ? "One" : "Two", false);
        std::this_thread::yield();
    }

    loadsDone.store (true);
    audio.join();
    ASSERT_FALSE (deadline.hasPassed()) << "waited for 200 loads and 200 tempo changes";

    EXPECT_FALSE (node.tempoWentBack.load());
    EXPECT_EQ (node.lastTempo.load(), mc.getBpm());
    EXPECT_EQ (fx.getTempoSyncer().getTempo(), mc.getBpm());
    fx.getTempoSyncer().deregisterItem (&node);
}

} // namespace
} // namespace vantor::test
