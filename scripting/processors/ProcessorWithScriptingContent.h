#pragma once

// ProcessorWithScriptingContent: the base of every module that owns script
// content (the script processors). Script objects are bound to the module
// they belong to through a weak reference to this base (ScriptingObject in
// scripting/objects/ScriptingBaseObjects.h), so an object outliving its
// module sees no owner from then on. The module's script engine reaches the
// main controller through it (the lock and defer block modifiers).
//
// Cycle checks: a compilation copies the module's cycle-check request into
// the root's (so that it arms the script) and, once the script compiled,
// calls startCycleCheckIfRequested: that hands checkCyclicReferences to the
// script thread pool as a low-priority task (the pool is the check's
// worker), and the check writes its outcome to the console. The task holds
// the script lock, so the check stops at its time limit (one second,
// CycleCheckState) as it stops at the pool's stop request.
//
// Content: the module type's constructor makes the script content
// (makeContent, a ScriptingApi::Content) once; its components are the
// module's parameters (readControlValue, writeControlValue, parameterName,
// indexOfParameter). The compilation's content steps (the interface's
// values taken before it compiles again as the restored values and put back
// afterwards with their control paths, the initialisation window, the
// release of what the old script held, a restored design) go to it; a
// module without a content finds nothing there.
//
// Control changes (handleControlChange): a change goes to the first
// destination that takes it: the component's macro slot (indexes 0 to 7 of
// the root chain's macros; the component is guarded meanwhile), its
// connected module attribute (-2 modulation intensity, -3 bypassed above
// 0.5, -4 bypassed below 0.5; a number that is not finite or is subnormal
// goes as 0; an audio thread only tries the connection's lock, and a change
// that meets a connection change on another thread waits in the pending
// slot: the message thread passes the component's value at its tick on to
// the destinations connected then), its connected custom automation slot (set synchronously; on
// an audio thread the slot's module connections announce asynchronously),
// its own control callback, the script's onControl callback (only while
// that callback's document is active). Before all of them the host
// parameters made for the component hear the value. Global cables and
// broadcaster connections are not there yet and take nothing. Script code of a change runs at once under the script
// lock on the script thread and any thread that is neither the message
// thread nor an audio thread; on the message thread it becomes a
// high-priority task of the script thread pool; on an audio thread none
// runs there: the message thread hands the task to the pool at the next
// tick of the controller's control-change updater (which, unlike the
// interface's updater, keeps running while no editor is open). A change of
// the host's (ScopedHostParameterChange) waits in the host queue with its
// value: each one reaches the script once, in the host's order (a host that
// sets a button to 1 for one block and back to 0 gives both). The queue
// holds hostQueueSize changes, about a second of host blocks; while it is
// full a control's further host values merge in its slot (the latest with
// its number, which keeps it after the values queued before it) and the
// console says so, once. Any other change from an audio thread (a script's
// changed() there) waits in the component's pending slot, the latest
// winning. Neither allocates or takes a blocking lock there. At most
// pendingQueueSize components wait in slots at once; a change of a further
// one sets its value and runs no script code. A value-listener message from
// an audio thread waits in the same slot and queue. A linked copy's new value is set on the
// component it follows (which passes it back); "changed" reaches
// handleControlChange with the component's current value.
//
// Threads: the content is made and released by the module's own
// construction and destruction; the content steps on the compiling thread,
// which holds the script lock. The restores (setContentPropertyTree and
// readContentState, on the thread that restores the module's state) take
// the script lock for the content's part, so a restore that meets a
// compilation waits for it (and a compilation queued meanwhile waits for
// the restore): the component list and the design have one writer at a
// time, always under the script lock;
// the parameter calls and handleControlChange from any thread (see above);
// the controller is fixed at construction and read from any thread; weak
// references to the base read null once the module's destructor has run. The request is read and set on any thread.
// checkCyclicReferences runs on the worker's thread (never the audio
// thread) while no script of the engine runs; startCycleCheckIfRequested on
// any thread but the audio thread. The restored values from any thread but
// the audio thread.

#include "scripting/content/ScriptingContent.h"
#include "scripting/processors/ScriptParameterHandler.h"
#include "ui/infrastructure/lockfree/FixedMultiProducerQueue.h"
#include "ui/infrastructure/messaging/PooledUIUpdater.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace vantor
{

class BackgroundWorker;
class MainController;
class VantorJavascriptEngine;

class ProcessorWithScriptingContent
{
public:
    // mc may be null (a module made without an engine, in tests).
    explicit ProcessorWithScriptingContent (MainController* mc = nullptr);
    virtual ~ProcessorWithScriptingContent();

    MainController* getScriptMainController() const noexcept { return mainController; }

    // The report of the script's optimisation passes, written when a pass
    // of the last compilation replaced something (the compiling thread).
    juce::String optimisationReport;

    // Whether the module wants its compiled scripts checked for cyclic
    // references.
    std::atomic<bool> cycleCheckRequested { false };

    // Checks the script the engine compiled for cyclic references on the
    // calling thread, with the worker's status line, progress and stop
    // request, and writes the outcome to the console (an error line for a
    // cycle, values nested too deep or a check stopped at its time limit);
    // returns that text.
    juce::String checkCyclicReferences (VantorJavascriptEngine& engine, BackgroundWorker& worker);

    //==========================================================================
    // The interface values that the next compilation restores (type
    // "Content"; empty at first). Set by the compiling thread and by the
    // thread that restores the module's state, under the values' lock; a
    // tree once set is not changed any more (a new one replaces it).
    juce::ValueTree getRestoredValues() const;
    void setRestoredValues (const juce::ValueTree& values);

    // Set while a compilation or a control callback runs.
    std::atomic<bool> insideCallback { false };

    // The content steps (see the header comment); the compiling thread.
    virtual bool hasContent() const;

    // The content's current values as a "Content" tree.
    virtual juce::ValueTree exportContentValues() const;

    // Sets the components from the values and runs their control paths; a
    // text the content throws stops it and reaches the caller.
    virtual void restoreContentValues (const juce::ValueTree& values);

    // Components may be added again; the property watcher goes and the
    // per-compilation lists are emptied.
    virtual void beginContentRecompilation();

    // Components may no longer be added; the property watcher returns.
    virtual void endContentInitialisation();

    // Lets go of the objects the old script made the content hold.
    virtual void releaseContentScriptObjects();

    // With a custom user-preset data model: every component sets its
    // "automationID" again, so that it finds its custom automation slot.
    virtual void resendAutomationIds();

    // Gives the content its component properties ("ContentProperties"),
    // with the numeric properties made numbers; with rebuild it makes its
    // components from them at once. Any thread but the audio thread; under
    // the script lock (it waits for a compilation that runs).
    virtual void setContentPropertyTree (const juce::ValueTree& properties, bool rebuild);

    //==========================================================================
    // The script content (null until makeContent).

    // Makes a new content for this module and keeps it (the module type's
    // constructor, once the module is complete).
    void makeContent();
    ScriptingApi::Content* getScriptingContent() const noexcept;

    // The value of component index; 1.0 without a content or outside the
    // list. Any thread.
    float readControlValue (int index) const;

    // Sets component index's value and runs handleControlChange; nothing
    // outside the list. Any thread (see the header comment).
    void writeControlValue (int index, const juce::var& value);

    // The range of component index's value (ScriptComponent::getValueRange);
    // none outside the list. Any thread but the audio thread.
    std::optional<juce::Range<double>> controlRange (int index) const;

    // The component's name; without a component at the index the "id" of
    // the index-th child of the design tree (read under the design's read
    // side); else empty. Any thread but the audio thread.
    juce::Identifier parameterName (int index) const;

    // The index of the component of that name, or -1.
    int indexOfParameter (const juce::Identifier& id) const;

    // The number of nodes below the design tree's root, at every depth
    // (under the design's read side: any thread but the audio thread).
    int countPropertyNodes() const;

    // The "value" of the restored values' child with that "id" (void when
    // none).
    juce::var storedValueOf (const juce::Identifier& componentName) const;

    // Appends the content's "Content" tree (nothing without a content).
    void writeContentState (juce::ValueTree& tree) const;

    // The restored values become the tree's "Content" child and the content
    // restores its values from it (under the script lock, as
    // setContentPropertyTree).
    void readContentState (const juce::ValueTree& tree);

    //==========================================================================
    // Control handling (see the header comment); any thread.
    virtual void handleControlChange (ScriptingApi::Content::ScriptComponent* component, const juce::var& value);

    // Tells the host parameters made for the component of its new value
    // (nothing while the change comes from the host itself, MIDI learn or a
    // macro slot on this thread): handleControlChange's first step, also
    // taken by a broadcaster that sets a component's value. Any thread.
    void tellHostParameters (ScriptingApi::Content::ScriptComponent* component, const juce::var& value);

    // The same for a control that follows another (a broadcaster's value
    // target): made inside the host's, MIDI learn's or a macro slot's change
    // of the followed control on this thread, it still reaches the host,
    // later from the message thread (the pooled way). Any thread.
    void tellHostParametersOfFollower (ScriptingApi::Content::ScriptComponent* component, const juce::var& value);

    // A component's value-listener message from an audio thread: it waits
    // in the component's slot beside a change (no heap or lock call) and
    // the message thread tells the listener at the control-change updater's
    // next tick.
    void deferValueListenerMessage (ScriptingApi::Content::ScriptComponent* component) noexcept;

    // The component's control callback / the onControl callback with
    // (component, value), under the script lock with a 5 second limit; the
    // error of the call goes into result. A thread that the lock order
    // refuses the script lock (it holds a later lock) runs nothing and gets
    // "The script lock could not be taken". Never on an audio thread.
    void runComponentCallback (ScriptingApi::Content::ScriptComponent* component, const juce::var& value, juce::Result& result);
    void runOnControl (ScriptingApi::Content::ScriptComponent* component, const juce::var& value, juce::Result& result);

    // The index of the onControl callback: the callback document named
    // "onControl" of the module's script side; -1 when there is none.
    virtual int onControlIndex() const;

    // The error of the last control callback that ran at once (empty when
    // it succeeded). The thread that ran it.
    juce::String getLastControlError() const;

    // The content's components as script parameters (the calls above).
    class ContentParameterHandler : public ScriptParameterHandler
    {
    public:
        explicit ContentParameterHandler (ProcessorWithScriptingContent& o) : owner (o) {}

        juce::Identifier getParameterId (int index) const override { return owner.parameterName (index); }
        int getParameterIndexForIdentifier (const juce::Identifier& id) const override { return owner.indexOfParameter (id); }
        int getNumParameters() const override;
        void setParameter (int index, float newValue) override { owner.writeControlValue (index, newValue); }
        float getParameter (int index) const override { return owner.readControlValue (index); }

    private:
        ProcessorWithScriptingContent& owner;
    };

    ScriptParameterHandler& getContentParameterHandler() noexcept { return parameterHandler; }

    // Changes from audio threads that wait for the message thread, at most
    // this many components at once (a further one is dropped).
    static constexpr int pendingQueueSize = 1024;

    // The host's changes that wait for the script, at most this many at once
    // (about a second of 32-sample blocks at 48 kHz with one change each).
    static constexpr int hostQueueSize = 2048;

    // Makes the host queue (once; a module whose controls are no host
    // parameters has none, and its host changes wait merged). Message
    // thread, before the host can set a value.
    void prepareHostQueue();

    // While the request is set and the module is a scripted one
    // (JavascriptProcessor), hands the check of its current engine to the
    // script thread pool as a low-priority task, with the pool as its
    // worker; answers whether it did.
    bool startCycleCheckIfRequested();

private:
    // Where routeToDestinations took a change: a connected module, one that
    // waits for a connection change (an audio thread), the script callback
    // (handed on or run; not from an audio thread), anything else.
    enum class Destination { module, waiting, script, other };

    // The destinations after the host parameters and the macro (see the
    // header comment), on the calling thread (an audio thread, the message
    // thread or another one).
    Destination routeToDestinations (ScriptingApi::Content::ScriptComponent* component, const juce::var& value, double number,
                                     bool onAudioThread, bool onMessageThread);

    // The message thread: the value of a component whose change met a
    // connection change goes to whatever it is connected to now, again while
    // the value moved on meanwhile (at most maxConnectionRounds times).
    // Answers where the last value went.
    Destination passOnAfterConnectionChange (ScriptingApi::Content::ScriptComponent& component);
    static constexpr int maxConnectionRounds = 16;

    // Hands the script callback of a change to the pool (message thread) or
    // runs it (other threads but audio threads).
    void runScriptDestination (ScriptingApi::Content::ScriptComponent* component, const juce::var& value, bool ownCallback,
                               bool onMessageThread);

    // An audio thread's change waits in the host queue (a change of the
    // host's) or in the component's slot.
    void deferFromAudioThread (ScriptingApi::Content::ScriptComponent* component, double value) noexcept;
    void deferHostChange (ScriptingApi::Content::ScriptComponent* component, double value) noexcept;

    // The message thread: a host change of that number reaches the script,
    // unless a later one of the control did already.
    void deliverHostChange (ScriptingApi::Content::ScriptComponent& component, double value, std::uint64_t number);

    // Whether the script's onControl callback takes changes (its document
    // is active).
    bool isOnControlActive() const;

    // Queues a component whose slot was empty; pokes the control-change
    // updater.
    void queueFromAudioThread (ScriptingApi::Content::ScriptComponent* component, bool wasNotWaiting) noexcept;

    // The message thread: every waiting change becomes a pool task.
    void deliverPendingChanges();

    struct PendingChangeListener : public PooledUIUpdater::Listener
    {
        explicit PendingChangeListener (ProcessorWithScriptingContent& o) : owner (o) {}
        void handlePooledMessage (PooledUIUpdater::Broadcaster*) override { owner.deliverPendingChanges(); }
        ProcessorWithScriptingContent& owner;
    };

    MainController* const mainController;

    mutable juce::CriticalSection restoredValuesLock;
    juce::ValueTree restoredValues { "Content" };

    juce::ReferenceCountedObjectPtr<ScriptingApi::Content> content;
    ContentParameterHandler parameterHandler { *this };

    mutable juce::CriticalSection controlErrorLock;
    juce::String lastControlError;

    // Components with a reference taken by the audio thread that queued them.
    FixedMultiProducerQueue<ScriptingApi::Content::ScriptComponent*> pendingChanges { (size_t) pendingQueueSize };

    // The host's changes, each with a reference to its component taken by
    // the thread that queued it.
    struct HostChange
    {
        ScriptingApi::Content::ScriptComponent* component = nullptr;
        double value = 0.0;
        std::uint64_t number = 0;
    };

    using HostQueue = FixedMultiProducerQueue<HostChange>;
    std::unique_ptr<HostQueue> hostQueueStorage;
    std::atomic<HostQueue*> hostQueue { nullptr };
    std::atomic<bool> hostChangesMerged { false };
    bool mergeReported = false;
    PendingChangeListener pendingListener { *this };
    PooledUIUpdater::Broadcaster pendingBroadcaster;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ProcessorWithScriptingContent)
};

} // namespace vantor
