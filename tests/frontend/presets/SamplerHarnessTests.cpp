// The sampler test preset (tests/frontend/presets/SamplerHarnessSupport.h) through
// the engine's own interfaces: its monolith found through the sample link,
// the held root note rendered by the offline renderer equal to the source,
// and a library without its monolith raising "samples not found" and
// rendering silence.

#include "frontend/controller/OverlayMessageBroadcaster.h"
#include "tests/frontend/presets/SamplerHarnessInstrument.h"

#include <gtest/gtest.h>

namespace vantor::test
{

TEST (SamplerHarness, TheOfflineRendererPlaysTheMonolithAsItWasWritten)
{
    HarnessSampler::installLibrary ("Sampler Library");
    auto p = HarnessInstrument::create();

    EXPECT_NE (p->getCurrentOverlayState(), OverlayMessageBroadcaster::SamplesNotFound) << p->getCurrentOverlayMessage();
    auto* sampler = HarnessInstrument::samplerOf (*p);
    ASSERT_NE (sampler, nullptr);
    ASSERT_EQ (sampler->getNumSounds(), 1);
    EXPECT_EQ (sampler->getAttribute (ModulatorSampler::PreloadSize), 2048.0f);
    EXPECT_EQ (sampler->getAttribute (ModulatorSampler::BufferSize), 4096.0f);

    // Streamed, not held in memory: the preload is the start of it.
    auto* mic = sampler->getSamplerSound (0)->getMicSample (0);
    ASSERT_NE (mic, nullptr);
    EXPECT_EQ (mic->getSampleLength(), HarnessSampler::length);
    EXPECT_LT (mic->getPreloadBuffer().getNumSamples(), HarnessSampler::length);

    const auto out = HarnessInstrument::renderHeldNote (*p);
    HarnessSampler::expectSource (out, "offline render");
}

TEST (SamplerHarness, AMissingMonolithSaysTheSamplesAreNotFoundAndRendersSilence)
{
    HarnessSampler::installLibrary ("Empty Library", false);
    auto p = HarnessInstrument::create();

    EXPECT_EQ (p->getCurrentOverlayState(), OverlayMessageBroadcaster::SamplesNotFound);
    auto* sampler = HarnessInstrument::samplerOf (*p);
    ASSERT_NE (sampler, nullptr);
    EXPECT_EQ (sampler->getNumSounds(), 0);

    const auto out = HarnessInstrument::renderHeldNote (*p);
    ASSERT_GT (out.getNumSamples(), HarnessSampler::length);
    EXPECT_EQ (out.getMagnitude (0, out.getNumSamples()), 0.0f);
}

} // namespace vantor::test
