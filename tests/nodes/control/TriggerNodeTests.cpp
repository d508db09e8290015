// resetter, input_toggle and xy: cable nodes that send from their setters,
// as plain objects with a logging output and inside networks (the xy pad's
// two outputs, its undo step and an output driving its own input).

#include "nodes/control/TriggerNodes.h"
#include "tests/nodes/control/ControlTestSupport.h"

#include <gtest/gtest.h>

using namespace nodalis;
using namespace nodalis::test;

namespace
{
using XY = control::xy<parameter::dynamic_list>;
}

// Two equal values in a row still give two full impulses, 0 then 1 each, so repeats are not
// filtered out and the 0.7 itself does not appear at the output. The trigger count rises once per
// call, not once per number sent.
TEST (TriggerNodes, ResetterSendsAnInvertedImpulseAtEveryCall)
{
    ControlProbe<control::resetter<holder>> p;
    p.set ("Value", 0.7);
    p.set ("Value", 0.7);
    EXPECT_EQ (p.take(), (std::vector<double> { 0.0, 1.0, 0.0, 1.0 }));
    EXPECT_EQ (p.node->getTriggerCount(), 2);
}

TEST (TriggerNodes, InputToggleSendsTheSelectedValueOnly)
{
    struct Step
    {
        const char* parameter;
        double value;
        // What the output must receive during this step alone. An empty list means that the setter
        // stored its value, or refused it, without sending.
        std::vector<double> sent;
    };

    // Starts with the second value selected.
    const std::vector<Step> steps {
        { "Value1", 0.2, {} },
        { "Value2", 0.9, { 0.9 } },
        { "Input", 0.4, { 0.2 } },
        { "Value2", 0.8, {} },
        { "Value1", 0.3, { 0.3 } },
        { "Input", 0.5, { 0.8 } },
        { "Value1", 0.1, {} },
        { "Input", std::numeric_limits<double>::quiet_NaN(), {} },
    };

    // Traced: "Value1" 0.2 is stored silently, "Value2" 0.9 goes out because the second value is
    // selected, and "Input" 0.4 selects the first and sends the stored 0.2. "Input" 0.5 later
    // sends 0.8, which was stored while the first value was selected. The switch therefore lies
    // above 0.4 and at 0.5 at the latest.
    ControlProbe<control::input_toggle<holder>> p;

    for (const auto& s : steps)
    {
        SCOPED_TRACE (juce::String (s.parameter) + " " + juce::String (s.value));
        p.set (s.parameter, s.value);
        // take() has to empty the log as well as return it, since each step is compared with its
        // own values only.
        EXPECT_EQ (p.take(), s.sent);
    }

    EXPECT_TRUE (NodeTypeRegistry::hasProperty ("input_toggle", "UseUnnormalisedModulation"));
}

namespace
{
// Builds the tree of a stored xy node. The count is written twice, as the "NumParameters" property
// and as one SwitchTarget child per output, and the two must agree as they would in a saved
// network.
juce::ValueTree xyTree (int stored)
{
    auto t = node ("xy", "control.xy");
    juce::ValueTree properties (PropertyIds::Properties);
    juce::ValueTree property (PropertyIds::Property);
    property.setProperty (PropertyIds::ID, "NumParameters", nullptr);
    property.setProperty (PropertyIds::Value, stored, nullptr);
    properties.appendChild (property, nullptr);
    t.appendChild (properties, nullptr);

    juce::ValueTree switchTargets (PropertyIds::SwitchTargets);

    for (int i = 0; i < stored; ++i)
        switchTargets.appendChild (juce::ValueTree (PropertyIds::SwitchTarget), nullptr);

    t.appendChild (switchTargets, nullptr);
    return t;
}
} // namespace

TEST (TriggerNodes, XyAlwaysHasTwoOutputsWhateverWasStored)
{
    for (const int stored : { 1, 0, 5 })
    {
        SCOPED_TRACE (stored);
        auto t = xyTree (stored);

        EnvelopeNetwork net ({ t }, false);
        auto* n = net["xy"];
        ASSERT_NE (n, nullptr);
        auto& list = net.object<XY> ("xy").getParameter();
        EXPECT_EQ (list.getNumOutputs(), 2);
        // The count lives in the list, in the SwitchTargets children and in the property. All
        // three must end at 2, whether outputs had to be added (0, 1) or removed (5).
        EXPECT_EQ (n->getValueTree().getChildWithName (PropertyIds::SwitchTargets).getNumChildren(), 2);
        EXPECT_EQ ((int) list.getNumOutputsProperty().getValue(), 2);
    }

    // With undo on, the change is one step: undoing it brings back what was
    // stored.
    EnvelopeNetwork net ({}, false);
    net->setUndoEnabled (true);
    auto* um = net->getUndoManager();
    ASSERT_NE (um, nullptr);
    um->beginNewTransaction();
    // A ValueTree is a handle on shared data, so t still shows the node's tree after creation,
    // undo and redo.
    auto t = xyTree (5);
    ASSERT_NE (net->createFromValueTree (false, t, true), nullptr);
    EXPECT_EQ (t.getChildWithName (PropertyIds::SwitchTargets).getNumChildren(), 2);
    um->undo();
    EXPECT_EQ (t.getChildWithName (PropertyIds::SwitchTargets).getNumChildren(), 5);
    EXPECT_EQ ((int) t.getChildWithName (PropertyIds::Properties).getChild (0)[PropertyIds::Value], 5);
    um->redo();
    EXPECT_EQ (t.getChildWithName (PropertyIds::SwitchTargets).getNumChildren(), 2);
}

TEST (TriggerNodes, XySendsBothAxesAndAnOutputIntoItsOwnInputReturns)
{
    EnvelopeNetwork net ({ node ("xy", "control.xy"), node ("mul", "math.mul") }, false);
    auto* xy = net["xy"];
    ASSERT_NE (xy, nullptr);
    auto& object = net.object<XY> ("xy");
    OutputLog log;
    // The log notes the output index beside each value, which shows that "X" leaves by output 0
    // and "Y" by output 1. The -0.5 must arrive without being clamped to 0.
    log.attach (object.getParameter());

    net.setValue ("xy", "X", 0.25);
    net.setValue ("xy", "Y", -0.5);
    EXPECT_EQ (log.entries, (std::vector<std::pair<int, double>> { { 0, 0.25 }, { 1, -0.5 } }));
    EXPECT_DOUBLE_EQ (object.getParameter().getLastValue (1), -0.5);

    // Output 0 drives the pad's own "X": the value goes out once and the
    // call returns.
    EnvelopeNetwork loop ({ node ("xy", "control.xy") }, false);
    // Closes a circle: setting "X" sends to output 0, which sets "X" again. If nothing stopped
    // that, setValue below would recurse until the stack was used up, so reaching the checks is
    // part of the test.
    loop["xy"]->addModulationConnection (0, loop["xy"]->getParameterFromName ("X"));
    loop->prepareToPlay (44100.0, 64);
    loop.setValue ("xy", "X", 0.75);
    EXPECT_DOUBLE_EQ (loop.object<XY> ("xy").getParameter().getLastValue (0), 0.75);
    EXPECT_DOUBLE_EQ (loop["xy"]->getParameterFromName ("X")->getValue(), 0.75);
}
