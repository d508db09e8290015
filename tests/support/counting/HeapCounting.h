#pragma once

// Counting the heap calls a thread makes. An executable linked with the
// object library corvane_heap_counting (tests/CMakeLists.txt) replaces the C
// library's allocation functions (malloc, free, calloc, realloc, memalign,
// aligned_alloc, posix_memalign; operator new and delete end in them) with
// versions that count the calls of a thread while it has counting switched
// on, and forward to the C library. Other threads, and a thread that has not
// switched counting on, are not counted.
//
// With a sanitizer (which brings its own allocation functions) the hooks are
// left out: CORVANE_COUNTING_HOOKS is 0 and nothing is counted; tests that
// rely on the count skip themselves then.

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define CORVANE_COUNTING_HOOKS 0
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define CORVANE_COUNTING_HOOKS 0
 #endif
#endif

#ifndef CORVANE_COUNTING_HOOKS
 #define CORVANE_COUNTING_HOOKS 1
#endif

namespace vantor::test
{

// Whether the calling thread counts now.
bool isCountingOnThisThread() noexcept;

// The heap calls counted so far, on every counting thread together.
int getHeapOperationCount() noexcept;

// The largest block a counting thread asked for since the last reset (the
// size of a failed request included), for checks that a bound refused an
// allocation before it was tried.
unsigned long getLargestCountedRequest() noexcept;
void resetLargestCountedRequest() noexcept;

// Called at every counted call, with "heap" or what the caller passes: a
// place for a breakpoint when a count is unexpected.
void traceCountedCall (const char* what) noexcept;

// Starves the calling thread's heap, as when memory has run out: from now on
// its allocations fail (malloc returns nullptr, operator new throws
// std::bad_alloc) until the thread frees a block of at least reliefBytes, or
// endHeapStarvation is called. Without the hooks (CORVANE_COUNTING_HOOKS 0)
// nothing fails.
void starveHeapUntilFree (unsigned long reliefBytes) noexcept;
void endHeapStarvation() noexcept;
bool isHeapStarved() noexcept;

// Switches counting on for the calling thread while it lives.
struct ScopedCounting
{
    ScopedCounting() noexcept;
    ~ScopedCounting();

    ScopedCounting (const ScopedCounting&) = delete;
    ScopedCounting& operator= (const ScopedCounting&) = delete;
};

} // namespace vantor::test
