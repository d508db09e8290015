// A node's comment box while its network is deleted on another thread (a
// network a script built goes on the script thread): the deletion waits for
// a comment delivery that runs on the message thread at that moment, and a
// delivery posted before the deletion does nothing afterwards.

#include "tests/nodes/containers/ContainerTestSupport.h"
#include "nodes/editor/NodeHelpManager.h"

#include <atomic>
#include <thread>

namespace nodalis::test
{
namespace
{

struct CallingListener : public HelpManager::Listener
{
    void helpChanged (float, float) override
    {
        if (auto f = std::exchange (onSize, nullptr))
            f();
    }

    void repaintHelp() override {}

    std::function<void()> onSize;
};

// Waits (sleeping) until the flag is set or the deadline passes.
bool waitFor (const std::atomic<bool>& flag, int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (! flag.load() && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (1);

    return flag.load();
}

} // namespace

TEST (NodeHelpManagerThreads, ADeletionWaitsForTheDeliveryThatRuns)
{
    auto net = std::make_unique<ContainerNetwork> (node ("root", "container.chain", { node ("a", "test.node") }));
    auto& help = (*net)["a"]->getHelpManager();

    std::atomic<bool> started { false }, deleted { false };
    bool sawStart = false, deletedDuringDelivery = true;
    std::thread deleter;

    // Inside the delivery (the comment's rebuild tells its listeners), the
    // other thread deletes the network; the delivery goes on for 300 ms
    // after that began.
    CallingListener listener;
    listener.onSize = [&]
    {
        deleter = std::thread ([&]
        {
            started = true;
            net = nullptr;
            deleted = true;
        });

        sawStart = waitFor (started, 10000);
        waitFor (deleted, 300);
        deletedDuringDelivery = deleted.load();
    };

    help.addHelpListener (&listener);
    (*net)["a"]->getValueTree().setProperty (ids::Comment, "A comment\nwith *markdown*", nullptr);

    const auto finished = vantor::test::pumpUntil ([&] { return deleted.load(); });

    if (deleter.joinable())
        deleter.join();

    ASSERT_TRUE (sawStart) << "the deleting thread starting";
    ASSERT_TRUE (finished) << "the network's deletion on the other thread";
    EXPECT_FALSE (deletedDuringDelivery) << "the node went while its comment was being delivered";
}

TEST (NodeHelpManagerThreads, ADeliveryPostedBeforeTheDeletionDoesNothing)
{
    for (int round = 0; round < 20; ++round)
    {
        auto net = std::make_unique<ContainerNetwork> (node ("root", "container.chain", { node ("a", "test.node") }));
        auto tree = (*net)["a"]->getValueTree();
        std::atomic<bool> deleted { false };

        // Changes made and the network deleted on another thread, the
        // message thread busy meanwhile: the posted deliveries come after.
        std::thread other ([&]
        {
            tree.setProperty (ids::Comment, "Comment " + juce::String (round), nullptr);
            tree.setProperty (ids::NodeColour, "0xFF00FF00", nullptr);
            net = nullptr;
            deleted = true;
        });

        const auto finished = vantor::test::pumpUntil ([&] { return deleted.load(); });
        other.join();
        ASSERT_TRUE (finished) << "the other thread's edits and deletion";

        // The late deliveries run on the deleted help manager's guard only.
        vantor::test::pumpFor (5);
    }
}

} // namespace nodalis::test
