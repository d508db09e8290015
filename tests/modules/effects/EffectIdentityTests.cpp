/*
 * Checks the effect types against a table of expected texts, and checks that a saved tree of
 * modules can be built again. The first test goes from each table entry to its row in the effect
 * list, builds an effect where the row has a create function, and compares its texts and base
 * class. The second puts a filter with an envelope into a generator, exports the root and restores
 * the tree into a separate controller, where the modules have to be recreated from the tree alone.
 */
#include "core/tree/effects/EffectProcessorChain.h"
#include "core/tree/chains/ModuleFactoryTypes.h"
#include "core/tree/chains/ModuleTypeLists.h"
#include "modules/effects/filters/PolyFilterEffect.h"
#include "tests/core/tree/synth/RootChainTestSupport.h"
#include "tests/modules/ModuleIdentitySupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantor::test
{
namespace
{

// Names the base class an effect must derive from; isOfKind turns each value into a dynamic_cast.
enum class Kind
{
    Master,
    Voice,
    Mono
};

// The three texts are looked up as they stand, odd spacing included, such as the space that ends
// the ShapeFX description. A text changed in a row has to be changed here too.
struct Identity
{
    const char* typeId;
    const char* name;
    const char* description;
    Kind kind;
};

// The identity texts of every effect type.
const Identity identities[] = {
    { "PolyphonicFilter", "Filter", "The filter module of Vantor.", Kind::Voice },
    { "HarmonicFilter", "Harmonic Filter", "A set of tuned hi-resonant peak filters that are set to the root frequency and harmonics of each note", Kind::Voice },
    { "HarmonicFilterMono", "Harmonic Filter Monophonic", "A set of tuned hi-resonant peak filters that are set to the root frequency and harmonics of the last played note", Kind::Mono },
    { "CurveEq", "Zezozodezu EQ", "A parametric EQ with a variable amount of filter bands.", Kind::Master },
    { "StereoFX", "Stereo FX", "A polyphonic stereo panner.", Kind::Voice },
    { "Delay", "Delay", "A stereo delay effect", Kind::Master },
    { "SimpleGain", "Simple Gain", "A utility effect that allows smooth gain changes, static delays and panning.", Kind::Master },
    { "Chorus", "Chorus", "A simple chorus effect.", Kind::Master },
    { "PhaseFX", "Phase FX", "A general purpose phase effect used for phasers.", Kind::Master },
    { "Convolution", "Convolution Reverb", "A convolution reverb effect.", Kind::Master },
    { "Dynamics", "Dynamics", "A general purpose dynamics processor based on chunkware's SimpleCompressor", Kind::Master },
    { "Saturator", "Saturator", "Applies a simple saturation effect", Kind::Master },
    { "ShapeFX", "Shape FX", "A general purpose waveshaper effect. ", Kind::Master },
    { "PolyshapeFX", "Polyshape FX", "A polyphonic wave shaper.", Kind::Voice },
    { "Hardcoded Master FX", "HardcodedMasterFX", "A master effect wrapper around a compiled DSP network", Kind::Master },
    { "HardcodedPolyphonicFX", "Hardcoded Polyphonic FX", "A polyphonic hardcoded FX.", Kind::Voice },
    { "SlotFX", "Effect Slot", "A placeholder for another effect that can be swapped dynamically.", Kind::Master },
    { "RouteFX", "Routing Matrix", "A signal chain tool that allows to duplicate and send the signal to other channels to build AUX signal paths.", Kind::Master },
    { "SendFX", "Send Effect", "A signal chain tool that allows to send the signal to a send container", Kind::Master },
    { "SimpleReverb", "Simple Reverb", "a algorithmic reverb based on Freeverb.", Kind::Master },
    { "EmptyFX", "Empty", "A simple effect that does nothing.", Kind::Master },
    { "MidiMetronome", "MidiMetronome", "A simple metronome that connects to a MIDI player.", Kind::Master },
    { "Analyser", "Analyser", "A audio analysis module", Kind::Master },
};

// Asks the built object for its class at run time, so an effect with the right texts but the wrong
// base class still fails.
bool isOfKind (Processor& p, Kind kind)
{
    switch (kind)
    {
        case Kind::Voice:  return dynamic_cast<VoiceEffectProcessor*> (&p) != nullptr;
        case Kind::Mono:   return dynamic_cast<MonophonicEffectProcessor*> (&p) != nullptr;
        case Kind::Master: return dynamic_cast<MasterEffectProcessor*> (&p) != nullptr;
    }

    return false;
}

TEST (EffectIdentities, EveryEffectRowCarriesItsTextsAndEveryBuiltEffectAnswersFromItsRow)
{
    // Shared by every effect built in the loop, so it has to outlive them; each one is gone by the
    // end of its iteration.
    TreeTestController mc;

    for (const auto& id : identities)
    {
        SCOPED_TRACE (id.typeId);
        const auto* row = findRowWithTexts (id.typeId, id.name, id.description);
        // ASSERT and not EXPECT, as the row is dereferenced below. The first entry without a row
        // therefore ends the whole test.
        ASSERT_NE (row, nullptr);

        // The row sits in the effect list.
        int n = 0;
        const auto* effects = ModuleTypeLists::getList (ModuleTypeLists::List::effects, n);
        // The row's address must lie in the half-open range of the list's n entries, so a row
        // found in some other list does not count.
        EXPECT_TRUE (row >= effects && row < effects + n);

        // A row can carry texts without a create function; then only its texts and its place are
        // checked, not its kind. The types named after the loop may not take this way out.
        if (row->create == nullptr)
            continue;

        auto p = createFromRowAndCheckTexts (*row, mc, 4);
        ASSERT_NE (p, nullptr);
        EXPECT_TRUE (isOfKind (*p, id.kind));
    }

    // These are built.
    for (const auto* typeId : { "PolyphonicFilter", "SimpleGain", "Delay", "SimpleReverb", "RouteFX", "EmptyFX", "MidiMetronome", "Analyser", "SendFX", "SlotFX" })
        EXPECT_NE (ModuleTypeLists::findType (typeId)->create, nullptr) << typeId;
}

// The tree is root, SineSynth, filter, then AHDSR in the filter's frequency chain. Each added
// module is made by the factory type of the chain it goes into, which is why every level has to be
// in place before the next one is made.
TEST (EffectIdentities, APresetNamingTheFilterRestoresThroughTheFactories)
{
    RootTestController source;
    auto* generators = source.getRoot().getFactoryType();
    // The cast gives null both when nothing was created and when the result is of another class,
    // so the one ASSERT below covers both.
    auto* synth = dynamic_cast<ModulatorSynth*> (generators->createProcessor (generators->getTypeIndex (juce::Identifier ("SineSynth")), "Sine"));
    ASSERT_NE (synth, nullptr);
    source.getRoot().getHandler()->add (synth, nullptr);

    auto* effects = synth->getEffectChain()->getFactoryType();
    ASSERT_NE (effects, nullptr);
    auto* filter = effects->createProcessor (effects->getTypeIndex (PolyFilterEffect::getClassType()), "Filter");
    ASSERT_NE (filter, nullptr);
    synth->getEffectChain()->getHandler()->add (filter, nullptr);

    // This chain is a child the filter already has, reached by its fixed index; only the envelope
    // inside it comes from a factory.
    auto* frequencyChain = dynamic_cast<ModulatorChain*> (filter->getChildProcessor (PolyFilterEffect::FrequencyChain));
    auto* modulators = frequencyChain->getFactoryType();
    auto* env = modulators->createProcessor (modulators->getTypeIndex (juce::Identifier ("AHDSR")), "Env");
    ASSERT_NE (env, nullptr);
    frequencyChain->getHandler()->add (env, nullptr);

    filter->setAttribute (PolyFilterEffect::Frequency, 1000.0f, dispatch::dontSendNotification);
    filter->setAttribute (PolyFilterEffect::Mode, 0.0f, dispatch::dontSendNotification);
    // Makes sure of the starting point: the check for polyphonic mode after restoring means
    // something only if the source was polyphonic when it was exported.
    ASSERT_TRUE (dynamic_cast<PolyFilterEffect*> (filter)->isPolyphonic());

    const auto tree = source.getRoot().exportAsValueTree();

    // Shares nothing with the source controller but the tree, so whatever is found in it below was
    // built from stored data.
    RootTestController target;
    target.getRoot().restoreFromValueTree (tree);

    // The count is asserted before index 0 is used, and being exactly 1 it also rules out a module
    // restored twice.
    ASSERT_EQ (target.getRoot().getHandler()->getNumProcessors(), 1);
    auto* restoredSynth = dynamic_cast<ModulatorSynth*> (target.getRoot().getHandler()->getProcessor (0));
    ASSERT_NE (restoredSynth, nullptr);
    ASSERT_EQ (restoredSynth->getEffectChain()->getHandler()->getNumProcessors(), 1);

    auto* restored = dynamic_cast<PolyFilterEffect*> (restoredSynth->getEffectChain()->getHandler()->getProcessor (0));
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->getId(), "Filter");
    EXPECT_EQ (restored->getAttribute (PolyFilterEffect::Frequency), 1000.0f);
    EXPECT_EQ (restored->getAttribute (PolyFilterEffect::Mode), 0.0f);

    // The envelope came back into its chain, and with it polyphonic mode
    // with the restored values in the poly bank.
    auto* restoredChain = dynamic_cast<ModulatorChain*> (restored->getChildProcessor (PolyFilterEffect::FrequencyChain));
    ASSERT_EQ (restoredChain->getHandler()->getNumProcessors(), 1);
    EXPECT_EQ (restoredChain->getHandler()->getProcessor (0)->getType().toString(), "AHDSR");
    EXPECT_TRUE (restored->isPolyphonic());
    // The bank is asked directly, apart from the attributes above: a restore that updated the
    // attributes but left the bank with other values would fail here.
    EXPECT_EQ (restored->getPolyBank().getMode(), 0);
    EXPECT_EQ (restored->getPolyBank().getFrequency(), 1000.0);
}

} // namespace
} // namespace vantor::test
