// An "Oversampling" factor set on an audio thread: the shape effect keeps
// shaping with the oversampler it has and the message thread builds the new
// one at its next tick. Two table events delivered at once on two threads
// each fill the display with the shaped ramp (neither shapes the other's).

#include "modules/effects/shapers/ShapeFX.h"

#include "frontend/threads/KillStateHandler.h"
#include "tests/modules/effects/MasterEffectRig.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace vantor::test
{
namespace
{

TEST (ShapeFXThreads, AnOversamplingFactorSetOnTheAudioThreadIsBuiltOnTheMessageThread)
{
    MasterEffectRig<ShapeFX> rig;
    const auto builds = rig.effect->getNumOversamplerBuilds();

    std::thread audio ([&]
    {
        rig.mc.getKillStateHandler().registerAudioThread();
        rig.set (ShapeFX::Oversampling, 8.0f);
    });
    audio.join();

    EXPECT_EQ (rig.effect->getAttribute (ShapeFX::Oversampling), 8.0f);
    EXPECT_EQ (rig.effect->getNumOversamplerBuilds(), builds);
    EXPECT_EQ (rig.effect->getOversamplerLatency(), 0);

    EXPECT_TRUE (pumpUntil ([&] { return rig.effect->getNumOversamplerBuilds() == builds + 1; }, 10000))
        << "the message thread built no oversampler";
    EXPECT_GT (rig.effect->getOversamplerLatency(), 0);
}


TEST (ShapeFXThreads, TwoTableEventsAtOnceOnTwoThreadsLeaveTheDisplayShapedOnce)
{
    MasterEffectRig<ShapeFX> rig;
    rig.set (ShapeFX::Gain, 6.0f);
    rig.set (ShapeFX::Mode, 32.0f); // the table curve, read under the slot lock
    auto* table = rig.effect->getTable (0);
    ASSERT_NE (table, nullptr);
    table->setTablePoint (1, 1.0f, 0.5f, 0.5f); // no diagonal: shaping twice shows

    const auto display = [&]
    {
        const float* values = nullptr;
        int numValues = 0;
        float normalise = 0.0f;
        rig.effect->getWaveformTableValues (0, &values, numValues, normalise);
        std::array<float, 512> copy {};
        for (int i = 0; i < juce::jmin (numValues, 512); ++i)
            copy[(size_t) i] = values[i];
        return copy;
    };

    const auto expected = display();
    ASSERT_NE (expected[511], expected[511] * 0.5f);

    // Both events fill the ramp and then wait for the slot lock held here;
    // let go, they shape at the same time.
    for (int round = 0; round < 40; ++round)
    {
        std::atomic<int> started { 0 };
        std::vector<std::thread> senders;

        {
            const SpinReadWriteLock::ScopedWrite sl (rig.effect->getSlotLock());

            for (int t = 0; t < 2; ++t)
                senders.emplace_back ([&]
                {
                    started.fetch_add (1);
                    table->getUpdater().sendContentChangeMessage (juce::sendNotificationSync, -1);
                });

            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
            while (started.load() < 2 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            ASSERT_EQ (started.load(), 2) << "the two senders did not start";

            // Time for both to reach the lock (no result depends on it).
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }

        for (auto& s : senders)
            s.join();

        const auto now = display();
        for (int i = 0; i < 512; ++i)
            ASSERT_FLOAT_EQ (now[(size_t) i], expected[(size_t) i]) << "round " << round << ", value " << i;
    }
}

} // namespace
} // namespace vantor::test
