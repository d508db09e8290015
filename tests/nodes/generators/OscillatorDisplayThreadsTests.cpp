#include "nodes/generators/Oscillators.h"
#include "nodes/graph/DataWrapper.h"
#include "nodes/core/NodeTypeRegistry.h"
#include "nodes/math/MathOperators.h"
#include "tests/nodes/generators/GeneratorTestSupport.h"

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

// Setters of another thread write the voice states and operands while the
// audio thread renders them (a value set from outside the voice rendering
// reaches every voice at once): each rendered sample stays a waveform's or
// the operator's, and no access races (checked under the thread sanitizer).
TEST (GeneratorThreads, SettersMeetTheRenderingOfTheVoices)
{
    NodeTypeRegistry::Holder registry;
    const PrepareSpecs specs { 44100.0, 64, 1, nullptr };

    core::oscillator<1> osc;
    core::phasor_fm<1> phasor;
    core::fm fm;
    math::OpNode<math::Operations::mul, 1> mul;
    osc.prepare (specs);
    phasor.prepare (specs);
    fm.prepare (specs);
    mul.prepare (specs);

    std::atomic<bool> stop { false };
    std::atomic<int> rounds { 0 };

    std::thread setter ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
        {
            osc.setMode (i % 4);
            osc.setFrequency (100.0 + i % 1000);
            osc.setPitchMultiplier (1 + i % 16);
            osc.setPhase ((i % 10) / 10.0);
            osc.setGain ((i % 3) / 2.0);
            osc.setGate (i % 5 == 0 ? 0.0 : 1.0);
            phasor.setFrequency (100.0 + i % 1000);
            phasor.setFreqRatio (1 + i % 16);
            phasor.setPhase ((i % 10) / 10.0);
            phasor.setGate (i % 7 == 0 ? 0.0 : 1.0);
            fm.setFrequency (100.0 + i % 1000);
            fm.setModulator ((i % 10) / 10.0);
            fm.setFreqMultiplier (1 + i % 12);
            fm.setGate (i % 3 == 0 ? 0.0 : 1.0);
            mul.setValue ((i % 5) / 4.0);
            rounds.fetch_add (1);
        }
    });

    test::SignalBlock block (1, 64);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    int blocks = 0;

    auto expectWithin = [&block] (float limit, const char* what)
    {
        for (int i = 0; i < 64; ++i)
            ASSERT_TRUE (std::isfinite (block[0][i]) && std::abs (block[0][i]) <= limit) << what << " sample " << i << ": " << block[0][i];
    };

    while ((blocks < 500 || rounds.load() < 500) && std::chrono::steady_clock::now() < deadline)
    {
        juce::FloatVectorOperations::fill (block[0], 0.0f, 64);
        osc.process (block.data);
        expectWithin (1.5f, "oscillator");
        mul.process (block.data);
        expectWithin (1.5f, "mul");

        juce::FloatVectorOperations::fill (block[0], 0.5f, 64);
        fm.process (block.data);
        expectWithin (1.0f, "fm");

        juce::FloatVectorOperations::fill (block[0], 0.5f, 64);
        phasor.process (block.data);
        expectWithin (1.0f, "phasor_fm");

        ++blocks;
    }

    stop = true;
    setter.join();

    EXPECT_GE (blocks, 500) << "the audio side rendered too few blocks before the deadline";
    EXPECT_GE (rounds.load(), 500) << "the setter thread ran too few rounds before the deadline";
}
