#pragma once

// A stand-in for a full disk: a file-size limit of this process
// (RLIMIT_FSIZE) for the length of one call. A write past the limit fails
// with EFBIG; SIGXFSZ, which would end the process, is ignored meanwhile.
// The limit is back to what it was when the call returns.
// Threads: the test's own thread, while no other thread writes files.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

namespace vantor::test
{

template <typename Function>
auto withFileSizeLimit (rlim_t maxBytes, Function&& call)
{
    rlimit before {};
    EXPECT_EQ (getrlimit (RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);

    struct Restore
    {
        rlimit limit;
        void (*handler) (int);
        ~Restore()
        {
            setrlimit (RLIMIT_FSIZE, &limit);
            std::signal (SIGXFSZ, handler);
        }
    } restore { before, oldHandler };

    rlimit limited = before;
    limited.rlim_cur = maxBytes;
    EXPECT_EQ (setrlimit (RLIMIT_FSIZE, &limited), 0);
    return call();
}

} // namespace vantor::test
