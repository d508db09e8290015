#pragma once

// ScriptLockSlices: the script lock held in slices by a thread that runs
// script code beside the script thread (a background task's worker), so
// that the two never run the engine's code at once.
//
// take() tries the lock in short steps until it is free. While the thread
// holds it, the interpreter's check points (ScriptSlices in CallDepth.h:
// each loop iteration and each entry into a script function's body) hand it
// over once it has been held for ScriptSlices::sliceSeconds: it is let go,
// a waiting thread gets a moment to take it, and it is taken again. No hand-
// over comes while engine code on the thread counts on the lock (a scope
// that took it for nothing, a registered callback) or while the thread
// holds a later engine lock (the order would break when it is taken again).
// A WaitScope gives the lock up for a wait of the thread (and takes it again
// after), under the same conditions.
//
// Threads that only try the script lock ask for it while it is held here
// (ScriptLockHandOver): the next check point hands it over at once, and
// take() keeps away from it while they ask (at most
// ScriptLockHandOver::maxWaitSeconds), so that they have it first.
//
// A thread that holds the script lock while it waits for the slicing thread
// to stop (a recompilation, the module's removal, a new run) cannot let it
// go: it lends it instead (Loan). The slicing thread's tries see the loan
// and run on the lender's hold, which serialises them as well, since the
// lender does nothing but wait; a ScopedCheckedLock of the ScriptLock on
// that thread then takes it for nothing (runsOnLentLock). The tries watch
// the loans, so such a stop never deadlocks with them.
//
// Threads: a ScriptLockSlices belongs to the thread that made it (one at a
// time per thread); a Loan is made by the lending thread, which waits for
// the slicing thread within its life. The audio thread's script callbacks
// never take the script lock and are not serialised by it.

#include "frontend/threads/LockHelpers.h"
#include "scripting/engine/CallDepth.h"

#include <atomic>
#include <optional>

namespace vantor
{

class MainController;
class ScriptLockHandOver;

class ScriptLockSlices : private ScriptSlices::Holder
{
public:
    // loans: how many threads lend the lock to this one right now.
    ScriptLockSlices (MainController* mc, const std::atomic<int>& loans);
    ~ScriptLockSlices() override;

    // Takes the lock (nothing when held or on loan already): true when the
    // thread holds it or runs on a loan, false when the order checks refuse
    // it (the caller then runs no script code).
    bool take();

    // Lets the lock (or the loan) go.
    void letGo();

    bool holdsOrBorrows() const noexcept { return held.has_value() || onLoan; }

    // Gives the calling thread's slices up for a wait and takes the lock
    // again at its end (nothing on another thread, and nothing while the
    // lock may not be handed over).
    class WaitScope
    {
    public:
        WaitScope();
        ~WaitScope();

    private:
        ScriptLockSlices* slices = nullptr;

        JUCE_DECLARE_NON_COPYABLE (WaitScope)
    };

    // Lends the script lock, which the calling thread holds, for the scope.
    class Loan
    {
    public:
        explicit Loan (std::atomic<int>& l) noexcept : loans (l) { loans.fetch_add (1); }
        ~Loan() { loans.fetch_sub (1); }

    private:
        std::atomic<int>& loans;

        JUCE_DECLARE_NON_COPYABLE (Loan)
    };

    // Whether the calling thread runs on a script lock lent to it.
    static bool runsOnLentLock() noexcept { return ScriptSlices::runsOnLentLock(); }

private:
    void handOver() override;
    bool holdsLaterEngineLock() const noexcept;
    ScriptLockHandOver* getHandOver() const noexcept;

    MainController* const mc;
    const std::atomic<int>& loans;
    std::optional<LockHelpers::ScopedCheckedLock> held;
    std::optional<ScriptSlices::Scope> slices;
    bool onLoan = false;
    ScriptLockSlices* const previous;

    static inline thread_local ScriptLockSlices* current = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ScriptLockSlices)
};

} // namespace vantor
