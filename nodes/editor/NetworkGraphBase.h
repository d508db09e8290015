#pragma once

// NetworkGraphBase: what the components inside a network's graph view
// reach of the view: it is found as their nearest ancestor of this kind
// (findParentComponentOfClass), repainted when a knob's connection state
// changes, asked whether clicks on knobs mark parameters for the probe list,
// searched for the range editors that are open in it, and asked to lay its
// nodes out again when a node's size changes. The graph view
// derives from it; without one, those steps are skipped.
//
// Threads: the message thread.

#include <juce_gui_basics/juce_gui_basics.h>

namespace nodalis
{

class NetworkGraphBase
{
public:
    virtual ~NetworkGraphBase() = default;

    // The component of the view (the one that derives from this).
    virtual juce::Component& getGraphComponent() = 0;

    // Whether a click on an enabled knob toggles its parameter's probe mark
    // rather than starting a turn.
    virtual bool isProbeSelectionEnabled() const { return false; }

    // Lays the node components out again (a node's room changed: a comment
    // expanded).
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
