#pragma once

// Module dispatch sources and listeners (namespace vantor::dispatch::library).
//
// Every module publishes its name, colour, bypass state, further properties
// and all of its attributes through one library::Processor source, owned by
// the module (a dispatch::SourceOwner, see DispatchSourceOwner.h). All these
// sources belong to the main controller's ProcessorHandler (source manager
// "modules").
//
// Slot senders of a module source, in index order:
//   0 "namecolour" (2 slots): slot 0 name (id) changed, slot 1 colour changed
//   1 "bypassed"   (1 slot):  the bypass state changed
//   2 "other"      (5 slots): further module properties
//   3 "attribute"  (sized by setNumAttributes): attributes 0 to 31
//   4, 5, ...      "attribute": attributes 32 to 63, 64 to 95, ...
// Attribute a lives in sender 3 + a / 32, slot a % 32; an event of sender s,
// slot b reports attribute (s - 3) * 32 + b.
//
// Interface objects follow modules through AttributeListener (attribute
// indexes), BypassListener (the bypass flag at delivery time) and
// OtherChangeListener (changes of the "other" sender).
//
// Threads: notifications (setBypassed, name, colour, setAttribute) from any
// thread; delivery as in DispatchSystem.h. setNumAttributes while the module
// is set up (before other threads notify through it); listener connections
// on the message thread. A module source may be destroyed on any thread that
// changes the module tree: it leaves its manager first, waiting for a flush
// that is running.

#include "ui/infrastructure/dispatch/DispatchSystem.h"

#include <functional>

namespace vantor::dispatch::library
{

class Processor;

class ProcessorHandler : public SourceManager,
                         public ListenerOwner
{
public:
    explicit ProcessorHandler (RootObject& r);

    class AttributeListener : public Listener
    {
    public:
        using Callback = std::function<void (Processor*, uint16_t)>;

        AttributeListener (RootObject& r, ListenerOwner* owner, Callback f);
        ~AttributeListener() override;

        // One call per reported attribute, ascending (a whole-sender event with
        // an empty bitmap reports nothing).
        void slotChanged (const ListenerQueue::EventData& e) override;

    private:
        Callback callback;
    };

    class BypassListener : public Listener
    {
    public:
        using Callback = std::function<void (Processor*, bool)>;

        BypassListener (RootObject& r, ListenerOwner* owner, Callback f);
        ~BypassListener() override;

        // Reports the source's bypass flag at delivery time.
        void slotChanged (const ListenerQueue::EventData& e) override;

    private:
        Callback callback;
    };

    class OtherChangeListener : public Listener
    {
    public:
        using Callback = std::function<void (Processor*)>;

        // slotFilter 0 accepts every event of the "other" sender; otherwise
        // only events of that slot.
        OtherChangeListener (RootObject& r, ListenerOwner* owner, Callback f, int slotFilter = 0);
        ~OtherChangeListener() override;

        void slotChanged (const ListenerQueue::EventData& e) override;

    private:
        Callback callback;
        const int slotFilter;
    };
};

class Processor : public Source
{
public:
    enum SenderIndex : uint8_t
    {
        nameAndColourSender = 0,
        bypassedSender = 1,
        otherSender = 2,
        attributeSender = 3
    };

    // The id's text must outlive the source (a module passes an id built from
    // its own id string and replaces it with setIdAndNotify).
    Processor (ProcessorHandler& handler, SourceOwner* owner, const HashedId& id);
    ~Processor() override;

    int getNumSlotSenders() const override;
    SlotSender* getSlotSender (uint8_t index) override;

    // Sizes the attribute senders for n attributes (counts never shrink).
    void setNumAttributes (uint16_t n);

    // Stores the flag and announces a change (nothing when unchanged).
    void setBypassed (bool shouldBeBypassed, DispatchType n);
    bool isBypassed() const noexcept { return bypassed.load(); }

    // Replaces the id after the module was renamed and announces it at once.
    void setIdAndNotify (const HashedId& newId);

    // Announces a colour change (asynchronously).
    void notifyColourChange();

    // Announces a change of attribute a with type n (nothing for
    // dontSendNotification). False when the attribute has no slot.
    bool setAttribute (uint16_t attributeIndex, DispatchType n);

    // The sender that carries the attribute, or null.
    SlotSender* getSenderForAttribute (uint16_t attributeIndex);

    // Connects the listener to the given attributes on the queue of type n:
    // one attribute as a single slot; otherwise the sorted indexes grouped per
    // sender, a group of one as a single slot, larger groups as one set of
    // slots (the listener then hears of every pending attribute of that
    // sender). Indexes without a sender are skipped.
    void addAttributeListener (Listener* l, const uint16_t* attributeIndexes, int count, DispatchType n);

    int getNumAttributeSlots() const;

private:
    std::atomic<bool> bypassed { false };
    SlotSender nameAndColour, bypassedSlots, other, attributes;
    juce::OwnedArray<SlotSender> extraAttributeSenders;
};

} // namespace vantor::dispatch::library
