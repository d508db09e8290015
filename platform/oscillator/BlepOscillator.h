#pragma once

// BlepOscillator: a band-limited oscillator of our own. Jumps of the naive
// waveform are smoothed with a two-sample polynomial step residual, corners
// (jumps of the slope) with its integral, so harmonics above the Nyquist
// frequency fold back far less than in the naive waveform.
//
// The owner drives it: it writes the base increment (frequency / sample
// rate), the current increment (the base increment times any modulation) and
// the phase (0 ... 1), reads one sample with getSample (at the current phase
// and current increment) and advances the phase itself. The oscillator never
// moves its phase.
//
// Shapes: sine, triangle, rising sawtooth, rectangle (pulse width), white
// noise, triangular pulse (pulse width), modified square (pulse width: the
// share of each half cycle at full level, zero between), fixed trapezoid,
// variable trapezoid (pulse width: the share of the flat tops). Every shape
// stays within -1 ... 1 apart from the small overshoot of the corrections.
//
// Threads: owned by one voice; setShape and setPulseWidth may come from
// another thread (single relaxed atomic stores, seen at the next sample);
// everything else on the thread that renders the voice. Nothing allocates.

#include <atomic>
#include <cmath>
#include <cstdint>

namespace vantor::platform::oscillator
{

// The two-sample polynomial residuals themselves, for oscillators that keep
// their own phase (t: position in the cycle 0 ... 1 after the jump, dt: the
// increment per sample in cycles).
namespace blep
{
// The residual of a unit step (PolyBLEP): -(t/dt - 1)^2 just after the
// jump, ((t - 1)/dt + 1)^2 just before it, 0 elsewhere.
inline double step (double t, double dt) noexcept
{
    if (t < dt)
    {
        const auto x = t / dt;
        return x + x - x * x - 1.0;
    }

    if (t > 1.0 - dt)
    {
        const auto x = (t - 1.0) / dt;
        return x * x + x + x + 1.0;
    }

    return 0.0;
}

// Its integral (PolyBLAMP), the residual of a corner: -(t/dt - 1)^3 / 3
// just after it, ((t - 1)/dt + 1)^3 / 3 just before it, 0 elsewhere.
inline double ramp (double t, double dt) noexcept
{
    if (t < dt)
    {
        const auto x = t / dt - 1.0;
        return -x * x * x / 3.0;
    }

    if (t > 1.0 - dt)
    {
        const auto x = (t - 1.0) / dt + 1.0;
        return x * x * x / 3.0;
    }

    return 0.0;
}

// The fractional part of a non-negative position.
inline double fraction (double t) noexcept { return t - std::floor (t); }
} // namespace blep

class BlepOscillator
{
public:
    enum class Shape : int
    {
        Sine = 0,
        Triangle,
        Sawtooth,
        Square,
        WhiteNoise,
        TrianglePulse,
        ModifiedSquare,
        TrapezoidFixed,
        TrapezoidVariable
    };

    // Sawtooth, pulse width 0.5, phase 0, increment frequency / sample rate.
    BlepOscillator (double sampleRate = 44100.0, double frequency = 440.0) noexcept;

    void setShape (Shape s) noexcept { shape.store ((int) s, std::memory_order_relaxed); }
    Shape getShape() const noexcept { return (Shape) shape.load (std::memory_order_relaxed); }

    // Clamped to 0 ... 1 (NaN counts as 0.5).
    void setPulseWidth (double pw) noexcept;
    double getPulseWidth() const noexcept { return pulseWidth.load (std::memory_order_relaxed); }

    // The frequency in hertz stays: both increments are scaled by the old
    // rate over the new one. A rate that is not positive is ignored.
    void setSampleRate (double newRate) noexcept;
    double getSampleRate() const noexcept { return sampleRate; }

    // One band-limited sample at the current phase and current increment (a
    // phase that is no finite number counts as 0).
    float getSample() noexcept;

    double phase = 0.0;
    double baseIncrement = 0.0;
    double currentIncrement = 0.0;

private:
    float nextNoise() noexcept;

    double sampleRate;
    std::atomic<int> shape { (int) Shape::Sawtooth };
    std::atomic<double> pulseWidth { 0.5 };
    std::uint32_t noiseState = 0x9e3779b9u;
};

} // namespace vantor::platform::oscillator
