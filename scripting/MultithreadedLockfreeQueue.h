#pragma once

// MultithreadedLockfreeQueue<T>: hands work items from any number of threads
// to the thread(s) that drain them, without locks. A thin layer over
// moodycamel's multi-producer, multi-consumer ConcurrentQueue: room for the
// initial capacity is reserved up front (a push beyond it allocates), a
// one-way latch lets a drain of a queue that never received anything return
// at once, and the drain's element function can end the drain early in two
// ways (see QueueStatus).
//
// Elements of one pushing thread come out in the order that thread pushed
// them; there is no order between threads. Each pushing thread gets its own
// producer inside the queue (made on its first push), unless it pushes
// through a ReservedProducer: one made ahead, off the thread that will push
// (the audio thread), so that no push through it makes a producer. A
// thread's pushes through a ReservedProducer and through its own producer
// keep their order within each, not between the two.
//
// Threads: push from any thread (it never blocks; it allocates only when the
// reserved room is used up or on a thread's first push without a
// ReservedProducer); pop and drains from any thread, each element reaches
// exactly one of them. A ReservedProducer is made and destroyed on a thread
// that may allocate, before its queue is destroyed.

#if defined(__SANITIZE_THREAD__) && defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wtsan"
 #include <concurrentqueue/concurrentqueue.h>
 #pragma GCC diagnostic pop
#else
 #include <concurrentqueue/concurrentqueue.h>
#endif

#include <juce_core/juce_core.h>


#include <atomic>
#include <cstddef>
#include <utility>

namespace vantor
{

// The queue hands its slots from thread to thread with standalone fences,
// which the thread sanitizer does not follow (it reports the reuse of a slot
// as a race). In sanitizer builds every operation on one queue is therefore
// made under a small spin lock, so that the sanitizer checks the code around
// the queues; the queue itself is used as it is in every other build.
struct SanitizerQueueLock
{
#if defined(__SANITIZE_THREAD__)
    explicit SanitizerQueueLock (juce::SpinLock& l) : lock (l) { lock.enter(); }
    ~SanitizerQueueLock() { lock.exit(); }
    juce::SpinLock& lock;
#else
    explicit SanitizerQueueLock (juce::SpinLock&) {}
#endif
};

enum class QueueStatus
{
    Continue = 0,    // go on draining
    DiscardRest = 1, // take the remaining elements out without handing them on
    Stop = 2         // end the drain now; the rest stays queued
};

template <typename ElementType>
class MultithreadedLockfreeQueue
{
public:
    explicit MultithreadedLockfreeQueue (int initialCapacity)
        : capacity (initialCapacity),
          queue ((size_t) juce::jmax (1, initialCapacity))
    {
    }

    // Any thread. Returns false when the element could not be stored (no
    // memory for a new block); the element is dropped then.
    bool push (ElementType&& element)
    {
        hasElements.exchange (true);
        const SanitizerQueueLock sl (sanitizerLock);
        return queue.enqueue (std::move (element));
    }

    // A producer of this queue made now, for pushes from one thread at a
    // time (the audio thread) that must not allocate one. Its entries come
    // out in the order they were pushed through it.
    class ReservedProducer
    {
    public:
        explicit ReservedProducer (MultithreadedLockfreeQueue& q) : token (q.queue) {}

    private:
        friend class MultithreadedLockfreeQueue;
        moodycamel::ProducerToken token;
        std::atomic<bool> busy { false };

        JUCE_DECLARE_NON_COPYABLE (ReservedProducer)
    };

    // Any thread; never waits. Pushes through the reserved producer (made for
    // this queue); while another thread pushes through it at the same moment,
    // or when it could not be made, through the calling thread's own.
    bool push (ReservedProducer& producer, ElementType&& element)
    {
        if (! producer.token.valid() || producer.busy.exchange (true, std::memory_order_acquire))
            return push (std::move (element));

        hasElements.exchange (true);
        bool stored = false;

        {
            const SanitizerQueueLock sl (sanitizerLock);
            stored = queue.enqueue (producer.token, std::move (element));
        }

        producer.busy.store (false, std::memory_order_release);
        return stored;
    }

    // Takes one element; false when none was there. What result held before
    // is released after the queue is left: its destruction may push into
    // this queue again (a job that deletes a module posting its messages).
    bool pop (ElementType& result)
    {
        ElementType taken;

        {
            const SanitizerQueueLock sl (sanitizerLock);

            if (! queue.try_dequeue (taken))
                return false;
        }

        result = std::move (taken);
        return true;
    }

    // Drains the queue, handing each element to f (a callable taking
    // ElementType& and answering QueueStatus). Returns the number of elements
    // handed to f.
    template <typename F>
    int callForEveryElementInQueue (F&& f)
    {
        if (! hasElements.load())
            return 0;

        int numCalled = 0;
        bool discarding = false;
        ElementType element;

        while (pop (element))
        {
            if (discarding)
                continue;

            ++numCalled;

            switch (f (element))
            {
                case QueueStatus::Continue: break;
                case QueueStatus::DiscardRest: discarding = true; break;
                case QueueStatus::Stop: return numCalled;
            }
        }

        return numCalled;
    }

    // Takes every element out without handing it on.
    void clear()
    {
        ElementType element;

        while (pop (element))
        {
        }
    }

    // An estimate while other threads push or pop.
    size_t size() const { return queue.size_approx(); }

    // Whether anything was ever pushed (a latch, never cleared).
    bool hasEverHadElements() const noexcept { return hasElements.load(); }

    int getInitialCapacity() const noexcept { return capacity; }

private:
    const int capacity;
    moodycamel::ConcurrentQueue<ElementType> queue;
    std::atomic<bool> hasElements { false };
    juce::SpinLock sanitizerLock; // used in sanitizer builds only

    JUCE_DECLARE_NON_COPYABLE (MultithreadedLockfreeQueue)
};

} // namespace vantor
