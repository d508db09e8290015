// The routing nodes while a thread renders: a send deleted under its
// receives, global nodes reconnected between networks, local cable names
// changed while values cross the wire. The rendering thread checks what it
// hears. Then values set on a second thread while a first one is inside a
// cable (a held output), and a matrix prepared off the message thread
// (beside a thread that holds the script lock, and deleted on another
// while the message thread stores it).
// Every wait has a deadline.

#include "tests/nodes/routing/RoutingNodeTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"
#include "scripting/objects/data/ValueTreeConverters.h"
#include "frontend/threads/LockHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace nodalis::test
{

using vantor::test::Deadline;
using vantor::test::waitFor;

namespace
{
// Renders the networks in turn on a thread of its own until stopped.
struct RenderThread
{
    template <typename F>
    explicit RenderThread (F&& perBlock)
        : thread ([this, f = std::forward<F> (perBlock)]() mutable
        {
            const Deadline deadline (60000);

            while (! stop.load() && ! deadline.hasPassed())
            {
                f();
                blocks.fetch_add (1);
            }
        })
    {
    }

    ~RenderThread() { finish(); }

    void finish()
    {
        stop = true;

        if (thread.joinable())
            thread.join();
    }

    // Waits until n more blocks were rendered.
    bool waitForBlocks (int n)
    {
        const auto target = blocks.load() + n;
        return waitFor ([&] { return blocks.load() >= target; }, 20000);
    }

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};

// An output target that holds the first value arriving after it is armed:
// the thread that sends it stays inside its call until released.
struct HeldTarget
{
    static void arrive (void* o, double) { static_cast<HeldTarget*> (o)->hold(); }

    void hold()
    {
        if (! armed.exchange (false))
            return;

        inside = true;
        releasedInTime = waitFor ([this] { return released.load(); }, 20000);
    }

    // Runs change on this thread; once a value of it is held here, set runs
    // on a second thread, then the hold ends. True when set ran so.
    template <typename Change, typename Set>
    bool setWhileHeld (Change&& change, Set&& set)
    {
        armed = true;
        std::atomic<bool> setterSaw { false };

        std::thread setter ([&]
        {
            if (waitFor ([&] { return inside.load(); }, 20000))
            {
                setterSaw = true;
                set();
            }

            released = true;
        });

        change();
        setter.join();
        return setterSaw.load();
    }

    std::atomic<bool> armed { false }, inside { false }, released { false }, releasedInTime { false };
    const parameter::dynamic_base::Ptr target { new parameter::dynamic_base (ParameterData::Callback (this, &HeldTarget::arrive)) };
};
} // namespace

TEST (RoutingNodesThreads, ReceivesOfASendDeletedWhileRenderingReadSilence)
{
    for (int round = 0; round < 4; ++round)
    {
        RoutingNetwork net ({ routingNode ("tx", "send", { { "Connection", "rx" } }), routingNode ("rx", "receive") });
        net->runDeferredInitFunctions();
        net.setValue ("rx", "Feedback", 1.0);
        ASSERT_TRUE (net.object<routing::receive<cable::dynamic>> ("rx").isConnected());

        std::atomic<bool> deleted { false };
        std::atomic<int> wrongAfterDeletion { 0 };

        RenderThread audio ([&]
        {
            const bool wasDeleted = deleted.load();
            auto b = net.block (0.25f);
            net.process (b);

            // Once the send is gone the receive adds nothing (a block the
            // network skips while the edit runs passes unchanged too).
            if (wasDeleted && b.getSample (0, 0) != 0.25f)
                wrongAfterDeletion.fetch_add (1);
        });

        ASSERT_TRUE (audio.waitForBlocks (50)) << "the rendering thread rendered no blocks";

        auto tree = net["tx"]->getValueTree();
        tree.getParent().removeChild (tree, nullptr);
        net->deleteIfUnused ("tx");
        ASSERT_EQ (net["tx"], nullptr);
        deleted = true;

        ASSERT_TRUE (audio.waitForBlocks (50)) << "the rendering thread stopped after the deletion";
        audio.finish();

        EXPECT_EQ (wrongAfterDeletion.load(), 0);
        EXPECT_FALSE (net.object<routing::receive<cable::dynamic>> ("rx").isConnected());
    }
}

TEST (RoutingNodesThreads, GlobalNodesReconnectWhileTwoNetworksRender)
{
    vantor::test::TestMainController mc;
    RoutingNetwork a ({ routingNode ("tx", "global_send", { { "Connection", "bus" } }) }, { false, 2, 44100.0, 64, &mc, "a" });
    RoutingNetwork b ({ routingNode ("rx", "global_receive", { { "Connection", "bus" } }) }, { false, 2, 44100.0, 64, &mc, "b" });
    a.setValue ("tx", "Value", 0.5);

    std::atomic<int> unexpected { 0 };

    RenderThread audio ([&]
    {
        auto sent = a.block (1.0f);
        a.process (sent);
        auto received = b.block (1.0f);
        b.process (received);

        // Either nothing or the scaled send arrives, never anything else.
        const auto v = received.getSample (0, 17);

        if (v != 1.0f && v != 1.5f)
            unexpected.fetch_add (1);
    });

    const juce::String names[] = { "bus", "", "other", "bus" };

    for (int i = 0; i < 200; ++i)
    {
        b.setProperty ("rx", "Connection", names[i % 4]);

        if (i % 7 == 0)
            a.setProperty ("tx", "Connection", names[(i / 7) % 4]);
    }

    a.setProperty ("tx", "Connection", "bus");
    b.setProperty ("rx", "Connection", "bus");
    ASSERT_TRUE (audio.waitForBlocks (20)) << "the rendering thread rendered no blocks";
    audio.finish();

    EXPECT_EQ (unexpected.load(), 0);

    auto received = b.block (1.0f);
    auto sent = a.block (1.0f);
    a.process (sent);
    b.process (received);
    EXPECT_EQ (received.getSample (0, 0), 1.5f);
}

TEST (RoutingNodesThreads, LocalCableValuesCrossWhileNamesChange)
{
    RoutingNetwork net ({ routingNode ("a", "local_cable", { { "LocalId", "w" } }),
                          routingNode ("b", "local_cable", { { "LocalId", "w" } }),
                          routingNode ("c", "local_cable", { { "LocalId", "x" } }) });
    auto* source = net["a"]->getParameterFromIndex (0);
    std::atomic<int> step { 0 };

    RenderThread audio ([&]
    {
        const auto n = step.fetch_add (1);
        source->setValueAsync ((double) (n % 100) / 100.0);
    });

    const juce::String names[] = { "x", "w", "", "y", "w" };

    for (int i = 0; i < 300; ++i)
        net.setProperty (i % 2 == 0 ? "b" : "c", "LocalId", names[i % 5]);

    net.setProperty ("b", "LocalId", "w");
    ASSERT_TRUE (audio.waitForBlocks (20)) << "the setting thread set no values";
    audio.finish();

    // Settled: a value set now reaches b.
    source->setValueAsync (0.5);
    EXPECT_EQ (net["b"]->getParameterFromIndex (0)->getValue(), 0.5);
}

TEST (RoutingNodesThreads, ALocalCableSetOnASecondThreadWhileTheFirstIsInsideForwardsBoth)
{
    RoutingNetwork net ({ routingNode ("a", "local_cable", { { "LocalId", "w" } }),
                          routingNode ("b", "local_cable", { { "LocalId", "w" } }) });
    auto& a = net.object<routing::local_cable> ("a");
    HeldTarget held;
    a.getParameter().setConnection (net["a"], held.target);
    held.armed = true;

    // The first thread's value has crossed the wire and is held in a's output.
    std::thread first ([&] { a.setValue (0.25); });
    const auto entered = waitFor ([&] { return held.inside.load(); }, 20000);

    if (entered)
        a.setValue (0.75);

    held.released = true;
    first.join();

    ASSERT_TRUE (entered) << "the first thread's value never reached the cable's output";
    EXPECT_TRUE (held.releasedInTime.load()) << "the first thread waited in the output until its deadline";
    EXPECT_EQ (net["b"]->getParameterFromIndex (0)->getValue(), 0.75);
    EXPECT_EQ (net->getLocalCableManager().getValue ("w"), 0.75);
}

TEST (RoutingNodesThreads, ALocalCableSetWhileItsWireIsRelinkedKeepsTheNewerValue)
{
    RoutingNetwork net ({ routingNode ("a", "local_cable", { { "LocalId", "w" } }),
                          routingNode ("b", "local_cable", { { "LocalId", "w" } }),
                          routingNode ("c", "local_cable", { { "LocalId", "x" } }) });
    auto* source = net["a"]->getParameterFromIndex (0);
    source->setValueAsync (0.25);

    // c joining "w" relinks the wire and hands its value round; the first
    // cable reached holds the relink in b's output while a second thread
    // sets a newer value on a.
    HeldTarget held;
    net.object<routing::local_cable> ("b").getParameter().setConnection (net["b"], held.target);

    const auto setterSaw = held.setWhileHeld ([&] { net.setProperty ("c", "LocalId", "w"); },
                                              [&] { source->setValueAsync (0.75); });

    ASSERT_TRUE (setterSaw) << "the relink never reached b's output";
    EXPECT_TRUE (held.releasedInTime.load()) << "the relink waited in b's output until its deadline";
    EXPECT_EQ (net->getLocalCableManager().getValue ("w"), 0.75);

    for (auto id : { "a", "b", "c" })
        EXPECT_EQ (net[id]->getParameterFromIndex (0)->getValue(), 0.75) << id;
}

TEST (RoutingNodesThreads, ACableNodeValueSetWhileItsConnectionChangesReachesTheCable)
{
    RoutingNetwork net ({ routingNode ("g", "global_cable"), routingNode ("other", "global_cable", { { "Connection", "bus" } }) });
    net.setValue ("other", "Value", 0.3);
    auto* g = net.as<routing::GlobalCableNode> ("g");
    auto* other = net.as<routing::GlobalCableNode> ("other");
    ASSERT_NE (g, nullptr);
    ASSERT_NE (other, nullptr);

    // Joining "bus" sends the cable's value out of g's output, where the
    // change is held while another thread sets g's "Value".
    HeldTarget held;
    g->getModulationOutput()->setConnection (g, held.target);

    const auto setterSaw = held.setWhileHeld ([&] { net.setProperty ("g", "Connection", "bus"); },
                                              [&] { g->setValue (0.8); });

    ASSERT_TRUE (setterSaw) << "the connection change never reached g's output";
    EXPECT_TRUE (held.releasedInTime.load()) << "the connection change waited in the output until its deadline";
    ASSERT_NE (g->getCurrentCable(), nullptr);
    EXPECT_EQ (g->getCurrentCable()->getValue(), 0.8);
    EXPECT_EQ (other->getModulationOutput()->getDisplayValue(), 0.8);
}

namespace
{
// Counts the changes of a node's "EmbeddedData" property, those made off
// the message thread and (given a controller) those made by a thread that
// did not hold its script lock.
struct EmbeddedDataWrites : public juce::ValueTree::Listener
{
    explicit EmbeddedDataWrites (juce::ValueTree t, vantor::MainController* mc = nullptr) : tree (t), controller (mc)
    {
        tree.addListener (this);
    }

    ~EmbeddedDataWrites() override { tree.removeListener (this); }

    void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier&) override
    {
        if (t.hasType (ids::Property) && t[ids::ID].toString() == "EmbeddedData")
        {
            writes.fetch_add (1);

            if (! juce::MessageManager::existsAndIsCurrentThread())
                offMessageThread.fetch_add (1);

            if (controller != nullptr && ! vantor::LockHelpers::isLockedBySameThread (controller, vantor::LockHelpers::Type::ScriptLock))
                withoutScriptLock.fetch_add (1);
        }
    }

    juce::ValueTree tree;
    vantor::MainController* const controller;
    std::atomic<int> writes { 0 }, offMessageThread { 0 }, withoutScriptLock { 0 };
};
} // namespace

TEST (RoutingNodesThreads, AMatrixPreparedOffTheMessageThreadStoresItsTextThere)
{
    RoutingNetwork net ({ routingNode ("m", "matrix") });
    auto& node = net.object<routing::dynamic_matrix> ("m");
    const auto before = node.getEmbeddedData();
    EmbeddedDataWrites writes (net["m"]->getValueTree());

    std::thread ([&] { net->setNumChannels (4); }).join();

    // The tables follow at once; the tree is left to the message thread.
    EXPECT_EQ (node.getMatrix().getNumSourceChannels(), 4);

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (node.getChannelIndex (i), node.getMatrix().getConnectionForSourceChannel (i)) << "source " << i;

    EXPECT_EQ (writes.writes.load(), 0);

    const auto stored = waitFor ([&]
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        return node.getEmbeddedData() != before;
    }, 20000);

    ASSERT_TRUE (stored) << "the message thread never stored the prepared matrix";
    EXPECT_EQ (writes.offMessageThread.load(), 0);
    EXPECT_EQ (writes.writes.load(), 1);
    EXPECT_EQ (node.getEmbeddedData(), vantor::ValueTreeConverters::convertValueTreeToBase64 (node.getMatrix().exportAsValueTree()));

    // A matrix deleted before the message thread gets to it stores nothing
    // (AddressSanitizer sees the call find the node gone).
    juce::ValueTree kept;

    {
        RoutingNetwork gone ({ routingNode ("m", "matrix") });
        kept = gone["m"]->getValueTree();
        const auto text = gone.object<routing::dynamic_matrix> ("m").getEmbeddedData();
        std::thread ([&] { gone->setNumChannels (3); }).join();
        EXPECT_EQ (gone.object<routing::dynamic_matrix> ("m").getEmbeddedData(), text);
    }

    EmbeddedDataWrites afterDeletion (kept);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (afterDeletion.writes.load(), 0);
}

TEST (RoutingNodesThreads, AMatrixStoreWaitsForTheThreadThatHoldsTheScriptLock)
{
    // A compiling script adds a matrix to a prepared network (which prepares
    // it on the script thread) and goes on building the network's tree
    // under the script lock: the message thread must not write the tree
    // meanwhile, and stores under that lock once it is free.
    vantor::test::TestMainController controller;
    RoutingNetwork net ({ routingNode ("m", "matrix") }, { false, 2, 44100.0, 64, &controller });
    auto& node = net.object<routing::dynamic_matrix> ("m");
    const auto before = node.getEmbeddedData();
    EmbeddedDataWrites writes (net["m"]->getValueTree(), &controller);
    auto* mm = juce::MessageManager::getInstance();
    std::atomic<bool> prepared { false }, release { false }, releasedInTime { false };

    std::thread editor ([&]
    {
        const vantor::LockHelpers::ScopedCheckedLock sl (&controller, vantor::LockHelpers::Type::ScriptLock);
        net->setNumChannels (4);
        prepared = true;
        releasedInTime = waitFor ([&] { return release.load(); }, 20000);
    });

    const auto preparedInTime = waitFor ([&] { return prepared.load(); }, 20000);

    // The store posted meanwhile finds the lock taken while the loop runs.
    mm->runDispatchLoopUntil (60);
    const auto writesWhileHeld = writes.writes.load();
    release = true;
    editor.join();

    ASSERT_TRUE (preparedInTime) << "the editing thread never prepared the network";
    ASSERT_TRUE (releasedInTime.load()) << "the editing thread was never released";
    EXPECT_EQ (writesWhileHeld, 0) << "the message thread wrote the tree beside the thread that holds the script lock";

    const auto stored = waitFor ([&]
    {
        mm->runDispatchLoopUntil (5);
        return node.getEmbeddedData() != before;
    }, 20000);

    ASSERT_TRUE (stored) << "the message thread never stored the prepared matrix once the lock was free";
    EXPECT_EQ (writes.writes.load(), 1);
    EXPECT_EQ (writes.withoutScriptLock.load(), 0);
    EXPECT_EQ (writes.offMessageThread.load(), 0);
    EXPECT_EQ (node.getEmbeddedData(), vantor::ValueTreeConverters::convertValueTreeToBase64 (node.getMatrix().exportAsValueTree()));
}

TEST (RoutingNodesThreads, AMatrixDeletedOffTheMessageThreadWhileItsStoreRunsThere)
{
    // A network deleted on a worker thread (a preset load, a recompiling
    // script) while the message loop runs the stores its matrices posted:
    // each store runs whole before its matrix goes, or finds it gone.
    // The timing moves from round to round; the sanitizers see the rest.
    vantor::test::TestMainController controller;
    auto* mm = juce::MessageManager::getInstance();

    for (int round = 0; round < 40; ++round)
    {
        RoutingNetwork net ({ routingNode ("a", "matrix"), routingNode ("b", "matrix") }, { false, 2, 44100.0, 64, &controller });
        auto& a = net.object<routing::dynamic_matrix> ("a");
        const auto before = a.getEmbeddedData();
        juce::ValueTree kept = net["a"]->getValueTree();
        std::atomic<bool> prepared { false }, preparedInTime { false }, deleted { false };

        std::thread preparer ([&]
        {
            for (int n = 3; n <= 6; ++n)
                net->setNumChannels (n);

            prepared = true;
        });

        std::thread deleter ([&]
        {
            preparedInTime = waitFor ([&] { return prepared.load(); }, 20000);

            for (int i = 0; i < round % 8 * 50; ++i)
                std::this_thread::yield();

            net.network = nullptr;
            deleted = true;
        });

        const auto deletedInTime = waitFor ([&]
        {
            mm->runDispatchLoopUntil (1);
            return deleted.load();
        }, 30000);

        preparer.join();
        deleter.join();
        ASSERT_TRUE (preparedInTime.load()) << "the preparing thread never finished (round " << round << ")";
        ASSERT_TRUE (deletedInTime) << "the deleting thread never deleted the network (round " << round << ")";

        // What is stored is the text of a prepared matrix, and nothing is
        // stored once the matrices are gone.
        const EmbeddedDataWrites later (kept);
        const auto text = kept.getChildWithName (ids::Properties).getChildWithProperty (ids::ID, "EmbeddedData")[ids::Value].toString();
        mm->runDispatchLoopUntil (5);
        EXPECT_EQ (later.writes.load(), 0) << "round " << round;

        if (text != before)
        {
            const auto tree = vantor::ValueTreeConverters::convertBase64ToValueTree (text);
            EXPECT_TRUE (tree.hasType ("RoutingMatrix")) << "round " << round;
            EXPECT_GE ((int) tree.getProperty ("NumSourceChannels", 0), 3) << "round " << round;
        }
    }
}

} // namespace nodalis::test
