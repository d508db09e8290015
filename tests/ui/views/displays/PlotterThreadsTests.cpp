// The plotter with writers on other threads: a frozen plot stays while a
// thread keeps writing and the updater ticks; deleting the plotter while a
// modulation pushes into it (addValues on the pushing thread) waits for the
// running write and leaves the modulation detached; a modulation and its
// plotter destroyed on two threads at once keep apart.

#include "ui/views/displays/Plotter.h"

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

// A module removed on the loading thread while the interface closes its
// plotter on the message thread: neither side reaches the other after it
// is gone (the sanitizer builds catch a touch), in either order.
TEST (PlotterThreads, AModulationAndItsPlotterDestroyedOnTwoThreadsAtOnce)
{
    for (int round = 0; round < 200; ++round)
    {
        auto mod = std::make_unique<PlotModulation>();
        auto plotter = std::make_unique<Plotter> (nullptr);
        mod->setPlotter (plotter.get());

        StartGate gate;
        std::thread loader ([&]
        {
            gate.arriveAndWait();
            mod.reset();
        });

        ASSERT_TRUE (gate.openWhenArrived (1)) << "the loading thread at the gate";

        if (round % 2 == 0)
            std::this_thread::yield();

        plotter.reset();
        loader.join();
    }

    // The modulation gone first: the plotter's callback finds nobody.
    auto plotter = std::make_unique<Plotter> (nullptr);
    {
        PlotModulation mod;
        mod.setPlotter (plotter.get());
    }
    ASSERT_TRUE (static_cast<bool> (plotter->getDestructionCallback()));
    plotter->getDestructionCallback() (*plotter);

    // A second modulation takes the plotter over from a gone one.
    PlotModulation next;
    next.setPlotter (plotter.get());
    EXPECT_EQ (next.getPlotter(), plotter.get());
    plotter.reset();
    EXPECT_EQ (next.getPlotter(), nullptr);
}

} // namespace
} // namespace vantor::test
