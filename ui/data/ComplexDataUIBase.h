#pragma once

// The base of every complex data object (lookup table, slider pack, audio
// file, filter curve, display ring buffer) and its event broadcaster.
//
// ComplexDataUIUpdaterBase tells the editors and other observers of one data
// object what changed. Three kinds of change exist, ordered by weight:
// DisplayIndex (a read position or ruler value moved; value: a number),
// ContentChange (value: the index that changed, -1 for all) and
// ContentRedirected (the object now shows other data; value: void). A change
// is delivered at once on the calling thread (sendNotificationSync) or left
// pending (sendNotification, sendNotificationAsync) and delivered on the
// message thread by the next 30 ms tick of the pooled UI updater; pending
// changes coalesce so that only the heaviest kind, with the latest value of
// that kind, reaches the listeners. After every delivered change that is not
// a display index, each listener also hears the last display value.
//
// The pending change is an atomic word (kind, kind of the last stored value,
// a sequence number) plus one value slot per kind: number and void values are
// stored with atomic accesses, so that asynchronous sends of numbers (which
// the audio thread makes) never lock or allocate; values that own memory
// (texts, arrays) are swapped under a small spin lock of the updater. A
// delivery clears the pending change only when nothing was sent meanwhile and
// the delivered kind is at least as heavy as the pending one; a synchronous
// send that delivers nothing, or only a lighter kind, leaves the pending
// change for the next tick.
//
// ComplexDataUIBase: reference counted, weak-referenceable, with the event
// broadcaster, the data lock (a SpinReadWriteLock, enabled), an optional undo
// manager and the text form (restore from text, export as text) that every
// kind implements. Its EditorBase is the base of the editor components, its
// SourceListenerSet lets editors follow a data slot whose object is
// exchanged.
//
// Threads:
// - sendMessage with sendNotification / sendNotificationAsync and the pending
//   sendDisplayIndexMessage: any thread, the audio thread included (no lock
//   and no allocation for number and void values). sendNotificationSync: any
//   thread but the audio thread, the listeners called on the calling thread.
// - A delivery (a synchronous send or a tick's flush) calls the listeners it
//   began with, without the updater's lock (a listener may wait for a data
//   lock whose holder sends); a callback's list changes count from the next.
// - add/removeEventListener, setGlobalUIUpdater, the destructor: any thread
//   but the audio thread. A delivery elsewhere skips a removed listener; the
//   remove waits for a call of it there that has begun, unless that call
//   itself waits in a remove for a call on this thread (then the later of
//   the two removes returns at once, and the other waits). The timer runs and
//   dies on the message thread; an updater dying elsewhere first waits for a
//   running flush of its own.
// - createEditor, EditorBase and SourceListenerSet: the message thread.

#include "ui/infrastructure/messaging/PooledUIUpdater.h"
#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <memory>

namespace juce
{
class Component;
class LookAndFeel;
} // namespace juce

namespace vantor
{

class ComplexDataUIUpdaterBase
{
public:
    enum class EventType : int
    {
        Idle = 0,
        DisplayIndex = 1,
        ContentChange = 2,
        ContentRedirected = 3
    };

    class EventListener
    {
    public:
        virtual ~EventListener();

        virtual void onComplexDataEvent (EventType type, juce::var value) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (EventListener)
    };

    // Listeners beyond this number are not registered (and not called).
    static constexpr int MaxNumListeners = 127;

    ComplexDataUIUpdaterBase();
    virtual ~ComplexDataUIUpdaterBase();

    // The main controller's pooled updater, whose ticks flush pending
    // changes. Only the first call counts.
    void setGlobalUIUpdater (PooledUIUpdater* updater);
    PooledUIUpdater* getGlobalUIUpdater() const;

    // Drops the entries of deleted listeners, then adds the listener once.
    void addEventListener (EventListener* l);

    // Removes every entry of the listener (see the threads above).
    void removeEventListener (EventListener* l);

    int getNumEventListeners() const;

    // dontSendNotification: nothing. A DisplayIndex first stores its value as
    // the last display value. sendNotificationSync: delivers (type, value) at
    // once to every live listener when forced, or when the type is not lighter
    // than the pending change and the value differs from the pending value;
    // the pending change is then cleared unless it is heavier than type.
    // Otherwise the change becomes pending unless a heavier one is pending
    // already.
    void sendMessage (EventType type, const juce::var& value, juce::NotificationType n, bool forceUpdate = false);

    // sendMessage (ContentChange, indexThatChanged, n, true).
    void sendContentChangeMessage (juce::NotificationType n, int indexThatChanged);

    // sendMessage (ContentRedirected, void, sendNotificationSync, true).
    void sendContentRedirectMessage();

    // sendMessage (DisplayIndex, position, n, forceUpdate).
    void sendDisplayIndexMessage (float position, juce::NotificationType n, bool forceUpdate = false);

    // The pending form: stores the position as the last display value and
    // marks DisplayIndex pending (with the position) unless a heavier change
    // is pending. No lock, no allocation: the audio thread's way to show a
    // read position.
    void sendDisplayIndexMessage (float position) noexcept;

    float getLastDisplayIndex() const noexcept { return lastDisplayValue.load (std::memory_order_relaxed); }

    // Whether any display index was told since the updater was made (the
    // last display value starts at 1 before that, which is no told index).
    bool hasDisplayIndex() const noexcept { return displayIndexTold.load (std::memory_order_relaxed); }

    // The kind of the pending change (Idle when nothing is pending).
    EventType getPendingEventType() const noexcept;

    // Whether the flushing timer exists (exactly while listeners are
    // registered and the global UI updater is known).
    bool hasUpdaterTimer() const;

private:
    class Updater;

    enum class ValueKind : int
    {
        Void,
        Int,
        Double,
        Held
    };

    struct ValueSlot
    {
        std::atomic<int> kind { (int) ValueKind::Void };
        std::atomic<double> number { 0.0 };
        juce::var held;
    };

    static constexpr uint32_t typeMask = 0xff;
    static EventType pendingTypeOf (uint32_t state) noexcept { return (EventType) (state & typeMask); }
    static int valueTypeOf (uint32_t state) noexcept { return (int) ((state >> 8) & typeMask); }

    void storePending (EventType type, const juce::var& value);
    void storePendingNumber (EventType type, ValueKind kind, double number) noexcept;
    juce::var readSlot (int type) const;
    void deliver (EventType type, const juce::var& value, uint32_t stateBeforeDelivery);
    void flushPending();
    // Decided under the lock, carried out after it: the pooled updater's
    // timer list is locked by its ticks before this updater's lock, so a
    // timer is never started or stopped while this lock is held.
    struct TimerChange
    {
        std::shared_ptr<Updater> toStart, toDrop;
        void apply();
    };

    TimerChange updateTimer();

    juce::CriticalSection lock;
    juce::WeakReference<PooledUIUpdater> globalUpdater;
    bool globalUpdaterSet = false;
    std::shared_ptr<Updater> updaterTimer;
    std::atomic<float> lastDisplayValue { 1.0f };
    std::atomic<bool> displayIndexTold { false };

    // Bits 0-7: the pending kind; 8-15: the kind whose slot holds the pending
    // value; 16-31: a sequence number raised by every stored change.
    std::atomic<uint32_t> pendingState { 0 };
    std::array<ValueSlot, 4> slots;
    BusySpinLock heldValueLock;

    juce::Array<juce::WeakReference<EventListener>> listeners;

    JUCE_DECLARE_NON_COPYABLE (ComplexDataUIUpdaterBase)
};

class ComplexDataUIBase : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ComplexDataUIBase>;
    using EventType = ComplexDataUIUpdaterBase::EventType;

    // The base of editor components of complex data.
    class EditorBase
    {
    public:
        virtual ~EditorBase();

        virtual void setComplexDataUIBase (ComplexDataUIBase* newData) = 0;

        // Remembers the look-and-feel, takes ownership when asked (deleting a
        // different one owned before; an owned one stays owned otherwise) and
        // sets it on the editor when the editor is a component.
        virtual void setSpecialLookAndFeel (juce::LookAndFeel* laf, bool shouldOwn);

        juce::LookAndFeel* getSpecialLookAndFeel() const noexcept { return currentLaf; }

    private:
        std::unique_ptr<juce::LookAndFeel> ownedLaf;
        juce::LookAndFeel* currentLaf = nullptr;

        // The component side of the editor, when it is one (weak: the
        // component part may die before this base does).
        juce::WeakReference<juce::Component> editorComponent;
    };

    // Told when the object behind a data slot is exchanged.
    class SourceListener
    {
    public:
        virtual ~SourceListener();

        virtual void sourceHasChanged (ComplexDataUIBase* oldSource, ComplexDataUIBase* newSource) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (SourceListener)
    };

    // The source listeners of one data slot and its current object.
    class SourceListenerSet
    {
    public:
        // Appends the listener unless present.
        void addSourceListener (SourceListener* l);

        // Removes every entry of the listener.
        void removeSourceListener (SourceListener* l);

        // Tells every live listener (in the order of adding) unless newSource
        // is the current source, then makes it the current source.
        void setNewSource (ComplexDataUIBase* newSource);

        ComplexDataUIBase* getCurrentSource() const { return currentSource.get(); }

    private:
        juce::Array<juce::WeakReference<SourceListener>> listeners;
        juce::WeakReference<ComplexDataUIBase> currentSource;
    };

    ~ComplexDataUIBase() override;

    // A new editor of the object, bound to it (the caller owns it): a
    // table's is a TableEditor (no undo manager, no table of its own), a
    // slider pack's a SliderPack, a filter object's a FilterGraph, a ring
    // buffer's the display its property object creates (null without one),
    // an audio-file slot's a MultiChannelAudioBufferDisplay, or an
    // XYZMultiChannelAudioBufferEditor when the slot offers XYZ providers;
    // the other kinds have no editor component yet (null). Message thread.
    EditorBase* createEditor();

    // The text form: restores the object from a text (true when it was read)
    // and exports it.
    virtual bool fromBase64String (const juce::String& b64) = 0;
    virtual juce::String toBase64String() const = 0;

    // The same operations under the names the tables and audio files use.
    bool restoreFromString (const juce::String& text) { return fromBase64String (text); }
    juce::String exportAsString() const { return toBase64String(); }

    ComplexDataUIUpdaterBase& getUpdater() noexcept { return internalUpdater; }
    const ComplexDataUIUpdaterBase& getUpdater() const noexcept { return internalUpdater; }

    void setGlobalUIUpdater (PooledUIUpdater* updater) { internalUpdater.setGlobalUIUpdater (updater); }
    PooledUIUpdater* getGlobalUIUpdater() const { return internalUpdater.getGlobalUIUpdater(); }

    // The pending display-index form (any thread, no lock, no allocation).
    void sendDisplayIndexMessage (float position) noexcept { internalUpdater.sendDisplayIndexMessage (position); }

    // The data lock: readers of the object's data register as readers,
    // changes of its structure take the write side.
    SpinReadWriteLock& getDataLock() const noexcept { return dataLock; }

    // The undo manager when useUndoManager is true, else null.
    juce::UndoManager* getUndoManager (bool useUndoManager = true) const noexcept
    {
        return useUndoManager ? undoManager.load (std::memory_order_acquire) : nullptr;
    }

    void setUndoManager (juce::UndoManager* um) noexcept { undoManager.store (um, std::memory_order_release); }

protected:
    ComplexDataUIBase();

    ComplexDataUIUpdaterBase internalUpdater;
    mutable SpinReadWriteLock dataLock;
    std::atomic<juce::UndoManager*> undoManager { nullptr };

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (ComplexDataUIBase)
    JUCE_DECLARE_NON_COPYABLE (ComplexDataUIBase)
};

} // namespace vantor
