#include "tests/sampler/module/SamplerTestSupport.h"

#include "frontend/threads/SampleManager.h"

namespace vantor::test
{

struct SamplerPreloadDeferral : public SamplerFixture
{
    int preloadOf (ModulatorSampler& s) const
    {
        return s.getSamplerSound (0)->getMicSample (0)->getPreloadBuffer().getNumSamples();
    }

    // The fixture's sampler, added to the tree and holding one sound.
    ModulatorSampler* addSamplerWithOneSound()
    {
        mc.getRoot().getHandler()->add (sampler.release(), nullptr);
        auto* s = dynamic_cast<ModulatorSampler*> (mc.getRoot().getHandler()->getProcessor (0));

        if (s != nullptr)
            s->getSampleMap()->load (mapOf ({ sampleTree (path ("long.wav"), 0, 60) }));

        return s;
    }
};

TEST_F (SamplerPreloadDeferral, NestedRestoresPreloadOnceWhenTheOutermostEnds)
{
    auto* s = addSamplerWithOneSound();
    ASSERT_NE (s, nullptr);
    auto& manager = mc.getSampleManager();

    {
        const MainController::SampleManager::ScopedPreloadDeferral outer (manager);

        {
            const MainController::SampleManager::ScopedPreloadDeferral inner (manager);
            s->setAttribute (ModulatorSampler::PreloadSize, 4000.0f, dispatch::dontSendNotification);
        }

        // The inner restore ended inside another: still deferred.
        EXPECT_TRUE (manager.isPreloadingDeferred());
        EXPECT_TRUE (s->isPreloadPending());
        EXPECT_EQ (preloadOf (*s), 8192);

        s->setAttribute (ModulatorSampler::PreloadSize, 5000.0f, dispatch::dontSendNotification);
    }

    EXPECT_FALSE (manager.isPreloadingDeferred());
    EXPECT_FALSE (s->isPreloadPending());
    EXPECT_EQ (preloadOf (*s), 5000);
}

TEST_F (SamplerPreloadDeferral, OverlappingRestoresOnTwoThreadsDeferUntilTheLastEnds)
{
    // A preset load and a host restore on two threads may end in any order:
    // the one that began first can end while the other still restores.
    auto* s = addSamplerWithOneSound();
    ASSERT_NE (s, nullptr);
    auto& manager = mc.getSampleManager();

    auto first = std::make_unique<MainController::SampleManager::ScopedPreloadDeferral> (manager);
    auto second = std::make_unique<MainController::SampleManager::ScopedPreloadDeferral> (manager);
    s->setAttribute (ModulatorSampler::PreloadSize, 4000.0f, dispatch::dontSendNotification);

    first.reset();
    EXPECT_TRUE (manager.isPreloadingDeferred());
    EXPECT_TRUE (s->isPreloadPending());
    EXPECT_EQ (preloadOf (*s), 8192);

    second.reset();
    EXPECT_FALSE (manager.isPreloadingDeferred());
    EXPECT_FALSE (s->isPreloadPending());
    EXPECT_EQ (preloadOf (*s), 4000);
}

} // namespace vantor::test
