// The waterfall panel on the synthesiser of tools/data/test-wavetable.json
// (its bank written into the sample folder), the instance built as the
// test bundle builds one: while a note plays and the table position moves
// from 0 to 1, the highlighted path follows the position the synthesiser
// shows, and the render is the same sample for sample with the panel open.

#include "ui/views/displays/WaterfallComponent.h"

#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/modules/generators/WavetableTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/embedded_project/JsonTree.h"
#include "ui/floating/tiles/FloatingTile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace vantor::test
{
namespace
{

constexpr int numBlocks = 120;
constexpr int blockSize = 512;

struct Played
{
    juce::AudioSampleBuffer audio { 2, numBlocks * blockSize };
    std::set<int> highlighted;
    int mismatches = 0;
    bool loaded = false;
};

// Plays note 60 for all blocks, the position set to i / (numBlocks / 2)
// (at most 1) before block i; with the panel, its waterfall ticks after
// every block.
Played play (bool withPanel)
{
    Played result;
    juce::ValueTree preset;
    const auto file = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data/test-wavetable.json");
    const auto read = JsonTree::readFile (file, "Processor", preset);
    EXPECT_TRUE (read.wasOk()) << read.getErrorMessage();

    auto processor = createProcessorWithPreset ([&] (juce::ValueTree& p) { p = preset; });
    processor->prepareToPlay (44100.0, blockSize);
    auto* synth = dynamic_cast<WavetableSynth*> (Processor::findProcessorWithId (processor->getRootChain(), "Wavetable"));
    EXPECT_NE (synth, nullptr);

    if (synth == nullptr || ! pumpUntil ([&] { return synth->getNumSounds() == 1 && ! synth->isLoadingBank(); }, 10000))
        return result;

    result.loaded = true;

    std::unique_ptr<FloatingTile> tile;
    WaterfallComponent* wf = nullptr;

    if (withPanel)
    {
        tile = std::make_unique<FloatingTile> (processor.get(), nullptr,
                                               juce::JSON::parse (R"({"Type": "WavetableWaterfall", "ProcessorId": "Wavetable", "Index": 0})"));
        tile->setSize (400, 200);

        if (auto* panel = dynamic_cast<WaterfallComponent::Panel*> (tile->getCurrentFloatingPanel()))
            wf = panel->getWaterfall();

        EXPECT_NE (wf, nullptr);

        if (wf == nullptr)
            return result;

        EXPECT_EQ (wf->getPaths().size(), 2) << "the sine and the square";
    }

    juce::AudioSampleBuffer buffer (2, blockSize);

    for (int i = 0; i < numBlocks; ++i)
    {
        synth->setAttribute (WavetableSynth::TableIndexValue, juce::jmin (1.0f, (float) i / (float) (numBlocks / 2)),
                             dispatch::dontSendNotification);

        juce::MidiBuffer midi;

        if (i == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);

        buffer.clear();
        processor->processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            result.audio.copyFrom (c, i * blockSize, buffer, c, 0, blockSize);

        if (wf != nullptr)
        {
            wf->timerCallback();
            const auto expected = (int) std::round (synth->getDisplayTableIndex() * (float) (wf->getPaths().size() - 1));
            result.mismatches += wf->getCurrentTableIndex() != expected ? 1 : 0;
            result.highlighted.insert (wf->getCurrentTableIndex());
        }
    }

    return result;
}

TEST (WaterfallPreset, TheHighlightFollowsThePlayedPositionAndTheRenderStaysTheSame)
{
    const BankFolders folders;
    HarnessWavetable::install (folders);

    const auto without = play (false);
    const auto with = play (true);
    ASSERT_TRUE (without.loaded && with.loaded) << "the bank's load";

    EXPECT_EQ (with.mismatches, 0) << "ticks whose highlighted path was not the played position's";
    EXPECT_EQ (with.highlighted, (std::set<int> { 0, 1 })) << "the sine, then the square";
    EXPECT_GT (without.audio.getMagnitude (0, 0, without.audio.getNumSamples()), 0.1f);

    int differing = 0;

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < without.audio.getNumSamples(); ++i)
            differing += without.audio.getSample (c, i) != with.audio.getSample (c, i) ? 1 : 0;

    EXPECT_EQ (differing, 0) << "samples that differ with the panel open";
}

} // namespace
} // namespace vantor::test
