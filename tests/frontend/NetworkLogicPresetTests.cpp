// The control-node preset (tools/data/test-network-logic.json) in the
// plug-in processor: the logic_op's gate closes from the block after one of
// its inputs went off while the note plays, and opens again when it comes
// back on; the pma's level follows its "Value".

#include "tests/frontend/processor/ProcessorTestSupport.h"

#include "scripting/processors/JavascriptMasterEffect.h"
#include "tools/embedded_project/JsonTree.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

struct NetworkLogicProcessor
{
    NetworkLogicProcessor()
    {
        juce::ValueTree preset;
        const auto file = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data/test-network-logic.json");
        const auto result = JsonTree::readFile (file, "Processor", preset);
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();

        processor = createProcessorWithPreset ([&] (juce::ValueTree& p) { p = preset; });
        processor->prepareToPlay (44100.0, 512);
        fx = dynamic_cast<JavascriptMasterEffect*> (Processor::findProcessorWithId (processor->getRootChain(), "Script FX"));
    }

    nodalis::Parameter* parameter (const juce::String& nodeId, const juce::String& name) const
    {
        auto* n = fx != nullptr && fx->getActiveNetwork() != nullptr ? fx->getActiveNetwork()->getNodeForId (nodeId) : nullptr;
        return n != nullptr ? n->getParameterFromName (name) : nullptr;
    }

    // One block of 512 samples (the note starts in the first); the peak of
    // channel 0.
    float block()
    {
        juce::AudioBuffer<float> audio (2, 512);
        audio.clear();
        juce::MidiBuffer midi;

        if (numBlocks++ == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);

        processor->processBlock (audio, midi);
        return audio.getMagnitude (0, 0, 512);
    }

    std::unique_ptr<FrontendProcessor> processor;
    JavascriptMasterEffect* fx = nullptr;
    int numBlocks = 0;
};

} // namespace

TEST (NetworkLogicPreset, TheGateFollowsTheLogicOpsInputsAndTheLevelThePma)
{
    NetworkLogicProcessor p;
    ASSERT_NE (p.fx, nullptr);
    ASSERT_NE (p.fx->getActiveNetwork(), nullptr);
    auto* right = p.parameter ("logic", "Right");
    auto* value = p.parameter ("pma", "Value");
    ASSERT_TRUE (right != nullptr && value != nullptr);

    for (int i = 0; i < 10; ++i)
        p.block();

    // The sine's gain of 0.5 at the pma's 0.25.
    EXPECT_NEAR (p.block(), 0.125f, 0.005f);

    // Changed between two blocks (as another thread would): the next block
    // and every later one are silent.
    right->setValueAsync (0.0);

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (p.block(), 0.0f) << "block " << i << " after the change";

    right->setValueAsync (1.0);
    EXPECT_NEAR (p.block(), 0.125f, 0.005f);

    // pma: 1 x 1 - 0.25.
    value->setValueAsync (1.0);
    EXPECT_NEAR (p.block(), 0.375f, 0.005f);
}

} // namespace vantor::test
