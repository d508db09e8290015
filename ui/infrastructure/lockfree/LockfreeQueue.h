#pragma once

// LockfreeQueue<T>: the engine's single-producer single-consumer queue of
// preallocated slots (a thin layer over readerwriterqueue with blocks of 512
// slots). Its storage is allocated once, in the constructor, for at least the
// requested number of elements (a request up to 1023 gives one block of the
// next power of two above it, of which one slot stays empty; larger requests
// give a ring of 512-slot blocks); it never grows. push never allocates or
// blocks and returns false without effect when the queue is full.
//
// Threads: one producing thread and one consuming thread at a time (they may
// differ). A queue with several producing threads needs a multi-producer
// queue instead.

#if defined(__SANITIZE_THREAD__) && ! defined(AE_TSAN_ANNOTATE_RELEASE)
// The queue orders its slots with standalone fences, which the thread
// sanitizer does not follow; give it the happens-before annotations the queue
// offers (it only switches them on by itself for clang).
namespace moodycamel
{
inline int ae_tsan_global;
}
extern "C" void AnnotateHappensBefore (const char*, int, void*);
extern "C" void AnnotateHappensAfter (const char*, int, void*);
 #define AE_TSAN_ANNOTATE_RELEASE() AnnotateHappensBefore (__FILE__, __LINE__, (void*) (&::moodycamel::ae_tsan_global))
 #define AE_TSAN_ANNOTATE_ACQUIRE() AnnotateHappensAfter (__FILE__, __LINE__, (void*) (&::moodycamel::ae_tsan_global))
#endif

#if defined(__SANITIZE_THREAD__) && defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wtsan"
 #include <readerwriterqueue/readerwriterqueue.h>
 #pragma GCC diagnostic pop
#else
 #include <readerwriterqueue/readerwriterqueue.h>
#endif

#include <cstddef>
#include <utility>

namespace vantor
{

template <typename T>
class LockfreeQueue
{
public:
    static constexpr size_t BlockSize = 512;

    explicit LockfreeQueue (size_t requestedCapacity)
        : queue (requestedCapacity)
    {
    }

    // Producer: copies or moves the element in; false (nothing queued) when full.
    bool push (const T& element) noexcept (noexcept (T (element))) { return queue.try_enqueue (element); }
    bool push (T&& element) noexcept (noexcept (T (std::move (element)))) { return queue.try_enqueue (std::move (element)); }

    // Consumer: takes the oldest element; false when empty.
    bool pop (T& result) { return queue.try_dequeue (result); }

    // Consumer: pops element after element and hands each to f until the queue
    // is empty or f returns false. Returns the number of elements handed on.
    template <typename F>
    int callForEveryElementInQueue (F&& f)
    {
        int n = 0;
        T element;

        while (queue.try_dequeue (element))
        {
            ++n;

            if (! f (element))
                break;
        }

        return n;
    }

    // Consumer: drops every queued element.
    void clear()
    {
        while (queue.pop())
        {
        }
    }

    size_t size() const { return queue.size_approx(); }
    bool isEmpty() const { return queue.size_approx() == 0; }

    // How many elements fit at most (the storage never grows).
    size_t getCapacity() const { return queue.max_capacity(); }

private:
    moodycamel::ReaderWriterQueue<T, BlockSize> queue;
};

} // namespace vantor
