#pragma once

// LockHelpers: the engine's five numbered locks and the checks that keep them
// in one order.
//
//   0 MessageLock   never taken here (a request is refused)
//   1 ScriptLock    script execution and compilation
//   2 SampleLock    sample maps and sample loading (the sample manager's)
//   3 IteratorLock  walking and changing the module tree
//   4 AudioLock     everything the audio callback reads
//
// Locks are taken in increasing number: script, sample, iterator, audio; the
// IteratorLock is never taken while the SampleLock is held. A request that
// breaks the order, asks for the MessageLock, or comes from a thread that
// holds JUCE's message-manager lock without being the message thread is
// refused with BadLockException.
//
// The thread guard keeps one owner record per lock type: the kind of the
// thread that holds it and that thread's identity. A thread that already
// holds a lock takes it again for nothing; a second thread, also one of the
// same kind, waits for the lock like any other thread.
//
// ScopedCheckedLock is how engine code takes a lock. It never throws: a
// refused request is reported on the controller's console and the scope
// holds nothing (wasRefused() tells). getLockChecked throws; its callers
// catch at their thread or job boundary.
//
// Threads: every call from any thread except the audio thread, which only
// tries the AudioLock in its block callback (the lock layer is not used
// there, apart from the thread guard's shut-down completion).

#include <juce_core/juce_core.h>

namespace vantor
{

class MainController;

struct LockHelpers
{
    enum class Type : int
    {
        MessageLock = 0,
        ScriptLock,
        SampleLock,
        IteratorLock,
        AudioLock,
        numLockTypes
    };

    static constexpr int numLockTypes = (int) Type::numLockTypes;

    // "MessageLock", "ScriptLock", "SampleLock", "IteratorLock", "AudioLock";
    // empty for any other number.
    static juce::String getLockName (int type);
    static juce::String getLockName (Type type) { return getLockName ((int) type); }

    //==========================================================================
    class BadLockException
    {
    public:
        enum class Reason : int
        {
            LockedBySameThread = 0,
            WhyULockMessageThread,
            MessageThreadIsLocked,
            PossibleDeadlock,
            SampleLockWhileIterating,
            numReasons
        };

        BadLockException (Type t, Reason r) noexcept : type (t), reason (r) {}

        // "LockedBySameThread", "WhyULockMessageThread", "MessageThreadIsLocked",
        // "PossibleDeadlock", "SampleLockWhileIterating"; empty otherwise.
        static juce::String getReasonName (Reason r);

        // "Error at acquiring " + lock name + ": " + reason name.
        juce::String getErrorMessage() const;

        Type getType() const noexcept { return type; }
        Reason getReason() const noexcept { return reason; }

    private:
        Type type;
        Reason reason;
    };

    //==========================================================================
    // The lock of a type, unchecked. The MessageLock and unknown numbers give
    // one process-wide critical section that no engine code takes.
    static juce::CriticalSection& getLock (MainController* mc, Type type);

    // The lock of a type after the order checks; throws BadLockException.
    static juce::CriticalSection& getLockChecked (MainController* mc, Type type);

    // The same without the message-manager check (what a thread that holds
    // JUCE's message-manager lock may try once, see ScopedCheckedLock).
    static juce::CriticalSection& getLockAfterOrderChecks (MainController* mc, Type type);

    // MessageLock: the calling thread is the message thread or holds the
    // message-manager lock. Other types: the calling thread holds the lock
    // (its owner record names this thread).
    static bool isLockedBySameThread (MainController* mc, Type type);

    // The owner test for types 1 to 4 (the same answer as above).
    static bool isLockOwnedByCurrentThreadKind (MainController* mc, Type type) { return isLockedBySameThread (mc, type); }

    // False only when the calling thread holds JUCE's message-manager lock
    // without being the message thread.
    static bool noMessageManagerLockHeld();

    // Inside a catch block: the text of the exception being handled (the
    // message of a BadLockException, what() of a standard exception, else a
    // general text). Used where threads and jobs catch what their work threw.
    static juce::String getCurrentExceptionText();

    //==========================================================================
    // Takes a lock for its scope, unless lockIfTrue is false (callers pass a
    // module's live flag) or the calling thread holds it already (for the
    // ScriptLock: also when a thread that holds it lent it to the calling
    // thread, and such a scope keeps a thread that holds it in slices from
    // handing it over, ScriptLockSlices). A refused
    // request (see above) is caught: the message goes to the console and the
    // scope holds nothing. A thread that holds JUCE's message-manager lock
    // without being the message thread only tries the lock, once: it holds
    // the lock when it was free and is refused (MessageThreadIsLocked) when
    // another thread held it.
    class ScopedCheckedLock
    {
    public:
        // With onlyTry the lock is only tried: a lock that another thread
        // holds is not waited for (wasBusy), and the scope holds nothing.
        // One exception: a script lock held in slices (ScriptLockSlices) is
        // asked for, and a thread other than an audio thread waits up to
        // ScriptLockHandOver::maxWaitSeconds for its hand-over. onlyTryOnce
        // is a single try always (a thread that takes the script lock in
        // slices itself: it must not make another slicing thread hand
        // over).
        enum Mode
        {
            wait,
            onlyTry,
            onlyTryOnce
        };

        ScopedCheckedLock (MainController* mc, Type type, bool lockIfTrue = true, Mode mode = wait);
        ~ScopedCheckedLock();

        // Whether this scope entered the lock.
        bool holdsLock() const noexcept { return lock != nullptr; }

        // Whether the request was refused by the order checks.
        bool wasRefused() const noexcept { return refused; }

        // Whether an onlyTry scope found the lock taken by another thread.
        bool wasBusy() const noexcept { return busy; }

    private:
        MainController* const mc;
        const Type type;
        juce::CriticalSection* lock = nullptr;
        bool refused = false;
        bool busy = false;

        // A script lock that the thread held already (or was lent, see
        // ScriptLockSlices): its scope holds the thread's slices.
        bool heldAlready = false;

        JUCE_DECLARE_NON_COPYABLE (ScopedCheckedLock)
    };
};

} // namespace vantor
