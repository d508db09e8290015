/*
 * Renders one modulation envelope per voice, or a single shared one in monophonic mode, and keeps
 * the held-key count that mode needs. A subclass computes the raw values in calculateBlock; render
 * surrounds that call with the current voice and scratch buffer it works on, then applies the
 * result to the destination. The monophonic and retrigger flags are atomics, so a render can read
 * them while another thread writes. Growing the voice count takes two calls in order:
 * prepareVoiceStates allocates, then commitVoiceStates installs the result without allocating.
 */
#include "core/tree/modulation/EnvelopeModulator.h"

#include "frontend/controller/MainController.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/modulation/ModulatorChain.h"

namespace vantor
{

EnvelopeModulator::EnvelopeModulator (MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m)
    : Modulation (m),
      Modulator (mc, id, numVoices),
      VoiceModulation (m, numVoices),
      TimeModulation (m)
{
    // The names made once per process (a name made from text is a lookup in
    // the string pool under its lock).
    static const juce::Identifier monophonicId ("Monophonic"), retriggerId ("Retrigger");
    // The order of these calls must match the Parameters enum, since the attributes are addressed
    // by index: Monophonic is 0, Retrigger is 1.
    addParameterName (monophonicId);
    addParameterName (retriggerId);
    updateParameterSlots();

    // The intensity is set from the audio thread too (a modulation slot, a
    // script's control callback): its listeners hear of it through a pooled
    // timer's flag, never a posted message.
    if (auto* controller = getMainController())
        getIntensityBroadcaster().enableLockFreeUpdate (controller->getGlobalUIUpdater());
}

EnvelopeModulator::~EnvelopeModulator()
{
    // Cleared first, so weak references already read null while the members are being destroyed.
    masterReference.clear();
}

void EnvelopeModulator::reset (int voiceIndex)
{
    // An older voice that ends leaves the display alone, because it shows the newest voice.
    if (voiceIndex == getLastStartedVoice())
        setDisplayValue (1, 0.0f);
}

bool EnvelopeModulator::shouldUpdatePlotter() const
{
    return isMonophonic() || getCurrentVoice() == getLastStartedVoice();
}

float EnvelopeModulator::getAttribute (int index) const
{
    switch (index)
    {
        case Monophonic: return isMonophonic() ? 1.0f : 0.0f;
        case Retrigger:  return shouldRetrigger() ? 1.0f : 0.0f;
        default:         return 0.0f;
    }
}

float EnvelopeModulator::getDefaultValue (int index) const
{
    return index == Retrigger ? 1.0f : 0.0f;
}

void EnvelopeModulator::setInternalAttribute (int index, float newValue)
{
    switch (index)
    {
        // Exactly 0.5 counts as off, and so does NaN, as its comparison is false. Relaxed order is
        // enough because no other data is published through the flag.
        case Monophonic: monophonic.store (newValue > 0.5f, std::memory_order_relaxed); break;
        case Retrigger:  retrigger.store (newValue > 0.5f, std::memory_order_relaxed); break;
        default:         break;
    }
}

void EnvelopeModulator::handleVantorEvent (const VantorEvent& e)
{
    const auto type = e.getType();

    if (isMonophonic())
    {
        // A negative note number becomes a huge size_t here, so the size checks below reject it as
        // they do any note above 127.
        const auto note = (size_t) e.getNoteNumber();

        if (type == VantorEvent::Type::NoteOn && note < pressedKeys.size())
        {
            // A repeated note-on must not count twice: note 60 on, on, off gives 1, 1, 0.
            if (! pressedKeys.test (note))
            {
                pressedKeys.set (note);
                ++numPressedKeys;
            }
        }
        else if (type == VantorEvent::Type::NoteOff && note < pressedKeys.size())
        {
            if (pressedKeys.test (note))
            {
                pressedKeys.reset (note);

                if (numPressedKeys > 0)
                    --numPressedKeys;
            }
        }
        else if (type == VantorEvent::Type::AllNotesOff)
        {
            pressedKeys.reset();
            numPressedKeys = 0;
        }
    }

    // Outside the monophonic branch, so polyphonic envelopes stop their voices too.
    if (type == VantorEvent::Type::AllNotesOff)
        allNotesOff();
}

void EnvelopeModulator::render (int voiceIndex, float* destination, float* scratch, int startIndex, int numValues)
{
    if (destination == nullptr || scratch == nullptr || numValues <= 0)
        return;

    setCurrentVoice (voiceIndex);
    // The size runs from the start of the buffer, not from startIndex: start 8 with 16 values
    // needs 24.
    setScratchBuffer (scratch, startIndex + numValues);
    calculateBlock (startIndex, numValues);
    applyTimeModulation (destination, startIndex, numValues);

    if (isMonophonic() || voiceIndex == getLastStartedVoice())
    {
        setDisplayValue (1, scratch[startIndex]);
        pushPlotterValues (scratch, startIndex, numValues);
    }

    // No voice is current between renders.
    setCurrentVoice (-1);
}

void EnvelopeModulator::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    Processor::prepareToPlay (sampleRate, samplesPerBlock);
    TimeModulation::prepareToPlay (sampleRate);

    // Envelopes apply a new intensity at once.
    getIntensityRamp().setCurrentAndTarget (getIntensity());
}

void EnvelopeModulator::resetVoiceModulation (bool skip, int voiceIndex)
{
    if (! skip)
        startVoice (voiceIndex);
}

bool EnvelopeModulator::isPlainEnvelope() const
{
    // Relies on the complete object: inside this class's constructor or destructor the cast gives
    // null even for a chain.
    return dynamic_cast<const ModulatorChain*> (this) == nullptr;
}

juce::ValueTree EnvelopeModulator::exportAsValueTree() const
{
    auto v = Processor::exportAsValueTree();

    if (isPlainEnvelope())
    {
        v.setProperty ("Monophonic", getAttribute (Monophonic), nullptr);
        v.setProperty ("Retrigger", getAttribute (Retrigger), nullptr);

        if (getMode() != GainMode)
            v.setProperty ("Bipolar", isBipolar(), nullptr);
    }

    v.setProperty ("Intensity", getIntensity(), nullptr);
    return v;
}

void EnvelopeModulator::restoreFromValueTree (const juce::ValueTree& v)
{
    Processor::restoreFromValueTree (v);

    if (isPlainEnvelope())
    {
        setInternalAttribute (Monophonic, ValueTreeReader::toFloat (v.getProperty ("Monophonic", 0.0f), 0.0f));
        setInternalAttribute (Retrigger, ValueTreeReader::toFloat (v.getProperty ("Retrigger", 0.0f), 0.0f));
        ModulatorStateHelpers::restoreBipolar (*this, v);
    }

    ModulatorStateHelpers::restoreIntensity (*this, v);
    updateActiveStateInChain();
}

bool EnvelopeModulator::prepareVoiceStates (int n)
{
    // Zeroed first, so after a failed preparation the commit changes neither states nor voice
    // count.
    pendingVoices = 0;

    if (! states.prepareGrowth (n))
        return false;

    // The count never shrinks: with 64 voices, a request for 32 leaves 64 pending and the commit
    // skips setNumVoices.
    pendingVoices = juce::jmax (n, getNumVoices());
    return true;
}

void EnvelopeModulator::commitVoiceStates() noexcept
{
    // States go in before the count rises, so no voice below the new count is left without one.
    states.commitGrowth();

    if (pendingVoices > getNumVoices())
        setNumVoices (pendingVoices);

    pendingVoices = 0;
}

} // namespace vantor
