#include "ui/data/ComplexDataUIBase.h"
#include "core/compression/ValueTreeReader.h"
#include "ui/data/SimpleRingBuffer.h"
#include "ui/data/SliderPackData.h"
#include "ui/data/Table.h"
#include "ui/editors/MultiChannelAudioBufferDisplay.h"
#include "ui/editors/SliderPack.h"
#include "ui/editors/TableEditor.h"
#include "ui/editors/FilterGraph.h"
#include "ui/infrastructure/messaging/WeakListenerList.h"
#include "ui/views/displays/RingBufferComponentBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <condition_variable>
#include <mutex>

namespace vantor
{

//==============================================================================
// The timer that flushes the pending change at every tick of the pooled
// updater (message thread).
class ComplexDataUIUpdaterBase::Updater : public PooledUIUpdater::SimpleTimer,
                                          public std::enable_shared_from_this<Updater>
{
public:
    // Created stopped; started once the owner's lock is released.
    Updater (ComplexDataUIUpdaterBase& o, PooledUIUpdater* u) : SimpleTimer (u, false), owner (&o) {}

    void timerCallback() override
    {
        // A listener may remove the last listener during the flush, which
        // drops this timer: it stays alive until the callback returns.
        const auto keepAlive = shared_from_this();
        const juce::ScopedLock sl (flushLock);

        if (owner != nullptr)
            owner->flushPending();
    }

    // Unbinds the timer from its owner; waits while a flush of the owner
    // runs on the message thread, so that an owner dying on another thread
    // is never flushed after this returns. Called outside the owner's lock
    // (the flush takes that lock inside this one). Re-entrant for a flush
    // whose listener drops the last listener.
    void detach()
    {
        const juce::ScopedLock sl (flushLock);
        owner = nullptr;
    }

private:
    juce::CriticalSection flushLock;
    ComplexDataUIUpdaterBase* owner;
};

void ComplexDataUIUpdaterBase::TimerChange::apply()
{
    if (toStart != nullptr)
        toStart->start();

    if (toDrop == nullptr)
        return;

    toDrop->detach();

    // The pooled updater runs its timers on the message thread and may be in
    // a tick right now: a timer dropped elsewhere (a listener removed, or the
    // data object released, on a script or loading thread) dies there.
    if (! juce::MessageManager::existsAndIsLockedByCurrentThread())
        juce::MessageManager::callAsync ([timer = std::move (toDrop)] { juce::ignoreUnused (timer); });

    toDrop.reset();
}

//==============================================================================
// The deliveries that run, of every updater, each on the stack of its thread:
// the listeners it calls (taken from the updater's list when it began) and
// the one it is calling. A remove on another thread clears its listener from
// them and waits while one of them is calling it. Removes made from calls
// can wait for each other in a ring (two threads whose listeners each remove
// one the other thread calls): the latest of the ring does not wait, so that
// the others get through once its call returns. Nothing is called under the
// record's lock. A waiting remove sleeps on the record's condition, which
// every change of the record wakes.
namespace
{
class RunningDeliveries
{
public:
    using Listener = ComplexDataUIUpdaterBase::EventListener;
    using Entries = juce::Array<juce::WeakReference<Listener>>;

    class Scope
    {
    public:
        // Takes the updater's list under its lock and is counted in before
        // that lock goes: a remove that follows finds this delivery.
        Scope (const ComplexDataUIUpdaterBase* o, const juce::CriticalSection& ownerLock, const Entries& listeners)
            : owner (o), thread (juce::Thread::getCurrentThreadId())
        {
            const juce::ScopedLock sl (ownerLock);
            entries = listeners;

            auto& r = get();
            const std::lock_guard<std::mutex> rl (r.lock);
            r.running.add (this);
        }

        ~Scope()
        {
            auto& r = get();

            {
                const std::lock_guard<std::mutex> sl (r.lock);
                r.running.removeFirstMatchingValue (this);
            }

            r.changed.notify_all();
        }

        int size() const noexcept { return entries.size(); }

        // The listener at index i, now marked as being called (null when it
        // is dead or was removed on another thread).
        Listener* beginCall (int i)
        {
            const std::lock_guard<std::mutex> sl (get().lock);
            calling = entries.getReference (i).get();
            return calling;
        }

        void endCall()
        {
            auto& r = get();

            {
                const std::lock_guard<std::mutex> sl (r.lock);
                calling = nullptr;
            }

            r.changed.notify_all();
        }

    private:
        friend class RunningDeliveries;

        const ComplexDataUIUpdaterBase* owner;
        juce::Thread::ThreadID thread;
        Entries entries;
        Listener* calling = nullptr;

        JUCE_DECLARE_NON_COPYABLE (Scope)
    };

    // Clears the listener from the deliveries of the updater on other
    // threads, then sleeps (releasing the record's lock) while one of them
    // is calling it, unless the wait would close a ring of waits of which
    // this is the latest. Every end of a call, of a delivery or of a wait
    // wakes it to look again.
    static void forgetOnOtherThreads (const ComplexDataUIUpdaterBase* owner, Listener* l)
    {
        auto& r = get();
        Waiter w { owner, l, juce::Thread::getCurrentThreadId(), 0 };

        {
            std::unique_lock<std::mutex> sl (r.lock);
            w.order = ++r.lastOrder;
            r.waiting.add (&w);

            r.changed.wait (sl, [&r, &w] { return ! r.mustWait (w); });
            r.waiting.removeFirstMatchingValue (&w);
        }

        // A wait that ends can close a ring no more: the others look again.
        r.changed.notify_all();
    }

private:
    // Never destroyed: updaters made by static objects may deliver while the
    // program ends.
    static RunningDeliveries& get()
    {
        static auto* r = new RunningDeliveries();
        return *r;
    }

    // A remove waiting for the calls of its listener on other threads.
    struct Waiter
    {
        const ComplexDataUIUpdaterBase* owner;
        Listener* listener;
        juce::Thread::ThreadID thread;
        juce::uint64 order; // when it began to wait
    };

    // Under the lock.
    bool mustWait (const Waiter& w)
    {
        bool called = false;

        for (auto* d : running)
        {
            if (d->owner != w.owner || d->thread == w.thread)
                continue;

            for (auto& e : d->entries)
                if (e.get() == w.listener)
                    e = nullptr;

            if (d->calling == w.listener && ! waitsFor (d->thread, w, 0))
                called = true;
        }

        return called;
    }

    // Whether the thread waits, through the threads it waits for, for a call
    // on w's thread, with no wait of the ring newer than w's (the newest one
    // gives way). Under the lock.
    bool waitsFor (juce::Thread::ThreadID thread, const Waiter& w, int depth) const
    {
        if (depth > waiting.size())
            return false;

        for (auto* v : waiting)
        {
            if (v->thread != thread || v->order > w.order)
                continue;

            for (auto* d : running)
            {
                if (d->owner != v->owner || d->thread == thread || d->calling != v->listener)
                    continue;

                if (d->thread == w.thread || waitsFor (d->thread, w, depth + 1))
                    return true;
            }
        }

        return false;
    }

    std::mutex lock;
    std::condition_variable changed;
    juce::Array<Scope*> running;
    juce::Array<Waiter*> waiting;
    juce::uint64 lastOrder = 0;
};
} // namespace

//==============================================================================
ComplexDataUIUpdaterBase::EventListener::~EventListener()
{
    masterReference.clear();
}

ComplexDataUIUpdaterBase::ComplexDataUIUpdaterBase() = default;

ComplexDataUIUpdaterBase::~ComplexDataUIUpdaterBase()
{
    TimerChange change;

    {
        const juce::ScopedLock sl (lock);
        listeners.clear();
        change.toDrop = std::move (updaterTimer);
    }

    change.apply();
}

void ComplexDataUIUpdaterBase::setGlobalUIUpdater (PooledUIUpdater* updater)
{
    TimerChange change;

    {
        const juce::ScopedLock sl (lock);

        if (globalUpdaterSet || updater == nullptr)
            return;

        globalUpdater = updater;
        globalUpdaterSet = true;
        change = updateTimer();
    }

    change.apply();
}

PooledUIUpdater* ComplexDataUIUpdaterBase::getGlobalUIUpdater() const
{
    const juce::ScopedLock sl (lock);
    return globalUpdater.get();
}

void ComplexDataUIUpdaterBase::addEventListener (EventListener* l)
{
    TimerChange change;

    {
        const juce::ScopedLock sl (lock);
        removeWeakListener (listeners, static_cast<EventListener*> (nullptr));

        if (listeners.size() < MaxNumListeners)
            addWeakListenerOnce (listeners, l);

        change = updateTimer();
    }

    change.apply();
}

void ComplexDataUIUpdaterBase::removeEventListener (EventListener* l)
{
    TimerChange change;

    {
        const juce::ScopedLock sl (lock);

        if (l != nullptr)
            removeWeakListener (listeners, l);

        change = updateTimer();
    }

    // Deliveries on other threads skip it from now on; one on this thread (a
    // callback removing a listener) still calls it. A call of it that has
    // begun on another thread ends first: the caller may delete the listener
    // once this returns. No lock is held meanwhile (the call may need one).
    if (l != nullptr)
        RunningDeliveries::forgetOnOtherThreads (this, l);

    change.apply();
}

int ComplexDataUIUpdaterBase::getNumEventListeners() const
{
    const juce::ScopedLock sl (lock);
    return listeners.size();
}

bool ComplexDataUIUpdaterBase::hasUpdaterTimer() const
{
    const juce::ScopedLock sl (lock);
    return updaterTimer != nullptr;
}

ComplexDataUIUpdaterBase::TimerChange ComplexDataUIUpdaterBase::updateTimer()
{
    TimerChange change;
    auto* u = globalUpdater.get();
    const bool shouldExist = u != nullptr && ! listeners.isEmpty();

    if (shouldExist && updaterTimer == nullptr)
    {
        updaterTimer = std::make_shared<Updater> (*this, u);
        change.toStart = updaterTimer;
    }
    else if (! shouldExist && updaterTimer != nullptr)
    {
        change.toDrop = std::move (updaterTimer);
    }

    return change;
}

ComplexDataUIUpdaterBase::EventType ComplexDataUIUpdaterBase::getPendingEventType() const noexcept
{
    return pendingTypeOf (pendingState.load (std::memory_order_acquire));
}

//==============================================================================
void ComplexDataUIUpdaterBase::sendMessage (EventType type, const juce::var& value, juce::NotificationType n, bool forceUpdate)
{
    if (n == juce::dontSendNotification || type == EventType::Idle)
        return;

    if (type == EventType::DisplayIndex)
    {
        lastDisplayValue.store (ValueTreeReader::toFloat (value, 0.0f), std::memory_order_relaxed);
        displayIndexTold.store (true, std::memory_order_relaxed);
    }

    if (n != juce::sendNotificationSync)
    {
        storePending (type, value);
        return;
    }

    const auto state = pendingState.load (std::memory_order_acquire);

    if (! forceUpdate && ((int) type < (int) pendingTypeOf (state) || value == readSlot (valueTypeOf (state))))
        return; // delivers nothing, so the pending change stays for the next tick

    deliver (type, value, state);
}

void ComplexDataUIUpdaterBase::deliver (EventType type, const juce::var& value, uint32_t state)
{
    // The listeners are called without the lock: a listener may wait for
    // the data lock of the object, which a thread sending a change under it
    // holds while it waits for this lock.
    RunningDeliveries::Scope d (this, lock, listeners);
    const auto heaviest = juce::jmax (type, pendingTypeOf (state));

    for (int i = 0; i < d.size(); ++i)
    {
        if (auto* l = d.beginCall (i))
        {
            l->onComplexDataEvent (type, value);
            d.endCall();
        }

        // Asked again: the first call may have deleted it (on this thread).
        if (heaviest != EventType::DisplayIndex)
        {
            if (auto* l = d.beginCall (i))
            {
                l->onComplexDataEvent (EventType::DisplayIndex, (double) getLastDisplayIndex());
                d.endCall();
            }
        }
    }

    // Clears the pending change when this delivery covered it (it was not
    // heavier than what was delivered) and nothing was stored after state
    // was read (the sequence number would differ); the value slots stay. A
    // heavier pending change, say a content change the audio thread left
    // before a forced synchronous display index, comes at the next tick.
    if ((int) type >= (int) pendingTypeOf (state))
        pendingState.compare_exchange_strong (state, state & ~typeMask, std::memory_order_acq_rel, std::memory_order_relaxed);
}

void ComplexDataUIUpdaterBase::sendContentChangeMessage (juce::NotificationType n, int indexThatChanged)
{
    sendMessage (EventType::ContentChange, indexThatChanged, n, true);
}

void ComplexDataUIUpdaterBase::sendContentRedirectMessage()
{
    sendMessage (EventType::ContentRedirected, {}, juce::sendNotificationSync, true);
}

void ComplexDataUIUpdaterBase::sendDisplayIndexMessage (float position, juce::NotificationType n, bool forceUpdate)
{
    sendMessage (EventType::DisplayIndex, (double) position, n, forceUpdate);
}

void ComplexDataUIUpdaterBase::sendDisplayIndexMessage (float position) noexcept
{
    lastDisplayValue.store (position, std::memory_order_relaxed);
    displayIndexTold.store (true, std::memory_order_relaxed);
    storePendingNumber (EventType::DisplayIndex, ValueKind::Double, (double) position);
}

void ComplexDataUIUpdaterBase::storePending (EventType type, const juce::var& value)
{
    if (value.isVoid())
        return storePendingNumber (type, ValueKind::Void, 0.0);

    if (value.isInt())
        return storePendingNumber (type, ValueKind::Int, (double) (int) value);

    if (value.isDouble())
        return storePendingNumber (type, ValueKind::Double, (double) value);

    const auto t = (uint32_t) type;

    if (t < (uint32_t) getPendingEventType())
        return;

    juce::var previous (value);

    {
        const BusySpinLock::ScopedLockType sl (heldValueLock);
        std::swap (slots[t].held, previous);
        slots[t].kind.store ((int) ValueKind::Held, std::memory_order_relaxed);
    }

    storePendingNumber (type, ValueKind::Held, 0.0);
}

void ComplexDataUIUpdaterBase::storePendingNumber (EventType type, ValueKind kind, double number) noexcept
{
    const auto t = (uint32_t) type;
    auto state = pendingState.load (std::memory_order_acquire);

    if (t < (uint32_t) pendingTypeOf (state))
        return;

    auto& slot = slots[t];
    slot.number.store (number, std::memory_order_relaxed);
    slot.kind.store ((int) kind, std::memory_order_relaxed);

    for (;;)
    {
        const uint32_t next = t | (t << 8) | ((state + 0x10000u) & 0xffff0000u);

        if (pendingState.compare_exchange_weak (state, next, std::memory_order_release, std::memory_order_acquire))
            return;

        // A heavier change arrived meanwhile: this one is absorbed.
        if (t < (uint32_t) pendingTypeOf (state))
            return;
    }
}

juce::var ComplexDataUIUpdaterBase::readSlot (int type) const
{
    if (type <= 0 || type >= (int) slots.size())
        return {};

    const auto& slot = slots[(size_t) type];

    switch ((ValueKind) slot.kind.load (std::memory_order_relaxed))
    {
        case ValueKind::Int:    return (int) slot.number.load (std::memory_order_relaxed);
        case ValueKind::Double: return slot.number.load (std::memory_order_relaxed);
        case ValueKind::Held:
        {
            const BusySpinLock::ScopedLockType sl (heldValueLock);
            return slot.held;
        }
        case ValueKind::Void:
        default:                return {};
    }
}

void ComplexDataUIUpdaterBase::flushPending()
{
    // The state is read before the value: a change stored in between keeps
    // the pending mark (its sequence number differs) and comes at the next
    // tick.
    const auto state = pendingState.load (std::memory_order_acquire);
    const auto type = pendingTypeOf (state);

    if (type == EventType::Idle)
        return;

    const auto value = readSlot ((int) type);

    if (type == EventType::DisplayIndex)
    {
        lastDisplayValue.store (ValueTreeReader::toFloat (value, 0.0f), std::memory_order_relaxed);
        displayIndexTold.store (true, std::memory_order_relaxed);
    }

    deliver (type, value, state);
}

//==============================================================================
ComplexDataUIBase::ComplexDataUIBase()
{
    // The weak-reference master is made here: editors and slots take weak
    // references to an object on the thread that binds it, which may race
    // with the message thread's first one otherwise.
    juce::WeakReference<ComplexDataUIBase> self (this);
    juce::ignoreUnused (self);
}

ComplexDataUIBase::EditorBase* ComplexDataUIBase::createEditor()
{
    // A table's curve editor, without an undo manager and without a table of
    // its own.
    if (auto* table = dynamic_cast<Table*> (this))
    {
        auto* editor = new TableEditor (nullptr, nullptr);
        editor->setComplexDataUIBase (table);
        return editor;
    }

    if (auto* pack = dynamic_cast<SliderPackData*> (this))
    {
        auto* editor = new SliderPack (pack);
        editor->setComplexDataUIBase (pack);
        return editor;
    }

    // An audio-file slot: its display, or the mode buttons above it when
    // the slot offers XYZ providers.
    if (auto* audioFile = dynamic_cast<MultiChannelAudioBuffer*> (this))
    {
        EditorBase* editor = nullptr;

        if (audioFile->getAvailableXYZProviders().isEmpty())
            editor = new MultiChannelAudioBufferDisplay();
        else
            editor = new XYZMultiChannelAudioBufferEditor();

        editor->setComplexDataUIBase (audioFile);
        return editor;
    }

    // A filter object's curve: the graph makes one band per source.
    if (auto* filter = dynamic_cast<FilterDataObject*> (this))
    {
        auto* graph = new FilterGraph (0);
        graph->setComplexDataUIBase (filter);
        return graph;
    }

    if (auto* rb = dynamic_cast<SimpleRingBuffer*> (this))
    {
        if (auto po = rb->getPropertyObject())
        {
            if (auto* display = po->createComponent())
            {
                display->setComplexDataUIBase (rb);
                return display;
            }
        }
    }

    return nullptr;
}

ComplexDataUIBase::~ComplexDataUIBase()
{
    masterReference.clear();
}

ComplexDataUIBase::EditorBase::~EditorBase()
{
    // A component still showing the owned look-and-feel lets go of it first.
    if (ownedLaf != nullptr)
        if (auto* c = editorComponent.get())
            if (&c->getLookAndFeel() == ownedLaf.get())
                c->setLookAndFeel (nullptr);
}

void ComplexDataUIBase::EditorBase::setSpecialLookAndFeel (juce::LookAndFeel* laf, bool shouldOwn)
{
    currentLaf = laf;

    std::unique_ptr<juce::LookAndFeel> previouslyOwned;

    if (shouldOwn && ownedLaf.get() != laf)
    {
        previouslyOwned = std::move (ownedLaf);
        ownedLaf.reset (laf);
    }

    if (auto* c = dynamic_cast<juce::Component*> (this))
    {
        editorComponent = c;

        if (&c->getLookAndFeel() != laf)
            c->setLookAndFeel (laf);
    }

    // The previously owned one goes only after the component has let go of it.
}

ComplexDataUIBase::SourceListener::~SourceListener()
{
    masterReference.clear();
}

void ComplexDataUIBase::SourceListenerSet::addSourceListener (SourceListener* l)
{
    addWeakListenerOnce (listeners, l);
}

void ComplexDataUIBase::SourceListenerSet::removeSourceListener (SourceListener* l)
{
    if (l != nullptr)
        removeWeakListener (listeners, l);
}

void ComplexDataUIBase::SourceListenerSet::setNewSource (ComplexDataUIBase* newSource)
{
    auto* oldSource = currentSource.get();

    if (oldSource == newSource)
        return;

    for (int i = 0; i < listeners.size(); ++i)
        if (auto* l = listeners.getReference (i).get())
            l->sourceHasChanged (oldSource, newSource);

    currentSource = newSource;
}

} // namespace vantor
