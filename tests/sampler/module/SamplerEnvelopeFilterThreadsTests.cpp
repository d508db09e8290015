#include "tests/sampler/module/SamplerTestSupport.h"

#include "frontend/threads/SampleManager.h"

#include <gtest/gtest.h>

#include <thread>

namespace vantor::test
{

struct SamplerEnvelopeBankThreads : public SamplerFixture
{
};

// The message thread (prepareToPlay) and the loading thread (a sound that
// gets a low-pass curve) both replace the envelope bank.
TEST_F (SamplerEnvelopeBankThreads, BanksReplacedFromTwoThreadsLeaveOne)
{
    sampler->prepareToPlay (44100.0, 512);
    sampler->getSampleMap()->load (mapOf ({ sampleTree (path ("long.wav"), 0, 127) }));
    SampleLookupTable shape;
    shape.setTablePoint (0, 0.0f, 0.5f, 0.5f);
    shape.setTablePoint (1, 1.0f, 0.5f, 0.5f);
    sampler->getSamplerSound (0)->setSampleProperty ("LowPassTable", shape.toBase64String(), false);

    std::thread loading ([this]
    {
        for (int i = 0; i < 50; ++i)
            sampler->createEnvelopeFilter();
    });

    for (int i = 0; i < 50; ++i)
    {
        sampler->prepareToPlay (44100.0, 256 + 64 * (i % 2));
        EXPECT_NE (sampler->getEnvelopeFilter(), nullptr);
    }

    loading.join();
    sampler->createEnvelopeFilter();
    EXPECT_EQ (sampler->getNumKeptEnvelopeFilters(), 1);
}

// Restores on two threads whose deferrals overlap in every order end with
// preloading no longer deferred.
TEST_F (SamplerEnvelopeBankThreads, OverlappingPreloadDeferralsEndTheDeferral)
{
    auto& manager = mc.getSampleManager();

    auto restores = [&manager]
    {
        for (int i = 0; i < 200; ++i)
            const MainController::SampleManager::ScopedPreloadDeferral defer (manager);
    };

    std::thread other (restores);
    restores();
    other.join();

    EXPECT_FALSE (manager.isPreloadingDeferred());
}

} // namespace vantor::test
