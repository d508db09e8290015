#include "modules/effects/SimpleReverbEffect.h"

#include "core/compression/ValueTreeReader.h"

#include <cmath>

namespace vantor
{

namespace
{
const juce::Identifier parameterIds[] = { "RoomSize", "Damping", "WetLevel", "DryLevel", "Width", "FreezeMode" };
} // namespace

SimpleReverbEffect::SimpleReverbEffect (MainController* mc, const juce::String& id)
    : ChildlessMasterEffect (mc, id)
{
    for (const auto& p : parameterIds)
        addParameterName (p);

    finaliseModulationChains();
    reverb.setParameters (getParameters());
}

SimpleReverbEffect::~SimpleReverbEffect() = default;

juce::Reverb::Parameters SimpleReverbEffect::getParameters() const noexcept
{
    // The fields lie within 0 ... 1 (setInternalAttribute): beyond, room
    // size and damping would give feedback paths above 1 and the levels
    // and width gains far above the signal's.
    juce::Reverb::Parameters p;
    p.roomSize = fields[RoomSize].load();
    p.damping = fields[Damping].load();
    p.wetLevel = fields[WetLevel].load();
    p.dryLevel = fields[DryLevel].load();
    p.width = fields[Width].load();
    p.freezeMode = fields[FreezeMode].load();
    return p;
}

float SimpleReverbEffect::getAttribute (int index) const
{
    return juce::isPositiveAndBelow (index, (int) numParameters) ? fields[index].load() : 1.0f;
}

void SimpleReverbEffect::setInternalAttribute (int index, float newValue)
{
    if (! std::isfinite (newValue))
        return;

    const auto v = juce::jlimit (0.0f, 1.0f, newValue);

    switch (index)
    {
        case RoomSize:
        case Damping:
        case Width:
        case FreezeMode:
            fields[index].store (v);
            break;

        case WetLevel:
            fields[WetLevel].store (v);
            fields[DryLevel].store (1.0f - v);
            break;

        default: break;
    }

    // Every call hands the whole record over (at the next block).
    parametersChanged.store (true, std::memory_order_release);
}

void SimpleReverbEffect::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    MasterEffectProcessor::prepareToPlay (sampleRate, samplesPerBlock);

    // The parameters first: setting the rate puts the reverb's gains at
    // their targets, so a prepared reverb starts without a ramp.
    parametersChanged.store (false, std::memory_order_relaxed);
    reverb.setParameters (getParameters());

    if (sampleRate > 0.0)
        reverb.setSampleRate (sampleRate);

    reverb.reset();
}

void SimpleReverbEffect::clearTail()
{
    reverb.reset();
}

void SimpleReverbEffect::applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    if (parametersChanged.exchange (false, std::memory_order_acquire))
        reverb.setParameters (getParameters());

    const auto numChannels = buffer.getNumChannels();

    if (numChannels == 0 || numSamples <= 0)
        return;

    buffer.setNotClear();

    // A single routed channel has no partner: it runs through as mono.
    if (numChannels >= 2)
        reverb.processStereo (buffer.getWritePointer (0, startSample), buffer.getWritePointer (1, startSample), numSamples);
    else
        reverb.processMono (buffer.getWritePointer (0, startSample), numSamples);

    buffer.applyGain (0.5f);
}

juce::ValueTree SimpleReverbEffect::exportAsValueTree() const
{
    auto v = MasterEffectProcessor::exportAsValueTree();

    for (int i = 0; i < numParameters; ++i)
        v.setProperty (parameterIds[i], (double) getAttribute (i), nullptr);

    return v;
}

void SimpleReverbEffect::restoreFromValueTree (const juce::ValueTree& v)
{
    MasterEffectProcessor::restoreFromValueTree (v);

    for (int i = 0; i < numParameters; ++i)
        setInternalAttribute (i, ValueTreeReader::toFloat (v.getProperty (parameterIds[i]), 0.0f));
}

} // namespace vantor
