#pragma once

// What the tests of the core library's modules share: the core library
// itself (made for the test, its modules registered), an instance of one of
// its modules, a block of channels handed to a module as its processing
// would be, and signals to feed it.

#include "scripting/dsp/DspFactory.h"
#include "scripting/dsp/modules/CoreModules.h"
#include "tests/scripting/dsp/DspTestSupport.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace vantor::test
{

inline DspFactory::Ptr coreLibrary()
{
    DspFactory::Ptr core (new VantorCoreDspFactory());
    static_cast<VantorCoreDspFactory*> (core.get())->registerModules();
    return core;
}

// Channels of samples as a module gets them.
struct Block
{
    Block (int numChannels, int numSamples, float value = 0.0f) : audio (numChannels, numSamples)
    {
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::fill (audio.getWritePointer (c), value, numSamples);
    }

    void runThrough (DspBaseObject& module)
    {
        module.processBlock (const_cast<float**> (audio.getArrayOfWritePointers()), audio.getNumChannels(), audio.getNumSamples());
    }

    float* operator[] (int channel) { return audio.getWritePointer (channel); }
    float get (int channel, int i) const { return audio.getSample (channel, i); }

    // White noise in -level ... level from a seeded generator.
    void fillWithNoise (juce::Random& r, float level = 1.0f)
    {
        for (int c = 0; c < audio.getNumChannels(); ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.setSample (c, i, (2.0f * r.nextFloat() - 1.0f) * level);
    }

    juce::AudioBuffer<float> audio;
};

// The sum of the squares of a channel, in double precision.
inline double energyOf (const float* x, int numSamples)
{
    double sum = 0.0;

    for (int i = 0; i < numSamples; ++i)
        sum += (double) x[i] * (double) x[i];

    return sum;
}

inline bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (c, i)))
                return false;

    return true;
}

} // namespace vantor::test
