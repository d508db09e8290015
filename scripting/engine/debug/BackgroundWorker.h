#pragma once

// BackgroundWorker: what a long task that runs on a worker thread (the
// cyclic-reference check of a compiled script) needs of whoever runs it: a
// status line it sets, a progress value it writes and a stop request it
// polls. The window or pool that owns the thread implements it; the task
// never owns its worker.
//
// Threads: showStatusMessage and setProgress come from the task's thread;
// shouldStop and getProgress may be called from any thread (the progress
// is a relaxed atomic: a reader sees the last value written or an earlier
// one, never a torn one). An implementation of showStatusMessage that
// reaches the message thread must not wait for it for ever: it gives up
// once a stop is requested.

#include <juce_core/juce_core.h>

#include <atomic>

namespace vantor
{

class BackgroundWorker
{
public:
    virtual ~BackgroundWorker() = default;

    // Sets the worker's status line.
    virtual void showStatusMessage (const juce::String& message) = 0;

    // Whether the task was asked to stop.
    virtual bool shouldStop() const = 0;

    // The share of the task done, from 0 to 1.
    void setProgress (double newProgress) noexcept { progress.store (newProgress, std::memory_order_relaxed); }
    double getProgress() const noexcept { return progress.load (std::memory_order_relaxed); }

private:
    static_assert (std::atomic<double>::is_always_lock_free, "the progress is written without waiting");
    std::atomic<double> progress { 0.0 };
};

} // namespace vantor
