/*
 * Checks that a generator with eight modulation chains drives the root chain's macros: chain i
 * sets macro i to its value times 127. The fixture puts the generator into a root chain, prepares
 * it and starts the engine. The tests then feed a chain from a settable modulator or an LFO,
 * render 512-sample blocks and read the macros back. Values arrive only through rendering, so each
 * change to a modulator needs a rendered block before its macro is read.
 */
#include "modules/generators/MacroModulationSource.h"

#include "core/tree/modulation/MacroControlBroadcaster.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "modules/modulators/LfoModulator.h"
#include "tests/core/tree/modulation/ModulationTestSupport.h"
#include "tests/core/tree/synth/RootChainTestSupport.h"
#include "tests/core/tree/synth/SynthTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace vantor::test
{
namespace
{

struct MacroSource : public ::testing::Test
{
    RootTestController mc;
    MacroModulationSource* source = nullptr;

    void SetUp() override
    {
        source = new MacroModulationSource (&mc, "Source", 8);
        mc.getRoot().getHandler()->add (source, nullptr);
        mc.getRoot().prepareToPlay (44100.0, 512);
        startEngine (mc);
    }

    // A modulator in chain "Macro n+1" whose raw value the test sets.
    TestTimeVariantModulator& addTo (int macroIndex, float value)
    {
        // The callback looks its value up while a block renders, so a test moves the modulator by
        // writing values[&m] between two blocks.
        auto* m = new TestTimeVariantModulator (&mc, "tv" + juce::String (macroIndex), Modulation::GainMode);
        m->source = [this, m] (int) { return values[m]; };
        values[m] = value;
        source->getMacroChain (macroIndex)->getHandler()->add (m, nullptr);
        // The root was prepared before this modulator joined the chain, so it gets its own
        // preparation with the same rate and block size.
        m->prepareToPlay (44100.0, 512);
        return *m;
    }

    float macroValue (int i) { return mc.getRoot().getMacroControlData (i)->getCurrentValue(); }

    std::map<TestTimeVariantModulator*, float> values;
};

TEST_F (MacroSource, EightMacroChainsAfterTheFourOfEveryGenerator)
{
    // Four chains of the base generator at 0 to 3 plus eight macro chains at 4 to 11 make 12, so
    // index 12 below is the first without a chain.
    EXPECT_EQ (source->getNumChildProcessors(), 12);

    for (int i = 0; i < 8; ++i)
    {
        auto* chain = source->getChildProcessor (4 + i);
        ASSERT_NE (chain, nullptr) << i;
        EXPECT_EQ (chain->getId(), "Macro " + juce::String (i + 1));
        EXPECT_EQ (dynamic_cast<Modulation*> (chain)->getMode(), Modulation::GainMode);
    }

    EXPECT_EQ (source->getChildProcessor (12), nullptr);
    EXPECT_EQ (source->getChildProcessor (0), (Processor*) source->getMidiProcessorChain());

    for (auto index : { ModulatorSynth::GainModulationIndex, ModulatorSynth::PitchModulationIndex, ModulatorSynth::EffectChainIndex })
        EXPECT_TRUE (source->isChainDisabled (index)) << index;
}

TEST_F (MacroSource, ChainValuesDriveTheRootMacrosWhenTheyChange)
{
    // A parameter on macro 0 shows whether the macro was set again.
    auto& sine = mc.addSine ("Sine");
    // The sine joined after SetUp had prepared the root, so the root is prepared again before
    // anything renders.
    mc.getRoot().prepareToPlay (44100.0, 512);
    mc.getRoot().getMacroControlData (0)->addParameter (&sine, ModulatorSynth::Balance, "Balance", { -1.0, 1.0 }, false);

    auto& constant = addTo (0, 0.5f);
    auto& moving = addTo (2, 0.0f);
    juce::ignoreUnused (constant);

    // The modulators' intensity ramps in over 50 ms after the preparation.
    for (int block = 0; block < 10; ++block)
        mc.renderRoot (512);

    // 0.5 * 127 = 63.5. Over the range -1 ... 1 that is the middle, hence the balance near 0
    // below.
    EXPECT_FLOAT_EQ (macroValue (0), 63.5f);
    EXPECT_FLOAT_EQ (macroValue (2), 0.0f);
    EXPECT_NEAR (sine.getAttribute (ModulatorSynth::Balance), 0.0f, 0.01f);

    // Once per block, and only on a change: the balance set elsewhere stays.
    sine.setAttribute (ModulatorSynth::Balance, 0.75f, dispatch::dontSendNotification);

    for (int block = 1; block < 6; ++block)
    {
        // The values run 1, 0, 1, 0, 1, so macro 2 ends at 127, which the bypass check further
        // down relies on.
        values[&moving] = (float) (block % 2);
        mc.renderRoot (512);
        EXPECT_FLOAT_EQ (macroValue (2), 127.0f * (float) (block % 2)) << block;
    }

    EXPECT_FLOAT_EQ (macroValue (0), 63.5f);
    EXPECT_FLOAT_EQ (sine.getAttribute (ModulatorSynth::Balance), 0.75f);

    // A bypassed chain leaves its macro where it is.
    source->getMacroChain (2)->setBypassed (true, dispatch::dontSendNotification);
    // If the chain were still followed, the macro would go to 0.25 * 127 = 31.75.
    values[&moving] = 0.25f;
    mc.renderRoot (512);
    EXPECT_FLOAT_EQ (macroValue (2), 127.0f);

    // An empty chain too.
    EXPECT_FLOAT_EQ (macroValue (5), 0.0f);
}

TEST_F (MacroSource, AnLfoInMacroThreeSweepsTheThirdMacro)
{
    // At 20 Hz a period is 2205 samples, about 4.3 blocks. The 100 blocks below therefore cover
    // some 23 periods at shifting phases, enough to come close to both ends of the range.
    auto* lfo = new LfoModulator (&mc, "LFO", Modulation::GainMode);
    lfo->setInternalAttribute (LfoModulator::Frequency, 20.0f);
    lfo->setInternalAttribute (LfoModulator::FadeIn, 0.0f);
    lfo->setInternalAttribute (LfoModulator::SmoothingTime, 0.0f);
    source->getMacroChain (2)->getHandler()->add (lfo, nullptr);
    mc.getRoot().prepareToPlay (44100.0, 512);

    for (int block = 0; block < 10; ++block)
        mc.renderRoot (512);

    // A value per block, following the chain's value at the block's start.
    float lowest = 127.0f, highest = 0.0f;

    for (int block = 0; block < 100; ++block)
    {
        mc.renderRoot (512);
        const auto v = macroValue (2);
        ASSERT_FLOAT_EQ (v, 127.0f * source->getLastMacroValue (2)) << block;
        lowest = juce::jmin (lowest, v);
        highest = juce::jmax (highest, v);
    }

    EXPECT_LT (lowest, 5.0f);
    EXPECT_GT (highest, 122.0f);
    EXPECT_GE (lowest, 0.0f);
    EXPECT_LE (highest, 127.0f);
}

TEST_F (MacroSource, VoicesStartWithoutEnvelopesAndNeverEndByThemselves)
{
    mc.renderRoot (512, { { VantorEvent::Type::NoteOn, 60, 100, 1 } });
    EXPECT_EQ (source->getActiveVoices().size(), 1);

    for (int i = 0; i < 40; ++i)
        mc.renderRoot (512);

    // The voice stays in the active list although getNumActiveVoices() reads 0, so the two counts
    // are not interchangeable here.
    EXPECT_EQ (source->getActiveVoices().size(), 1);
    EXPECT_EQ (source->getNumActiveVoices(), 0);

    // The list is empty straight after the call, with no block rendered to fade the voice out.
    source->killAllVoices();
    EXPECT_EQ (source->getActiveVoices().size(), 0);
}

} // namespace
} // namespace vantor::test
