/*
 * Turns a module's changes into slot notifications and turns delivered events back into callbacks.
 * A Processor registers with its handler, sizes its slot senders and marks slots on them when
 * something changes; the listeners decode sender and slot indexes into attribute numbers or read
 * the state afresh. Both directions rest on the same split of an attribute number into a sender
 * and a slot, so the two calculations must change together. Attribute values are not kept here,
 * only the fact that they changed.
 */
#include "ui/infrastructure/dispatch/ProcessorDispatch.h"

#include <algorithm>
#include <vector>

namespace vantor::dispatch::library
{

namespace
{
// The identifiers stay alive for the whole run: the ids point at their text.
const juce::Identifier& identifier (int which)
{
    static const juce::Identifier ids[] = { "modules", "namecolour", "bypassed", "other", "attribute" };
    return ids[which];
}

// These values index the ids array above, so both must keep the same order: nameColourId is 1 and
// picks "namecolour".
enum { modulesId, nameColourId, bypassedId, otherId, attributeId };
} // namespace

//==============================================================================
ProcessorHandler::ProcessorHandler (RootObject& r)
    : SourceManager (r, HashedId (identifier (modulesId)))
{
}

ProcessorHandler::AttributeListener::AttributeListener (RootObject& r, ListenerOwner* o, Callback f)
    : Listener (r, o), callback (std::move (f))
{
}

ProcessorHandler::AttributeListener::~AttributeListener()
{
    // Has to happen in this destructor: the callback member is destroyed before the base class
    // destructor runs, so a connection left until then could deliver into a dead callback.
    removeAllConnections();
}

void ProcessorHandler::AttributeListener::slotChanged (const ListenerQueue::EventData& e)
{
    auto* source = dynamic_cast<Processor*> (e.source);
    // The first attribute number this sender carries. Sender 5 gives (5 - 3) * 32 = 64, so its
    // slot 3 is attribute 67.
    const int base = ((int) e.senderIndex - (int) Processor::attributeSender) * SlotSender::MaxSlots;

    if (e.kind == singleSlotEvent)
    {
        callback (source, (uint16_t) (base + e.slotIndex));
        return;
    }

    if (e.bits.isEmpty())
        return;

    // A set event carries a bitmap instead of one slot: bits 0 and 5 from sender 4 report
    // attributes 32 and 37.
    for (int b = 0; b < SlotSender::MaxSlots; ++b)
        if (e.bits.isBitSet (b))
            callback (source, (uint16_t) (base + b));
}

ProcessorHandler::BypassListener::BypassListener (RootObject& r, ListenerOwner* o, Callback f)
    : Listener (r, o), callback (std::move (f))
{
}

ProcessorHandler::BypassListener::~BypassListener()
{
    removeAllConnections();
}

void ProcessorHandler::BypassListener::slotChanged (const ListenerQueue::EventData& e)
{
    auto* source = dynamic_cast<Processor*> (e.source);
    // A source that is not a Processor arrives as null and is reported as not bypassed.
    callback (source, source != nullptr && source->isBypassed());
}

ProcessorHandler::OtherChangeListener::OtherChangeListener (RootObject& r, ListenerOwner* o, Callback f, int filter)
    : Listener (r, o), callback (std::move (f)), slotFilter (filter)
{
}

ProcessorHandler::OtherChangeListener::~OtherChangeListener()
{
    removeAllConnections();
}

void ProcessorHandler::OtherChangeListener::slotChanged (const ListenerQueue::EventData& e)
{
    if (e.senderIndex != Processor::otherSender)
        return;

    if (slotFilter != 0 && (int) e.slotIndex != slotFilter)
        return;

    callback (dynamic_cast<Processor*> (e.source));
}

//==============================================================================
Processor::Processor (ProcessorHandler& handler, SourceOwner* o, const HashedId& id)
    : Source (handler, o, id),
      nameAndColour (*this, nameAndColourSender, HashedId (identifier (nameColourId))),
      bypassedSlots (*this, bypassedSender, HashedId (identifier (bypassedId))),
      other (*this, otherSender, HashedId (identifier (otherId))),
      attributes (*this, attributeSender, HashedId (identifier (attributeId)))
{
    nameAndColour.raiseNumSlots (2);
    bypassedSlots.raiseNumSlots (1);
    other.raiseNumSlots (5);
}

Processor::~Processor()
{
    // Leave the manager first, so that no flush visits the senders while they
    // are taken apart.
    unregisterFromManager();

    attributes.clear();
    bypassedSlots.clear();
    nameAndColour.clear();
    other.clear();
    extraAttributeSenders.clear();
}

int Processor::getNumSlotSenders() const
{
    // The four fixed senders come first; this count and the offset of 4 in getSlotSender and
    // setNumAttributes belong together.
    return 4 + extraAttributeSenders.size();
}

SlotSender* Processor::getSlotSender (uint8_t index)
{
    switch (index)
    {
        case nameAndColourSender: return &nameAndColour;
        case bypassedSender:      return &bypassedSlots;
        case otherSender:         return &other;
        case attributeSender:     return &attributes;
        // OwnedArray answers null for an index out of range, so an unknown sender index gives
        // null.
        default:                  return extraAttributeSenders[(int) index - 4];
    }
}

SlotSender* Processor::getSenderForAttribute (uint16_t a)
{
    const int senderNumber = a / SlotSender::MaxSlots;
    // Attribute 70 gives 70 / 32 = 2, hence extra sender 1, whose sender index is 5. Attributes 0
    // to 31 get the first sender even when it has fewer slots, so a non-null answer does not prove
    // that the slot exists.
    return senderNumber == 0 ? &attributes : extraAttributeSenders[senderNumber - 1];
}

int Processor::getNumAttributeSlots() const
{
    int n = attributes.getNumSlots();

    for (auto* s : extraAttributeSenders)
        n += s->getNumSlots();

    return n;
}

void Processor::setNumAttributes (uint16_t n)
{
    if (n < SlotSender::MaxSlots)
    {
        attributes.raiseNumSlots (n);
        return;
    }

    attributes.raiseNumSlots (SlotSender::MaxSlots);

    // For 70 attributes this is 2: the senders get 32, 32 and 6 slots. An exact multiple such as
    // 64 also gives 2, and the last sender then has 0 slots.
    const int numExtra = n / SlotSender::MaxSlots;

    if (extraAttributeSenders.size() < numExtra)
    {
        // A flush must not see the array while it grows.
        const juce::ScopedWriteLock sl (getManager().getSourceLock());

        while (extraAttributeSenders.size() < numExtra)
            extraAttributeSenders.add (new SlotSender (*this, (uint8_t) (4 + extraAttributeSenders.size()),
                                                       HashedId (identifier (attributeId))));
    }

    // Runs over the existing senders too, because one that was last and partly filled must become
    // full when others follow it.
    for (int i = 0; i < extraAttributeSenders.size(); ++i)
    {
        const bool isLast = i == extraAttributeSenders.size() - 1;
        extraAttributeSenders[i]->raiseNumSlots (isLast ? n % SlotSender::MaxSlots : SlotSender::MaxSlots);
    }
}

void Processor::setBypassed (bool shouldBeBypassed, DispatchType n)
{
    // The exchange stores and compares in one step, so of several threads setting the same new
    // value only one announces it. The flag is stored even with dontSendNotification.
    if (bypassed.exchange (shouldBeBypassed) == shouldBeBypassed)
        return;

    bypassedSlots.sendChangeMessage (0, n);
}

void Processor::setIdAndNotify (const HashedId& newId)
{
    // Set before the synchronous message, so that listeners called by it find the new id.
    setDispatchId (newId);
    nameAndColour.sendChangeMessage (0, sendNotificationSync);
}

void Processor::notifyColourChange()
{
    nameAndColour.sendChangeMessage (1, sendNotificationAsync);
}

bool Processor::setAttribute (uint16_t a, DispatchType n)
{
    if (n == dontSendNotification)
        return false;

    if (auto* sender = getSenderForAttribute (a))
        return sender->sendChangeMessage ((uint8_t) (a % SlotSender::MaxSlots), n);

    return false;
}

void Processor::addAttributeListener (Listener* l, const uint16_t* indexes, int count, DispatchType n)
{
    if (l == nullptr || count <= 0)
        return;

    if (count == 1)
    {
        if (auto* sender = getSenderForAttribute (indexes[0]))
            l->connectToSingleSlot (*this, sender->getIndex(), (uint8_t) (indexes[0] % SlotSender::MaxSlots), n);

        return;
    }

    std::vector<uint16_t> sorted (indexes, indexes + count);
    // Sorting brings the attributes of one sender together, so each sender is connected once. For
    // 40, 3, 33 the order is 3, 33, 40: slot 3 of sender 3 singly, then slots 1 and 8 of sender 4
    // as a set.
    std::sort (sorted.begin(), sorted.end());

    SlotSender* groupSender = nullptr;
    std::vector<uint8_t> group;

    auto closeGroup = [&]
    {
        if (groupSender == nullptr || group.empty())
            return;

        if (group.size() == 1)
            l->connectToSingleSlot (*this, groupSender->getIndex(), group.front(), n);
        else
            l->connectToSlots (*this, groupSender->getIndex(), group.data(), (int) group.size(), n);

        group.clear();
    };

    for (auto a : sorted)
    {
        auto* sender = getSenderForAttribute (a);

        if (sender == nullptr)
            continue;

        if (sender != groupSender)
        {
            // Must come before groupSender changes, as closeGroup connects the collected slots to
            // the sender stored there.
            closeGroup();
            groupSender = sender;
        }

        group.push_back ((uint8_t) (a % SlotSender::MaxSlots));
    }

    // No change of sender follows the last group, so it is connected here.
    closeGroup();
}

} // namespace vantor::dispatch::library
