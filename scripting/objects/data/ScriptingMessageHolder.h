#pragma once

// ScriptingObjects::ScriptingMessageHolder: the script object
// "MessageHolder", one engine event (VantorEvent) kept outside the audio
// thread's event buffer, so that scripts can build, inspect, copy and keep
// events and other objects can hand events to scripts. Engine.
// createMessageHolder makes an empty one (all 16 bytes zero); Message.store
// copies the current event into one; the unordered stack fills them.
//
// Constants: the event types "Empty" 0 ... "ProgramChange" 13.
// Methods (registered in this order, numbers through the checked
// conversions; "low byte" is the integer's lowest 8 bits; none reports):
//   setNoteNumber (low byte, above 127 gives 127), setVelocity,
//   setControllerNumber (128 makes a PitchBend, 129 an Aftertouch, the
//   number unchanged; any other the number), setControllerValue (a
//   PitchBend takes the 14-bit value, else the low byte), setChannel (no
//   range check), setGain (-100 ... 36), setType (0 ... 13, others change
//   nothing), setTransposeAmount, setFineDetune, setCoarseDetune,
//   setTimestamp (0 ... 2^30 - 1, the flags kept), setStartOffset (low 16
//   bits), getControllerNumber, getControllerValue, getNoteNumber,
//   getVelocity, ignoreEvent, getEventId, getChannel, getGain,
//   isMonophonicAfterTouch, getMonophonicAftertouchPressure,
//   setMonophonicAfterTouchPressure, isPolyAftertouch,
//   getPolyAfterTouchNoteNumber, getPolyAfterTouchPressureValue,
//   setPolyAfterTouchNoteNumberAndPressureValue, getTransposeAmount,
//   getCoarseDetune, getFineDetune, getTimestamp (bits 0 ... 27), isNoteOn,
//   isNoteOff, isController (Controller, PitchBend or Aftertouch), clone (a
//   new holder for the same module with a copy of the event), dump (one line
//   "Type: X, Channel: N, Number: N, Value: N, EventId: N, Timestamp: N, ";
//   a PitchBend shows its 14-bit value and no number or id).
//
// Threads: no lock; the thread of the script that holds it (the audio thread
// for MIDI callbacks). Every method but clone and dump is a few byte
// operations without allocation.

#include "frontend/events/VantorEvent.h"
#include "scripting/objects/ScriptingBaseObjects.h"

namespace vantor
{
namespace ScriptingObjects
{

class ScriptingMessageHolder : public ConstScriptingObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptingMessageHolder>;

    explicit ScriptingMessageHolder (ProcessorWithScriptingContent* owner);
    ~ScriptingMessageHolder() override;

    juce::Identifier getObjectName() const override { return "MessageHolder"; }

    // The holder a script value holds, or null.
    static ScriptingMessageHolder* fromVar (const juce::var& value) noexcept;

    // Replaces the whole event (how other objects fill holders).
    void setMessage (const VantorEvent& e) noexcept { event = e; }

    // A copy of the held event.
    VantorEvent getMessageCopy() const noexcept { return event; }

    // The debugger shows the dump.
    juce::String getValueText() const override { return dump(); }

    //==========================================================================
    void setNoteNumber (int newNoteNumber) noexcept;
    void setVelocity (int newVelocity) noexcept;
    void setControllerNumber (int newControllerNumber) noexcept;
    void setControllerValue (int newControllerValue) noexcept;
    void setChannel (int newChannel) noexcept;
    void setGain (int gainInDecibels) noexcept;
    void setType (int type) noexcept;
    void setTransposeAmount (int transposeValue) noexcept;
    void setFineDetune (int cents) noexcept;
    void setCoarseDetune (int semiToneDetune) noexcept;
    void setTimestamp (int timestampSamples) noexcept;
    void setStartOffset (int offset) noexcept;
    int getControllerNumber() const noexcept;
    int getControllerValue() const noexcept;
    void ignoreEvent (bool shouldBeIgnored) noexcept { event.ignoreEvent (shouldBeIgnored); }
    void setPolyAfterTouchNoteNumberAndPressureValue (int noteNumber, int aftertouchAmount) noexcept;
    bool isAftertouch() const noexcept { return event.getType() == VantorEvent::Type::Aftertouch; }
    bool isController() const noexcept;

    juce::var clone() const;
    juce::String dump() const;

private:
    VantorEvent event;

    JUCE_DECLARE_NON_COPYABLE (ScriptingMessageHolder)
};

} // namespace ScriptingObjects
} // namespace vantor
