#include "ui/infrastructure/lockfree/FixedMultiProducerQueue.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace vantor
{
namespace
{

TEST (FixedMultiProducerQueue, AFixedRingInPushOrderThatReleasesWhatItHandsOut)
{
    for (auto [requested, capacity] : { std::pair<size_t, size_t> { 0, 2 }, { 1, 2 }, { 2, 2 }, { 5, 8 }, { 8, 8 }, { 8193, 16384 } })
        EXPECT_EQ (FixedMultiProducerQueue<int> (requested).getCapacity(), capacity) << requested;

    // The smallest ring never takes a push into a cell that is still full.
    {
        FixedMultiProducerQueue<int> smallest (1);
        int out = 0;

        EXPECT_TRUE (smallest.push (1));
        EXPECT_TRUE (smallest.push (2));
        EXPECT_FALSE (smallest.push (3));

        for (int expected : { 1, 2 })
        {
            ASSERT_TRUE (smallest.pop (out));
            EXPECT_EQ (out, expected);
        }

        EXPECT_FALSE (smallest.pop (out));
    }

    FixedMultiProducerQueue<std::shared_ptr<int>> q (4);
    auto element = std::make_shared<int> (0);

    // Full after four: the fifth push changes nothing.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (q.push (std::make_shared<int> (i)));

    EXPECT_FALSE (q.push (element));
    EXPECT_EQ (q.sizeApprox(), 4u);
    EXPECT_EQ (element.use_count(), 1);

    // Around the ring twice, oldest first.
    std::shared_ptr<int> out;

    for (int i = 0; i < 8; ++i)
    {
        ASSERT_TRUE (q.pop (out));
        EXPECT_EQ (*out, i);
        EXPECT_TRUE (q.push (std::make_shared<int> (i + 4)));
    }

    // A popped cell keeps nothing alive.
    while (q.pop (out))
        ;

    EXPECT_TRUE (q.push (element));
    ASSERT_TRUE (q.pop (out));
    out = nullptr;
    EXPECT_EQ (element.use_count(), 1);
    EXPECT_FALSE (q.pop (out));
    EXPECT_EQ (q.sizeApprox(), 0u);
}

// Counts the elements alive (made, copied or moved into being, not yet
// destroyed).
struct CountedElement
{
    CountedElement() noexcept { ++alive; }
    CountedElement (const CountedElement& other) noexcept : value (other.value) { ++alive; }
    CountedElement& operator= (const CountedElement&) noexcept = default;
    ~CountedElement() { --alive; }

    int value = 0;
    static inline int alive = 0;
};

// A cell's element is made by the first push into it and lives until the
// ring goes: a new ring makes none, a ring used partly holds only the cells
// it reached, every one is destroyed with the ring, and the values come out
// as they went in around the ring and after.
TEST (FixedMultiProducerQueue, ACellsElementIsMadeByItsFirstPushAndGoesWithTheRing)
{
    struct Case
    {
        const char* name;
        int pushes; // pushed, then popped, in rounds of at most the capacity
        int expectedCellsMade;
    };

    for (const auto& c : { Case { "never used", 0, 0 },
                           Case { "three cells reached", 3, 3 },
                           Case { "filled once", 8, 8 },
                           Case { "around the ring twice and more", 21, 8 } })
    {
        SCOPED_TRACE (c.name);
        CountedElement::alive = 0;

        {
            FixedMultiProducerQueue<CountedElement> q (8);
            EXPECT_EQ (CountedElement::alive, 0) << "no element made with the ring";

            CountedElement in, out;
            int nextIn = 0, nextOut = 0;

            while (nextIn < c.pushes)
            {
                for (int i = 0; i < 8 && nextIn < c.pushes; ++i)
                {
                    in.value = ++nextIn;
                    ASSERT_TRUE (q.push (in));
                }

                while (q.pop (out))
                    EXPECT_EQ (out.value, ++nextOut);
            }

            EXPECT_EQ (nextOut, c.pushes);
            EXPECT_EQ (CountedElement::alive, 2 + c.expectedCellsMade) << "the cells reached and the test's two";
        }

        EXPECT_EQ (CountedElement::alive, 0) << "every element destroyed with the ring";
    }

    // A ring destroyed while full destroys what it holds.
    CountedElement::alive = 0;

    {
        FixedMultiProducerQueue<std::shared_ptr<int>> q (4);
        auto kept = std::make_shared<int> (7);

        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE (q.push (kept));

        EXPECT_EQ (kept.use_count(), 5);
        auto* ring = new FixedMultiProducerQueue<std::shared_ptr<int>> (16);
        EXPECT_TRUE (ring->push (kept));
        EXPECT_EQ (kept.use_count(), 6);
        delete ring;
        EXPECT_EQ (kept.use_count(), 5) << "the ring's element released when it went";
    }
}

// Producers that never registered push into a small ring while one consumer
// pops: nothing is lost or doubled and each producer's elements keep their
// order.
TEST (FixedMultiProducerQueueThreads, ManyProducersOneConsumer)
{
    constexpr int numProducers = 4, perProducer = 50000;
    FixedMultiProducerQueue<int> q (64);
    test::StartGate gate;
    const test::Deadline deadline (20000);
    std::vector<std::thread> producers;

    // A thread that finds the ring full (or empty) tries again at once and
    // yields only after every 64th miss: on a busy machine a yield hands the
    // processor to every other runnable thread, and with one per miss the
    // 200,000 elements through 64 slots took up to 20 s.
    const auto missed = [] (int& misses)
    {
        if (++misses % 64 == 0)
            std::this_thread::yield();
    };

    // A full ring waits for the consumer (until the deadline: a lost
    // element leaves the consumer waiting, and it stops then too).
    for (int p = 0; p < numProducers; ++p)
        producers.emplace_back ([&, p]
        {
            gate.arriveAndWait();
            int misses = 0;

            for (int i = 0; i < perProducer; ++i)
                while (! q.push (p * perProducer + i))
                {
                    if (deadline.hasPassed())
                        return;

                    missed (misses);
                }
        });

    EXPECT_TRUE (gate.openWhenArrived (numProducers));

    std::vector<int> next (numProducers, 0);
    int received = 0, value = 0, misses = 0;
    bool inOrder = true;

    while (received < numProducers * perProducer)
    {
        if (! q.pop (value))
        {
            if (deadline.hasPassed())
                break;

            missed (misses);
            continue;
        }

        const auto p = value / perProducer;
        inOrder = inOrder && value % perProducer == next[(size_t) p];
        ++next[(size_t) p];
        ++received;
    }

    for (auto& t : producers)
        t.join();

    ASSERT_EQ (received, numProducers * perProducer) << "the consumer waited in vain for the producers' elements";
    EXPECT_TRUE (inOrder);
    EXPECT_EQ (next, std::vector<int> (numProducers, perProducer));
    EXPECT_FALSE (q.pop (value));
}

} // namespace
// Threads that push and, when the ring is full, pop the oldest element to
// make room (a bounded log that keeps the newest), while another thread pops
// as well: every element is handed out at most once, none is invented, and
// what the ring keeps at the end are elements that nobody took.
TEST (FixedMultiProducerQueueThreads, SeveralThreadsPopWhilePushing)
{
    constexpr int numWriters = 4, perWriter = 40000;
    FixedMultiProducerQueue<int> q (32);
    test::StartGate gate;
    std::vector<std::vector<int>> taken (numWriters + 1);
    std::atomic<bool> writing { true };
    std::vector<std::thread> threads;

    for (int w = 0; w < numWriters; ++w)
        threads.emplace_back ([&, w]
        {
            gate.arriveAndWait();

            for (int i = 0; i < perWriter; ++i)
            {
                while (! q.push (w * perWriter + i))
                {
                    int oldest = 0;

                    if (q.pop (oldest))
                        taken[(size_t) w].push_back (oldest);
                }
            }
        });

    threads.emplace_back ([&]
    {
        gate.arriveAndWait();
        int value = 0;

        while (writing.load())
            if (q.pop (value))
                taken[numWriters].push_back (value);
    });

    ASSERT_TRUE (gate.openWhenArrived (numWriters + 1));

    for (int w = 0; w < numWriters; ++w)
        threads[(size_t) w].join();

    writing = false;
    threads.back().join();

    std::vector<int> seen (numWriters * perWriter, 0);
    int value = 0;

    while (q.pop (value))
        taken[0].push_back (value);

    for (const auto& list : taken)
        for (auto v : list)
        {
            ASSERT_TRUE (v >= 0 && v < numWriters * perWriter) << v;
            ++seen[(size_t) v];
        }

    // Every element pushed was handed out exactly once (the writers only
    // return after their push succeeded, so nothing stays behind).
    EXPECT_EQ (std::count (seen.begin(), seen.end(), 1), (long) seen.size());
    EXPECT_EQ (q.sizeApprox(), 0u);
}

} // namespace vantor
