// The clone control nodes and the clone holder, inside networks that hold a
// clone container of math.mul clones (made by the test), and the
// duplication logic's formulas as a table.

#include "nodes/control/CloneNodes.h"
#include "nodes/graph/DataWrapper.h"
#include "nodes/network/NodeContainer.h"
#include "tests/nodes/envelope/EnvelopeTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace nodalis;
using namespace nodalis::test;

namespace
{
using Pack = vantor::SliderPackData;
using Forward = control::clone_forward<parameter::clone_holder>;
using Cable = control::clone_cable<parameter::clone_holder, duplilogic::dynamic>;
using ClonePack = control::dynamic_dupli_pack;

constexpr double unreached = -1.0;

void storeParameter (juce::ValueTree& t, const juce::String& id, juce::var value, juce::var maxValue = {})
{
    juce::ValueTree p (ids::Parameter);
    p.setProperty (ids::ID, id, nullptr);
    p.setProperty (ids::Value, value, nullptr);

    if (! maxValue.isVoid())
    {
        p.setProperty (ids::MinValue, 0.0, nullptr);
        p.setProperty (ids::MaxValue, maxValue, nullptr);
    }

    t.getOrCreateChildWithName (ids::Parameters, nullptr).appendChild (p, nullptr);
}

// A clone container "clone" of n chains "c1" ... each holding "m1" ...
// (math.mul, "Value" 0 ... maxValue), all n active.
juce::ValueTree cloneContainer (int n, double maxValue = 1.0)
{
    auto clone = node ("clone", "container.clone");
    storeParameter (clone, "NumClones", n);
    juce::ValueTree nodes (ids::Nodes);

    for (int i = 1; i <= n; ++i)
    {
        auto mul = node ("m" + juce::String (i), "math.mul");
        storeParameter (mul, "Value", 1.0, maxValue);
        nodes.appendChild (node ("c" + juce::String (i), "container.chain", { mul }), nullptr);
    }

    clone.appendChild (nodes, nullptr);
    return clone;
}

struct CloneNetwork
{
    CloneNetwork (const juce::String& path, int numClones, double maxValue = 1.0)
        : net ({ cloneContainer (numClones, maxValue), node ("src", path), node ("outside", "math.mul") }, false),
          numClones (numClones)
    {
    }

    NodeBase* source() const { return net["src"]; }
    parameter::clone_holder& holder() const { return *dynamic_cast<parameter::clone_holder*> (dynamic_cast<ModulationSourceNode*> (source())->getModulationOutput()); }

    void connect (const juce::String& nodeId)
    {
        auto targets = dynamic_cast<ModulationSourceNode*> (source())->getModulationTargetTree();
        targets.removeAllChildren (nullptr);
        source()->addModulationConnection (0, net[nodeId]->getParameterFromName ("Value"));
    }

    parameter::dynamic_base& target (int clone) const
    {
        return *net["m" + juce::String (clone + 1)]->getParameterFromName ("Value")->getDynamicParameter();
    }

    // Marks every clone's target as not reached.
    void mark() const
    {
        for (int i = 0; i < numClones; ++i)
            target (i).setDisplayValue (unreached);
    }

    std::vector<double> received() const
    {
        std::vector<double> v;

        for (int i = 0; i < numClones; ++i)
            v.push_back (target (i).getDisplayValue());

        return v;
    }

    void set (const juce::String& parameterId, double v) const { net.setValue ("src", parameterId, v); }

    void setContainerCount (int n) const { net.setValue ("clone", "NumClones", (double) n); }

    juce::String errorOf (const juce::String& id) const { return net->getErrorList().getErrorMessageForNode (net[id]); }

    EnvelopeNetwork net;
    const int numClones;
};

void expectValues (const std::vector<double>& actual, const std::vector<double>& expected, const juce::String& what)
{
    ASSERT_EQ (actual.size(), expected.size()) << what;

    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], 1e-9) << what << ", clone " << i;
}
} // namespace

//==============================================================================
TEST (CloneNodes, DuplicationLogicFormulas)
{
    struct Case
    {
        const char* mode;
        int n;
        double value, gamma;
        std::vector<double> expected;
    };

    const std::vector<Case> cases {
        { "Spread", 5, 1.0, 0.0, { 0.0, 0.25, 0.5, 0.75, 1.0 } },
        { "Spread", 1, 1.0, 0.0, { 0.5 } },
        { "Toggle", 4, 0.5, 0.0, { 1.0, 1.0, 1.0, 0.0 } },
        { "Scale", 3, 0.8, 0.0, { 0.0, 0.4, 0.8 } },
        { "Scale", 3, 0.8, 1.0, { 0.0, 0.4, 0.8 } },
        { "Harmonics", 3, 0.1, 0.0, { 0.1, 0.2, 0.3 } },
        { "Triangle", 3, 1.0, 0.0, { 0.0, 1.0, 0.0 } },
        { "Fixed", 2, 0.3, 0.5, { 0.3, 0.3 } },
        { "Ducker", 4, 1.0, 0.0, { 0.25, 0.25, 0.25, 0.25 } },
        { "Ducker", 4, 1.0, 0.5, { 0.5, 0.5, 0.5, 0.5 } },
        { "Nyquist", 2, 0.5, 0.0, { 0.5, 0.0 } },
        { "Unknown", 2, 0.5, 0.0, { 0.0, 0.0 } },
    };

    for (const auto& c : cases)
    {
        duplilogic::dynamic logic;
        logic.setMode ({}, c.mode);
        std::vector<double> values;

        for (int i = 0; i < c.n; ++i)
            values.push_back (logic.getValue (i, c.n, c.value, c.gamma));

        expectValues (values, c.expected, juce::String (c.mode) + " n " + juce::String (c.n) + " gamma " + juce::String (c.gamma));
    }

    // Random stays within 0 ... 1 around each clone's position.
    duplilogic::dynamic logic;
    logic.setMode ({}, "Random");

    for (int k = 0; k < 100; ++k)
    {
        const auto v = logic.getValue (1, 3, 0.2, 0.0);
        EXPECT_GE (v, 0.3);
        EXPECT_LE (v, 0.7);
    }
}

//==============================================================================
TEST (CloneNodes, ForwardReachesTheExistingClonesAndFollowsTheCountRule)
{
    CloneNetwork n ("control.clone_forward", 2);
    n.connect ("m1");
    auto& forward = n.net.object<Forward> ("src");

    // The container told its count when the node registered.
    EXPECT_EQ (forward.getNumClones(), 2);

    n.set ("NumClones", 4);
    EXPECT_EQ (forward.getNumClones(), 4);
    n.mark();
    n.set ("Value", 0.25);
    expectValues (n.received(), { 0.25, 0.25 }, "count 4, 2 clones");

    struct Case
    {
        double numClones;
        int count;
        bool sends;
    };

    // 3.7 after 3 still differs as a number; 200 is beyond the range a
    // script may widen; the current count sends nothing.
    for (auto c : { Case { 3.0, 3, true }, Case { 3.7, 3, true }, Case { 3.0, 3, false }, Case { 200.0, 128, true },
                    Case { 128.0, 128, false }, Case { 0.0, 1, true } })
    {
        n.mark();
        forward.setNumClones (c.numClones);
        EXPECT_EQ (forward.getNumClones(), c.count) << "NumClones " << c.numClones;
        EXPECT_EQ (n.received()[0] == 0.25, c.sends) << "NumClones " << c.numClones;
    }

    // The container's count notification follows the same rule.
    forward.setNumClones (5);
    n.mark();
    n.setContainerCount (1);
    EXPECT_EQ (forward.getNumClones(), 1);
    expectValues (n.received(), { 0.25, unreached }, "container count 1");
    n.mark();
    forward.numClonesChanged (1);
    expectValues (n.received(), { unreached, unreached }, "unchanged container count");
}

TEST (CloneNodes, CableSpreadsTogglesAndReactsToNotes)
{
    CloneNetwork n ("control.clone_cable", 5);
    n.connect ("m1");
    auto& cable = n.net.object<Cable> ("src");
    EXPECT_EQ (cable.getNumClones(), 5);

    n.set ("Gamma", 0.0);
    n.set ("Value", 1.0);
    expectValues (n.received(), { 0.0, 0.25, 0.5, 0.75, 1.0 }, "Spread");

    // "Fixed": a note-on of A4 sends 440 / 20000 to every clone.
    n.source()->setPropertyValue ("Mode", "Fixed");
    n.mark();
    vantor::VantorEvent on (vantor::VantorEvent::Type::NoteOn, 69, 100, 1);
    cable.handleEvent (on);
    expectValues (n.received(), { 0.022, 0.022, 0.022, 0.022, 0.022 }, "Fixed, A4");

    // Other events send nothing.
    n.mark();
    vantor::VantorEvent off (vantor::VantorEvent::Type::NoteOff, 69, 0, 1);
    cable.handleEvent (off);
    expectValues (n.received(), { unreached, unreached, unreached, unreached, unreached }, "note-off");

    // "Toggle": the container's count leaves the node's count; the
    // parameter still changes it.
    n.source()->setPropertyValue ("Mode", "Toggle");
    n.setContainerCount (3);
    EXPECT_EQ (cable.getNumClones(), 5);
    n.set ("NumClones", 4);
    EXPECT_EQ (cable.getNumClones(), 4);

    // An unknown mode text sends 0 to every clone.
    n.source()->setPropertyValue ("Mode", "spread");
    n.mark();
    n.set ("Value", 0.7);
    expectValues (n.received(), { 0.0, 0.0, 0.0, 0.0, unreached }, "unknown mode");

    // A value outside 0 ... 1 (a script's, a modulation's): "Scale" with a
    // gamma between 0 and 1 has no real result for a negative one; no clone
    // gets a value that is not a number, and the holder keeps none.
    n.source()->setPropertyValue ("Mode", "Scale");
    n.set ("Gamma", 0.5);
    n.mark();
    cable.setValue (-0.5);

    for (auto v : n.received())
        EXPECT_TRUE (std::isfinite (v)) << v;

    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (std::isfinite (n.holder().getCloneValue (i))) << "clone " << i;
}

TEST (CloneNodes, PackSendsEachCloneItsSlider)
{
    CloneNetwork n ("control.clone_pack", 8);
    auto& node = n.net.object<ClonePack> ("src");
    Pack::Ptr pack = new Pack();
    pack->setNumSliders (4);
    pack->setFromFloatArray ({ 0.1f, 0.2f, 0.3f, 0.4f }, juce::dontSendNotification);
    node.setExternalData (ostrin::ExternalData (pack.get()), 0);
    n.connect ("m1");

    // Value 1 (the default) sends the sliders unscaled, only to the clones
    // that have one.
    EXPECT_EQ (node.getNumClones(), 8);
    n.mark();
    node.setValue (1.0);
    const auto f = [] (float x) { return (double) x; };
    expectValues (n.received(), { f (0.1f), f (0.2f), f (0.3f), f (0.4f), unreached, unreached, unreached, unreached }, "count 8");

    // Raising the count from 2 to 4 reaches the clones it adds.
    node.setNumClones (2);
    n.mark();
    node.setNumClones (4);
    expectValues (n.received(), { unreached, unreached, f (0.3f), f (0.4f), unreached, unreached, unreached, unreached }, "2 -> 4");

    // A slider past the count sends nothing; one below it its clone.
    pack->setNumSliders (8);
    n.mark();
    pack->setValue (5, 0.9f, juce::sendNotificationSync);
    pack->setValue (1, 0.5f, juce::sendNotificationSync);
    expectValues (n.received(), { unreached, f (0.5f), unreached, unreached, unreached, unreached, unreached, unreached }, "sliders 5 and 1");

    // All sliders at once (index -1) resend every clone below the count.
    n.mark();
    pack->setFromFloatArray ({ 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f }, juce::sendNotificationSync);
    expectValues (n.received(), { 0.5, 0.5, 0.5, 0.5, unreached, unreached, unreached, unreached }, "setFromFloatArray");

    n.set ("Value", 0.5);
    EXPECT_DOUBLE_EQ (n.received()[0], 0.25);
    EXPECT_DOUBLE_EQ (n.received()[4], unreached);
}

//==============================================================================
TEST (CloneHolder, ConnectsOnlyTheFirstCloneAndMapsNormalisedValues)
{
    CloneNetwork n ("control.clone_pack", 3, 10.0);
    auto& node = n.net.object<ClonePack> ("src");
    Pack::Ptr pack = new Pack();
    pack->setNumSliders (3);
    pack->setFromFloatArray ({ 0.5f, 0.25f, 1.0f }, juce::dontSendNotification);
    node.setExternalData (ostrin::ExternalData (pack.get()), 0);

    n.connect ("m2");
    EXPECT_TRUE (n.errorOf ("clone").contains ("You need to connect the first clone")) << n.errorOf ("clone");
    EXPECT_EQ (n.holder().getNumCloneTargets(), 0);

    n.connect ("outside");
    EXPECT_TRUE (n.errorOf ("outside").contains ("Can't connect clone source to uncloned node")) << n.errorOf ("outside");
    EXPECT_EQ (n.holder().getNumCloneTargets(), 0);
    EXPECT_EQ (n.holder().getCloneContainer(), nullptr);

    n.connect ("m1");
    EXPECT_TRUE (n.errorOf ("outside").isEmpty()) << n.errorOf ("outside");
    EXPECT_TRUE (n.errorOf ("clone").isEmpty()) << n.errorOf ("clone");
    EXPECT_EQ (n.holder().getNumCloneTargets(), 3);

    // "Value" 0 ... 10 in every clone: the normalised values are mapped.
    n.set ("Value", 1.0);
    expectValues (n.received(), { 5.0, 2.5, 10.0 }, "mapped into 0 ... 10");
}

TEST (CloneHolder, RebuildKeepsTheContainersOwnStructureError)
{
    CloneNetwork n ("control.clone_forward", 2);
    n.connect ("m1");
    ASSERT_EQ (n.holder().getNumCloneTargets(), 2);

    // A third clone that holds one node more than the first.
    auto mul = node ("m3", "math.mul");
    storeParameter (mul, "Value", 1.0, 1.0);
    n.net["clone"]->getValueTree().getChildWithName (ids::Nodes).appendChild (
        node ("c3", "container.chain", { mul, node ("extra", "math.add") }), nullptr);

    // The holder followed the new clone and left the container's error alone.
    EXPECT_EQ (n.holder().getNumCloneTargets(), 3);
    EXPECT_TRUE (n.errorOf ("clone").contains ("clone doesn't match")) << n.errorOf ("clone");

    // Its own error goes with the next good connection.
    n.connect ("m2");
    EXPECT_TRUE (n.errorOf ("clone").contains ("You need to connect the first clone")) << n.errorOf ("clone");
    n.connect ("m1");
    EXPECT_TRUE (n.errorOf ("clone").isEmpty()) << n.errorOf ("clone");
}

// A clone node that goes away leaves the container's count listeners at
// once (a count change on another thread then never reaches a node half
// destroyed).
TEST (CloneHolder, DeletedNodeLeavesTheContainersCountListeners)
{
    for (auto path : { "control.clone_forward", "control.clone_cable", "control.clone_pack" })
    {
        CloneNetwork n (path, 2);
        n.connect ("m1");
        auto* container = dynamic_cast<CloneNode*> (n.net["clone"]);
        ASSERT_NE (container, nullptr);
        ASSERT_EQ (container->getCloneManager().getNumListeners(), 1) << path;

        NodeBase::WeakPtr source (n.source());
        auto rootNodes = n.net->getRootNode()->getValueTree().getChildWithName (ids::Nodes);
        rootNodes.removeChild (rootNodes.getChildWithProperty (ids::ID, "src"), nullptr);
        ASSERT_TRUE (n.net->deleteIfUnused ("src")) << path;
        ASSERT_EQ (source.get(), nullptr) << path;

        EXPECT_EQ (container->getCloneManager().getNumListeners(), 0) << path;
        container->getCloneManager().setNumActiveClones (1, true);
    }
}

// The editing thread rebuilds the per-clone targets while another thread
// keeps setting clone values: the rebuild's resend never stores an older
// value over one set meanwhile.
TEST (CloneHolderThreads, RebuildNeverOverwritesANewerCloneValue)
{
    CloneNetwork n ("control.clone_forward", 2);
    n.connect ("m1");
    auto& holder = n.holder();
    auto* container = dynamic_cast<CloneNode*> (n.net["clone"]);
    ASSERT_NE (container, nullptr);

    std::atomic<bool> stop { false };
    std::atomic<int> overwritten { 0 }, sent { 0 };

    std::thread sender ([&]
    {
        for (int k = 1; ! stop.load(); ++k)
        {
            holder.setCloneValue (0, (double) k);

            if (holder.getCloneValue (0) != (double) k)
                overwritten.fetch_add (1);

            sent.fetch_add (1);
        }
    });

    int rebuilds = 0;

    for (const auto end = juce::Time::getMillisecondCounter() + 1000; juce::Time::getMillisecondCounter() < end; ++rebuilds)
        holder.rebuild (container);

    stop = true;
    sender.join();

    EXPECT_EQ (overwritten.load(), 0) << "of " << sent.load() << " values, " << rebuilds << " rebuilds";
    EXPECT_GT (sent.load(), 0);
    EXPECT_EQ (holder.getNumCloneTargets(), 2);
}
