#pragma once

// The depth of nested script calls on the calling thread: every call of a
// function object and of an inline function (from script code or from
// outside) holds a ScopedCallDepth for as long as its body runs. A script
// that recurses without end therefore gets an error instead of overflowing
// the thread's stack: once more than maxDepth calls are nested, the new call
// reports exceeded() and must not run its body (the callers raise
// getErrorMessage() at the call, "Maximum call depth exceeded").
//
// maxDepth is small enough for the stack of a plug-in's audio or host thread
// (a few hundred KB) when the bodies are shallow: in a release build one
// level of a function call takes about 1.2 KB of native stack and one of an
// inline call about 0.3 KB, so such a nesting stays near 240 KB. Bodies
// nested deeply (up to the parser's limit) take far more per level, so a
// call also counts as exceeded once the stack below the thread's outermost
// call has grown by more than maxStackBytes (the same message).
//
// Every call also counts a step of the calling thread's work (ScriptDeadline
// below): past the deadline, exceeded() is true as well and
// getErrorMessage() is "Execution timed out".
//
// ScriptDeadline: the time limit of the script run on the calling thread.
// Every entry point of the engine holds a ScriptDeadline::Scope for as long
// as it runs; a nested entry keeps the earlier deadline. Past the deadline
// the run stops with "Execution timed out". extend adds an allowance to the
// running deadline (waits, and the script's own request for more time).
//
// The deadline is watched through one work counter per thread, shared by
// everything a run does: every loop iteration and every call counts one
// step (spend), and the built-ins whose work grows with their input (sorts,
// searches, joins, copies, filling an array, building a text) count a step
// per element as they go (work, which throws the time-out text). The clock
// is read only when the count passes a multiple of clockInterval, so a
// step costs an increment of a per-thread word and a test; loops nested in
// loops, however short each one is, count together. These are the hot
// paths of a run: keep what they do per step this small.
//
// A thread may also name a stop flag (StopScope): once another thread sets
// it, the run on that thread ends as at its deadline, at the next reading
// of the clock. The script thread names its pool's, so that the plug-in's
// shut-down ends a running callback at once instead of waiting for its
// time limit.
//
// ScriptSlices: a thread that runs script code holding a lock that others
// need as well (a background task's worker holds the script lock) names a
// Holder, which gives the lock up and takes it again. While it is named, the
// clock is read every sliceSteps steps, and once the slice has lasted
// sliceSeconds, the next check point hands over: the check points are where
// script code is about to run (each loop iteration and each entry into a
// script function's body), never inside a built-in's own work, so whatever
// another thread does meanwhile is something the script itself could have
// done there. A Suspend scope holds the slice (a registered callback run on
// the thread: its parameter slots are the engine's, not the thread's). A
// holder may name a count of threads that ask for the lock: while it is
// above zero, the slice is due at the next reading of the clock (within
// sliceSteps steps) instead of at its end.
//
// Threads: any. The counts live in per-thread variables with a static TLS
// model, so counting never allocates, also on the first call of a thread.

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <cstdint>

namespace vantor
{

struct ScopedCallDepth
{
    static constexpr int maxDepth = 200;
#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
    // Sanitizer builds take about three times the stack per frame.
    static constexpr size_t maxStackBytes = 1024 * 1024;
#else
    static constexpr size_t maxStackBytes = 320 * 1024;
#endif

    // Inline (below ScriptDeadline): every script call enters and leaves one.
    ScopedCallDepth() noexcept;
    ~ScopedCallDepth() { --callDepth; }

    // True when this call is nested deeper than maxDepth, more than
    // maxStackBytes of stack below the thread's outermost call, or the
    // thread's deadline has passed.
    bool exceeded() const noexcept { return depth > maxDepth || tooMuchStack || timedOut; }

    // "Execution timed out" past the deadline, else "Maximum call depth
    // exceeded".
    juce::String getErrorMessage() const;

    // The calls nested on the calling thread right now.
    static int getCurrentDepth() noexcept;

    // The stack the calling thread may still take before a nested call
    // counts as exceeded: maxStackBytes less what lies below its outermost
    // call (all of maxStackBytes outside any call).
    static size_t getStackLeft() noexcept;

private:
    const int depth;
    bool tooMuchStack = false;
    bool timedOut = false;

    // The calls nested on this thread, and the stack position of its
    // outermost call.
    static inline thread_local int callDepth __attribute__ ((tls_model ("initial-exec"))) = 0;
    static inline thread_local const char* outermostFrame __attribute__ ((tls_model ("initial-exec"))) = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ScopedCallDepth)
};

struct ScriptDeadline
{
    // Sets the calling thread's deadline to now + seconds unless an earlier
    // one is running; the previous deadline comes back at the end. A limit
    // of zero or less sets none.
    class Scope
    {
    public:
        explicit Scope (double seconds) noexcept;

        // The same with the clock read by the caller at now (a reading it
        // needs itself as well).
        Scope (double seconds, std::chrono::steady_clock::time_point now) noexcept;
        ~Scope();

    private:
        const int64_t previous;

        void start (double seconds, int64_t nowNanos) noexcept;

        JUCE_DECLARE_NON_COPYABLE (Scope)
    };

    // Names the flag that stops every run on the calling thread while the
    // scope lives (the previous one comes back at its end).
    class StopScope
    {
    public:
        explicit StopScope (const std::atomic<bool>& flag) noexcept;
        ~StopScope();

    private:
        const std::atomic<bool>* const previous;

        JUCE_DECLARE_NON_COPYABLE (StopScope)
    };

    // True once the calling thread's deadline has passed (false without one)
    // or its stop flag is set.
    static bool passed() noexcept;

    // The seconds until the calling thread's deadline (0 or less once it
    // has passed); infinity without one. For work handed to another thread,
    // which opens a Scope of that length.
    static double secondsLeft() noexcept;

    // The steps between two readings of the clock (a power of two).
    static constexpr uint32_t clockInterval = 256;

    // Counts steps of work on the calling thread; when the count passes a
    // multiple of clockInterval the clock is read. True when the run must
    // stop.
    static bool spend (uint32_t steps = 1) noexcept
    {
        auto& count = workCount;
        const auto before = count;
        count = before + steps;
        return ((before ^ count) & ~(clockInterval - 1)) != 0 && passed();
    }

    // spend for native code: throws the time-out text (a juce::String,
    // which the calling node turns into a located error).
    static void work (uint32_t steps = 1)
    {
        if (spend (steps))
            throwTimedOut();
    }

    [[noreturn]] static void throwTimedOut();

    // Moves the running deadline (if any) later by seconds.
    static void extend (double seconds) noexcept;

    static const char* getErrorMessage() noexcept { return "Execution timed out"; }

private:
    friend struct ScriptSlices;

    static inline thread_local uint32_t workCount __attribute__ ((tls_model ("initial-exec"))) = 0;
};

inline ScopedCallDepth::ScopedCallDepth() noexcept : depth (++callDepth)
{
    timedOut = ScriptDeadline::spend();
    const auto* frame = static_cast<const char*> (__builtin_frame_address (0));

    if (depth == 1)
    {
        outermostFrame = frame;
        return;
    }

    // Stacks grow downwards on every platform we build for.
    tooMuchStack = outermostFrame != nullptr && outermostFrame > frame && (size_t) (outermostFrame - frame) > maxStackBytes;
}

struct ScriptSlices
{
    struct Holder
    {
        virtual ~Holder() = default;

        // Gives the lock up, lets a waiting thread have it and takes it
        // again; may throw a text when it cannot (the run then ends).
        virtual void handOver() = 0;
    };

    static constexpr double sliceSeconds = 0.004;
    static constexpr uint32_t sliceSteps = 32;

    // Names the holder for the calling thread while it lives; the slice
    // starts now. askers (optional, outliving the scope): the threads that
    // wait for the holder to hand over.
    class Scope
    {
    public:
        explicit Scope (Holder& h, const std::atomic<int>* askers = nullptr) noexcept;
        ~Scope();

    private:
        Holder* const previous;
        const std::atomic<int>* const previousAskers;

        JUCE_DECLARE_NON_COPYABLE (Scope)
    };

    // No hand-over on the calling thread while it lives.
    class Suspend
    {
    public:
        Suspend() noexcept { holdSlice(); }
        ~Suspend() { releaseSlice(); }

        JUCE_DECLARE_NON_COPYABLE (Suspend)
    };

    // The same as a pair of calls (a scope whose type cannot be named here).
    static void holdSlice() noexcept { ++suspended; }
    static void releaseSlice() noexcept { --suspended; }

    // Whether a Suspend (or a holdSlice) is in force on the calling thread.
    static bool isHeld() noexcept { return suspended > 0; }

    // Whether the calling thread runs script code on a lock that a thread
    // holding it lent it (set by the holder's owner, ScriptLockSlices).
    static bool runsOnLentLock() noexcept { return onLoan; }
    static void setRunsOnLentLock (bool b) noexcept { onLoan = b; }

    // Whether the next check point hands over (what the thread read before
    // may be changed by the time it has the lock again).
    static bool isDue() noexcept { return due; }

    // A check point: hands over when the slice is due.
    static void checkPoint()
    {
        if (due) [[unlikely]]
            handOverNow();
    }

    // The calling thread took its lock (again): a new slice starts.
    static void restart() noexcept;

    // Whether a holder is named on the calling thread.
    static bool isActive() noexcept;

    // State that a run keeps in the interpreter's shared nodes (a for-in
    // loop's element and place). Another thread that holds the lock in
    // slices as well may run the same node while this one handed it over and
    // leave it in the middle of its own run; so a thread that holds its lock
    // in slices registers such state (a Keep scope) and puts it back each
    // time it has the lock again, outermost first.
    struct Resumable
    {
        virtual ~Resumable() = default;
        virtual void resume() noexcept = 0;
    };

    class Keep
    {
    public:
        // Registers only while a holder is named on the calling thread.
        explicit Keep (Resumable& r) noexcept;
        ~Keep();

    private:
        friend struct ScriptSlices;

        Resumable* const resumable;
        Keep* outer = nullptr;
        bool registered = false;

        JUCE_DECLARE_NON_COPYABLE (Keep)
    };

    // Puts back the registered state of the calling thread (after its lock
    // was taken again).
    static void resumeKept() noexcept;

private:
    friend struct ScriptDeadline;

    static void handOverNow();
    static void resumeFrom (Keep* k) noexcept;

    // From ScriptDeadline::passed with the clock it read: marks the slice
    // due and brings the next reading closer.
    static void noteClock (int64_t now) noexcept;

    static inline thread_local bool due __attribute__ ((tls_model ("initial-exec"))) = false;
    static inline thread_local int suspended __attribute__ ((tls_model ("initial-exec"))) = 0;
    static inline thread_local bool onLoan __attribute__ ((tls_model ("initial-exec"))) = false;
};

// Whether the system stopped a run on the calling thread: something that is
// no script error (a failed allocation, a standard or any other exception)
// was thrown while it ran, or the run reached for more than the bounds of
// its values allow (ScriptValues::throwPastBound). The statement that turns
// such an exception into a located error notes it, the bounds note it
// before they throw; every entry point of the engine holds a Scope,
// which starts clean and puts the outer run's note back at its end (a
// nested run stopped this way is a failed call for the run around it).
struct ScriptRunFault
{
    // memoryRanOut: the fault was memory that could not be had.
    static void note (bool memoryRanOut = false) noexcept
    {
        noted = true;
        noMemory = noMemory || memoryRanOut;
    }

    class Scope
    {
    public:
        Scope() noexcept : outer (noted), outerNoMemory (noMemory) { noted = noMemory = false; }

        ~Scope()
        {
            noted = outer;
            noMemory = outerNoMemory;
        }

        // Whether the run of this scope was stopped by the system so far, and
        // whether memory ran out.
        bool happened() const noexcept { return noted; }
        bool memoryRanOut() const noexcept { return noMemory; }

    private:
        const bool outer, outerNoMemory;

        JUCE_DECLARE_NON_COPYABLE (Scope)
    };

private:
    static inline thread_local bool noted __attribute__ ((tls_model ("initial-exec"))) = false;
    static inline thread_local bool noMemory __attribute__ ((tls_model ("initial-exec"))) = false;
};

} // namespace vantor
