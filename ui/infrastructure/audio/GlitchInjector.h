#pragma once

// injectTestGlitch: damages a channel of samples at random, so that the checks
// for invalid and extreme audio (FloatSanitizers.h, the debug logger's
// burst checks) and everything downstream can be tried. Four floats a, b,
// c, d are drawn from the generator; the first of these that applies:
//   a > 0.992: every sample becomes (2u - 1) x 3.4028235e38 (the largest
//              float), u a new random float per sample;
//   b > 0.992: the first sample becomes one such value;
//   c > 0.992: the first sample becomes positive infinity;
//   d > 0.992: the first sample becomes a quiet NaN (bits 0x7FC00000);
// otherwise nothing changes, so about 3.2 % of the calls change something.
// A channel without samples is never written.
//
// Threads: any thread, the audio thread included (no allocation, no lock);
// the generator belongs to the caller.

#include <juce_core/juce_core.h>

namespace vantor
{

// Draws from a generator seeded randomly for this call.
void injectTestGlitch (float* samples, int numSamples) noexcept;

// Draws from the caller's generator.
void injectTestGlitch (float* samples, int numSamples, juce::Random& random) noexcept;

} // namespace vantor
