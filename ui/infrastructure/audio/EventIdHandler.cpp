#include "ui/infrastructure/audio/EventIdHandler.h"

#include <cstring>

namespace vantor
{

EventIdHandler::EventIdHandler (VantorEventBuffer& masterBuffer)
    : buffer (masterBuffer),
      artificialEvents (new unsigned char[(size_t) numArtificialSlots * sizeof (VantorEvent)]), // left unset: see SlotState
      artificialSlotState (new std::atomic<std::uint8_t>[numArtificialSlots]())
{
}

EventIdHandler::~EventIdHandler() = default;

int EventIdHandler::channelIndex (const VantorEvent& e) noexcept
{
    // Channel 0 shares the row of channel 1, channels above 16 the row of 16.
    return juce::jlimit (0, numChannels - 1, e.getChannel() - 1);
}

void EventIdHandler::takeNoteOnValues (VantorEvent& noteOff, const VantorEvent& noteOn) noexcept
{
    noteOff.setEventId (noteOn.getEventId());
    noteOff.setTransposeAmount (noteOn.getTransposeAmount());
    noteOff.setGain (noteOn.getGain());
    noteOff.setCoarseDetune (noteOn.getCoarseDetune());
    noteOff.setFineDetune (noteOn.getFineDetune());
}

void EventIdHandler::addToOverflow (const VantorEvent& e, bool endedByAllNotesOff) noexcept
{
    // A full list overwrites the slot after its last entry without counting it.
    overflowEvents[numOverflowEvents] = e;
    overflowEndedByAllNotesOff[numOverflowEvents] = endedByAllNotesOff;

    if (numOverflowEvents < maxOverflowCount)
        ++numOverflowEvents;
}

int EventIdHandler::findInOverflow (const VantorEvent& noteOff) const noexcept
{
    // A note that still sounds comes before one that an all-notes-off ended:
    // otherwise a newer note of the key would keep playing.
    int firstEnded = -1;

    for (int i = 0; i < numOverflowEvents; ++i)
    {
        const auto& e = overflowEvents[i];

        if (e.getNoteNumber() != noteOff.getNoteNumber() || e.getChannel() != noteOff.getChannel())
            continue;

        if (! overflowEndedByAllNotesOff[i])
            return i;

        if (firstEnded < 0)
            firstEnded = i;
    }

    return firstEnded;
}

void EventIdHandler::removeFromOverflow (int index) noexcept
{
    --numOverflowEvents;
    overflowEvents[index] = overflowEvents[numOverflowEvents];
    overflowEndedByAllNotesOff[index] = overflowEndedByAllNotesOff[numOverflowEvents];
    overflowEvents[numOverflowEvents] = {};
    overflowEndedByAllNotesOff[numOverflowEvents] = false;
}

void EventIdHandler::handleEventIds() noexcept
{
    VantorEventBuffer::Iterator it (buffer);

    while (auto* e = it.getNextEventPointer (false))
    {
        switch (e->getType())
        {
            case VantorEvent::Type::AllNotesOff:
            {
                // The held notes move to the overflow list, so that their
                // note-offs (which may still come) find their ids there;
                // they and the notes already listed count as ended.
                for (int i = 0; i < numOverflowEvents; ++i)
                    overflowEndedByAllNotesOff[i] = true;

                for (auto& row : realNoteOnEvents)
                {
                    for (auto& slot : row)
                    {
                        if (slot.getType() == VantorEvent::Type::Empty)
                            continue;

                        bool alreadyThere = false;

                        for (int i = 0; i < numOverflowEvents && ! alreadyThere; ++i)
                            alreadyThere = overflowEvents[i] == slot;

                        if (! alreadyThere)
                            addToOverflow (slot, true);

                        slot = {};
                    }
                }
                break;
            }

            case VantorEvent::Type::NoteOn:
            {
                e->setEventId (nextId());

                // Notes above 127 (only scripts make them) have no table slot;
                // the overflow list pairs them with their note-offs.
                if (hasNoteSlot (*e))
                {
                    auto& slot = realNoteOnEvents[channelIndex (*e)][e->getNoteNumber()];

                    if (slot.getType() == VantorEvent::Type::Empty)
                    {
                        slot = *e;
                        break;
                    }
                }

                addToOverflow (*e, false);
                break;
            }

            case VantorEvent::Type::NoteOff:
            {
                if (hasNoteSlot (*e))
                {
                    auto& slot = realNoteOnEvents[channelIndex (*e)][e->getNoteNumber()];

                    if (slot.getType() != VantorEvent::Type::Empty)
                    {
                        takeNoteOnValues (*e, slot);
                        slot = {};
                        break;
                    }
                }

                const auto index = findInOverflow (*e);

                if (index >= 0)
                {
                    takeNoteOnValues (*e, overflowEvents[index]);
                    removeFromOverflow (index);
                    break;
                }

                // Ends no note: no voice may react to it.
                e->setEventId (nextId());
                e->ignoreEvent (true);
                break;
            }

            default:
                break;
        }
    }
}

void EventIdHandler::storeArtificialNoteOn (VantorEvent& noteOn) noexcept
{
    noteOn.setEventId (nextId());
    storeArtificialNoteOnWithId (noteOn);
}

void EventIdHandler::storeArtificialNoteOnWithId (const VantorEvent& noteOn) noexcept
{
    const auto id = noteOn.getEventId();
    const auto slot = (size_t) (id % numArtificialSlots);
    std::memcpy (artificialEvents.get() + slot * sizeof (VantorEvent), &noteOn, sizeof (VantorEvent));
    artificialSlotState[slot].store (noteOn.getType() != VantorEvent::Type::Empty ? slotHoldsNote : slotHoldsEmpty, std::memory_order_relaxed);

    if (hasNoteSlot (noteOn))
        lastArtificialEventIds[noteOn.getChannel() % numChannels][noteOn.getNoteNumber()] = id;
}

VantorEvent EventIdHandler::popNoteOnFromEventId (std::uint16_t eventId) noexcept
{
    const auto slot = (size_t) (eventId % numArtificialSlots);
    VantorEvent e;

    if (artificialSlotState[slot].load (std::memory_order_relaxed) != slotFree)
        std::memcpy (&e, artificialEvents.get() + slot * sizeof (VantorEvent), sizeof (VantorEvent));

    artificialSlotState[slot].store (slotFree, std::memory_order_relaxed);
    return e;
}

bool EventIdHandler::isArtificialEventId (std::uint16_t eventId) const noexcept
{
    return artificialSlotState[eventId % numArtificialSlots].load (std::memory_order_relaxed) == slotHoldsNote;
}

std::uint16_t EventIdHandler::getEventIdForNoteOff (const VantorEvent& noteOff) const noexcept
{
    if (noteOff.isArtificial())
    {
        if (noteOff.getEventId() != 0)
            return noteOff.getEventId();

        return hasNoteSlot (noteOff) ? lastArtificialEventIds[noteOff.getChannel() % numChannels][noteOff.getNoteNumber()]
                                     : std::uint16_t (0);
    }

    if (hasNoteSlot (noteOff))
    {
        const auto& slot = realNoteOnEvents[channelIndex (noteOff)][noteOff.getNoteNumber()];

        if (slot.getType() != VantorEvent::Type::Empty)
            return slot.getEventId();
    }

    const auto index = findInOverflow (noteOff);
    return index >= 0 ? overflowEvents[index].getEventId() : std::uint16_t (0);
}

void EventIdHandler::addChokeListener (ChokeListener* listener)
{
    if (listener == nullptr)
        return;

    for (const auto& existing : chokeListeners)
        if (existing.get() == listener)
            return;

    chokeListeners.add (listener);
}

void EventIdHandler::removeChokeListener (ChokeListener* listener)
{
    chokeListeners.removeIf ([listener] (const juce::WeakReference<ChokeListener>& r) { return r.get() == listener; });
}

} // namespace vantor
