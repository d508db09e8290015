#pragma once

// The gain modules of the core library.
//
// SmoothedGainer ("smoothed_gainer"): one gain on one or two channels (other
// channel counts are left as they are), the same factor for both channels
// at each sample. Parameters (named): 0 "Gain" (1, a factor within -16 ...
// 16, so +24 dB at most), 1 "SmoothingTime" (ms,
// 200), 2 "FastMode" (on; reads the gain the smoother holds), 3
// "TargetValue" (sets the smoother's state, so that it glides from there;
// reads -1). In fast mode every sample steps g = 0.99 g + 0.0099999905 Gain
// (the fast state starts at 0, so the first block fades in); otherwise g is
// the one-pole smoother's step towards Gain (Smoother.h), Gain itself while
// the time is 0.
//
// SignalSmoother ("smoother"): the one-pole smoother run over the samples,
// one per channel for two channels, else channel 0 only. One parameter, the
// time in ms (0: off), at every index; no names.
//
// Threads: the owning DspInstance serialises the setters, the preparation
// and the processing; the getters read plain values or the smoother's
// atomics. Nothing allocates.

#include "scripting/dsp/DspBaseObject.h"
#include "scripting/dsp/Smoother.h"

namespace vantor::ScriptingDsp
{

class SmoothedGainer : public DspBaseObject
{
public:
    enum Parameters
    {
        Gain = 0,
        SmoothingTime,
        FastMode,
        TargetValue,
        numParameters
    };

    // The factors of the fast mode's step, given by their bits (0x3F7D70A4
    // and 0x3C23D700): 0.99 and the float nearest 0.0099999905.
    static constexpr float fastFeedback = 0x1.fae148p-1f;
    static constexpr float fastInput = 0x1.47aep-7f;

    SmoothedGainer();

    void prepareToPlay (double sampleRate, int32_t blockSize) override;
    void processBlock (float** data, int32_t numChannels, int32_t numSamples) override;

    int32_t getNumParameters() const override { return numParameters; }
    float getParameter (int32_t index) const override;
    void setParameter (int32_t index, float newValue) override;

    int32_t getNumConstants() const override { return numParameters; }
    void getConstantId (int32_t index, char* name, int32_t& length) const override;

private:
    float gain = 1.0f;
    float smoothingTime = 200.0f;
    bool fastMode = true;
    float fastState = 0.0f;
    Smoother smoother;
};

class SignalSmoother : public DspBaseObject
{
public:
    void prepareToPlay (double sampleRate, int32_t blockSize) override;
    void processBlock (float** data, int32_t numChannels, int32_t numSamples) override;

    int32_t getNumParameters() const override { return 1; }
    float getParameter (int32_t) const override { return smoothingTime; }
    void setParameter (int32_t index, float newValue) override;

private:
    float smoothingTime = 0.0f;
    Smoother smoothers[2];
};

} // namespace vantor::ScriptingDsp
