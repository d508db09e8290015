#include "frontend/threads/UpdateDispatcher.h"

namespace vantor
{

//==============================================================================
UpdateDispatcher::Listener::Listener (UpdateDispatcher* d)
    : dispatcher (d)
{
    // The shared part of the weak reference is made here, so that queueing a
    // reference to this listener later never allocates.
    juce::WeakReference<Listener> self (this);
}

UpdateDispatcher::Listener::~Listener()
{
    masterReference.clear();
    dispatcher = nullptr;
}

void UpdateDispatcher::Listener::requestUpdate() noexcept
{
    // A request after a cancel counts again, also while the cancelled entry
    // still waits in the queue.
    cancelled.store (false);

    if (pending.exchange (true))
        return;

    auto* d = dispatcher.get();

    if (d == nullptr)
        return;

    if (! retainWhileQueued())
    {
        pending.store (false);
        return;
    }

    // A full queue keeps nothing: the listener must be able to ask again.
    if (! d->queue.push (juce::WeakReference<Listener> (this)))
    {
        pending.store (false);
        releaseAfterQueue();
    }
}

void UpdateDispatcher::Listener::cancelPendingUpdate() noexcept
{
    if (pending.load())
        cancelled.store (true);
}

//==============================================================================
UpdateDispatcher::UpdateDispatcher (MainController* mc)
    : mainController (mc)
{
    startTimer (intervalMs);
}

UpdateDispatcher::~UpdateDispatcher()
{
    juce::WeakReference<Listener> entry;

    while (queue.pop (entry))
    {
        if (auto* l = entry.get())
        {
            l->pending.store (false);
            entry = nullptr;
            l->releaseAfterQueue();
        }

        entry = nullptr;
    }

    stopTimer();
    masterReference.clear();
}

void UpdateDispatcher::suspend (bool shouldBeSuspended)
{
    if (shouldBeSuspended)
        stopTimer();
    else
        startTimer (intervalMs);
}

void UpdateDispatcher::timerCallback()
{
    // A listener may delete the dispatcher in its call.
    const juce::WeakReference<UpdateDispatcher> self (this);

    // What listeners ask for while they are called waits for the next tick:
    // a listener that always asks again cannot keep the tick running.
    auto numToDeliver = queue.sizeApprox();
    juce::WeakReference<Listener> entry;

    while (numToDeliver-- > 0 && queue.pop (entry))
    {
        if (auto* l = entry.get())
        {
            entry = nullptr;
            l->pending.store (false);

            if (! l->cancelled.load())
                l->handleAsyncUpdate();

            // Last: it may let the listener go.
            l->releaseAfterQueue();
        }

        entry = nullptr;

        if (self == nullptr)
            return;
    }
}

//==============================================================================
AsyncValueTreePropertyListener::AsyncValueTreePropertyListener (juce::ValueTree tree, UpdateDispatcher* dispatcher)
    : observedTree (tree),
      handler (*this, dispatcher)
{
    pendingChanges.ensureStorageAllocated (initialCapacity);
    observedTree.addListener (this);
}

AsyncValueTreePropertyListener::~AsyncValueTreePropertyListener()
{
    observedTree.removeListener (this);
}

void AsyncValueTreePropertyListener::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    {
        const juce::ScopedLock sl (pendingLock);

        for (const auto& c : pendingChanges)
            if (c.tree == tree && c.property == property)
                return;

        pendingChanges.add ({ tree, property });
    }

    handler.requestUpdate();
}

void AsyncValueTreePropertyListener::deliverPendingChanges()
{
    for (;;)
    {
        PropertyChange next;

        {
            const juce::ScopedLock sl (pendingLock);

            if (pendingChanges.isEmpty())
                return;

            next = pendingChanges.getFirst();
            pendingChanges.remove (0);
        }

        asyncValueTreePropertyChanged (next.tree, next.property);
    }
}

//==============================================================================
namespace
{
// The callers that wait, so that JUCE's shutdown can delete them; the
// shutdown object is made with the first caller (again after a shutdown).
struct PendingCallers
{
    juce::CriticalSection lock;
    juce::Array<DelayedFunctionCaller*> callers;
    juce::DeletedAtShutdown* shutdownHook = nullptr;
};

PendingCallers& pendingCallers()
{
    static PendingCallers p;
    return p;
}

struct DeleteCallersAtShutdown : public juce::DeletedAtShutdown
{
    ~DeleteCallersAtShutdown() override
    {
        // This object stays the shutdown object while the callers go, so a
        // caller that their captures make goes with them instead of making
        // a second one (JUCE would drop that one from its list undeleted,
        // and no caller of a later start of JUCE would make another); it is
        // let go only together with an empty list.
        auto& p = pendingCallers();

        for (;;)
        {
            DelayedFunctionCaller::deleteAllPending();

            const juce::ScopedLock sl (p.lock);

            if (p.callers.isEmpty())
            {
                if (p.shutdownHook == this)
                    p.shutdownHook = nullptr;

                return;
            }
        }
    }
};
} // namespace

DelayedFunctionCaller::DelayedFunctionCaller (std::function<void()> functionToCall, int milliseconds)
    : function (std::move (functionToCall))
{
    // The timer starts under the lock: a deletion of the pending callers on
    // the message thread never deletes one that another thread still makes.
    auto& p = pendingCallers();
    const juce::ScopedLock sl (p.lock);
    p.callers.add (this);

    if (p.shutdownHook == nullptr)
        p.shutdownHook = new DeleteCallersAtShutdown();

    startTimer (juce::jmax (milliseconds, 1));
}

void DelayedFunctionCaller::timerCallback()
{
    stopTimer();

    // No longer pending: a shutdown that the function starts leaves it.
    {
        auto& p = pendingCallers();
        const juce::ScopedLock sl (p.lock);
        p.callers.removeFirstMatchingValue (this);
    }

    if (function)
        function();

    delete this;
}

void DelayedFunctionCaller::deleteAllPending()
{
    auto& p = pendingCallers();

    // Until none waits: what a function holds may make new callers as it
    // goes (they go too).
    for (;;)
    {
        juce::Array<DelayedFunctionCaller*> waiting;

        {
            const juce::ScopedLock sl (p.lock);

            if (p.callers.isEmpty())
                return;

            waiting.swapWith (p.callers);
        }

        // Outside the lock, so that those new callers can add themselves.
        for (auto* c : waiting)
            delete c;
    }
}

} // namespace vantor
