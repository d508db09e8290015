#include "nodes/control/Smoothers.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace nodalis;
using namespace nodalis::smoothers;

namespace
{
// Prepared with the rate and block size, then the time.
template <typename S>
void prepare (S& s, double sampleRate, int blockSize, double ms, VoiceHandler* handler = nullptr)
{
    s.prepare ({ sampleRate, blockSize, 1, handler });
    s.setSmoothingTime (ms);
}

template <typename S>
std::vector<float> advance (S& s, int numSteps)
{
    std::vector<float> values;

    for (int i = 0; i < numSteps; ++i)
        values.push_back (s.advance());

    return values;
}

void expectValues (const std::vector<float>& actual, const std::vector<double>& expected, double tolerance = 1.0e-6)
{
    ASSERT_EQ (actual.size(), expected.size());

    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], tolerance) << "step " << i;
}

// The ramp from 0 to 1 in n steps, lagging one step, then held.
std::vector<double> rampOf (int n, int extra)
{
    std::vector<double> v;

    if (n == 0)
        v.push_back (1.0);
    else
        for (int i = 0; i <= n; ++i)
            v.push_back ((double) i / n);

    for (int i = 0; i < extra; ++i)
        v.push_back (1.0);

    return v;
}
} // namespace

//==============================================================================
TEST (ParameterSmoothers, TheLinearRampTakesItsStepCountFromTheBlockRate)
{
    struct Case
    {
        double sampleRate;
        int blockSize;
        double ms;
        bool prepared;
        int steps;
    };

    const std::vector<Case> cases {
        { 44100.0, 512, 100.0, true, 9 },  // 8.61 steps
        { 44100.0, 512, 50.0, true, 4 },   // 4.31 steps
        { 44100.0, 512, 46.4399, true, 4 }, // ramp length 4: 0, 0.25, 0.5, 0.75, 1
        { 44100.0, 512, 0.0, true, 0 },    // time 0: the target at once
        { 44100.0, 512, 100.0, false, 0 }, // before preparation
        { 48000.0, 1, 1.0, true, 48 },     // a step per frame
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sampleRate) + " Hz, " + juce::String (c.blockSize) + ", " + juce::String (c.ms) + " ms");
        linear_ramp<1> r;

        if (c.prepared)
            prepare (r, c.sampleRate, c.blockSize, c.ms);
        else
            r.setSmoothingTime (c.ms);

        EXPECT_EQ (r.getState (0).numSteps.load(), c.steps);
        r.set (1.0);
        expectValues (advance (r, c.steps + 4), rampOf (c.steps, 3));
        EXPECT_FLOAT_EQ (r.get(), 1.0f);
    }

    // Halves round to even: 2.5 steps are 2, 3.5 are 4.
    for (const auto& [ms, steps] : { std::pair { 25.0, 2 }, std::pair { 35.0, 4 } })
    {
        linear_ramp<1> r;
        prepare (r, 1000.0, 10, ms);
        EXPECT_EQ (r.getState (0).numSteps.load(), steps) << ms;
    }
}

TEST (ParameterSmoothers, TheLinearRampRestartsForAnEqualTargetAndPassesTheTargetWhenDisabled)
{
    linear_ramp<1> r;
    prepare (r, 44100.0, 512, 50.0);
    r.set (1.0);
    expectValues (advance (r, 3), { 0.0, 0.25, 0.5 });

    // The same target again: a new ramp of 4 steps from 0.75.
    r.set (1.0);
    expectValues (advance (r, 6), { 0.75, 0.8125, 0.875, 0.9375, 1.0, 1.0 });

    // A reset snaps to the target.
    r.set (0.0);
    r.advance();
    r.reset();
    expectValues (advance (r, 2), { 0.0, 0.0 });

    // Disabled: the target from both, without stepping.
    r.set (1.0);
    r.enabled = false;
    EXPECT_EQ (r.get(), 1.0f);
    expectValues (advance (r, 3), { 1.0, 1.0, 1.0 });
    r.enabled = true;
    EXPECT_EQ (r.get(), 0.0f) << "the ramp did not move while disabled";
    expectValues (advance (r, 2), { 0.0, 0.25 });
}

TEST (ParameterSmoothers, TheLowPassGlidesAndStopsWithinAThousandth)
{
    low_pass<1> lp;
    prepare (lp, 44100.0, 512, 100.0);
    ASSERT_DOUBLE_EQ (lp.blockRate.load(), 86.1328125);

    lp.set (1.0);
    const auto first = lp.advance();
    EXPECT_NEAR (first, 1.0 - 0.4822, 0.0005) << "the first step closes about 52 % of the distance";

    // It goes on until within 0.001 of the target; from then on the exact
    // target.
    float last = first;
    int steps = 1;

    for (; steps < 100 && lp.states[0].smoothing.load(); ++steps)
    {
        const auto y = lp.advance();
        EXPECT_GT (y, last);
        last = y;
    }

    EXPECT_LT (steps, 100);
    EXPECT_LT (1.0f - last, 0.001f);
    EXPECT_NE (last, 1.0f);
    EXPECT_EQ (lp.advance(), 1.0f);

    // An equal target does not restart.
    lp.set (1.0);
    EXPECT_FALSE (lp.states[0].smoothing.load());
    EXPECT_EQ (lp.advance(), 1.0f);

    // A target equal to the last output is taken without smoothing.
    lp.set (0.0);
    const auto y = lp.advance();
    lp.set ((double) y);
    EXPECT_FALSE (lp.states[0].smoothing.load());
    EXPECT_EQ (lp.advance(), y);

    // Disabled: the target, and no step.
    lp.set (1.0);
    lp.enabled = false;
    EXPECT_EQ (lp.advance(), 1.0f);
    EXPECT_EQ (lp.get(), y);
    lp.enabled = true;

    // A reset snaps to the target.
    lp.reset();
    EXPECT_EQ (lp.get(), 1.0f);
    EXPECT_EQ (lp.advance(), 1.0f);

    // Time 0: the target at the first step, and smoothing ends.
    low_pass<1> instant;
    prepare (instant, 44100.0, 512, 0.0);
    instant.set (0.7);
    EXPECT_FLOAT_EQ (instant.advance(), 0.7f);
    EXPECT_FALSE (instant.states[0].smoothing.load());
}

TEST (ParameterSmoothers, APreparationWithoutABlockRateLetsValuesJump)
{
    struct Case
    {
        double sampleRate;
        int blockSize;
    };

    for (const auto& c : { Case { 44100.0, 0 }, Case { 44100.0, -1 }, Case { 0.0, 512 }, Case { -44100.0, 512 } })
    {
        SCOPED_TRACE (juce::String (c.sampleRate) + " Hz, block " + juce::String (c.blockSize));
        linear_ramp<1> r;
        low_pass<1> lp;
        dynamic<1> d;

        // Prepared before with a valid rate, so that stale data would show.
        for (base* s : std::initializer_list<base*> { &r, &lp, &d })
        {
            prepare (*s, 44100.0, 512, 100.0);
            s->prepare ({ c.sampleRate, c.blockSize, 1, nullptr });
            s->set (0.5);
        }

        EXPECT_EQ (r.blockRate.load(), 0.0);
        EXPECT_EQ (lp.blockRate.load(), 0.0);
        EXPECT_EQ (r.getState (0).numSteps.load(), 0);
        EXPECT_EQ (r.advance(), 0.5f);
        EXPECT_EQ (lp.advance(), 0.5f);
        EXPECT_EQ (d.advance(), 0.5f);
    }
}

TEST (ParameterSmoothers, TimesAndTargetsAtTheirLimitsStillEndTheGlide)
{
    // A time too long for any ramp is the longest ramp, not none at all.
    linear_ramp<1> r;
    prepare (r, 44100.0, 1, 1.0e308);
    EXPECT_EQ (r.getState (0).numSteps.load(), 1 << 30);
    r.set (1.0);
    r.advance();
    EXPECT_LT (r.advance(), 1.0e-6f) << "a glide, not a jump";

    // Where the steps of the one-pole become smaller than the spacing of
    // floats near the target, the output stops moving short of it: the
    // glide ends there and the exact target follows.
    struct Case
    {
        double sampleRate;
        int blockSize;
        double ms;
        float from, to;
    };

    for (const auto& c : { Case { 44100.0, 512, 1000.0, 0.0f, 20000.0f }, Case { 44100.0, 1, 1000.0, 0.0f, 100.0f },
                           Case { 44100.0, 512, 1000.0, 20000.0f, 0.0f }, Case { 44100.0, 512, 100.0, 1.0f, -1.0f } })
    {
        SCOPED_TRACE (juce::String (c.ms) + " ms, block " + juce::String (c.blockSize) + " to " + juce::String (c.to));
        low_pass<1> lp;
        prepare (lp, c.sampleRate, c.blockSize, c.ms);
        lp.set (c.from);
        lp.reset();
        lp.set (c.to);

        int steps = 0;

        while (lp.states[0].smoothing.load() && steps < 1000000)
        {
            lp.advance();
            ++steps;
        }

        EXPECT_LT (steps, 1000000) << "the glide ended";
        EXPECT_EQ (lp.advance(), c.to);
        EXPECT_EQ (lp.advance(), c.to);
    }
}

TEST (ParameterSmoothers, TheDynamicSmootherChoosesByModeText)
{
    struct Case
    {
        const char* text;
        int mode;
    };

    const std::vector<Case> cases {
        { "NoSmoothing", dynamic_base::NoSmoothing },
        { "Low Pass", dynamic_base::LowPass },
        { "Linear Ramp", dynamic_base::LinearRamp },
        { "linear ramp", dynamic_base::LinearRamp },
        { "", dynamic_base::LinearRamp },
        { "Sideways", dynamic_base::LinearRamp },
        { "low pass", dynamic_base::LinearRamp },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        dynamic<1> d;
        EXPECT_EQ (d.getCurrentMode(), dynamic_base::LinearRamp) << "the ramp after construction";
        d.onModeChange ("Value", c.text);
        EXPECT_EQ (d.getCurrentMode(), c.mode);
        EXPECT_EQ (&d.current(), c.mode == 0 ? (base*) &d.none : c.mode == 2 ? (base*) &d.lowPass : (base*) &d.ramp);
    }
}

TEST (ParameterSmoothers, AModeChangeStartsTheNewSmootherAtTheLastTarget)
{
    dynamic<1> d;
    prepare (d, 44100.0, 512, 100.0);
    d.set (1.0);
    d.advance();
    d.advance();
    const auto during = d.advance();
    EXPECT_NEAR (during, 2.0 / 9.0, 1.0e-6);
    EXPECT_TRUE (d.takeValueChanged());
    EXPECT_FALSE (d.takeValueChanged()) << "the editor's poll clears it";

    for (const char* mode : { "Low Pass", "NoSmoothing", "Linear Ramp" })
    {
        SCOPED_TRACE (mode);
        d.onModeChange ("Value", mode);
        EXPECT_EQ (d.current().smoothingTimeMs.load(), 100.0) << "the new smoother takes the time";
        expectValues (advance (d, 3), { 1.0, 1.0, 1.0 });
    }

    // The new smoother glides from there at the time it took over.
    d.onModeChange ("Value", "Low Pass");
    d.set (0.0);
    EXPECT_NEAR (d.advance(), 0.4822, 0.0005);

    // Disabled: the last output, no step, no change flag.
    d.takeValueChanged();
    const auto held = d.get();
    d.enabled = false;
    d.set (0.9);
    expectValues (advance (d, 3), { held, held, held });
    EXPECT_FALSE (d.takeValueChanged());
    EXPECT_EQ (d.get(), held);
}

TEST (ParameterSmoothers, VoicesKeepTheirOwnStatesButNoSmoothingIsOneValue)
{
    VoiceHandler handler (true);

    // no<256>: one value every voice sees, whoever set it.
    no<256> n;
    n.prepare ({ 44100.0, 512, 1, &handler });
    handler.voiceIndex = 3;
    n.set (0.25);
    handler.voiceIndex = 200;
    EXPECT_EQ (n.advance(), 0.25f);
    EXPECT_EQ (n.get(), 0.25f);
    handler.voiceIndex = -1;
    n.set (0.5);
    handler.voiceIndex = 7;
    EXPECT_EQ (n.advance(), 0.5f);

    // dynamic<256>: a target set while voice 1 renders glides only there,
    // and a mode change keeps each voice's own target.
    dynamic<256> d;
    handler.voiceIndex = -1;
    prepare (d, 44100.0, 512, 50.0, &handler);
    handler.voiceIndex = 1;
    d.set (1.0);
    expectValues (advance (d, 2), { 0.0, 0.25 });
    handler.voiceIndex = 2;
    expectValues (advance (d, 2), { 0.0, 0.0 });
    d.set (0.5);
    handler.voiceIndex = -1;
    d.onModeChange ("Value", "Low Pass");

    for (const auto& [voice, target] : { std::pair { 1, 1.0f }, std::pair { 2, 0.5f }, std::pair { 3, 0.0f } })
    {
        handler.voiceIndex = voice;
        EXPECT_EQ (d.advance(), target) << "voice " << voice;
    }

    // No smoothing has one value for all voices: the latest target set
    // (voice 2's), not the one of some voice that was never played.
    handler.voiceIndex = -1;
    d.onModeChange ("Value", "NoSmoothing");

    for (const int voice : { 1, 2, 3, 255 })
    {
        handler.voiceIndex = voice;
        EXPECT_EQ (d.advance(), 0.5f) << "voice " << voice;
    }

    handler.voiceIndex = -1;
}

//==============================================================================
// One thread steps the voices of a 256-voice dynamic smoother while another
// sets targets and switches its mode: every step gives a value between the
// targets ever set, and once both stop each voice settles at its target in
// the mode last chosen.
TEST (ParameterSmoothersThreads, ModeChangesAndStepsOnTwoThreadsStayBetweenTheTargets)
{
    VoiceHandler handler (true);
    dynamic<256> d;
    prepare (d, 44100.0, 64, 5.0, &handler);

    d.set (0.25);
    d.reset();

    std::atomic<bool> stop { false };
    std::atomic<int> steps { 0 }, outside { 0 };

    std::thread audio ([&]
    {
        while (! stop.load())
        {
            for (int voice = 0; voice < 4; ++voice)
            {
                const VoiceHandler::ScopedVoiceSetter sv (handler, voice);
                const auto v = d.advance();

                if (! (v >= 0.25f && v <= 0.75f))
                    ++outside;
            }

            ++steps;
        }
    });

    const char* modes[] = { "Low Pass", "NoSmoothing", "Linear Ramp" };

    for (int k = 0; k < 100; ++k)
    {
        {
            // A parameter change from outside the rendering reaches every voice.
            const VoiceHandler::ScopedAllVoices allVoices;
            d.set (k % 2 == 0 ? 0.75 : 0.25);
        }

        d.onModeChange ("Value", modes[k % 3]);
        const auto before = steps.load();
        ASSERT_TRUE (vantor::test::waitFor ([&] { return steps.load() > before; }, 5000)) << "the stepping thread moved on";
    }

    stop = true;
    audio.join();
    EXPECT_EQ (outside.load(), 0) << "steps outside the targets";
    EXPECT_EQ (d.getCurrentMode(), dynamic_base::LowPass) << "the last mode chosen";

    for (int voice = 0; voice < 4; ++voice)
    {
        handler.voiceIndex = voice;
        EXPECT_FLOAT_EQ (d.advance(), 0.25f) << "voice " << voice;
    }
}

// A target set from the audio thread (a modulation connection rendering a
// voice) while the message thread switches the mode reaches the smoother
// that is active afterwards: the set lands at any point of the mode
// change, and the new smoother of that voice holds it once both are done.
TEST (ParameterSmoothersThreads, ATargetSetWhileTheModeChangesReachesTheNewSmoother)
{
    VoiceHandler handler (true);
    dynamic<256> d;
    prepare (d, 44100.0, 64, 5.0, &handler);

    constexpr int numRounds = 2000;
    std::atomic<int> round { 0 }, done { 0 };
    std::atomic<bool> failed { false };

    std::thread audio ([&]
    {
        const vantor::test::Deadline deadline (60000);

        for (int r = 1; r <= numRounds; ++r)
        {
            if (! vantor::test::waitFor ([&] { return round.load() >= r; }, deadline))
            {
                failed = true;
                return;
            }

            // A delay that sweeps the set across the mode change.
            volatile int spin = 0;

            for (int i = 0; i < (r * 37) % 20000; ++i)
                spin = spin + 1;

            {
                const VoiceHandler::ScopedVoiceSetter sv (handler, 0);
                d.set ((double) r);
            }

            done = r;
        }
    });

    const char* modes[] = { "Low Pass", "NoSmoothing", "Linear Ramp" };
    int lost = 0;

    for (int r = 1; r <= numRounds && ! failed.load(); ++r)
    {
        round = r;
        d.onModeChange ("Value", modes[r % 3]);
        ASSERT_TRUE (vantor::test::waitFor ([&] { return done.load() >= r; }, 10000)) << "the audio thread set round " << r;

        double target = 0.0;

        switch (d.getCurrentMode())
        {
            case dynamic_base::NoSmoothing: target = d.none.value.load(); break;
            case dynamic_base::LowPass:     target = d.lowPass.states[0].target.load(); break;
            default:                        target = d.ramp.getState (0).target.load(); break;
        }

        if (target != (double) r)
            ++lost;
    }

    audio.join();
    EXPECT_FALSE (failed.load()) << "the audio thread saw every round start";
    EXPECT_EQ (lost, 0) << "targets set during a mode change that the new smoother missed";
}
