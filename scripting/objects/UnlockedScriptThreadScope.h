#pragma once

// UnlockedScriptThreadScope marks the calling thread, while it lives, as one
// that holds the script lock only in slices (a background task's worker,
// ScriptLockSlices). WeakCallbackHolder::callSync there only tries the
// script lock, in 1 ms steps, and fails the call without running it once
// the thread is asked to exit or its run's deadline has passed (or its
// engine aborts): the thread that holds the lock may be waiting for this
// one to stop. While the thread holds its slice (or runs on a lent lock)
// the try succeeds at once.
//
// Threads: any; the mark is the calling thread's own.

namespace vantor
{

class UnlockedScriptThreadScope
{
public:
    UnlockedScriptThreadScope() noexcept : previous (active) { active = true; }
    ~UnlockedScriptThreadScope() { active = previous; }

    static bool isActive() noexcept { return active; }

private:
    static inline thread_local bool active = false;
    const bool previous;

    UnlockedScriptThreadScope (const UnlockedScriptThreadScope&) = delete;
    UnlockedScriptThreadScope& operator= (const UnlockedScriptThreadScope&) = delete;
};

} // namespace vantor
