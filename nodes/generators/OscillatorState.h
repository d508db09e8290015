#pragma once

// The per-voice state of the tone generators of the node library and the
// waveforms they read.
//
// OscVoiceState: one voice of an oscillator, FM oscillator or phasor. The
// phase counts table steps (2048 per cycle) for the oscillators and cycles
// for the phasors. advance() moves it by phaseDelta x multiplier and wraps
// it into one cycle ([0, 2048) or [0, 1), by floor, so that a counter
// pushed backwards wraps as well); a counter that left the numbers (an
// infinite or NaN push) starts again at 0. The waveforms read at phase +
// phaseOffset, which the wrap leaves unchanged: the table index and the
// fractional part of a cycle repeat every cycle, so the output is the one
// of an endless counter, without its growth (an unwrapped counter passes
// 2^31 table steps after minutes and its integer index is then undefined).
//
// SineTable: the one table of 2048 floats (entry i = sin (i x pi / 1024))
// that every oscillator and FM oscillator of the process reads; the first
// user creates it, the last one frees it, the count under a spin lock.
//
// Waveforms (OscWaveforms): sine (linear interpolation of the table) and
// the band-limited saw, triangle and square of the shared polynomial
// residuals (platform/oscillator/BlepOscillator.h), each reading one sample
// and advancing the voice; noise reads a generator of its caller and leaves
// the phase.
//
// Threads: the state is plain numbers owned by the voice (setters of other
// threads write single fields); the table is acquired and released where
// nodes are built and destroyed, read by any thread.

#include "platform/oscillator/BlepOscillator.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace vantor
{

struct OscVoiceState
{
    static constexpr double tableSize = 2048.0;

    // Wraps a counter into [0, cycle); a value that is no finite number
    // gives 0.
    static double wrapInto (double value, double cycle) noexcept
    {
        if (value >= 0.0 && value < cycle)
            return value;

        if (! std::isfinite (value))
            return 0.0;

        const auto wrapped = value - cycle * std::floor (value / cycle);

        // Rounding can land on the cycle itself (a tiny negative value).
        return (wrapped >= 0.0 && wrapped < cycle) ? wrapped : 0.0;
    }

    // One step of the counter, wrapped into [0, cycle).
    void advance (double cycle = tableSize) noexcept
    {
        phase = wrapInto (phase + phaseDelta * multiplier, cycle);
    }

    double phase = 0.0;
    double phaseDelta = 0.0;
    double multiplier = 1.0;
    double phaseOffset = 0.0;
    float gain = 1.0f;
    int enabled = 1;
};

class SineTable
{
public:
    static constexpr int size = 2048;

    // Takes a reference (creating the table for the first user).
    SineTable();
    ~SineTable();

    const float* get() const noexcept { return table; }

    // The number of users now (for tests).
    static int getNumUsers() noexcept;

    // Linear interpolation at a position in table steps (0 ... 4096).
    static float lookup (const float* table, double position) noexcept
    {
        const auto index = (int) position;
        const auto alpha = (float) (position - (double) index);
        return (1.0f - alpha) * table[index & (size - 1)] + alpha * table[(index + 1) & (size - 1)];
    }

private:
    const float* table = nullptr;

    JUCE_DECLARE_NON_COPYABLE (SineTable)
};

namespace OscWaveforms
{

enum Mode
{
    Sine = 0,
    Saw,
    Triangle,
    Square,
    Noise,
    numModes
};

// The readable position of a voice: phase + phaseOffset, wrapped into one
// cycle of table steps.
inline double readPosition (const OscVoiceState& s) noexcept
{
    return OscVoiceState::wrapInto (s.phase + s.phaseOffset, OscVoiceState::tableSize);
}

inline float sine (OscVoiceState& s, const float* table) noexcept
{
    const auto v = SineTable::lookup (table, readPosition (s));
    s.advance();
    return v;
}

// t: position in the cycle (0 ... 1), dt: the base increment per cycle.
inline float saw (OscVoiceState& s) noexcept
{
    namespace blep = platform::oscillator::blep;
    const auto t = readPosition (s) / OscVoiceState::tableSize;
    const auto dt = s.phaseDelta / OscVoiceState::tableSize;
    s.advance();
    return (float) (2.0 * t - 1.0 - blep::step (t, dt));
}

inline float square (OscVoiceState& s) noexcept
{
    namespace blep = platform::oscillator::blep;
    const auto t = readPosition (s) / OscVoiceState::tableSize;
    const auto dt = s.phaseDelta / OscVoiceState::tableSize;
    s.advance();
    const auto naive = t < 0.5 ? 1.0 : -1.0;
    return (float) (naive + blep::step (t, dt) - blep::step (blep::fraction (t + 0.5), dt));
}

inline float triangle (OscVoiceState& s) noexcept
{
    namespace blep = platform::oscillator::blep;
    const auto t = readPosition (s) / OscVoiceState::tableSize;
    const auto dt = s.phaseDelta / OscVoiceState::tableSize;
    s.advance();

    auto n = 4.0 * t;

    if (n >= 3.0)
        n -= 4.0;
    else if (n > 1.0)
        n = 2.0 - n;

    return (float) (n + 4.0 * dt * (blep::ramp (blep::fraction (t + 0.25), dt) - blep::ramp (blep::fraction (t + 0.75), dt)));
}

// 2r - 1 with r uniform in [0, 1) (a value of exactly 1 taken as just
// below it).
inline float noise (juce::Random& r) noexcept
{
    auto v = r.nextFloat();

    if (v >= 1.0f)
        v = 0.9999999f;

    return 2.0f * v - 1.0f;
}

// The sample of the mode (other modes: 0, the phase stays).
inline float read (int mode, OscVoiceState& s, const float* table, juce::Random& r) noexcept
{
    switch (mode)
    {
        case Sine:     return sine (s, table);
        case Saw:      return saw (s);
        case Triangle: return triangle (s);
        case Square:   return square (s);
        case Noise:    return noise (r);
        default:       return 0.0f;
    }
}

} // namespace OscWaveforms

} // namespace vantor
