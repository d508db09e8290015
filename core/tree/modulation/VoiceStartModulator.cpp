/*
 * Keeps one value per voice, computed at the note-on and held until the voice stops. The event
 * handler leaves its result in a single pending value which startVoice copies into the voice, so a
 * note-on has to be handled before its voice starts. Growing takes two steps: prepareVoiceStates
 * allocates and may fail, commitVoiceStates swaps the new values in.
 */
#include "core/tree/modulation/VoiceStartModulator.h"

#include <algorithm>
#include <new>

#include "frontend/controller/MainController.h"

namespace vantor
{

VoiceStartModulator::VoiceStartModulator (MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m)
    : Modulation (m),
      Modulator (mc, id, numVoices),
      VoiceModulation (m, numVoices),
      voiceValues ((size_t) juce::jmax (0, numVoices), 1.0f)
{
    // The intensity is set from the audio thread too (a modulation slot, a
    // script's control callback): its listeners hear of it through a pooled
    // timer's flag, never a posted message.
    if (auto* controller = getMainController())
        getIntensityBroadcaster().enableLockFreeUpdate (controller->getGlobalUIUpdater());
}

VoiceStartModulator::~VoiceStartModulator() = default;

float VoiceStartModulator::getVoiceStartValue (int voiceIndex) const
{
    return juce::isPositiveAndBelow (voiceIndex, (int) voiceValues.size()) ? voiceValues[(size_t) voiceIndex] : 0.0f;
}

void VoiceStartModulator::handleVantorEvent (const VantorEvent& e)
{
    if (e.getType() == VantorEvent::Type::NoteOn)
        pendingValue = calculateVoiceStartValue (e);
}

float VoiceStartModulator::startVoice (int voiceIndex)
{
    // Copied before the reset below, so the caller still gets the value the voice took. With the
    // reset on, a second voice started from the same note-on takes -1; without it, both share the
    // value.
    const auto value = pendingValue;

    if (juce::isPositiveAndBelow (voiceIndex, (int) voiceValues.size()))
        voiceValues[(size_t) voiceIndex] = value;

    setDisplayValue (1, value);

    if (resetPending)
        pendingValue = -1.0f;

    return value;
}

void VoiceStartModulator::stopVoice (int voiceIndex)
{
    if (juce::isPositiveAndBelow (voiceIndex, (int) voiceValues.size()))
        voiceValues[(size_t) voiceIndex] = -1.0f;
}

juce::ValueTree VoiceStartModulator::exportAsValueTree() const
{
    auto v = Processor::exportAsValueTree();
    ModulatorStateHelpers::exportIntensityAndBipolar (*this, v);
    return v;
}

void VoiceStartModulator::restoreFromValueTree (const juce::ValueTree& v)
{
    Processor::restoreFromValueTree (v);
    ModulatorStateHelpers::restoreBipolar (*this, v);
    ModulatorStateHelpers::restoreIntensity (*this, v);
    updateActiveStateInChain();
}

bool VoiceStartModulator::prepareVoiceStates (int n)
{
    // Drops a growth that was prepared but not committed, so a commit after a call that needs no
    // growth changes nothing.
    pendingVoiceValues = {};

    if (n <= (int) voiceValues.size())
        return true;

    try
    {
        // Filled beside the live values, which stay as they are when the allocation fails.
        pendingVoiceValues.assign ((size_t) n, 1.0f);
        return true;
    }
    catch (const std::bad_alloc&)
    {
        pendingVoiceValues = {};
        return false;
    }
}

void VoiceStartModulator::commitVoiceStates() noexcept
{
    if (pendingVoiceValues.size() <= voiceValues.size())
        return;

    // Copied at the commit, not in prepareVoiceStates, so values of voices started in between are
    // kept. Growing from 64 to 128 keeps the first 64 and leaves 1.0 in the rest.
    std::copy (voiceValues.begin(), voiceValues.end(), pendingVoiceValues.begin());
    voiceValues.swap (pendingVoiceValues);
    setNumVoices ((int) voiceValues.size());
    // The old values go here, on the thread that commits.
    pendingVoiceValues = {};
}

} // namespace vantor
