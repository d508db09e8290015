// The network synthesiser's preset (tools/data/test-network-synth.json) in
// the plug-in processor: a note whose release the network ends leaves no
// voice, listed or playing; with its nodes inside a modchain's midichain the
// network records the rate its children refuse and the instrument is
// silent.

#include "tests/frontend/NetworkSynthSupport.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"

#include "scripting/processors/JavascriptSynthesiser.h"
#include "tools/embedded_project/JsonTree.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

juce::ValueTree networkSynthPreset()
{
    juce::ValueTree preset;
    const auto file = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data").getChildFile (networksynth::presetName);
    const auto result = JsonTree::readFile (file, "Processor", preset);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    return preset;
}

struct NetworkSynthProcessor
{
    explicit NetworkSynthProcessor (const std::function<juce::String (juce::String)>& editScript = {})
    {
        auto preset = networkSynthPreset();

        if (editScript)
        {
            auto synthTree = preset.getChildWithName ("ChildProcessors").getChildWithProperty ("ID", networksynth::synthId);
            synthTree.setProperty ("Script", editScript (synthTree["Script"].toString()), nullptr);
        }

        processor = createProcessorWithPreset ([&] (juce::ValueTree& p) { p = preset; });
        processor->prepareToPlay (44100.0, 512);
        synth = dynamic_cast<JavascriptSynthesiser*> (Processor::findProcessorWithId (processor->getRootChain(), networksynth::synthId));
    }

    // Blocks of 512 samples; a note-on at the start of block `onBlock`, its
    // note-off at the start of block `offBlock` (-1: none). The peak of
    // channel 0.
    float play (int numBlocks, int onBlock, int offBlock)
    {
        float peak = 0.0f;

        for (int i = 0; i < numBlocks; ++i)
        {
            juce::AudioBuffer<float> audio (2, 512);
            audio.clear();
            juce::MidiBuffer midi;

            if (i == onBlock)
                midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);

            if (i == offBlock)
                midi.addEvent (juce::MidiMessage::noteOff (1, 69), 0);

            processor->processBlock (audio, midi);
            peak = juce::jmax (peak, audio.getMagnitude (0, 0, 512));
        }

        return peak;
    }

    std::unique_ptr<FrontendProcessor> processor;
    JavascriptSynthesiser* synth = nullptr;
};

} // namespace

TEST (NetworkSynthPreset, TheNetworkEndsTheVoiceAfterItsRelease)
{
    NetworkSynthProcessor p;
    ASSERT_NE (p.synth, nullptr);
    ASSERT_NE (p.synth->getActiveNetwork(), nullptr) << p.synth->getLastError();

    EXPECT_GT (p.play (30, 0, -1), 0.1f);
    EXPECT_EQ (p.synth->getNumActiveVoices(), 1) << "the killer holds the voice while its note is held";
    EXPECT_EQ (p.synth->getActiveVoiceList().getNumActiveVoices(), 1);

    // Released: 100 ms of release are about nine blocks.
    p.play (30, -1, 0);
    EXPECT_EQ (p.synth->getNumActiveVoices(), 0);
    EXPECT_EQ (p.synth->getActiveVoiceList().getNumActiveVoices(), 0);
}

TEST (NetworkSynthPreset, NodesInsideAModchainReportTheRateTheyRefuse)
{
    NetworkSynthProcessor p (networksynth::nodesInsideAModchain);

    ASSERT_NE (p.synth, nullptr);
    auto* n = p.synth->getActiveNetwork();
    ASSERT_NE (n, nullptr) << p.synth->getLastError();
    EXPECT_EQ (n->getErrorList().getErrorMessageForNode (nullptr), "midi - **Samplerate mismatch**:  \n`5512` (expected: `44100`)");
    EXPECT_EQ (p.play (30, 0, 10), 0.0f);
}

} // namespace vantor::test
