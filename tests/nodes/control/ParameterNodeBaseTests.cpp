/*
 * Builds a small control node on the parameter node bases, wraps it as a network node and follows
 * one value through it to a target. The wrapper hands the object its node and its prepare specs,
 * and exposes the object's output holder as its own modulation output. A value set on the node's
 * parameter reaches the object through the declared callback, is doubled, and leaves through that
 * holder.
 */
#include "nodes/control/ParameterNodeBase.h"
#include "nodes/core/ParameterForwarders.h"
#include "nodes/graph/NodeCreation.h"
#include "tests/nodes/network/NetworkTestSupport.h"

#include <gtest/gtest.h>

using namespace nodalis;
using namespace nodalis::test;

namespace
{
// A control node on the small bases: its "Value" doubled goes out through
// the single output holder.
struct Doubler : public mothernode,
                 public control::pimpl::parameter_node_base<parameter::dynamic_base_holder>,
                 public control::pimpl::no_processing
{
    NODALIS_TYPE_ID ("test_doubler")

    Doubler() : parameter_node_base (typeId()) {}

    void initialise (NodeBase* n) override { initialisedWith = n; }
    void prepare (PrepareSpecs specs) override { preparedRate = specs.sampleRate; }

    void createParameters (ParameterDataList& list)
    {
        // The callback carries this object, so it is valid only as long as the object lives.
        ParameterData p ("Value", { 0.0, 1.0 });
        p.callback = { this, parameter::forwardTo<Doubler, &Doubler::setValue> };
        list.add (p);
    }

    void setValue (double v) { getParameter().call (2.0 * v); }

    NodeBase* initialisedWith = nullptr;
    double preparedRate = 0.0;
};
} // namespace

TEST (ControlNodeBases, AControlNodeOnTheBasesIsACableNodeWhoseHolderDrivesItsTargets)
{
    NodeTypeRegistry::Holder registry;
    TestNetwork net (TestNetwork::withNodes ({ node ("target", "test.node") }));

    auto* n = createWrappedNode<Doubler> (net.network.get(), node ("doubler", "test.doubler"));
    ASSERT_NE (n, nullptr);
    // Keeps a counted reference to the node until the end of the test.
    NodeBase::Ptr owned (n);

    auto* cable = dynamic_cast<InterpretedCableNode*> (n);
    ASSERT_NE (cable, nullptr) << "the single holder makes it a cable node";
    EXPECT_TRUE (NodeTypeRegistry::hasProperty ("test_doubler", "IsControlNode"));

    // The cast is unchecked and relies on the node having been created for a Doubler above.
    auto& object = *static_cast<Doubler*> (cable->getWrappedObject());
    EXPECT_EQ (object.initialisedWith, n);
    EXPECT_EQ (cable->getModulationOutput(), object.getOutputHolder());

    auto* target = net.as<TestNode> ("target");
    n->addModulationConnection ({}, target->getParameterFromName ("Value"));
    n->prepare ({ 48000.0, 64, 2, nullptr });
    EXPECT_EQ (object.preparedRate, 48000.0);

    // Set synchronously, so the target has its value when the call returns: 0.25 * 2 = 0.5.
    n->getParameterFromName ("Value")->setValueSync (0.25);
    EXPECT_DOUBLE_EQ (target->recorder (0).last.load(), 0.5);
}
