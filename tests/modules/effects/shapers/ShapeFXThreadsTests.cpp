// An "Oversampling" factor set on an audio thread: the shape effect keeps
// shaping with the oversampler it has and the message thread builds the new
// one at its next tick.

#include "modules/effects/shapers/ShapeFX.h"

#include "frontend/threads/KillStateHandler.h"
#include "tests/modules/effects/MasterEffectRig.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace vantor::test
{
namespace
{

TEST (ShapeFXThreads, AnOversamplingFactorSetOnTheAudioThreadIsBuiltOnTheMessageThread)
{
    MasterEffectRig<ShapeFX> rig;
    const auto builds = rig.effect->getNumOversamplerBuilds();

    std::thread audio ([&]
    {
        rig.mc.getKillStateHandler().registerAudioThread();
        rig.set (ShapeFX::Oversampling, 8.0f);
    });
    audio.join();

    EXPECT_EQ (rig.effect->getAttribute (ShapeFX::Oversampling), 8.0f);
    EXPECT_EQ (rig.effect->getNumOversamplerBuilds(), builds);
    EXPECT_EQ (rig.effect->getOversamplerLatency(), 0);

    EXPECT_TRUE (pumpUntil ([&] { return rig.effect->getNumOversamplerBuilds() == builds + 1; }, 10000))
        << "the message thread built no oversampler";
    EXPECT_GT (rig.effect->getOversamplerLatency(), 0);
}

} // namespace
} // namespace vantor::test
