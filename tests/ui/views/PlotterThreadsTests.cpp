// The plotter with writers on other threads: a frozen plot stays while a
// thread keeps writing and the updater ticks; deleting the plotter while a
// modulation pushes into it (addValues on the pushing thread) waits for the
// running write and leaves the modulation detached.

#include "ui/views/Plotter.h"

#include "core/tree/modulation/Modulation.h"
#include "ui/infrastructure/messaging/PooledUIUpdater.h"

#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace vantor::test
{
namespace
{

struct PlotModulation : public Modulation
{
    PlotModulation() : Modulation (GainMode) {}
    Processor* getProcessor() override { return nullptr; }
};

// Runs the message loop until the condition holds or the time is up.
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 10000)
{
    const Deadline deadline (timeoutMs);

    while (! condition())
    {
        if (deadline.hasPassed())
            return condition();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

TEST (PlotterThreads, AFrozenPlotStaysWhileAWriterKeepsWriting)
{
    PooledUIUpdater updater;
    Plotter p (&updater);

    std::atomic<bool> stop { false };
    std::atomic<int> rounds { 0 };
    std::vector<float> values (256);

    std::thread writer ([&]
    {
        float v = 0.0f;

        while (! stop.load())
        {
            for (auto& x : values)
                x = v = (v > 1.0f ? 0.0f : v + 0.001f);

            p.addValues (values.data(), 0, (int) values.size());
            rounds.fetch_add (1);
            std::this_thread::yield();
        }
    });

    // The plot follows the writer ...
    const auto empty = p.getPlotPath().toString();
    EXPECT_TRUE (pumpUntil ([&] { return p.getPlotPath().toString() != empty; })) << "a refresh from the writer's values";

    // ... until it is frozen.
    p.handleMenuResult (Plotter::FreezeId);
    const auto frozen = p.getPlotPath().toString();
    const auto before = rounds.load();
    EXPECT_TRUE (pumpUntil ([&] { return rounds.load() > before + 50; })) << "the writer writing on";
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (p.getPlotPath().toString(), frozen);

    stop = true;
    writer.join();
}

TEST (PlotterThreads, DeletionWaitsForTheWritersAndDetachesTheModulation)
{
    for (int round = 0; round < 20; ++round)
    {
        PlotModulation mod;
        auto plotter = std::make_unique<Plotter> (nullptr);
        mod.setPlotter (plotter.get());

        std::atomic<bool> stop { false };
        std::atomic<int> pushes { 0 };
        std::vector<float> values (128, 0.5f);

        StartGate gate;

        // The audio side: a modulation pushing.
        std::thread pusher ([&]
        {
            gate.arriveAndWait();

            while (! stop.load())
            {
                mod.pushPlotterValues (values.data(), 0, (int) values.size());
                pushes.fetch_add (1);
            }
        });

        ASSERT_TRUE (gate.openWhenArrived (1)) << "the pusher at the gate";
        ASSERT_TRUE (waitFor ([&] { return pushes.load() > 10 && plotter->getRingBuffer()->getNumAvailable() > 0; }))
            << "the modulation writing into the plotter";

        // The plotter goes while the modulation pushes (through addValues).
        plotter.reset();
        EXPECT_EQ (mod.getPlotter(), nullptr);

        const auto after = pushes.load();
        ASSERT_TRUE (waitFor ([&] { return pushes.load() > after + 10; })) << "the modulation pushing on into nothing";

        stop = true;
        pusher.join();
    }
}

} // namespace
} // namespace vantor::test
