/*
 * Saturates a master signal and mixes the result with the dry input. Setters turn decibels into
 * gains and store them in atomics; applyEffect loads them once per call, so a change is heard from
 * the next call on. The modulation chain scales the saturation, curveAmount limits the product and
 * curveFactor turns it into k, the one curve state, shared by both channels and kept between
 * calls. The value tree goes through the same getters and setters, so restored values meet the
 * same limits.
 */
#include "modules/effects/shapers/SaturatorEffect.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/chains/ModuleFactoryTypes.h"
#include "core/tree/chains/ModuleTypeLists.h"
#include "modules/effects/shapers/Shapers.h"

#include <cmath>

namespace vantor
{

namespace
{
// Serves as both parameter names and value tree keys, so the order must follow the Parameters enum
// and a changed text loses stored values.
const char* const parameterIds[] = { "Saturation", "WetAmount", "PreGain", "PostGain" };

// For example, -6 dB gives about 0.501 and 20 dB gives 10. NaN fails the comparison and becomes 0.
float toGain (float decibels) noexcept
{
    const auto g = decibels > -100.0f ? std::pow (10.0f, decibels * 0.05f) : 0.0f;
    return std::isfinite (g) ? g : 0.0f;
}

// Inverse of toGain with a floor of -100 dB; a gain of 0 takes the second branch, as its logarithm
// would be minus infinity.
float toDecibels (float gain) noexcept
{
    return gain > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (gain)) : -100.0f;
}
} // namespace

SaturatorEffect::SaturatorEffect (MainController* mc, const juce::String& id)
    : MasterEffectProcessor (mc, id)
{
    modChains += { this, "Saturation Modulation", ModulatorChain::BufferedChain::Normal, Modulation::GainMode };
    finaliseModulationChains();
    modChains[SaturationChain].options.expandToAudioRate = true;

    for (const auto* p : parameterIds)
        addParameterName (p);

    setEditorState ("SaturationChainShown", false);

    auto* chain = modChains.getChain (SaturationChain);
    chain->setFactoryType (new TimeVariantModulatorFactoryType (Modulation::GainMode, chain));
}

juce::String SaturatorEffect::getName() const { return ModuleTypeLists::getDisplayName (getClassType()); }
juce::String SaturatorEffect::getDescription() const { return ModuleTypeLists::getDescription (getClassType()); }

// The upper limit keeps curveFactor away from its division by zero at 1: 0.999 gives a k of about
// 1998, 0.5 gives 2.
float SaturatorEffect::curveAmount (float v) noexcept
{
    // NaN goes to 0 as well.
    return v > 0.0f ? juce::jmin (v, 0.999f) : 0.0f;
}

float SaturatorEffect::getAttribute (int index) const
{
    switch (index)
    {
        case Saturation: return saturation.load (std::memory_order_relaxed);
        case WetAmount:  return wet.load (std::memory_order_relaxed);
        case PreGain:    return toDecibels (preGain.load (std::memory_order_relaxed));
        case PostGain:   return toDecibels (postGain.load (std::memory_order_relaxed));
        default:         return 0.0f;
    }
}

void SaturatorEffect::setInternalAttribute (int index, float v)
{
    if (std::isnan (v))
        return;

    switch (index)
    {
        case Saturation: saturation.store (juce::jlimit (0.0f, 1.0f, v), std::memory_order_relaxed); break;
        case WetAmount:
        {
            const auto w = juce::jlimit (0.0f, 1.0f, v);
            wet.store (w, std::memory_order_relaxed);
            // The dry share is stored along with the wet one, so they must be set together: a wet
            // share of 0.3 leaves 0.7.
            dry.store (1.0f - w, std::memory_order_relaxed);
            break;
        }
        case PreGain:    preGain.store (toGain (juce::jmin (v, maxGainDecibels)), std::memory_order_relaxed); break;
        case PostGain:   postGain.store (toGain (juce::jmin (v, maxGainDecibels)), std::memory_order_relaxed); break;
        default:         break;
    }
}

Processor* SaturatorEffect::getChildProcessor (int index)
{
    return index == SaturationChain ? modChains.getChain (SaturationChain) : nullptr;
}

const Processor* SaturatorEffect::getChildProcessor (int index) const
{
    return const_cast<SaturatorEffect*> (this)->getChildProcessor (index);
}

void SaturatorEffect::applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    if (numSamples <= 0)
        return;

    buffer.setNotClear();

    const auto sat = saturation.load (std::memory_order_relaxed);
    const auto pre = preGain.load (std::memory_order_relaxed);
    // The post-gain belongs to the shaped part alone, so PostGain at -100 dB still leaves the dry
    // signal.
    const auto wetGain = postGain.load (std::memory_order_relaxed) * wet.load (std::memory_order_relaxed);
    const auto dryGain = dry.load (std::memory_order_relaxed);
    // Channels beyond the second pass through unchanged.
    const auto numChannels = juce::jmin (2, buffer.getNumChannels());

    float* channels[2] = {};

    for (int c = 0; c < numChannels; ++c)
        channels[c] = buffer.getWritePointer (c, startSample);

    // The dry part uses x before the pre-gain. With k = 2 and v = 0.5 the curve gives 1.5 / 2 =
    // 0.75.
    const auto shape = [&] (float x, float factor)
    {
        const auto v = x * pre;
        return shaping::ShapeFunctions::saturate (v, factor) * wetGain + x * dryGain;
    };

    auto& bc = modChains[SaturationChain];

    // Sample 0 uses the k left by the previous call, which is why k is a member. With one value
    // per eight samples, samples 1 to 7 read value 0, sample 8 keeps their k, and samples 9 to 15
    // read value 1.
    if (const auto* values = bc.getReadPointerForVoiceValues (startSample))
    {
        for (int i = 0; i < numSamples; ++i)
        {
            // Every eighth sample from the block's first keeps the factor
            // of the sample before it.
            if ((i & 7) != 0)
                k = curveFactor (curveAmount (values[bc.areValuesAtAudioRate() ? i : i / 8] * sat));

            for (int c = 0; c < numChannels; ++c)
                channels[c][i] = shape (channels[c][i], k);
        }

        return;
    }

    // A constant value needs one k for the whole block, set before the first sample.
    k = curveFactor (curveAmount (bc.getConstantModulationValue() * sat));

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            channels[c][i] = shape (channels[c][i], k);
}

juce::ValueTree SaturatorEffect::exportAsValueTree() const
{
    auto v = MasterEffectProcessor::exportAsValueTree();

    for (int i = 0; i < numParameters; ++i)
        v.setProperty (parameterIds[i], (double) getAttribute (i), nullptr);

    return v;
}

void SaturatorEffect::restoreFromValueTree (const juce::ValueTree& v)
{
    MasterEffectProcessor::restoreFromValueTree (v);

    // Going through the setter also brings the dry share in line with the restored wet one.
    // Missing gains count as 0 dB, so they leave the level unchanged.
    for (int i = 0; i < numParameters; ++i)
        setInternalAttribute (i, ValueTreeReader::toFloat (v.getProperty (parameterIds[i], 0.0), 0.0f));
}

} // namespace vantor
