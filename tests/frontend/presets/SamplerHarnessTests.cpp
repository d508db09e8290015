// The sampler test preset (tests/frontend/presets/SamplerHarnessSupport.h) through
// the engine's own interfaces: its monolith found through the sample link,
// the held root note rendered by the offline renderer equal to the source,
// and a library without its monolith raising "samples not found" and
// rendering silence.

#include "frontend/controller/OverlayMessageBroadcaster.h"
#include "sampler/module/ModulatorSampler.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/frontend/presets/SamplerHarnessSupport.h"
#include "tests/frontend/processor/TestRenderer.h"
#include "tools/embedded_project/JsonTree.h"

#include <gtest/gtest.h>

namespace vantor::test
{

namespace
{
std::unique_ptr<FrontendProcessor> createSamplerInstrument()
{
    juce::ValueTree preset;
    const auto result = JsonTree::readFile (HarnessSampler::presetFile(), "Processor", preset);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();

    auto p = createProcessorWithPreset ([&] (juce::ValueTree& tree) { tree = preset; });
    p->prepareToPlay (HarnessSampler::sampleRate, 512);
    return p;
}

ModulatorSampler* samplerOf (FrontendProcessor& p)
{
    auto* root = p.getRootChain();
    return root->getNumChildSynths() == 1 ? dynamic_cast<ModulatorSampler*> (root->getChildSynth (0)) : nullptr;
}

VantorEvent rootNote (VantorEvent::Type type, int timestamp)
{
    VantorEvent e (type, (std::uint8_t) HarnessSampler::rootNote, type == VantorEvent::Type::NoteOn ? 100 : 0, 1);
    e.setTimestamp (timestamp);
    return e;
}

// The root note held a little longer than the sample, rendered offline.
juce::AudioBuffer<float> renderHeldNote (FrontendProcessor& p)
{
    TestRenderer renderer (&p);
    renderer.addEvents ({ rootNote (VantorEvent::Type::NoteOn, 0) });
    renderer.addEvents ({ rootNote (VantorEvent::Type::NoteOff, HarnessSampler::length + 4800) });
    renderer.start();
    EXPECT_TRUE (renderer.finish());

    if (renderer.result.size() < 2)
        return {};

    juce::AudioBuffer<float> out (2, (int) renderer.result[0].size());

    for (int c = 0; c < 2; ++c)
        out.copyFrom (c, 0, renderer.result[(size_t) c].data(), out.getNumSamples());

    return out;
}
} // namespace

TEST (SamplerHarness, TheOfflineRendererPlaysTheMonolithAsItWasWritten)
{
    HarnessSampler::installLibrary ("Sampler Library");
    auto p = createSamplerInstrument();

    EXPECT_NE (p->getCurrentOverlayState(), OverlayMessageBroadcaster::SamplesNotFound) << p->getCurrentOverlayMessage();
    auto* sampler = samplerOf (*p);
    ASSERT_NE (sampler, nullptr);
    ASSERT_EQ (sampler->getNumSounds(), 1);
    EXPECT_EQ (sampler->getAttribute (ModulatorSampler::PreloadSize), 2048.0f);
    EXPECT_EQ (sampler->getAttribute (ModulatorSampler::BufferSize), 4096.0f);

    // Streamed, not held in memory: the preload is the start of it.
    auto* mic = sampler->getSamplerSound (0)->getMicSample (0);
    ASSERT_NE (mic, nullptr);
    EXPECT_EQ (mic->getSampleLength(), HarnessSampler::length);
    EXPECT_LT (mic->getPreloadBuffer().getNumSamples(), HarnessSampler::length);

    const auto out = renderHeldNote (*p);
    HarnessSampler::expectSource (out, "offline render");
}

TEST (SamplerHarness, AMissingMonolithSaysTheSamplesAreNotFoundAndRendersSilence)
{
    HarnessSampler::installLibrary ("Empty Library", false);
    auto p = createSamplerInstrument();

    EXPECT_EQ (p->getCurrentOverlayState(), OverlayMessageBroadcaster::SamplesNotFound);
    auto* sampler = samplerOf (*p);
    ASSERT_NE (sampler, nullptr);
    EXPECT_EQ (sampler->getNumSounds(), 0);

    const auto out = renderHeldNote (*p);
    ASSERT_GT (out.getNumSamples(), HarnessSampler::length);
    EXPECT_EQ (out.getMagnitude (0, out.getNumSamples()), 0.0f);
}

} // namespace vantor::test
