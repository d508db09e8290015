#pragma once

// SampleThreadPool: the one background thread ("Sample Loading Thread") that
// does the disk work of sample streaming and the engine's deferred module-tree
// changes. Work items are SampleThreadPool::Job objects, queued by weak
// reference (the job's anchor) so that a job may die while it waits (its
// entry is dropped).
//
// A job runs until it answers jobHasFinished; jobNeedsRunningAgain puts it at
// the back of the queue again, behind every entry added before. Entries added
// by one thread run in the order it added them (an audio thread's entries
// added while another audio thread adds, or before and after it was
// registered, may pass each other). clearPendingTasks takes every
// waiting entry out and marks those jobs as not queued and asked to stop; it
// waits for the job that runs at that moment, and no entry it took out runs
// afterwards.
//
// An exception that leaves a job is caught on the pool's thread and reported
// on the controller's console (when the pool has one); the job counts as
// finished.
//
// Threads: addJob from any thread. On Linux it never waits: the pool's
// thread sleeps on a semaphore that addJob posts (once per sleep, guarded by
// a flag); a post made before the thread sleeps is kept, so no wake-up is
// lost. Elsewhere the post takes the semaphore's lock for a moment. The
// controller's audio thread adds through a place in the queue made with the
// pool, so that its addJob never allocates (not even the first streaming
// note of an instance); any other thread's first addJob allocates its place.
// clearPendingTasks from any thread except the audio thread; construction and
// destruction on the thread that owns the pool (the destructor stops the
// thread, waiting at most 1000 ms). runJob runs on the pool's thread.

#include "platform/threads/ThreadExit.h"
#include "platform/threads/WakeSignal.h"
#include "scripting/MultithreadedLockfreeQueue.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <deque>
#include <memory>

namespace vantor
{

class MainController;

class SampleThreadPool : public juce::Thread
{
public:
    class Job
    {
    public:
        enum JobStatus
        {
            jobHasFinished = 0,
            jobNeedsRunningAgain = 1
        };

        explicit Job (const juce::String& name);

        // A job that takes the second slot of another job's anchor (a job
        // made before it on the same thread, whose second slot is free). The
        // anchor lives while either job or a queued entry holds it; each job
        // leaves the pool on its own.
        Job (const juce::String& name, Job& sharesAnchorWith);

        virtual ~Job();

        // Leaves the pool for good: after it returns, no queued entry runs
        // this job and no run of it is under way. A job with state of its own
        // calls it first in its destructor (the base's destructor runs after
        // that state is gone); calling it again does nothing. A run under way
        // is waited for until it ends, without limit (a read of a slow disk
        // may take seconds; a message is logged after 5 s): not on the audio
        // thread, not from the job's own run, and never while holding a lock
        // that the run takes.
        void detachFromPool();

        virtual JobStatus runJob() = 0;

        const juce::String& getName() const noexcept { return name; }

        bool isQueued() const noexcept { return queued.load(); }
        bool isRunning() const noexcept { return running.load(); }

        // Set by clearPendingTasks; a running job checks it between units of
        // work. Its owner clears it before using the job again.
        bool shouldStop() const noexcept { return stopRequested.load(); }
        void signalJobShouldExit() noexcept { stopRequested.store (true); }
        void resetJobState() noexcept { stopRequested.store (false); }

        SampleThreadPool* getCurrentPool() const noexcept { return currentPool.load(); }

    private:
        friend class SampleThreadPool;

        const juce::String name;
        std::atomic<bool> queued { false };
        std::atomic<bool> running { false };
        std::atomic<bool> stopRequested { false };
        std::atomic<SampleThreadPool*> currentPool { nullptr };

        // Where the pool's queued entries find the job: a weak reference
        // whose slot the job clears (under the job lock) when it leaves the
        // pool. Two jobs of one owner may share one anchor, one slot each
        // (a sample loader and its unmapper: one allocation per voice
        // instead of two).
        struct Anchor : public juce::ReferenceCountedObject
        {
            using Ptr = juce::ReferenceCountedObjectPtr<Anchor>;

            // Read and cleared under the job lock once the job may be queued.
            Job* slots[2] = { nullptr, nullptr };
        };

        Anchor::Ptr anchor;
        int anchorSlot = 0;

        JUCE_DECLARE_NON_COPYABLE (Job)
    };

    // Starts the thread at priority 9. The controller (may be null) receives
    // the reports of jobs that threw.
    explicit SampleThreadPool (MainController* mc = nullptr);
    ~SampleThreadPool() override;

    void addJob (Job* job);

    void clearPendingTasks();

    // The job that runs at this moment, or null.
    Job* getCurrentlyExecutingJob() const noexcept { return currentlyExecutingJob.load(); }

    // juce::Thread::stopThread (hidden here: the owners call this one) with
    // the wait on the end of run() instead of JUCE's 2 ms polls, and without
    // the kill: a job still running past timeoutMs is waited for until it
    // ends (false then, and a message is logged). Not from the pool's thread.
    bool stopThread (int timeoutMs);

    void run() override;

private:
    // Any thread: posts the wake signal unless a post is already waiting to
    // be seen. Never waits (on Linux).
    void wakeUp() noexcept;

    // Pool thread: sleeps until woken (or the idle time passed).
    void waitForWork();

    // A queued job: its anchor and slot (null once the job left the pool).
    struct Entry
    {
        Entry() = default;
        explicit Entry (Job* job) : anchor (job->anchor), slot (job->anchorSlot) {}

        // Under the job lock.
        Job* get() const noexcept { return anchor != nullptr ? anchor->slots[slot] : nullptr; }

        Job::Anchor::Ptr anchor;
        int slot = 0;
    };

    // Pool thread, under the lock.
    void takeQueuedEntries();
    void runEntry (Entry& entry);

    MainController* const mc;
    juce::CriticalSection lock;

    // Process-wide: a job's destruction against the pool thread's look-up of
    // its queued entries (never taken on the audio thread).
    static std::mutex& getJobLock();

    // Process-wide: signalled (after the job lock is let go) whenever a run
    // ends; detachFromPool waits on it under the job lock.
    static std::condition_variable& getRunEndSignal();

    // Adders push here without a lock; the pool thread moves the entries, in
    // the order it takes them out, into its run list (under the lock) and
    // runs them from its front.
    MultithreadedLockfreeQueue<Entry> jobQueue;
    // The audio thread's place in the queue (made here, before any note).
    MultithreadedLockfreeQueue<Entry>::ReservedProducer audioThreadProducer { jobQueue };
    std::deque<Entry> runList;
    std::atomic<Job*> currentlyExecutingJob { nullptr };

    platform::WakeSignal wakeSignal;
    platform::WakeOnExit exitWaker { wakeSignal };
    platform::ThreadExit threadExit;

    JUCE_DECLARE_NON_COPYABLE (SampleThreadPool)
};

} // namespace vantor
