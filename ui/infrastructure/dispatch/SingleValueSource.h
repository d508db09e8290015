#pragma once

// dispatch::SingleValueSource<T>: a dispatch source that carries one value
// (a float for the custom automation slots) and an integer index that tells
// its listeners which object changed (a slot's position in its list). Its
// one slot sender "value" holds the named slots given at construction (the
// custom automation slots have one, "value"); announcing a change of a slot
// marks it on the sender's queues as every dispatch source does
// (DispatchSystem.h).
//
// SingleValueSource<T>::Listener: a dispatch listener bound to a function of
// (index, value). Whatever slot of the source's sender changed, it calls the
// function with the source's index and the value the source holds when the
// event is delivered (so an asynchronous delivery carries the latest value
// of everything that changed since the last one). addValueListener connects
// it to the queue of a dispatch type (sendNotificationSync the synchronous
// queue, sendNotificationAsyncHiPriority the high-priority queue, any other
// type the asynchronous queue) and, when asked, calls it once at once on the
// calling thread with the current index and value. Listener::removeFromSource
// disconnects it; its destructor disconnects it from everything.
//
// Threads: setValue and getValue from any thread, the audio thread included
// (one atomic each); announcing as SlotSender::sendChangeMessage (lock- and
// allocation-free for the asynchronous types, the synchronous types take the
// queue's signal mutex). Construction and destruction on a thread that may
// change the source manager's list (DispatchSystem.h); listener connections
// as DispatchSystem.h says.

#include "ui/infrastructure/dispatch/DispatchSystem.h"

#include <atomic>
#include <functional>
#include <type_traits>
#include <utility>

namespace vantor::dispatch
{

template <typename T>
class SingleValueSource : public Source
{
    static_assert (std::is_trivially_copyable_v<T>, "the value is kept in an atomic");

public:
    class Listener : public dispatch::Listener
    {
    public:
        using Callback = std::function<void (int, T)>;

        Listener (RootObject& root, ListenerOwner* owner, Callback f)
            : dispatch::Listener (root, owner), callback (std::move (f))
        {
        }

        ~Listener() override { removeAllConnections(); }

        void slotChanged (const ListenerQueue::EventData& e) override
        {
            if (auto* s = dynamic_cast<SingleValueSource*> (e.source); s != nullptr && callback)
                callback (s->getIndex(), s->getValue());
        }

        // The bound function with the source's index and value, now.
        void callNow (const SingleValueSource& s) const
        {
            if (callback)
                callback (s.getIndex(), s.getValue());
        }

    private:
        friend class SingleValueSource;

        bool connectTo (SingleValueSource& s, DispatchType n) { return connectToSingleValueSender (s, 0, n); }

        Callback callback;
    };

    // The slot names (at most 32) become the slots of the sender "value".
    SingleValueSource (SourceManager& manager, SourceOwner* owner, const HashedId& id, int index,
                       const juce::StringArray& slotNames, T initialValue = T())
        : Source (manager, owner, id),
          names (slotNames),
          sourceIndex (index),
          value (initialValue),
          sender (*this, 0, HashedId ("value"))
    {
        sender.raiseNumSlots (juce::jmin (names.size(), SlotSender::MaxSlots));
    }

    ~SingleValueSource() override
    {
        // Out of the manager first, so that no flush visits the sender while
        // it is taken apart.
        unregisterFromManager();
        sender.clear();
    }

    int getNumSlotSenders() const override { return 1; }
    SlotSender* getSlotSender (uint8_t index) override { return index == 0 ? &sender : nullptr; }

    int getIndex() const noexcept { return sourceIndex; }

    T getValue() const noexcept { return value.load (std::memory_order_acquire); }
    void setValue (T newValue) noexcept { value.store (newValue, std::memory_order_release); }

    // The position of the slot of that name, or -1.
    int getSlotIndex (const juce::String& slotName) const { return names.indexOf (slotName); }
    const juce::StringArray& getSlotNames() const noexcept { return names; }

    // Announces a change of that slot with type n (nothing for
    // dontSendNotification); false for a slot the sender does not have.
    bool sendSlotChange (int slotIndex, DispatchType n)
    {
        if (n == dontSendNotification || ! juce::isPositiveAndBelow (slotIndex, sender.getNumSlots()))
            return false;

        return sender.sendChangeMessage ((uint8_t) slotIndex, n);
    }

    // Connects the listener to the queue of type n (see the header comment);
    // with callAtOnce it hears the current index and value now.
    bool addValueListener (Listener* l, bool callAtOnce, DispatchType n)
    {
        if (l == nullptr)
            return false;

        const auto queueType = n == sendNotificationSync ? sendNotificationSync
                             : n == sendNotificationAsyncHiPriority ? sendNotificationAsyncHiPriority
                                                                    : sendNotificationAsync;

        const auto connected = l->connectTo (*this, queueType);

        if (callAtOnce)
            l->callNow (*this);

        return connected;
    }

    SlotSender& getSender() noexcept { return sender; }

private:
    const juce::StringArray names;
    const int sourceIndex;
    std::atomic<T> value;
    SlotSender sender;

    JUCE_DECLARE_NON_COPYABLE (SingleValueSource)
};

} // namespace vantor::dispatch
