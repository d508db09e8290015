/*
 * Checks how a sampler's preload size combines with the slow-disk multiplier, in the size it
 * reports and in the buffer it fills. Two tests set the multiplier directly; the last goes through
 * the sample manager's disk mode.
 */
#include "tests/frontend/threads/EngineThreadsSupport.h"
#include "tests/sampler/module/SamplerTestSupport.h"

namespace vantor::test
{

//==============================================================================
// The preload size that the slow-disk multiplier scales.

struct SamplerPreloadSize : public SamplerFixture
{
    // Needs a loaded map, as it reads the first sound's buffer. Preloading comes last so that the
    // buffer reflects both new values.
    int preloadAfter (float preloadSize, int multiplier)
    {
        EXPECT_TRUE (callOnSampleLoadingThread (mc, [&] { sampler->setAttribute (ModulatorSampler::PreloadSize, preloadSize, dispatch::dontSendNotification); }));
        sampler->setPreloadMultiplier (multiplier);
        EXPECT_TRUE (sampler->preloadAllSounds());
        return sampler->getSamplerSound (0)->getMicSample (0)->getPreloadBuffer().getNumSamples();
    }
};

TEST_F (SamplerPreloadSize, TheWholeSampleStaysWholeInTheSlowDiskMode)
{
    sampler->getSampleMap()->load (mapOf ({ sampleTree (path ("long.wav"), 0, 60) }));

    // -1 asks for the whole sample, whatever the multiplier.
    const struct { float size; int multiplier; int expected; } cases[] = {
        { 8192.0f, 2, 16384 },
        { -1.0f, 1, 40000 },
        { -1.0f, 2, 40000 },
        { 8192.0f, 2, 16384 },
    };

    // The last case repeats the first, to cover going back from the whole sample to a scaled size.
    for (const auto& c : cases)
    {
        EXPECT_EQ (preloadAfter (c.size, c.multiplier), c.expected) << "size " << c.size << " x " << c.multiplier;
        // The -1 is reported unscaled: doubled, it would become -2.
        EXPECT_EQ (sampler->getPreloadSize(), c.size < 0.0f ? -1 : (int) c.size * c.multiplier);
    }
}

TEST_F (SamplerPreloadSize, AStoredSizeNearTheIntRangeDoesNotWrapWhenDoubled)
{
    // No map: nothing is preloaded at this size.
    ASSERT_TRUE (callOnSampleLoadingThread (mc, [&] { sampler->setAttribute (ModulatorSampler::PreloadSize, 2.0e9f, dispatch::dontSendNotification); }));
    // 2.0e9 fits in an int but its double, 4.0e9, exceeds 2147483647, so the maximum is expected.
    sampler->setPreloadMultiplier (2);
    EXPECT_EQ (sampler->getPreloadSize(), std::numeric_limits<int>::max());
}

TEST_F (SamplerPreloadSize, ADiskModeOtherThanSlowLeavesTheMultiplierAtOne)
{
    // The stored setting may hold any number: only the slow mode doubles.
    mc.getRoot().getHandler()->add (sampler.release(), nullptr);
    // release() emptied the fixture's pointer, so the test continues with the tree's processor.
    auto* s = dynamic_cast<ModulatorSampler*> (mc.getRoot().getHandler()->getProcessor (0));
    ASSERT_NE (s, nullptr);

    auto& manager = mc.getSampleManager();
    manager.setDiskMode (1);
    // Starting from 2 makes the first 1 below a real change.
    EXPECT_EQ (s->getPreloadMultiplier(), 2);

    for (const auto mode : { 7, -3, std::numeric_limits<int>::max() })
    {
        manager.setDiskMode (mode);
        EXPECT_EQ (s->getPreloadMultiplier(), 1) << "disk mode " << mode;
    }
}

} // namespace vantor::test
