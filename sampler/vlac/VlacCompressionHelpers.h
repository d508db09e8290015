#pragma once

// Small audio utilities of the codec: loading audio into a float buffer (the
// basic formats), resampling, trimming silence, channel counts, energy
// normalisation and two window-function terms.
//
// Threads: any; the functions keep no state.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace juce
{
class AudioFormatReader;
}

namespace vlac
{

namespace VlacCompressionHelpers
{

// The file's audio (1 or 2 channels), at most maxLength samples when
// maxLength is above 0. An unreadable file, or one too large to hold, gives
// an empty buffer.
juce::AudioSampleBuffer loadFile (const juce::File& file, int maxLength = 0);
juce::AudioSampleBuffer loadFromMemory (const void* data, size_t size, int maxLength = 0);

// The samples per channel a reader of a file of that size can give: its
// length, for a WAV file no more frames than the file's bytes hold (its
// header may claim any data size).
juce::int64 getStoredLength (const juce::AudioFormatReader& reader, juce::int64 fileSize);

// Reads the whole file (as many samples as getStoredLength gives), every
// channel of it (a reader that reports none gives a buffer of no channels),
// and stores in speed its decoding speed (seconds of
// audio per second of reading). Throws a juce::String: "File <path> does not
// exist" for a missing file or a folder, "File <name> can not be opened" when
// no format reads it.
juce::AudioSampleBuffer loadFileWithSpeed (const juce::File& file, double& speed);

// A copy at targetRate, round (max (1, length * targetRate / sourceRate))
// samples long (a plain copy for equal or unusable rates). A result larger
// than one decoded audio entry may be (PoolHelpers::maxAudioSamples) gives an
// empty buffer.
juce::AudioSampleBuffer resample (const juce::AudioSampleBuffer& buffer, double sourceRate, double targetRate);

// From the earliest to the latest sample (over all channels) whose magnitude
// reaches 0.0001; an all-silent buffer becomes one zero sample.
juce::AudioSampleBuffer trimSilence (const juce::AudioSampleBuffer& buffer);

// A copy with min (2 when stereo else 1, the buffer's channels) channels; an
// empty result is one sample of 1.0.
juce::AudioSampleBuffer withChannelCount (const juce::AudioSampleBuffer& buffer, bool stereo);

// Scales every channel by getEnergyGain of the largest per-channel sum of
// squares.
void normaliseEnergy (juce::AudioSampleBuffer& buffer);

// 0.125 / sqrt (sumOfSquares), or 1 below 1e-8.
float getEnergyGain (double sumOfSquares) noexcept;

// The modified Bessel function of the first kind, order 0 (the polynomial
// approximations of Abramowitz and Stegun 9.8.1 and 9.8.2).
double besselI0 (double x) noexcept;

// cos (a * b * pi / (n - 1)) in single precision.
float cosineTerm (float a, float b, float n) noexcept;

} // namespace VlacCompressionHelpers

} // namespace vlac
