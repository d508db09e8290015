/*
 * Keeps an unordered collection of either floats or events, in two separate stacks with a flag
 * that selects the one in use. Inserting compares events by their bytes, while removing and
 * looking up use a comparison the script picks, a built-in one or its own function; until one is
 * set, event lookups find nothing. Scripts can see the floats through Buffers that share the
 * stack's memory, so a change of the float count is followed by an update of the shorter view.
 */
#include "scripting/objects/data/ScriptUnorderedStack.h"

#include "scripting/engine/debug/DebugInformationObjects.h"
#include "scripting/objects/data/IndexedValue.h"
#include "scripting/objects/ApiHelpers.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace vantor
{
namespace ScriptingObjects
{

namespace
{
using juce::var;
using Type = VantorEvent::Type;

ScriptUnorderedStack& self (ApiClass* o) noexcept { return *static_cast<ScriptUnorderedStack*> (o); }
int toInt (const var& v) noexcept { return ApiHelpers::toIntArgument (v); }
bool toBool (const var& v) noexcept { return ApiHelpers::toBoolArgument (v); }

// The 16 bytes as two 64-bit words.
bool bitwiseEqual (const VantorEvent& a, const VantorEvent& b) noexcept
{
    // Copied with memcpy because reading an event through a 64-bit pointer would break the
    // aliasing rules. One differing bit anywhere makes two events unequal.
    std::uint64_t wa[2], wb[2];
    std::memcpy (wa, &a, sizeof (wa));
    std::memcpy (wb, &b, sizeof (wb));
    return wa[0] == wb[0] && wa[1] == wb[1];
}

bool sameEventId (const VantorEvent& a, const VantorEvent& b) noexcept
{
    return a.getEventId() == b.getEventId();
}

// Both must be note-ons: a note-off with the same number and value never matches.
bool sameNoteNumberAndVelocity (const VantorEvent& a, const VantorEvent& b) noexcept
{
    return a.getType() == Type::NoteOn && b.getType() == Type::NoteOn && a.getNumber() == b.getNumber()
           && a.getValue() == b.getValue();
}

// The numbers need only be other than 0 and are not compared with each other: 60 and 64 on channel
// 1 match.
bool sameChannelWithNotes (const VantorEvent& a, const VantorEvent& b) noexcept
{
    return a.getNumber() != 0 && b.getNumber() != 0 && a.getChannel() == b.getChannel();
}

// The event id is left out, so two separate notes with the same data count as equal.
bool sameEventData (const VantorEvent& a, const VantorEvent& b) noexcept
{
    return a.getType() == b.getType() && a.getChannel() == b.getChannel() && a.getNumber() == b.getNumber()
           && a.getValue() == b.getValue() && a.getTransposeAmount() == b.getTransposeAmount()
           && a.getGain() == b.getGain() && a.getCoarseDetune() == b.getCoarseDetune()
           && a.getFineDetune() == b.getFineDetune();
}

// A number argument as a float (finite doubles narrowed; NaN stays NaN and
// so equals nothing).
float toFloat (const var& v) noexcept
{
    if (v.isDouble())
    {
        const auto d = (double) v;

        if (std::isnan (d))
            return std::numeric_limits<float>::quiet_NaN();
    }

    // Clamped before the cast, since casting a double beyond the float range is undefined; 1e300
    // becomes the largest float.
    return (float) juce::jlimit ((double) -std::numeric_limits<float>::max(), (double) std::numeric_limits<float>::max(),
                                 ApiHelpers::toDoubleArgument (v));
}
} // namespace

ScriptUnorderedStack::ScriptUnorderedStack (ProcessorWithScriptingContent* owner)
    : ConstScriptingObject (owner, 5),
      compareFunction (owner, this, {}, 2),
      floatSlots (new FloatSlots())
{
    addConstant ("BitwiseEqual", (int) BitwiseEqual);
    addConstant ("EventId", (int) EventId);
    addConstant ("NoteNumberAndVelocity", (int) NoteNumberAndVelocity);
    addConstant ("NoteNumberAndChannel", (int) NoteNumberAndChannel);
    addConstant ("EqualData", (int) EqualData);

    floatStack.data = floatSlots->data;
    eventStack.data = eventSlots;

    // Covers the full numSlots and gets a counted pointer to the slots, because a script may hold
    // the Buffer longer than this object lives.
    allElementsView = new VariantBuffer (floatSlots->data, numSlots,
                                         juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> (floatSlots.get()));
    elementView = new VariantBuffer (0);
    updateElementView();

    addFunction0 ("isEmpty", [] (var& r, ApiClass* o) { r = self (o).isEmpty(); });
    addFunction0 ("size", [] (var& r, ApiClass* o) { r = self (o).size(); });
    addFunction1 ("asBuffer", [] (var& r, ApiClass* o, var a) { r = self (o).asBuffer (toBool (a)); });
    addFunction1 ("insert", [] (var& r, ApiClass* o, var a) { r = self (o).insert (a); });
    addFunction1 ("remove", [] (var& r, ApiClass* o, var a) { r = self (o).remove (a); });
    addFunction1 ("removeElement", [] (var& r, ApiClass* o, var a) { r = self (o).removeElement (toInt (a)); });
    addFunction1 ("contains", [] (var& r, ApiClass* o, var a) { r = self (o).contains (a); });
    addFunction0 ("clear", [] (var& r, ApiClass* o) { r = self (o).clear(); });
    addFunction2 ("setIsEventStack", [] (var& r, ApiClass* o, var a, var b) { self (o).setIsEventStack (toBool (a), b); r = var::undefined(); });
    addFunction2 ("storeEvent", [] (var& r, ApiClass* o, var a, var b) { r = self (o).storeEvent (toInt (a), b); });
    addFunction1 ("removeIfEqual", [] (var& r, ApiClass* o, var a) { r = self (o).removeIfEqual (a); });
    addFunction1 ("copyTo", [] (var& r, ApiClass* o, var a) { r = self (o).copyTo (a); });
}

ScriptUnorderedStack::~ScriptUnorderedStack() = default;

juce::var ScriptUnorderedStack::getValueAt (int index) const
{
    // Clamped, so index -1 reads slot 0 and an index past the end reads the last slot. Slots at or
    // above the count can be read too, and event mode still reads the floats.
    return (double) floatStack.data[juce::jlimit (0, numSlots - 1, index)];
}

int ScriptUnorderedStack::getIndexFor (const juce::var& subscript) const
{
    return toInt (subscript);
}

void ScriptUnorderedStack::updateElementView() noexcept
{
    // Has to follow each change of floatStack.count. The Buffer object stays the same, so a script
    // holding it sees its length change: with 3 floats stored it has 3 samples.
    elementView->referTo (allElementsView, 0, floatStack.count);
}

juce::var ScriptUnorderedStack::asBuffer (bool getAllElements) const
{
    return juce::var (getAllElements ? allElementsView.get() : elementView.get());
}

// Compares with ==, so NaN is never found: inserting it twice does not count as a duplicate.
int ScriptUnorderedStack::indexOfNumber (float value) const noexcept
{
    for (int i = 0; i < floatStack.count; ++i)
        if (floatStack.data[i] == value)
            return i;

    return -1;
}

int ScriptUnorderedStack::indexOfEvent (const VantorEvent& e) const noexcept
{
    for (int i = 0; i < eventStack.count; ++i)
        if (bitwiseEqual (e, eventStack.data[i]))
            return i;

    return -1;
}

bool ScriptUnorderedStack::insert (const juce::var& value)
{
    if (isEventStack)
    {
        auto* holder = ScriptingMessageHolder::fromVar (value);

        if (holder == nullptr)
            return false;

        const auto e = holder->getMessageCopy();

        // Bytes decide here, not the comparison set by the script: two events with the same id but
        // different values can both be stored.
        if (indexOfEvent (e) >= 0)
            return false;

        eventStack.append (e);
        return true;
    }

    const auto f = toFloat (value);

    if (indexOfNumber (f) >= 0)
        return false;

    floatStack.append (f);
    updateElementView();
    return true;
}

// Gives the index of the first match or -1, for remove, contains and removeIfEqual. An error in
// the script's own comparison leaves as a thrown juce::String, before those callers have removed
// anything.
int ScriptUnorderedStack::findEvent (const juce::var& value)
{
    auto* holder = ScriptingMessageHolder::fromVar (value);

    if (holder == nullptr)
        return -1;

    if (compareMode == ScriptFunction)
    {
        if (compareHolder == nullptr || ! compareFunction.hasFunction())
            return -1;

        for (int i = 0; i < eventStack.count; ++i)
        {
            // One holder is refilled for each element, so a script function that keeps its first
            // argument sees it change on the next round. The second argument is the value the
            // caller passed in.
            compareHolder->setMessage (eventStack.data[i]);
            const var args[2] = { var (compareHolder.get()), value };
            var result;
            const auto r = compareFunction.callSync (args, 2, &result);

            if (r.failed())
                throw r.getErrorMessage();

            if (ApiHelpers::toBoolArgument (result))
                return i;
        }

        return -1;
    }

    // No comparison chosen yet: nothing matches.
    if (compareEvents == nullptr)
        return -1;

    const auto e = holder->getMessageCopy();

    for (int i = 0; i < eventStack.count; ++i)
        if (compareEvents (e, eventStack.data[i]))
            return i;

    return -1;
}

bool ScriptUnorderedStack::remove (const juce::var& value)
{
    if (isEventStack)
        return eventStack.removeAt (findEvent (value));

    const bool removed = floatStack.removeAt (indexOfNumber (toFloat (value)));
    updateElementView();
    return removed;
}

bool ScriptUnorderedStack::removeElement (int index)
{
    if (isEventStack)
        return eventStack.removeAt (index);

    const bool removed = floatStack.removeAt (index);
    updateElementView();
    return removed;
}

bool ScriptUnorderedStack::contains (const juce::var& value)
{
    if (isEventStack)
        return findEvent (value) >= 0;

    return indexOfNumber (toFloat (value)) >= 0;
}

bool ScriptUnorderedStack::clear()
{
    // Clears the stack in use; the other one keeps its elements.
    if (isEventStack)
        return eventStack.clear();

    const bool hadElements = floatStack.clear();
    updateElementView();
    return hadElements;
}

void ScriptUnorderedStack::setIsEventStack (bool shouldBeEventStack, const juce::var& eventCompareFunction)
{
    // Switching modes empties neither stack: floats stored earlier are there again when the flag
    // goes back to false.
    isEventStack = shouldBeEventStack;

    if (eventCompareFunction.isObject())
    {
        compareFunction = WeakCallbackHolder (getScriptProcessor(), this, eventCompareFunction, 2);
        // The mode is set even if the object turns out not to be callable; findEvent then sees no
        // function and matches nothing.
        compareMode = ScriptFunction;

        if (compareFunction.hasFunction())
        {
            compareFunction.incRefCount();
            compareHolder = new ScriptingMessageHolder (getScriptProcessor());
        }

        return;
    }

    compareMode = toInt (eventCompareFunction);

    switch (compareMode)
    {
        case BitwiseEqual:          compareEvents = bitwiseEqual; break;
        case EventId:               compareEvents = sameEventId; break;
        case NoteNumberAndVelocity: compareEvents = sameNoteNumberAndVelocity; break;
        case NoteNumberAndChannel:  compareEvents = sameChannelWithNotes; break;
        case EqualData:             compareEvents = sameEventData; break;
        default:                    compareMode = -1; compareEvents = nullptr; break;
    }
}

// Copies from the stack into the passed holder and leaves the stack unchanged. With 3 events,
// indexes 0 to 2 work and 3 answers false.
bool ScriptUnorderedStack::storeEvent (int index, const juce::var& value)
{
    auto* holder = ScriptingMessageHolder::fromVar (value);

    if (! isEventStack || holder == nullptr || index < 0 || index >= eventStack.count)
        return false;

    holder->setMessage (eventStack.data[index]);
    return true;
}

bool ScriptUnorderedStack::removeIfEqual (const juce::var& value)
{
    if (! isEventStack)
        return false;

    const auto index = findEvent (value);

    if (index < 0)
        return false;

    // Copied first, because the slot may hold another event after the removal.
    const auto e = eventStack.data[index];
    eventStack.removeAt (index);
    // The caller gets the stored event in place of its own: when matching by id, a holder with a
    // note-off can come back with the stored note-on. fromVar gives no null here, since findEvent
    // needed the same holder to find a match.
    ScriptingMessageHolder::fromVar (value)->setMessage (e);
    return true;
}

bool ScriptUnorderedStack::copyTo (const juce::var& target)
{
    if (auto* array = target.getArray())
    {
        array->clearQuick();

        if (isEventStack)
        {
            array->ensureStorageAllocated (eventStack.count);

            for (int i = 0; i < eventStack.count; ++i)
            {
                // Each event needs its own holder: with a shared one the whole array would show
                // the last event.
                ScriptingMessageHolder::Ptr holder (new ScriptingMessageHolder (getScriptProcessor()));
                holder->setMessage (eventStack.data[i]);
                array->add (var (holder.get()));
            }
        }
        else
        {
            array->ensureStorageAllocated (floatStack.count);

            for (int i = 0; i < floatStack.count; ++i)
                array->add ((double) floatStack.data[i]);
        }

        return true;
    }

    if (auto* buffer = VariantBuffer::getBuffer (target))
    {
        if (isEventStack || buffer->getNumSamples() <= floatStack.count)
            return false;

        auto* samples = buffer->getWritePointer();
        // Zeroed in full first, so that 3 values copied to a Buffer of 8 leave samples 3 to 7 at
        // 0.
        juce::FloatVectorOperations::clear (samples, buffer->getNumSamples());
        juce::FloatVectorOperations::copy (samples, floatStack.data, floatStack.count);
        return true;
    }

    if (auto* other = dynamic_cast<ScriptUnorderedStack*> (target.getObject()))
    {
        if (other->isEventStack != isEventStack)
            return false;

        // Without this test the clear below would empty the source before it is copied.
        if (other == this)
            return true;

        if (isEventStack)
        {
            other->eventStack.clear();

            for (int i = 0; i < eventStack.count; ++i)
                other->eventStack.append (eventStack.data[i]);
        }
        else
        {
            other->floatStack.clear();

            for (int i = 0; i < floatStack.count; ++i)
                other->floatStack.append (floatStack.data[i]);

            // The target's count changed, so its own view must follow; the event branch touches no
            // floats.
            other->updateElementView();
        }

        return true;
    }

    return false;
}

// Counts the floats in either mode; getChild checks its index against the same count.
int ScriptUnorderedStack::getNumChildren() const
{
    return floatStack.count;
}

juce::ReferenceCountedObjectPtr<DebugInformationBase> ScriptUnorderedStack::getChild (int index)
{
    if (! juce::isPositiveAndBelow (index, floatStack.count))
        return nullptr;

    SettableDebugInfo::Ptr info (new SettableDebugInfo());
    info->nameText = ApiHelpers::getChildNameForIndex (index).toString();
    info->lookupName = info->nameText;
    // Refers to the index and this stack, not to the number stored there now.
    info->liveValue = IndexedValue (index, this);
    return info.get();
}

} // namespace ScriptingObjects
} // namespace vantor
