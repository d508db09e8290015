#pragma once

// FixedMultiProducerQueue<T>: a bounded first-in first-out queue that any
// number of threads push into, without registering first, and that one
// thread at a time pops from. It is a ring of preallocated cells, each with a
// sequence number that says whose turn it is (the producer that claimed the
// cell, or the consumer). The ring is allocated once, in the constructor, with
// the next power of two at or above the requested capacity and at least two
// cells (with one cell a filled cell would read as free to the next
// producer); it never grows.
// push never allocates and never waits: it returns false without effect when
// the queue is full. A popped cell is reset to a default element at once, so
// the queue keeps no popped element alive.
//
// A producer that is interrupted between claiming a cell and filling it holds
// back the pops of that cell and the ones after it until it goes on; other
// producers are not held.
//
// Threads: push from any thread, the audio thread included (it only copies
// the element into its cell; the element's copy must neither lock nor
// allocate for that to hold); pop and sizeApprox from one thread at a time;
// construction and destruction while nobody pushes or pops.

#include <atomic>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

namespace vantor
{

template <typename T>
class FixedMultiProducerQueue
{
public:
    explicit FixedMultiProducerQueue (size_t minimumCapacity)
        : capacity (roundUpToPowerOfTwo (minimumCapacity)),
          cells (std::make_unique<Cell[]> (capacity))
    {
        for (size_t i = 0; i < capacity; ++i)
            cells[i].sequence.store (i, std::memory_order_relaxed);
    }

    size_t getCapacity() const noexcept { return capacity; }

    // Any thread: copies the element into the next free cell; false when the
    // queue is full.
    bool push (const T& element) noexcept (std::is_nothrow_copy_assignable_v<T>)
    {
        auto position = pushPosition.load (std::memory_order_relaxed);

        for (;;)
        {
            auto& cell = cells[position & (capacity - 1)];
            const auto sequence = cell.sequence.load (std::memory_order_acquire);
            const auto lag = (std::ptrdiff_t) (sequence - position);

            if (lag == 0)
            {
                if (pushPosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                {
                    cell.element = element;
                    cell.sequence.store (position + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (lag < 0)
            {
                return false;
            }
            else
            {
                position = pushPosition.load (std::memory_order_relaxed);
            }
        }
    }

    // The consuming thread: moves the oldest element out; false when empty
    // (or when the oldest cell's producer has not finished filling it).
    bool pop (T& result)
    {
        auto position = popPosition.load (std::memory_order_relaxed);
        auto& cell = cells[position & (capacity - 1)];

        if (cell.sequence.load (std::memory_order_acquire) != position + 1)
            return false;

        popPosition.store (position + 1, std::memory_order_relaxed);
        result = std::move (cell.element);
        cell.element = T();
        cell.sequence.store (position + capacity, std::memory_order_release);
        return true;
    }

    // The consuming thread: the number of elements pushed and not popped
    // (including ones still being filled).
    size_t sizeApprox() const noexcept
    {
        return pushPosition.load (std::memory_order_acquire) - popPosition.load (std::memory_order_relaxed);
    }

private:
    struct Cell
    {
        std::atomic<size_t> sequence { 0 };
        T element {};
    };

    static size_t roundUpToPowerOfTwo (size_t n) noexcept
    {
        size_t p = 2;

        while (p < n)
            p <<= 1;

        return p;
    }

    const size_t capacity;
    std::unique_ptr<Cell[]> cells;
    alignas (64) std::atomic<size_t> pushPosition { 0 };
    alignas (64) std::atomic<size_t> popPosition { 0 };
};

} // namespace vantor
