#include "modules/modulators/EventDataModulators.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/chains/ModuleTypeLists.h"
#include "core/tree/synth/ModulatorSynth.h"
#include "core/tree/synth/ModulatorSynthVoice.h"

#include <cmath>
#include <limits>

namespace vantor
{

namespace
{
const juce::Identifier slotIndexId ("SlotIndex");
const juce::Identifier defaultValueId ("DefaultValue");
const juce::Identifier smoothingTimeId ("SmoothingTime");

float readAttribute (const juce::ValueTree& v, const juce::Identifier& id)
{
    return ValueTreeReader::toFloat (v.getProperty (id), 0.0f);
}
} // namespace

//==============================================================================
EventDataLookup::EventDataLookup (MainController* mc)
    : manager (mc != nullptr ? nodalis::routing::GlobalRoutingManager::getOrCreate (mc) : nullptr)
{
}

EventDataLookup::~EventDataLookup() = default;

float EventDataLookup::sanitise (float value) noexcept
{
    return std::isnormal (value) ? value : 0.0f;
}

juce::uint8 EventDataLookup::slotFromValue (float value) noexcept
{
    const auto whole = ValueTreeReader::clampToInt ((double) sanitise (value), std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 0);
    const auto byte = (juce::uint8) ((unsigned) whole & 0xffu);
    return byte > NoSlot ? NoSlot : byte;
}

std::optional<double> EventDataLookup::lookUp (juce::uint16 eventId) const noexcept
{
    if (manager == nullptr)
        return {};

    const auto v = manager->eventData.read (eventId, getSlotIndex());

    // Scripts write any double: one that is no finite float (NaN, infinity
    // or beyond a float's range) would carry NaN or infinity into the
    // modulation, so it counts as no value.
    if (! v.has_value() || ! std::isfinite ((float) *v))
        return {};

    return v;
}

//==============================================================================
EventDataModulator::EventDataModulator (MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m)
    : Modulation (m), VoiceStartModulator (mc, id, numVoices, m), EventDataLookup (mc)
{
    addParameterName (slotIndexId);
    addParameterName (defaultValueId);
    updateParameterSlots();
}

juce::String EventDataModulator::getName() const { return ModuleTypeLists::getDisplayName (getClassType()); }
juce::String EventDataModulator::getDescription() const { return ModuleTypeLists::getDescription (getClassType()); }

float EventDataModulator::getAttribute (int index) const
{
    switch (index)
    {
        case SlotIndex:    return (float) getSlotIndex();
        case DefaultValue: return getDefaultValueAttribute();
        default:           return 0.0f;
    }
}

void EventDataModulator::setInternalAttribute (int index, float value)
{
    if (index == SlotIndex)
        setSlotIndex (value);
    else if (index == DefaultValue)
        setDefaultValue (value);
}

float EventDataModulator::calculateVoiceStartValue (const VantorEvent& e)
{
    if (const auto v = lookUp (e.getEventId()))
        return juce::jlimit (0.0f, 1.0f, (float) *v);

    return getDefaultValueAttribute();
}

juce::ValueTree EventDataModulator::exportAsValueTree() const
{
    auto v = VoiceStartModulator::exportAsValueTree();
    v.setProperty (slotIndexId, (double) getAttribute (SlotIndex), nullptr);
    v.setProperty (defaultValueId, (double) getAttribute (DefaultValue), nullptr);
    return v;
}

void EventDataModulator::restoreFromValueTree (const juce::ValueTree& v)
{
    VoiceStartModulator::restoreFromValueTree (v);
    setInternalAttribute (SlotIndex, readAttribute (v, slotIndexId));
    setInternalAttribute (DefaultValue, readAttribute (v, defaultValueId));
}

//==============================================================================
void EventDataEnvelope::Ramp::setTarget (float newTarget, int numSteps) noexcept
{
    target = newTarget;

    if (numSteps > 0)
    {
        stepsLeft = numSteps;
        increment = (target - current) / (float) numSteps;
    }
    else
    {
        current = target;
        stepsLeft = 0;
    }
}

float EventDataEnvelope::Ramp::advance() noexcept
{
    const auto v = current;

    if (stepsLeft > 0)
        current = --stepsLeft == 0 ? target : current + increment;

    return v;
}

EventDataEnvelope::EventDataEnvelope (MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m)
    : Modulation (m), EnvelopeModulator (mc, id, numVoices, m), EventDataLookup (mc)
{
    addParameterName (slotIndexId);
    addParameterName (defaultValueId);
    addParameterName (smoothingTimeId);
    updateParameterSlots();

    createVoiceStates<EventDataEnvelopeState> (numVoices);
}

EventDataEnvelope::~EventDataEnvelope() = default;

juce::String EventDataEnvelope::getName() const { return ModuleTypeLists::getDisplayName (getClassType()); }
juce::String EventDataEnvelope::getDescription() const { return ModuleTypeLists::getDescription (getClassType()); }

float EventDataEnvelope::getAttribute (int index) const
{
    switch (index)
    {
        case SlotIndex:     return (float) getSlotIndex();
        case DefaultValue:  return getDefaultValueAttribute();
        case SmoothingTime: return smoothingTime.load();
        default:            return 0.0f;
    }
}

void EventDataEnvelope::setInternalAttribute (int index, float value)
{
    switch (index)
    {
        case SlotIndex:     setSlotIndex (value); break;
        case DefaultValue:  setDefaultValue (value); break;
        case SmoothingTime: smoothingTime.store (sanitise (value)); break;
        default:            break; // Monophonic and Retrigger: always polyphonic
    }
}

int EventDataEnvelope::getRampSteps() const noexcept
{
    if (! (controlRate > 0.0))
        return 0;

    const auto steps = (double) smoothingTime.load() / (1000.0 / controlRate);
    return ValueTreeReader::clampToInt (std::round (steps), 0, std::numeric_limits<int>::max(), 0);
}

float EventDataEnvelope::startVoice (int voiceIndex)
{
    auto* state = getStateAs<EventDataEnvelopeState> (voiceIndex);
    auto* owner = dynamic_cast<ModulatorSynth*> (getParentProcessor (true));

    // The generator set the voice's start event before it starts its chains;
    // its voice array changes only under the audio lock the rendering holds.
    if (state != nullptr && owner != nullptr)
        if (auto* voice = owner->getVoiceUnlocked (voiceIndex))
            state->startEvent = voice->getStartEvent();

    if (state != nullptr)
        if (const auto v = lookUp (state->startEvent.getEventId()))
            return (float) *v;

    return getDefaultValueAttribute();
}

void EventDataEnvelope::calculateBlock (int startIndex, int numValues)
{
    if (numValues <= 0)
        return;

    auto* data = internalBuffer.getWritePointer (0) + startIndex;
    auto* state = getStateAs<EventDataEnvelopeState> (getCurrentVoice());

    if (state == nullptr)
    {
        juce::FloatVectorOperations::fill (data, getDefaultValueAttribute(), numValues);
        return;
    }

    const auto looked = lookUp (state->startEvent.getEventId());
    const auto d = looked ? (float) *looked : getDefaultValueAttribute();
    auto& ramp = state->ramp;

    if (d != ramp.target)
        ramp.setTarget (d, getRampSteps());

    if (! ramp.isRamping())
    {
        juce::FloatVectorOperations::fill (data, ramp.current, numValues);
        return;
    }

    for (int i = 0; i < numValues; ++i)
        data[i] = ramp.advance();
}

juce::ValueTree EventDataEnvelope::exportAsValueTree() const
{
    auto v = EnvelopeModulator::exportAsValueTree();
    v.setProperty (slotIndexId, (double) getAttribute (SlotIndex), nullptr);
    v.setProperty (defaultValueId, (double) getAttribute (DefaultValue), nullptr);
    v.setProperty (smoothingTimeId, (double) getAttribute (SmoothingTime), nullptr);
    return v;
}

void EventDataEnvelope::restoreFromValueTree (const juce::ValueTree& v)
{
    EnvelopeModulator::restoreFromValueTree (v);
    setInternalAttribute (SlotIndex, readAttribute (v, slotIndexId));
    setInternalAttribute (DefaultValue, readAttribute (v, defaultValueId));
    setInternalAttribute (SmoothingTime, readAttribute (v, smoothingTimeId));
}

} // namespace vantor
