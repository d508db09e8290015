// The "neural" node of the math library: its registration as a pair, the
// "Model" property that creates and connects the engine's network, the
// copies made at prepare (one per channel and voice), a prepare without
// channels, rate or block size, frames of another channel count, an empty
// "Model", the run-time connection through the main controller and the
// model selector.

#include "nodes/math/NeuralNode.h"
#include "nodes/core/NodeTypeRegistry.h"
#include "tests/frontend/controller/TestMainController.h"
#include "tests/nodes/generators/GeneratorTestSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace nodalis;
using namespace nodalis::test;

namespace
{

struct NeuralRig
{
    explicit NeuralRig (bool polyphonic)
        : net (TestNetwork::withNodes ({}), polyphonic, nullptr, [] (DspNetwork* n) { return new math::Factory (n); }, &mc)
    {
        math::Factory library (net.network.get());
        node = library.createNode (nodalis::test::node ("nn", "math.neural"), polyphonic);
    }

    // The engine's network of that name with a 1 -> 1 dense gain.
    vantor::NeuralNetwork::Ptr buildGain (const juce::String& name, float gain)
    {
        auto n = mc.getNeuralNetworks().getOrCreate (juce::Identifier (name));
        EXPECT_TRUE (n->build (juce::JSON::parse ("[{\"type\":\"Linear\",\"name\":\"0\",\"inputs\":1,\"outputs\":1,\"isActivation\":false}]")).wasOk());
        EXPECT_TRUE (n->loadWeights ("{\"0.weight\": [[" + juce::String (gain) + "]], \"0.bias\": [0]}").wasOk());
        return n;
    }

    void setModel (const juce::String& name) { node->setPropertyValue ("Model", name); }

    void prepare (int channels, double rate = 44100.0, int block = 64)
    {
        PrepareSpecs specs;
        specs.sampleRate = rate;
        specs.blockSize = block;
        specs.numChannels = channels;
        specs.voiceHandler = &voices;
        node->prepare (specs);
    }

    // The first sample of channel 0 after one block of `value`.
    float processed (float value, int channels = 2)
    {
        SignalBlock b (channels, 16, value);
        node->process (b.data);
        return b[0][0];
    }

    template <int NV>
    math::neural<NV>& op() { return dynamic_cast<math::NeuralNode<NV>&> (*node).getOperator(); }

    vantor::test::TestMainController mc;
    TestNetwork net;
    VoiceHandler voices { true };
    NodeBase::Ptr node;
};

TEST (NeuralNode, RegistersAsAPairOfItsOwnClass)
{
    const NodeTypeRegistry::Holder registry;
    LibraryNetwork probe (true);
    math::Factory library (probe.network.get());
    EXPECT_TRUE (library.getModuleList().contains ("math.neural"));

    for (auto polyphonic : { true, false })
    {
        NeuralRig rig (polyphonic);
        ASSERT_NE (rig.node, nullptr);
        EXPECT_EQ (rig.node->isPolyphonic(), polyphonic);
        EXPECT_EQ (rig.node->getNodeDescription(), "Runs a per-sample inference on the first channel of the signal using a neural network");
        EXPECT_EQ (dynamic_cast<InterpretedNode*> (rig.node.get()), nullptr) << "a node class of its own";
    }

    EXPECT_TRUE (NodeTypeRegistry::hasProperty ("neural", "IsFixRuntimeTarget"));
    EXPECT_TRUE (NodeTypeRegistry::hasProperty ("neural", "IsPolyphonic"));
}

TEST (NeuralNode, AModelNamingNoNetworkCreatesItAndTheNodeRunsOnceItIsBuiltAndPrepared)
{
    NeuralRig rig (false);
    EXPECT_FLOAT_EQ (rig.processed (0.8f), 0.8f) << "unbound: the signal passes";

    rig.setModel ("later");
    EXPECT_EQ (rig.mc.getNeuralNetworks().getIdList(), juce::StringArray ("later"));
    rig.prepare (2);
    EXPECT_FLOAT_EQ (rig.processed (0.8f), 0.8f) << "an empty network passes the signal";

    rig.buildGain ("later", 0.5f);
    EXPECT_FLOAT_EQ (rig.processed (0.8f), 0.8f) << "the copies are taken at the next prepare";
    rig.prepare (2);
    EXPECT_FLOAT_EQ (rig.processed (0.8f), 0.4f);

    // Preparing with nothing to prepare for keeps the copies.
    for (auto [channels, rate, block] : { std::tuple { 0, 44100.0, 64 }, std::tuple { 2, 0.0, 64 }, std::tuple { 2, 44100.0, 0 } })
    {
        rig.prepare (channels, rate, block);
        EXPECT_FLOAT_EQ (rig.processed (0.8f), 0.4f) << channels << " " << rate << " " << block;
    }

    // A frame of the prepared channel count runs, another one passes.
    float stereo[] = { 0.8f, -0.6f };
    FrameData frame { 2, stereo };
    rig.node->processFrame (frame);
    EXPECT_FLOAT_EQ (stereo[0], 0.4f);
    EXPECT_FLOAT_EQ (stereo[1], -0.3f);

    float mono[] = { 0.8f };
    FrameData one { 1, mono };
    rig.node->processFrame (one);
    EXPECT_FLOAT_EQ (mono[0], 0.8f);

    // Another name: connected at once, its copies at the next prepare.
    rig.buildGain ("double", 2.0f);
    rig.setModel ("double");
    EXPECT_EQ (rig.op<1>().getConnectedNetwork()->getName(), "double");
    rig.prepare (2);
    EXPECT_FLOAT_EQ (rig.processed (0.25f), 0.5f);

    // An empty "Model" disconnects; the next prepare releases the copies.
    rig.setModel ("");
    EXPECT_EQ (rig.op<1>().getConnectedNetwork(), nullptr);
    rig.prepare (2);
    EXPECT_EQ (rig.op<1>().getModelSet(), nullptr);
    EXPECT_FLOAT_EQ (rig.processed (0.25f), 0.25f);
}

TEST (NeuralNode, APolyphonicNodeMakesOneCopyPerChannelAndVoice)
{
    NeuralRig rig (true);
    rig.buildGain ("gain", 0.5f);
    rig.setModel ("gain");
    rig.prepare (2);

    auto& op = rig.op<256>();
    ASSERT_NE (op.getModelSet(), nullptr);
    EXPECT_EQ (op.getModelSet()->getNumInstances(), 512);
    EXPECT_EQ (op.getFirstIndex (5), 10) << "voice 5 uses instances 10 and 11";
    EXPECT_EQ (op.getFirstIndex (255), 510);

    {
        const VoiceHandler::ScopedVoiceSetter voice (rig.voices, 5);
        EXPECT_FLOAT_EQ (rig.processed (0.6f), 0.3f);

        float frame[] = { 0.6f, 0.2f };
        FrameData f { 2, frame };
        rig.node->processFrame (f);
        EXPECT_FLOAT_EQ (frame[1], 0.1f);
    }

    // A model of two inputs is no per-sample model: the signal passes.
    rig.mc.getNeuralNetworks().getOrCreate ("gain")->build (
        juce::JSON::parse ("[{\"type\":\"Linear\",\"name\":\"0\",\"inputs\":2,\"outputs\":1,\"isActivation\":false}]"));
    rig.prepare (2);
    EXPECT_FLOAT_EQ (rig.processed (0.6f), 0.6f);
}

TEST (NeuralNode, TheMainControllerHandsTheNetworksRecordToTheNode)
{
    NeuralRig rig (false);
    rig.setModel ("gain");
    rig.buildGain ("gain", 0.5f);

    // Disconnected through the controller's records, then connected again.
    rig.node->connectToRuntimeTargets (false);
    EXPECT_EQ (rig.op<1>().getConnectedNetwork(), nullptr);
    rig.node->connectToRuntimeTargets (true);
    ASSERT_NE (rig.op<1>().getConnectedNetwork(), nullptr);
    rig.prepare (1);
    EXPECT_FLOAT_EQ (rig.processed (0.5f, 1), 0.25f);

    // A record of another network (another hash) is not taken.
    auto other = rig.mc.getNeuralNetworks().getOrCreate ("other");
    rig.op<1>().handleConnection (true, other->createConnection());
    EXPECT_EQ (rig.op<1>().getConnectedNetwork()->getName(), "gain");
}

TEST (NeuralNode, TheModelSelectorListsTheNetworksAndWritesModel)
{
    NeuralRig rig (false);
    std::unique_ptr<juce::Component> none (dynamic_cast<math::NeuralNode<1>&> (*rig.node).createExtraComponent());
    auto* empty = dynamic_cast<math::NeuralComp*> (none.get());
    ASSERT_NE (empty, nullptr);
    EXPECT_EQ (empty->getComboBox().getNumItems(), 0);
    EXPECT_EQ (empty->getWidth(), 128);
    EXPECT_EQ (empty->getHeight(), 32);

    rig.buildGain ("gain", 0.5f);
    rig.buildGain ("drive", 2.0f);
    empty->refreshList();
    auto& box = empty->getComboBox();
    ASSERT_EQ (box.getNumItems(), 2);
    EXPECT_EQ (box.getItemText (0), "gain");
    EXPECT_EQ (box.getItemText (1), "drive");

    box.setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (rig.node->getPropertyValue ("Model").toString(), "drive");
    EXPECT_EQ (rig.op<1>().getConnectedNetwork()->getName(), "drive");

    // Drawn as the stored image showing "drive" (in-process tolerance: per
    // channel within 8, at most 0.5 % of the pixels outside).
    empty->setBounds (0, 0, 128, 32);
    box.setText ("drive", juce::dontSendNotification);
    const auto image = empty->createComponentSnapshot (empty->getLocalBounds(), true, 1.0f).convertedToFormat (juce::Image::ARGB);
    EXPECT_EQ (vantor::test::checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/nodes/math/images"),
                                                    vantor::test::testHome().getChildFile ("neural-renders"), "neural-selector", {}),
               "");
}

} // namespace
