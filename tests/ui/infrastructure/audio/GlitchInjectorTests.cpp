// The glitch injector: which damage a call does, how often each kind comes
// (from a seeded generator), and that a channel without samples is never
// written.

#include "ui/infrastructure/audio/GlitchInjector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace vantor
{
namespace
{

TEST (GlitchInjector, EachKindOfDamageComesAsOftenAsItsDraw)
{
    juce::Random random (1234);
    constexpr int numCalls = 40000;
    int filled = 0, extremeFirst = 0, infinite = 0, notANumber = 0, untouched = 0;

    for (int k = 0; k < numCalls; ++k)
    {
        std::vector<float> x (16, 0.5f);
        injectTestGlitch (x.data(), 16, random);

        int changedSamples = 0;

        for (auto v : x)
            changedSamples += v == 0.5f ? 0 : 1;

        if (changedSamples == 0)
            ++untouched;
        else if (changedSamples > 1)
        {
            ++filled;

            for (auto v : x)
                ASSERT_TRUE (std::isfinite (v) && std::abs (v) <= 3.4028235e38f);
        }
        else if (std::isnan (x[0]))
        {
            uint32_t bits;
            std::memcpy (&bits, &x[0], sizeof (bits));
            EXPECT_EQ (bits, 0x7FC00000u) << "a quiet NaN";
            ++notANumber;
        }
        else if (std::isinf (x[0]))
        {
            EXPECT_GT (x[0], 0.0f);
            ++infinite;
        }
        else
        {
            ASSERT_NE (x[0], 0.5f) << "only the first sample changes";
            ++extremeFirst;
        }
    }

    // Each kind has a chance of 0.8 % of what is left (about 320 calls each
    // here); the whole about 3.2 %.
    for (const auto n : { filled, extremeFirst, infinite, notANumber })
    {
        EXPECT_GT (n, 200);
        EXPECT_LT (n, 450);
    }

    EXPECT_NEAR (1.0 - untouched / (double) numCalls, 1.0 - std::pow (0.992, 4.0), 0.005);
}

TEST (GlitchInjector, AChannelWithoutSamplesIsNeverWritten)
{
    juce::Random random (99);
    float guard[2] = { 0.25f, 0.25f };

    for (int k = 0; k < 5000; ++k)
    {
        injectTestGlitch (guard, 0, random);
        injectTestGlitch (nullptr, 8, random);
        injectTestGlitch (guard + 1, 0);
    }

    EXPECT_EQ (guard[0], 0.25f);
    EXPECT_EQ (guard[1], 0.25f);
}

} // namespace
} // namespace vantor
