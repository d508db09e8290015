// Every node type through the test bundle: tools/data/test-node-all.json
// holds one node of every node type but the Faust placeholder in a scripted
// sound generator's polyphonic network (the event-data and MIDI nodes in a
// midichain, global_mod reading a global modulator container) and every
// 1-voice-only type in a scripted master effect's network. It loads and
// renders a4.mid without a console or node error and with finite output,
// and its state chunk gives a second instance the same networks and the
// same samples.

#include "tests/e2e/NetworkRenderSupport.h"

using namespace vantor::harness;
using namespace vantor::test::bundle;

namespace
{

constexpr const char* allNodesPreset = "test-node-all.json";
const char* const moduleIds[] = { "All Nodes Synth", "All Nodes FX" };

// The "FactoryPath" of every "Node" tree below the tree, in tree order.
void collectPaths (const juce::ValueTree& t, juce::StringArray& paths)
{
    if (t.hasType ("Node"))
        paths.add (t["FactoryPath"].toString());

    for (const auto& child : t)
        collectPaths (child, paths);
}

juce::StringArray pathsOfModule (const juce::MemoryBlock& state, const juce::String& moduleId)
{
    const auto modules = controlDataOf (state).getChildWithName ("Modules");
    juce::StringArray paths;
    collectPaths (modules.getChildWithProperty ("ID", moduleId).getChildWithName ("Networks"), paths);
    return paths;
}

} // namespace

TEST (AllNodesE2E, EveryNodeTypeLoadsAndRendersWithoutAnError)
{
    const ScopedTestPreset scoped (dataFile (allNodesPreset).getFullPathName());
    const auto wav = vantor::test::testHome().getChildFile ("test-node-all.wav");
    const auto run = vantor::test::runChild ({ CORVANE_HOST_PATH, "render", "--plugin", testBundle().getFullPathName(), "--midi",
                                               dataFile ("midi/a4.mid").getFullPathName(), "--out", wav.getFullPathName(), "--rate",
                                               "44100", "--block", "512" },
                                             240000);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    juce::StringArray errors;

    for (const auto& line : juce::StringArray::fromLines (run.output))
        if (line.startsWith ("console error: ") || line.contains ("Error at node"))
            errors.add (line);

    EXPECT_TRUE (errors.isEmpty()) << run.output;

    const auto out = readWav (wav, 10 * 44100);
    ASSERT_EQ (out.getNumChannels(), 2);
    ASSERT_GT (out.getNumSamples(), 44100);

    for (int c = 0; c < out.getNumChannels(); ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (out.getSample (c, i))) << "channel " << c << ", sample " << i;
}

TEST (AllNodesE2E, TheStateChunkGivesASecondInstanceTheSameNodesAndSamples)
{
    const auto events = a4At44k();
    const ScopedTestPreset scoped (dataFile (allNodesPreset).getFullPathName());

    auto a = loadAt44k();
    auto b = loadAt44k();
    ASSERT_TRUE (a != nullptr && b != nullptr);

    const auto first = renderWith (*a, events);
    const auto state = a->getState();

    b->setState (state);
    const auto restored = b->getState();

    for (const auto* id : moduleIds)
    {
        SCOPED_TRACE (id);
        const auto paths = pathsOfModule (state, id);
        EXPECT_GT (paths.size(), 60) << controlDataOf (state).toXmlString().substring (0, 4000);
        EXPECT_EQ (pathsOfModule (restored, id), paths);
        EXPECT_FALSE (paths.contains ("core.faust"));
    }

    const auto second = renderWith (*b, events);
    ASSERT_EQ (second.getNumSamples(), first.getNumSamples());
    ASSERT_EQ (second.getNumChannels(), first.getNumChannels());

    for (int c = 0; c < first.getNumChannels(); ++c)
        for (int i = 0; i < first.getNumSamples(); ++i)
            ASSERT_NEAR (second.getSample (c, i), first.getSample (c, i), 1.0e-5f) << "channel " << c << ", sample " << i;
}
