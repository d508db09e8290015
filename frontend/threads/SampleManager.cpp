#if defined(__SANITIZE_THREAD__) && defined(__GNUC__) && ! defined(__clang__)
 // The lock-free queues order their slots with standalone fences, which the
 // thread sanitizer build warns about; the queues' atomics keep the order.
 #pragma GCC diagnostic ignored "-Wtsan"
#endif

#include "frontend/threads/SampleManager.h"
#include "ui/infrastructure/messaging/WeakListenerList.h"

#include "core/files/Expansion.h"
#include "core/files/ExpansionHandler.h"
#include "core/files/FrontendHandler.h"
#include "core/pools/PoolCollection.h"
#include "core/tree/Processor.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/threads/LockHelpers.h"
#include "frontend/processor/NonRealtimeProcessor.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "core/tree/ProcessorHelpers.h"
#include "sampler/module/ModulatorSampler.h"
#include "sampler/sound/ModulatorSamplerSoundPool.h"

namespace vantor
{

using SM = MainController::SampleManager;

namespace
{

constexpr int listenerUpdateIntervalMs = 30;
constexpr int voiceWaitStepMs = 20;
constexpr int maxVoiceWaitSteps = 60;
constexpr int stopLoadingTimeoutMs = 5000;
constexpr int destructionStopTimeoutMs = 2000;

} // namespace

//==============================================================================
SM::PreloadListener::PreloadListener (SampleManager& m)
    : manager (&m)
{
    m.addPreloadListener (this);
}

SM::PreloadListener::~PreloadListener()
{
    if (auto* m = manager.get())
        m->removePreloadListener (this);

    masterReference.clear();
}

juce::int64 SM::countSampleMemory()
{
    juce::int64 bytes = 0;

    if (auto* pools = projectHandler->getPoolCollection())
        bytes += pools->getSamplePool().getSampleMemoryUsage();

    // The sample manager is built (and its timer started) before the
    // controller's expansion handler, which is null until then.
    if (mc->getExpansionResolver() == nullptr)
    {
        sampleMemoryFigure.store (bytes);
        return bytes;
    }

    auto& expansions = mc->getExpansionHandler();

    if (expansions.isEnabled())
        for (int i = 0; i < expansions.getNumExpansions(); ++i)
            if (auto* e = expansions.getExpansion (i))
                if (auto* pools = e->getPoolCollection())
                    bytes += pools->getSamplePool().getSampleMemoryUsage();

    sampleMemoryFigure.store (bytes);
    return bytes;
}

//==============================================================================
SM::PreloadListenerUpdater::PreloadListenerUpdater (SampleManager& m)
    : manager (m)
{
    startTimer (listenerUpdateIntervalMs);
}

void SM::PreloadListenerUpdater::timerCallback()
{
    if (! changed.exchange (false))
        return;

    juce::Array<juce::WeakReference<PreloadListener>> copy;

    {
        const juce::ScopedLock sl (manager.listenerLock);
        copy = manager.listeners;
    }

    const auto isPreloading = manager.preloading.load();

    for (auto& ref : copy)
        if (auto* l = ref.get())
            l->onPreloadStateChanged (isPreloading);
}

//==============================================================================
SM::PreloadJob::PreloadJob (MainController* controller, SampleManager& m)
    : SampleThreadPool::Job ("Internal Preloading"),
      mc (controller),
      manager (m)
{
}

void SM::PreloadJob::waitForVoices()
{
    auto* guard = mc->getKillStateHandlerIfBuilt();

    if (guard == nullptr)
        return;

    using Kind = KillStateHandler::ThreadKind;
    const auto kind = guard->getCurrentThreadKind();

    if ((kind != Kind::SampleLoading && kind != Kind::Script)
        || guard->getState() == KillStateHandler::KillState::Suspended)
        return;

    // When the voices do not go silent in time the function runs all the
    // same: its ticket still holds the engine on its way to suspension.
    for (int i = 0; i < maxVoiceWaitSteps && guard->isAudioRunning() && ! shouldStop(); ++i)
        juce::Thread::sleep (voiceWaitStepMs);
}

bool SM::PreloadJob::acquireTicket (Element& e)
{
    // An element queued while the ticket list was full holds no ticket; it
    // waits for one here rather than changing the tree while audio renders.
    while (! e.ticket.holdsTicket())
    {
        if (! SuspendHelpers::isTicketingActive (mc))
            return true;

        e.ticket = SuspendHelpers::ScopedTicket (mc);

        if (e.ticket.holdsTicket())
            return true;

        if (shouldStop())
            return false;

        juce::Thread::sleep (voiceWaitStepMs);
    }

    return true;
}

bool SM::PreloadJob::takeNext (Element& e)
{
    if (hasWaitingCall)
    {
        e = std::move (waitingCall);
        hasWaitingCall = false;
        return true;
    }

    return manager.deferredQueue.pop (e);
}

void SM::PreloadJob::discardWaitingCall()
{
    if (! hasWaitingCall)
        return;

    manager.removeFirstPendingEntry (waitingCall.call.getAddress());
    waitingCall = Element();
    hasWaitingCall = false;
}

SampleThreadPool::Job::JobStatus SM::PreloadJob::runJob()
{
    Element e;

    while (! shouldStop() && takeNext (e))
    {
        if (! acquireTicket (e))
        {
            // Asked to stop while waiting for a ticket: the element goes
            // without its function having run, like every element that is
            // still queued when the manager is destroyed.
            manager.removeFirstPendingEntry (e.call.getAddress());
            break;
        }

        manager.setStatusText ("Kill voices...");
        waitForVoices();
        manager.setStatusText ({});

        auto status = SafeFunctionCall::Status::Done;

        try
        {
            status = e.call.call();
        }
        catch (...)
        {
            status = SafeFunctionCall::Status::Aborted;
            mc->writeToConsole ("A deferred module change failed: " + LockHelpers::getCurrentExceptionText(), 1);
        }

        if (status == SafeFunctionCall::Status::Pending)
        {
            // Not done yet (a preset load while an offline render runs): it
            // stays first, with its ticket, and runs again after a pause;
            // the pool's other jobs run meanwhile.
            waitingCall = std::move (e);
            hasWaitingCall = true;
            juce::Thread::sleep (voiceWaitStepMs);
            return jobNeedsRunningAgain;
        }

        manager.removeFirstPendingEntry (e.call.getAddress());
    }

    // Asked to stop: a call that waited goes like every queued one.
    discardWaitingCall();

    // The last element goes here, and with it its ticket.
    e = Element();

    manager.setPreloading (false);
    manager.preloadedOnce.store (true);

    // Hand the schedule back; a function added meanwhile (it found the job
    // still scheduled and did not add it) is picked up by running again.
    manager.preloadJobScheduled.store (false);

    if (! shouldStop() && manager.deferredQueue.size() > 0)
    {
        bool expected = false;

        if (manager.preloadJobScheduled.compare_exchange_strong (expected, true))
        {
            manager.setPreloading (true);
            return jobNeedsRunningAgain;
        }
    }

    return jobHasFinished;
}

//==============================================================================
SM::SampleManager (MainController* controller)
    : listenerUpdater (*this),
      projectHandler (std::make_unique<FrontendHandler> (controller)),
      mc (controller),
      sampleThreadPool (std::make_unique<SampleThreadPool> (controller)),
      preloadJob (controller, *this)
{
    memoryCounter.startTimer (500);
}

SM::~SampleManager()
{
    memoryCounter.stopTimer();

    {
        const juce::ScopedLock sl (listenerLock);
        listeners.clear();
    }

    listenerUpdater.stopTimer();

    preloadJob.signalJobShouldExit();
    sampleThreadPool->stopThread (destructionStopTimeoutMs);

    // Queued functions are discarded, not run; their tickets go back.
    deferredQueue.clear();
    preloadJob.discardWaitingCall();
    sampleThreadPool.reset();

    masterReference.clear();
}

//==============================================================================
void SM::addDeferredFunction (Processor* p, const ProcessorFunction& f)
{
    Element e (SafeFunctionCall (p, f), SuspendHelpers::ScopedTicket (mc));

    {
        const SpinLock::ScopedLockType sl (pendingLock);
        pendingProcessors.add ({ juce::WeakReference<Processor> (p), p });
    }

    deferredQueue.push (std::move (e));

    if (! preloading.load())
        setPreloading (true);

    bool expected = false;

    if (preloadJobScheduled.compare_exchange_strong (expected, true))
    {
        // Waiting sampler jobs are dropped in favour of the tree change; the
        // audio thread never waits for the pool's lock, so it leaves them.
        // Nor does a caller under the script lock (a script's
        // killVoicesAndCall) or the sample lock (a sample map's build): the
        // pool's running job may be a deferred function that waits for that
        // lock.
        auto* guard = mc->getKillStateHandlerIfBuilt();
        const auto onAudioThread = guard != nullptr && guard->getCurrentThreadKind() == KillStateHandler::ThreadKind::Audio;

        if (! onAudioThread && ! LockHelpers::isLockedBySameThread (mc, LockHelpers::Type::ScriptLock)
            && ! LockHelpers::isLockedBySameThread (mc, LockHelpers::Type::SampleLock))
            sampleThreadPool->clearPendingTasks();

        preloadJob.resetJobState();
        sampleThreadPool->addJob (&preloadJob);
    }
}

bool SM::hasPendingFunction (Processor* p) const
{
    if (p == nullptr)
        return false;

    const SpinLock::ScopedLockType sl (pendingLock);

    for (const auto& entry : pendingProcessors)
        if (entry.processor.get() == p)
            return true;

    return false;
}

void SM::removeFirstPendingEntry (Processor* address)
{
    const SpinLock::ScopedLockType sl (pendingLock);

    for (int i = 0; i < pendingProcessors.size(); ++i)
    {
        if (pendingProcessors.getReference (i).address == address)
        {
            pendingProcessors.remove (i);
            break;
        }
    }
}

void SM::setPreloading (bool shouldBePreloading)
{
    preloading.store (shouldBePreloading);
    listenerUpdater.changed.store (true);
}

//==============================================================================
void SM::addPreloadListener (PreloadListener* l)
{
    const juce::ScopedLock sl (listenerLock);
    addWeakListenerOnce (listeners, l);
}

void SM::removePreloadListener (PreloadListener* l)
{
    const juce::ScopedLock sl (listenerLock);
    removeWeakListener (listeners, l);
}

void SM::setStatusText (const juce::String& text)
{
    const SpinLock::ScopedLockType sl (statusLock);
    statusText = text;
}

juce::String SM::getStatusText() const
{
    const SpinLock::ScopedLockType sl (statusLock);
    return statusText;
}

void SM::stopLoading()
{
    preloadJob.signalJobShouldExit();
    sampleThreadPool->stopThread (stopLoadingTimeoutMs);
}

//==============================================================================
namespace
{

// Tells every module below (and including) p that renders differently
// offline. Recursive, without a snapshot: nothing is allocated.
void tellNonRealtimeProcessors (Processor* p, bool isNonRealtime) noexcept
{
    if (p == nullptr)
        return;

    if (auto* nrp = dynamic_cast<NonRealtimeProcessor*> (p))
        nrp->nonRealtimeModeChanged (isNonRealtime);

    for (int i = 0; i < p->getNumChildProcessors(); ++i)
        tellNonRealtimeProcessors (p->getChildProcessor (i), isNonRealtime);
}

} // namespace

void MainController::SampleManager::updateNonRealtimeState()
{
    const auto requested = nonRealtime.load();

    if (requested == appliedNonRealtime.load())
        return;

    auto* root = mc->getRootChain();

    {
        // Inside a block the AudioLock is held already and the checked locks
        // take nothing; tree changes take it too, so the walk sees a whole
        // tree. Elsewhere the iterator lock comes first, as everywhere.
        const bool ownsAudioLock = LockHelpers::isLockedBySameThread (mc, LockHelpers::Type::AudioLock);

        LockHelpers::ScopedCheckedLock il (mc, LockHelpers::Type::IteratorLock, ! ownsAudioLock);
        LockHelpers::ScopedCheckedLock al (mc, LockHelpers::Type::AudioLock);

        tellNonRealtimeProcessors (root, requested);
        appliedNonRealtime.store (requested);
    }

    mc->sendNonRealtimeChange (requested);
}

} // namespace vantor

namespace vantor
{

void MainController::SampleManager::setPreloadingDeferred (bool shouldDefer)
{
    if (shouldDefer)
        preloadingDeferred.store (true);
    else
        reloadPendingSamplers();
}

void MainController::SampleManager::beginPreloadDeferral()
{
    const juce::ScopedLock sl (deferralLock);
    ++numDeferralScopes;
    preloadingDeferred.store (true);
}

void MainController::SampleManager::endPreloadDeferral()
{
    {
        const juce::ScopedLock sl (deferralLock);

        if (--numDeferralScopes > 0 || ! preloadingDeferred.exchange (false))
            return;
    }

    // Outside the lock: a scope opened from now on defers again, and its
    // samplers note their refresh for its own end.
    runPendingPreloads();
}

void MainController::SampleManager::reloadPendingSamplers()
{
    if (! preloadingDeferred.exchange (false))
        return;

    runPendingPreloads();
}

void MainController::SampleManager::reloadMapsMissingTheirSamples()
{
    ProcessorIterator<ModulatorSampler> it (mc->getRootChain());

    while (auto* s = it.getNextProcessor())
        s->reloadMapMissingItsMonolith();
}

void MainController::SampleManager::runPendingPreloads()
{

    ProcessorIterator<ModulatorSampler> it (mc->getRootChain());

    while (auto* s = it.getNextProcessor())
        if (s->isPreloadPending())
            s->callWithSampleLoadingRule ([s]() { s->preloadAllSounds(); });
}

void MainController::SampleManager::setDiskMode (int mode)
{
    const auto slow = mode == 1;

    if (slowDiskMode.exchange (slow) == slow)
        return;

    mc->setAllNotesOffPending();

    ProcessorIterator<ModulatorSampler> it (mc->getRootChain());

    // Only the slow mode (1) doubles; the stored setting may hold any number.
    const auto multiplier = slow ? 2 : 1;

    while (auto* s = it.getNextProcessor())
    {
        if (s->getPreloadMultiplier() == multiplier)
            continue;

        s->setPreloadMultiplier (multiplier);
        s->callWithSampleLoadingRule ([s]()
                                      {
                                          s->refreshStreamingBuffers();
                                          s->preloadAllSounds();
                                      });
    }
}

} // namespace vantor
