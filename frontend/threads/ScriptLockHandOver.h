#pragma once

// ScriptLockHandOver: the script lock handed from a thread that holds it in
// slices (a background task's worker, ScriptLockSlices) to threads that only
// try it (a deferred script's timer, scripted drawing, a global cable's
// value, preset automation).
//
// Such a holder gives the lock up only at the interpreter's check points, so
// a single try would nearly always find it taken. A try of the script lock
// (LockHelpers::ScopedCheckedLock with onlyTry) that finds it held in slices
// therefore asks for it (askFor): the holder hands it over at its next check
// point instead of at the end of its slice, keeps away from it until no
// thread asks any more (waitWhileAsked, at most maxWaitSeconds), and the
// asker tries again in short steps for at most maxWaitSeconds. A try that
// finds an ordinary holder stays a single try.
//
// Threads: setHeldInSlices by the thread that holds the script lock in
// slices (while it holds it); askFor from any thread but an audio thread
// (ScopedCheckedLock never calls it there); waitWhileAsked from the slicing
// thread after it let the lock go; the getters from any thread. One object
// per controller, owned by its thread guard.

#include <juce_core/juce_core.h>

#include <atomic>

namespace vantor
{

class ScriptLockHandOver
{
public:
    // The longest an asker waits for the lock and a holder keeps away from
    // it for askers: about two slices.
    static constexpr double maxWaitSeconds = 0.01;

    ScriptLockHandOver() = default;

    // The calling thread took the script lock in slices (true) or is about
    // to let it go (false).
    void setHeldInSlices (bool isHeld) noexcept { heldInSlices.store (isHeld); }
    bool isHeldInSlices() const noexcept { return heldInSlices.load(); }

    // How many threads wait for the lock's hand-over right now; a holder in
    // slices watches it at its check points.
    const std::atomic<int>& getAskers() const noexcept { return askers; }

    // After a failed try of lock (the script lock): when a holder in slices
    // has it, asks for it and tries again until it is entered or
    // maxWaitSeconds have passed. True when the calling thread entered it.
    bool askFor (juce::CriticalSection& lock) noexcept;

    // After letting the lock go: waits while threads ask for it, at most
    // maxWaitSeconds.
    void waitWhileAsked() const noexcept;

private:
    std::atomic<bool> heldInSlices { false };
    std::atomic<int> askers { 0 };

    JUCE_DECLARE_NON_COPYABLE (ScriptLockHandOver)
};

} // namespace vantor
