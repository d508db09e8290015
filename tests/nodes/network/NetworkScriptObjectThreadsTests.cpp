// A network cleared on a thread other than the message thread: the wait for
// the message manager's lock, under which unused nodes are freed, gives up
// when the thread is asked to stop. (The script thread clears a network while
// a host deletes the plug-in on a thread that keeps the message thread busy:
// the deletion waits for the script thread, which waited for the lock for
// good.)

#include "tests/nodes/containers/ContainerTestSupport.h"

namespace nodalis::test
{

TEST (NetworkScriptObjectThreads, ClearingOnAThreadAskedToStopGivesUpItsWaitForTheMessageThread)
{
    ContainerNetwork net (node ("root", "container.chain", { gainNode ("g", 1.0) }));
    net->clear (true, false);
    ASSERT_NE (net["g"], nullptr) << "an unused node left for the second mode";

    struct Clearing : public juce::Thread
    {
        explicit Clearing (DspNetwork& n) : juce::Thread ("clearing"), network (n) {}

        void run() override
        {
            started.signal();
            network.clear (false, true);
        }

        DspNetwork& network;
        juce::WaitableEvent started;
    };

    // This thread is the message thread and dispatches nothing meanwhile, as
    // while it deletes the plug-in: the lock cannot be had.
    Clearing clearing (*net.network);
    clearing.startThread();
    ASSERT_TRUE (clearing.started.wait (5000)) << "the clearing thread to start";
    juce::Thread::sleep (20); // most likely in its wait by now (either way it must give up)

    clearing.signalThreadShouldExit();
    const auto gaveUp = clearing.waitForThreadToExit (5000);

    // A thread that kept waiting gets its lock now, so that the test ends.
    if (! gaveUp)
        vantor::test::pumpUntil ([&] { return ! clearing.isThreadRunning(); }, 10000);

    ASSERT_TRUE (gaveUp) << "the clearing thread to give up its wait for the message manager's lock";
    EXPECT_NE (net["g"], nullptr) << "without the lock no node is freed";

    // On the message thread the lock is had at once.
    net->clear (false, true);
    EXPECT_EQ (net["g"], nullptr);
}

} // namespace nodalis::test
