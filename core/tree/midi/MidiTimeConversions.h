#pragma once

// Conversions between sample counts and the ticks of the engine's MIDI
// sequences (960 ticks per quarter note), for a tempo and a sample rate. A
// quarter note lasts 60 / bpm x sampleRate samples (the "1/4" note value of
// the tempo table). A tempo of exactly 0 counts as 120; any other tempo,
// negative ones included, is used as it is. Nothing is rounded: callers
// truncate where they need whole samples or ticks.
//
// Threads: any (pure functions; nothing allocates).

namespace vantor
{

constexpr double midiTicksPerQuarter = 960.0;

double samplesToTicks (double samples, double beatsPerMinute, double sampleRate) noexcept;
double ticksToSamples (double ticks, double beatsPerMinute, double sampleRate) noexcept;

} // namespace vantor
