#pragma once

// Modulators that read the values scripts attach to a live note through the
// event-data table of the global routing manager
// (nodes/routing/GlobalRoutingManager.h: 1024 events x 16 slots; a lookup
// needs an event id other than 0 and the entry's stored id to be the
// event's own):
//
// A stored value that is no finite float (NaN, infinity, beyond a float's
// range) counts as a failed lookup.
//
// EventDataModulator ("EventDataModulator", voice-start): the value of the
// note-on's slot, clamped to 0 ... 1, or DefaultValue when the lookup fails.
//   Attributes: 0 "SlotIndex", 1 "DefaultValue".
//
// EventDataEnvelope ("EventDataEnvelope", envelope): at voice start the
// looked-up value (or DefaultValue); then at every block the slot is looked
// up again (unclamped) and a new value is approached by a linear ramp over
// SmoothingTime ms (0 jumps at the next block). The voice keeps its ramp
// from its previous note. It never ends a voice by itself (isPlaying is
// always true) and always runs polyphonically.
//   Attributes: 0 "Monophonic", 1 "Retrigger" (the base's names, ignored),
//   2 "SlotIndex", 3 "DefaultValue", 4 "SmoothingTime".
//
// Setters: a value that is no normal finite number counts as 0; SlotIndex
// keeps the low byte of the whole number, or 16 when that byte is above 16
// (slot 16 reads slot 0; -1 is stored as 16); DefaultValue is clamped to
// 0 ... 1. Other indexes read 0.
//
// Value tree: the kind's properties, then the attributes above (doubles);
// a missing one restores as 0.
//
// Threads: lookups on the audio thread without a lock (a script writing the
// same entry meanwhile is seen before or after its change); attributes from
// any thread (atomic stores read once per block or note).

#include "core/tree/modulation/EnvelopeModulator.h"
#include "core/tree/modulation/VoiceStartModulator.h"
#include "nodes/routing/GlobalRoutingManager.h"

#include <atomic>
#include <optional>

namespace vantor
{

// The slot and default-value part both modulators share.
class EventDataLookup
{
public:
    static constexpr juce::uint8 NoSlot = 16;

    explicit EventDataLookup (MainController* mc);
    virtual ~EventDataLookup();

    // The stored slot byte (see the header comment).
    static juce::uint8 slotFromValue (float value) noexcept;

    // Zero for anything that is no normal finite number.
    static float sanitise (float value) noexcept;

    void setSlotIndex (float value) noexcept { slotIndex.store (slotFromValue (value)); }
    void setDefaultValue (float value) noexcept { defaultValue.store (juce::jlimit (0.0f, 1.0f, sanitise (value))); }

    int getSlotIndex() const noexcept { return slotIndex.load(); }
    float getDefaultValueAttribute() const noexcept { return defaultValue.load(); }

    // The stored value for the event id at the slot; none when the lookup
    // fails, the value is no finite float or no manager exists.
    std::optional<double> lookUp (juce::uint16 eventId) const noexcept;

private:
    nodalis::routing::GlobalRoutingManager::Ptr manager;
    std::atomic<juce::uint8> slotIndex { 0 };
    std::atomic<float> defaultValue { 0.0f };
};

//==============================================================================
class EventDataModulator : public VoiceStartModulator,
                           public EventDataLookup
{
public:
    enum Parameters
    {
        SlotIndex = 0,
        DefaultValue,
        numParameters
    };

    EventDataModulator (MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m);

    static juce::Identifier getClassType() { return juce::Identifier ("EventDataModulator"); }
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override;
    juce::String getDescription() const override;
    juce::Component* createEditor() override { return nullptr; }

    float getAttribute (int index) const override;
    void setInternalAttribute (int index, float value) override;

    float calculateVoiceStartValue (const VantorEvent& e) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;
};

//==============================================================================
class EventDataEnvelope : public EnvelopeModulator,
                          public EventDataLookup
{
public:
    enum Parameters
    {
        SlotIndex = EnvelopeModulator::numEnvelopeParameters,
        DefaultValue,
        SmoothingTime,
        numParameters
    };

    // A linear ramp at the control rate.
    struct Ramp
    {
        // A new target: restarts the ramp over numSteps, or jumps without.
        void setTarget (float newTarget, int numSteps) noexcept;

        // The value before this step, then one step.
        float advance() noexcept;

        bool isRamping() const noexcept { return stepsLeft > 0; }

        float current = 0.0f, target = 0.0f, increment = 0.0f;
        int stepsLeft = 0;
    };

    struct EventDataEnvelopeState : public ModulatorState
    {
        using ModulatorState::ModulatorState;

        VantorEvent startEvent;
        Ramp ramp;
    };

    EventDataEnvelope (MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m);
    ~EventDataEnvelope() override;

    static juce::Identifier getClassType() { return juce::Identifier ("EventDataEnvelope"); }
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override;
    juce::String getDescription() const override;
    juce::Component* createEditor() override { return nullptr; }

    float getAttribute (int index) const override;
    void setInternalAttribute (int index, float value) override;

    // Copies the voice's note-on event; returns its value or DefaultValue.
    float startVoice (int voiceIndex) override;
    void stopVoice (int) override {}
    bool isPlaying (int) const override { return true; }

    void calculateBlock (int startIndex, int numValues) override;

    ModulatorState* createSubclassedState (int voiceIndex) const override { return new EventDataEnvelopeState (voiceIndex); }

    // The ramp length in control-rate steps: SmoothingTime / (1000 / control
    // rate), rounded (0 before the module is prepared).
    int getRampSteps() const noexcept;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

private:
    std::atomic<float> smoothingTime { 0.0f };
};

} // namespace vantor
