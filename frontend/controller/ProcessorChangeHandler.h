#pragma once

// MainController::ProcessorChangeHandler: tells the panels that show module
// connections, on the message thread, that the module tree changed as a
// whole. A sender stores the module and the kind of change (sendChange);
// the listeners hear treeChanged (module, kind) at the next message-thread
// update, while the dispatch system is suspended. It holds one pending
// change: several changes sent before the update runs collapse into the
// last one.
//
// Kinds: 2 modules were added (by the script builder, or the controller was
// reset: the new module or the root chain); 3 the tree was cleared or
// rebuilt (the root chain); 4 nothing pending.
//
// Threads: sendChange from any thread but the audio thread (a synchronous
// send only on the message thread); listener registration on any thread;
// treeChanged on the message thread. The listener list's lock is
// re-entrant and held during the calls, so a listener may remove itself.

#include "frontend/controller/MainController.h"
#include "ui/infrastructure/lockfree/SpinLock.h"

#include <juce_events/juce_events.h>

namespace vantor
{

class MainController::ProcessorChangeHandler : public juce::AsyncUpdater
{
public:
    enum ChangeKind
    {
        ModulesAdded = 2,
        TreeRebuilt = 3,
        NothingPending = 4
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void treeChanged (Processor* p, int kind) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    explicit ProcessorChangeHandler (MainController* mc);
    ~ProcessorChangeHandler() override;

    // Stores the change and triggers the update; synchronous delivers it at
    // once (message thread only; elsewhere it is delivered asynchronously).
    void sendChange (Processor* p, int kind, bool synchronous = false);

    void addProcessorChangeListener (Listener* l);
    void removeProcessorChangeListener (Listener* l);

    void handleAsyncUpdate() override;

private:
    MainController* const mc;

    // The pending change, written by any sender and taken by the update.
    SpinLock pendingLock;
    Processor* pendingProcessor = nullptr;
    int pendingKind = NothingPending;

    juce::CriticalSection listenerLock;
    juce::Array<juce::WeakReference<Listener>> listeners;

    JUCE_DECLARE_NON_COPYABLE (ProcessorChangeHandler)
};

} // namespace vantor
