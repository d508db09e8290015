/*
 * Follows a modulation value from an output to its targets and checks what arrives, what is stored
 * and what happens when connections change. A value enters through call or a source node's send,
 * passes a holder that remembers it, may be fanned out and rescaled by a chain, and ends in a
 * target's callback, usually a ValueRecorder. Connecting a target also sends it the stored value,
 * so several tests count calls or zero their counters after wiring. Other cases cover outputs
 * wired into cycles, values turned into a node's bypass state, and heap use on the audio path.
 */
#include "tests/nodes/network/NetworkTestSupport.h"
#include "nodes/network/NodeProfiler.h"
#include "tests/support/counting/HeapCounting.h"

using namespace nodalis;
using namespace nodalis::test;
using parameter::dynamic_base;
using parameter::dynamic_base_holder;

namespace
{
// The target reports into r through its callback, so the recorder has to stay alive for as long as
// the target can be called.
dynamic_base::Ptr targetWithRange (ValueRecorder& r, double start, double end)
{
    dynamic_base::Ptr t = new dynamic_base (r.callback());
    juce::ValueTree range ("Parameter");
    ParameterRange::storeInValueTree (range, ParameterRange (start, end));
    t->updateRange (range);
    return t;
}
} // namespace

TEST (DynamicChain, ScalesIntoEachTargetsRangeUnlessTheTargetTakesRawValues)
{
    ValueRecorder wide, raw, unit;

    // The template argument 1 makes the chain rescale; the chain built with 0 at the end of this
    // test hands values on as they come.
    juce::ReferenceCountedObjectPtr<parameter::dynamic_chain<1>> scaled = new parameter::dynamic_chain<1>();
    scaled->addTarget (targetWithRange (wide, 0.0, 40.0), false);
    // The second argument marks a target that takes the raw value: it has the same 0 to 40 range
    // as the first one, yet receives 0.5 and not 20.
    scaled->addTarget (targetWithRange (raw, 0.0, 40.0), true);
    scaled->addTarget (targetWithRange (unit, 0.0, 1.0), false);

    scaled->call (0.5);
    EXPECT_DOUBLE_EQ (wide.last.load(), 20.0);
    EXPECT_DOUBLE_EQ (raw.last.load(), 0.5);
    EXPECT_DOUBLE_EQ (unit.last.load(), 0.5);
    // The chain displays the value it was given, before any scaling for a target.
    EXPECT_EQ (scaled->getDisplayValue(), 0.5);

    // The chain's own range normalises first; an inverted target mirrors.
    juce::ValueTree source ("Parameter");
    ParameterRange::storeInValueTree (source, ParameterRange (0.0, 10.0));
    scaled->updateRange (source);

    ValueRecorder mirrored;
    auto inverted = targetWithRange (mirrored, 0.0, 40.0);
    juce::ValueTree backwards ("Parameter");
    auto r = ParameterRange (0.0, 40.0);
    // Replaces the plain 0 to 40 range the helper stored, so only the direction differs from the
    // first target.
    r.inverted = true;
    ParameterRange::storeInValueTree (backwards, r);
    inverted->updateRange (backwards);
    scaled->addTarget (inverted, false);

    // With the chain's range at 0 to 10, 2.5 normalises to 0.25. The wide target gets 0.25 * 40 =
    // 10, the raw one the untouched 2.5, and the inverted one (1 - 0.25) * 40 = 30.
    scaled->call (2.5);
    EXPECT_DOUBLE_EQ (wide.last.load(), 10.0);
    EXPECT_DOUBLE_EQ (raw.last.load(), 2.5);
    EXPECT_DOUBLE_EQ (mirrored.last.load(), 30.0);

    // Without scaling every target gets the value as it is.
    juce::ReferenceCountedObjectPtr<parameter::dynamic_chain<0>> plain = new parameter::dynamic_chain<0>();
    // The recorders are shared with the scaling chain, which is not called again, so what they
    // hold after this call comes from the plain chain.
    plain->addTarget (targetWithRange (wide, 0.0, 40.0), false);
    plain->addTarget (targetWithRange (raw, 0.0, 40.0), true);
    plain->call (0.5);
    EXPECT_EQ (wide.last.load(), 0.5);
    EXPECT_EQ (raw.last.load(), 0.5);
}

TEST (DynamicChain, HoldsAnyNumberOfTargets)
{
    // One output driving 40 parameters, each of another range.
    TestNetwork net (TestNetwork::withNodes ({ node ("mod", "test.source") }));
    auto* source = net.as<TestSourceNode> ("mod");

    for (int i = 0; i < 40; ++i)
    {
        auto* n = dynamic_cast<NodeBase*> (net->createAndAdd ("test.node", "t" + juce::String (i), "root").getObject());
        ASSERT_NE (n, nullptr);
        auto tree = n->getParameterFromName ("Value")->getTreeWithValue();
        // A different upper end for each node makes the results distinct: t0 must get 0.5, t1 must
        // get 1.0 and t39 must get 20. A mixed-up target or a shared range would show at once.
        ParameterRange::storeInValueTree (tree, ParameterRange (0.0, (double) (i + 1)));
        source->addTarget (n->getParameterFromName ("Value"));
    }

    ASSERT_EQ (source->getConnectionsTree().getNumChildren(), 40);
    source->send (0.5);

    for (int i = 0; i < 40; ++i)
        EXPECT_DOUBLE_EQ (net.as<TestNode> ("t" + juce::String (i))->recorder (0).last.load(), 0.5 * (i + 1)) << i;
}

TEST (DynamicBaseHolder, StoresWhileUnconnectedAndSendsTheCurrentValueToEveryNewTarget)
{
    dynamic_base_holder::Ptr holder = new dynamic_base_holder();
    EXPECT_TRUE (holder->isLockEnabled());

    EXPECT_EQ (holder->getDisplayValue(), 0.0);
    EXPECT_EQ (holder->getRange(), ParameterRange (0.0, 1.0, 0.0, 1.0));
    holder->call (0.3);
    EXPECT_EQ (holder->getDisplayValue(), 0.3);
    // An empty ValueTree is passed on purpose: without a target the call must return without
    // needing a range.
    holder->updateRange ({}); // nothing connected: nothing to do

    ValueRecorder first, second;
    // Connecting delivers the stored 0.3 straight away, as one call. From then on getRange answers
    // with the target's range, hence the end of 2.0.
    holder->setConnection (nullptr, targetWithRange (first, 0.0, 2.0));
    EXPECT_EQ (first.last.load(), 0.3);
    EXPECT_EQ (first.numCalls.load(), 1);
    EXPECT_EQ (holder->getRange().rng.end, 2.0);

    holder->call (0.6);
    EXPECT_EQ (first.last.load(), 0.6);

    // Reconnecting sends the output's current value at once.
    holder->setConnection (nullptr, targetWithRange (second, 0.0, 1.0));
    EXPECT_EQ (second.last.load(), 0.6);
    // One call came from connecting and one from the 0.6. The replaced target must not see the
    // value that its successor got on connection.
    EXPECT_EQ (first.numCalls.load(), 2);

    // Disconnected: values are kept only.
    holder->setConnection (nullptr, nullptr);
    holder->call (0.9);
    EXPECT_EQ (second.last.load(), 0.6);
    EXPECT_EQ (holder->getDisplayValue(), 0.9);
}

TEST (DynamicBaseHolder, ConnectingToARelayReachesTheRelaysTarget)
{
    ValueRecorder target;
    dynamic_base_holder::Ptr relay = new dynamic_base_holder (true, true);
    // The relay gets its target before the output is connected to it, so the output finds
    // something behind the relay.
    relay->setConnection (nullptr, targetWithRange (target, 0.0, 1.0));

    dynamic_base_holder::Ptr output = new dynamic_base_holder();
    output->call (0.4);
    output->setConnection (nullptr, relay);

    // The output ends up holding the relay's target, not the relay itself, and its stored 0.4 has
    // already been sent there.
    EXPECT_EQ (output->getConnectedTarget(), relay->getConnectedTarget());
    EXPECT_EQ (target.last.load(), 0.4);
    output->call (0.8);
    EXPECT_EQ (target.last.load(), 0.8);

    // A relay passes no range on.
    juce::ValueTree range ("Parameter");
    ParameterRange::storeInValueTree (range, ParameterRange (0.0, 5.0));
    relay->updateRange (range);
    // The end stays at the target's own 1.0 although 5.0 was offered; otherwise whoever drives a
    // relay could rescale the target behind it.
    EXPECT_EQ (relay->getRange().rng.end, 1.0);
}

TEST (DynamicBaseHolder, OutputsThatDriveThemselvesStoreTheValueOnceAndReturn)
{
    // A node whose output drives its own input, and two nodes that drive
    // each other: each setter passes its value straight on to the output.
    TestNetwork net (TestNetwork::withNodes ({ node ("self", "test.source"), node ("a", "test.source"), node ("b", "test.source") }));

    struct Forwarder
    {
        // Plain function with an object pointer, the form a dynamic_base callback takes. It sends
        // from inside the call that delivered the value, which is what closes the loop.
        static void set (void* o, double v)
        {
            auto* f = static_cast<Forwarder*> (o);
            ++f->calls;
            f->node->send (v);
        }

        TestSourceNode* node;
        int calls = 0;
    };

    auto forwardValue = [&] (const char* id)
    {
        auto* n = net.as<TestSourceNode> (id);
        auto f = std::make_unique<Forwarder> (Forwarder { n });
        // The parameter keeps only the raw pointer, so the caller has to hold on to the returned
        // object while values can still be sent.
        n->getParameterFromName ("Value")->setDynamicParameter (new dynamic_base ({ f.get(), &Forwarder::set }));
        return f;
    };

    auto self = forwardValue ("self");
    auto a = forwardValue ("a");
    auto b = forwardValue ("b");

    auto* selfNode = net.as<TestSourceNode> ("self");
    selfNode->addTarget (selfNode->getParameterFromName ("Value"));
    net.as<TestSourceNode> ("a")->addTarget (net["b"]->getParameterFromName ("Value"));
    net.as<TestSourceNode> ("b")->addTarget (net["a"]->getParameterFromName ("Value"));

    // Connecting sends the current value at once, so the wiring itself may have run the setters;
    // counting starts here.
    for (auto* f : { self.get(), a.get(), b.get() })
        f->calls = 0;

    // The send reaches the node's own setter, which counts 1 and sends again. That inner send
    // finds the output already in a call, so it stores 0.25 and goes no further.
    selfNode->send (0.25);
    EXPECT_EQ (self->calls, 1);
    EXPECT_EQ (selfNode->output->getDisplayValue(), 0.25);

    // The value goes from a to b's setter, from b's send to a's setter, and stops at a's second
    // send because a's output is still in its first. Each setter therefore runs once.
    net.as<TestSourceNode> ("a")->send (0.5);
    EXPECT_EQ (b->calls, 1);
    EXPECT_EQ (a->calls, 1);
    EXPECT_EQ (net.as<TestSourceNode> ("a")->output->getDisplayValue(), 0.5);
    EXPECT_EQ (net.as<TestSourceNode> ("b")->output->getDisplayValue(), 0.5);

    // And again: nothing is left marked from the first pass.
    selfNode->send (0.75);
    EXPECT_EQ (self->calls, 2);
}

TEST (DynamicBaseHolder, ALongLineOfOutputsReachesItsEndAndALongCycleStops)
{
    // Forty outputs, each driving the next (control nodes in a row); the
    // last drives a parameter and, through a chain, the first again.
    constexpr int numHolders = 40;
    juce::ReferenceCountedArray<dynamic_base_holder> line;

    for (int i = 0; i < numHolders; ++i)
        line.add (new dynamic_base_holder());

    for (int i = 0; i + 1 < numHolders; ++i)
        line[i]->setConnection (nullptr, line[i + 1].get());

    ValueRecorder end;
    juce::ReferenceCountedObjectPtr<parameter::dynamic_chain<0>> last = new parameter::dynamic_chain<0>();
    last->addTarget (new dynamic_base (end.callback()), false);
    last->addTarget (line[0].get(), false);
    line.getLast()->setConnection (nullptr, last.get());
    // Closing the line has already sent the stored value to the recorder, so the count starts anew
    // for the call below.
    end.numCalls.store (0);

    // The value runs through forty nested calls to the chain, which serves the recorder first and
    // then line[0]. That holder is still inside its own call, so the cycle ends there; without
    // this stop the recursion would never return.
    line[0]->call (0.7);
    EXPECT_EQ (end.numCalls.load(), 1);
    EXPECT_EQ (end.last.load(), 0.7);

    for (auto* h : line)
        EXPECT_EQ (h->getDisplayValue(), 0.7);

    // Break the cycle so the holders can go.
    line.getLast()->setConnection (nullptr, nullptr);
}

//==============================================================================
TEST (DynamicBypassParameter, ActivatesInsideHalfToOneAndBypassesOtherwise)
{
    TestNetwork net (TestNetwork::withNodes ({ node ("sb", "container.soft_bypass") }));
    auto* sb = net["sb"];
    NodeBase::DynamicBypassParameter::Ptr bypass = new NodeBase::DynamicBypassParameter (sb);

    struct Case
    {
        double value;
        bool bypassed;
    };

    // Both ends of 0.5 to 1 count as active, and their close neighbours 0.4999 and 1.0001 do not.
    // NaN lies in no range and so bypasses. The closing 0.75 follows a bypassing 0.0 to show that
    // the node comes back.
    for (auto c : { Case { 0.5, false }, Case { 1.0, false }, Case { 0.75, false }, Case { 0.4999, true },
                    Case { 1.0001, true }, Case { std::numeric_limits<double>::quiet_NaN(), true },
                    Case { 0.0, true }, Case { 0.75, false } })
    {
        bypass->call (c.value);
        EXPECT_EQ (sb->isBypassed(), c.bypassed) << c.value;
        EXPECT_EQ (dynamic_cast<NodeBase::DynamicBypassParameter*> (bypass.get())->isBypassed(), c.bypassed) << c.value;

        // NaN is unequal to itself, so comparing the displayed value would fail even if it had
        // been stored correctly.
        if (! std::isnan (c.value))
        {
            EXPECT_EQ (bypass->getDisplayValue(), c.value);
        }
    }
}

TEST (DynamicBypassParameter, OutlivesItsNodeAndGivesTheBypassSourceBack)
{
    TestNetwork net (TestNetwork::withNodes ({ node ("mod", "test.source"), node ("sb", "container.soft_bypass") }));
    auto* sb = net["sb"];
    net["mod"]->getValueTree().getChildWithName (ids::ModulationTargets).appendChild (connectionTree ("sb", "Bypassed"), nullptr);
    EXPECT_EQ (sb->getDynamicBypassSource (true), "mod");

    dynamic_base::Ptr bypass = new NodeBase::DynamicBypassParameter (sb);

    // The source text changes meanwhile; the parameter's end restores it.
    sb->getValueTree().getParent().removeChild (sb->getValueTree(), nullptr);
    EXPECT_EQ (sb->getDynamicBypassSource (true), "");
    bypass = nullptr;
    // Asked with false, so the remembered text is read; a new search would still give an empty
    // string here.
    EXPECT_EQ (sb->getDynamicBypassSource (false), "mod");

    // Once the node is gone only the value changes.
    dynamic_base::Ptr orphaned = new NodeBase::DynamicBypassParameter (sb);
    // From here on sb must not be used. The parameter is the only thing left and has to notice by
    // itself that its node is gone.
    net->deleteIfUnused ("sb");
    ASSERT_EQ (net["sb"], nullptr);
    orphaned->call (0.0);
    EXPECT_EQ (orphaned->getDisplayValue(), 0.0);
    orphaned->call (0.8);
    EXPECT_EQ (orphaned->getDisplayValue(), 0.8);
}

TEST (DynamicBaseHolder, PassingValuesOnTakesNoHeapCall)
{
#if ! CORVANE_COUNTING_HOOKS
    GTEST_SKIP() << "heap calls are not counted under a sanitizer";
#else
    // The audio path: an output holder, a scaling chain to a parameter's
    // callback and a bypass target, a value set for all voices, a profiled
    // call.
    TestNetwork net (TestNetwork::withNodes ({ node ("mod", "test.source"), node ("t", "test.node"), node ("sb", "container.soft_bypass") }));
    auto* source = net.as<TestSourceNode> ("mod");
    auto tTree = net["t"]->getParameterFromName ("Value")->getTreeWithValue();
    ParameterRange::storeInValueTree (tTree, ParameterRange (0.0, 40.0));
    source->addTarget (net["t"]->getParameterFromName ("Value"));
    source->getConnectionsTree().appendChild (connectionTree ("sb", "Bypassed"), nullptr);
    // Two targets, one of them a bypass, must have produced a scaling chain; otherwise the loop
    // below would measure a shorter path.
    ASSERT_NE (dynamic_cast<parameter::dynamic_chain<1>*> (source->output->getConnectedTarget().get()), nullptr);
    net->setCpuProfiling (true);

    auto* t = net["t"];
    auto* gain = t->getParameterFromName ("Gain");
    const auto before = vantor::test::getHeapOperationCount();

    {
        // Counting covers the loop alone. Building the network and its connections above may
        // allocate.
        const vantor::test::ScopedCounting counting;

        for (int i = 0; i < 64; ++i)
        {
            const NodeProfiler profiled (t, 64);
            // Runs through 0, 1/7 up to 1 in turn, so the bypass target changes state in both
            // directions: 3/7 bypasses, 4/7 activates. The last round has i = 63, 63 % 8 = 7, and
            // so ends on 1.0, which gives 40 at the parameter and an active container.
            source->send ((i % 8) / 7.0);
            gain->setValueAsync (i / 64.0);
        }
    }

    EXPECT_EQ (vantor::test::getHeapOperationCount() - before, 0);
    EXPECT_DOUBLE_EQ (net.as<TestNode> ("t")->recorder (0).last.load(), 40.0 * 7.0 / 7.0);
    EXPECT_FALSE (net["sb"]->isBypassed());
#endif
}
