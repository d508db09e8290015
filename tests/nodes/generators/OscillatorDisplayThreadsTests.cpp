#include "nodes/generators/Oscillators.h"
#include "nodes/graph/DataWrapper.h"
#include "nodes/core/NodeTypeRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using namespace nodalis;

// The setters change what the display shows on one thread while the display
// renders on another: every rendered sample is a waveform's (finite, within
// the overshoot of the corrections), and the shared sine table is counted
// by both.
TEST (OscillatorDisplayThreads, SettersAndTheDisplayTransformMeetWithoutHarm)
{
    NodeTypeRegistry::Holder registry;
    const auto usersBefore = vantor::SineTable::getNumUsers();

    auto osc = std::make_unique<wrap::data<core::oscillator<1>, data::dynamic::displaybuffer>>();
    auto* rb = dynamic_cast<vantor::SimpleRingBuffer*> (osc->slot.getCurrentData());
    ASSERT_NE (rb, nullptr);
    auto po = rb->getPropertyObject();
    ASSERT_NE (po, nullptr);

    std::atomic<bool> stop { false };
    std::atomic<int> rounds { 0 };

    std::thread setter ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
        {
            osc->setMode (i % 4);
            osc->setPitchMultiplier (1 + i % 16);
            osc->setPhase ((i % 10) / 10.0);
            osc->setGain ((i % 3) / 2.0);
            osc->setFrequency (100.0 + i % 1000);
            rounds.fetch_add (1);

            // A second table user on this thread, made and dropped.
            vantor::SineTable table;
            ASSERT_NE (table.get(), nullptr);
        }
    });

    juce::AudioSampleBuffer shown (1, 256);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    int renders = 0;

    while ((renders < 500 || rounds.load() < 500) && std::chrono::steady_clock::now() < deadline)
    {
        po->transformReadBuffer (shown);
        ++renders;

        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE (std::isfinite (shown.getSample (0, i)) && std::abs (shown.getSample (0, i)) < 1.5f) << i;
    }

    stop = true;
    setter.join();

    EXPECT_GE (renders, 500) << "the display rendered too few times before the deadline";
    EXPECT_GE (rounds.load(), 500) << "the setter thread ran too few rounds before the deadline";

    osc = nullptr;
    EXPECT_EQ (vantor::SineTable::getNumUsers(), usersBefore);
}
