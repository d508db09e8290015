#pragma once

// The depth of nested script calls on the calling thread: every call of a
// function object and of an inline function (from script code or from
// outside) holds a ScopedCallDepth for as long as its body runs. A script
// that recurses without end therefore gets an error instead of overflowing
// the thread's stack: once more than maxDepth calls are nested, the new call
// reports exceeded() and must not run its body (the callers raise
// getErrorMessage() at the call).
//
// maxDepth is small enough for the stack of a plug-in's audio or host thread
// (a few hundred KB) when the bodies are shallow: in a release build one
// level of a function call takes about 1.2 KB of native stack and one of an
// inline call about 0.3 KB, so such a nesting stays near 120 KB. Bodies
// nested deeply (up to the parser's limit) take far more per level, so a
// call also counts as exceeded once the stack below the thread's outermost
// call has grown by more than maxStackBytes.
//
// Threads: any. The count lives in a per-thread variable with a static TLS
// model, so counting never allocates, also on the first call of a thread.

#include <juce_core/juce_core.h>

namespace vantor
{

struct ScopedCallDepth
{
    static constexpr int maxDepth = 100;
#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
    // Sanitizer builds take about three times the stack per frame.
    static constexpr size_t maxStackBytes = 384 * 1024;
#else
    static constexpr size_t maxStackBytes = 128 * 1024;
#endif

    ScopedCallDepth() noexcept;
    ~ScopedCallDepth();

    // True when this call is nested deeper than maxDepth, or more than
    // maxStackBytes of stack below the thread's outermost call.
    bool exceeded() const noexcept { return depth > maxDepth || tooMuchStack; }

    // "Too many nested function calls (at most 100)".
    static juce::String getErrorMessage();

    // The calls nested on the calling thread right now.
    static int getCurrentDepth() noexcept;

private:
    const int depth;
    bool tooMuchStack = false;

    JUCE_DECLARE_NON_COPYABLE (ScopedCallDepth)
};

} // namespace vantor
