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
// values are read whole (the ThreadSanitizer build checks the accesses). The
// values of the steps are not checked here: a change in the middle of a
// stage may give one step outside the stage's range.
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

    int steps = 0;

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
            juce::ignoreUnused (scratch);
            ++steps;
        }

        env->reset (voice);
    }

    done = true;
    setter.join();

    EXPECT_EQ (steps, 300 * 400);
}

} // namespace
} // namespace vantor::test
