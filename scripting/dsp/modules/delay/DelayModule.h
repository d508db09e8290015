#pragma once

// Delay ("delay"): a delay of whole samples per channel (channel 0, and
// channel 1 of a two-channel block), written back in place. One parameter
// at every index, the delay in samples (its whole part; 0 ... 262143, as
// the lines limit it; reads the value as set); no names. A change is
// cross-faded over 1024 samples (DelayLine.h).
//
// Threads: the owning DspInstance serialises the setters, the preparation
// and the processing (each line's own lock is then always free). The lines'
// rings live in the module, so nothing allocates after its creation.

#include "scripting/dsp/DelayLine.h"
#include "scripting/dsp/DspBaseObject.h"

namespace vantor::ScriptingDsp
{

class Delay : public DspBaseObject
{
public:
    void prepareToPlay (double sampleRate, int32_t blockSize) override;
    void processBlock (float** data, int32_t numChannels, int32_t numSamples) override;

    int32_t getNumParameters() const override { return 1; }
    float getParameter (int32_t) const override { return delayValue; }
    void setParameter (int32_t index, float newValue) override;

    const LongDelayLine& getLine (int channel) const noexcept { return lines[channel & 1]; }

private:
    LongDelayLine lines[2];
    float delayValue = 0.0f;
};

} // namespace vantor::ScriptingDsp
