#pragma once

// The filter modules of the core library.
//
// Biquad ("biquad"): a second-order filter per channel (channel 0, and
// channel 1 of a two-channel block) in transposed direct form II with
// single-precision coefficients (juce::IIRFilter, under its own spin lock).
// Parameters (named): 0 "Frequency" (Hz, 20000), 1 "Q" (1), 2 "Gain" (a
// linear factor, 0), 3 "Mode" (0 low pass, 1 high pass (both Butterworth, Q
// not used), 2 low shelf, 3 high shelf, 4 peak (the Audio EQ Cookbook's, with
// A = sqrt (Gain)); the whole part of the value; any other mode keeps the
// coefficients it finds). Every change and every preparation computes the
// coefficients for the sample rate of the last preparation (44.1 kHz
// before the first). What the formulas cannot take is limited where they
// are used, the values read back stay as they were set: the frequency to 2
// Hz ... 0.499 of the sample rate, Q to at least 0.01 and Gain to 0.000001
// ... 16 (+24 dB), so that no setting gives an unstable filter or NaN. Below a few
// Hz single precision puts a pole on the unit circle: the frequency used
// then rises by quarters until the rounded coefficients are stable.
//
// Allpass ("allpass"): a first-order all-pass per channel, y = s - c x,
// s = c y + x. Parameters (named): 0 "DelayLeft" and 1 "DelayRight" (the
// coefficients, 0), 2 "SmoothingTime" (ms, given to two smoothers that take
// no part in the processing; reads -1). One channel takes DelayLeft as it
// is; two channels take each coefficient from a linear ramp that moves one
// step per block and reaches a new value in 0.3 seconds' worth of blocks
// (set at preparation). A coefficient is limited to -0.999 ... 0.999 (a
// larger magnitude would be unstable). Other channel counts pass unchanged.
//
// Threads: the owning DspInstance serialises the setters, the preparation
// and the processing; the getters read plain values. Nothing allocates.

#include "scripting/dsp/DspBaseObject.h"
#include "scripting/dsp/Smoother.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace vantor::ScriptingDsp
{

class Biquad : public DspBaseObject
{
public:
    enum Parameters
    {
        Frequency = 0,
        Q,
        Gain,
        Mode,
        numParameters
    };

    enum FilterMode
    {
        LowPass = 0,
        HighPass,
        LowShelf,
        HighShelf,
        Peak,
        numModes
    };

    // The normalised coefficients b0, b1, b2, a1, a2 (a0 = 1).
    using Coefficients = std::array<float, 5>;

    Biquad();

    void prepareToPlay (double sampleRate, int32_t blockSize) override;
    void processBlock (float** data, int32_t numChannels, int32_t numSamples) override;

    int32_t getNumParameters() const override { return numParameters; }
    float getParameter (int32_t index) const override;
    void setParameter (int32_t index, float newValue) override;

    int32_t getNumConstants() const override { return numParameters; }
    void getConstantId (int32_t index, char* name, int32_t& length) const override;

    const Coefficients& getCoefficients() const noexcept { return coefficients; }

    // The coefficients of a mode in double precision, from the limited
    // values (false for a mode without formula or a result that is no
    // finite number).
    static bool computeCoefficients (int mode, double frequency, double q, double gain, double sampleRate,
                                     std::array<double, 5>& result) noexcept;

private:
    void updateCoefficients() noexcept;

    double sampleRate = 44100.0;
    double frequency = 20000.0;
    double q = 1.0;
    double gain = 0.0;
    int mode = LowPass;
    Coefficients coefficients {};
    juce::IIRFilter filters[2];
};

class Allpass : public DspBaseObject
{
public:
    enum Parameters
    {
        DelayLeft = 0,
        DelayRight,
        SmoothingTime,
        numParameters
    };

    static constexpr float maxCoefficient = 0.999f;

    void prepareToPlay (double sampleRate, int32_t blockSize) override;
    void processBlock (float** data, int32_t numChannels, int32_t numSamples) override;

    int32_t getNumParameters() const override { return numParameters; }
    float getParameter (int32_t index) const override;
    void setParameter (int32_t index, float newValue) override;

    int32_t getNumConstants() const override { return numParameters; }
    void getConstantId (int32_t index, char* name, int32_t& length) const override;

private:
    float delays[2] = { 0.0f, 0.0f };
    float smoothingTime = 0.0f;
    float states[2] = { 0.0f, 0.0f };
    juce::SmoothedValue<float> ramps[2];
    Smoother smoothers[2];
};

} // namespace vantor::ScriptingDsp
