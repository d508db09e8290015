#include "platform/threads/WakeSignal.h"

#if JUCE_LINUX && defined (__GLIBC__)
 #define CORVANE_SEMAPHORE_WAKE 1
 #include <cerrno>
 #include <ctime>
 #include <semaphore.h>
#else
 #define CORVANE_SEMAPHORE_WAKE 0
 #include <chrono>
 #include <condition_variable>
 #include <mutex>
#endif

namespace vantor::platform
{

#if CORVANE_SEMAPHORE_WAKE

struct WakeSignal::Impl
{
    Impl() { sem_init (&semaphore, 0, 0); }
    ~Impl() { sem_destroy (&semaphore); }

    void post() noexcept { sem_post (&semaphore); }

    void wait (int milliseconds)
    {
        timespec until {};
        clock_gettime (CLOCK_MONOTONIC, &until);
        const auto nanoseconds = (long long) until.tv_nsec + (long long) milliseconds * 1000000LL;
        until.tv_sec += (time_t) (nanoseconds / 1000000000LL);
        until.tv_nsec = (long) (nanoseconds % 1000000000LL);

        while (sem_clockwait (&semaphore, CLOCK_MONOTONIC, &until) != 0 && errno == EINTR)
        {
        }
    }

    sem_t semaphore;
};

#else

struct WakeSignal::Impl
{
    void post() noexcept
    {
        {
            const std::lock_guard<std::mutex> sl (lock);
            ++count;
        }

        condition.notify_one();
    }

    void wait (int milliseconds)
    {
        std::unique_lock<std::mutex> sl (lock);

        if (condition.wait_for (sl, std::chrono::milliseconds (milliseconds), [this] { return count > 0; }))
            --count;
    }

    std::mutex lock;
    std::condition_variable condition;
    int count = 0;
};

#endif

WakeSignal::WakeSignal() : impl (std::make_unique<Impl>()) {}
WakeSignal::~WakeSignal() = default;

void WakeSignal::wake() noexcept
{
    // The flag stays set until the sleeper has woken and looks for work
    // again: one post per sleep is enough (and the semaphore keeps a post
    // made before the sleep).
    if (! wakeRequested.exchange (true))
        impl->post();
}

void WakeSignal::sleep (int milliseconds)
{
    impl->wait (milliseconds);

    // Taking the flag back (a read-modify-write) orders everything handed
    // over by a waker that found it set before the work is looked at again.
    wakeRequested.exchange (false);
}

} // namespace vantor::platform
