// A stored project network as a node, through the test bundle and its
// project library (tests/bundle/TestProjectLibrary.h): the preset
// tools/data/test-network-project.json plays a sine at note 69 under a
// scripted master effect whose network holds "project.half" (the stored
// chain > math.mul 0.5). Rendered from a4.mid at 44.1 kHz it plays at half
// the level of the same preset without the node, at a quarter once the
// script sets the node's "Gain" to 0.25, and its state chunk carries it
// into a second instance. The product's engine, which has no project
// library, reports the creation error on the console and plays the dry
// signal.

#include "tests/e2e/NetworkRenderSupport.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/controller/CodeHandler.h"
#include "tools/embedded_project/JsonTree.h"

#include <cmath>

using namespace vantor::harness;
using namespace vantor::test::bundle;

namespace
{

constexpr const char* presetName = "test-network-project.json";
constexpr const char* createLine = "dsp.createAndAdd(\"project.half\", \"half\", \"dsp\");";

double rmsOf (const juce::AudioBuffer<float>& b)
{
    double sum = 0.0;

    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            sum += (double) b.getSample (c, i) * b.getSample (c, i);

    return std::sqrt (sum / juce::jmax (1, b.getNumChannels() * b.getNumSamples()));
}

double decibelsBetween (const juce::AudioBuffer<float>& wet, const juce::AudioBuffer<float>& dry)
{
    return 20.0 * std::log10 (rmsOf (wet) / rmsOf (dry));
}

juce::File dryPreset()
{
    return presetWithoutScriptNodes (presetName, "dry.json", "project.half", 1);
}

juce::File quarterPreset()
{
    return editedPreset (presetName, "quarter.json", [] (juce::var& preset)
    {
        auto fx = rootChildren (preset)[3]["children"][1]["children"][0];
        auto* props = fx["properties"].getDynamicObject();
        const auto script = props->getProperty ("Script").toString();
        EXPECT_TRUE (script.contains (createLine));
        props->setProperty ("Script", script.replace (createLine, juce::String (createLine) + "\ndsp.setParameterDataFromJSON({ \"half.Gain\": 0.25 });"));
    });
}

} // namespace

TEST (ProjectNetworkE2E, TheStoredNetworkHalvesTheLevelAndFollowsItsParameter)
{
    SKIP_UNLESS_NODE_TYPES_BUILT ("math.mul");

    const auto events = a4At44k();
    const auto dry = renderPresetFile (dryPreset(), events);
    const auto half = renderPresetFile (dataFile (presetName), events);
    const auto quarter = renderPresetFile (quarterPreset(), events);

    ASSERT_GT (dry.getNumSamples(), 0);
    ASSERT_EQ (half.getNumSamples(), dry.getNumSamples());
    ASSERT_EQ (quarter.getNumSamples(), dry.getNumSamples());
    ASSERT_GT (dry.getMagnitude (0, 0, dry.getNumSamples()), 0.05f) << "the sine plays";

    EXPECT_NEAR (decibelsBetween (half, dry), -6.02, 0.05);
    EXPECT_NEAR (decibelsBetween (quarter, dry), -12.04, 0.05);
}

TEST (ProjectNetworkE2E, TheStateChunkCarriesTheNodeIntoASecondInstance)
{
    SKIP_UNLESS_NODE_TYPES_BUILT ("math.mul");
    expectStateCarriesTheNetworks (dataFile (presetName), "Script FX");
}

// The product's engine (no project library) builds the same preset: the
// script's node cannot be created, the console says so, and the effect
// passes the dry signal.
TEST (ProjectNetworkE2E, WithoutAProjectLibraryTheCreationErrorReachesTheConsoleAndTheSignalStaysDry)
{
    ASSERT_EQ (vantor::FrontendHostFactory::getHostFactory(), nullptr);

    auto render = [] (const juce::File& file, juce::String& console)
    {
        juce::ValueTree tree;
        EXPECT_TRUE (vantor::JsonTree::readFile (file, "Processor", tree).wasOk());

        vantor::test::useEngineTypes (tree);
        auto processor = vantor::test::createProcessorWithPreset ([&] (juce::ValueTree& p) { p = tree; });
        processor->prepareToPlay (networkRate, networkBlockSize);

        const auto events = a4At44k();
        juce::AudioBuffer<float> out (2, (int) (2.0 * networkRate));
        juce::AudioBuffer<float> block (2, networkBlockSize);
        out.clear();

        for (int start = 0; start + networkBlockSize <= out.getNumSamples(); start += networkBlockSize)
        {
            juce::MidiBuffer midi;

            for (auto* e : events)
            {
                const auto t = (int) e->message.getTimeStamp();

                if (t >= start && t < start + networkBlockSize)
                    midi.addEvent (e->message, t - start);
            }

            block.clear();
            processor->processBlock (block, midi);

            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, start, block, c, 0, networkBlockSize);
        }

        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        console = processor->getConsoleHandler().getConsoleData().getAllContent();
        processor->releaseResources();
        return out;
    };

    juce::String withNodeConsole, dryConsole;
    const auto withNode = render (dataFile (presetName), withNodeConsole);
    const auto dry = render (dryPreset(), dryConsole);

    EXPECT_TRUE (withNodeConsole.contains ("Can't create node with factory path `project.half`")) << withNodeConsole;
    EXPECT_FALSE (dryConsole.contains ("project.half")) << dryConsole;
    ASSERT_GT (dry.getMagnitude (0, 0, dry.getNumSamples()), 0.05f) << "the sine plays";

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < dry.getNumSamples(); ++i)
            ASSERT_EQ (withNode.getSample (c, i), dry.getSample (c, i)) << "channel " << c << ", sample " << i;
}
