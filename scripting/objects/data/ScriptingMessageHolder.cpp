/*
 * Wraps one event for scripts: the constructor registers every script function under its name with
 * a small lambda, which casts the object back, converts the arguments and calls a method that
 * reads or writes the held event. Notes, controllers, pitch bend and aftertouch share the event's
 * number and value fields, so the type decides what the two mean. A script that builds a pitch
 * bend must therefore set the type before the value. Functions that only change the event hand
 * undefined back to the script.
 */
#include "scripting/objects/data/ScriptingMessageHolder.h"

#include "scripting/objects/ApiHelpers.h"

namespace vantor
{
namespace ScriptingObjects
{

namespace
{
using juce::var;
using Type = VantorEvent::Type;

// The cast is unchecked, so these lambdas may only be registered on a ScriptingMessageHolder. They
// capture nothing and reach the instance through this argument alone.
ScriptingMessageHolder& self (ApiClass* o) noexcept { return *static_cast<ScriptingMessageHolder*> (o); }
int toInt (const var& v) noexcept { return ApiHelpers::toIntArgument (v); }
// Keeps the low eight bits and reads them as two's complement, so out-of-range numbers wrap
// instead of clamping: 127 stays 127, 128 becomes -128, 200 becomes -56 and -1 stays -1.
int signedByte (int v) noexcept { return (int) (std::int8_t) (std::uint8_t) (v & 0xFF); }

// The position in this table is the number a script sees for the type, and setType casts that
// number straight to VantorEvent::Type. The order must therefore follow the enum, and a new type
// needs its name at the matching index.
const char* const typeNames[] = { "Empty", "NoteOn", "NoteOff", "Controller", "PitchBend", "Aftertouch",
                                  "AllNotesOff", "SongPosition", "MidiStart", "MidiStop", "VolumeFade",
                                  "PitchFade", "TimerEvent", "ProgramChange" };
constexpr int numTypes = (int) std::size (typeNames);
} // namespace

ScriptingMessageHolder::ScriptingMessageHolder (ProcessorWithScriptingContent* owner)
    : ConstScriptingObject (owner, numTypes)
{
    // Stops the build if a change to VantorEvent alters its size.
    static_assert (sizeof (VantorEvent) == 16);

    // Publishes each type name as a script constant, so a script can pass NoteOn (1) or PitchBend
    // (4) to setType. The count is the one given to the base class above.
    for (int i = 0; i < numTypes; ++i)
        addConstant (typeNames[i], i);

    addFunction1 ("setNoteNumber", [] (var& r, ApiClass* o, var a) { self (o).setNoteNumber (toInt (a)); r = var::undefined(); });
    addFunction1 ("setVelocity", [] (var& r, ApiClass* o, var a) { self (o).setVelocity (toInt (a)); r = var::undefined(); });
    addFunction1 ("setControllerNumber", [] (var& r, ApiClass* o, var a) { self (o).setControllerNumber (toInt (a)); r = var::undefined(); });
    addFunction1 ("setControllerValue", [] (var& r, ApiClass* o, var a) { self (o).setControllerValue (toInt (a)); r = var::undefined(); });
    addFunction1 ("setChannel", [] (var& r, ApiClass* o, var a) { self (o).setChannel (toInt (a)); r = var::undefined(); });
    addFunction1 ("setGain", [] (var& r, ApiClass* o, var a) { self (o).setGain (toInt (a)); r = var::undefined(); });
    addFunction1 ("setType", [] (var& r, ApiClass* o, var a) { self (o).setType (toInt (a)); r = var::undefined(); });
    addFunction1 ("setTransposeAmount", [] (var& r, ApiClass* o, var a) { self (o).setTransposeAmount (toInt (a)); r = var::undefined(); });
    addFunction1 ("setFineDetune", [] (var& r, ApiClass* o, var a) { self (o).setFineDetune (toInt (a)); r = var::undefined(); });
    addFunction1 ("setCoarseDetune", [] (var& r, ApiClass* o, var a) { self (o).setCoarseDetune (toInt (a)); r = var::undefined(); });
    addFunction1 ("setTimestamp", [] (var& r, ApiClass* o, var a) { self (o).setTimestamp (toInt (a)); r = var::undefined(); });
    addFunction1 ("setStartOffset", [] (var& r, ApiClass* o, var a) { self (o).setStartOffset (toInt (a)); r = var::undefined(); });
    addFunction0 ("getControllerNumber", [] (var& r, ApiClass* o) { r = self (o).getControllerNumber(); });
    addFunction0 ("getControllerValue", [] (var& r, ApiClass* o) { r = self (o).getControllerValue(); });
    addFunction0 ("getNoteNumber", [] (var& r, ApiClass* o) { r = self (o).getMessageCopy().getNumber(); });
    addFunction0 ("getVelocity", [] (var& r, ApiClass* o) { r = self (o).getMessageCopy().getValue(); });
    addFunction1 ("ignoreEvent", [] (var& r, ApiClass* o, var a) { self (o).ignoreEvent (ApiHelpers::toBoolArgument (a)); r = var::undefined(); });
    addFunction0 ("getEventId", [] (var& r, ApiClass* o) { r = (int) self (o).getMessageCopy().getEventId(); });
    addFunction0 ("getChannel", [] (var& r, ApiClass* o) { r = self (o).getMessageCopy().getChannel(); });
    addFunction0 ("getGain", [] (var& r, ApiClass* o) { r = self (o).getMessageCopy().getGain(); });
    addFunction0 ("isMonophonicAfterTouch", [] (var& r, ApiClass* o) { r = self (o).isAftertouch(); });
    addFunction0 ("getMonophonicAftertouchPressure", [] (var& r, ApiClass* o) { r = self (o).getMessageCopy().getValue(); });
    // Pressure sits in the same value field as velocity, so the velocity setter serves here as
    // well. The type is left alone.
    addFunction1 ("setMonophonicAfterTouchPressure", [] (var& r, ApiClass* o, var a) { self (o).setVelocity (toInt (a)); r = var::undefined(); });
    // The same test as isMonophonicAfterTouch: the event has one aftertouch type, so both
    // functions give the same answer.
    addFunction0 ("isPolyAftertouch", [] (var& r, ApiClass* o) { r = self (o).isAftertouch(); });
    addFunction0 ("getPolyAfterTouchNoteNumber", [] (var& r, ApiClass* o) { r = self (o).getMessageCopy().getNumber(); });
    addFunction0 ("getPolyAfterTouchPressureValue", [] (var& r, ApiClass* o) { r = self (o).getMessageCopy().getValue(); });
    addFunction2 ("setPolyAfterTouchNoteNumberAndPressureValue", [] (var& r, ApiClass* o, var a, var b)
                  { self (o).setPolyAfterTouchNoteNumberAndPressureValue (toInt (a), toInt (b)); r = var::undefined(); });
    addFunction0 ("getTransposeAmount", [] (var& r, ApiClass* o) { r = self (o).getMessageCopy().getTransposeAmount(); });
    addFunction0 ("getCoarseDetune", [] (var& r, ApiClass* o) { r = self (o).getMessageCopy().getCoarseDetune(); });
    addFunction0 ("getFineDetune", [] (var& r, ApiClass* o) { r = self (o).getMessageCopy().getFineDetune(); });
    addFunction0 ("getTimestamp", [] (var& r, ApiClass* o) { r = self (o).getMessageCopy().getTimestamp(); });
    addFunction0 ("isNoteOn", [] (var& r, ApiClass* o) { r = self (o).getMessageCopy().getType() == Type::NoteOn; });
    addFunction0 ("isNoteOff", [] (var& r, ApiClass* o) { r = self (o).getMessageCopy().getType() == Type::NoteOff; });
    addFunction0 ("isController", [] (var& r, ApiClass* o) { r = self (o).isController(); });
    addFunction0 ("clone", [] (var& r, ApiClass* o) { r = self (o).clone(); });
    addFunction0 ("dump", [] (var& r, ApiClass* o) { r = self (o).dump(); });
}

ScriptingMessageHolder::~ScriptingMessageHolder() = default;

// Gives null when the value holds no object or one of another class, so callers must check the
// result. The pointer owns nothing; the var, or another reference, has to keep the holder alive.
ScriptingMessageHolder* ScriptingMessageHolder::fromVar (const juce::var& value) noexcept
{
    return dynamic_cast<ScriptingMessageHolder*> (value.getObject());
}

void ScriptingMessageHolder::setNoteNumber (int newNoteNumber) noexcept
{
    event.setNoteNumber (newNoteNumber);
}

void ScriptingMessageHolder::setVelocity (int newVelocity) noexcept
{
    event.setValue (newVelocity);
}

// 128 and 129 are pseudo controller numbers that switch the type to pitch bend or aftertouch and
// leave the number field as it was. Any other number is stored without touching the type.
void ScriptingMessageHolder::setControllerNumber (int newControllerNumber) noexcept
{
    if (newControllerNumber == 128)
        event.setType (Type::PitchBend);
    else if (newControllerNumber == 129)
        event.setType (Type::Aftertouch);
    else
        event.setNumber (newControllerNumber);
}

void ScriptingMessageHolder::setControllerValue (int newControllerValue) noexcept
{
    // A pitch bend is a 14-bit value split over two fields, the low seven bits in the number and
    // the high seven in the value. 10000 is stored as number 16 and value 78 (78 * 128 + 16). Bits
    // above the 14th are dropped, so 16384 ends up as 0.
    if (event.getType() == Type::PitchBend)
    {
        event.setNumber (newControllerValue & 127);
        event.setValue ((newControllerValue >> 7) & 127);
    }
    else
    {
        event.setValue (newControllerValue);
    }
}

void ScriptingMessageHolder::setChannel (int newChannel) noexcept
{
    event.setChannel (newChannel);
}

void ScriptingMessageHolder::setGain (int gainInDecibels) noexcept
{
    event.setGain (gainInDecibels);
}

void ScriptingMessageHolder::setType (int type) noexcept
{
    // Accepts 0 to 13, the indexes of typeNames; anything else leaves the type unchanged, so the
    // cast never yields a value outside the table.
    if (juce::isPositiveAndBelow (type, numTypes))
        event.setType ((Type) type);
}

void ScriptingMessageHolder::setTransposeAmount (int transposeValue) noexcept
{
    event.setTransposeAmount (signedByte (transposeValue));
}

void ScriptingMessageHolder::setFineDetune (int cents) noexcept
{
    event.setFineDetune (signedByte (cents));
}

void ScriptingMessageHolder::setCoarseDetune (int semiToneDetune) noexcept
{
    event.setCoarseDetune (signedByte (semiToneDetune));
}

void ScriptingMessageHolder::setTimestamp (int timestampSamples) noexcept
{
    event.setTimestamp (timestampSamples);
}

void ScriptingMessageHolder::setStartOffset (int offset) noexcept
{
    // Only the low 16 bits are kept: 65535 is the largest offset, 65536 wraps to 0 and 70000 to
    // 4464.
    event.setStartOffset ((std::uint16_t) (offset & 0xFFFF));
}

int ScriptingMessageHolder::getControllerNumber() const noexcept
{
    return event.getControllerNumber();
}

int ScriptingMessageHolder::getControllerValue() const noexcept
{
    // Reverses the split made in setControllerValue: value 78 and number 16 give (78 << 7) | 16 =
    // 10000.
    if (event.getType() == Type::PitchBend)
        return (event.getValue() << 7) | event.getNumber();

    return event.getValue();
}

// Writes the note to the number field and the pressure to the value field, where the two poly
// aftertouch getters read them. The type is not changed, so it has to be set separately.
void ScriptingMessageHolder::setPolyAfterTouchNoteNumberAndPressureValue (int noteNumber, int aftertouchAmount) noexcept
{
    event.setNumber (noteNumber);
    event.setValue (aftertouchAmount);
}

bool ScriptingMessageHolder::isController() const noexcept
{
    const auto t = event.getType();
    // Pitch bend and aftertouch count as controllers too, in line with setControllerNumber, which
    // reaches them as 128 and 129.
    return t == Type::Controller || t == Type::PitchBend || t == Type::Aftertouch;
}

juce::var ScriptingMessageHolder::clone() const
{
    // The counted pointer keeps the new holder alive until the returned var has taken its own
    // reference.
    ScriptingMessageHolder::Ptr copy (new ScriptingMessageHolder (getScriptProcessor()));
    copy->setMessage (event);
    return juce::var (copy.get());
}

juce::String ScriptingMessageHolder::dump() const
{
    juce::String s;
    s << "Type: " << event.getTypeString() << ", ";
    s << "Channel: " << event.getChannel() << ", ";

    if (event.getType() == Type::PitchBend)
    {
        // The two halves are joined into the 14-bit value, since the separate fields would mean
        // little to a reader. The event id is printed for the other types only.
        s << "Value: " << getControllerValue() << ", ";
    }
    else
    {
        s << "Number: " << event.getNumber() << ", ";
        s << "Value: " << event.getValue() << ", ";
        s << "EventId: " << (int) event.getEventId() << ", ";
    }

    s << "Timestamp: " << event.getTimestamp() << ", ";
    return s;
}

} // namespace ScriptingObjects
} // namespace vantor
