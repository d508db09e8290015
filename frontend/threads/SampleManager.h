#pragma once

// MainController::SampleManager: owns the engine's sample-loading thread
// ("Sample Loading Thread") and runs the controller's deferred module-tree
// changes on it. Any thread hands it a function of a module
// (addDeferredFunction); the function is queued together with a ticket that
// suspends audio, and the manager's preload job ("Internal Preloading") runs
// the queued functions one after the other on the sample-loading thread once
// the voices are silent. Each ticket is returned when its function has run
// and the next one is taken, so the engine resumes only after the last one.
//
// It also tells its preload listeners (on the message thread) when such work
// starts and ends, keeps a short status text ("Kill voices...", "Building
// modules...", "Done..."), holds the project's front-end file handler and
// the SampleLock, and carries the host's non-realtime flag.
//
// A function that throws is caught on the sample-loading thread and reported
// on the console; the remaining functions still run. A function that answers
// Pending (it cannot do its work yet) keeps its place and its ticket: it
// runs again about every 20 ms, before the functions queued behind it, while
// the pool's other jobs (sample streaming) run in between.
//
// Threads: addDeferredFunction from any thread except the audio thread;
// hasPendingFunction from any thread;
// listener registration on the message thread; status text and flags from
// any thread; construction, destruction and stopLoading on the message
// thread. Listener callbacks arrive on the message thread.

#include "frontend/threads/Dispatchable.h"
#include "frontend/controller/MainController.h"
#include "scripting/MultithreadedLockfreeQueue.h"
#include "sampler/streaming/SampleThreadPool.h"
#include "ui/infrastructure/lockfree/SpinLock.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace vantor
{

class FrontendHandler;

class MainController::SampleManager
{
public:
    using ProcessorFunction = SafeFunctionCall::Function;

    // Told on the message thread when deferred work starts (true) and when
    // the queue is empty again (false). Registers itself with the controller's
    // sample manager and leaves it when it goes.
    class PreloadListener
    {
    public:
        explicit PreloadListener (SampleManager& manager);
        virtual ~PreloadListener();

        virtual void onPreloadStateChanged (bool isPreloading) = 0;

    private:
        juce::WeakReference<SampleManager> manager;

        JUCE_DECLARE_WEAK_REFERENCEABLE (PreloadListener)
        JUCE_DECLARE_NON_COPYABLE (PreloadListener)
    };

    explicit SampleManager (MainController* mc);
    ~SampleManager();

    //==========================================================================
    // Queues the function for the sample-loading thread with a ticket. Audio
    // is suspended until it has run. Any thread except the audio thread (it
    // allocates the queue entry and takes a ticket).
    void addDeferredFunction (Processor* p, const ProcessorFunction& f);

    // Whether a queued function for this module has not run yet.
    bool hasPendingFunction (Processor* p) const;

    bool isPreloading() const noexcept { return preloading.load(); }

    // Raises or ends the preloading state (listeners hear of a change). The
    // preload job ends it when its queue is empty; a preset load that runs
    // without the job (no audio yet) raises and ends it itself.
    void setPreloading (bool shouldBePreloading);
    bool hasBeenPreloadedOnce() const noexcept { return preloadedOnce.load(); }

    //==========================================================================
    void addPreloadListener (PreloadListener* l);
    void removePreloadListener (PreloadListener* l);

    // The progress of the running preload, 0 ... 1 (written by the loading
    // thread, read by the interface).
    void setPreloadProgress (double p) noexcept { preloadProgress.store (p); }
    double getPreloadProgress() const noexcept { return preloadProgress.load(); }

    // The same value for a writer that updates it itself (the extraction of
    // a sample archive while a library is installed).
    std::atomic<double>& getPreloadProgressValue() noexcept { return preloadProgress; }

    // While set (preset restores), samplers only note that their preload
    // sizes must be refreshed; clearing it runs reloadPendingSamplers.
    void setPreloadingDeferred (bool shouldDefer);
    bool isPreloadingDeferred() const noexcept { return preloadingDeferred.load(); }

    // Defers preloading for its lifetime (a preset or state restore); the
    // last one to end (scopes are counted, also across threads: a preset
    // load on the loading thread and a host restore on the message thread
    // may overlap) ends the deferral, so overlapping restores preload once.
    // Any thread except the audio thread.
    struct ScopedPreloadDeferral
    {
        explicit ScopedPreloadDeferral (SampleManager& m)
            : manager (m)
        {
            manager.beginPreloadDeferral();
        }

        ~ScopedPreloadDeferral()
        {
            manager.endPreloadDeferral();
        }

        SampleManager& manager;

        JUCE_DECLARE_NON_COPYABLE (ScopedPreloadDeferral)
    };

    // Every sampler that noted a preload refresh while preloading was
    // deferred preloads now (at once on the sample-loading thread while the
    // sampler is not live or that thread owns the SampleLock, else after its
    // voices were killed). Message or loading thread.
    void reloadPendingSamplers();

    // Every sampler whose monolith map found no monolith when it was built
    // builds it again (ModulatorSampler::reloadMapMissingItsMonolith): for
    // samples that were installed while the plug-in runs. Message thread.
    void reloadMapsMissingTheirSamples();

    // Disk mode 1 (slow disks) doubles the samplers' preload and streaming
    // buffer sizes; a mode equal to the current one changes nothing.
    // Message thread.
    void setDiskMode (int mode);
    bool isSlowDiskMode() const noexcept { return slowDiskMode.load(); }

    void setStatusText (const juce::String& text);
    juce::String getStatusText() const;

    // Sets the preload job's stop flag and stops the sample-loading thread,
    // waiting at most 5000 ms. Queued functions stay queued (and are
    // discarded with the manager).
    void stopLoading();

    //==========================================================================
    // The host's request (setNonRealtime) and the state the modules were
    // last given. updateNonRealtimeState hands a changed request to every
    // module that renders differently offline (NonRealtimeProcessor), under
    // the AudioLock, then tells the controller's non-realtime broadcaster.
    // It runs at the start of every block (audio thread, never allocates)
    // and around offline renders; on the audio thread it walks the tree
    // under the block's AudioLock, which every tree change also takes.
    void setNonRealtime (bool isNonRealtime) noexcept { nonRealtime.store (isNonRealtime); }
    bool isNonRealtime() const noexcept { return nonRealtime.load(); }
    bool isNonRealtimeApplied() const noexcept { return appliedNonRealtime.load(); }
    void updateNonRealtimeState();

    //==========================================================================
    // The bytes of samples held in memory: the preload and crossfade buffers
    // of the project's sample pool and of every loaded expansion's (0 while
    // preloading), counted under the pools' entry locks and kept as the
    // figure below. Any thread except the audio thread.
    juce::int64 countSampleMemory();

    // The last count, for the audio thread (lock-free, any thread): kept up
    // to date by every countSampleMemory and by a count every 500 ms on the
    // message thread.
    juce::int64 getSampleMemoryFigure() const noexcept { return sampleMemoryFigure.load(); }

    juce::CriticalSection& getSampleLock() noexcept { return sampleLock; }
    FrontendHandler& getProjectHandler() noexcept { return *projectHandler; }
    SampleThreadPool* getGlobalSampleThreadPool() noexcept { return sampleThreadPool.get(); }
    juce::Thread::ThreadID getSampleLoadingThreadId() const noexcept { return sampleThreadPool->getThreadId(); }
    juce::ValueTree& getSampleClipboard() noexcept { return sampleClipboard; }

private:
    using Element = SuspendHelpers::Suspended<SafeFunctionCall, SuspendHelpers::ScopedTicket>;

    struct PendingEntry
    {
        juce::WeakReference<Processor> processor;
        Processor* address = nullptr;
    };

    // Tells the listeners on the message thread when the preloading flag
    // changed.
    struct PreloadListenerUpdater : public juce::Timer
    {
        explicit PreloadListenerUpdater (SampleManager& m);
        void timerCallback() override;

        SampleManager& manager;
        std::atomic<bool> changed { false };
    };

    class PreloadJob : public SampleThreadPool::Job
    {
    public:
        PreloadJob (MainController* mc, SampleManager& manager);
        ~PreloadJob() override { detachFromPool(); }
        JobStatus runJob() override;

        // Drops the call that waits to run again (its ticket goes back).
        // The pool's thread, or once it stopped.
        void discardWaitingCall();

    private:
        void waitForVoices();
        bool acquireTicket (Element& e);

        // The waiting call first, else the queue's next.
        bool takeNext (Element& e);

        // A call that answered Pending; it runs first when the job runs
        // again.
        Element waitingCall;
        bool hasWaitingCall = false;

        MainController* const mc;
        SampleManager& manager;
    };

    void removeFirstPendingEntry (Processor* address);

    std::atomic<bool> nonRealtime { false };
    std::atomic<bool> appliedNonRealtime { false };

    mutable SpinLock statusLock;
    juce::String statusText;

    PreloadListenerUpdater listenerUpdater;
    std::unique_ptr<FrontendHandler> projectHandler;
    juce::CriticalSection sampleLock;
    MainController* const mc;

    juce::ValueTree sampleClipboard { "clipboard" };

    std::unique_ptr<SampleThreadPool> sampleThreadPool;
    PreloadJob preloadJob;

    // Whether the preload job is queued or running; taken by the adder that
    // schedules it and given back by the job when it ends.
    std::atomic<bool> preloadJobScheduled { false };

    std::atomic<bool> preloading { false };
    std::atomic<double> preloadProgress { 0.0 };
    std::atomic<bool> preloadingDeferred { false };

    // The open ScopedPreloadDeferral scopes; deferralLock makes a scope's
    // count change and the flag change one step.
    juce::CriticalSection deferralLock;
    int numDeferralScopes = 0;
    void beginPreloadDeferral();
    void endPreloadDeferral();
    // Preloads every sampler whose preload refresh is pending.
    void runPendingPreloads();
    std::atomic<bool> slowDiskMode { false };
    std::atomic<bool> preloadedOnce { false };

    juce::CriticalSection listenerLock;
    juce::Array<juce::WeakReference<PreloadListener>> listeners;

    // Counts the sample memory on the message thread, so that the audio
    // thread's figure follows the pools.
    struct MemoryCounter : public juce::Timer
    {
        explicit MemoryCounter (SampleManager& m) : manager (m) {}
        void timerCallback() override { manager.countSampleMemory(); }
        SampleManager& manager;
    };

    std::atomic<juce::int64> sampleMemoryFigure { 0 };
    MemoryCounter memoryCounter { *this };

    MultithreadedLockfreeQueue<Element> deferredQueue { 8192 };

    mutable SpinLock pendingLock;
    juce::Array<PendingEntry> pendingProcessors;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SampleManager)
    JUCE_DECLARE_NON_COPYABLE (SampleManager)
};

} // namespace vantor
