#pragma once

// The generator modules of the core library.
//
// SineGenerator ("sine"): adds a sine to the buffer's channel 0 (every
// channel count but two is treated as one channel); with two channels both
// get channel 0's input plus the sine. Parameters (named; all read -1):
// 0 "ResetPhase" (phase back to 0), 1 "Frequency" (Hz, 220), 2 "Phase" (an
// offset in radians), 3 "Amplitude" (1, ramped over 20 ms, within -16 ...
// 16), 4 "GlideTime"
// (seconds, 0: a frequency change glides over that time). The phase is a
// double that is never wrapped (it stays exact for days).
//
// NoiseGenerator ("noise"): white noise in -Gain ... Gain from the module's
// juce::Random: added to both channels of a two-channel block (the same
// sample to each), replacing channel 0 of any other. One parameter at every
// index, 0 "Gain" (1, within -16 ... 16, ramped: over 200 ms once prepared;
// an unprepared module fades in from 0 over 882 samples).
//
// AdditiveSynthesiser ("additive_synth"): six harmonics of a fixed pitch
// (0.03 radians per sample: 0.03 x sample rate / 2 pi) written into channel
// 0 and copied to channel 1 of a two-channel block. Parameters 0 ... 5 (no
// names) are the harmonics' target levels (0, within -16 ... 16); each
// level follows its
// target by g = 0.999 g + 0.001 target per sample. The phase is kept within
// one period (every harmonic repeats with it), so that its float stays
// exact however long the module runs.
//
// Threads: the owning DspInstance serialises the setters, the preparation
// and the processing; the getters read plain values. Nothing allocates.

#include "scripting/dsp/DspBaseObject.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace vantor::ScriptingDsp
{

class SineGenerator : public DspBaseObject
{
public:
    enum Parameters
    {
        ResetPhase = 0,
        Frequency,
        Phase,
        Amplitude,
        GlideTime,
        numParameters
    };

    void prepareToPlay (double sampleRate, int32_t blockSize) override;
    void processBlock (float** data, int32_t numChannels, int32_t numSamples) override;

    int32_t getNumParameters() const override { return numParameters; }
    float getParameter (int32_t) const override { return -1.0f; }
    void setParameter (int32_t index, float newValue) override;

    int32_t getNumConstants() const override { return numParameters; }
    void getConstantId (int32_t index, char* name, int32_t& length) const override;

    // The radians per sample the phase moves on by at the next sample (the
    // ramp's target while it glides), and the ramps themselves.
    double getTargetIncrement() const noexcept { return increment.getTargetValue(); }
    const juce::SmoothedValue<double>& getIncrementRamp() const noexcept { return increment; }
    const juce::SmoothedValue<float>& getAmplitudeRamp() const noexcept { return amplitude; }

private:
    double incrementFor (float hz) const noexcept;

    juce::SmoothedValue<float> amplitude { 1.0f };
    juce::SmoothedValue<double> increment;
    float frequency = 220.0f;
    float glideTime = 0.0f;
    double phaseOffset = 0.0;
    double phase = 0.0;
    double sampleRate = 0.0;
};

class NoiseGenerator : public DspBaseObject
{
public:
    NoiseGenerator();

    void prepareToPlay (double sampleRate, int32_t blockSize) override;
    void processBlock (float** data, int32_t numChannels, int32_t numSamples) override;

    int32_t getNumParameters() const override { return 1; }
    float getParameter (int32_t) const override { return gain.getTargetValue(); }
    void setParameter (int32_t index, float newValue) override;

    int32_t getNumConstants() const override { return 1; }
    void getConstantId (int32_t index, char* name, int32_t& length) const override;

    // The generator (seeded randomly when the module is made).
    juce::Random& getRandom() noexcept { return random; }

private:
    juce::Random random;
    juce::SmoothedValue<float> gain { 0.0f };
};

class AdditiveSynthesiser : public DspBaseObject
{
public:
    static constexpr int numHarmonics = 6;
    static constexpr double phaseIncrement = 0.03;

    // The factors of the level step, given by their bits (0x3F7FBE77 and
    // 0x3A83126F): 0.999 and 0.001.
    static constexpr float levelFeedback = 0x1.ff7ceep-1f;
    static constexpr float levelInput = 0x1.0624dep-10f;

    void prepareToPlay (double, int32_t) override {}
    void processBlock (float** data, int32_t numChannels, int32_t numSamples) override;

    int32_t getNumParameters() const override { return numHarmonics; }
    float getParameter (int32_t index) const override;
    void setParameter (int32_t index, float newValue) override;

    float getLevel (int harmonic) const noexcept { return levels[harmonic]; }

private:
    double phase = 0.0;
    float targets[numHarmonics] = {};
    float levels[numHarmonics] = {};
};

} // namespace vantor::ScriptingDsp
