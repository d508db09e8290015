/*
 * Checks that the sound generators and the AHDSR envelope keep the identities presets rely on. One
 * test walks a table of expected type ids, names and descriptions, finds each factory row and
 * builds a module from it. The other builds five generators through the root chain's factory,
 * exports the tree from one controller and restores it in a second one, then compares order,
 * types, ids and attributes.
 */
#include "core/tree/chains/ModuleFactoryTypes.h"
#include "core/tree/chains/ModuleTypeLists.h"
#include "modules/generators/BasicGenerators.h"
#include "modules/generators/WaveSynth.h"
#include "tests/core/tree/synth/RootChainTestSupport.h"
#include "tests/modules/ModuleIdentitySupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantor::test
{
namespace
{

struct Identity
{
    const char* typeId;
    const char* name;
    const char* description;
    // Whether the row is expected to have a create function; the test compares this with the row's
    // pointer being non-null.
    bool built;
};

// The sound-generator identities and the AHDSR envelope's.
const Identity identities[] = {
    { "GlobalModulatorContainer", "Global Modulator Container", "A container that processes Modulator instances that can be used at different locations.", true },
    { "MacroModulationSource", "Macro Modulation Source", "A container that processes Modulator instances that can be used as modulation sources for the macro control system", true },
    { "SineSynth", "Sine Wave Generator", "A sine wave generator", true },
    { "Noise", "Noise Generator", "A simple noise generator.", true },
    { "SilentSynth", "Silent Synth", "A sound generator that produces silence.", true },
    { "WaveSynth", "Waveform Generator", "A waveform generator based on BLIP synthesis of common synthesiser waveforms.", true },
    { "WavetableSynth", "Wavetable Synthesiser", "A two-dimensional wavetable synthesiser.", true },
    { "AudioLooper", "Audio Loop Player", "Plays a single audio sample.", true },
    { "SynthGroup", "Synthesiser Group", "A container for other Sound generators that allows FM and other additional synthesis types.", true },
    { "SendContainer", "Send Container", "A signal chain tool that allows to receive the signal from a Send FX", true },
    { "ScriptSynth", "Nodalis Synthesiser", "A polyphonic scriptable synthesiser.", true },
    { "AHDSR", "AHDSR Envelope", "A envelope modulator with five states", true },
};

TEST (GeneratorIdentities, RowsAndTheModulesBuiltFromThemCarryTheirTexts)
{
    TreeTestController mc;

    for (const auto& id : identities)
    {
        SCOPED_TRACE (id.typeId);
        const auto* row = findRowWithTexts (id.typeId, id.name, id.description);
        // ASSERT leaves the whole test at the first missing row, because the lines below
        // dereference it.
        ASSERT_NE (row, nullptr);
        EXPECT_EQ (row->create != nullptr, id.built);

        // The mismatch, if any, is already reported above; a row without a create function has
        // nothing to build from.
        if (row->create == nullptr)
            continue;

        auto p = createFromRowAndCheckTexts (*row, mc, 4);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getVoiceAmount(), 4);
    }
}

TEST (GeneratorIdentities, APresetNamingEachGeneratorRestoresThroughTheFactories)
{
    // The order matters: modules are added in this order, so position i in either root chain is
    // types[i], with WaveSynth at 1 and SineSynth at 0.
    const char* types[] = { "SineSynth", "WaveSynth", "Noise", "SilentSynth", "SynthGroup" };

    RootTestController source;
    auto* factory = source.getRoot().getFactoryType();

    for (auto* type : types)
    {
        // The suffix makes the id differ from the type, for example SineSynth1, so the id check
        // below cannot pass on the bare type name.
        auto* p = factory->createProcessor (factory->getTypeIndex (juce::Identifier (type)), juce::String (type) + "1");
        ASSERT_NE (p, nullptr) << type;
        p->setAttribute (ModulatorSynth::Gain, 0.5f, dispatch::dontSendNotification);
        source.getRoot().getHandler()->add (p, nullptr);
    }

    source.getRoot().getHandler()->getProcessor (1)->setAttribute (WaveSynth::Mix, 0.25f, dispatch::dontSendNotification);
    source.getRoot().getHandler()->getProcessor (0)->setAttribute (vantor::SineSynth::SaturationAmount, 0.4f, dispatch::dontSendNotification);

    const auto tree = source.getRoot().exportAsValueTree();

    // A fresh controller holds none of these modules, so what is checked below can only have come
    // through the exported tree.
    RootTestController target;
    target.getRoot().restoreFromValueTree (tree);

    // Must hold before the loop, which indexes five positions.
    ASSERT_EQ (target.getRoot().getHandler()->getNumProcessors(), 5);

    for (int i = 0; i < 5; ++i)
    {
        auto* p = target.getRoot().getHandler()->getProcessor (i);
        ASSERT_NE (p, nullptr) << types[i];
        EXPECT_EQ (p->getType().toString(), types[i]);
        EXPECT_EQ (p->getId(), juce::String (types[i]) + "1");
        EXPECT_EQ (p->getAttribute (ModulatorSynth::Gain), 0.5f);
    }

    // 0.25 is exact in binary floating point and is compared exactly; 0.4 is not, so the next
    // check allows a few units of rounding.
    EXPECT_EQ (target.getRoot().getHandler()->getProcessor (1)->getAttribute (WaveSynth::Mix), 0.25f);
    EXPECT_FLOAT_EQ (target.getRoot().getHandler()->getProcessor (0)->getAttribute (vantor::SineSynth::SaturationAmount), 0.4f);
}

} // namespace
} // namespace vantor::test
