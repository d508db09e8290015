#pragma once

// GlitchCreator ("glitch_creator"): a module for trying what the DSP
// instance and the engine do with invalid and extreme samples and with a
// slow parameter. While "EnableGlitches" (index 0, on) is on, every block
// goes through injectTestGlitch (GlitchInjector.h) on channel 0 and, with two
// or more channels, channel 1; each call draws from a new generator seeded
// from the module's own (seeded randomly when the module is made), so
// about 3 % of the blocks of each channel are hit. Setting any other index,
// "SlowParameter" (index 1), runs 100 passes of sines over a scratch table
// of 8192 floats that nothing reads: it holds the instance's lock, and so
// the processing, while it runs. Every index reads -1.
//
// Threads: the owning DspInstance serialises the setters, the preparation
// and the processing. Nothing allocates.

#include "scripting/dsp/DspBaseObject.h"

#include <juce_core/juce_core.h>

namespace vantor::ScriptingDsp
{

class GlitchCreator : public DspBaseObject
{
public:
    enum Parameters
    {
        EnableGlitches = 0,
        SlowParameter,
        numParameters
    };

    static constexpr int scratchSize = 8192;

    void prepareToPlay (double, int32_t) override {}
    void processBlock (float** data, int32_t numChannels, int32_t numSamples) override;

    int32_t getNumParameters() const override { return numParameters; }
    float getParameter (int32_t) const override { return -1.0f; }
    void setParameter (int32_t index, float newValue) override;

    int32_t getNumConstants() const override { return numParameters; }
    void getConstantId (int32_t index, char* name, int32_t& length) const override;

    // Makes the glitches repeatable.
    void setSeed (juce::int64 seed) noexcept { random.setSeed (seed); }

private:
    bool enableGlitches = true;
    float scratch[scratchSize] = {};
    juce::Random random;
};

} // namespace vantor::ScriptingDsp
