/*
 * Binds a script-visible object to one engine event at a time and turns script calls into reads
 * and in-place edits of that event. The constructor registers a wrapper for each script method; a
 * wrapper converts its arguments, calls the member function and hands back the result. Most
 * members fetch the event through writable() or readable(), which report and answer null when
 * nothing suitable is bound, so a binding has to come before any useful call. Two pieces of state
 * outlive a binding: the table of note-on ids by note number and the last paired note-on, which
 * makeArtificialEvent and ignoreEvent use together to match note-offs with earlier artificial
 * note-ons.
 */
#include "scripting/api/ScriptingApiMessage.h"
#include "scripting/objects/data/ScriptingMessageHolder.h"

#include "frontend/controller/MainController.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "ui/infrastructure/audio/EventIdHandler.h"
#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"

namespace vantor
{
namespace ScriptingApi
{

namespace
{
using juce::var;
using Type = VantorEvent::Type;

// Handed to the ApiClass constructor and equal to the number of addConstant calls below; a new
// constant means raising it too.
constexpr int numMessageConstants = 11;
// Equals the size of noteOnIdsByNumber, so a number below it is a valid index into that table.
constexpr int numNoteNumbers = 128;

// The cast is unchecked. It holds because these wrappers are registered only by Message's own
// constructor, so the ApiClass passed in is the base part of a Message.
Message& self (ApiClass* o) noexcept { return *static_cast<Message*> (o); }
int toInt (const var& v) noexcept { return ApiHelpers::toIntArgument (v); }

// Name and argument count of each script method. The constructor registers in this same order with
// the same counts, so an entry added, moved or removed here needs the same change there.
const Message::MethodInfo methodList[] = {
    { "setNoteNumber", 1 }, { "setVelocity", 1 }, { "setControllerNumber", 1 }, { "setControllerValue", 1 },
    { "delayEvent", 1 }, { "setChannel", 1 }, { "setGain", 1 }, { "setTransposeAmount", 1 },
    { "setCoarseDetune", 1 }, { "setFineDetune", 1 }, { "setStartOffset", 1 }, { "store", 1 },
    { "setAllNotesOffCallback", 1 }, { "getControllerNumber", 0 }, { "getControllerValue", 0 },
    { "isProgramChange", 0 }, { "getProgramChangeNumber", 0 }, { "getNoteNumber", 0 }, { "getVelocity", 0 },
    { "ignoreEvent", 1 }, { "getEventId", 0 }, { "getChannel", 0 }, { "isMonophonicAfterTouch", 0 },
    { "getMonophonicAftertouchPressure", 0 }, { "setMonophonicAfterTouchPressure", 1 }, { "isPolyAftertouch", 0 },
    { "getPolyAfterTouchNoteNumber", 0 }, { "getPolyAfterTouchPressureValue", 0 },
    { "setPolyAfterTouchNoteNumberAndPressureValue", 2 }, { "getGain", 0 }, { "getTransposeAmount", 0 },
    { "getCoarseDetune", 0 }, { "getFineDetune", 0 }, { "getTimestamp", 0 }, { "getStartOffset", 0 },
    { "makeArtificial", 0 }, { "makeArtificialOrLocal", 0 }, { "isArtificial", 0 }, { "sendToMidiOut", 0 }
};

// One wrapper per method, in the order of methodList.
#define MESSAGE_SET(name) \
    addFunction1 (#name, [] (var& r, ApiClass* o, var a) { self (o).name (toInt (a)); r = var::undefined(); })
// The name serves both as the registered string and as the member called, so a script name that
// differs from its member, such as makeArtificial, has to be registered by hand.
#define MESSAGE_GET(name) \
    addFunction0 (#name, [] (var& r, ApiClass* o) { r = self (o).name(); })
} // namespace

// The all-notes-off holder starts without a function; setAllNotesOffCallback replaces it later.
Message::Message (ProcessorWithScriptingContent* owner)
    : ScriptingObject (owner),
      ApiClass (numMessageConstants),
      allNotesOffCallback (owner, nullptr, var(), 0)
{
    addConstant ("PITCH_BEND_CC", 128);
    addConstant ("AFTERTOUC_CC", 129);
    addConstant ("Empty ", 0);
    addConstant ("NoteOn", 1);
    addConstant ("NoteOff", 2);
    addConstant ("Controller", 3);
    addConstant ("PitchBend", 4);
    addConstant ("Aftertouch", 5);
    addConstant ("AllNotesOff", 6);
    addConstant ("VolumeFade", 10);
    addConstant ("PitchFade", 11);

    MESSAGE_SET (setNoteNumber);
    MESSAGE_SET (setVelocity);
    MESSAGE_SET (setControllerNumber);
    MESSAGE_SET (setControllerValue);
    MESSAGE_SET (delayEvent);
    MESSAGE_SET (setChannel);
    MESSAGE_SET (setGain);
    MESSAGE_SET (setTransposeAmount);
    MESSAGE_SET (setCoarseDetune);
    MESSAGE_SET (setFineDetune);
    MESSAGE_SET (setStartOffset);
    addFunction1 ("store", [] (var& r, ApiClass* o, var a) { self (o).store (a); r = var::undefined(); });
    addFunction1 ("setAllNotesOffCallback", [] (var& r, ApiClass* o, var a) { self (o).setAllNotesOffCallback (a); r = var::undefined(); });
    MESSAGE_GET (getControllerNumber);
    MESSAGE_GET (getControllerValue);
    MESSAGE_GET (isProgramChange);
    MESSAGE_GET (getProgramChangeNumber);
    MESSAGE_GET (getNoteNumber);
    MESSAGE_GET (getVelocity);
    addFunction1 ("ignoreEvent", [] (var& r, ApiClass* o, var a) { self (o).ignoreEvent (ApiHelpers::toBoolArgument (a)); r = var::undefined(); });
    MESSAGE_GET (getEventId);
    MESSAGE_GET (getChannel);
    MESSAGE_GET (isMonophonicAfterTouch);
    MESSAGE_GET (getMonophonicAftertouchPressure);
    MESSAGE_SET (setMonophonicAfterTouchPressure);
    MESSAGE_GET (isPolyAftertouch);
    MESSAGE_GET (getPolyAfterTouchNoteNumber);
    MESSAGE_GET (getPolyAfterTouchPressureValue);
    addFunction2 ("setPolyAfterTouchNoteNumberAndPressureValue", [] (var& r, ApiClass* o, var a, var b)
                  { self (o).setPolyAfterTouchNoteNumberAndPressureValue (toInt (a), toInt (b)); r = var::undefined(); });
    MESSAGE_GET (getGain);
    MESSAGE_GET (getTransposeAmount);
    MESSAGE_GET (getCoarseDetune);
    MESSAGE_GET (getFineDetune);
    MESSAGE_GET (getTimestamp);
    MESSAGE_GET (getStartOffset);
    // Both script names share one member; the flag decides whether an event that is already
    // artificial keeps its id (false) or is processed again (true).
    addFunction0 ("makeArtificial", [] (var& r, ApiClass* o) { r = self (o).makeArtificialEvent (false); });
    addFunction0 ("makeArtificialOrLocal", [] (var& r, ApiClass* o) { r = self (o).makeArtificialEvent (true); });
    MESSAGE_GET (isArtificial);
    addFunction0 ("sendToMidiOut", [] (var& r, ApiClass* o) { self (o).sendToMidiOut(); r = var::undefined(); });
}

#undef MESSAGE_SET
#undef MESSAGE_GET

Message::~Message()
{
    // Makes every JUCE weak reference to this object read null before its members are destroyed.
    masterReference.clear();
}

const juce::Array<Message::MethodInfo>& Message::getMethodList()
{
    // Built once, on the first call, and shared by all instances; the count comes from the array
    // itself, so it follows the table.
    static const juce::Array<MethodInfo> list (methodList, (int) (sizeof (methodList) / sizeof (methodList[0])));
    return list;
}

//==============================================================================
void Message::setCurrentEvent (VantorEvent& e) noexcept
{
    // Both pointers lead to the same event, so a getter called after a setter in one callback sees
    // the new value.
    writableEvent = &e;
    readEvent = &e;
}

void Message::setCurrentEventReadOnly (const VantorEvent& e) noexcept
{
    // Nulling the writable pointer is what makes setters refuse; a pointer left from an earlier
    // binding would let them write to another event.
    writableEvent = nullptr;
    readEvent = &e;
}

void Message::clearCurrentEvent() noexcept
{
    // Only the binding is dropped. The note-on ids and the last paired note-on stay, because a
    // note-off usually arrives in a later callback than its note-on.
    writableEvent = nullptr;
    readEvent = nullptr;
}

void Message::onAllNotesOff()
{
    // Needs no bound event and passes no arguments to the script function.
    allNotesOffCallback.callSync (nullptr, 0);
}

MainController* Message::getMainController() const noexcept
{
    // Null when there is no owner; callers treat that as having no event-id handler and no MIDI
    // output.
    auto* owner = getScriptProcessor();
    return owner != nullptr ? owner->getScriptMainController() : nullptr;
}

// Reporting does not stop the caller: control returns normally, and each method decides whether to
// go on, as setNoteNumber does, or to give up.
void Message::report (const char* callName, const char* callbackName) const
{
    // The texts are only composed for a listening test sink: the audio
    // thread reaches here too.
    if (composesMisuseTexts())
        reportIllegalCall (juce::String (callName) + "()", callbackName);
}

VantorEvent* Message::writable (const char* callName) const
{
    // A read-only binding ends up here as well, since it sets readEvent alone.
    if (writableEvent == nullptr)
        report (callName, "midi event");

    return writableEvent;
}

const VantorEvent* Message::readable (const char* callName) const
{
    if (readEvent == nullptr)
        report (callName, "midi event");

    return readEvent;
}

//==============================================================================
void Message::ignoreEvent (bool shouldBeIgnored)
{
    auto* e = writable ("ignoreEvent");

    if (e == nullptr)
        return;

    if (! shouldBeIgnored)
    {
        // Clearing the flag touches neither the handler nor the note-on table.
        e->ignoreEvent (false);
        return;
    }

    // An artificial note-off that was just paired gives its note-on back.
    if (readEvent != nullptr && readEvent->isArtificial() && e->getType() == Type::NoteOff
        && lastPairedNoteOn.getType() == Type::NoteOn && e->getEventId() == lastPairedNoteOn.getEventId())
    {
        // Undoes the pairing made by makeArtificialEvent. For example, a note-off for note 60 took
        // note-on id 17 out of the handler; ignoring that note-off stores the note-on again under
        // id 17 and writes 17 back to slot 60, so a later note-off can still end the note.
        if (auto* mc = getMainController())
            mc->getEventIdHandler().storeArtificialNoteOnWithId (lastPairedNoteOn);

        if (lastPairedNoteOn.getNoteNumber() < numNoteNumbers)
            noteOnIdsByNumber[lastPairedNoteOn.getNoteNumber()].store (lastPairedNoteOn.getEventId(), std::memory_order_relaxed);
    }

    e->ignoreEvent (true);
}

int Message::makeArtificialEvent (bool makeLocal)
{
    // Reset before any early return, so ignoreEvent can only undo a pairing made by the latest
    // call, never an older one.
    lastPairedNoteOn = {};

    auto* e = writableEvent;
    auto* mc = getMainController();

    if (e == nullptr || mc == nullptr)
        return 0;

    // Keeps repeated calls from storing the same event twice. sendToMidiOut relies on this when
    // the script has already made the event artificial.
    if (! makeLocal && e->isArtificial())
        return e->getEventId();

    auto& handler = mc->getEventIdHandler();
    const auto number = e->getNoteNumber();
    // Guards each table access below; a number of 128 or more would index past the end.
    const bool hasNoteSlot = number < numNoteNumbers;

    e->setArtificial();

    if (e->getType() == Type::NoteOn)
    {
        // The handler gives the event its new id in this call, so the id may only be copied into
        // the table afterwards.
        handler.storeArtificialNoteOn (*e);

        if (hasNoteSlot)
            noteOnIdsByNumber[number].store (e->getEventId(), std::memory_order_relaxed);
    }
    else if (e->getType() == Type::NoteOff)
    {
        // Id 0 stands for no waiting note-on. Another thread may be writing the slot through
        // rememberArtificialNoteOn; the atomic load yields a whole id, old or new, but relaxed
        // order promises nothing about other memory.
        const std::uint16_t id = hasNoteSlot ? noteOnIdsByNumber[number].load (std::memory_order_relaxed) : std::uint16_t (0);

        if (hasNoteSlot)
            lastPairedNoteOn = handler.popNoteOnFromEventId (id);

        // Reached when the handler has no note-on for the id, and also when the number has no
        // slot, because lastPairedNoteOn was emptied at the top.
        if (lastPairedNoteOn.getType() == Type::Empty)
        {
            // A note-off without a partner is silenced and its slot zeroed, so a stale id is not
            // looked up again.
            e->ignoreEvent (true);

            if (hasNoteSlot)
                noteOnIdsByNumber[number].store (0, std::memory_order_relaxed);

            e->setEventId (0);
        }
        else
        {
            // The note-off takes over its note-on's id, which is how the two belong together: a
            // note-on stored as 17 gets a note-off with id 17.
            e->setEventId (id);
        }
    }

    return e->getEventId();
}

//==============================================================================
void Message::setNoteNumber (int newNoteNumber)
{
    if (auto* e = writable ("setNoteNumber"))
    {
        // The wrong type is only reported; the number is still written below.
        if (e->getType() != Type::NoteOn && e->getType() != Type::NoteOff)
            report ("setNoteNumber", "noteOn / noteOff");

        e->setNoteNumber (newNoteNumber);
    }
}

void Message::setVelocity (int v)
{
    // No type check here. Velocity, controller value and aftertouch pressure are all written
    // through setValue, so setVelocity (64) on a controller event sets its controller value to 64.
    if (auto* e = writable ("setVelocity"))
        e->setValue (v);
}

void Message::setControllerNumber (int n)
{
    if (auto* e = writable ("setControllerNumber"))
        e->setNumber (n);
}

void Message::setControllerValue (int v)
{
    if (auto* e = writable ("setControllerValue"))
        e->setValue (v);
}

void Message::delayEvent (int samplesToDelay)
{
    // Computed in 64 bits, so a large delay cannot wrap to an early time.
    if (auto* e = writable ("delayEvent"))
        e->addToTimestamp (samplesToDelay);
}

void Message::setChannel (int c)
{
    if (auto* e = writable ("setChannel"))
        e->setChannel (c);
}

void Message::setGain (int gainInDecibels)
{
    if (auto* e = writable ("setGain"))
        e->setGain (gainInDecibels);
}

void Message::setTransposeAmount (int t)
{
    if (auto* e = writable ("setTransposeAmount"))
        e->setTransposeAmount (t);
}

void Message::setCoarseDetune (int s)
{
    if (auto* e = writable ("setCoarseDetune"))
        e->setCoarseDetune (s);
}

void Message::setFineDetune (int c)
{
    if (auto* e = writable ("setFineDetune"))
        e->setFineDetune (c);
}

void Message::setStartOffset (int offset)
{
    // Keeps the low 16 bits, so values outside 0 to 65535 wrap instead of clamping: 70000 becomes
    // 4464 and -1 becomes 65535.
    if (auto* e = writable ("setStartOffset"))
        e->setStartOffset ((std::uint16_t) (offset & 0xFFFF));
}

void Message::store (const juce::var& messageEventHolder) const
{
    // Tests readEvent directly, so it also works on a read-only event and stays silent when none
    // is bound.
    if (auto* holder = ScriptingObjects::ScriptingMessageHolder::fromVar (messageEventHolder))
        if (readEvent != nullptr)
            holder->setMessage (*readEvent);
}

void Message::setAllNotesOffCallback (const juce::var& f)
{
    allNotesOffCallback = WeakCallbackHolder (getScriptProcessor(), this, f, 0);
    // Called on the member after the assignment, so it acts on the holder that stays and not on
    // the temporary.
    allNotesOffCallback.incRefCount();
}

juce::var Message::getControllerNumber() const
{
    auto* e = readable ("getControllerNumber");

    if (e == nullptr)
        return var::undefined();

    // Pitch bend and aftertouch answer the values of PITCH_BEND_CC and AFTERTOUC_CC, just above
    // the MIDI controller range of 0 to 127, so one comparison in a script covers all three kinds.
    switch (e->getType())
    {
        case Type::PitchBend:  return 128;
        case Type::Aftertouch: return 129;
        default:               return e->getNumber();
    }
}

juce::var Message::getControllerValue() const
{
    auto* e = readable ("getControllerValue");

    if (e == nullptr)
        return var::undefined();

    // Pitch bend has its own accessor for its value. Other event types, such as a note-on, answer
    // undefined without a report, because an event is bound.
    switch (e->getType())
    {
        case Type::Controller:
        case Type::Aftertouch: return e->getValue();
        case Type::PitchBend:  return e->getPitchWheelValue();
        default:               return var::undefined();
    }
}

juce::var Message::isProgramChange() const
{
    auto* e = readable ("isProgramChange");
    return e != nullptr ? var (e->getType() == Type::ProgramChange) : var::undefined();
}

juce::var Message::getProgramChangeNumber() const
{
    auto* e = readable ("getProgramChangeNumber");

    if (e == nullptr)
        return var::undefined();

    // -1 means an event of another type, while undefined above means no event at all.
    return e->getType() == Type::ProgramChange ? e->getNumber() : -1;
}

// The expression may use e freely: it is evaluated only when e is not null. The method name
// doubles as the text for the report.
#define MESSAGE_READ(method, expression)                      \
    juce::var Message::method() const                        \
    {                                                        \
        auto* e = readable (#method);                        \
        return e != nullptr ? var (expression) : var::undefined(); \
    }

MESSAGE_READ (getNoteNumber, e->getNumber())
MESSAGE_READ (getVelocity, e->getValue())
MESSAGE_READ (getEventId, (int) e->getEventId())
MESSAGE_READ (getChannel, e->getChannel())
MESSAGE_READ (isMonophonicAfterTouch, e->getType() == Type::Aftertouch)
MESSAGE_READ (getMonophonicAftertouchPressure, e->getValue())
MESSAGE_READ (isPolyAftertouch, e->getType() == Type::Aftertouch)
MESSAGE_READ (getGain, e->getGain())
MESSAGE_READ (getTransposeAmount, e->getTransposeAmount())
MESSAGE_READ (getCoarseDetune, e->getCoarseDetune())
MESSAGE_READ (getFineDetune, e->getFineDetune())
MESSAGE_READ (getTimestamp, e->getTimestamp())
MESSAGE_READ (getStartOffset, (int) e->getStartOffset())

#undef MESSAGE_READ

void Message::setMonophonicAfterTouchPressure (int pressure)
{
    if (auto* e = writable ("setMonophonicAfterTouchPressure"))
        e->setValue (pressure);
}

juce::var Message::getPolyAfterTouchNoteNumber() const
{
    auto* e = writable ("getPolyAfterTouchNoteNumber");
    return e != nullptr ? var (e->getNumber()) : var::undefined();
}

juce::var Message::getPolyAfterTouchPressureValue() const
{
    auto* e = writable ("getPolyAfterTouchPressureValue");
    return e != nullptr ? var (e->getValue()) : var::undefined();
}

void Message::setPolyAfterTouchNoteNumberAndPressureValue (int noteNumber, int aftertouchAmount)
{
    // Checked before either write, so the number and the value change together or not at all.
    if (writableEvent != nullptr && readEvent != nullptr && readEvent->getType() == Type::Aftertouch)
    {
        writableEvent->setNumber (noteNumber);
        writableEvent->setValue (aftertouchAmount);
        return;
    }

    report ("setPolyAfterTouchNoteNumberAndPressureValue", "midi event");
}

juce::var Message::isArtificial() const
{
    // Answers a plain false without reporting when nothing is bound.
    return readEvent != nullptr && readEvent->isArtificial();
}

void Message::sendToMidiOut()
{
    auto* e = writable ("sendToMidiOut");
    auto* mc = getMainController();

    if (e == nullptr || mc == nullptr)
        return;

    // Changes the bound event in place, so the copy added below carries the artificial flag and
    // the id settled here.
    makeArtificialEvent (false);

    // Taken only after the pairing work, so the writer lock is held just for the append; it is
    // released when the method returns.
    const SpinReadWriteLock::ScopedWrite sw (mc->getMidiOutputLock());
    mc->getOutputMidiBuffer().addEvent (*e);
}

} // namespace ScriptingApi
} // namespace vantor
