#if defined(__SANITIZE_THREAD__) && defined(__GNUC__) && ! defined(__clang__)
 // The lock-free queues order their slots with standalone fences, which the
 // thread sanitizer build warns about; the queues' atomics keep the order.
 #pragma GCC diagnostic ignored "-Wtsan"
#endif

#include "frontend/threads/LockFreeDispatcher.h"

#include "frontend/threads/KillStateHandler.h"
#include "frontend/threads/LockHelpers.h"
#include "frontend/threads/SampleManager.h"
#include "project/ProjectInfo.h"
#include "ui/infrastructure/messaging/WeakListenerList.h"

namespace vantor
{

using LFD = MainController::LockFreeDispatcher;

namespace
{

constexpr int drainIntervalMs = 30;

} // namespace

LFD::LockFreeDispatcher (MainController* controller)
    : mainController (controller)
{
    startTimer (drainIntervalMs);
}

LFD::~LockFreeDispatcher()
{
    // Nothing queued runs any more.
    queue.callForEveryElementInQueue ([] (Job& j)
    {
        j.status = Status::Cancelled;
        return QueueStatus::Continue;
    });

    parkedObject = juce::var();
    stopTimer();
    masterReference.clear();
}

//==============================================================================
bool LFD::canDispatch() const
{
    auto* guard = mainController->getKillStateHandlerIfBuilt();

    if (guard == nullptr || ! guard->isInitialised() || guard->isRestoringHostState())
        return true;

    const auto state = guard->getState();

    if (state == KillStateHandler::KillState::ShutDown)
        return true;

    return guard->isAudioRunning();
}

bool LFD::callOnMessageThread (Dispatchable* target, const Function& f)
{
    if (! f)
        return false;

    if (canDispatch() && juce::MessageManager::existsAndIsCurrentThread())
    {
        const auto wasDispatching = dispatching;
        dispatching = true;

        auto status = Status::Pending;

        try
        {
            status = f (target);
        }
        catch (const AbortSignal&)
        {
            status = Status::Aborted;
        }

        dispatching = wasDispatching;

        if (status == Status::Done)
            return true;
    }

    Job job;
    job.target = target;
    job.function = f;
    queue.push (std::move (job));
    return false;
}

void LFD::timerCallback()
{
    if (! canDispatch())
        return;

    const auto wasDispatching = dispatching;
    dispatching = true;

    // Whether requests may run is asked again before each one: a preset load
    // that suspends the engine while this drain runs holds back what is
    // still queued (the modules its reset removes are among it) until the
    // engine runs again.
    Job j;

    while (canDispatch() && queue.pop (j))
    {
        if (j.status == Status::Cancelled)
            continue;

        auto* target = j.target.get();

        // The object died: its function is never called.
        if (target == nullptr)
        {
            j.status = Status::Done;
            continue;
        }

        try
        {
            j.status = j.function (target);
        }
        catch (const AbortSignal&)
        {
            j.status = Status::Aborted;
        }
        catch (...)
        {
            // The message thread is a thread boundary: report, drop the job
            // and go on with the next one.
            j.status = Status::Done;
            mainController->writeToConsole ("A deferred call on the message thread failed: "
                                                + LockHelpers::getCurrentExceptionText(),
                                            1);
        }

        if (j.status == Status::Aborted)
            break;
    }

    j = {};

    parkedObject = juce::var();
    dispatching = wasDispatching;
}

void LFD::discardQueuedRequests()
{
    // Each job goes outside the queue's own call: what its function holds may
    // queue further requests while it is destroyed (a deleted module tells
    // its parent), and those are taken as well.
    for (;;)
    {
        Job job;

        if (! queue.pop (job))
            break;
    }
}

void LFD::parkObject (const juce::var& object)
{
    parkedObject = object;
}

//==============================================================================
void LFD::sendPresetLoadedMessage (int mode)
{
    if (mode == 0 || ProjectInfo::getExpansionTypeName() != "Full")
        return;

    if (mode == 2)
    {
        notifyPresetLoaded();
        return;
    }

    callOnMessageThread (&notificationTarget, [this] (Dispatchable*)
    {
        notifyPresetLoaded();
        return Status::Done;
    });
}

void LFD::notifyPresetLoaded()
{
    auto* sm = mainController->getSampleManagerIfBuilt();

    if (sm != nullptr)
        sm->setStatusText ("Building UI...");

    // The root chain's child-list message goes out here once the front end
    // supplies a root chain.

    if (sm != nullptr)
        sm->setStatusText ("Done...");

    const auto copy = presetLoadListeners;

    for (const auto& ref : copy)
        if (auto* l = ref.get())
            l->onPresetLoaded();
}

//==============================================================================
void LFD::addPresetLoadListener (PresetLoadListener* listener)
{
    if (listener == nullptr)
        return;

    addWeakListenerOnce (presetLoadListeners, listener);
    listener->onPresetLoaded();
}

void LFD::removePresetLoadListener (PresetLoadListener* listener)
{
    if (listener == nullptr)
        return;

    removeWeakListener (presetLoadListeners, listener);
}

} // namespace vantor
