#pragma once

// TransportHandler: the script object "TransportHandler" through which a
// script follows the host's tempo, transport (play and stop), time signature
// and musical position, receives the master clock's grid of tempo-synced
// ticks sample-accurately, hears when the host bypasses the plug-in, and
// drives the master clock (sync mode, internal clock start and stop, grid).
//
// Made by the engine object's factory (Engine.createTransportHandler) with
// the script processor that owns the calling script; every call makes a new,
// independent handler that lives as long as the script holds it. The timing
// itself lives in the main controller (MasterClock, TransportNotifier): the
// handler is a tempo listener that keeps the last values and hands them to
// script functions.
//
// Constants: the master clock's sync modes, "Inactive" 0, "ExternalOnly" 1,
// "InternalOnly" 2, "PreferInternal" 3, "PreferExternal" 4, "SyncInternal" 5.
//
// Methods (arguments):
//   setOnTempoChange (sync, f)        f (bpm); called at once with the last tempo
//   setOnBeatChange (sync, f)         f (beatIndex, isNewBar)
//   setOnGridChange (sync, f)         f (gridIndex, timestampInBlock, isFirst)
//   setOnSignatureChange (sync, f)    f (numerator, denominator); called at once
//   setOnTransportChange (sync, f)    f (isPlaying); called at once
//   setOnBypass (f)                   f (isBypassed); every call adds one more
//                                     listener to the host-bypass detector,
//                                     each calls the latest function; called
//                                     at once with the current state
//   setSyncMode (mode)                the clock's mode (clamped to 0 ... 5)
//   startInternalClock (timestamp)    at that sample offset of the (next) block
//   stopInternalClock (timestamp)
//   setEnableGrid (enabled, index)    index 0 ... 23 of the tempo table; any
//                                     other index changes nothing
//   sendGridSyncOnNextCallback ()     the next grid tick counts as the first
//   stopInternalClockOnExternalStop (shouldStop)
//   setLinkBpmToSyncMode (shouldLink) internal modes keep the clock's tempo
//   isNonRealtime ()                  whether the host renders offline
//
// `sync` is a notification argument (ApiHelpers::getDispatchType): true or
// SyncNotification make the callback synchronous, anything else deferred.
// A synchronous callback runs on the thread that reports the change (the
// audio thread, for the block processing) and must be an inline function
// with exactly the event's number of parameters; otherwise the registration
// fails with the script error "Must use inline functions for synchronous
// callback" or "Parameter amount mismatch for callback. Expected <n>". It
// runs under the audio-thread time-out (one processing block). A deferred
// callback runs as a high-priority task of the script thread pool after the
// next tick of the pooled UI updater (30 ms): values reported in between
// overwrite each other, the script sees the latest once. Registering one
// function deferred and then synchronous (or the other way round) for one
// event moves it; a different function keeps the other slot's callback.
// Beat and grid callbacks share the master clock's musical-position list:
// an undefined function for either silences both until one of them is set
// again.
//
// Callback: one script function for one event with its holder, the
// argument count, and the arguments of the last notification in single
// atomics (one per argument slot), so that a deferred delivery reads them
// whole while the reporting thread writes new ones.
//
// Threads: construction, the script methods and destruction on the thread
// that runs the script. The callback registrations do nothing on an audio
// thread (a synchronous callback would change the lists and slots that the
// thread is walking); the clock methods may come from there, and a start or
// stop from inside the rendering notifies the listeners at once, on that
// thread. The TempoListener callbacks come from the block processing (audio
// thread, under the AudioLock) or a thread inside the rendering; they store
// single atomics, call a synchronous callback and raise a pooled message,
// and allocate nothing and take no lock. handlePooledMessage and the bypass
// updates run on the message thread. The callback slots change under the
// AudioLock, so a block never meets a callback that is being replaced.

#include "frontend/controller/ControlledObject.h"
#include "scripting/objects/ScriptingBaseObjects.h"
#include "scripting/objects/WeakCallbackHolder.h"
#include "ui/infrastructure/messaging/PooledUIUpdater.h"
#include "ui/lookandfeel/TempoListener.h"

#include <array>
#include <atomic>

namespace vantor
{

class ProcessorWithScriptingContent;

namespace ScriptingApi
{

class TransportHandler : public ConstScriptingObject,
                         public TempoListener,
                         public ControlledObject,
                         public PooledUIUpdater::Listener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<TransportHandler>;

    // The events with a synchronous and a deferred slot each.
    enum class Event : int
    {
        Tempo = 0,
        Transport,
        Signature,
        Beat,
        Grid,
        numEvents
    };

    static constexpr int numEvents = (int) Event::numEvents;

    class Callback : public PooledUIUpdater::Broadcaster,
                     public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<Callback>;

        // How an argument slot reaches the script.
        enum class ArgumentType : int
        {
            Unused = 0,
            Number,
            Integer,
            Boolean
        };

        // Throws the script error texts (a juce::String) for a synchronous
        // callback that is no inline function or has the wrong number of
        // parameters. The types give the event's arguments (Unused past
        // numArgs).
        Callback (TransportHandler* handler, const juce::Identifier& name, const juce::var& function, bool synchronous,
                  int numArgs, std::array<ArgumentType, 3> types);

        ~Callback() override;

        // Stores the values as the arguments; a synchronous callback (or a
        // forced call) runs the function now on this thread, a deferred one
        // raises the pooled message (no allocation, no lock; a pending one
        // is not raised again).
        void call (double a1, double a2, double a3, bool forceSynchronous);

        // Whether the holder holds the same function.
        bool matches (const juce::var& function) const;

        bool isSynchronous() const noexcept { return synchronous; }
        int getNumArgs() const noexcept { return numArgs; }

        // The stored argument i as a script value (undefined for an unused
        // slot).
        juce::var getArgument (int index) const noexcept;

        // The deferred delivery: queues the function with the stored
        // arguments on the script thread pool (message thread).
        void callAsync();

    private:
        void callSyncWithStoredArguments();

        const int numArgs;
        const std::array<ArgumentType, 3> types;
        std::array<std::atomic<double>, 3> arguments;
        juce::WeakReference<ProcessorWithScriptingContent> processor;
        juce::WeakReference<TransportHandler> handler;
        const bool synchronous;
        WeakCallbackHolder holder;

        JUCE_DECLARE_NON_COPYABLE (Callback)
    };

    // The owning script processor (its main controller is the one the
    // handler follows; it must have one).
    explicit TransportHandler (ProcessorWithScriptingContent* owner);
    ~TransportHandler() override;

    juce::Identifier getObjectName() const override { return "TransportHandler"; }

    // A handler exists as long as it lives.
    bool objectExists() const override { return true; }
    bool objectDeleted() const override { return false; }

    //==========================================================================
    // The script methods.
    void setOnTempoChange (const juce::var& sync, const juce::var& f);
    void setOnBeatChange (const juce::var& sync, const juce::var& f);
    void setOnGridChange (const juce::var& sync, const juce::var& f);
    void setOnSignatureChange (const juce::var& sync, const juce::var& f);
    void setOnTransportChange (const juce::var& sync, const juce::var& f);
    void setOnBypass (const juce::var& f);
    void setSyncMode (const juce::var& syncMode);
    void startInternalClock (const juce::var& timestamp);
    void stopInternalClock (const juce::var& timestamp);
    void setEnableGrid (const juce::var& shouldBeEnabled, const juce::var& tempoFactor);
    void sendGridSyncOnNextCallback();
    void stopInternalClockOnExternalStop (const juce::var& shouldStop);
    void setLinkBpmToSyncMode (const juce::var& shouldPrefer);
    bool isNonRealtime() const;

    //==========================================================================
    // TempoListener.
    void tempoChanged (double newTempo) override;
    void onTransportChange (bool isPlaying, double ppqPosition) override;
    void onBeatChange (int beatIndex, bool isNewBar) override;
    void onGridChange (int gridIndex, std::uint16_t timestamp, bool firstGridEventInPlayback) override;
    void onSignatureChange (int numerator, int denominator) override;

    // PooledUIUpdater::Listener: the deferred delivery of one of the
    // handler's callbacks.
    void handlePooledMessage (PooledUIUpdater::Broadcaster* b) override;

    // The bypass detector's message (the message thread; at registration
    // the registering thread).
    static void onBypassUpdate (TransportHandler& handler, bool state);

    //==========================================================================
    // The last values (any thread).
    double getLastTempo() const noexcept { return lastTempo.load(); }
    bool isPlaying() const noexcept { return playing.load(); }
    int getNumerator() const noexcept { return numerator.load(); }
    int getDenominator() const noexcept { return denominator.load(); }

    // The callback in a slot (null when unset); for inspection on the
    // script thread.
    Callback* getCallback (Event e, bool synchronous) const noexcept;
    Callback* getBypassCallback() const noexcept { return bypassCallback.load(); }

private:
    struct Slot
    {
        // What the notifying thread reads.
        std::atomic<Callback*> live { nullptr };

        // The reference behind it (the script thread, under slotLock).
        Callback::Ptr owned;
    };

    // The registration steps shared by every event: convert `sync`, drop a
    // matching callback of the other slot, build the new one (may throw)
    // and put it into its slot. Returns the new callback.
    Callback::Ptr registerCallback (Event e, const juce::var& sync, const juce::var& f);

    // The beat and grid registrations: both share the musical-position list.
    void setMusicalCallback (Event e, const juce::var& sync, const juce::var& f);

    // Puts the callback into the slot under the AudioLock; the previous one
    // is returned to be released outside the locks.
    Callback::Ptr swapSlot (Slot& slot, Callback::Ptr newCallback);

    void startOrStopInternalClock (const juce::var& timestamp, bool start);

    // Whether the calling thread is an audio thread of the controller (the
    // methods that change lists or slots refuse to run there).
    bool isCalledOnAudioThread() const noexcept;

    void notify (Event e, double a1, double a2, double a3) noexcept;

    std::atomic<double> lastTempo { 120.0 };
    std::atomic<bool> playing { false };
    std::atomic<int> numerator { 4 };
    std::atomic<int> denominator { 4 };
    std::atomic<int> lastBeat { 0 };
    std::atomic<bool> lastBeatWasNewBar { true };
    std::atomic<int> lastGridIndex { 0 };
    std::atomic<int> lastGridTimestamp { 0 };
    std::atomic<bool> lastGridWasFirst { false };

    juce::CriticalSection slotLock;
    std::array<Slot, numEvents> syncSlots;
    std::array<Slot, numEvents> asyncSlots;
    std::atomic<Callback*> bypassCallback { nullptr };
    Callback::Ptr bypassOwned;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TransportHandler)
    JUCE_DECLARE_NON_COPYABLE (TransportHandler)
};

} // namespace ScriptingApi
} // namespace vantor
