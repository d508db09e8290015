/*
 * Turns a smoothing time and a sample rate into one filter pole, then blends each input with the
 * previous output by it. The setters publish the pole under the lock; the processing calls read it
 * without locking and carry the filter state from call to call. A rate change alone leaves the
 * pole as it was.
 */
#include "scripting/dsp/Smoother.h"

#include "ui/infrastructure/audio/FloatSanitizers.h"

#include <cmath>

namespace vantor
{

void Smoother::setSmoothingTime (float milliseconds)
{
    // Negative times and values that are no finite numbers count as 0.
    FloatSanitizers::sanitizeFloatNumber (milliseconds);
    milliseconds = juce::jmax (0.0f, milliseconds);

    const SpinLock::ScopedLockType sl (lock);

    active.store (milliseconds != 0.0f, std::memory_order_relaxed);
    smoothingTime.store (milliseconds, std::memory_order_relaxed);

    const auto rate = sampleRate.load (std::memory_order_relaxed);

    if (rate > 0.0f && milliseconds != 0.0f)
    {
        // With 10 ms at 44100 Hz the exponent is 100 * -6.2831855 / 44100 = -0.01425, so the pole
        // is about 0.986 and a step takes about 1.4 % of the input.
        const auto x = std::exp ((1000.0f / milliseconds) * -6.2831855f / rate);
        pole.store (x, std::memory_order_relaxed);
        hasCoefficients.store (true, std::memory_order_release);
    }
}

void Smoother::setSampleRate (float newSampleRate)
{
    const SpinLock::ScopedLockType sl (lock);
    sampleRate.store (newSampleRate, std::memory_order_relaxed);
}

void Smoother::getCoefficients (float& a0, float& b) const noexcept
{
    if (hasCoefficients.load (std::memory_order_acquire))
    {
        b = pole.load (std::memory_order_relaxed);
        // Derived from the pole just read, so the two weights match even if a setter stores a new
        // pole meanwhile.
        a0 = 1.0f - b;
    }
    else
    {
        a0 = 0.0f;
        b = 0.0f;
    }
}

float Smoother::smooth (float input)
{
    if (! active.load (std::memory_order_relaxed))
        return input;

    float a0, b;
    getCoefficients (a0, b);

    const auto y = input * a0 + b * previousValue.load (std::memory_order_relaxed);
    currentValue.store (y, std::memory_order_relaxed);
    previousValue.store (y, std::memory_order_relaxed);
    return y;
}

void Smoother::smoothBuffer (float* data, int numSamples)
{
    if (data == nullptr || numSamples <= 0 || ! active.load (std::memory_order_relaxed))
        return;

    float a0, b;
    getCoefficients (a0, b);

    auto y = previousValue.load (std::memory_order_relaxed);

    for (int i = 0; i < numSamples; ++i)
    {
        y = a0 * data[i] + b * y;
        data[i] = y;
    }

    // Handed on so that the next call continues the curve without a jump.
    previousValue.store (y, std::memory_order_relaxed);
    currentValue.store (y, std::memory_order_relaxed);
}

} // namespace vantor
