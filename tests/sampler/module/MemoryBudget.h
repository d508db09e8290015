#pragma once

// Runs a part of a test in a child process of its own under a memory budget:
// what the part allocates beyond what the child holds when it starts must
// stay within the budget.
//
// A plain build limits the child's address space (RLIMIT_AS) to what it
// holds plus the budget, so an allocation past the budget fails in the child
// (and a load or voice that needs it fails, or the child ends). Under a
// sanitizer, whose shadow memory fills the address space, the child counts
// what its allocator holds instead (the sanitizer's own figure) after the
// part, and one allocation larger than the budget ends the child at once
// (the sanitizer's allocation limit, set for the child only).
//
// The child is the test executable started again as for GoogleTest's death
// tests in their "threadsafe" style: it runs the test from its start, so a
// test does before the part only what is cheap, and none of the parent's
// threads is copied. The part returns an empty text when it did its job,
// else what went wrong; the child writes that to its error output, which the
// parent's failure shows.

#include "tests/support/counting/HeapCounting.h"
#include "tests/support/TestSupport.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>

// The counting hooks are left out exactly when a sanitizer brings its
// allocator (HeapCounting.h); its runtime tells what the allocator holds
// (GCC ships no header for it).
#if ! CORVANE_COUNTING_HOOKS
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace vantor::test
{

constexpr juce::int64 oneGigabyte = (juce::int64) 1 << 30;

namespace budget_detail
{

// The child's side: sets the budget, runs the part, ends the child (exit
// code 0: the part did its job within the budget).
[[noreturn]] inline void runPart (juce::int64 budget, const std::function<juce::String()>& part)
{
    juce::String failure;

#if CORVANE_COUNTING_HOOKS
    juce::int64 pages = 0;
    std::ifstream ("/proc/self/statm") >> pages;
    rlimit limit {};

    if (pages <= 0 || getrlimit (RLIMIT_AS, &limit) != 0)
    {
        failure = "the address space in use is not known";
    }
    else
    {
        const auto wanted = (rlim_t) (pages * (juce::int64) sysconf (_SC_PAGESIZE) + budget);
        limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min (wanted, limit.rlim_max);

        if (setrlimit (RLIMIT_AS, &limit) != 0)
            failure = "the address space could not be limited";
    }
#else
    const auto before = (juce::int64) __sanitizer_get_current_allocated_bytes();
#endif

    if (failure.isEmpty())
    {
        try
        {
            failure = part();
        }
        catch (const std::exception& e)
        {
            failure = juce::String ("exception: ") + e.what();
        }
        catch (...)
        {
            failure = "an exception of another kind";
        }
    }

#if ! CORVANE_COUNTING_HOOKS
    const auto used = (juce::int64) __sanitizer_get_current_allocated_bytes() - before;

    if (failure.isEmpty() && used > budget)
        failure = "the part holds " + juce::String (used) + " bytes, more than the budget of " + juce::String (budget);
#endif

    if (failure.isNotEmpty())
        std::fprintf (stderr, "%s\n", failure.toRawUTF8());

    std::fflush (stderr);

    // The child ends here, without the JUCE shutdown of the test main: its
    // own temporary home goes first.
    testHome().deleteRecursively();
    std::_Exit (failure.isEmpty() ? 0 : 1);
}

#if ! CORVANE_COUNTING_HOOKS
// Adds the sanitizer's largest allocation to its options while it lives
// (the child reads them when it starts).
class ScopedAllocationLimit
{
public:
    explicit ScopedAllocationLimit (juce::int64 budget)
    {
        const auto* old = std::getenv (name);
        hadOld = old != nullptr;
        oldValue = hadOld ? old : "";

        const auto value = oldValue + (oldValue.isEmpty() ? "" : ":") + "max_allocation_size_mb=" + juce::String (budget >> 20);
        setenv (name, value.toRawUTF8(), 1);
    }

    ~ScopedAllocationLimit()
    {
        if (hadOld)
            setenv (name, oldValue.toRawUTF8(), 1);
        else
            unsetenv (name);
    }

private:
   #if defined(__SANITIZE_THREAD__)
    static constexpr const char* name = "TSAN_OPTIONS";
   #else
    static constexpr const char* name = "ASAN_OPTIONS";
   #endif

    bool hadOld = false;
    juce::String oldValue;
};
#endif

} // namespace budget_detail

// Runs the part in a child process under the budget and expects it to end
// having done its job (see the top of this file).
inline void expectWithinMemoryBudget (juce::int64 budget, const std::function<juce::String()>& part)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

#if ! CORVANE_COUNTING_HOOKS
    const budget_detail::ScopedAllocationLimit limit (budget);
#endif

    EXPECT_EXIT (budget_detail::runPart (budget, part), ::testing::ExitedWithCode (0), "");
}

} // namespace vantor::test
