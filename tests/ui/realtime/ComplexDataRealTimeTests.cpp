// Counted cases of the complex-data updater: a remove that waits for a
// listener's call on another thread, on a thread that counts its blocking
// lock calls, waits and sleeps (tests/support/counting/RealTimeCounting.h).

#include "tests/support/counting/RealTimeCases.h"

namespace vantor
{
namespace
{

// The remove of a listener whose call runs on another thread sleeps until
// the call ends: it takes the record's lock a few times, not once per look
// as a thread that polls does, and it returns only after the call.
TEST (ComplexDataWaitThreads, ARemoveWaitingForARunningCallSleepsUntilTheCallEnds)
{
    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own lock functions: nothing is counted";

    using EventType = ComplexDataUIUpdaterBase::EventType;

    struct Held : public ComplexDataUIUpdaterBase::EventListener
    {
        void onComplexDataEvent (EventType type, juce::var) override
        {
            if (type == EventType::ContentChange && hold)
                hold();
        }

        std::function<void()> hold;
    };

    ComplexDataUIUpdaterBase base;
    Held listener;
    base.addEventListener (&listener);

    std::atomic<bool> inCall { false }, removing { false }, callEnded { false }, returnedAfterTheCall { false };
    std::atomic<int> locks { -1 };
    juce::String failure;

    listener.hold = [&]
    {
        inCall = true;

        if (! test::sleepUntil ([&] { return removing.load(); }))
            failure = "the remover never began to remove the listener being called";

        // The remove waits meanwhile: time for a polling one to show.
        std::this_thread::sleep_for (std::chrono::milliseconds (150));
        callEnded = true;
    };

    std::thread remover ([&]
    {
        if (! test::waitFor ([&] { return inCall.load(); }))
            return;

        removing = true;
        const auto before = test::blockingLockCalls.load();

        {
            test::ScopedCounting counting;
            base.removeEventListener (&listener);
        }

        locks = test::blockingLockCalls.load() - before;
        returnedAfterTheCall = callEnded.load();
    });

    base.sendContentChangeMessage (juce::sendNotificationSync, 1);
    remover.join();

    EXPECT_EQ (failure, juce::String());
    EXPECT_TRUE (callEnded.load());
    EXPECT_TRUE (returnedAfterTheCall.load()) << "the remove returned while the listener's call ran";
    EXPECT_GE (locks.load(), 0) << "the remover never saw the call begin";
    EXPECT_LT (locks.load(), 20) << "blocking lock calls of the waiting remove";
    EXPECT_EQ (base.getNumEventListeners(), 0);
}

} // namespace
} // namespace vantor
