/*
 * Replaces the C allocation functions: an allocation first goes through the counters, then fails
 * if its thread is starved, and otherwise goes on to glibc. The counting switch and the starvation
 * state belong to one thread, while the two totals are atomics shared by all threads.
 */
#include "tests/support/counting/HeapCounting.h"

#include <atomic>
#include <cstddef>
#include <malloc.h>

namespace
{

thread_local bool countingOnThisThread = false;
thread_local bool starved = false;
thread_local size_t reliefBytes = 0;
std::atomic<int> heapOperations { 0 };
std::atomic<size_t> largestRequest { 0 };

inline void countHeap() noexcept
{
    if (countingOnThisThread)
    {
        heapOperations.fetch_add (1, std::memory_order_relaxed);
        vantor::test::traceCountedCall ("heap");
    }
}

inline void countRequest (size_t bytes) noexcept
{
    countHeap();

    if (countingOnThisThread)
    {
        auto seen = largestRequest.load (std::memory_order_relaxed);

        // A failed exchange reloads seen, so the loop also stops once another thread has stored
        // more: with 100 seen and 300 requested, a concurrent 500 ends it and stays.
        while (bytes > seen && ! largestRequest.compare_exchange_weak (seen, bytes, std::memory_order_relaxed))
        {
        }
    }
}

} // namespace

namespace vantor::test
{

bool isCountingOnThisThread() noexcept { return countingOnThisThread; }
int getHeapOperationCount() noexcept { return heapOperations.load(); }
size_t getLargestCountedRequest() noexcept { return largestRequest.load(); }
void resetLargestCountedRequest() noexcept { largestRequest.store (0); }

// noinline and the empty asm keep the call from being optimised away, so a breakpoint here is
// reached.
__attribute__ ((noinline)) void traceCountedCall (const char*) noexcept { asm volatile (""); }

void starveHeapUntilFree (unsigned long bytes) noexcept
{
    reliefBytes = bytes;
    starved = true;
}

void endHeapStarvation() noexcept { starved = false; }
bool isHeapStarved() noexcept { return starved; }

ScopedCounting::ScopedCounting() noexcept { countingOnThisThread = true; }
ScopedCounting::~ScopedCounting() { countingOnThisThread = false; }

} // namespace vantor::test

#if CORVANE_COUNTING_HOOKS

extern "C"
{
// glibc's own entry points; calling malloc from the replacement below would recurse.
void* __libc_malloc (size_t);
void __libc_free (void*);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);

void* malloc (size_t n) noexcept
{
    countRequest (n);

    if (starved)
        return nullptr;

    return __libc_malloc (n);
}

void free (void* p) noexcept
{
    if (p != nullptr)
        countHeap();

    // The size has to be read before the block is released. With reliefBytes at 4096, freeing a
    // 64-byte block leaves the thread starved.
    if (starved && p != nullptr && malloc_usable_size (p) >= reliefBytes)
        starved = false;

    __libc_free (p);
}

void* calloc (size_t n, size_t size) noexcept
{
    // A product that would wrap is recorded as the largest size_t: with 64-bit sizes, 2^63
    // elements of 4 bytes would otherwise count as 0.
    countRequest (size != 0 && n > (size_t) -1 / size ? (size_t) -1 : n * size);

    if (starved)
        return nullptr;

    return __libc_calloc (n, size);
}

void* realloc (void* p, size_t n) noexcept
{
    countRequest (n);

    if (starved)
        return nullptr;

    return __libc_realloc (p, n);
}

void* memalign (size_t alignment, size_t n) noexcept
{
    countRequest (n);

    if (starved)
        return nullptr;

    return __libc_memalign (alignment, n);
}

void* aligned_alloc (size_t alignment, size_t n) noexcept
{
    countRequest (n);

    if (starved)
        return nullptr;

    return __libc_memalign (alignment, n);
}

int posix_memalign (void** result, size_t alignment, size_t n) noexcept
{
    countRequest (n);

    if (starved)
        return 12; // ENOMEM

    if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
        return 22; // EINVAL

    *result = __libc_memalign (alignment, n);
    // Null for a request of zero bytes still counts as success.
    return *result != nullptr || n == 0 ? 0 : 12; // ENOMEM
}

} // extern "C"

#endif
