#pragma once

// MainController::LockFreeDispatcher: the controller's road for work that has
// to reach the message thread. Any thread hands it a function of a
// Dispatchable object (callOnMessageThread); the request is queued without a
// lock and run on the message thread by a 30 ms timer. Requests are held back
// while the engine is suspended (the thread guard's Suspended and
// ShuttingDown states) and run in their order once it resumes. A request
// whose object died meanwhile is dropped without being called; a function may
// answer Pending to be dropped, or throw AbortSignal to end the current drain
// (the remaining requests wait for the next tick).
//
// It also keeps the preset-load listeners (interface components that want to
// hear when the engine has finished building a preset) and one parked object
// that must be released on the message thread.
//
// Destroying the dispatcher drops every queued request without calling it.
//
// Threads: callOnMessageThread from any thread (the push never locks; a
// thread's first push allocates its place in the queue once); parkObject,
// listener registration and sendPresetLoadedMessage on the message thread
// (sendPresetLoadedMessage with a mode other than 2 from any thread).
// Functions run on the message thread.

#include "frontend/threads/Dispatchable.h"
#include "frontend/controller/MainController.h"
#include "scripting/MultithreadedLockfreeQueue.h"

#include <juce_events/juce_events.h>

#include <functional>

namespace vantor
{

class MainController::LockFreeDispatcher : private juce::Timer
{
public:
    using Status = Dispatchable::Status;
    using Function = std::function<Status (Dispatchable*)>;

    // Thrown by a dispatched function to end the drain it runs in.
    struct AbortSignal
    {
    };

    // Told when a preset has been built. Held through a weak reference: a
    // listener that is deleted is skipped, it need not unregister first.
    class PresetLoadListener
    {
    public:
        virtual ~PresetLoadListener() = default;

        virtual void onPresetLoaded() = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (PresetLoadListener)
    };

    explicit LockFreeDispatcher (MainController* controller);
    ~LockFreeDispatcher() override;

    //==========================================================================
    // Whether requests may run now: false while the engine is suspended or
    // shutting down (the guard runs, restores no host state and is not shut
    // down, but audio is not running).
    bool canDispatch() const;

    // On the message thread while dispatching is possible, the function runs
    // at once and a Done answer gives true. In every other case exactly one
    // request is queued for a later tick and the result is false.
    bool callOnMessageThread (Dispatchable* target, const Function& f);

    // Keeps an object until the end of the next drain, so that it is
    // released on the message thread (what was parked before is released
    // now). Message thread.
    void parkObject (const juce::var& object);

    // Tells the preset-load listeners that a preset has been built: nothing
    // for mode 0 or for a product whose libraries are not full-instrument
    // expansions; mode 2 runs the notification at once on the calling
    // thread, other modes on the message thread.
    void sendPresetLoadedMessage (int mode);

    // Whether a drain or a direct call runs at this moment. Message thread.
    bool isDispatching() const noexcept { return dispatching; }

    // Drops every queued request without calling it; what the functions
    // hold goes now (modules waiting for their deletion are deleted). The
    // controller does so while its services still live, before it goes.
    void discardQueuedRequests();

    // Requests waiting (an estimate).
    size_t getNumPendingJobs() const { return queue.size(); }

    //==========================================================================
    // Registers the listener unless it is listed already, then calls its
    // onPresetLoaded once at once (also when it was listed already), so a new
    // component starts from the preset that is loaded now.
    void addPresetLoadListener (PresetLoadListener* listener);

    // Removes every entry of the listener; an unknown listener changes nothing.
    void removePresetLoadListener (PresetLoadListener* listener);

    int getNumPresetLoadListeners() const noexcept { return presetLoadListeners.size(); }

    MainController* getMainController() const noexcept { return mainController; }

    // The drain (normally run by the timer every 30 ms). Message thread.
    void timerCallback() override;

private:
    struct Job
    {
        Status status = Status::Pending;
        juce::WeakReference<Dispatchable> target;
        Function function;
    };

    // The target of the preset-loaded notification while the module tree
    // gives none.
    struct NotificationTarget : public Dispatchable
    {
    };

    void notifyPresetLoaded();

    MainController* const mainController;
    juce::var parkedObject;
    juce::Array<juce::WeakReference<PresetLoadListener>> presetLoadListeners;
    MultithreadedLockfreeQueue<Job> queue { 1024 };
    bool dispatching = false;
    NotificationTarget notificationTarget;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LockFreeDispatcher)
    JUCE_DECLARE_NON_COPYABLE (LockFreeDispatcher)
};

} // namespace vantor
