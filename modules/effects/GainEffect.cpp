#include "modules/effects/GainEffect.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/chains/ModuleTypeLists.h"
#include "frontend/BalanceCalculator.h"
#include "ui/data/Table.h"

#include <cmath>
#include <limits>

namespace vantor
{

namespace
{
const juce::Identifier parameterIds[] = { "Gain", "Delay", "Width", "Balance", "InvertPolarity" };

// 20 log10 (factor), at least -100; -100 for a factor that is not above 0.
float toDecibels (float factor) noexcept
{
    return factor > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (factor)) : -100.0f;
}
} // namespace

GainEffect::GainEffect (MainController* mc, const juce::String& id)
    : MasterEffectProcessor (mc, id)
{
    for (const auto& p : parameterIds)
        addParameterName (p);

    for (const auto* state : { "GainChainShown", "DelayChainShown", "WidthChainShown", "BalanceChainShown" })
        setEditorState (state, false);

    modChains += { this, "Gain Modulation", ModulatorChain::BufferedChain::Normal, Modulation::GainMode };
    modChains += { this, "Delay Modulation", ModulatorChain::BufferedChain::Normal, Modulation::GainMode };
    modChains += { this, "Width Modulation", ModulatorChain::BufferedChain::Normal, Modulation::GainMode };
    modChains += { this, "Pan Modulation", ModulatorChain::BufferedChain::Normal, Modulation::PanMode };

    finaliseModulationChains();

    for (auto& ramp : gainRamps)
        ramp.setCurrentAndTargetValue (1.0f);

    installTextConverters();
}

GainEffect::~GainEffect()
{
    // First of all: no value text reads the module from here on.
    lifetime.release();
}

juce::String GainEffect::getName() const { return ModuleTypeLists::getDisplayName (getClassType()); }
juce::String GainEffect::getDescription() const { return ModuleTypeLists::getDescription (getClassType()); }

void GainEffect::installTextConverters()
{
    // The text of a chain value v as the parameter it modulates; the
    // percentage once the module is gone.
    const auto converter = [this] (auto&& text) { return lifetime.valueText (text, Table::toPercentText); };

    modChains.getChain (GainChain)->setTableValueConverter (converter ([] (GainEffect& g, float v)
    {
        return Modulation::TextConverters::decibels (v * g.getGainFactor());
    }));

    // The chain's values scale the delay time.
    modChains.getChain (DelayChain)->setTableValueConverter (converter ([] (GainEffect& g, float v)
    {
        return juce::String (juce::roundToInt (g.getAttribute (Delay) * v)) + " ms";
    }));

    modChains.getChain (WidthChain)->setTableValueConverter (converter ([] (GainEffect& g, float v)
    {
        return juce::String (juce::roundToInt (((g.getAttribute (Width) / 100.0f - 1.0f) * v + 1.0f) * 100.0f)) + "%";
    }));

    modChains.getChain (BalanceChain)->setTableValueConverter (converter ([] (GainEffect& g, float v)
    {
        return BalanceCalculator::getBalanceAsString (juce::roundToInt (g.getAttribute (Balance) * v));
    }));
}

//==============================================================================
float GainEffect::getAttribute (int index) const
{
    switch (index)
    {
        case Gain:           return toDecibels (gainFactor.load (std::memory_order_relaxed));
        case Delay:          return delayMs.load (std::memory_order_relaxed);
        case Width:          return widthFactor.load (std::memory_order_relaxed) * 100.0f;
        case Balance:        return balance.load (std::memory_order_relaxed);
        case InvertPolarity: return invertPolarity.load (std::memory_order_relaxed) ? 1.0f : 0.0f;
        default:             return 1.0f;
    }
}

void GainEffect::setInternalAttribute (int index, float newValue)
{
    switch (index)
    {
        case Gain:
        {
            // At most maxGainDecibels; what is no number silences.
            const auto factor = newValue > -100.0f ? std::pow (10.0f, juce::jmin (newValue, maxGainDecibels) * 0.05f) : 0.0f;
            gainFactor.store (std::isfinite (factor) ? factor : 0.0f, std::memory_order_relaxed);
            break;
        }

        case Delay:
            if (! std::isfinite (newValue))
                break;

            // The lines take it at the next block (their lock would make
            // the audio thread wait for this one).
            delayMs.store (juce::jmax (0.0f, newValue), std::memory_order_relaxed);
            break;

        // What is no finite number is ignored (the balance smoother would keep it for good).
        case Width:
            if (std::isfinite (newValue))
                widthFactor.store (juce::jlimit (0.0f, 200.0f, newValue) / 100.0f, std::memory_order_relaxed);

            break;

        case Balance:
            if (std::isfinite (newValue))
                balance.store (juce::jlimit (-100.0f, 100.0f, newValue), std::memory_order_relaxed);

            break;

        case InvertPolarity: invertPolarity.store (newValue != 0.0f, std::memory_order_relaxed); break;
        default:             break;
    }
}

Processor* GainEffect::getChildProcessor (int index)
{
    return juce::isPositiveAndBelow (index, (int) numInternalChains) ? modChains.getChain (index) : nullptr;
}

const Processor* GainEffect::getChildProcessor (int index) const
{
    return const_cast<GainEffect*> (this)->getChildProcessor (index);
}

//==============================================================================
void GainEffect::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    MasterEffectProcessor::prepareToPlay (sampleRate, samplesPerBlock);

    if (! (sampleRate > 0.0))
        return;

    // The delay is kept in milliseconds: its samples follow the new rate.
    for (auto& line : delayLines)
    {
        line.setSampleRate (sampleRate);
        line.setFadeTimeSamples (samplesPerBlock);
    }

    updateDelayTime();

    const auto factor = gainFactor.load (std::memory_order_relaxed);

    for (auto& ramp : gainRamps)
    {
        ramp.reset (ValueTreeReader::clampToInt (std::floor (sampleRate * 0.05), 0, std::numeric_limits<int>::max(), 0));
        ramp.setCurrentAndTargetValue (factor);
    }

    if (samplesPerBlock > 0)
    {
        balanceSmoother.setSampleRate ((float) (sampleRate / (double) samplesPerBlock));
        balanceSmoother.setSmoothingTime (1000.0f);
    }
}

float GainEffect::getChainValue (int chainIndex, int startSample) const noexcept
{
    return modChains[chainIndex].getOneModulationValue (startSample / 8);
}

void GainEffect::updateDelayTime() noexcept
{
    const auto seconds = (double) (delayChainValue.load (std::memory_order_relaxed) * delayMs.load (std::memory_order_relaxed)) / 1000.0;

    for (auto& line : delayLines)
        line.setDelayTimeSecondsIfChanged (seconds);
}

void GainEffect::applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    const auto numChannels = juce::jmin (2, buffer.getNumChannels());

    if (numChannels == 0 || numSamples <= 0)
        return;

    // Polarity, over the buffer's whole length.
    if (invertPolarity.load (std::memory_order_relaxed) && ! buffer.hasBeenCleared())
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::negate (buffer.getWritePointer (c), buffer.getReadPointer (c), buffer.getNumSamples());

    // The gain target of this block.
    const auto g = getChainValue (GainChain, startSample) * gainFactor.load (std::memory_order_relaxed);

    for (auto& ramp : gainRamps)
        ramp.setTargetValue (g);

    // The delay time of this block: Delay times the chain's value (Delay
    // itself again once the chain's modulators are gone or bypassed); a
    // change cross-fades.
    delayChainValue.store (getChainValue (DelayChain, startSample), std::memory_order_relaxed);
    updateDelayTime();

    // Delay and gain, channel by channel (only the channels routed here).
    // The lines run also at a delay of 0 (which returns the input itself),
    // so that they always hold the latest input: switching the delay on
    // plays what came in just now, and switching it off fades.
    for (int c = 0; c < numChannels; ++c)
    {
        auto* data = buffer.getWritePointer (c, startSample);
        delayLines[c].processBlock (data, numSamples);
        gainRamps[c].applyGain (data, numSamples);
    }

    if (numChannels < 2)
        return;

    auto* l = buffer.getWritePointer (0, startSample);
    auto* r = buffer.getWritePointer (1, startSample);

    // Width: mid/side with the block's width.
    const auto width = widthFactor.load (std::memory_order_relaxed);

    if (width != 1.0f)
    {
        const auto cw = getChainValue (WidthChain, startSample);
        const auto w = cw == 1.0f ? width : (width - 1.0f) * cw + 1.0f;

        applyWidth (l, r, numSamples, w);
    }

    // Balance through the smoother, scaled by an active pan chain.
    auto b = balanceSmoother.smooth (balance.load (std::memory_order_relaxed));
    const auto* panChain = modChains[BalanceChain].getChain();

    if (! panChain->isBypassed() && panChain->hasAnyActiveModulator())
        b *= getChainValue (BalanceChain, startSample);

    const auto leftGain = BalanceCalculator::getChannelGain (b, true);
    const auto rightGain = BalanceCalculator::getChannelGain (b, false);

    if (leftGain != rightGain)
    {
        juce::FloatVectorOperations::multiply (l, leftGain, numSamples);
        juce::FloatVectorOperations::multiply (r, rightGain, numSamples);
    }
}

void GainEffect::applyWidth (float* l, float* r, int numSamples, float width) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto mid = (l[i] + r[i]) * 0.5f;
        const auto side = (r[i] - l[i]) * width * 0.5f;
        l[i] = mid - side;
        r[i] = mid + side;
    }
}

//==============================================================================
juce::ValueTree GainEffect::exportAsValueTree() const
{
    auto v = MasterEffectProcessor::exportAsValueTree();

    for (int i = 0; i < numParameters; ++i)
        v.setProperty (parameterIds[i], (double) getAttribute (i), nullptr);

    return v;
}

void GainEffect::restoreFromValueTree (const juce::ValueTree& v)
{
    MasterEffectProcessor::restoreFromValueTree (v);

    for (int i = 0; i < numParameters; ++i)
    {
        const auto fallback = getDefaultValue (i);
        setInternalAttribute (i, ValueTreeReader::toFloat (v.getProperty (parameterIds[i], fallback), fallback));
    }
}

} // namespace vantor
