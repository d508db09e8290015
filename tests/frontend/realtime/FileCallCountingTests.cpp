// The file-call hooks themselves: each kind of call they replace is counted
// on a counting thread (the real-time cases only ever check for none, which
// hooks that count nothing would pass too), and nothing outside counting.

#include "tests/frontend/realtime/FileCallCounting.h"
#include "tests/support/counting/HeapCounting.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantor::test
{
namespace
{

TEST (FileCallCounting, EachReplacedCallIsCountedWhileTheThreadCounts)
{
    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation functions: nothing is counted";

    const auto calls = [] (auto&& call)
    {
        const auto before = getFileCallCount();
        {
            ScopedCounting counting;
            call();
        }
        return getFileCallCount() - before;
    };

    struct stat info {};
    EXPECT_GE (calls ([&] { ::stat ("/", &info); }), 1) << "stat";
    EXPECT_GE (calls ([&] { ::access ("/", F_OK); }), 1) << "access";
    EXPECT_GE (calls ([&] { if (const auto fd = ::open ("/dev/null", O_RDONLY); fd >= 0) ::close (fd); }), 1) << "open";
    EXPECT_GE (calls ([&] { if (auto* f = std::fopen ("/dev/null", "r")) std::fclose (f); }), 1) << "fopen";
    EXPECT_GE (calls ([&] { if (auto* d = ::opendir ("/")) ::closedir (d); }), 1) << "opendir";

    // Outside counting nothing is.
    const auto before = getFileCallCount();
    ::stat ("/", &info);
    EXPECT_EQ (getFileCallCount(), before);
}

} // namespace
} // namespace vantor::test
