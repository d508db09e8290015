// The lock-free queue when an element's release pushes into the same queue
// (a queued job that deletes a module, whose destructor posts its messages
// through the queue that held the job). Sanitizer builds guard the queue with
// a spin lock; the release must come after it is left.

#include "scripting/MultithreadedLockfreeQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

namespace vantor
{
namespace
{

using Queue = MultithreadedLockfreeQueue<std::function<void()>>;

// An element whose release pushes one plain element into the queue.
std::function<void()> pushingOnRelease (Queue& queue, std::atomic<int>& released)
{
    struct PushOnRelease
    {
        PushOnRelease (Queue& q, std::atomic<int>& r) : queue (q), released (r) {}

        ~PushOnRelease()
        {
            released.fetch_add (1);
            queue.push ([] {});
        }

        Queue& queue;
        std::atomic<int>& released;
    };

    auto payload = std::make_shared<PushOnRelease> (queue, released);
    return [payload] {};
}

// Runs f on a worker and fails the whole run when it does not return: a
// queue that locks itself never would.
void runBounded (const std::function<void()>& f)
{
    std::atomic<bool> done { false };
    std::thread worker ([&] { f(); done.store (true); });

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (20);

    while (! done.load() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    if (! done.load())
    {
        ADD_FAILURE() << "the queue did not return";
        std::_Exit (1);
    }

    worker.join();
}

TEST (MultithreadedLockfreeQueueThreads, AnElementWhoseReleasePushesDoesNotBlockTheQueue)
{
    struct Case
    {
        const char* name;
        std::function<void (Queue&)> take;
    };

    const Case cases[] = {
        { "clear", [] (Queue& q) { q.clear(); } },
        { "drain", [] (Queue& q) { q.callForEveryElementInQueue ([] (std::function<void()>& f) { f(); return QueueStatus::Continue; }); } },
        { "pop", [] (Queue& q) { std::function<void()> f; while (q.pop (f)) {} } },
    };

    for (const auto& c : cases)
    {
        Queue queue (16);
        std::atomic<int> released { 0 };

        for (int i = 0; i < 3; ++i)
            queue.push (pushingOnRelease (queue, released));

        runBounded ([&] { c.take (queue); });

        // Every element was released; what their releases pushed is still
        // queued or was taken as well, never lost to a broken queue.
        EXPECT_EQ (released.load(), 3) << c.name;

        int left = 0;
        std::function<void()> f;

        while (queue.pop (f))
            ++left;

        EXPECT_LE (left, 3) << c.name;
    }
}

} // namespace
} // namespace vantor
