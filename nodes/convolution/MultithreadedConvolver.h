#pragma once

// MultithreadedConvolver: one channel's convolver of the convolution engine,
// the partitioned convolver (platform/convolution) whose background stages
// (the tail and the later middle stages) run either inline on the thread
// that processes or as jobs of a worker thread, the engine's
// BackgroundThread. Convolvers are
// reference counted: the engine's slots, a queued job and the worker's
// deletion list each hold a reference, so a convolver outlives its owner
// while a job still refers to it and is never freed on the audio thread.
//
// Jobs and their hand-over (platform/convolution/ConvolverStages.h):
// - startBackgroundProcessing (audio thread, after the convolver posted the
//   jobs of a block's end) pushes a reference into the worker's queue and
//   wakes it (a semaphore post that takes no lock,
//   platform/threads/WakeSignal.h). Without a worker the jobs run at once;
//   when the push fails (a full queue) as well.
// - The worker runs the posted jobs' phases (doBackgroundProcessing), each
//   claimed by one compare-exchange; a queue entry whose jobs ran already
//   finds nothing to do.
// - The audio thread never waits for the worker: at the next block's end it
//   takes each job over, uses what the worker finished and computes the
//   rest itself (also a phase the worker is inside, a worker that never got
//   the processor, was stopped, or runs on a single core behind a real-time
//   audio thread). The output is the same sample for sample whoever ran
//   which phase.
//
// BackgroundThread, "Convolution Background Thread": one per engine, started
// (at JUCE's highest priority) when the first convolver is attached, then
// running until the engine goes, woken by each job and otherwise every
// 500 ms. It runs the queued jobs (512 entries) and frees the convolvers
// handed to its deletion list. Its destructor releases queued jobs without
// running them; convolvers must be detached or released before it goes
// (the engine releases its slots first).
//
// Threads:
// - MultithreadedConvolver: process, clearPipeline and the hooks on the
//   thread that processes; init, reset, setBackgroundThread off the audio
//   thread, except setBackgroundThread with a running worker or null, which
//   starts nothing (it may run while the audio thread processes: a job
//   posted through the old pointer is run by that worker or taken over).
// - BackgroundThread::addToDeletionList: any thread, the audio thread
//   included (room for 8 entries is kept, and reserveDeletionRoom keeps
//   more, so handing over the convolvers reserved for between two drains
//   allocates nothing); reserveDeletionRoom, freePendingDeletionsIfStopped
//   and the destructor off the audio thread; isBusy any thread.

#include "platform/convolution/FFTConvolver.h"
#include "platform/threads/WakeSignal.h"
#include "ui/infrastructure/lockfree/LockfreeQueue.h"
#include "ui/infrastructure/lockfree/SpinLock.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace vantor
{

class MultithreadedConvolver : public platform::TwoStageFFTConvolver,
                               public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<MultithreadedConvolver>;

    class BackgroundThread;

    MultithreadedConvolver() = default;
    ~MultithreadedConvolver() override;

    // Attaches the convolver to a worker (null: jobs run inline). The same
    // thread again does nothing. A thread that is not running yet is
    // started; one that cannot be started is not taken (the convolver runs
    // its jobs inline). A convolver serves one worker over its life (the
    // engine's): it may go from that worker to null and back at any time,
    // but never to another one, since the hand-over provides for a single
    // worker inside its jobs (the old one may still be held up in one).
    void setBackgroundThread (BackgroundThread* thread);

    BackgroundThread* getBackgroundThread() const noexcept { return backgroundThread.load (std::memory_order_acquire); }

    // True from the posting of a background job until it has run or the
    // audio thread took it over.
    bool isBusy() const noexcept { return hasUnfinishedBackgroundJob(); }

protected:
    void startBackgroundProcessing() override;

private:
    std::atomic<BackgroundThread*> backgroundThread { nullptr };

    JUCE_DECLARE_NON_COPYABLE (MultithreadedConvolver)
};

class MultithreadedConvolver::BackgroundThread : public juce::Thread
{
public:
    BackgroundThread();
    ~BackgroundThread() override;

    // Takes the reference over; the convolver is freed by the worker (or by
    // freePendingDeletionsIfStopped, or by the destructor).
    void addToDeletionList (Ptr convolver);

    // For the impulse loader: while the worker is not running (it was never
    // started), frees the convolvers of the deletion list on the calling
    // thread, so that impulse changes without a worker keep no old
    // convolvers. Does nothing while the worker runs (it frees them itself).
    void freePendingDeletionsIfStopped();

    // For the impulse loader (never the audio thread): makes sure that the
    // deletion list holds room for numEntries more convolvers, allocating
    // outside the lock, so that an audio thread's later hand-over allocates
    // nothing however many the loader has handed over since the worker last
    // freed the list.
    void reserveDeletionRoom (int numEntries);

    // True while the worker drains its job queue.
    bool isBusy() const noexcept { return busy.load (std::memory_order_acquire); }

    int getNumConvolvers() const noexcept { return numConvolvers.load(); }
    int getNumPendingDeletions() const;
    size_t getNumQueuedJobs() const { return jobs.size(); }

    void run() override;

private:
    friend class MultithreadedConvolver;

    // Takes the deletion list under the lock (keeping room for the next
    // entries) and frees it outside.
    void freePendingDeletions();

    std::atomic<bool> busy { false };
    std::atomic<int> numConvolvers { 0 };
    LockfreeQueue<Ptr> jobs { 512 };

    // Woken by each job without waiting for a lock (platform/threads).
    platform::WakeSignal wakeSignal;
    platform::WakeOnExit exitWaker { wakeSignal };

    SpinLock deletionLock;
    juce::Array<Ptr> pendingDeletion;
    int pendingRoom = 8;   // the entries pendingDeletion's storage holds at least (under deletionLock)

    // One freeing thread at a time (the worker, the loader, the destructor).
    juce::CriticalSection freeingLock;
    juce::Array<Ptr> beingFreed;
    int freedRoom = 8;     // the same for beingFreed (under deletionLock)

    JUCE_DECLARE_NON_COPYABLE (BackgroundThread)
};

} // namespace vantor
