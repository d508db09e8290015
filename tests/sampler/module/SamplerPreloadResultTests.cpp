#include "tests/sampler/module/SamplerTestSupport.h"

#include "frontend/threads/SampleManager.h"
#include "tests/sampler/streaming/StreamingTestSupport.h"

namespace vantor::test
{

struct SamplerPreloadResult : public SamplerFixture
{
    int preloadOf (int sound) const
    {
        return sampler->getSamplerSound (sound)->getMicSample (0)->getPreloadBuffer().getNumSamples();
    }
};

TEST_F (SamplerPreloadResult, StreamingBuffersAre16BitForMonolithsAndFloatForFiles)
{
    const auto voices = (juce::int64) sampler->getNumVoices();
    const auto samples = mc.getSampleManager().getProjectHandler().getSubDirectory (FileHandlerBase::Samples);
    ASSERT_TRUE (samples.createDirectory());
    const auto set = writeMonolithSet (samples, "Mono", { makeMonolithSample (1, 2, 20000, 3) }, 0);
    pool().addMonolith (set.map, set.files);

    struct Case
    {
        const char* name;
        bool monolith;
        juce::int64 bytesPerFrame;
    };

    // Two buffers of two channels per voice: 2 bytes a value for a
    // monolith, 4 for files.
    // In turns, so that each map's type follows another's (the voices are
    // told a type only when it changes).
    for (const auto& c : { Case { "file map", false, 16 }, Case { "monolith map", true, 8 }, Case { "monolith map again", true, 8 },
                           Case { "file map after a monolith", false, 16 } })
    {
        SCOPED_TRACE (c.name);
        sampler->getSampleMap()->load (c.monolith ? set.map.createCopy() : mapOf ({ sampleTree (path ("long.wav"), 0, 60) }));
        ASSERT_EQ (sampler->getNumSounds(), 1);
        EXPECT_EQ (sampler->getSamplerSound (0)->getMicSample (0)->isMonolithic(), c.monolith);

        const auto preloadBytes = sampler->getSamplerSound (0)->getMicSample (0)->getMemoryUsage();
        EXPECT_EQ (sampler->getMemoryUsage(), c.bytesPerFrame * 4096 * voices + preloadBytes);
        EXPECT_EQ (sampler->getTemporaryVoiceBuffer().isFloatingPoint(), ! c.monolith);
    }
}

} // namespace vantor::test
