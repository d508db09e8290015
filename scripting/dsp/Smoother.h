#pragma once

// Smoother: a one-pole low-pass for control values and signals, embedded by
// value in its owners (modulators, effects, script DSP modules). The time
// constant is given in milliseconds: the corner frequency is 1000 / ms Hz,
// the pole x = exp (-2 pi f / sampleRate), and one step is
//
//   y = (1 - x) * input + x * y[n-1]
//
// A time of 0 switches the smoother off: smooth() passes its input through
// and smoothBuffer() leaves the buffer alone. A negative time, or one that
// is no finite number, counts as 0 (it would otherwise give a pole above 1,
// or NaN coefficients, and an output that runs away).
//
// The owner sets the sample rate when it is prepared and then sets the
// smoothing time again; the coefficients are computed only by
// setSmoothingTime while a positive sample rate is known. Until then an
// active smoother has no coefficients and outputs 0.
//
// Threads: setSmoothingTime and setSampleRate from any thread (the owner's
// parameter setters and prepare step; the two setters meet under the
// smoother's spin lock); smooth() and smoothBuffer() on the owner's
// processing thread take no lock: they read the switch and the
// coefficients as atomic words (the pole is published after it is
// written), as do the display getters. Nothing allocates.

#include "ui/infrastructure/lockfree/SpinLock.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace vantor
{

class Smoother
{
public:
    Smoother() = default;

    // Stores the time (see above for times below 0), switches the smoother
    // on for a time other than 0 and, with a positive sample rate, computes
    // the coefficients.
    void setSmoothingTime (float milliseconds);

    // Stores the rate; the coefficients follow at the next setSmoothingTime.
    void setSampleRate (float newSampleRate);

    // One filter step (the input unchanged while off).
    float smooth (float input);

    // Filters the samples in place (nothing while off).
    void smoothBuffer (float* data, int numSamples);

    // Presets the filter state: the next step glides from this value.
    void setPreviousValue (float value) noexcept { previousValue.store (value, std::memory_order_relaxed); }

    // Sets the output and the filter state at once (the next step glides
    // from this value).
    void snapTo (float value) noexcept
    {
        currentValue.store (value, std::memory_order_relaxed);
        previousValue.store (value, std::memory_order_relaxed);
    }

    float getSmoothingTime() const noexcept { return smoothingTime.load (std::memory_order_relaxed); }
    float getSampleRate() const noexcept { return sampleRate.load (std::memory_order_relaxed); }
    bool isActive() const noexcept { return active.load (std::memory_order_relaxed); }

    // The last output.
    float getCurrentValue() const noexcept { return currentValue.load (std::memory_order_relaxed); }

    // The filter state: the value the next step glides from.
    float getPreviousValue() const noexcept { return previousValue.load (std::memory_order_relaxed); }

private:
    // The input and feedback coefficients: (1 - x, x), or (0, 0) until the
    // first computation.
    void getCoefficients (float& a0, float& b) const noexcept;

    SpinLock lock;
    std::atomic<bool> active { false };
    std::atomic<float> sampleRate { -1.0f };
    std::atomic<float> smoothingTime { 0.0f };

    // The pole, published after it is written (release) by the flag.
    std::atomic<float> pole { 0.0f };
    std::atomic<bool> hasCoefficients { false };

    std::atomic<float> currentValue { 0.0f };
    std::atomic<float> previousValue { 0.0f };

    JUCE_DECLARE_NON_COPYABLE (Smoother)
};

} // namespace vantor
