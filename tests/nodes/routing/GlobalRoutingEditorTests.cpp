// The editors the global routing nodes show: which slots a receive lists,
// the meter's kind, visibility and reading, the connection text, the
// layouts, and the cable editor's meter, knob and drag handle.

#include "nodes/editor/NodeComponent.h"
#include "nodes/editor/knobs/ParameterSlider.h"
#include "nodes/editor/SpecialNodeComponents.h"
#include "nodes/routing/GlobalRoutingEditors.h"
#include "tests/frontend/controller/TestMainController.h"
#include "tests/nodes/graph/editors/InNodeDataEditorTestSupport.h"
#include "tests/nodes/routing/RoutingNodeTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace nodalis::test
{
namespace
{
using GlobalRoutingManager = routing::GlobalRoutingManager;
using SignalEditor = routing::GlobalRoutingNodeBase::Editor;
using CableEditor = routing::GlobalCableNode::Editor;

// Builds the tree of a global node with its slot name and its stored Value. For a receive the
// value is its gain, for a cable the value it starts with.
juce::ValueTree global (const juce::String& id, const juce::String& type, const juce::String& connection, double value = 1.0)
{
    auto t = routingNode (id, type, { { "Connection", connection } });
    auto p = t.getOrCreateChildWithName (ids::Parameters, nullptr);
    juce::ValueTree v (ids::Parameter);
    v.setProperty (ids::ID, "Value", nullptr);
    v.setProperty (ids::Value, value, nullptr);
    p.appendChild (v, nullptr);
    return t;
}

// Networks of one controller, each prepared as its slot needs:
//   recv  2 ch, 44.1 kHz, 512: receives rx, rx2 (unconnected), rb on "Bare"
//   two   2 ch, 44.1 kHz, 1024: send s2 on "Two"
//   mono  1 ch, 44.1 kHz, 1024: send s1 on "One"
//   rate  2 ch, 48 kHz, 1024:   send s48 on "Rate"
//   short 2 ch, 44.1 kHz, 256:  send sh on "Short"
// "Bare" has a receiver only: never prepared.
struct SignalSlotRig
{
    // The order matters: "recv" comes first, so its receive on "Bare" creates that slot before the
    // sends create theirs, and the lists show the slots in that order.
    SignalSlotRig()
    {
        add ("recv", 2, 44100.0, 512, { global ("rx", "global_receive", "", 0.5), global ("rx2", "global_receive", ""),
                                        global ("rb", "global_receive", "Bare") });
        add ("two", 2, 44100.0, 1024, { global ("s2", "global_send", "Two") });
        add ("mono", 1, 44100.0, 1024, { global ("s1", "global_send", "One") });
        add ("rate", 2, 48000.0, 1024, { global ("s48", "global_send", "Rate") });
        add ("short", 2, 44100.0, 256, { global ("sh", "global_send", "Short") });
        // Returns the manager the networks already share through the controller, which is why the
        // tests can look up the same slots.
        manager = GlobalRoutingManager::getOrCreate (&mc);
        flush();
    }

    // The id serves as map key and as the network's own id, so it has to be new in the rig: a
    // second network under a used key would replace the first and destroy its nodes.
    void add (const juce::String& id, int channels, double rate, int block, std::vector<juce::ValueTree> nodes)
    {
        RoutingSettings s;
        s.numChannels = channels;
        s.sampleRate = rate;
        s.blockSize = block;
        s.controller = &mc;
        s.id = id;
        nets[id] = std::make_unique<RoutingNetwork> (nodes, s);
    }

    // Searches the networks in key order and returns the first match, or null. Node ids must
    // therefore be unique across the whole rig and not just within one network.
    NodeBase* node (const juce::String& id) const
    {
        for (auto& [name, net] : nets)
            if (auto* n = (*net)[id])
                return n;

        return nullptr;
    }

    // The node must exist and be a WrapperNode, or the reference cast fails. The caller owns the
    // editor and has to destroy it before the rig, whose node it shows.
    template <typename E>
    std::unique_ptr<E> editor (const juce::String& id)
    {
        std::unique_ptr<juce::Component> c (dynamic_cast<WrapperNode&> (*node (id)).createExtraComponent());
        auto* e = dynamic_cast<E*> (c.get());
        EXPECT_NE (e, nullptr) << id;

        // Ownership moves to the returned pointer only after the cast succeeded. On a mismatch c
        // keeps the component and deletes it, and the caller gets null.
        if (e != nullptr)
            c.release();

        return std::unique_ptr<E> (e);
    }

    void connect (const juce::String& id, const juce::String& slot) { node (id)->setPropertyValue ("Connection", slot); }

    // Several turns, so that a message posted while an earlier one is handled is also delivered
    // before the checks.
    static void flush()
    {
        for (int i = 0; i < 3; ++i)
            runMessageLoopTurn();
    }

    // Members are destroyed from the last to the first: the manager reference goes, then the
    // networks, and the controller they point to last.
    vantor::test::TestMainController mc;
    std::map<juce::String, std::unique_ptr<RoutingNetwork>> nets;
    GlobalRoutingManager::Ptr manager;
};

juce::StringArray itemsOf (juce::ComboBox& box)
{
    juce::StringArray texts;

    // getItemText takes a position from 0 and not the item's id, so this keeps the order in which
    // the list shows its entries.
    for (int i = 0; i < box.getNumItems(); ++i)
        texts.add (box.getItemText (i));

    return texts;
}

} // namespace

// A receive can play a slot only if the channel count and sample rate are its own and the slot's
// block is at least as long as its own. A send has no such limits, as it sets the slot's format
// itself.
TEST (GlobalRoutingEditors, AReceiveListsOnlyThePreparedSlotsThatFitItAndASendListsAll)
{
    SignalSlotRig rig;
    auto rx = rig.editor<SignalEditor> ("rx");
    auto s2 = rig.editor<SignalEditor> ("s2");
    ASSERT_TRUE (rx != nullptr && s2 != nullptr);

    // Two: 2 ch at 44.1 kHz, block 1024 >= 512. One: 1 channel. Rate:
    // 48 kHz. Short: block 256 < 512. Bare: never prepared.
    EXPECT_EQ (itemsOf (rx->getSlotList()), juce::StringArray ({ "Two" }));
    EXPECT_EQ (itemsOf (s2->getSlotList()), juce::StringArray ({ "Bare", "Two", "One", "Rate", "Short" }));

    // The slots exist by now, so this returns them and creates nothing. A slot of another kind
    // would make the reference cast throw.
    auto& bare = dynamic_cast<GlobalRoutingManager::Signal&> (*rig.manager->getOrCreateSlot ("Bare", GlobalRoutingManager::SlotType::Signal));
    auto& two = dynamic_cast<GlobalRoutingManager::Signal&> (*rig.manager->getOrCreateSlot ("Two", GlobalRoutingManager::SlotType::Signal));
    EXPECT_FALSE (rx->acceptsSlot (bare));
    EXPECT_TRUE (rx->acceptsSlot (two));

    // The send shows "new", the receive hides it.
    EXPECT_TRUE (s2->getNewButton().isVisible());
    EXPECT_FALSE (rx->getNewButton().isVisible());
    EXPECT_TRUE (rx->getDebugButton().isVisible());
}

// The steps change connections one at a time and check the meter and both status texts after each.
// A send names its one receiver or counts several, while a receive names its send.
TEST (GlobalRoutingEditors, TheMeterTakesTheSlotsKindAndShowsWhileSenderAndReceiverExist)
{
    SignalSlotRig rig;

    // The kind: one value for a one-channel slot, else stereo at -100 dB.
    {
        auto s1 = rig.editor<SignalEditor> ("s1");
        auto s2 = rig.editor<SignalEditor> ("s2");
        EXPECT_EQ (s1->getMeter().getType(), vantor::VuMeter::MonoHorizontal);
        EXPECT_EQ (s2->getMeter().getType(), vantor::VuMeter::StereoHorizontal);
        // No audio has run yet, so the meter must stand at its floor.
        EXPECT_FLOAT_EQ (s2->getMeter().getLeft(), -100.0f);
        EXPECT_FLOAT_EQ (s2->getMeter().getRight(), -100.0f);
    }

    auto s2 = rig.editor<SignalEditor> ("s2");
    auto rx = rig.editor<SignalEditor> ("rx");
    auto rx2 = rig.editor<SignalEditor> ("rx2");

    // The steps are not independent: each starts from the connections the one before it left.
    struct Step
    {
        const char* what;
        std::function<void()> act;
        bool meterShown;
        const char* sendText;
        const char* receiveText;
    };

    const Step steps[] = {
        { "the send alone", [] {}, false, "", "Unconnected" },
        { "one receiver", [&] { rig.connect ("rx", "Two"); }, true, "Connected to `rx`", "Connected to `s2`" },
        { "two receivers", [&] { rig.connect ("rx2", "Two"); }, true, "Connected to 2 targets", "Connected to `s2`" },
        { "back to one", [&] { rig.connect ("rx2", ""); }, true, "Connected to `rx`", "Connected to `s2`" },
        { "no receiver", [&] { rig.connect ("rx", ""); }, false, "", "Unconnected" },
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        s.act();
        // Pending messages are delivered first, then the editors are ticked by hand, so the result
        // depends on no real timer.
        SignalSlotRig::flush();
        s2->timerCallback();
        rx->timerCallback();
        EXPECT_EQ (s2->getMeter().isVisible(), s.meterShown);
        EXPECT_EQ (s2->getStatusText(), s.sendText);
        EXPECT_EQ (rx->getStatusText(), s.receiveText);
    }

    // A receive's meter reads the slot's peaks times its gain (0.5).
    rig.connect ("rx", "Two");
    SignalSlotRig::flush();
    // Channel 0 holds 0.5 and channel 1 holds 0.25, one step of -0.25 further.
    auto b = rig.nets["two"]->block (0.5f, -0.25f);
    rig.nets["two"]->process (b);
    rx->timerCallback();
    s2->timerCallback();
    EXPECT_TRUE (rx->getMeter().isVisible());
    // On the left 0.5 times the gain 0.5 is 0.25, about -12.04 dB; on the right 0.125, about
    // -18.06 dB. The send's meter shows the slot before that gain, so its left side reads 0.5,
    // about -6.02 dB.
    EXPECT_NEAR (rx->getMeter().getLeft(), 20.0 * std::log10 (0.25), 0.01);
    EXPECT_NEAR (rx->getMeter().getRight(), 20.0 * std::log10 (0.125), 0.01);
    EXPECT_NEAR (s2->getMeter().getLeft(), 20.0 * std::log10 (0.5), 0.01);

    // The node's status text wins: a second send on "Two".
    rig.add ("dup", 2, 44100.0, 1024, { global ("s2b", "global_send", "Two") });
    auto dup = rig.editor<SignalEditor> ("s2b");
    // The send that came second gets the message. The first keeps the slot and its connection,
    // which the next check confirms.
    EXPECT_EQ (dup->getStatusText(), "Slot already has a send node");
    EXPECT_EQ (s2->getStatusText(), "Connected to `rx`");
}

TEST (GlobalRoutingEditors, TheSignalEditorsLayOutTheirTopRowAndMeter)
{
    SignalSlotRig rig;

    struct Case
    {
        const char* node;
        int w, h;
        // An empty newButton stands for a hidden one, whose bounds are not checked.
        juce::Rectangle<int> meter, newButton, debug, list;
    };

    // At width 256 the meter starts 8 below the 32 px row and is 256 - 16 = 240 wide. The list is
    // 256 - 2 * 34 = 188 wide between two buttons; without the left one it starts at 2 and still
    // ends at 222. At height 56, 24 px remain below the row, less 8 above and below, which leaves
    // 8. At 20 x 20 the sizes stop at 0 and don't go negative.
    const Case cases[] = {
        { "s2", 256, 130, { 8, 40, 240, 14 }, { 5, 5, 22, 22 }, { 229, 5, 22, 22 }, { 34, 2, 188, 28 } },
        { "rx", 256, 130, { 8, 40, 240, 14 }, {}, { 229, 5, 22, 22 }, { 2, 2, 220, 28 } },
        { "s2", 256, 114, { 8, 40, 240, 14 }, { 5, 5, 22, 22 }, { 229, 5, 22, 22 }, { 34, 2, 188, 28 } },
        // Less than 30 px below the top row: the meter takes what is left.
        { "s2", 256, 56, { 8, 40, 240, 8 }, { 5, 5, 22, 22 }, { 229, 5, 22, 22 }, { 34, 2, 188, 28 } },
        { "rx", 20, 20, { 8, 28, 4, 0 }, {}, { 5, 5, 10, 10 }, { 2, 2, 0, 16 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.node) + " " + juce::String (c.w) + " x " + juce::String (c.h));
        auto e = rig.editor<SignalEditor> (c.node);
        e->setSize (c.w, c.h);
        EXPECT_EQ (e->getMeter().getBounds(), c.meter);
        EXPECT_EQ (e->getDebugButton().getBounds(), c.debug);
        EXPECT_EQ (e->getSlotList().getBounds(), c.list);

        if (! c.newButton.isEmpty())
            EXPECT_EQ (e->getNewButton().getBounds(), c.newButton);
    }

    // Read before a setSize, so this is the size the editor gives itself.
    EXPECT_EQ (rig.editor<SignalEditor> ("s2")->getBounds(), juce::Rectangle<int> (0, 0, 256, 114)) << "the signal editors' size";
}

// The knob is found through the node component around the editor, so the test builds that
// component first and later ticks an editor without one.
TEST (GlobalRoutingEditors, TheCableEditorShowsTheValueAndHidesTheKnobWhileTheOutputIsConnected)
{
    vantor::test::TestMainController mc;
    RoutingSettings s;
    s.controller = &mc;
    RoutingNetwork net ({ global ("cb", "global_cable", "C", 0.75) }, s);
    auto manager = GlobalRoutingManager::getOrCreate (&mc);
    auto* node = net.as<routing::GlobalCableNode> ("cb");
    ASSERT_NE (node, nullptr);

    // The editor inside its node component, as the graph shows it.
    std::unique_ptr<juce::Component> component (node->createComponent());
    auto* nc = dynamic_cast<DefaultParameterNodeComponent*> (component.get());
    ASSERT_NE (nc, nullptr);
    auto* editor = dynamic_cast<CableEditor*> (nc->getExtraDisplay());
    ASSERT_NE (editor, nullptr);

    // Layout at 256 x 130: t 32, gap 10, meter 34 - 20 high, gap 10, the
    // handle below.
    component->setBounds (node->getPositionInCanvas ({ 0, 0 }));
    // Laying out the component gives the editor its height. Its width is then set explicitly, so
    // that the positions below start from a known size.
    EXPECT_EQ (editor->getHeight(), 130);
    editor->setSize (256, 130);
    EXPECT_EQ (editor->getMeter().getBounds(), juce::Rectangle<int> (10, 52, 236, 14));
    // The meter's band runs from 32 + 10 = 42 to 76, and taking 10 off each side puts the meter at
    // 52 with height 14. Another gap of 10 puts the handle at 86, which leaves 130 - 86 = 44.
    EXPECT_EQ (editor->getDragHandle().getBounds(), juce::Rectangle<int> (0, 86, 256, 44));
    EXPECT_EQ (editor->getNewButton().getBounds(), juce::Rectangle<int> (5, 5, 22, 22));
    EXPECT_EQ (editor->getDebugButton().getBounds(), juce::Rectangle<int> (229, 5, 22, 22));
    EXPECT_EQ (editor->getSlotList().getBounds(), juce::Rectangle<int> (34, 2, 188, 28));
    EXPECT_EQ (editor->getDragHandle().getSourceNode(), node);

    // Accepts whichever slider comes first, which is enough as the node is expected to show one
    // knob.
    const std::function<bool (ParameterSlider&)> any = [] (ParameterSlider&) { return true; };
    auto* knob = routing::findParameterSlider<ParameterSlider> (nc, any);
    ASSERT_NE (knob, nullptr);

    auto& cable = static_cast<GlobalRoutingManager::Cable&> (*manager->getOrCreateSlot ("C", GlobalRoutingManager::SlotType::Cable));

    struct Step { const char* what; double value; bool connect; };

    for (const auto& step : { Step { "as stored", 0.75, false }, Step { "a script's value", 0.25, false },
                              Step { "connected", 0.5, true }, Step { "disconnected", 0.0, false } })
    {
        SCOPED_TRACE (step.what);

        // The first step leaves the cable untouched, so its 0.75 has to come from the stored
        // Value. The later values are set on the cable itself, without a sending node.
        if (step.value != 0.75)
            cable.setValue (nullptr, step.value);

        // A bare dynamic_base without a target is enough to count as connected. Null removes the
        // connection, and the next tick must bring the knob back.
        node->getModulationOutput()->setConnection (node, step.connect ? new parameter::dynamic_base() : nullptr);
        editor->timerCallback();
        EXPECT_FLOAT_EQ (editor->getMeter().getLeft(), (float) step.value);
        EXPECT_EQ (knob->isVisible(), ! step.connect);
    }

    // Without a node component around it the tick only reads the cable.
    auto alone = std::unique_ptr<juce::Component> (node->createExtraComponent());
    auto& e = dynamic_cast<CableEditor&> (*alone);
    cable.setValue (nullptr, 0.125);
    // With no node component above it there is no knob to show or hide, and the tick has to cope
    // with that and still update the meter.
    e.timerCallback();
    EXPECT_FLOAT_EQ (e.getMeter().getLeft(), 0.125f);
}

} // namespace nodalis::test
