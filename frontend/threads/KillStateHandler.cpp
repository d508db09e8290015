#include "frontend/threads/KillStateHandler.h"

#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/threads/SampleManager.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/processors/JavascriptThreadPool.h"

#include <juce_events/juce_events.h>

namespace vantor
{

using KSH = MainController::KillStateHandler;

namespace
{

// Waiting for the voices: 20 ms steps, timeout / 20 + 10 of them.
constexpr int waitStepMs = 20;
constexpr int defaultVoiceTimeoutMs = 1000;

const char* getThreadKindName (KSH::ThreadKind kind)
{
    switch (kind)
    {
        case KSH::ThreadKind::Message: return "message";
        case KSH::ThreadKind::SampleLoading: return "sample-loading";
        case KSH::ThreadKind::Audio: return "audio";
        case KSH::ThreadKind::Script: return "script";
        case KSH::ThreadKind::Other: return "other";
        case KSH::ThreadKind::None: break;
    }

    return "no";
}

// The function, then the tree notification for the module it changed.
KSH::ProcessorFunction thenNotifyTreeChange (MainController* mc, const KSH::ProcessorFunction& f, bool wasAdded)
{
    return [mc, f, wasAdded] (Processor* target)
    {
        const auto status = f (target);

        // Only a change that was made is announced: the announcement of a
        // removal deletes the module, which a failed or postponed removal
        // left in its chain.
        if (status == Dispatchable::Status::Done)
            mc->notifyModuleTreeChange (target, wasAdded);

        return status;
    };
}

} // namespace

KSH::KillStateHandler (MainController* controller)
    : mc (controller)
{
    if (auto* sm = mc->getSampleManagerIfBuilt())
        sampleLoadingThread.store (sm->getSampleLoadingThreadId());

    if (juce::MessageManager::existsAndIsCurrentThread())
        knownMessageThread.store (juce::Thread::getCurrentThreadId());
}

KSH::~KillStateHandler() = default;

//==============================================================================
KSH::ThreadKind KSH::getCurrentThreadKind (MainController* mc) noexcept
{
    if (mc != nullptr)
        if (auto* guard = mc->getKillStateHandlerIfBuilt())
            return guard->getCurrentThreadKind();

    return juce::MessageManager::existsAndIsCurrentThread() ? ThreadKind::Message : ThreadKind::Other;
}

bool KSH::isAudioThread (const MainController* mc) noexcept
{
    auto* guard = mc != nullptr ? mc->getKillStateHandlerIfBuilt() : nullptr;
    return guard != nullptr && guard->isAudioThread();
}

KSH::ThreadKind KSH::getCurrentThreadKind() const noexcept
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm == nullptr)
        return ThreadKind::Other;

    const auto id = juce::Thread::getCurrentThreadId();

    if (findAudioThread (id) >= 0)
        return ThreadKind::Audio;

    if (id == sampleLoadingThread.load())
        return ThreadKind::SampleLoading;

    if (id == scriptThread.load())
        return ThreadKind::Script;

    // A call under the audio thread's rules asks no lock either.
    if (ScopedRealtimeCall::isActiveOnThisThread())
        if (const auto known = knownMessageThread.load(); known != nullptr)
            return id == known ? ThreadKind::Message : ThreadKind::Audio;

    if (mm->isThisTheMessageThread())
    {
        knownMessageThread.store (id);
        return ThreadKind::Message;
    }

    return ScopedRealtimeCall::isActiveOnThisThread() ? ThreadKind::Audio : ThreadKind::Other;
}

bool KSH::isMessageThread() const noexcept
{
    if (const auto known = knownMessageThread.load(); known != nullptr)
        return juce::Thread::getCurrentThreadId() == known;

    return juce::MessageManager::existsAndIsCurrentThread();
}

int& KSH::ScopedRealtimeCall::depth() noexcept
{
    static thread_local int d = 0;
    return d;
}

int KSH::findAudioThread (juce::Thread::ThreadID id) const noexcept
{
    if (id == nullptr)
        return -1;

    for (int i = 0; i < numAudioThreadSlots; ++i)
        if (audioThreads[(size_t) i].id.load (std::memory_order_acquire) == id)
            return i;

    return -1;
}

void KSH::registerAudioThread() noexcept
{
    const auto id = juce::Thread::getCurrentThreadId();
    const auto index = findAudioThread (id);

    if (index >= 0)
    {
        audioThreads[(size_t) index].lastSeen.store (audioBlockCounter.fetch_add (1, std::memory_order_relaxed) + 1,
                                                     std::memory_order_relaxed);
        return;
    }

    // The message thread never counts as an audio thread. The one known here
    // answers without the message manager's lock; only while none is known
    // yet is the message manager asked.
    const auto messageThread = knownMessageThread.load();

    if (messageThread != nullptr ? id == messageThread : juce::MessageManager::existsAndIsCurrentThread())
        return;

    addAudioThread (id);
}

void KSH::refreshMessageThread() noexcept
{
    knownMessageThread.store (juce::Thread::getCurrentThreadId());
}

void KSH::addAudioThread (juce::Thread::ThreadID id) noexcept
{
    if (id == nullptr || findAudioThread (id) >= 0)
        return;

    const auto now = audioBlockCounter.fetch_add (1, std::memory_order_relaxed) + 1;

    // A few rounds against threads that register at the same moment; each
    // round either takes a free place or the place seen longest ago.
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        int oldest = 0;
        uint32_t oldestSeen = std::numeric_limits<uint32_t>::max();

        for (int i = 0; i < numAudioThreadSlots; ++i)
        {
            auto& slot = audioThreads[(size_t) i];
            auto current = slot.id.load (std::memory_order_acquire);

            if (current == nullptr)
            {
                if (slot.id.compare_exchange_strong (current, id, std::memory_order_acq_rel))
                {
                    slot.lastSeen.store (now, std::memory_order_relaxed);
                    return;
                }

                continue;
            }

            const auto seen = slot.lastSeen.load (std::memory_order_relaxed);

            if (seen < oldestSeen)
            {
                oldestSeen = seen;
                oldest = i;
            }
        }

        // Every place is taken: the thread seen longest ago gives its place.
        auto& slot = audioThreads[(size_t) oldest];
        auto current = slot.id.load (std::memory_order_acquire);

        if (current != nullptr && slot.lastSeen.load (std::memory_order_relaxed) == oldestSeen
            && slot.id.compare_exchange_strong (current, id, std::memory_order_acq_rel))
        {
            slot.lastSeen.store (now, std::memory_order_relaxed);
            return;
        }
    }
}

void KSH::removeAudioThread (juce::Thread::ThreadID id) noexcept
{
    if (id == nullptr)
        return;

    for (auto& slot : audioThreads)
    {
        auto current = id;
        slot.id.compare_exchange_strong (current, nullptr, std::memory_order_acq_rel);
    }
}

void KSH::setExportThread (juce::Thread::ThreadID threadId) noexcept
{
    const auto previous = exportThread.exchange (threadId);

    if (previous == threadId)
        return;

    removeAudioThread (previous);
    addAudioThread (threadId);
}

//==============================================================================
bool KSH::tryBeginOfflineRender() noexcept
{
    auto idle = 0;
    return presetWorkState.compare_exchange_strong (idle, -1);
}

void KSH::endOfflineRender() noexcept
{
    auto rendering = -1;
    presetWorkState.compare_exchange_strong (rendering, 0);
}

bool KSH::tryBeginPresetWork() noexcept
{
    auto current = presetWorkState.load();

    while (current >= 0)
        if (presetWorkState.compare_exchange_weak (current, current + 1))
            return true;

    return false;
}

void KSH::endPresetWork() noexcept
{
    auto current = presetWorkState.load();

    while (current > 0)
        if (presetWorkState.compare_exchange_weak (current, current - 1))
            return;
}

//==============================================================================
uint16_t KSH::requestTicket()
{
    // Keeps JUCE's approximate millisecond counter current for the bypass
    // detector.
    juce::Time::getMillisecondCounter();

    // Requests and returns exclude each other; the thread that holds the
    // write side already passes.
    SpinReadWriteLock::ScopedWrite sl (ticketLock);

    const auto count = numTickets.load (std::memory_order_relaxed);

    if (count >= maxNumTickets)
        return 0;

    auto next = (uint16_t) (lastTicket + 1);

    if (next == 0)
        next = 1;

    lastTicket = next;
    tickets[(size_t) count] = next;
    numTickets.store (count + 1, std::memory_order_release);
    return next;
}

bool KSH::removeTicket (uint16_t ticket)
{
    if (ticket == 0)
        return false;

    SpinReadWriteLock::ScopedWrite sl (ticketLock);

    const auto count = numTickets.load (std::memory_order_relaxed);

    for (int i = 0; i < count; ++i)
    {
        if (tickets[(size_t) i] == ticket)
        {
            const auto last = count - 1;
            tickets[(size_t) i] = tickets[(size_t) last];
            tickets[(size_t) last] = 0;
            numTickets.store (last, std::memory_order_release);
            return true;
        }
    }

    return false;
}

bool KSH::hasNoTickets() const noexcept
{
    if (ticketLock.tryEnterRead())
    {
        const auto none = numTickets.load (std::memory_order_acquire) == 0;
        ticketLock.exitRead();
        return none;
    }

    // The list is being written: only its writer may look.
    if (ticketLock.isWriteLockedByCurrentThread())
        return numTickets.load (std::memory_order_acquire) == 0;

    return false;
}

//==============================================================================
RootVoiceControl* KSH::getRootVoices() const noexcept
{
    if (auto* voices = rootVoices.load())
        return voices;

    return mc->getRootChain();
}

bool KSH::transition (KillState from, KillState to) noexcept
{
    // A state the owner set meanwhile (ShuttingDown) is never overwritten.
    return state.compare_exchange_strong (from, to, std::memory_order_acq_rel);
}

bool KSH::checkBeforeBlock() noexcept
{
    registerAudioThread();

    // An offline render's thread renders (it holds the AudioLock) and leaves
    // the guard as the host will find it: before the host's first block, and
    // also when the host arrived meanwhile (it then never kills or resets
    // the voices of its own render).
    if (juce::Thread::getCurrentThreadId() == exportThread.load())
        return true;

    // The block that starts the guard: a ticket taken before it (a call
    // running since before the host's first block) suspends it at once,
    // without touching the voices, which never sounded and which that call
    // may be building. The fence orders the flag before the ticket read, as
    // the caller's orders its ticket before its read of the flag: one of
    // the two sees the other.
    auto firstBlock = false;

    if (! initialised.load())
    {
        transition (KillState::Uninitialised, KillState::Running);
        initialised.store (true);
        std::atomic_thread_fence (std::memory_order_seq_cst);
        firstBlock = true;
    }

    // The audio thread never waits for the list: while a writer holds it the
    // engine counts as having tickets.
    SpinReadWriteLock::ScopedTryRead readLock (ticketLock);
    const bool noTickets = readLock.holdsLock() && numTickets.load (std::memory_order_acquire) == 0;

    auto* voices = getRootVoices();

    // The voices are killed, asked and reset only under the AudioLock, which
    // an offline render holds around its blocks (also one that began before
    // the host's first block, which the host finds rendering): a busy lock
    // gives a silent block, and the next block finds the same state again.
    // Only tried, never waited for.
    using VoiceLock = juce::GenericScopedTryLock<juce::CriticalSection>;

    switch (state.load())
    {
        case KillState::Running:
        {
            if (noTickets)
                return true;

            if (firstBlock)
            {
                transition (KillState::Running, KillState::Suspended);
                return false;
            }

            const VoiceLock voiceLock (mc->getAudioLockUnchecked());

            if (! voiceLock.isLocked() || ! transition (KillState::Running, KillState::KillingVoices))
                return false;

            if (voices != nullptr)
            {
                voices->killAllVoices();

                if (voices->hasActiveVoices())
                    return true;
            }

            transition (KillState::KillingVoices, KillState::Suspended);
            return false;
        }

        case KillState::KillingVoices:
        {
            const VoiceLock voiceLock (mc->getAudioLockUnchecked());

            if (! voiceLock.isLocked())
                return false;

            if (voices != nullptr && voices->hasActiveVoices())
                return true;

            transition (KillState::KillingVoices, KillState::Suspended);
            return false;
        }

        case KillState::Suspended:
            if (noTickets)
            {
                const VoiceLock voiceLock (mc->getAudioLockUnchecked());

                if (! voiceLock.isLocked())
                    return false;

                if (voices != nullptr)
                    voices->resetAllVoices();

                return transition (KillState::Suspended, KillState::Running);
            }

            return false;

        case KillState::ShuttingDown:
            if (voices != nullptr && voices->hasActiveVoices())
                return true;

            completeShutDown();
            return false;

        case KillState::Uninitialised:
        case KillState::ShutDown:
        default:
            return false;
    }
}

void KSH::completeShutDown() noexcept
{
    LockHelpers::ScopedCheckedLock sl (mc, LockHelpers::Type::AudioLock);

    // The script thread pool's waiting scripts are released here once the
    // pool exists.

    if (auto* voices = getRootVoices())
        voices->resetAllVoices();

    // Only the guard's own state changes: a plug-in instance never ends its
    // host's message loop.
    state.exchange (KillState::ShutDown);
}

void KSH::setShuttingDown() noexcept
{
    state.exchange (KillState::ShuttingDown);

    if (auto* pool = mc->getJavascriptThreadPoolIfBuilt())
        pool->setSleepAllowed (false);
}

bool KSH::isEngineRunning() const noexcept
{
    if (! initialised.load())
        return false;

    const auto s = state.load();
    return s != KillState::ShuttingDown && s != KillState::ShutDown;
}

bool KSH::isAudioRunning() const noexcept
{
    if (! initialised.load() || restoringHostState.load())
        return false;

    const auto s = state.load();
    return s == KillState::Running || s == KillState::KillingVoices;
}

bool KSH::waitForVoicesKilled (int* timeoutMs)
{
    const auto kind = getCurrentThreadKind();

    if (kind != ThreadKind::Script && kind != ThreadKind::SampleLoading)
        return false;

    if (state.load() == KillState::Suspended)
    {
        if (timeoutMs != nullptr)
            *timeoutMs = 0;

        return true;
    }

    const auto timeout = timeoutMs != nullptr ? *timeoutMs : defaultVoiceTimeoutMs;
    const auto maxRounds = timeout / waitStepMs + 10;
    int rounds = 0;

    while (isAudioRunning() && rounds < maxRounds)
    {
        juce::Thread::sleep (waitStepMs);
        ++rounds;
    }

    if (isAudioRunning())
        return false;

    if (timeoutMs != nullptr)
        *timeoutMs = rounds * waitStepMs;

    return true;
}

//==============================================================================
KSH::FirstBlockTicket::FirstBlockTicket (KillStateHandler& h) : handler (h), ticket (h.requestTicket())
{
    std::atomic_thread_fence (std::memory_order_seq_cst);
}

KSH::FirstBlockTicket::~FirstBlockTicket()
{
    handler.removeTicket (ticket);
}

bool KSH::killVoicesAndCall (Processor* p, const ProcessorFunction& f, ThreadKind targetThread)
{
    if (! f)
        return false;

    // A function that answers Pending could not do its work yet (a preset
    // load while an offline render runs): it goes to the target thread,
    // which runs it again later.
    const auto callOrDefer = [&]
    {
        if (f (p) != Dispatchable::Status::Pending)
            return true;

        deferCall (p, f, targetThread);
        return false;
    };

    if (restoringHostState.load() || state.load() == KillState::ShutDown)
        return callOrDefer();

    if (! initialised.load())
    {
        // Before the host's first block the call runs at once, but holds a
        // ticket meanwhile: a first block that comes while it runs stays
        // silent (and touches no voice) until it ends, as later blocks do
        // while a change runs. A block that came first (the guard is running
        // now) makes this an ordinary call below.
        FirstBlockTicket ticket (*this);

        if (! initialised.load())
            return callOrDefer();
    }

    const auto kind = getCurrentThreadKind();

    if (! isAudioRunning() && kind == targetThread)
        return callOrDefer();

    if ((kind == ThreadKind::Script || kind == ThreadKind::SampleLoading) && kind == targetThread)
    {
        // The ticket goes back in every case, also when the function throws.
        SuspendHelpers::ScopedTicket ticket (mc);

        if (ticket.holdsTicket() && waitForVoicesKilled (nullptr))
            return callOrDefer();

        // The voices did not go silent in time (or no ticket could be had):
        // the change is not made here but queued for the target thread, so it
        // is neither lost nor made while audio renders.
        ticket.release();
        deferCall (p, f, targetThread);
        return false;
    }

    deferCall (p, f, targetThread);
    return false;
}

bool KSH::callProcessorTreeChange (Processor* p, const ProcessorFunction& f)
{
    if (! f)
    {
        mc->notifyModuleTreeChange (p, false);
        return true;
    }

    if (mc->isDeletionPending())
    {
        thenNotifyTreeChange (mc, f, false) (p);
        return true;
    }

    return killVoicesAndCall (p, thenNotifyTreeChange (mc, f, false), ThreadKind::SampleLoading);
}

bool KSH::callTreeChangeOnScriptThread (Processor* p, const ProcessorFunction& f)
{
    jassert (f);

    if (! f)
        return false;

    if (getCurrentThreadKind() == ThreadKind::Script)
    {
        thenNotifyTreeChange (mc, f, true) (p);
        return true;
    }

    return killVoicesAndCall (p, thenNotifyTreeChange (mc, f, true), ThreadKind::SampleLoading);
}

bool KSH::deferCall (Processor* p, const ProcessorFunction& f, ThreadKind targetThread)
{
    if (targetThread == ThreadKind::SampleLoading)
    {
        if (auto* sm = mc->getSampleManagerIfBuilt())
        {
            sm->addDeferredFunction (p, f);
            return true;
        }
    }

    if (targetThread == ThreadKind::Script)
    {
        auto* pool = mc->getJavascriptThreadPoolIfBuilt();
        auto* jp = dynamic_cast<JavascriptProcessor*> (p);

        if (pool != nullptr && jp != nullptr)
        {
            // The pool's cycle learns of a failure (a failed compilation
            // answers Aborted): its high-priority tasks wait for the next
            // cycle then and its low-priority ones are discarded.
            pool->enqueueTask (JavascriptThreadPool::Task::Compilation, jp,
                               [f] (JavascriptProcessor& module)
                               {
                                   if (f (dynamic_cast<Processor*> (&module)) == Dispatchable::Status::Done)
                                       return juce::Result::ok();

                                   const auto error = module.getLastError();
                                   return juce::Result::fail (error.isNotEmpty() ? error : juce::String ("The call on the script thread failed"));
                               });
            return true;
        }
    }

    // Calls for the message or audio thread have no road here.
    mc->writeToConsole (juce::String ("A module tree change for the ") + getThreadKindName (targetThread)
                            + " thread was dropped: it cannot be deferred to that thread.",
                        1);
    return false;
}

bool KSH::isAudioThreadAccessAllowed (const MainController* controller)
{
    if (controller == nullptr)
        return true;

    if (controller->isDeletionPending())
        return true;

    if (auto* sm = controller->getSampleManagerIfBuilt())
        if (sm->isNonRealtime())
            return true;

    auto* guard = controller->getKillStateHandlerIfBuilt();

    if (guard == nullptr || ! guard->isInitialised() || guard->isRestoringHostState()
        || guard->getState() == KillState::ShutDown)
        return true;

    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
        if (mm->isThisTheMessageThread() || mm->currentThreadHasLockedMessageManager())
            return false;

    if (! guard->isAudioRunning())
        return true;

    // A script waiting inside the script thread pool may change the tree once
    // the pool exists.
    return false;
}

//==============================================================================
KSH::ThreadKind KSH::getLockOwnerKind (LockHelpers::Type type) const noexcept
{
    const auto index = (int) type;

    if (index < 0 || index >= LockHelpers::numLockTypes)
        return ThreadKind::None;

    return (ThreadKind) lockOwners[(size_t) index].kind.load (std::memory_order_acquire);
}

bool KSH::isLockOwnedByCurrentThread (LockHelpers::Type type) const noexcept
{
    const auto index = (int) type;

    if (index < 0 || index >= LockHelpers::numLockTypes)
        return false;

    // Only the owner writes its own id into the record, so only the owner
    // can find it there.
    return lockOwners[(size_t) index].thread.load (std::memory_order_acquire) == juce::Thread::getCurrentThreadId();
}

void KSH::setLockOwnedByCurrentThread (LockHelpers::Type type) noexcept
{
    const auto index = (int) type;

    if (index < 0 || index >= LockHelpers::numLockTypes)
        return;

    auto& owner = lockOwners[(size_t) index];
    owner.kind.exchange ((int) getCurrentThreadKind(), std::memory_order_acq_rel);
    owner.thread.exchange (juce::Thread::getCurrentThreadId(), std::memory_order_acq_rel);
}

void KSH::clearLockOwner (LockHelpers::Type type) noexcept
{
    const auto index = (int) type;

    if (index < 0 || index >= LockHelpers::numLockTypes)
        return;

    auto& owner = lockOwners[(size_t) index];
    owner.thread.exchange (nullptr, std::memory_order_acq_rel);
    owner.kind.exchange ((int) ThreadKind::None, std::memory_order_acq_rel);
}

//==============================================================================
bool KSH::isGuardActive() const
{
    auto* voices = getRootVoices();

    if (voices == nullptr || ! voices->isActive())
        return false;

    for (const auto& slot : audioThreads)
        if (slot.id.load (std::memory_order_acquire) != nullptr)
            return true;

    return false;
}

juce::String KSH::getReasonText (int reason) const
{
    switch (reason)
    {
        case ProcessorInsertion: return "Processor insertion";
        case ProcessorDestructor: return "Processor destructor";
        case ValueTreeOperation: return "ValueTree operation";
        case SampleCreation: return "Sample creation";
        case SampleDeletion: return "Sample deletion";
        case IteratorCreation: return "Iterator creation";
        case ScriptCompilation: return "Script compilation";
        default: return {};
    }
}

juce::String KSH::composeIllegalCallWarning (int reason) const
{
    return "Illegal call in audio thread detected: \n" + getReasonText (reason);
}

void KSH::warnIllegalCall (int reason)
{
    if (! warningsEnabled.load())
        return;

    // A debug trace only: the audio thread must not write to the console.
    DBG (composeIllegalCallWarning (reason));
    juce::ignoreUnused (reason);
}

} // namespace vantor
