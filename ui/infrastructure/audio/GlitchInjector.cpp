#include "ui/infrastructure/audio/GlitchInjector.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace vantor
{

namespace
{

constexpr float threshold = 0.992f;

float extremeValue (juce::Random& r) noexcept
{
    return (2.0f * r.nextFloat() - 1.0f) * std::numeric_limits<float>::max();
}

float quietNaN() noexcept
{
    const uint32_t bits = 0x7FC00000u;
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

} // namespace

void injectTestGlitch (float* samples, int numSamples) noexcept
{
    juce::Random r;
    r.setSeedRandomly();
    injectTestGlitch (samples, numSamples, r);
}

void injectTestGlitch (float* samples, int numSamples, juce::Random& random) noexcept
{
    const auto a = random.nextFloat();
    const auto b = random.nextFloat();
    const auto c = random.nextFloat();
    const auto d = random.nextFloat();

    if (samples == nullptr || numSamples <= 0)
        return;

    if (a > threshold)
    {
        for (int i = 0; i < numSamples; ++i)
            samples[i] = extremeValue (random);
    }
    else if (b > threshold)
        samples[0] = extremeValue (random);
    else if (c > threshold)
        samples[0] = std::numeric_limits<float>::infinity();
    else if (d > threshold)
        samples[0] = quietNaN();
}

} // namespace vantor
