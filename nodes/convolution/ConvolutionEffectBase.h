#pragma once

// ConvolutionEffectBase: the convolution reverb engine shared by the
// convolution effect module and the convolution node. So far it holds the
// impulse preparation that the engine runs before it partitions an impulse
// (the impulse loader's thread, on buffers only that thread sees):
// - resampleBuffer: the impulse (or a range of it) at another rate, always
//   two channels (a mono impulse twice), through JUCE's Lagrange
//   interpolator, which is told how many input samples there are and reads
//   zeros past them.
// - getResampleFactor: processing rate / impulse rate.
// - applyExponentialFadeout: the damping envelope, from 1 down towards a
//   target gain.
// - applyHighFrequencyDamping: the hi-cut glide, two one-pole low-passes
//   (12 dB per octave) whose cut-off glides from 20 kHz at the start of the
//   impulse to about the hi-cut at its end.
// The wet signal's predelay line is PredelayLine (scripting/dsp/DelayLine.h):
// 4095 samples at most, time changes cross-faded over 1024 samples.
//
// Threads: the static operations are stateless (any thread off the audio
// thread: they allocate).

#include "scripting/dsp/DelayLine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace vantor
{

class ConvolutionEffectBase
{
public:
    // The longest prepared impulse: a minute at 192 kHz per channel. A
    // resampling that would give more is refused.
    static constexpr int maxImpulseSamples = 192000 * 60;

    // Resamples source channels 0 and 1 (0 twice for a mono source) over the
    // range (an empty range: the whole source; a range is limited to the
    // source) by the ratio into a two-channel destination of
    // round(range length x ratio) samples. A source without samples or
    // channels leaves the destination unchanged (true). Returns false, with
    // the destination unchanged, when the abort flag (may be null) is set or
    // the ratio is no positive finite number or gives more than
    // maxImpulseSamples.
    static bool resampleBuffer (const juce::AudioSampleBuffer& source, juce::AudioSampleBuffer& destination,
                                const std::atomic<bool>* abortFlag, juce::Range<int> range, double ratio);

    // processingRate / impulseRate; 1 when that is negative or no finite
    // number (an impulse without a rate).
    static double getResampleFactor (double processingRate, double impulseRate) noexcept;

    // Scales sample i of channels 0 and 1 (those there are) of the first
    // numSamples samples by target + (1 - target) x exp (i / (-numSamples / 4)):
    // 1 at the start, about target + 0.018 x (1 - target) at the end. A
    // target of exactly 1 changes nothing.
    static void applyExponentialFadeout (juce::AudioSampleBuffer& buffer, int numSamples, float targetGain) noexcept;

    // Low-passes the first numSamples samples of channels 0 and 1 in blocks of
    // 64 with two one-pole filters in series whose frequency, for the block
    // starting at s, is 20 kHz scaled by a + (1 - a) x exp (-8 s / numSamples),
    // a = cutoff / 20000. A cut-off of 20000 or more (or no number) changes
    // nothing; a rate that is not positive counts as 44100.
    static void applyHighFrequencyDamping (juce::AudioSampleBuffer& buffer, int numSamples, double cutoffFrequency,
                                           double sampleRate) noexcept;
};

} // namespace vantor
