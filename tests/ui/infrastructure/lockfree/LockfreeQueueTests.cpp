#include "ui/infrastructure/lockfree/LockfreeQueue.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <thread>

namespace vantor
{
namespace
{

TEST (LockfreeQueue, CapacityFollowsTheRequest)
{
    struct Case
    {
        size_t requested;
        size_t expected;
    };

    // Up to 1023: one block of the next power of two above the request, one
    // slot of which stays empty. Above: a ring of 512-slot blocks.
    for (auto c : { Case { 2, 3 }, Case { 512, 1023 }, Case { 1020, 1023 }, Case { 8192, 9198 } })
    {
        LockfreeQueue<int> q (c.requested);
        EXPECT_EQ (q.getCapacity(), c.expected) << c.requested;

        size_t pushed = 0;
        while (q.push ((int) pushed))
            ++pushed;

        EXPECT_EQ (pushed, c.expected) << c.requested;
        EXPECT_GE (pushed, c.requested);
    }
}

TEST (LockfreeQueue, PopsInPushOrderAndDrainsUntilTold)
{
    LockfreeQueue<juce::String> q (16);
    for (auto s : { "a", "b", "c", "d" })
        EXPECT_TRUE (q.push (juce::String (s)));

    juce::String first;
    ASSERT_TRUE (q.pop (first));
    EXPECT_EQ (first, "a");

    juce::StringArray seen;
    const int handed = q.callForEveryElementInQueue ([&] (const juce::String& s)
    {
        seen.add (s);
        return s != "c";
    });

    EXPECT_EQ (handed, 2);
    EXPECT_EQ (seen, juce::StringArray ({ "b", "c" }));
    EXPECT_EQ (q.size(), 1u);

    q.clear();
    EXPECT_TRUE (q.isEmpty());
}

TEST (LockfreeQueueThreads, OneProducerOneConsumerKeepOrderAndLoseNothing)
{
    LockfreeQueue<int64_t> q (512);
    constexpr int64_t count = 200000;
    std::atomic<bool> done { false };
    int64_t dropped = 0;

    // Each side waits for the other until the deadline (a lost element
    // would leave the consumer waiting, and the producer behind a full
    // queue).
    const test::Deadline deadline (20000);

    std::thread producer ([&]
    {
        for (int64_t i = 0; i < count; ++i)
        {
            while (! q.push (i))
            {
                ++dropped; // full: the consumer catches up

                if (deadline.hasPassed())
                    return;
            }
        }

        done = true;
    });

    int64_t expected = 0;
    bool inOrder = true;

    std::thread consumer ([&]
    {
        int64_t v = 0;

        while (expected < count)
        {
            if (q.pop (v))
            {
                inOrder = inOrder && v == expected;
                ++expected;
            }
            else if (deadline.hasPassed())
            {
                return;
            }
        }
    });

    producer.join();
    consumer.join();

    EXPECT_TRUE (done.load()) << "the producer waited in vain for room";
    EXPECT_TRUE (inOrder);
    EXPECT_EQ (expected, count) << "the consumer waited in vain for the elements";
}

} // namespace
} // namespace vantor
