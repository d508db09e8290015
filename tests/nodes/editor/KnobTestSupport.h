#pragma once

// The knob tests' network: a script module of a test controller (its id
// "Interface") that holds one network built from its stored tree, undo on:
//
//   net (container.chain, macro "Mix")
//     gain1 (math.mul)        the knob's usual parameter, "Value"
//     gain2 (math.mul)
//     folder (container.chain, folded, macro "Mix")
//       inner (math.mul)
//
// A graph component (NetworkGraphBase) holds the knobs at 100 x 76, and
// synthetic mouse events are sent straight to the components.

#include "nodes/editor/NetworkGraphBase.h"
#include "nodes/editor/knobs/ParameterSlider.h"
#include "nodes/editor/knobs/RangeComponent.h"
#include "nodes/network/DspNetwork.h"
#include "nodes/network/NetworkIds.h"
#include "tests/nodes/network/NetworkTestSupport.h"
#include "tests/frontend/controller/TestMainController.h"
#include "tests/support/ThreadTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace nodalis::test
{

namespace kids = PropertyIds;

inline juce::ValueTree knobNode (const juce::String& id, const juce::String& path,
                                 std::initializer_list<juce::ValueTree> children = {})
{
    return node (id, path, children);
}

inline juce::ValueTree withMacro (juce::ValueTree container, const juce::String& id)
{
    ParameterData d (id);
    auto p = d.createValueTree();
    p.appendChild (juce::ValueTree (kids::Connections), nullptr);
    container.getOrCreateChildWithName (kids::Parameters, nullptr).appendChild (p, nullptr);
    return container;
}

inline juce::ValueTree defaultKnobNetwork()
{
    auto folder = withMacro (knobNode ("folder", "container.chain", { knobNode ("inner", "math.mul") }), "Mix");
    folder.setProperty (kids::Folded, true, nullptr);

    return withMacro (knobNode ("net", "container.chain",
                                { knobNode ("gain1", "math.mul"), knobNode ("gain2", "math.mul"), folder }),
                      "Mix");
}

inline void pumpFor (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

// Runs the message loop until the condition holds (false after the
// deadline).
inline bool pumpUntilTrue (const std::function<bool()>& condition, int timeoutMs = 10000)
{
    const vantor::test::Deadline deadline (timeoutMs);

    while (! condition())
    {
        if (deadline.hasPassed())
            return condition();

        pumpFor (2);
    }

    return true;
}

struct TestGraph : public juce::Component,
                   public NetworkGraphBase
{
    juce::Component& getGraphComponent() override { return *this; }
    bool isProbeSelectionEnabled() const override { return probeSelection; }

    void paint (juce::Graphics& g) override
    {
        ++numPaints;
        g.fillAll (juce::Colour (0xff1b1b1b));
    }

    bool probeSelection = false;
    int numPaints = 0;
};

struct KnobRig
{
    explicit KnobRig (juce::ValueTree root = defaultKnobNetwork())
    {
        processor = std::make_unique<vantor::test::TestScriptProcessor> (&mc, "Interface", true);

        juce::ValueTree network (kids::Network);
        network.setProperty (kids::ID, "net", nullptr);
        network.appendChild (root, nullptr);

        juce::ValueTree state ("Processor");
        juce::ValueTree list ("Networks");
        list.appendChild (network, nullptr);
        state.appendChild (list, nullptr);
        processor->restoreNetworks (state);
        net = processor->getActiveNetwork();
        net->setUndoEnabled (true);
        graph.setBounds (0, 0, 400, 300);
    }

    ~KnobRig()
    {
        sliders.clear();
        processor->clearAllNetworks();
    }

    NodeBase* operator[] (const juce::String& id) const { return net->getNodeForId (id); }

    Parameter& parameter (const juce::String& nodeId, const juce::String& id = "Value") const
    {
        return *(*this)[nodeId]->getParameterFromName (id);
    }

    juce::ValueTree tree (const juce::String& nodeId, const juce::String& id = "Value") const
    {
        return parameter (nodeId, id).getTreeWithValue();
    }

    // A knob for the node's parameter in the graph, at (x, y), 100 x 76.
    ParameterSlider& knob (const juce::String& nodeId, const juce::String& id = "Value", juce::Point<int> at = {})
    {
        auto* node = (*this)[nodeId];
        int index = -1;

        for (int i = 0; i < node->getNumParameters(); ++i)
            if (node->getParameterFromIndex (i)->getId() == id)
                index = i;

        auto* s = sliders.add (new ParameterSlider (node, index));
        graph.addAndMakeVisible (s);
        s->setBounds (at.x, at.y, 100, 76);
        return *s;
    }

    // Connects the source container's macro parameter to the target (the
    // "Connection" tree appended to the macro's "Connections").
    void connect (const juce::String& sourceNode, const juce::String& sourceParameter, const juce::String& targetNode,
                  const juce::String& targetParameter = "Value")
    {
        juce::ValueTree c (kids::Connection);
        c.setProperty (kids::NodeId, targetNode, nullptr);
        c.setProperty (kids::ParameterId, targetParameter, nullptr);
        tree (sourceNode, sourceParameter).getOrCreateChildWithName (kids::Connections, nullptr).appendChild (c, net->getUndoManager());
    }

    juce::UndoManager& undo() const { return *net->getUndoManager(); }

    vantor::test::TestMainController mc;
    std::unique_ptr<vantor::test::TestScriptProcessor> processor;
    DspNetwork* net = nullptr;
    TestGraph graph;
    juce::OwnedArray<ParameterSlider> sliders;
};

// A mouse event for the component at pos (pressed at down, the drag flag
// as given).
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> pos, juce::ModifierKeys mods = {},
                                 std::optional<juce::Point<float>> down = {}, int clicks = 1)
{
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    const auto pressedAt = down.value_or (pos);

    return juce::MouseEvent (source, pos, mods, juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &c, &c, now,
                             pressedAt, now, clicks, pressedAt != pos);
}

// A press at from, a drag to to and the release there.
inline void dragOn (juce::Component& c, juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods = {})
{
    const auto held = mods.withFlags (juce::ModifierKeys::leftButtonModifier);
    c.mouseDown (mouseAt (c, from, held));
    c.mouseDrag (mouseAt (c, to, held, from));
    c.mouseUp (mouseAt (c, to, mods, from));
}

} // namespace nodalis::test
