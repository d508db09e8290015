/*
 * Keeps four parameters as atomics and derives from them the LFO step, tap depth, tap offset and
 * feedback gain that the audio thread uses. Each setter call and each prepare recomputes all four
 * coefficients, and applyEffect loads them once per block. The rings, their write index, the phase
 * and the feedback memories are changed by applyEffect alone, so other threads ask for an LFO
 * restart through a flag.
 */
#include "modules/effects/ChorusEffect.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/chains/ModuleTypeLists.h"

#include <algorithm>
#include <cmath>

namespace vantor
{

namespace
{
// In the order of the Parameters enum, whose values index this table and the next; the names are
// also the keys in the saved tree.
const char* const parameterIds[] = { "Rate", "Width", "Feedback", "Delay" };
constexpr float initialValues[] = { 0.3f, 0.43f, 0.3f, 1.0f };
} // namespace

ChorusEffect::ChorusEffect (MainController* mc, const juce::String& id)
    : ChildlessMasterEffect (mc, id)
{
    finaliseModulationChains();

    for (int i = 0; i < numParameters; ++i)
    {
        addParameterName (parameterIds[i]);
        // Stored without deriving the coefficients, which stay 0 until the first prepare or setter
        // call.
        values[i].store (initialValues[i], std::memory_order_relaxed);
    }
}

float ChorusEffect::getAttribute (int index) const
{
    return juce::isPositiveAndBelow (index, (int) numParameters) ? values[index].load (std::memory_order_relaxed) : 1.0f;
}

void ChorusEffect::setInternalAttribute (int index, float v)
{
    if (juce::isPositiveAndBelow (index, (int) numParameters) && std::isfinite (v))
    {
        values[index].store (juce::jlimit (0.0f, 1.0f, v), std::memory_order_relaxed);

        // The release pairs with the acquire in applyEffect, which clears the flag as it takes it.
        if (index == Feedback)
            restartLfo.store (true, std::memory_order_release);
    }

    calcCoefficients();
}

void ChorusEffect::calcCoefficients() noexcept
{
    const auto get = [this] (int i) { return values[i].load (std::memory_order_relaxed); };
    const auto rate = getSampleRate();

    // Written as a negated comparison so that a rate that is not a number also stops the LFO, as
    // does a rate of 0 before prepare.
    if (get (Rate) < 0.01f || ! (rate > 0.0))
    {
        increment.store (0.0f, std::memory_order_relaxed);
        restartLfo.store (true, std::memory_order_release);
    }
    else
    {
        // At most a whole cycle per sample: a larger step (a stored Rate far
        // beyond its range, which may also overflow the float) would carry
        // the phase out of -1 ... 1 for good.
        const auto step = 2.0 * std::pow (10.0, 3.0 * (double) get (Rate) - 2.0) / rate;
        // The factor 2 is the length of a cycle from -1 to 1. Rate 0.3 gives 10^-1.1, about 0.079
        // Hz, and at 44100 Hz a step of about 0.0000036.
        increment.store ((float) std::min (step, 2.0), std::memory_order_relaxed);
    }

    // Width 0.43 gives 2000 x 0.1849 = 369.8 samples; with Delay 1 all of it is depth and the
    // offset is 0.
    const auto total = 2000.0f * get (Width) * get (Width);
    depth.store (total * get (Delay), std::memory_order_relaxed);
    offset.store (total * (1.0f - get (Delay)), std::memory_order_relaxed);
    // Feedback 0.5 is the neutral point with gain 0; 0.3 gives -0.38, an inverted feedback.
    feedback.store (get (Feedback) * 1.9f - 0.95f, std::memory_order_relaxed);
}

void ChorusEffect::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    MasterEffectProcessor::prepareToPlay (sampleRate, samplesPerBlock);
    calcCoefficients();
}

void ChorusEffect::applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    // Works as a wrap only while ringSize is a power of two: index -1 becomes 2047 and 2048
    // becomes 0.
    constexpr int mask = ringSize - 1;
    const auto numChannels = juce::jmin (2, buffer.getNumChannels());

    if (numChannels == 0 || numSamples <= 0)
        return;

    buffer.setNotClear();

    if (restartLfo.exchange (false, std::memory_order_acquire))
        phase = 0.0f;

    const auto inc = increment.load (std::memory_order_relaxed);
    const auto m = depth.load (std::memory_order_relaxed);
    const auto o = offset.load (std::memory_order_relaxed);
    const auto g = feedback.load (std::memory_order_relaxed);
    constexpr auto dry = 1.0f - wetLevel;

    float* channels[2] = {};

    for (int c = 0; c < numChannels; ++c)
        channels[c] = buffer.getWritePointer (c, startSample);

    // In place: each sample's input is read before its output is written.
    for (int i = 0; i < numSamples; ++i)
    {
        phase += inc;

        // One subtraction is enough because the step is at most 2: from 0.9, a step of 0.3 reaches
        // 1.2 and wraps to -0.8.
        if (phase > 1.0f)
            phase -= 2.0f;

        // The index runs downwards, so adding to it reaches older samples.
        writeIndex = (writeIndex - 1) & mask;

        // A tap beyond the rings (a Width above 1) wraps inside them through
        // the mask; a negative one (or no number) reads the newest sample.
        const auto tap = (1.0f - phase * phase) * m + o;
        // The upper bound keeps the conversion to int below within its range.
        const auto bounded = tap > 0.0f ? juce::jmin (tap, 1.0e6f) : 0.0f;
        const auto whole = (int) bounded;
        const auto fraction = bounded - (float) whole;

        for (int c = 0; c < numChannels; ++c)
        {
            auto* ring = rings[c];
            const auto in = channels[c][i];
            // Written before the taps are read, so a tap of 0 returns this very sample, feedback
            // included.
            ring[writeIndex] = memories[c] * g + in;

            const auto a = ring[(writeIndex + whole) & mask];
            const auto b = ring[(writeIndex + whole + 1) & mask];
            // A tap of 369.8 takes 20 % of the sample 369 back and 80 % of the one 370 back.
            const auto y = a + (b - a) * fraction;

            channels[c][i] = in * dry - y * wetLevel;
            memories[c] = y;
        }
    }

    // Denormal guard.
    if (std::abs (memories[0]) <= 1.0e-10f)
        memories[0] = memories[1] = 0.0f;
}

juce::ValueTree ChorusEffect::exportAsValueTree() const
{
    auto v = MasterEffectProcessor::exportAsValueTree();

    for (int i = 0; i < numParameters; ++i)
        v.setProperty (parameterIds[i], (double) getAttribute (i), nullptr);

    return v;
}

void ChorusEffect::restoreFromValueTree (const juce::ValueTree& v)
{
    MasterEffectProcessor::restoreFromValueTree (v);

    // The setter clamps each value and recomputes the coefficients; restoring Feedback also
    // restarts the LFO at the next block.
    for (int i = 0; i < numParameters; ++i)
        setInternalAttribute (i, ValueTreeReader::toFloat (v.getProperty (parameterIds[i], 0.0), 0.0f));
}

} // namespace vantor
