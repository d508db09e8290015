// The global send, receive and cable nodes on the routing manager of their
// controller.

#include "tests/nodes/routing/RoutingNodeTestSupport.h"

#include <gtest/gtest.h>

namespace nodalis::test
{

using routing::GlobalCableNode;
using routing::GlobalReceiveNode;
using routing::GlobalRoutingNodeBase;
using routing::GlobalSendNode;
using SlotType = routing::GlobalRoutingManager::SlotType;

namespace
{
juce::ValueTree global (const juce::String& id, const juce::String& type, const juce::String& connection = {})
{
    return routingNode (id, type, { { "Connection", connection } });
}

struct Recorder : public parameter::dynamic_base
{
    void call (double v) override { values.push_back (v); }
    std::vector<double> values;
};
} // namespace

TEST (GlobalRoutingNodes, ConnectionStatesAndResults)
{
    vantor::test::TestMainController mc;
    RoutingNetwork net ({ global ("tx", "global_send", "bus"), global ("tx2", "global_send", "bus"),
                          global ("rx", "global_receive", "bus") },
                        { false, 2, 44100.0, 64, &mc });

    auto* tx = net.as<GlobalSendNode> ("tx");
    auto* tx2 = net.as<GlobalSendNode> ("tx2");
    auto* rx = net.as<GlobalReceiveNode<1>> ("rx");
    ASSERT_TRUE (tx != nullptr && tx2 != nullptr && rx != nullptr);

    EXPECT_EQ (tx->getLastResult(), "");
    EXPECT_EQ (tx2->getLastResult(), "Slot already has a send node");
    EXPECT_EQ (rx->getLastResult(), "");
    EXPECT_EQ (tx->getTargetId(), "net.tx (Node)");
    EXPECT_EQ (net["tx"]->getValueTree()[ids::NodeColour], net["rx"]->getValueTree()[ids::NodeColour]);
    EXPECT_EQ ((juce::int64) net["tx"]->getValueTree()[ids::NodeColour],
               (juce::int64) routing::getColourForConnection ("bus").getARGB());

    // An empty connection: unconnected, transparent; the slot stays while
    // the senders hold it.
    net.setProperty ("rx", "Connection", "");
    EXPECT_EQ (rx->getLastResult(), "Unconnected");
    EXPECT_EQ ((juce::int64) net["rx"]->getValueTree()[ids::NodeColour], 0);
    EXPECT_EQ (rx->getCurrentSlot(), nullptr);

    // Renaming the sender keeps it as the old slot's sender.
    net.setProperty ("tx", "Connection", "other");
    net.setProperty ("tx2", "Connection", "");
    net.setProperty ("tx2", "Connection", "bus");
    EXPECT_EQ (tx2->getLastResult(), "Slot already has a send node");
    EXPECT_TRUE (tx->getManager()->getIdList (SlotType::Signal).contains ("bus"));

    // Frame processing is refused with error 5.
    try
    {
        tx->prepare ({ 44100.0, 1, 2, nullptr });
        FAIL() << "frame processing was accepted";
    }
    catch (const Error& e)
    {
        EXPECT_EQ (e.code, 5);
    }

    EXPECT_TRUE (NodeTypeRegistry::hasProperty ("global_send", "UncompileableNode"));
}

TEST (GlobalRoutingNodes, AReceiveAddsTheScaledSendOfAnotherNetwork)
{
    struct Case
    {
        double receiveRate;
        bool receiveFirst;
        float expected; // in the second block, whose input is 2 on both sides
    };

    for (auto k : { Case { 44100.0, false, 2.0f + 0.5f * 2.0f }, Case { 44100.0, true, 2.0f + 0.5f * 1.0f },
                    Case { 48000.0, false, 2.0f } })
    {
        vantor::test::TestMainController mc;
        RoutingNetwork a ({ global ("tx", "global_send", "bus") }, { false, 2, 44100.0, 64, &mc, "a" });
        RoutingNetwork b ({ global ("rx", "global_receive", "bus") }, { false, 2, k.receiveRate, 64, &mc, "b" });

        a.setValue ("tx", "Value", 0.5);
        b.setValue ("rx", "Value", 1.0);

        for (float input : { 1.0f, 2.0f })
        {
            auto sent = a.block (input);
            auto received = b.block (2.0f);

            if (k.receiveFirst)
            {
                b.process (received);
                a.process (sent);
            }
            else
            {
                a.process (sent);
                b.process (received);
            }

            EXPECT_EQ (sent.getSample (0, 0), input); // the send passes its block
            if (input == 2.0f)
            {
                EXPECT_EQ (received.getSample (0, 10), k.expected) << k.receiveRate << " " << k.receiveFirst;
                EXPECT_EQ (received.getSample (1, 63), k.expected);
            }
        }
    }
}

TEST (GlobalRoutingNodes, ABypassedSendOrASecondSenderTransportsNothing)
{
    vantor::test::TestMainController mc;
    RoutingNetwork a ({ global ("tx", "global_send", "bus"), global ("tx2", "global_send", "bus") },
                      { false, 2, 44100.0, 64, &mc, "a" });
    RoutingNetwork b ({ global ("rx", "global_receive", "bus") }, { false, 2, 44100.0, 64, &mc, "b" });

    // tx2 sees what tx passed: only tx writes.
    a.setValue ("tx", "Value", 0.0);
    auto sent = a.block (1.0f);
    a.process (sent);
    auto received = b.block (0.0f);
    b.process (received);
    EXPECT_EQ (received.getSample (0, 0), 0.0f);

    a.setValue ("tx", "Value", 1.0);
    a["tx"]->setBypassed (true);
    a.as<GlobalSendNode> ("tx")->reset();
    sent = a.block (1.0f);
    a.process (sent);
    received = b.block (0.0f);
    b.process (received);
    EXPECT_EQ (received.getSample (0, 0), 0.0f);
}

TEST (GlobalRoutingNodes, APolyphonicReceiveStartsANoteAtItsOffset)
{
    vantor::test::TestMainController mc;
    RoutingNetwork net ({ global ("rx", "global_receive", "bus") }, { true, 2, 44100.0, 64, &mc });
    auto* rx = net.as<GlobalReceiveNode<256>> ("rx");
    ASSERT_NE (rx, nullptr);

    net->getVoiceHandler().voiceIndex = 3;
    vantor::VantorEvent on (vantor::VantorEvent::Type::NoteOn, 60, 100, 1);
    on.setTimestamp (100);
    rx->handleEvent (on);
    net->getVoiceHandler().voiceIndex = -1;

    EXPECT_EQ (rx->getReadOffset (3), 100);
    EXPECT_EQ (rx->getReadOffset (2), 0);

    // Outside voice rendering "Value" reaches every voice.
    net.setValue ("rx", "Value", 0.5);
    EXPECT_EQ (rx->getGain(), 0.5f);
}

//==============================================================================
TEST (GlobalCableNodes, ACableNodeSendsAndReceivesButNeverHearsItself)
{
    vantor::test::TestMainController mc;
    RoutingNetwork net ({ global ("c1", "global_cable"), global ("c2", "global_cable") }, { false, 2, 44100.0, 64, &mc });
    auto* c1 = net.as<GlobalCableNode> ("c1");
    auto* c2 = net.as<GlobalCableNode> ("c2");
    ASSERT_TRUE (c1 != nullptr && c2 != nullptr);

    Recorder* r1 = new Recorder();
    Recorder* r2 = new Recorder();
    c1->getModulationOutput()->setConnection (nullptr, r1);
    c2->getModulationOutput()->setConnection (nullptr, r2);
    r1->values.clear();
    r2->values.clear();

    // A new cable starts at the node's last value, delivered at once.
    net.setValue ("c1", "Value", 0.3);
    net.setProperty ("c1", "Connection", "mod");
    ASSERT_NE (c1->getCurrentCable(), nullptr);
    EXPECT_EQ (c1->getCurrentCable()->getValue(), 0.3);
    EXPECT_EQ (r1->values, std::vector<double> { 0.3 });

    // A second node joining gets the cable's value.
    net.setProperty ("c2", "Connection", "mod");
    EXPECT_EQ (r2->values, std::vector<double> { 0.3 });

    // A value set on one goes to the other only.
    r1->values.clear();
    r2->values.clear();
    net.setValue ("c1", "Value", 0.8);
    EXPECT_TRUE (r1->values.empty());
    EXPECT_EQ (r2->values, std::vector<double> { 0.8 });

    EXPECT_EQ (c1->getTargetId(), "net.c1 (Node)");
    EXPECT_TRUE (NodeTypeRegistry::hasProperty ("global_cable", "IsFixRuntimeTarget"));

    // Leaving and deleting unregister the node.
    net.setProperty ("c2", "Connection", "");
    EXPECT_EQ (c1->getCurrentCable()->getNumTargets(), 1);
}

TEST (GlobalCableNodes, ACableValueDrivesTheParametersConnectedToANode)
{
    vantor::test::TestMainController mc;
    RoutingNetwork a ({ global ("in", "global_cable", "mod") }, { false, 2, 44100.0, 64, &mc, "a" });
    RoutingNetwork b ({ global ("out", "global_cable", "mod"), routingNode ("sel", "selector") }, { false, 2, 44100.0, 64, &mc, "b" });

    auto* target = b["sel"]->getParameterFromName ("NumChannels");
    b["out"]->addModulationConnection (0, target);
    b->prepareToPlay (44100.0, 64);

    a.setValue ("in", "Value", 0.6);
    EXPECT_NEAR (target->getValue(), 1.0 + 0.6 * 15.0, 0.51);

    // Out of range and NaN values reach the targets clamped.
    a.as<GlobalCableNode> ("in")->setValue (std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (target->getValue(), 1.0);
    a.as<GlobalCableNode> ("in")->setValue (7.0);
    EXPECT_EQ (target->getValue(), 16.0);
}

} // namespace nodalis::test
