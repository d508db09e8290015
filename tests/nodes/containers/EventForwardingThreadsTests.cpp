// Events that reach a container while its block is split at their
// timestamps go to every child in order, while another thread edits the
// child list.

#include "tests/nodes/containers/ContainerTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

namespace nodalis::test
{
namespace
{

namespace ids = PropertyIds;

// Counts what reaches it without allocating: events whose note number is
// not the one after the last (1, 2, 3, 1, ...) count as out of order, and
// any call while the test has marked it as taken out of the list counts as
// a fault.
class EventCheck : public NodeBase
{
public:
    EventCheck (DspNetwork* n, juce::ValueTree t) : NodeBase (n, t) {}

    void process (ProcessData&) override { checkAttached(); }
    void processFrame (FrameData&) override { checkAttached(); }
    void reset() override {}

    void handleEvent (vantor::VantorEvent& e) override
    {
        checkAttached();
        // The notes run in a circle: after 1 comes 2, after 2 comes 3, and after 3 the remainder
        // is 0, which gives 1 again.
        const auto expected = lastNote % numEventsPerBlock + 1;

        if (e.getNoteNumber() != expected)
            ++outOfOrder;

        // Follows the note that really came, so one lost event counts once: 1, 3, 1 is a single
        // fault, at the 3.
        lastNote = e.getNoteNumber();
        ++numEvents;
    }

    // The acquire load pairs with the release stores of the editing thread, so a call that sees
    // the mark also sees the removal that came before it.
    void checkAttached()
    {
        if (detached.load (std::memory_order_acquire))
            ++callsWhileDetached;
    }

    static constexpr int numEventsPerBlock = 3;

    std::atomic<bool> detached { false };
    std::atomic<int> callsWhileDetached { 0 }, outOfOrder { 0 }, numEvents { 0 };
    // Starting at the last note of a block makes 1 the first one expected. A plain int is enough
    // because handleEvent alone touches it, on the audio thread of the test.
    int lastNote = numEventsPerBlock;
};

class CheckFactory : public NodeFactory
{
public:
    explicit CheckFactory (DspNetwork* n) : NodeFactory (n)
    {
        monoNodes.add ({ [] (DspNetwork* net, juce::ValueTree t) -> NodeBase* { return new EventCheck (net, t); }, "events" });
    }

    juce::Identifier getId() const override { return "check"; }
};

TEST (EventForwardingThreads, EveryChildGetsEachEventInOrderAndARemovedChildIsNotCalled)
{
    // The child "t" that comes and goes sits between two permanent ones, so a removal shifts the
    // place of "b" in the list while blocks run.
    TestNetwork net (networkTree ("root", node ("root", "container.midichain",
                                                { node ("a", "check.events"), node ("t", "check.events"), node ("b", "check.events") })),
                     false, nullptr, [] (DspNetwork* n) { return new CheckFactory (n); });

    net->setNumChannels (2);
    net->prepareToPlay (44100.0, 64.0);
    ASSERT_FALSE (net->getErrorList().hasErrors()) << net->getErrorList().getErrorMessageForNode (nullptr);

    auto* a = net.as<EventCheck> ("a");
    auto* toggled = net.as<EventCheck> ("t");
    auto* b = net.as<EventCheck> ("b");
    ASSERT_TRUE (a != nullptr && toggled != nullptr && b != nullptr);

    auto nodesTree = net->getRootNode()->getValueTree().getChildWithName (ids::Nodes);
    // A ValueTree is a counted reference, so this copy keeps the tree alive while it is out of the
    // child list.
    const auto toggledTree = toggled->getValueTree();

    std::atomic<bool> stop { false };
    std::atomic<int> numBlocks { 0 };
    vantor::test::StartGate gate;

    std::thread audio ([&]
    {
        gate.arriveAndWait();
        juce::AudioBuffer<float> buffer (2, 64);
        // A limit of its own ends this loop even when the stop flag is not set in time.
        const vantor::test::Deadline deadline (60000);

        while (! stop.load() && ! deadline.hasPassed())
        {
            // Built anew for every block, so nothing done to the events in one block carries into
            // the next. Notes 1, 2 and 3 stand at samples 5, 25 and 45 of the 64.
            std::array<vantor::VantorEvent, EventCheck::numEventsPerBlock> events;

            for (int i = 0; i < EventCheck::numEventsPerBlock; ++i)
            {
                events[(size_t) i] = vantor::VantorEvent (vantor::VantorEvent::Type::NoteOn, (std::uint8_t) (i + 1), 100, 1);
                events[(size_t) i].setTimestamp (5 + 20 * i);
            }

            ProcessData d;
            d.channels = const_cast<float**> (buffer.getArrayOfWritePointers());
            d.numChannels = 2;
            d.numSamples = 64;
            d.events = events.data();
            d.numEvents = (int) events.size();

            // The child "a" is never removed, so a change in its count tells whether this block
            // got through.
            const auto before = a->numEvents.load();
            net->process (d);

            // A block that ran (no edit held the lock) reached the children.
            if (a->numEvents.load() != before)
                ++numBlocks;

            std::this_thread::yield();
        }
    });

    ASSERT_TRUE (gate.openWhenArrived (1)) << "the audio thread did not start";
    constexpr int numEdits = 1000;
    const vantor::test::Deadline editDeadline (60000);
    int stalledAtEdit = -1;

    for (int i = 0; i < numEdits; ++i)
    {
        if (i % 2 == 0)
        {
            // The order matters: the mark is set once the removal has returned, as a call before
            // that is still allowed. On the way back the mark goes first, since the child may be
            // called as soon as it is in the list. Swapped, either pair would report faults that
            // are none.
            nodesTree.removeChild (toggledTree, nullptr);
            toggled->detached.store (true, std::memory_order_release);
        }
        else
        {
            toggled->detached.store (false, std::memory_order_release);
            // Index 1 puts the child back between "a" and "b".
            nodesTree.addChild (toggledTree, 1, nullptr);
        }

        // Let some blocks run between the edits.
        const auto blocksBefore = numBlocks.load();

        if (! vantor::test::waitFor ([&] { return numBlocks.load() > blocksBefore; }, editDeadline))
        {
            // Noted and checked later, because the audio thread has to be stopped and joined
            // before the test may return.
            stalledAtEdit = i;
            break;
        }
    }

    stop = true;
    audio.join();

    ASSERT_EQ (stalledAtEdit, -1) << "no block reached the children after edit " << stalledAtEdit << " within 60 s";

    // Every completed edit waited for at least one more block, so 1000 edits normally mean 1000
    // blocks or more; half of that is a loose lower bound.
    ASSERT_GT (numBlocks.load(), numEdits / 2) << "the audio thread processed hardly any blocks";
    EXPECT_EQ (toggled->callsWhileDetached.load(), 0);
    EXPECT_EQ (a->callsWhileDetached.load() + b->callsWhileDetached.load(), 0);

    for (auto* c : { a, toggled, b })
        EXPECT_EQ (c->outOfOrder.load(), 0);

    EXPECT_EQ (a->numEvents.load(), b->numEvents.load()) << "both permanent children saw every event";
    // A block delivers its three events together or none at all, so an edit never cuts one in the
    // middle.
    EXPECT_EQ (a->numEvents.load() % EventCheck::numEventsPerBlock, 0);
    EXPECT_GT (toggled->numEvents.load(), 0);
    // The toggled child misses the blocks that ran while it was out of the list.
    EXPECT_LT (toggled->numEvents.load(), a->numEvents.load());
    EXPECT_EQ (net->getRootNode()->getValueTree().getChildWithName (ids::Nodes).getNumChildren(), 3) << "the last edit put the child back";
}

} // namespace
} // namespace nodalis::test
