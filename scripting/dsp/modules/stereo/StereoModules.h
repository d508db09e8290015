#pragma once

// The stereo modules of the core library; both change only two-channel
// blocks and leave any other block as it is.
//
// MidSideEncoder ("ms_encoder"): the stereo width. With l and r halved,
// m = l + r, d = (r - l) x Width, left = m - d, right = m + d: Width 1 leaves
// the signal as it is, 0 makes it mono, above 1 widens it. One parameter, 0
// "Width" (1; other indexes read 0).
//
// StereoWidener ("stereo"): three all-pass stages (Allpass) whose
// coefficients a slow sine modulation moves around base values, then the
// width stage. Parameters (named): 0 "Width" (reads 0.5 until set, while the
// width stage keeps its 1 until then) and 1 "PseudoStereoAmount" (0;
// limited to 0 ... 1 where used): it scales the six base coefficients
// (0.4, 0.87; 0.93, 0.83; 0.23, 0.7 for the left and right of each stage)
// and the modulation depth (0.013). At an amount of 0 every stage is a
// coefficient of 0, a delay of one sample, so only the width acts. A
// channel holding NaN is cleared first.
//
// Threads: the owning DspInstance serialises the setters, the preparation
// and the processing; the getters read plain values. Nothing allocates.

#include "scripting/dsp/modules/filters/FilterModules.h"

namespace vantor::ScriptingDsp
{

class MidSideEncoder : public DspBaseObject
{
public:
    void prepareToPlay (double, int32_t) override {}
    void processBlock (float** data, int32_t numChannels, int32_t numSamples) override;

    int32_t getNumParameters() const override { return 1; }
    float getParameter (int32_t index) const override { return index == 0 ? width : 0.0f; }
    void setParameter (int32_t index, float newValue) override;

    int32_t getNumConstants() const override { return 1; }
    void getConstantId (int32_t index, char* name, int32_t& length) const override;

private:
    float width = 1.0f;
};

class StereoWidener : public DspBaseObject
{
public:
    enum Parameters
    {
        Width = 0,
        PseudoStereoAmount,
        numParameters
    };

    StereoWidener();

    void prepareToPlay (double sampleRate, int32_t blockSize) override;
    void processBlock (float** data, int32_t numChannels, int32_t numSamples) override;

    int32_t getNumParameters() const override { return numParameters; }
    float getParameter (int32_t index) const override;
    void setParameter (int32_t index, float newValue) override;

    int32_t getNumConstants() const override { return numParameters; }
    void getConstantId (int32_t index, char* name, int32_t& length) const override;

private:
    Allpass stages[3];
    MidSideEncoder encoder;
    double sampleRate = 0.0;
    double time = 0.0;
    float width = 0.5f;
    float amount = 0.0f;
    float baseCoefficients[6] = {};
    float depth = 0.0f;
};

} // namespace vantor::ScriptingDsp
