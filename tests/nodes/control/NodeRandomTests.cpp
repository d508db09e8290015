// node_random: the generator the random, timer and midi nodes keep for
// themselves.

#include "nodes/control/NodeRandom.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

using nodalis::control::node_random;

TEST (NodeRandom, GeneratorsMadeTogetherStartApartAndAKnownSeedFollowsJuceRandom)
{
    // Made within one tick of the clock: each still has its own sequence.
    std::array<node_random, 32> generators;
    std::set<double> first;

    for (auto& g : generators)
        first.insert (g.next());

    EXPECT_EQ (first.size(), generators.size()) << "generators made together share a seed";

    // The sequence of juce::Random from the same seed.
    for (const int64_t seed : { (int64_t) 1, (int64_t) 12345, (int64_t) 0xffffffffffffLL })
    {
        node_random g (seed);
        juce::Random r (seed);

        for (int i = 0; i < 64; ++i)
        {
            const auto v = g.next();
            ASSERT_EQ (v, r.nextDouble()) << "seed " << seed << ", step " << i;
            ASSERT_GE (v, 0.0);
            ASSERT_LT (v, 1.0);
        }
    }
}
