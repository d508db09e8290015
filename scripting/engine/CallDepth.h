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
// Every call also checks the calling thread's deadline (ScriptDeadline
// below): past it, exceeded() is true as well and getErrorMessage() is
// "Execution timed out".
//
// ScriptDeadline: the time limit of the script run on the calling thread.
// Every entry point of the engine holds a ScriptDeadline::Scope for as long
// as it runs; a nested entry keeps the earlier deadline. Loops call
// checkLoop every iteration (it reads the steady clock every 64th) and calls
// check on entry; past the deadline the run stops with "Execution timed
// out". extend adds an allowance to the running deadline (waits, and the
// script's own request for more time).
//
// Threads: any. The count lives in a per-thread variable with a static TLS
// model, so counting never allocates, also on the first call of a thread.

#include <juce_core/juce_core.h>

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

    ScopedCallDepth() noexcept;
    ~ScopedCallDepth();

    // True when this call is nested deeper than maxDepth, more than
    // maxStackBytes of stack below the thread's outermost call, or the
    // thread's deadline has passed.
    bool exceeded() const noexcept { return depth > maxDepth || tooMuchStack || timedOut; }

    // "Execution timed out" past the deadline, else "Maximum call depth
    // exceeded".
    juce::String getErrorMessage() const;

    // The calls nested on the calling thread right now.
    static int getCurrentDepth() noexcept;

private:
    const int depth;
    bool tooMuchStack = false;
    bool timedOut = false;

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
        ~Scope();

    private:
        const int64_t previous;

        JUCE_DECLARE_NON_COPYABLE (Scope)
    };

    // True once the calling thread's deadline has passed (false without one).
    static bool passed() noexcept;

    // Counts a loop iteration; every 64th reads the clock. True when the
    // loop must stop.
    static bool loopTimedOut (uint32_t& iteration) noexcept
    {
        return (++iteration & 63u) == 0 && passed();
    }

    // Moves the running deadline (if any) later by seconds.
    static void extend (double seconds) noexcept;

    static const char* getErrorMessage() noexcept { return "Execution timed out"; }
};

} // namespace vantor
