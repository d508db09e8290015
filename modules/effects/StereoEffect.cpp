/*
 * Turns the pan and width settings into gains at two points of the render: applyEffect scales the
 * left and right channel of one voice by the pan chain's values, and renderAllChains applies the
 * width to the sum. The settings live in two atomics as factors, which setInternalAttribute writes
 * and getAttribute converts back. Each render call loads its factor once, so a change takes hold
 * at the next call.
 */
#include "modules/effects/StereoEffect.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/chains/ModuleTypeLists.h"
#include "frontend/BalanceCalculator.h"
#include "modules/effects/GainEffect.h"
#include "ui/data/Table.h"

#include <cmath>

namespace vantor
{

namespace
{
const char* const parameterIds[] = { "Pan", "Width" };
} // namespace

StereoEffect::StereoEffect (MainController* mc, const juce::String& id, int numVoices)
    : VoiceEffectProcessor (mc, id, numVoices)
{
    // Added before finaliseModulationChains; BalanceChain (0) is its index in modChains.
    modChains += { this, "Pan Modulation", ModulatorChain::BufferedChain::Normal, Modulation::PanMode };
    finaliseModulationChains();

    auto& bc = modChains[BalanceChain];
    bc.options.expandToAudioRate = true;
    bc.options.includeMonophonicValues = true;

    for (const auto* p : parameterIds)
        addParameterName (p);

    // Shows the pan that a chain value leads to: with Pan at 50, a value of -0.5 reads -25.
    modChains.getChain (BalanceChain)->setTableValueConverter (lifetime.valueText ([] (StereoEffect& s, float v)
    {
        return juce::String (juce::roundToInt (s.getAttribute (Pan) * v));
    }, Table::toPercentText));

    setEditorState ("PanChainShown", false);
}

StereoEffect::~StereoEffect()
{
    // Done while all members still exist, because a value text may be under way on another thread.
    lifetime.release();
}

juce::String StereoEffect::getName() const { return ModuleTypeLists::getDisplayName (getClassType()); }
juce::String StereoEffect::getDescription() const { return ModuleTypeLists::getDescription (getClassType()); }

float StereoEffect::getAttribute (int index) const
{
    switch (index)
    {
        case Pan:   return panAmount.load (std::memory_order_relaxed) * 200.0f - 100.0f;
        case Width: return widthFactor.load (std::memory_order_relaxed) * 100.0f;
        default:    return 1.0f;
    }
}

void StereoEffect::setInternalAttribute (int index, float v)
{
    // jlimit would let a NaN through, as both of its comparisons fail, and it would reach the
    // gains.
    if (! std::isfinite (v))
        return;

    switch (index)
    {
        // -100 ... 100 is stored as 0 ... 1: a Pan of 50 becomes 150 / 200 = 0.75.
        case Pan:   panAmount.store ((juce::jlimit (-100.0f, 100.0f, v) + 100.0f) / 200.0f, std::memory_order_relaxed); break;
        case Width: widthFactor.store (juce::jlimit (0.0f, 200.0f, v) / 100.0f, std::memory_order_relaxed); break;
        default:    break;
    }
}

Processor* StereoEffect::getChildProcessor (int index)
{
    return index == BalanceChain ? modChains.getChain (BalanceChain) : nullptr;
}

const Processor* StereoEffect::getChildProcessor (int index) const
{
    return const_cast<StereoEffect*> (this)->getChildProcessor (index);
}

void StereoEffect::renderAllChains (juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    const auto w = widthFactor.load (std::memory_order_relaxed);

    // A width of 100 is stored as exactly 1, so the comparison needs no tolerance.
    if (w == 1.0f || buffer.getNumChannels() < 2 || numSamples <= 0)
        return;

    GainEffect::applyWidth (buffer.getWritePointer (0, startSample), buffer.getWritePointer (1, startSample), numSamples, w);
}

void StereoEffect::applyEffect (int, juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    auto& bc = modChains[BalanceChain];
    const auto* chain = bc.getChain();

    // Pan only scales the chain's values, so without an active modulator it has no effect of its
    // own.
    if (chain->isBypassed() || ! chain->hasAnyActiveModulator() || buffer.getNumChannels() < 2 || numSamples <= 0)
        return;

    const auto d = (panAmount.load (std::memory_order_relaxed) - 0.5f) * 200.0f;
    auto* l = buffer.getWritePointer (0, startSample);
    auto* r = buffer.getWritePointer (1, startSample);

    if (const auto* values = bc.getReadPointerForVoiceValues (startSample))
    {
        const auto perSample = bc.areValuesAtAudioRate();

        for (int i = 0; i < numSamples; ++i)
        {
            // Values below audio rate stand for 8 samples each: samples 0 to 7 read values[0],
            // sample 8 reads values[1].
            const auto t = d * values[perSample ? i : i / 8];

            if (t != 0.0f)
            {
                l[i] *= BalanceCalculator::getChannelGain (t, true);
                r[i] *= BalanceCalculator::getChannelGain (t, false);
            }
        }

        return;
    }

    // Without a value array one constant covers the whole block, so each channel takes a single
    // gain.
    const auto t = d * bc.getConstantModulationValue();

    if (t == 0.0f)
        return;

    juce::FloatVectorOperations::multiply (l, BalanceCalculator::getChannelGain (t, true), numSamples);
    juce::FloatVectorOperations::multiply (r, BalanceCalculator::getChannelGain (t, false), numSamples);
}

juce::ValueTree StereoEffect::exportAsValueTree() const
{
    auto v = VoiceEffectProcessor::exportAsValueTree();

    for (int i = 0; i < numParameters; ++i)
        v.setProperty (parameterIds[i], (double) getAttribute (i), nullptr);

    return v;
}

void StereoEffect::restoreFromValueTree (const juce::ValueTree& v)
{
    VoiceEffectProcessor::restoreFromValueTree (v);

    for (int i = 0; i < numParameters; ++i)
        setInternalAttribute (i, ValueTreeReader::toFloat (v.getProperty (parameterIds[i], 0.0), 0.0f));
}

} // namespace vantor
