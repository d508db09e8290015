/*
 * Mutes the notes of other processors in the same choke group when a note starts here, as an open
 * hi-hat falls silent under a closed one. Events enter through processEvent, which filters
 * note-ons by key range and remembers note-ons and note-offs in two fixed-size lists. An accepted
 * note-on reaches the other group members through the controller's list of choke listeners, and
 * each of them ends its own remembered notes through its owner synth. The parameters are relaxed
 * atomics, so they can be set while events are processed.
 */
#include "modules/midi/ChokeGroupProcessor.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/synth/ModulatorSynth.h"
#include "core/tree/chains/ModuleTypeLists.h"
#include "frontend/threads/LockHelpers.h"
#include "frontend/controller/MainController.h"

namespace vantor
{

namespace
{

// Indexed by the parameter enum: export and restore pair entry i with attribute i, so a different
// order here would store values under the wrong names.
const juce::Identifier parameterIds[] = { "ChokeGroup", "LoKey", "HiKey", "KillVoice" };

// A stored or set key: a whole MIDI key.
int toKey (double value) noexcept
{
    return ValueTreeReader::clampToInt (value, 0, 127, 0);
}

} // namespace

//==============================================================================
void ChokeGroupProcessor::EventList::add (const VantorEvent& e) noexcept
{
    // A full list drops the event, so nothing is allocated, but a later choke will not end that
    // note.
    if (size < maxRemembered)
        events[(size_t) size++] = e;
}

// The last entry fills the gap, so the order is not kept; a choke ends every entry, so order
// carries no meaning. With three entries and a match at 0, entry 2 moves to 0, slot 2 is blanked
// and the size becomes 2. An unknown id changes nothing.
void ChokeGroupProcessor::EventList::removeFirstWithId (std::uint16_t eventId) noexcept
{
    for (int i = 0; i < size; ++i)
    {
        if (events[(size_t) i].getEventId() == eventId)
        {
            events[(size_t) i] = events[(size_t) size - 1];
            events[(size_t) size - 1] = VantorEvent();
            --size;
            return;
        }
    }
}

//==============================================================================
ChokeGroupProcessor::ChokeGroupProcessor (MainController* mc, const juce::String& id)
    : MidiProcessor (mc, id)
{
    for (const auto& p : parameterIds)
        addParameterName (p);

    updateParameterSlots (numParameters);

    // The audio thread walks the listener list while it renders.
    const LockHelpers::ScopedCheckedLock sl (mc, LockHelpers::Type::AudioLock);
    mc->getEventIdHandler().addChokeListener (this);
}

ChokeGroupProcessor::~ChokeGroupProcessor()
{
    {
        const LockHelpers::ScopedCheckedLock sl (getMainController(), LockHelpers::Type::AudioLock);
        getMainController()->getEventIdHandler().removeChokeListener (this);
    }

    notes.clear();
    noteOffs.clear();
}

juce::String ChokeGroupProcessor::getName() const { return ModuleTypeLists::getDisplayName (getClassType()); }
juce::String ChokeGroupProcessor::getDescription() const { return ModuleTypeLists::getDescription (getClassType()); }

//==============================================================================
float ChokeGroupProcessor::getAttribute (int index) const
{
    switch (index)
    {
        case ChokeGroup: return (float) group.load (std::memory_order_relaxed);
        case LoKey:      return (float) loKey.load (std::memory_order_relaxed);
        case HiKey:      return (float) hiKey.load (std::memory_order_relaxed);
        case KillVoice:  return killVoice.load (std::memory_order_relaxed) ? 1.0f : 0.0f;
        default:         return 0.0f;
    }
}

// The defaults leave the whole keyboard playable and choking off (group 0).
float ChokeGroupProcessor::getDefaultValue (int index) const
{
    switch (index)
    {
        case HiKey:     return 127.0f;
        case KillVoice: return 1.0f;
        default:        return 0.0f;
    }
}

void ChokeGroupProcessor::setInternalAttribute (int index, float newValue)
{
    switch (index)
    {
        case ChokeGroup:
            group.store (ValueTreeReader::clampToInt (newValue, 0, maxGroup, 0), std::memory_order_relaxed);
            break;

        // The two limits push each other so that the range never stays inverted: with 0 to 60 set,
        // a LoKey of 72 gives 72 to 72.
        case LoKey:
        {
            const auto k = toKey (newValue);
            loKey.store (k, std::memory_order_relaxed);

            if (hiKey.load (std::memory_order_relaxed) < k)
                hiKey.store (k, std::memory_order_relaxed);

            break;
        }

        case HiKey:
        {
            const auto k = toKey (newValue);
            hiKey.store (k, std::memory_order_relaxed);

            if (loKey.load (std::memory_order_relaxed) > k)
                loKey.store (k, std::memory_order_relaxed);

            break;
        }

        case KillVoice:
            killVoice.store (newValue > 0.5f, std::memory_order_relaxed);
            break;

        default:
            break;
    }
}

//==============================================================================
void ChokeGroupProcessor::processEvent (VantorEvent& e)
{
    using Type = VantorEvent::Type;

    const auto type = e.getType();

    if (type == Type::AllNotesOff)
    {
        notes.clear();
        noteOffs.clear();
        return;
    }

    if (type == Type::Controller && e.getControllerNumber() == 64)
    {
        sustainDown = e.getControllerValue() > 64;

        if (! sustainDown)
            noteOffs.clear();
    }

    // Both limits are inclusive and apply to the transposed key. This runs before the group test,
    // so the range filters notes even in group 0.
    if (type == Type::NoteOn)
    {
        const auto n = e.getNoteNumber() + e.getTransposeAmount();

        if (n < loKey.load (std::memory_order_relaxed) || n > hiKey.load (std::memory_order_relaxed))
            e.ignoreEvent (true);
    }

    const auto g = getChokeGroup();

    // An ignored note is neither remembered nor chokes the others.
    if (e.isIgnored() || g == 0)
        return;

    if (type == Type::NoteOn)
    {
        // Notes of this processor do not choke each other, since the loop below skips this object;
        // they add up until another member's note-on ends them.
        notes.add (e);

        for (const auto& listener : getMainController()->getEventIdHandler().getChokeListeners())
        {
            auto* other = dynamic_cast<ChokeGroupProcessor*> (listener.get());

            // A member that left the tree waits for its deletion (and its
            // generator's) on the message thread, maybe while this block
            // runs: it is left alone.
            if (other != nullptr && other != this && ! other->isPendingDelete() && other->getChokeGroup() == g)
                other->chokeMessageSent();
        }
    }
    else if (type == Type::NoteOff)
    {
        notes.removeFirstWithId (e.getEventId());
        // A released note can still sound, so it stays within reach of a choke until the pedal-up
        // message, an all-notes-off or a choke clears the list.
        noteOffs.add (e);
    }
}

void ChokeGroupProcessor::endNote (const VantorEvent& e, bool killVoices)
{
    auto* owner = getOwnerSynth();

    if (owner == nullptr)
        return;

    if (killVoices)
    {
        // Only the note number is passed on, so the event id plays no part in a kill.
        owner->killVoicesWithNote (e.getNoteNumber());
        return;
    }

    if (e.getType() == VantorEvent::Type::NoteOff)
    {
        owner->noteOffForEvent (e);
        return;
    }

    VantorEvent noteOff (VantorEvent::Type::NoteOff, (std::uint8_t) e.getNoteNumber(), 0, (std::uint8_t) e.getChannel());
    // The new note-off takes the id of the remembered note-on, which ties it to that note rather
    // than to another one on the same key.
    noteOff.setEventId (e.getEventId());
    owner->noteOffForEvent (noteOff);
}

// Runs inside the processEvent call of the member that received the note-on. The setting of the
// choked member, not of the choking one, decides between kill and note-off; it is read once so
// that all notes end the same way.
void ChokeGroupProcessor::chokeMessageSent()
{
    const auto kill = killVoice.load (std::memory_order_relaxed);

    for (int i = 0; i < notes.size; ++i)
        endNote (notes.events[(size_t) i], kill);

    for (int i = 0; i < noteOffs.size; ++i)
        endNote (noteOffs.events[(size_t) i], kill);

    // Without this, the next choke would end the same notes again.
    notes.clear();
    noteOffs.clear();
}

//==============================================================================
juce::ValueTree ChokeGroupProcessor::exportAsValueTree() const
{
    auto v = MidiProcessor::exportAsValueTree();

    for (int i = 0; i < numParameters; ++i)
        v.setProperty (parameterIds[i], getAttribute (i), nullptr);

    return v;
}

// LoKey is set before HiKey, so the stored HiKey wins over an inverted pair: 80 and 40 restore as
// 40 to 40.
void ChokeGroupProcessor::restoreFromValueTree (const juce::ValueTree& v)
{
    MidiProcessor::restoreFromValueTree (v);

    // A missing property reads 0 (a tree without "HiKey" plays only key 0).
    for (int i = 0; i < numParameters; ++i)
        setInternalAttribute (i, ValueTreeReader::toFloat (v.getProperty (parameterIds[i]), 0.0f));
}

} // namespace vantor
