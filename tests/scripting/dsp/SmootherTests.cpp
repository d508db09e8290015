/*
 * Pins down a one-pole smoother whose step gives (1 - x) * input + x * previous output, with x =
 * exp (-2 pi * (1000 / ms) / rate). The tests set a rate and a time, feed constant or alternating
 * input and compare the output with that formula, with a second instance or with the untouched
 * input. Order matters throughout: the coefficients follow from setting the time, so the rate has
 * to be in place first.
 */
#include "scripting/dsp/Smoother.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace vantor
{
namespace
{

// Sets the rate before the time, because setting the time computes the coefficients from the rate
// then in force. The reverse order would leave a new smoother putting out zeros.
Smoother& prepared (Smoother& s, float sampleRate, float ms)
{
    s.setSampleRate (sampleRate);
    s.setSmoothingTime (ms);
    return s;
}

TEST (Smoother, HundredMillisecondsAt44100ReachesOneMinusInverseEAfterAbout702Samples)
{
    Smoother s;
    prepared (s, 44100.0f, 100.0f);

    // First step from 0 with input 1 is a0 = 1 - x.
    const auto x = std::exp (-2.0 * 3.14159265358979 * 10.0 / 44100.0);
    EXPECT_NEAR (x, 0.998576, 1.0e-6);
    EXPECT_NEAR (s.smooth (1.0f), 1.0 - x, 1.0e-6);

    // Counts from 1 because the check above already took the first step. After n steps the output
    // is 1 - x^n, which passes 1 - 1/e at n = 44100 / (2 pi * 10), about 701.9. The limit of 10000
    // ends the loop if the output never gets there.
    int n = 1;
    while (s.getCurrentValue() < 1.0f - 1.0f / 2.7182818f && n < 10000)
    {
        s.smooth (1.0f);
        ++n;
    }

    EXPECT_NEAR (n, 702, 2);
}

TEST (Smoother, BufferAndSingleStepsAgree)
{
    Smoother a, b;
    prepared (a, 48000.0f, 20.0f);
    prepared (b, 48000.0f, 20.0f);

    std::vector<float> buffer (37);
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = (i % 5 == 0) ? 1.0f : -0.25f;

    auto expected = buffer;
    for (auto& v : expected)
        v = a.smooth (v);

    b.smoothBuffer (buffer.data(), (int) buffer.size());

    for (size_t i = 0; i < buffer.size(); ++i)
        EXPECT_FLOAT_EQ (buffer[i], expected[i]) << i;

    EXPECT_FLOAT_EQ (b.getCurrentValue(), expected.back());
}

TEST (Smoother, TimesThatSwitchSmoothingOff)
{
    // 0, negative and NaN times all pass the input through; the negative and
    // NaN cases would otherwise give a pole above 1 or NaN coefficients.
    for (auto ms : { 0.0f, -50.0f, std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity() })
    {
        Smoother s;
        prepared (s, 44100.0f, ms);

        EXPECT_FALSE (s.isActive()) << ms;
        EXPECT_EQ (s.getSmoothingTime(), 0.0f) << ms;

        for (auto in : { 0.3f, -1.0f, 2.0f })
            EXPECT_EQ (s.smooth (in), in) << ms;

        float data[] = { 0.5f, 0.25f, -0.75f };
        s.smoothBuffer (data, 3);
        EXPECT_EQ (data[0], 0.5f);
        EXPECT_EQ (data[2], -0.75f);
    }
}

TEST (Smoother, SwitchingOffAgainPassesThrough)
{
    Smoother s;
    prepared (s, 44100.0f, 10.0f);
    EXPECT_LT (s.smooth (1.0f), 1.0f);

    s.setSmoothingTime (0.0f);
    EXPECT_EQ (s.smooth (1.0f), 1.0f);
}

TEST (Smoother, OutputsZeroUntilASampleRateAndTimeAreSet)
{
    Smoother s;
    s.setSmoothingTime (100.0f);
    EXPECT_TRUE (s.isActive());
    EXPECT_EQ (s.smooth (1.0f), 0.0f);

    float data[] = { 1.0f, 1.0f };
    s.smoothBuffer (data, 2);
    EXPECT_EQ (data[0], 0.0f);
    EXPECT_EQ (data[1], 0.0f);

    // The rate alone does not compute coefficients; setting the time again does.
    s.setSampleRate (44100.0f);
    EXPECT_EQ (s.smooth (1.0f), 0.0f);
    s.setSmoothingTime (100.0f);
    EXPECT_GT (s.smooth (1.0f), 0.0f);
}

TEST (Smoother, NewRateNeedsTheTimeAgain)
{
    Smoother a, b;
    prepared (a, 44100.0f, 10.0f);
    prepared (b, 44100.0f, 10.0f);

    b.setSampleRate (1000.0f); // old coefficients stay in force
    EXPECT_FLOAT_EQ (a.smooth (1.0f), b.smooth (1.0f));

    b.setSmoothingTime (10.0f);
    // The comparison above moved b's state off 0, so it is put back: only from 0 is the next
    // output for input 1 exactly 1 - x.
    b.setPreviousValue (0.0f);
    EXPECT_NEAR (b.smooth (1.0f), 1.0 - std::exp (-2.0 * 3.14159265358979 * 100.0 / 1000.0), 1.0e-5);
}

TEST (Smoother, PresetPreviousValueStartsTheGlideThere)
{
    Smoother s;
    prepared (s, 44100.0f, 100.0f);
    s.setPreviousValue (1.0f);

    const auto first = s.smooth (0.0f);
    EXPECT_NEAR (first, 0.998576f, 1.0e-5f);
    EXPECT_LT (s.smooth (0.0f), first);
}

} // namespace
} // namespace vantor
