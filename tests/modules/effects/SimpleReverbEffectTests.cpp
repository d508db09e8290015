#include "modules/effects/SimpleReverbEffect.h"

#include "tests/modules/effects/MasterEffectRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace vantor::test
{
namespace
{

using ReverbRig = MasterEffectRig<SimpleReverbEffect>;

TEST (SimpleReverbEffect, TheDryLevelFollowsTheWetLevelAlone)
{
    ReverbRig rig;
    auto& r = *rig.effect;

    const float initial[] = { 0.8f, 0.6f, 0.2f, 0.8f, 0.8f, 0.1f };

    for (int i = 0; i < SimpleReverbEffect::numParameters; ++i)
        EXPECT_FLOAT_EQ (r.getAttribute (i), initial[i]) << i;

    EXPECT_EQ (r.getAttribute (6), 1.0f);

    rig.set (SimpleReverbEffect::WetLevel, 0.3f);
    EXPECT_FLOAT_EQ (r.getAttribute (SimpleReverbEffect::DryLevel), 0.7f);
    rig.set (SimpleReverbEffect::DryLevel, 0.1f);
    EXPECT_FLOAT_EQ (r.getAttribute (SimpleReverbEffect::DryLevel), 0.7f);

    rig.set (SimpleReverbEffect::RoomSize, 0.5f);
    const auto p = r.getParameters();
    EXPECT_FLOAT_EQ (p.roomSize, 0.5f);
    EXPECT_FLOAT_EQ (p.wetLevel, 0.3f);
    EXPECT_FLOAT_EQ (p.dryLevel, 0.7f);
}

TEST (SimpleReverbEffect, TheStateRestoresThroughTheSetterWithADerivedDryLevel)
{
    ReverbRig source;
    source.set (SimpleReverbEffect::WetLevel, 0.25f);
    source.set (SimpleReverbEffect::Width, 0.4f);
    auto v = source.effect->exportAsValueTree();
    v.setProperty ("DryLevel", 0.9, nullptr);

    ReverbRig target;
    target.effect->restoreFromValueTree (v);
    EXPECT_FLOAT_EQ (target.effect->getAttribute (SimpleReverbEffect::WetLevel), 0.25f);
    EXPECT_FLOAT_EQ (target.effect->getAttribute (SimpleReverbEffect::DryLevel), 0.75f);
    EXPECT_FLOAT_EQ (target.effect->getAttribute (SimpleReverbEffect::Width), 0.4f);

    // A tree without the six: zeros, and a dry level of 1.
    juce::ValueTree empty ("Processor");
    empty.setProperty ("Type", "SimpleReverb", nullptr);
    empty.setProperty ("ID", "FX", nullptr);
    target.effect->restoreFromValueTree (empty);

    for (int i = 0; i < SimpleReverbEffect::numParameters; ++i)
        EXPECT_EQ (target.effect->getAttribute (i), i == SimpleReverbEffect::DryLevel ? 1.0f : 0.0f) << i;
}

// At WetLevel 0 the dry level is 1: the reverb's dry scale of 2 times the
// effect's 0.5 returns the input, once the reverb's 10 ms gain ramp is over.
TEST (SimpleReverbEffect, NoWetLevelReturnsTheInputAfterTheGainRamp)
{
    ReverbRig rig;
    rig.set (SimpleReverbEffect::WetLevel, 0.0f);
    EXPECT_TRUE (rig.effect->hasPendingParameters());

    const auto input = noiseSignal (2, 8192);
    const auto out = rig.render (input);
    EXPECT_FALSE (rig.effect->hasPendingParameters());

    const auto ramp = (int) (0.01 * ReverbRig::rate);

    for (int c = 0; c < 2; ++c)
        for (int i = ramp + 1; i < input.getNumSamples(); ++i)
            ASSERT_NEAR (out.getSample (c, i), input.getSample (c, i), 1.0e-5f) << c << ", " << i;
}

TEST (SimpleReverbEffect, AWetLevelLeavesATailAndASoftBypassEndsIt)
{
    ReverbRig rig;
    rig.set (SimpleReverbEffect::WetLevel, 0.3f);

    juce::AudioSampleBuffer silence (2, 16384);
    silence.clear();

    rig.render (noiseSignal (2, 8192));
    const auto tail = rig.render (silence);
    EXPECT_GT (tail.getMagnitude (0, 4096, 4096), 1.0e-3f);
    EXPECT_GT (tail.getMagnitude (1, 4096, 4096), 1.0e-3f);

    rig.render (noiseSignal (2, 8192));
    rig.effect->setBypassed (true, dispatch::dontSendNotification);

    for (int i = 0; i < 50 && ! rig.effect->isSoftBypassed(); ++i)
        rig.render (noiseSignal (2, ReverbRig::blockSize));

    ASSERT_TRUE (rig.effect->isSoftBypassed());

    // Switched on again: no old tail.
    rig.effect->setSoftBypass (false, false);
    const auto after = rig.render (silence);
    EXPECT_EQ (after.getMagnitude (0, 0, after.getNumSamples()), 0.0f);
    EXPECT_EQ (after.getMagnitude (1, 0, after.getNumSamples()), 0.0f);
}

// Stored values beyond the reverb's range (a damaged or hand-edited
// preset): they are held at the edge of the range, where the reverb's
// feedback stays below 1: the output stays finite.
TEST (SimpleReverbEffect, ValuesBeyondTheRangePlayAtItsEdgeAndStayFinite)
{
    struct Case { int index; float value; };

    for (const auto& c : { Case { SimpleReverbEffect::RoomSize, 10.0f }, Case { SimpleReverbEffect::RoomSize, -20.0f },
                           Case { SimpleReverbEffect::Damping, 8.0f }, Case { SimpleReverbEffect::Damping, -8.0f } })
    {
        ReverbRig rig;
        auto v = rig.effect->exportAsValueTree();
        v.setProperty ("WetLevel", 0.5, nullptr);
        v.setProperty (c.index == SimpleReverbEffect::RoomSize ? "RoomSize" : "Damping", (double) c.value, nullptr);
        rig.effect->restoreFromValueTree (v);
        EXPECT_EQ (rig.effect->getAttribute (c.index), c.value > 0.0f ? 1.0f : 0.0f);

        const auto p = rig.effect->getParameters();
        EXPECT_EQ (c.index == SimpleReverbEffect::RoomSize ? p.roomSize : p.damping, c.value > 0.0f ? 1.0f : 0.0f);

        auto input = noiseSignal (2, 4096);
        float peak = 0.0f;

        for (int block = 0; block < 60; ++block)
        {
            const auto out = rig.render (input);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < out.getNumSamples(); ++i)
                    ASSERT_TRUE (std::isfinite (out.getSample (ch, i))) << c.index << " " << c.value << ", block " << block;

            peak = juce::jmax (peak, out.getMagnitude (0, out.getNumSamples()));
        }

        EXPECT_LT (peak, 100.0f) << c.index << " " << c.value;
    }
}

// The view a master effect gets when one channel alone is routed to it.
TEST (SimpleReverbEffect, AOneChannelBlockRunsAsMono)
{
    ReverbRig rig;
    rig.set (SimpleReverbEffect::WetLevel, 0.3f);

    auto block = noiseSignal (1, 2048);
    rig.effect->applyEffect (block, 0, block.getNumSamples());
    EXPECT_EQ (block.getNumChannels(), 1);
    EXPECT_GT (block.getMagnitude (0, 0, 2048), 0.0f);
}

// Parameter changes from another thread while the audio thread renders:
// the reverb only ever takes them on the rendering thread.
TEST (SimpleReverbEffectThreads, ChangesFromAnotherThreadReachTheReverbAtTheNextBlock)
{
    ReverbRig rig;
    std::atomic<bool> done { false };

    std::thread setter ([&]
    {
        for (int i = 0; i < 2000 && ! done.load(); ++i)
        {
            rig.set (i % 2 == 0 ? SimpleReverbEffect::RoomSize : SimpleReverbEffect::WetLevel, (float) (i % 10) * 0.1f);

            if (i % 64 == 0)
                std::this_thread::yield();
        }
    });

    auto input = noiseSignal (2, ReverbRig::blockSize);

    for (int i = 0; i < 200; ++i)
        rig.render (input);

    done = true;
    setter.join();

    rig.set (SimpleReverbEffect::WetLevel, 0.0f);
    const auto in = noiseSignal (2, 8192, 7);
    const auto out = rig.render (in);
    EXPECT_FALSE (rig.effect->hasPendingParameters());

    for (int i = 1000; i < 8192; i += 97)
        EXPECT_NEAR (out.getSample (0, i), in.getSample (0, i), 1.0e-5f) << i;
}

} // namespace
} // namespace vantor::test
