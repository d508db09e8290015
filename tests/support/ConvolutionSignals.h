#pragma once

// Test signals for the convolvers: a decaying noise impulse, as a room's, and
// an input of dense noise for its first 3000 samples and sparse clicks of
// random height after them (every partition and block boundary is
// exercised, while a direct convolution of long impulses stays affordable).

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace vantor::test
{

inline std::vector<float> makeDecayingImpulse (int length, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    std::vector<float> h ((size_t) std::max (0, length));

    for (int i = 0; i < length; ++i)
        h[(size_t) i] = u (rng) * std::exp (-3.0f * (float) i / (float) length);

    if (length > 0)
        h[0] = 1.0f;

    return h;
}

inline std::vector<float> makeNoiseAndClicks (int length, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    std::uniform_int_distribution<int> gap (1, 97);
    std::vector<float> x ((size_t) std::max (0, length), 0.0f);

    for (int i = 0; i < std::min (3000, length); ++i)
        x[(size_t) i] = u (rng);

    for (int i = 3000; i < length; i += gap (rng))
        x[(size_t) i] = u (rng);

    return x;
}

} // namespace vantor::test
