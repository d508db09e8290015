/*
 * Plays four stored presets block by block through a full root chain and checks that rendering
 * makes no heap call while the output is not silent. For each preset the state is restored, the
 * engine started and the chain prepared, in that order, before one lambda fills a shared event
 * buffer and renders into a shared audio buffer. The first blocks run uncounted; the later ones
 * run inside a counting scope and their differences add up to one total.
 */
#include "core/tree/ModulatorSynthChain.h"
#include "frontend/MidiControllerAutomationHandler.h"
#include "tests/core/tree/synth/RootChainTestSupport.h"
#include "tests/core/tree/synth/SynthTestSupport.h"
#include "tests/support/HeapCounting.h"
#include "tools/embedded_project/JsonTree.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

using Type = VantorEvent::Type;

// The player-control presets of tools/data play their notes, controllers,
// bends and pressure without a heap call on the rendering thread.
TEST (PlayerControlRealtime, ThePresetsPlayWithoutHeapCalls)
{
    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "no heap counting under a sanitizer";

    for (auto* name : { "test-mod-cc.json", "test-mod-pitchwheel.json", "test-mod-mpe.json", "test-mod-macro.json" })
    {
        SCOPED_TRACE (name);

        juce::ValueTree preset;
        const auto file = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data").getChildFile (name);
        ASSERT_TRUE (JsonTree::readFile (file, "Processor", preset).wasOk());

        RootTestController mc;
        mc.getRoot().restoreFromValueTree (preset);
        // The MPE settings sit in their own child of the preset and belong to the automation
        // handler, so they take a restore call of their own.
        mc.getMidiControlAutomationHandler().getMPEData().restoreFromValueTree (preset.getChildWithName ("MPEData"));
        startEngine (mc);
        mc.getRoot().prepareToPlay (44100.0, 512);

        // The buffers exist before counting starts.
        juce::AudioSampleBuffer out (2, 512);
        VantorEventBuffer events;

        const auto play = [&] (int k)
        {
            // For example k = 4 gives v = 148 % 128 = 20, channel 2, note-on 64 and note-off 62,
            // the note number that k = 2 struck.
            const auto v = (std::uint8_t) ((k * 37) % 128);
            const auto channel = (std::uint8_t) (1 + k % 3);

            events.clear();

            for (const auto& e : { VantorEvent (Type::NoteOn, (std::uint8_t) (60 + k % 5), 100, channel),
                                   VantorEvent (Type::Controller, 1, v, 1),
                                   VantorEvent (Type::PitchBend, v, v, channel),
                                   VantorEvent (Type::Aftertouch, 60, v, channel),
                                   VantorEvent (Type::NoteOff, (std::uint8_t) (60 + (k + 3) % 5), 0, channel) })
                events.addEvent (e);

            out.clear();
            mc.getRoot().renderNextBlockWithModulators (out, events);
        };

        // Heap calls made by these first four blocks stay out of the count.
        for (int k = 0; k < 4; ++k)
            play (k);

        int heapCalls = 0;
        float peak = 0.0f;

        for (int k = 4; k < 40; ++k)
        {
            {
                const ScopedCounting counting;
                const auto before = getHeapOperationCount();
                play (k);
                heapCalls += getHeapOperationCount() - before;
            }

            // Taken outside the counting scope. The peak shows that a count of zero does not come
            // from a chain that played nothing.
            peak = juce::jmax (peak, out.getMagnitude (0, 0, out.getNumSamples()));
        }

        EXPECT_EQ (heapCalls, 0);
        EXPECT_GT (peak, 0.01f);
    }
}

} // namespace
} // namespace vantor::test
