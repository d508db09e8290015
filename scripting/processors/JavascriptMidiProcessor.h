#pragma once

// JavascriptMidiProcessor ("ScriptProcessor"): the module of a sound
// generator's MIDI processor chain that runs a script on the generator's
// events. For every event that reaches it the processor binds the script's
// Message object to the event and runs the callback that fits: onNoteOn,
// onNoteOff, onController (controllers, pitch bend, aftertouch, program
// change) or, for a timer event of its own timer slot, onTimer (the event is
// then ignored, so later processors do not see it). onInit runs at each
// compilation and onControl when an interface control changes (both through
// the script bases). The content may be the plug-in's interface (the
// front-interface flag, set by "makeFrontInterface";
// MainController::findInterfaceScriptProcessor returns the first flagged
// processor of the tree).
//
// Callback indexes (the order of getCallbackDocument and of the engine's
// callbacks): 0 onInit, 1 onNoteOn, 2 onNoteOff, 3 onController, 4 onTimer,
// 5 onControl ("number value"). A callback whose document is inactive is not
// run.
//
// Direct mode (the default): the callbacks run on the audio thread inside
// the block and may change or ignore the event through Message. Until the
// first compilation events pass untouched. The event callbacks run under
// the engine's one-block budget there (read before each run, so a script
// compiled before the host's first prepareToPlay has it too); a callback
// stopped by that time-out or by the system (memory that ran out, any
// exception: the engine's wasLastRunStopped) leaves its event as the script
// left it, and from then on the processor runs no direct callback (its
// events pass unchanged) until a compilation succeeds. The located text of
// every failed direct callback, stopped or not (a type error, "Maximum call
// depth exceeded"), reaches the console, written on the message thread: the
// audio thread hands it over without a lock or a heap call, and repeats are
// counted, not shown again (ScriptErrorReporter).
//
// Deferred mode: the audio thread only copies each event into a queue of
// 1023 events (an event that finds it full is dropped); the message thread
// collects them within 30 ms, skips ignored and artificial ones and posts a
// high-priority callback task for each to the script thread pool, where the
// callback reads a copy of the event through a read-only Message. The
// script's timer then runs from the processor's own juce::Timer on the
// message thread (started by the Synth object's timer calls).
//
// A callback error stays in the result of its side: the direct result (the
// audio thread's callbacks) or the deferred result (the deferred tasks and
// the deferred timer, all under the script lock), so no result is written by
// two threads at once; while the result of its side holds an error, onTimer
// does not run (timer events of the slot are still ignored).
//
// Threads:
// - processEvent, runEventCallbacks and timer-event onTimer: the audio
//   thread within the block (under the audio lock of the block); no
//   allocation, no lock, apart from what the script itself does and the
//   error (its exception and located text) of a failed callback.
// - Direct callbacks and the same processor's script-thread work (deferred
//   tasks, control callbacks, the cycle check) are NOT kept apart from each
//   other: a script that runs in both places at once sees its own state
//   change under it. Compilations are kept apart (they run with audio
//   suspended).
// - Deferred tasks on the script thread pool (under the script lock); the
//   deferred timer's onTimer (under the script lock, only tried: a busy
//   lock skips the tick), the executioner and onSuspendStateChanged on the
//   message thread.
// - setDeferredMode, setFrontInterface, requestContentUpdatesRestart and
//   the queries from any thread;
//   registerApiObjects on the compiling thread; construction and
//   destruction on the message thread (or the thread that deletes the
//   module tree, such as a library load's).
// - The host parameters made for the content's controls reach the module
//   through getLifetimeReference from the host's threads, the audio thread
//   included: the destructor first waits for such a call that holds the
//   module and lets none begin after it.

#include "core/tree/ModuleLifetimeGuard.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/processors/ScriptBaseMidiProcessor.h"
#include "scripting/processors/ScriptErrorReporter.h"
#include "ui/infrastructure/lockfree/LockfreeAsyncUpdater.h"
#include "ui/infrastructure/lockfree/LockfreeQueue.h"
#include "ui/infrastructure/messaging/SuspendableTimer.h"

#include <juce_events/juce_events.h>

#include <atomic>

namespace vantor
{

namespace ScriptingApi
{
class Message;
class Synth;
} // namespace ScriptingApi

class JavascriptMidiProcessor : public ScriptBaseMidiProcessor,
                                public JavascriptProcessor,
                                public SuspendableTimer::Manager,
                                public juce::Timer
{
public:
    enum Callback
    {
        onInit = 0,
        onNoteOn,
        onNoteOff,
        onController,
        onTimer,
        onControl,
        numCallbacks
    };

    static constexpr int numPendingDeferredEvents = 1023;

    JavascriptMidiProcessor (MainController* mc, const juce::String& id);
    ~JavascriptMidiProcessor() override;

    static juce::Identifier getClassType() { return "ScriptProcessor"; }

    //==========================================================================
    // Module.
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override { return "Script Processor"; }
    juce::String getDescription() const override { return "MIDI Processor that allows scripting."; }
    juce::Path getSymbol() const override;

    // The symbol of every script module type.
    static juce::Path createScriptSymbol();

    // The weak hold through which a host parameter calls the module from
    // any thread (see the header comment): a call runs while the module
    // lives and never once its destructor began.
    using Lifetime = ModuleLifetimeGuard<JavascriptMidiProcessor>;
    Lifetime::Reference getLifetimeReference() const { return lifetime.getReference(); }

    // The chain's per-event entry (see the header comment).
    void processEvent (VantorEvent& e) override;

    // The module's tree, then the content values, then the script.
    juce::ValueTree exportAsValueTree() const override;

    // The script first, then the module's tree, then the content values.
    void restoreFromValueTree (const juce::ValueTree& v) override;

    //==========================================================================
    // Script side.
    void registerApiObjects() override;
    const SnippetDocument* getCallbackDocument (int index) const override;
    SnippetDocument* getCallbackDocument (int index) override;
    int getNumCallbackDocuments() const override { return numCallbacks; }

    // The compilation; a successful one lets the direct callbacks run again
    // after a stopped run. Callbacks then run under a 5 second limit (the audio
    // thread keeps its one-block budget).
    SnippetResult runCompilation() override;

    //==========================================================================
    // What running the callbacks of an event came to: nothing ran, the
    // callback succeeded, the script failed, or the run was stopped (a
    // time-out or the system, not the script's own error).
    enum class RunOutcome
    {
        notRun,
        succeeded,
        failed,
        stopped
    };

    // Runs the callback that fits the event (the event must be the current
    // one of the calling thread, its Message binding done), its outcome kept
    // in result (the side's own).
    RunOutcome runEventCallbacks (VantorEvent& e, juce::Result& result);

    // Runs onTimer once: nothing while bypassed, without an onTimer or while
    // result (the side's last outcome) holds an error.
    RunOutcome runOnTimer (juce::Result& result);

    // The outcome of the last direct callback (the rendering thread's).
    const juce::Result& getLastResult() const noexcept { return directResult; }

    // The outcome of the last deferred callback or deferred timer tick (read
    // under the script lock, or once they rest).
    const juce::Result& getLastDeferredResult() const noexcept { return deferredResult; }

    // Whether a direct callback was stopped (time-out, memory, an exception,
    // a value's bound) since the last good compilation (direct callbacks are
    // skipped meanwhile).
    bool areDirectCallbacksStopped() const noexcept { return directCallbacksStopped.load(); }

    // The objects of the current compilation (null before the first one).
    // The thread that runs the callbacks, or one kept apart from
    // compilations.
    ScriptingApi::Message* getMessageObject() const noexcept;
    ScriptingApi::Synth* getSynthObject() const noexcept { return synthObject; }

    //==========================================================================
    // Whether this processor's content is the plug-in's interface.
    void setFrontInterface (bool isFront) noexcept { frontInterface.store (isFront); }
    bool isFrontInterface() const noexcept { return frontInterface.load(); }

    // Starts the content's update dispatcher (its 30 ms ticks) again from
    // the message thread, at the executioner's next tick: for an audio
    // thread, where JUCE's timer list (a lock) is out of reach. No lock, no
    // heap call.
    void requestContentUpdatesRestart() noexcept;

    // Deferred mode. Switching it on stops the generator timer this
    // processor holds (the processor keeps the slot's index; the generator
    // counts a stopped slot as free); switching it off stops the processor's
    // own timer. Events already queued still run.
    void setDeferredMode (bool shouldBeDeferred);
    bool isDeferredMode() const noexcept { return deferredMode.load(); }

    //==========================================================================
    // Suspension of the plug-in: the executioner's timer stops meanwhile
    // (queued events wait). Message thread.
    void onSuspendStateChanged (bool suspended);
    void suspendStateChanged (bool shouldBeSuspended) override { onSuspendStateChanged (shouldBeSuspended); }

    // The deferred timer's tick: onTimer on the message thread, under the
    // script lock (a compilation replaces the engine under it and deferred
    // tasks run the same script under it), which is only tried: a tick that
    // finds it taken, or that the lock order refuses, is dropped and the
    // next tick tries again.
    void timerCallback() override;

    //==========================================================================
    // The queue of deferred events and its message-thread side.
    class DeferredExecutioner : public LockfreeAsyncUpdater
    {
    public:
        explicit DeferredExecutioner (JavascriptMidiProcessor& p);

        // Audio thread: a copy goes into the queue (dropped when it is full).
        void addPendingEvent (const VantorEvent& e) noexcept;

        // Message thread: hands the queued events on (see the header
        // comment) and restarts the content's dispatcher when asked to.
        void handleAsyncUpdate() override;

        int getNumPendingEvents() const { return (int) pendingEvents.size(); }

    private:
        LockfreeQueue<VantorEvent> pendingEvents { (size_t) numPendingDeferredEvents };
        JavascriptMidiProcessor& owner;

        JUCE_DECLARE_NON_COPYABLE (DeferredExecutioner)
    };

    DeferredExecutioner& getDeferredExecutioner() noexcept { return deferredExecutioner; }

private:
    // Runs callback n unless its document is inactive.
    RunOutcome runCallback (int index, juce::Result& result);

    // The outcome of a callback that ran, from its result.
    static RunOutcome outcomeOf (const juce::Result& result) noexcept;

    // The all-notes-off callback of the Message object. On the audio thread
    // the block's budget bounds it, as it bounds the event callbacks there;
    // its outcome is dropped (a stopped one stops no other callback).
    void runAllNotesOffCallback();


    // The deferred task of one event (script thread pool).
    juce::Result runDeferredEvent (const VantorEvent& e);

    DeferredExecutioner deferredExecutioner { *this };

    // The direct callbacks' errors on their way to the console, apart from
    // the executioner: the console and its log take them whether an
    // interface shows or not.
    ScriptErrorReporter directErrors { *this };

    juce::OwnedArray<SnippetDocument> documents;

    juce::ReferenceCountedObjectPtr<ScriptingApi::Message> messageObject;
    ScriptingApi::Synth* synthObject = nullptr;

    std::atomic<bool> frontInterface { false };
    std::atomic<bool> contentRestartPending { false };
    std::atomic<bool> deferredMode { false };

    juce::Result directResult { juce::Result::ok() };
    juce::Result deferredResult { juce::Result::ok() };

    std::atomic<bool> directCallbacksStopped { false };

    // Last: released first of all in the destructor.
    Lifetime lifetime { *this };

    JUCE_DECLARE_NON_COPYABLE (JavascriptMidiProcessor)
};

} // namespace vantor
