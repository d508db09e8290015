#pragma once

// FixedMultiProducerQueue<T>: a bounded first-in first-out queue that any
// number of threads push into and pop from, without registering first. It is a ring of preallocated cells, each with a
// sequence number that says whose turn it is (the producer that claimed the
// cell, or the consumer; kept relative to the cell's index, so that a new
// ring is all zero). The ring is allocated once, in the constructor, with
// the next power of two at or above the requested capacity and at least two
// cells (with one cell a filled cell would read as free to the next
// producer); it never grows.
// push never allocates and never waits: it returns false without effect when
// the queue is full. A popped cell is reset to a default element at once, so
// the queue keeps no popped element alive. A cell's element is made (as a
// default element) by the first push into it: a new ring of thousands of
// cells writes only their turn numbers, and a queue that is never used to
// its capacity never makes the elements of the cells it did not reach.
//
// A producer that is interrupted between claiming a cell and filling it holds
// back the pops of that cell and the ones after it until it goes on; other
// producers are not held.
//
// Threads: push and pop from any thread, the audio thread included (push
// only copies the element into its cell, pop moves it out and resets the
// cell; the element's copy, move and destruction must neither lock nor
// allocate for that to hold); sizeApprox from any thread (a snapshot);
// construction and destruction while nobody pushes or pops.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <new>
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
          cells (new Cell[capacity]) // turn numbers all zero: every cell free for its first round
    {
        // Checked here, where an element type nested in the queue's owner is complete.
        static_assert (std::is_nothrow_default_constructible_v<T> && std::is_nothrow_destructible_v<T>,
                       "a cell's element is made by its first push and destroyed with the ring");
    }

    ~FixedMultiProducerQueue()
    {
        // The cells are taken in ring order, so the first pushes made the
        // elements of the cells [0, pushes) (at most the whole ring).
        const auto made = std::min (pushPosition.load (std::memory_order_acquire), capacity);

        for (size_t i = 0; i < made; ++i)
            cells[i].element().~T();
    }

    size_t getCapacity() const noexcept { return capacity; }

    // Any thread: copies the element into the next free cell; false when the
    // queue is full.
    bool push (const T& element) noexcept (std::is_nothrow_copy_assignable_v<T>)
    {
        auto position = pushPosition.load (std::memory_order_relaxed);

        for (;;)
        {
            const auto index = position & (capacity - 1);
            auto& cell = cells[index];
            const auto sequence = cell.sequence.load (std::memory_order_acquire) + index;
            const auto lag = (std::ptrdiff_t) (sequence - position);

            if (lag == 0)
            {
                if (pushPosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                {
                    // The first round through the ring makes the cell's element.
                    if (position < capacity)
                        new (cell.storage) T();

                    cell.element() = element;
                    cell.sequence.store (position + 1 - index, std::memory_order_release);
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

    // Any thread: moves the oldest element out; false when empty (or when
    // the oldest cell's producer has not finished filling it). Consumers
    // claim a cell as producers do, so several may pop at once.
    bool pop (T& result)
    {
        auto position = popPosition.load (std::memory_order_relaxed);

        for (;;)
        {
            const auto index = position & (capacity - 1);
            auto& cell = cells[index];
            const auto sequence = cell.sequence.load (std::memory_order_acquire) + index;
            const auto lag = (std::ptrdiff_t) (sequence - (position + 1));

            if (lag == 0)
            {
                if (popPosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                {
                    result = std::move (cell.element());
                    cell.element() = T();
                    cell.sequence.store (position + capacity - index, std::memory_order_release);
                    return true;
                }
            }
            else if (lag < 0)
            {
                return false;
            }
            else
            {
                position = popPosition.load (std::memory_order_relaxed);
            }
        }
    }

    // The number of elements pushed and not popped (including ones still
    // being filled); a snapshot while other threads push or pop.
    size_t sizeApprox() const noexcept
    {
        // Pushes read first: the difference then never exceeds the capacity.
        const auto pushed = pushPosition.load (std::memory_order_acquire);
        const auto popped = popPosition.load (std::memory_order_acquire);
        return pushed > popped ? pushed - popped : 0;
    }

private:
    // A cell's sequence is stored less its index in the ring (the turn
    // numbers of cell i are i, i + 1, i + capacity ...): a new ring is then
    // all zero, made without a pass that writes each cell's first turn.
    struct Cell
    {
        std::atomic<size_t> sequence { 0 };

        // Made by the cell's first push; read only once the turn number says
        // a push filled it.
        alignas (T) unsigned char storage[sizeof (T)];

        T& element() noexcept { return *std::launder (reinterpret_cast<T*> (storage)); }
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
