#include "tests/nodes/network/NetworkTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <thread>

using namespace nodalis;
using namespace nodalis::test;

namespace
{
// A per-voice setter: it records whether each call reached every voice.
struct PerVoiceSetter
{
    static void set (void* o, double v)
    {
        auto* s = static_cast<PerVoiceSetter*> (o);

        if (s->data.getVoiceIndexForData() != -1)
            s->notAllVoices.fetch_add (1);

        for (auto& voice : s->data)
            voice.store ((float) v, std::memory_order_relaxed);

        s->calls.fetch_add (1);
    }

    PerVoiceData<std::atomic<float>, 4> data;
    std::atomic<int> notAllVoices { 0 }, calls { 0 };
};
} // namespace

TEST (NodeParameterThreads, ValuesSetOnTwoThreadsAtOnceLeaveTheVoiceHandlerAlone)
{
    TestNetwork net (TestNetwork::withNodes ({ node ("n", "test.node") }), true);
    auto& handler = net->getVoiceHandler();
    ASSERT_EQ (handler.enabled, 1);
    handler.voiceIndex.store (2); // a voice being rendered meanwhile

    PerVoiceSetter setter;
    setter.data.bind (&handler);
    auto* p = net["n"]->getParameterFromIndex (0);
    p->setDynamicParameter (new parameter::dynamic_base ({ &setter, &PerVoiceSetter::set }));
    setter.calls.store (0); // the callback's first call, as it was installed
    setter.notAllVoices.store (0);

    constexpr int numCalls = 100000;
    std::atomic<int> running { 2 };
    std::atomic<int> observerMisses { 0 };
    vantor::test::StartGate gate;

    auto setValues = [&] (double offset)
    {
        gate.arriveAndWait();

        for (int i = 0; i < numCalls; ++i)
            p->setValueAsync (offset + (i & 255) / 1024.0);

        // Outside the calls this thread renders single voices again.
        if (handler.isAllVoicesThread() || setter.data.getVoiceIndexForData() != 2)
            observerMisses.fetch_add (1);

        running.fetch_sub (1);
    };

    std::thread first (setValues, 0.0), second (setValues, 0.5);

    // A rendering thread meanwhile: it keeps seeing its own voice.
    std::thread renderer ([&]
    {
        gate.arriveAndWait();
        const vantor::test::Deadline deadline (60000);

        while (running.load() > 0 && ! deadline.hasPassed())
            if (setter.data.getVoiceIndexForData() != 2)
                observerMisses.fetch_add (1);
    });

    ASSERT_TRUE (gate.openWhenArrived (3));
    first.join();
    second.join();
    renderer.join();

    EXPECT_EQ (setter.calls.load(), 2 * numCalls);
    EXPECT_EQ (setter.notAllVoices.load(), 0);
    EXPECT_EQ (observerMisses.load(), 0);
    EXPECT_EQ (handler.threadId.load(), 0);
    EXPECT_EQ (handler.voiceIndex.load(), 2);
    EXPECT_FALSE (handler.isAllVoicesThread());
    EXPECT_EQ (VoiceHandler::getAllVoicesDepth(), 0);
}

// A prepared network hands every parameter's value to its callback while it
// prepares again (under the write side of its lock, on the thread that
// prepares); a new callback installed meanwhile on another thread waits for
// that lock, so the preparation never calls a callback that is being
// replaced (and released).
TEST (NodeParameterThreads, ANewCallbackWaitsForAPreparationOnAnotherThread)
{
    TestNetwork net (TestNetwork::withNodes ({ node ("n", "test.node") }));
    net->setNumChannels (2);
    net->prepareToPlay (44100.0, 512.0);
    ASSERT_TRUE (net->isInitialised());

    auto* p = net["n"]->getParameterFromIndex (0);

    struct Counter
    {
        static void set (void* o, double) { static_cast<Counter*> (o)->calls.fetch_add (1); }
        std::atomic<int> calls { 0 };
    } counter;

    constexpr int numRounds = 2000;
    std::atomic<bool> done { false };
    vantor::test::StartGate gate;

    std::thread preparer ([&]
    {
        gate.arriveAndWait();
        const vantor::test::Deadline deadline (60000);

        while (! done.load() && ! deadline.hasPassed())
            net->prepareToPlay (44100.0, 512.0);
    });

    ASSERT_TRUE (gate.openWhenArrived (1));

    for (int i = 0; i < numRounds; ++i)
        p->setDynamicParameter (new parameter::dynamic_base ({ &counter, &Counter::set }));

    done = true;
    preparer.join();

    // Every installed callback received the stored value.
    EXPECT_GE (counter.calls.load(), numRounds);
}
