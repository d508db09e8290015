#include "modules/modulators/LfoModulator.h"
#include "modules/modulators/SimpleEnvelope.h"
#include "tests/modules/generators/GlobalModulatorTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantor::test
{
namespace
{

using Cable = nodalis::routing::GlobalRoutingManager::Cable;

struct CountingTarget : public nodalis::routing::GlobalRoutingManager::CableTargetBase
{
    void sendValue (double v) override
    {
        if (v >= 0.0 && v <= 1.0)
            received.fetch_add (1, std::memory_order_relaxed);
    }

    juce::Path getTargetIcon() const override { return {}; }
    juce::String getTargetId() const override { return "counter"; }

    std::atomic<int> received { 0 };
};

// A script thread connects and disconnects cables of all three kinds while
// the audio thread renders notes through the container: the lists change
// under the write lock while every block reads them.
TEST (GlobalModulatorContainerThreads, CablesChangeWhileTheContainerRenders)
{
    GlobalModulatorRig rig;
    auto* velocity = rig.addToContainer<Modulator> ("Velocity", "Velocity");
    auto* lfo = rig.addToContainer<Modulator> ("LFO", "LFO");
    auto* env = rig.addToContainer<Modulator> ("SimpleEnvelope", "Env");
    ASSERT_TRUE (velocity != nullptr && lfo != nullptr && env != nullptr);
    rig.prepare (256);

    Cable::Ptr cables[] = { new Cable ("a"), new Cable ("b"), new Cable ("c") };
    CountingTarget target;

    for (auto& c : cables)
        c->registerTarget (&target);

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
                       {
                           const Deadline deadline (30000);
                           std::uint16_t id = 1;

                           while (! done.load() && ! deadline.hasPassed())
                           {
                               const auto note = 60 + (id % 12);
                               rig.render (256, { noteOnAt (note, id, 0), noteOffAt (note, id, 128) });
                               ++id;
                               blocks.fetch_add (1);
                           }
                       });

    ASSERT_TRUE (waitFor ([&] { return blocks.load() > 0; })) << "the audio thread rendered no block";

    Modulator* modulators[] = { velocity, lfo, env };

    for (int i = 0; i < 3000; ++i)
    {
        auto* m = modulators[i % 3];
        auto& cable = cables[(i / 3) % 3];
        rig.container->connectToGlobalCable (m, cable, (i / 9) % 2 == 0);
    }

    const auto blocksWhileChanging = blocks.load();
    done.store (true);
    audio.join();

    EXPECT_GT (blocksWhileChanging, 0);

    for (auto& c : cables)
        c->unregisterTarget (&target);
}

} // namespace
} // namespace vantor::test
