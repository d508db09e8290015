// A network that goes on another thread hands its selection updater to the
// message thread instead of waiting for it.

#include "tests/nodes/network/ProjectNodeTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"
#include "nodes/network/NetworkSelection.h"

#include <future>
#include <thread>

namespace nodalis::test
{

TEST (NetworkSelectionThreads, DestroyingANetworkOnAScriptThreadNeverWaitsForABusyMessageThread)
{
    ProjectHolder holder;

    for (const bool registeredFirst : { false, true })
    {
        SCOPED_TRACE (registeredFirst ? "updater registered" : "registration still posted");
        DspNetwork::Ptr network = new DspNetwork (&holder.owner, networkTree ("n", node ("n", "container.chain")), false);

        if (registeredFirst)
        {
            const vantor::test::Deadline deadline (5000);

            while (! network->getSelectionUpdater().isRegistered() && ! deadline.hasPassed())
                juce::MessageManager::getInstance()->runDispatchLoopUntil (2);

            ASSERT_TRUE (network->getSelectionUpdater().isRegistered()) << "waiting for the updater's registration";
        }

        // The message thread (this one) stays busy waiting for the script
        // thread: a destructor that waited for it would never return.
        std::promise<void> done;
        auto finished = done.get_future();
        std::thread script ([&]
        {
            network = nullptr;
            done.set_value();
        });

        const bool returned = finished.wait_for (std::chrono::seconds (10)) == std::future_status::ready;
        EXPECT_TRUE (returned) << "waiting for the network's destruction on the script thread";

        if (! returned)
        {
            // Let the thread finish so that the test can end.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);
        }

        script.join();

        // The handed-over updater goes when the loop runs.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
}

} // namespace nodalis::test
