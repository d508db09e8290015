#pragma once

// Three small scoped objects of the node base.
//
// NodeProfiler: measures one processing call of a node while CPU profiling
// is switched on for the node's network: the node's CPU value becomes
// 0.1 x the measured milliseconds + 0.9 x the previous value, and the node
// is told the average and the call's block length (setProfilingResult).
// While profiling is off it reads nothing but the switch.
//
// ScopedMoveFlag: marks a node as being moved to another parent for its
// lifetime (restoring the previous mark afterwards, so nested flags end with
// the outermost); isBeingMoved tells whether a node or any of its parents
// carries the mark. A parameter's connection clean-up leaves the node's
// connections alone while it is being moved.
//
// ScopedThreadMark: writes the calling thread's id (as the spin locks
// record it) into an atomic for its lifetime and the previous value back
// afterwards: what a network or container sets while a thread processes
// it, so that a call from that thread can tell (no lock, no allocation).
//
// Threads: the profiler on the audio thread inside the processing call (two
// counter reads and one multiply-add; no lock, no allocation); the move
// guard on the thread that edits the network.

#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"

#include <atomic>

namespace nodalis
{

class NodeBase;

class ScopedThreadMark
{
public:
    explicit ScopedThreadMark (std::atomic<int32_t>& mark) noexcept
        : thread (mark), previous (mark.exchange (vantor::SpinReadWriteLock::getCurrentThreadId(), std::memory_order_acq_rel))
    {
    }

    ~ScopedThreadMark() { thread.store (previous, std::memory_order_release); }

    // Whether the mark holds the calling thread.
    static bool isCurrentThread (const std::atomic<int32_t>& mark) noexcept
    {
        return mark.load (std::memory_order_acquire) == vantor::SpinReadWriteLock::getCurrentThreadId();
    }

private:
    std::atomic<int32_t>& thread;
    const int32_t previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedThreadMark)
};

class NodeProfiler
{
public:
    NodeProfiler (NodeBase* node, int numSamples) noexcept;
    ~NodeProfiler();

    // The millisecond clock the profiler reads (null: the high-resolution
    // counter). Set before processing starts; any thread.
    using Clock = double (*)();
    static void setClock (Clock c) noexcept;

    // The average after one more measurement.
    static double smooth (double previousAverage, double milliseconds) noexcept
    {
        return 0.1 * milliseconds + 0.9 * previousAverage;
    }

private:
    NodeBase* const node;
    const bool enabled;
    double start = 0.0;
    const int numSamples;
};

class ScopedMoveFlag
{
public:
    explicit ScopedMoveFlag (NodeBase* node) noexcept;
    ~ScopedMoveFlag();

private:
    NodeBase* const node;
    const bool previous;
};

// The node or one of its parents is being moved; false for null.
bool isBeingMoved (const NodeBase* node);

} // namespace nodalis
