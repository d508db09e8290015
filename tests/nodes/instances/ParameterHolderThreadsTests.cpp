#include "nodes/instances/ParameterHolder.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace nodalis;
using parameter::dynamic_base;
using parameter::dynamic_base_holder;

namespace
{
// A target that knows whether it still lives when it is called.
struct LiveTarget : public dynamic_base
{
    static constexpr uint32_t aliveMark = 0xa11e5eed;

    explicit LiveTarget (std::atomic<int>& deadCalls) : dead (deadCalls) {}
    ~LiveTarget() override { mark.store (0); }

    void call (double v) override
    {
        if (mark.load() != aliveMark)
            dead.fetch_add (1);

        dynamic_base::call (v);
    }

    std::atomic<uint32_t> mark { aliveMark };
    std::atomic<int>& dead;
};

// A target that holds the caller inside until it is released.
struct BlockingTarget : public dynamic_base
{
    void call (double) override
    {
        inside.store (true);
        vantor::test::waitFor ([this] { return released.load(); });
    }

    std::atomic<bool> inside { false }, released { false };
};
} // namespace

TEST (DynamicBaseHolderThreads, ConnectingWhileAnotherThreadCallsNeverReachesAGoneTarget)
{
    dynamic_base_holder::Ptr holder = new dynamic_base_holder();
    std::atomic<int> deadCalls { 0 };
    std::atomic<bool> callerDone { false };
    std::atomic<int> swaps { 0 };
    vantor::test::StartGate gate;

    std::thread connector ([&]
    {
        gate.arriveAndWait();
        const vantor::test::Deadline deadline (60000);

        // Chains of one live target each, connected and disconnected.
        while (! callerDone.load() && ! deadline.hasPassed())
        {
            juce::ReferenceCountedObjectPtr<parameter::dynamic_chain<0>> chain = new parameter::dynamic_chain<0>();
            chain->addTarget (new LiveTarget (deadCalls), false);
            holder->setConnection (nullptr, chain.get());
            chain = nullptr;
            holder->setConnection (nullptr, nullptr);
            swaps.fetch_add (1);
        }
    });

    std::thread caller ([&]
    {
        gate.arriveAndWait();

        for (int i = 0; i < 1000000; ++i)
            holder->call ((double) (i & 1023) / 1024.0);

        callerDone.store (true);
    });

    // The gate opens either way; both threads end by themselves (the
    // connector at its deadline), so they are joined before any check.
    const bool bothArrived = gate.openWhenArrived (2);
    caller.join();
    connector.join();

    EXPECT_TRUE (bothArrived);
    EXPECT_TRUE (callerDone.load());
    EXPECT_EQ (deadCalls.load(), 0);
    EXPECT_GT (swaps.load(), 0);
}

TEST (DynamicBaseHolderThreads, ASwapWaitsUntilNoCallIsInside)
{
    dynamic_base_holder::Ptr holder = new dynamic_base_holder();
    juce::ReferenceCountedObjectPtr<BlockingTarget> blocking = new BlockingTarget();
    blocking->released.store (true);
    holder->setConnection (nullptr, blocking.get()); // its own first call passes
    blocking->released.store (false);
    blocking->inside.store (false);

    std::thread caller ([&] { holder->call (0.5); });

    if (! vantor::test::waitFor ([&] { return blocking->inside.load(); }))
    {
        // Let the caller out and end it before failing.
        blocking->released.store (true);
        caller.join();
        FAIL() << "the call never reached the blocking target";
    }

    std::atomic<bool> swapped { false };
    std::thread connector ([&]
    {
        holder->setConnection (nullptr, nullptr);
        swapped.store (true);
    });

    EXPECT_TRUE (vantor::test::spinsWithoutPassing (connector, [&] { return swapped.load(); }));

    blocking->released.store (true);
    caller.join();
    connector.join();
    EXPECT_TRUE (swapped.load());
    EXPECT_EQ (holder->getConnectedTarget(), nullptr);
}
