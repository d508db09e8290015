#include "scripting/MultithreadedLockfreeQueue.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace vantor
{
namespace
{

// An element that counts how often it is made empty and how often each
// numbered element is destroyed (a moved-from element holds no number).
struct Tracked
{
    static constexpr int maxId = 64;

    Tracked() { ++numDefaultConstructed; }
    explicit Tracked (int i) : id (i) {}

    Tracked (Tracked&& other) noexcept : id (std::exchange (other.id, -1)) {}

    Tracked& operator= (Tracked&& other) noexcept
    {
        if (this != &other)
        {
            destroyHeld();
            id = std::exchange (other.id, -1);
        }

        return *this;
    }

    ~Tracked() { destroyHeld(); }

    void destroyHeld()
    {
        if (id >= 0 && id < maxId)
            ++numDestroyed[(size_t) id];

        id = -1;
    }

    static void reset()
    {
        numDefaultConstructed = 0;

        for (auto& n : numDestroyed)
            n = 0;
    }

    int id = -1;

    static inline std::atomic<int> numDefaultConstructed { 0 };
    static inline std::array<std::atomic<int>, maxId> numDestroyed {};
};

std::vector<int> popAll (MultithreadedLockfreeQueue<Tracked>& queue)
{
    std::vector<int> ids;
    Tracked t;

    while (queue.pop (t))
        ids.push_back (t.id);

    return ids;
}

} // namespace

// A queue that never received anything returns from a drain before it asks
// the queue underneath for an element (no element is even made for it).
TEST (MultithreadedLockfreeQueue, ANeverPushedQueueDrainsWithoutDequeuing)
{
    Tracked::reset();
    MultithreadedLockfreeQueue<Tracked> queue (16);
    int calls = 0;

    EXPECT_EQ (queue.callForEveryElementInQueue ([&] (Tracked&) { ++calls; return QueueStatus::Continue; }), 0);
    EXPECT_EQ (calls, 0);
    EXPECT_EQ (Tracked::numDefaultConstructed.load(), 0);
    EXPECT_FALSE (queue.hasEverHadElements());

    // The latch stays set once something was pushed, also when the queue is
    // empty again.
    queue.push (Tracked (1));
    queue.clear();
    EXPECT_TRUE (queue.hasEverHadElements());
}

// What the element function answers decides how the drain goes on.
TEST (MultithreadedLockfreeQueue, TheElementFunctionEndsTheDrainInTwoWays)
{
    struct Case
    {
        const char* name;
        int answerAt;               // the element (from 1) that gets the answer
        QueueStatus answer;
        int expectedCalls;
        std::vector<int> remaining; // in the order they come out afterwards
    };

    const Case cases[] = {
        { "DiscardRest on the first", 1, QueueStatus::DiscardRest, 1, {} },
        { "Stop on the second", 2, QueueStatus::Stop, 2, { 3, 4, 5 } },
        { "Continue throughout", 0, QueueStatus::Continue, 5, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Tracked::reset();

        {
            MultithreadedLockfreeQueue<Tracked> queue (8);

            for (int i = 1; i <= 5; ++i)
                queue.push (Tracked (i));

            int calls = 0;
            const auto handed = queue.callForEveryElementInQueue ([&] (Tracked&)
            {
                ++calls;
                return calls == c.answerAt ? c.answer : QueueStatus::Continue;
            });

            EXPECT_EQ (calls, c.expectedCalls);
            EXPECT_EQ (handed, c.expectedCalls);
            EXPECT_EQ (popAll (queue), c.remaining);
        }

        // Handed on, discarded or left: every element went exactly once.
        for (int i = 1; i <= 5; ++i)
            EXPECT_EQ (Tracked::numDestroyed[(size_t) i].load(), 1) << i;
    }
}

// A queue destroyed with elements in it destroys each of them once.
TEST (MultithreadedLockfreeQueue, DestroyingAQueueDestroysItsElementsOnce)
{
    Tracked::reset();

    {
        MultithreadedLockfreeQueue<Tracked> queue (4);

        // More than the reserved room, so the queue grew on its own.
        for (int i = 0; i < 40; ++i)
            queue.push (Tracked (i));

        Tracked first;
        ASSERT_TRUE (queue.pop (first));
        EXPECT_EQ (first.id, 0);
    }

    for (int i = 0; i < 40; ++i)
        EXPECT_EQ (Tracked::numDestroyed[(size_t) i].load(), 1) << i;
}

// Two threads push while a third drains: each pusher's elements come out in
// the order it pushed them, and none is lost.
TEST (MultithreadedLockfreeQueueThreads, TwoProducersKeepTheirOwnOrder)
{
    constexpr int numPerProducer = 20000;
    MultithreadedLockfreeQueue<int> queue (64);
    std::atomic<int> producersDone { 0 };

    auto producer = [&] (int base)
    {
        for (int i = 0; i < numPerProducer; ++i)
            queue.push (base + i);

        ++producersDone;
    };

    std::array<int, 2> last { -1, -1 };
    std::array<int, 2> count { 0, 0 };
    bool inOrder = true;

    std::thread a (producer, 0);
    std::thread b (producer, 1000000);

    auto drain = [&]
    {
        queue.callForEveryElementInQueue ([&] (int& v)
        {
            const auto p = v >= 1000000 ? 1 : 0;
            const auto n = v - p * 1000000;
            inOrder = inOrder && n == last[(size_t) p] + 1;
            last[(size_t) p] = n;
            ++count[(size_t) p];
            return QueueStatus::Continue;
        });
    };

    while (producersDone.load() < 2)
        drain();

    a.join();
    b.join();
    drain();

    EXPECT_TRUE (inOrder);
    EXPECT_EQ (count[0], numPerProducer);
    EXPECT_EQ (count[1], numPerProducer);
}

} // namespace vantor
