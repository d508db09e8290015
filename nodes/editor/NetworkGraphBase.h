#pragma once

// NetworkGraphBase: what the components inside a network's graph view
// reach of the view: it is found as their nearest ancestor of this kind
// (findParentComponentOfClass), repainted when a knob's connection state
// changes, asked whether clicks on knobs mark parameters for the probe list,
// searched for the range editors that are open in it, and asked to lay its
// nodes out again when a node's size changes (a rename, a comment
// expanded). The node components reach it for the root it shows and for
// dragging a node component (the view takes the dragged component from the
// 26-pixel threshold to the release, drops it into its current drop target,
// rebuilds and deletes it); the modulation drag handles switch its drag
// overlay. The graph view derives from it; without one,
// those steps are skipped.
//
// Threads: the message thread.

#include <juce_gui_basics/juce_gui_basics.h>

namespace nodalis
{

class NodeBase;

class NetworkGraphBase
{
public:
    virtual ~NetworkGraphBase() = default;

    // The component of the view (the one that derives from this).
    virtual juce::Component& getGraphComponent() = 0;

    // Whether a click on an enabled knob toggles its parameter's probe mark
    // rather than starting a turn.
    virtual bool isProbeSelectionEnabled() const { return false; }

    // The node the view shows as its root (null: the network's root).
    virtual NodeBase* getCurrentRootNode() const { return nullptr; }

    // Whether the view takes the component as the one being dragged (it
    // must sit in a drop target); the default view takes none.
    virtual bool setCurrentlyDraggedComponent (juce::Component*) { return false; }
    virtual juce::Component* getCurrentlyDraggedComponent() const { return nullptr; }

    // Whether the drag copies (alt held at the last drag step).
    virtual bool isCopyDragging() const { return false; }

    // A drag step: the position in the coordinates of the dragged
    // component's parent, and whether alt is held.
    virtual void updateDragging (juce::Point<int> /*positionInParent*/, bool /*copy*/) {}

    // The release of a drag: the current drop target takes the dragged
    // component, the view rebuilds its nodes and deletes the component.
    virtual void finishDragging (bool /*copy*/) {}

    // Fades the view's drag overlay in (a modulation output is being
    // dragged onto the knobs) or out again.
    virtual void setDragOverlayEnabled (bool /*shouldBeEnabled*/) {}

    // Lays the node components out again (a node's room changed: a
    // rename, a comment expanded).
    virtual void resizeNodes() {}

    // The nearest graph above the component, or null.
    static NetworkGraphBase* findFor (const juce::Component* c)
    {
        return c != nullptr ? c->findParentComponentOfClass<NetworkGraphBase>() : nullptr;
    }

    static void repaintGraphOf (const juce::Component* c)
    {
        if (auto* g = findFor (c))
            g->getGraphComponent().repaint();
    }
};

} // namespace nodalis
