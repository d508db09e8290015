/*
 * Passes up to two channels to the glitch injection while it is switched on, and spends time on
 * purpose when another parameter is set.
 */
#include "scripting/dsp/modules/testing/GlitchCreator.h"

#include "scripting/dsp/modules/ModuleSupport.h"
#include "ui/infrastructure/audio/GlitchInjector.h"

#include <cmath>

namespace vantor::ScriptingDsp
{

namespace
{

const char* const glitchNames[] = { "EnableGlitches", "SlowParameter" };

} // namespace

void GlitchCreator::processBlock (float** data, int32_t numChannels, int32_t numSamples)
{
    if (! enableGlitches)
        return;

    for (int c = 0; c < juce::jmin (2, (int) numChannels); ++c)
    {
        // Takes one seed per channel from the module's generator, so later seeds do not depend on
        // how many numbers the injection draws.
        juce::Random channelRandom (random.nextInt64());
        injectTestGlitch (data[c], numSamples, channelRandom);
    }
}

void GlitchCreator::setParameter (int32_t index, float newValue)
{
    if (index == EnableGlitches)
    {
        if (isUsable (newValue))
            enableGlitches = newValue > 0.5f;

        return;
    }

    // Takes 100 x 8192 = 819200 draws from random, which also changes the seeds of later glitches.
    for (int pass = 0; pass < 100; ++pass)
        for (auto& entry : scratch)
            entry = std::sin (entry + 2.0f) * random.nextFloat();
}

void GlitchCreator::getConstantId (int32_t index, char* name, int32_t& length) const
{
    writeConstantId (glitchNames, numParameters, index, name, length);
}

} // namespace vantor::ScriptingDsp
