// The AHDSR graph and a plotter on a real envelope: the test preset
// tools/data/test-wave-ahdsr.json built as the plug-in builds its preset,
// note 69 played block by block with the message loop running between the
// blocks. The graph's stage runs attack, decay, release in order with the
// marker inside the highlighted section, the plotter receives the rising
// attack, and the preset renders sample for sample as without the displays.

#include "modules/modulators/AhdsrEnvelope.h"

#include "core/tree/modulation/ModulatorChain.h"
#include "modules/generators/WaveSynth.h"
#include "ui/views/displays/AhdsrGraph.h"
#include "ui/views/displays/Plotter.h"

#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"
#include "tools/embedded_project/JsonTree.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantor::test
{
namespace
{

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

std::unique_ptr<FrontendProcessor> wavePreset()
{
    juce::ValueTree preset;
    const auto file = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data/test-wave-ahdsr.json");
    const auto result = JsonTree::readFile (file, "Processor", preset);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();

    auto processor = createProcessorWithPreset ([&] (juce::ValueTree& p) { p = preset; });
    processor->prepareToPlay (rate, blockSize);

    // The displays sit in an open editor: the interface's updater runs.
    processor->incActiveEditors();
    return processor;
}

AhdsrEnvelope* envelopeOf (FrontendProcessor& p)
{
    auto* wave = dynamic_cast<WaveSynth*> (p.getRootChain()->getHandler()->getProcessor (0));

    if (wave == nullptr)
        return nullptr;

    return dynamic_cast<AhdsrEnvelope*> (wave->getGainChain()->getHandler()->getProcessor (0));
}

// Renders block i (note 69 on at 0, off at noteOff) into out.
void renderBlock (FrontendProcessor& p, int i, int noteOffBlock, juce::AudioSampleBuffer& out)
{
    juce::AudioSampleBuffer audio (2, blockSize);
    audio.clear();
    juce::MidiBuffer midi;

    if (i == 0)
        midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);

    if (i == noteOffBlock)
        midi.addEvent (juce::MidiMessage::noteOff (1, 69), 0);

    p.processBlock (audio, midi);

    for (int c = 0; c < 2; ++c)
        out.copyFrom (c, i * blockSize, audio, c, 0, blockSize);
}

constexpr int numBlocks = 80;       // 853 ms
constexpr int noteOffBlock = 45;    // 480 ms: attack 100, decay 300, then release 50

TEST (AhdsrDisplays, TheGraphFollowsTheStagesAndThePlotterTheAttack)
{
    auto processor = wavePreset();
    auto* env = envelopeOf (*processor);
    ASSERT_NE (env, nullptr);

    AhdsrGraph graph;
    graph.setSize (206, 106);
    graph.setComplexDataUIBase (env->getDisplayBuffer());

    Plotter plotter (processor->getGlobalUIUpdater());
    env->setPlotter (&plotter);

    ASSERT_TRUE (sleepUntil ([&]
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        return graph.getValue (AhdsrGraph::AttackTime) == 100.0f;
    })) << "the preset's attack in the graph";
    EXPECT_EQ (graph.getValue (AhdsrGraph::ReleaseTime), 50.0f);

    // A sustain below the peak, so that the decay takes its time, and a
    // release long enough for several display posts.
    env->setAttribute (AhdsrEnvelope::Sustain, -12.0f, dispatch::dontSendNotification);
    env->setAttribute (AhdsrEnvelope::Release, 300.0f, dispatch::dontSendNotification);

    juce::AudioSampleBuffer out (2, numBlocks * blockSize);
    std::vector<int> stages;
    std::vector<float> attackValues;
    juce::StringArray seenPositions;

    for (int i = 0; i < numBlocks; ++i)
    {
        renderBlock (*processor, i, noteOffBlock, out);

        // The updater's tick delivers the position of the block.
        auto& updater = env->getDisplayBuffer()->getUpdater();
        const auto sent = updater.getLastDisplayIndex();
        ASSERT_TRUE (sleepUntil ([&]
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
            return updater.getPendingEventType() == ComplexDataUIUpdaterBase::EventType::Idle;
        })) << "the display index of block " << i;

        EXPECT_EQ (graph.getBallPosition(), sent) << i;
        seenPositions.add (juce::String (sent, 2));
        const auto state = graph.getCurrentState();

        if (state >= 0 && (stages.empty() || stages.back() != state))
            stages.push_back (state);

        if (const auto* section = graph.getStatePath (state))
        {
            juce::Point<float> ball;
            ASSERT_TRUE (graph.getBallPoint (ball)) << i;
            const auto bounds = section->getBounds();
            EXPECT_GE (ball.x, bounds.getX() - 0.01f) << i;
            EXPECT_LE (ball.x, bounds.getRight() + 0.01f) << i;
        }

        // The plotter's newest value while the attack runs (80 ms).
        if (i < 7)
        {
            auto* rb = plotter.getRingBuffer();
            const auto& ring = rb->getWriteBuffer();
            const auto newest = (rb->getWriteIndex() + ring.getNumSamples() - 1) % ring.getNumSamples();
            attackValues.push_back (ring.getSample (0, newest));
        }
    }

    juce::StringArray seen;

    for (auto s : stages)
        seen.add (juce::String (s));

    ASSERT_GE (stages.size(), 3u) << seen.joinIntoString (",") << " " << seenPositions.joinIntoString (" ");
    EXPECT_EQ (stages.front(), 0) << "the attack first";
    EXPECT_NE (std::find (stages.begin(), stages.end(), 2), stages.end()) << "the decay";
    EXPECT_EQ (stages.back(), 5) << "the release last: " << seenPositions.joinIntoString (" ");
    EXPECT_TRUE (std::is_sorted (stages.begin(), stages.end())) << "in order";

    for (size_t i = 1; i < attackValues.size(); ++i)
        EXPECT_GT (attackValues[i], attackValues[i - 1]) << i;

    EXPECT_GT (attackValues.back(), 0.3f);
    EXPECT_GT (out.getMagnitude (0, 0, out.getNumSamples()), 0.1f);

    env->setPlotter (nullptr);
    processor->decActiveEditors();
}

TEST (AhdsrDisplays, ThePresetRendersTheSameWithTheDisplaysAttached)
{
    auto render = [] (bool withDisplays)
    {
        auto processor = wavePreset();
        auto* env = envelopeOf (*processor);
        EXPECT_NE (env, nullptr);

        AhdsrGraph graph;
        Plotter plotter (processor->getGlobalUIUpdater());

        if (withDisplays && env != nullptr)
        {
            graph.setComplexDataUIBase (env->getDisplayBuffer());
            env->setPlotter (&plotter);
        }

        juce::AudioSampleBuffer out (2, numBlocks * blockSize);

        for (int i = 0; i < numBlocks; ++i)
        {
            renderBlock (*processor, i, noteOffBlock, out);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }

        if (env != nullptr)
            env->setPlotter (nullptr);

        processor->decActiveEditors();
        return out;
    };

    const auto plain = render (false);
    const auto shown = render (true);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < plain.getNumSamples(); ++i)
            ASSERT_EQ (plain.getSample (c, i), shown.getSample (c, i)) << c << " " << i;
}

} // namespace
} // namespace vantor::test
