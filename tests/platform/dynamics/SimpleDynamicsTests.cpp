/*
 * Checks the dynamics stages against values worked out by formula: smoothing coefficients,
 * starting settings, the gain a compressor settles at, and the limiter's hold and delay. Each test
 * builds its own objects, so the tests do not depend on each other's order. Inside a test the
 * state carries over: the compressor's second loop starts from the gain reduction that the first
 * one reached.
 */
#include "platform/dynamics/SimpleDynamics.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantor::platform::dynamics
{
namespace
{

TEST (SimpleDynamics, CoefficientsFollowTimeAndRate)
{
    struct Case
    {
        double ms, rate;
    };

    // 10 ms at 48000 Hz is 480 samples, so the expected coefficient is exp (-1 / 480), about
    // 0.9979.
    for (const auto& c : { Case { 1.0, 44100.0 }, Case { 10.0, 48000.0 }, Case { 250.0, 96000.0 } })
    {
        EnvelopeTime t (c.ms, c.rate);
        EXPECT_DOUBLE_EQ (t.getCoefficient(), std::exp (-1000.0 / (c.ms * c.rate))) << c.ms;
    }

    // A time of 0 follows at once; what is no number is not taken.
    EnvelopeTime t (0.0, 44100.0);
    EXPECT_EQ (t.getCoefficient(), 0.0);
    t.setTime (std::nan (""));
    EXPECT_EQ (t.getTime(), 0.0);
    // A refused value leaves the earlier one standing, here the 44100 Hz given to the constructor.
    t.setSampleRate (-1.0);
    EXPECT_EQ (t.getSampleRate(), 44100.0);
}

TEST (SimpleDynamics, TheStagesStartAtTheirOwnValues)
{
    SimpleGate gate;
    SimpleComp comp;
    SimpleLimit limit;

    EXPECT_EQ (gate.getThreshold(), 0.0);
    EXPECT_EQ (gate.getAttack(), 1.0);
    EXPECT_EQ (gate.getRelease(), 100.0);
    EXPECT_EQ (comp.getRatio(), 1.0);
    EXPECT_EQ (comp.getAttack(), 10.0);
    EXPECT_EQ (comp.getRelease(), 100.0);
    EXPECT_EQ (limit.getAttack(), 1.0);
    EXPECT_EQ (limit.getRelease(), 10.0);
    EXPECT_EQ (limit.getHoldLength(), 44);
}

TEST (SimpleDynamics, TheCompressorSettlesAtItsDecibelLaw)
{
    SimpleComp comp;
    comp.setSampleRate (44100.0);
    comp.setThreshold (-30.0);
    comp.setRatio (0.25);

    // A key of -10 dB lies 20 dB above the threshold; a ratio of 0.25 keeps 5 dB of that, so the
    // gain must settle at -15 dB.
    const auto key = std::pow (10.0, -10.0 / 20.0);

    for (int i = 0; i < 44100; ++i)
    {
        double l = key, r = -key;
        comp.process (l, r, key);
    }

    EXPECT_NEAR (20.0 * std::log10 (comp.getAppliedGain()), -15.0, 1.0e-6);

    // Below the threshold the gain returns to 1.
    for (int i = 0; i < 44100; ++i)
    {
        // 0.001 is -60 dB, 30 dB under the threshold; one second gives the 100 ms release ten
        // times its length.
        double l = 0.001, r = 0.001;
        comp.process (l, r, 0.001);
    }

    EXPECT_NEAR (comp.getAppliedGain(), 1.0, 1.0e-3);
}

TEST (SimpleDynamics, TheLimiterHoldIsItsAttackInSamplesAtMost4095)
{
    SimpleLimit limit;

    struct Case
    {
        double ms, rate;
        int hold;
    };

    // 200 ms at 44100 Hz would be 8820 samples, so the cap of 4095 applies; 44.1 samples count as
    // 44.
    for (const auto& c : { Case { 1.0, 44100.0, 44 }, Case { 1.0, 48000.0, 48 }, Case { 0.0, 44100.0, 0 }, Case { 200.0, 44100.0, 4095 } })
    {
        limit.setSampleRate (c.rate);
        limit.setAttack (c.ms);
        EXPECT_EQ (limit.getHoldLength(), c.hold) << c.ms << " ms at " << c.rate;
    }

    // The lines give back what went in, hold-length samples later.
    limit.setSampleRate (44100.0);
    limit.setAttack (1.0);
    limit.reset();

    for (int i = 0; i < 200; ++i)
    {
        float l = (float) i, r = (float) -i;
        limit.writeAndReadDelayed (l, r);
        // After the reset the first 44 reads are silence; sample 45 then gives back the 1 written
        // at sample 1.
        EXPECT_EQ (l, i >= 44 ? (float) (i - 44) : 0.0f) << i;
        EXPECT_EQ (r, i >= 44 ? (float) (44 - i) : 0.0f) << i;
    }
}

} // namespace
} // namespace vantor::platform::dynamics
