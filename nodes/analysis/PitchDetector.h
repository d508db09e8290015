#pragma once

// Pitch detection for recorded audio: a wavelet-based time-domain tracker
// (the signal is halved in resolution level by level; at each level the
// distances between strong extrema vote for a period, and two consecutive
// levels that agree give the pitch), with a small state machine that smooths
// successive estimates. The tracker works in a 44100 Hz frame of reference;
// the detector rescales its result to the caller's sample rate.
//
// Threads: any; each call works on its own state and allocates a work copy
// of the samples (not for the audio thread).

#include <juce_audio_basics/juce_audio_basics.h>

namespace vantor
{

struct PitchTracker
{
    static constexpr double referenceRate = 44100.0;
    static constexpr double maxFrequency = 3000.0;
    static constexpr double thresholdRatio = 0.75;
    static constexpr int numLevels = 6;
    static constexpr int maxConfidence = 5;

    // The smallest power of two not below 132300 / lowestFrequency (integer
    // division); 0 for a frequency of 0 or less.
    static int neededSampleCount (int lowestFrequency);

    // One raw estimate of count samples from start, then the smoothing step:
    // the smoothed pitch in the 44100 Hz frame, or 0 for none.
    double computePitch (const float* samples, int start, int count);

    // The raw estimate (0 when the levels find no pitch).
    static double computeWaveletPitch (const float* samples, int count);

    double prevPitch = -1.0;
    int confidence = -1;
};

struct PitchDetector
{
    // The pitch of the range (channel 0, or the mean of channels 0 and 1 of a
    // two-channel buffer) from a fresh tracker, in Hz at sampleRate; 0 when
    // none is found.
    static double detectPitch (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples, double sampleRate);

    // The median of the estimates of one tracker run over half-overlapping
    // windows of neededSampleCount (50 * 44100 / sampleRate) samples; 0 when
    // not even one window is shorter than the data.
    static double detectPitchOfData (const float* samples, int numSamples, double sampleRate);
};

} // namespace vantor
