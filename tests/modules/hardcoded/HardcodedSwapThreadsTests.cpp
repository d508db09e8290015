// Networks chosen on one thread while the audio thread renders the master
// effect: every block is either passed (no network, or a swap holding the
// lock) or processed whole by one network, never by a node that is being
// exchanged or deleted (run under the thread sanitizer as well).

#include "modules/hardcoded/HardcodedModules.h"

#include "tests/modules/effects/MasterEffectRig.h"
#include "tests/modules/hardcoded/RecordingNetworkFactory.h"

#include <gtest/gtest.h>

#include <atomic>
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

} // namespace
} // namespace vantor::test
