#include "modules/modulators/AhdsrEnvelope.h"
#include "tests/core/tree/TreeTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

namespace vantor::test
{
namespace
{

// Attributes set on another thread while voices run: the shared envelope
// values are read whole (the ThreadSanitizer build checks the accesses) and
// every step stays within the levels. A voice takes its decay and release
// coefficient with the base that belongs to it, so a stage approaches its
// own target whatever changes under it; the approach aims a target ratio
// (at most 1e-4) beyond the level, so a decay towards a sustain level just
// above silence may end a hair below 0. A coefficient taken with the base of
// another time aims far past the levels (thousands of times the sustain
// level, or far below 0).
TEST (AhdsrEnvelopeThreads, AttributesChangeWhileVoicesRun)
{
    TreeTestController mc;
    auto env = std::make_unique<AhdsrEnvelope> (&mc, "env", 4, Modulation::GainMode);
    env->prepareToPlay (44100.0, 512);

    std::atomic<bool> done { false };

    std::thread setter ([&]
    {
        const float values[] = { 0.0f, 1.0f, 5.0f, 200.0f, 3000.0f };
        int round = 0;

        while (! done.load())
        {
            const auto v = values[round % 5];
            env->setInternalAttribute (AhdsrEnvelope::Attack, v);
            env->setInternalAttribute (AhdsrEnvelope::Hold, v);
            env->setInternalAttribute (AhdsrEnvelope::Decay, v);
            env->setInternalAttribute (AhdsrEnvelope::Release, v);
            env->setInternalAttribute (AhdsrEnvelope::Sustain, -(float) (round % 100));
            env->setInternalAttribute (AhdsrEnvelope::AttackLevel, -(float) (round % 50));
            env->setInternalAttribute (AhdsrEnvelope::AttackCurve, (float) (round % 11) / 10.0f);
            env->setInternalAttribute (AhdsrEnvelope::DecayCurve, (float) (round % 7) / 6.0f);
            ++round;
        }
    });

    constexpr float maxTargetRatio = 1e-4f;
    int stepsOutside = 0;
    float lowest = 0.0f, highest = 0.0f;

    for (int note = 0; note < 300; ++note)
    {
        const int voice = note % 4;
        env->startVoice (voice);
        env->handleVantorEvent (VantorEvent (VantorEvent::Type::NoteOn, (std::uint8_t) (60 + voice), 100, 1));

        for (int step = 0; step < 400; ++step)
        {
            float destination = 1.0f, scratch = 0.0f;

            if (step == 200)
                env->stopVoice (voice);

            env->render (voice, &destination, &scratch, 0, 1);
            if (! (std::isfinite (scratch) && scratch >= -maxTargetRatio && scratch <= 1.0f))
            {
                ++stepsOutside;
                lowest = juce::jmin (lowest, scratch);
                highest = juce::jmax (highest, scratch);
            }
        }

        env->reset (voice);
    }

    done = true;
    setter.join();

    EXPECT_EQ (stepsOutside, 0) << "lowest " << lowest << ", highest " << highest;
}

// Only the decay and release times change, between the shortest and the
// longest, while voices start: the pair each voice takes is the one the
// setter made (the base is the coefficient's), and the output holds to the
// levels: the decay from the attack level towards the sustain level, the
// release from there towards 0.
TEST (AhdsrEnvelopeThreads, DecayAndReleasePairsStayMatched)
{
    TreeTestController mc;
    auto env = std::make_unique<AhdsrEnvelope> (&mc, "env", 4, Modulation::GainMode);
    env->prepareToPlay (44100.0, 512);
    env->setInternalAttribute (AhdsrEnvelope::Attack, 0.0f);
    env->setInternalAttribute (AhdsrEnvelope::Hold, 0.0f);
    env->setInternalAttribute (AhdsrEnvelope::Sustain, -6.0f);
    env->setInternalAttribute (AhdsrEnvelope::DecayCurve, 0.5f);

    const float sustain = env->sustainLevel.load();
    const float ratio = env->targetRatio.load();
    std::atomic<bool> done { false };

    std::thread setter ([&]
    {
        for (int round = 0; ! done.load(); ++round)
        {
            const auto v = (round % 2) == 0 ? 1.0f : 30000.0f;
            env->setInternalAttribute (AhdsrEnvelope::Decay, v);
            env->setInternalAttribute (AhdsrEnvelope::Release, 31001.0f - v);
        }
    });

    int mismatchedPairs = 0, stepsOutside = 0;

    for (int note = 0; note < 20000; ++note)
    {
        const int voice = note % 4;
        env->startVoice (voice);

        const auto& s = *env->getState (voice);
        const auto decayBase = (sustain - ratio) * (1.0f - s.decayMult);
        const auto releaseBase = (1.0f - s.releaseMult) * -ratio;

        if (std::abs (s.decayAdd - decayBase) > 1e-6f * std::abs (decayBase)
            || std::abs (s.releaseAdd - releaseBase) > 1e-6f * std::abs (releaseBase))
            ++mismatchedPairs;

        for (int step = 0; step < 16; ++step)
        {
            float destination = 1.0f, scratch = 0.0f;

            if (step == 8)
                env->stopVoice (voice);

            env->render (voice, &destination, &scratch, 0, 1);

            const auto low = step < 8 ? sustain - ratio : -ratio;
            stepsOutside += (scratch >= low && scratch <= 1.0f) ? 0 : 1;
        }

        env->reset (voice);
    }

    done = true;
    setter.join();

    EXPECT_EQ (mismatchedPairs, 0);
    EXPECT_EQ (stepsOutside, 0);
}

} // namespace
} // namespace vantor::test
