#pragma once

// simple_visualiser: the base of the small curve views that node types show
// inside their node in the graph editor. On every tick of the pooled timer
// (refresh) it clears its two paths, lets the subclass rebuild them from
// the node's parameters (rebuildPath: the main path, and the second path
// where the subclass has one), maps each non-empty path whose bounds have a
// positive width and height onto the component's area less 4 pixels on
// every side (x and y scaled on their own), turns the second path into its
// dashed outline (1.5 thick, dashes 2 on, 2 off) and repaints.
//
// paint: the dark background (0xff262626) with a 1-pixel frame
// (0xff060609), the second path filled and the main path stroked
// (lineThickness, mitred, butt ends) in the node colour.
//
// It is the node's extra component (NodalisExtraComponent<NodeBase>): the
// node it shows is given at construction or set later by the one who shows
// it (setObject; a weak reference, so a display that outlives its node
// reads no node), and its pooled timer starts at once with a live updater.
// The editor factories receive the node's object, not the node: the node's
// WrapperNode::createExtraComponent points the view it makes at the node.
// Without that node the view
// reads the node of the node component it sits in. Without a node, or for
// an index the node has no parameter at, a parameter reads 0 and its range
// is 0 ... 1. The node colour is the header colour of the enclosing node
// component, 0xffaaaaaa outside one or while the node has no colour.
//
// Default size 100 x 60. visualiser_factory<Editor> is the editor factory
// of a view that node creation installs.
//
// Threads: message thread only (construction, timer, painting). Parameter
// values are read without a lock.

#include "nodes/core/ParameterRange.h"
#include "nodes/graph/NodalisExtraComponent.h"
#include "nodes/network/NodeBase.h"

namespace nodalis
{

class simple_visualiser : public NodalisExtraComponent<NodeBase>
{
public:
    static constexpr int DefaultWidth = 100;
    static constexpr int DefaultHeight = 60;

    simple_visualiser (NodeBase* node, vantor::PooledUIUpdater* updater);

    // Builds the main path (and the subclass's second path) in any
    // coordinate space.
    virtual void rebuildPath (juce::Path& mainPath) = 0;

    // Steps 1 and 2 of a refresh: both paths cleared and rebuilt, unscaled.
    void buildPaths();

    // The whole refresh: built, scaled into the area, dashed, repainted.
    void refresh();

    void timerCallback() override { refresh(); }
    void paint (juce::Graphics& g) override;

    juce::Colour getNodeColour() const;

    // The node shown: the one given, else the enclosing node component's.
    NodeBase* getNode() const;

    // The stored range of the node's parameter (0 ... 1 without one).
    ParameterRange getParameterRange (int index) const;

    // The parameter's current value (0 without one).
    double getParameterValue (int index) const;

    const juce::Path& getMainPath() const noexcept { return mainPath; }
    const juce::Path& getSecondPath() const noexcept { return secondPath; }

    bool showBackground = true;
    float lineThickness = 1.0f;

protected:
    // Two empty sub-paths at (0, 0) and (1, 1) that fix a path's extent.
    static void addExtentMarker (juce::Path& p);

    // Lines through (j, 1 - values[j]).
    static void addCurve (juce::Path& p, const float* values, int numValues);

    juce::Path secondPath;

private:
    juce::Path mainPath;

    JUCE_DECLARE_NON_COPYABLE (simple_visualiser)
};

// The editor factory of a view (Editor::createExtraComponent,
// NodeCreation.h): a new Editor without its node, whatever the node object.
template <class Editor>
struct visualiser_factory
{
    static juce::Component* createExtraComponent (void*, vantor::PooledUIUpdater* updater)
    {
        return new Editor (nullptr, updater);
    }
};

} // namespace nodalis
