/*
 * Exercises createAndAddProcessor on a module tree: where it refuses, what it adds along with a
 * generator, and how it names the result. Each test starts from a fresh controller, adds modules
 * below its root chain and then inspects parents, children and ids. Two rules run through the
 * tests: a refused call returns null and leaves the tree as it was, and new ids are made unique
 * across the whole tree, nested chains included.
 */
#include "core/tree/chains/ModuleCreation.h"
#include "core/tree/modulation/ModulatorChain.h"
#include "tests/core/tree/synth/RootChainTestSupport.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

// Every id of the tree, in walk order.
juce::StringArray idsOf (Processor& root)
{
    juce::StringArray ids;
    Processor::Iterator<Processor> it (&root);

    // The iterator hands out null after the last processor, which ends the walk.
    while (auto* p = it.getNextProcessor())
        ids.add (p->getId());

    return ids;
}

struct ModuleCreation : public ::testing::Test
{
    RootTestController mc;
};

TEST_F (ModuleCreation, NothingIsCreatedWhereTheTargetCannotTakeTheType)
{
    auto* sine = createAndAddProcessor (&mc.getRoot(), "SineSynth");
    ASSERT_NE (sine, nullptr);
    // Taken after the sine was added, so the snapshot holds everything the rows below use as a
    // target.
    const auto before = idsOf (mc.getRoot());

    struct Case
    {
        const char* what;
        Processor* parent;
        const char* type;
        // -1 picks no child and addresses the parent itself; other values select one of the
        // parent's child processors, such as the gain chain.
        int chainIndex;
    };

    // The row with a target that is no chain takes child 0 of the gain chain. That is the default
    // envelope which came with the sine, so the table depends on that envelope being created.
    const Case cases[] = {
        { "a type no factory lists", &mc.getRoot(), "NoSuchModule", -1 },
        { "a modulator in the generator chain", &mc.getRoot(), "LFO", -1 },
        { "a generator in a gain chain", sine, "SineSynth", ModulatorSynth::GainModulationIndex },
        { "a type listed but not built here", &mc.getRoot(), "CC2Note", -1 },
        { "a chain index beyond the children", sine, "LFO", 99 },
        { "a target that is no chain", sine->getChildProcessor (ModulatorSynth::GainModulationIndex)->getChildProcessor (0), "LFO", -1 },
        { "no parent", nullptr, "SineSynth", -1 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (createAndAddProcessor (c.parent, c.type, c.chainIndex), nullptr) << c.what;
        // Comparing the ids in walk order also catches a module that was added before the call
        // gave up, which the null result alone would hide.
        EXPECT_EQ (idsOf (mc.getRoot()), before) << c.what;
    }
}

TEST_F (ModuleCreation, AGeneratorInTheRootChainGetsTheDefaultEnvelope)
{
    auto* sine = dynamic_cast<ModulatorSynth*> (createAndAddProcessor (&mc.getRoot(), "SineSynth"));
    ASSERT_NE (sine, nullptr);
    EXPECT_EQ (sine->getParentProcessor (false), &mc.getRoot());
    EXPECT_EQ (mc.getRoot().getNumChildSynths(), 1);

    auto* gain = sine->getChildProcessor (ModulatorSynth::GainModulationIndex);
    ASSERT_EQ (gain->getNumChildProcessors(), 1);
    EXPECT_EQ (gain->getChildProcessor (0)->getId(), "DefaultEnvelope");
    EXPECT_EQ (gain->getChildProcessor (0)->getType(), juce::Identifier ("SimpleEnvelope"));

    // A container gets none; a generator inside it does.
    auto* container = createAndAddProcessor (&mc.getRoot(), "SynthChain");
    ASSERT_NE (container, nullptr);
    EXPECT_EQ (container->getChildProcessor (ModulatorSynth::GainModulationIndex)->getNumChildProcessors(), 0);

    auto* inner = createAndAddProcessor (container, "SineSynth");
    ASSERT_NE (inner, nullptr);
    EXPECT_EQ (inner->getChildProcessor (ModulatorSynth::GainModulationIndex)->getNumChildProcessors(), 1);
}

TEST_F (ModuleCreation, AGeneratorInsideASynthGroupGetsNoDefaultEnvelope)
{
    // A container of the group's type: its generators are shaped by the
    // group, so they start without an envelope of their own.
    struct Group : public ModulatorSynthChain
    {
        Group (MainController* m) : ModulatorSynthChain (m, "Group", 8) { setFactoryType (new TestSynthFactory (this)); }
        juce::Identifier getType() const override { return "SynthGroup"; }
    };

    auto* group = new Group (&mc);
    // Added by hand through the handler, because the group is a class local to this test and not
    // something to be created from a type name.
    mc.getRoot().getHandler()->add (group, nullptr);

    auto* sine = createAndAddProcessor (group, "SineSynth");
    ASSERT_NE (sine, nullptr);
    EXPECT_EQ (sine->getParentProcessor (false), group);
    EXPECT_EQ (sine->getChildProcessor (ModulatorSynth::GainModulationIndex)->getNumChildProcessors(), 0);
}

TEST_F (ModuleCreation, IdsAreMadeUniqueWithinTheWholeTree)
{
    // The same type twice in one chain: the second is numbered.
    auto* first = createAndAddProcessor (&mc.getRoot(), "SineSynth");
    auto* second = createAndAddProcessor (&mc.getRoot(), "SineSynth");
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (first->getId(), "SineSynth");
    EXPECT_EQ (second->getId(), "SineSynth2");

    // The modules inside the new generator's chains are renamed too.
    EXPECT_EQ (first->getChildProcessor (ModulatorSynth::GainModulationIndex)->getChildProcessor (0)->getId(), "DefaultEnvelope");
    EXPECT_EQ (second->getChildProcessor (ModulatorSynth::GainModulationIndex)->getChildProcessor (0)->getId(), "DefaultEnvelope2");

    // Modulators in two different generators: unique across the tree, and a
    // number some module already carries is skipped.
    auto* lfo = createAndAddProcessor (first, "LFO", ModulatorSynth::PitchModulationIndex);
    ASSERT_NE (lfo, nullptr);
    EXPECT_EQ (lfo->getId(), "LFO");

    // Renaming frees the plain id and occupies the number 3. The next LFO therefore gets "LFO" and
    // the one after it "LFO4": numbering does not go back to 2, although no module made here
    // carries that number.
    lfo->setId ("LFO3");
    auto* secondLfo = createAndAddProcessor (second, "LFO", ModulatorSynth::PitchModulationIndex);
    auto* thirdLfo = createAndAddProcessor (second, "LFO", ModulatorSynth::PitchModulationIndex);
    ASSERT_NE (secondLfo, nullptr);
    ASSERT_NE (thirdLfo, nullptr);
    EXPECT_EQ (secondLfo->getId(), "LFO");
    EXPECT_EQ (thirdLfo->getId(), "LFO4");

}

} // namespace
} // namespace vantor::test
