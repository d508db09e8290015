#pragma once

// ScriptCallGate: lets an engine object that calls a script function back
// from other threads (the offline renderer, the buffer preview) withdraw
// the calls it queued once it is replaced or deleted. Each call is queued
// as a job of the script thread pool like WeakCallbackHolder::call does;
// the job runs the function only while the gate is open. Closing the gate
// is final: jobs already queued then do nothing. A call is always queued,
// from every thread (where the pool's addJob would run it at once, inside
// the caller: a high-priority job on the script or sample-loading thread,
// any job on the message thread while the engine does not run), so the
// function never runs inside the code that reports to it, nor takes the
// script lock under that code's locks.
//
// Threads: call and close from any thread but an audio thread (call does
// nothing there, as the pool drops what audio threads hand it).

#include "scripting/objects/WeakCallbackHolder.h"

#include <atomic>
#include <memory>

namespace vantor
{

class ScriptCallGate
{
public:
    ScriptCallGate() = default;

    // Queues one call of the holder's function with the arguments (after
    // the holder's stored ones): a high- or low-priority job as the holder
    // is marked. Nothing while the gate is closed, when the function or its
    // module is gone, or on an audio thread.
    void call (const WeakCallbackHolder& holder, const juce::Array<juce::var>& arguments) const
    {
        call (holder, arguments, holder.isHighPriority());
    }

    // The same at the given priority.
    void call (const WeakCallbackHolder& holder, const juce::Array<juce::var>& arguments, bool highPriority) const;

    void close() noexcept { open->store (false); }
    bool isOpen() const noexcept { return open->load(); }

private:
    std::shared_ptr<std::atomic<bool>> open { std::make_shared<std::atomic<bool>> (true) };

    JUCE_DECLARE_NON_COPYABLE (ScriptCallGate)
};

} // namespace vantor
