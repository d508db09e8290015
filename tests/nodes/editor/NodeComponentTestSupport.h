#pragma once

// The node component tests' network (a script module's network, undo on):
//
//   net (container.chain)
//     osc1 (core.oscillator, named "Osc")
//     gain1 (math.mul)
//     bypass (container.soft_bypass) > inner (math.mul)
//     plain (container.chain, macro "Mix") > inner2 (math.mul)
//     locked (container.chain, "Locked")
//
// DragGraph: a graph view that takes every dragged component and records
// the drag, the shown root and the layout requests.

#include "nodes/editor/SpecialNodeComponents.h"
#include "tests/nodes/editor/KnobTestSupport.h"

namespace nodalis::test
{

inline juce::ValueTree componentNetwork()
{
    auto osc = knobNode ("osc1", "core.oscillator");
    osc.setProperty (kids::Name, "Osc", nullptr);
    auto locked = knobNode ("locked", "container.chain");
    locked.setProperty (kids::Locked, true, nullptr);

    return knobNode ("net", "container.chain",
                     { osc, knobNode ("gain1", "math.mul"),
                       knobNode ("bypass", "container.soft_bypass", { knobNode ("inner", "math.mul") }),
                       withMacro (knobNode ("plain", "container.chain", { knobNode ("inner2", "math.mul") }), "Mix"),
                       locked });
}

struct DragGraph : public TestGraph
{
    NodeBase* getCurrentRootNode() const override { return root; }

    bool setCurrentlyDraggedComponent (juce::Component* c) override
    {
        dragged = c;
        return true;
    }

    juce::Component* getCurrentlyDraggedComponent() const override { return dragged; }
    bool isCopyDragging() const override { return copy; }
    void updateDragging (juce::Point<int>, bool shouldCopy) override { copy = shouldCopy; }

    void finishDragging (bool) override
    {
        ++numDrops;
        dragged = nullptr;
    }

    void resizeNodes() override { ++numResizes; }

    NodeBase* root = nullptr;
    juce::Component* dragged = nullptr;
    bool copy = false;
    int numDrops = 0;
    int numResizes = 0;
};

struct ComponentRig
{
    ComponentRig() : rig (componentNetwork())
    {
        graph.setBounds (0, 0, 1000, 800);
    }

    // The node's component in the graph (the node's own for nodes, a plain
    // one for the containers, whose views come later).
    NodeComponent& show (const juce::String& id, juce::Rectangle<int> bounds = { 10, 10, 276, 110 })
    {
        auto* n = rig[id];
        std::unique_ptr<juce::Component> c (dynamic_cast<NodeContainer*> (n) != nullptr ? new NodeComponent (n)
                                                                                        : n->createComponent());
        auto* nc = dynamic_cast<NodeComponent*> (c.get());
        jassert (nc != nullptr);
        c.release();
        components.add (nc);
        graph.addAndMakeVisible (nc);
        nc->setBounds (bounds);
        return *nc;
    }

    void clearUndoTransaction() { rig.undo().beginNewTransaction(); }

    ~ComponentRig() { components.clear(); }

    KnobRig rig;
    DragGraph graph;
    juce::OwnedArray<NodeComponent> components;
};

} // namespace nodalis::test
