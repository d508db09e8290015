#pragma once

// ModulationSourceBaseComponent: the drag handle of a node's modulation
// output, a rounded bar labelled "Drag to modulation target", and the base
// of the node editors that are drag handles themselves (the modulation
// gauge, the tempo display).
//
// - Construction (pooled updater): the pooled timer is registered with the
//   updater and started at once when there is one (its callback does
//   nothing here; derived editors poll with it); the handle repaints on
//   mouse enter and exit, takes createDragIcon as its mouse cursor and the
//   size 256 x 28.
// - Source: the node whose output the handle drags, held weakly. While no
//   live source is cached, getSourceNode looks again: the first node
//   component above the handle gives it (a container its first child whose
//   "FactoryPath" holds "locked_mod", or none; any other node itself when
//   it is a modulation source) and the result is cached. setSourceNode
//   caches a node by the same rule without the look-up.
// - resized (w x h, s = min (w, h), m = min (w - s, h)): the drag icon
//   fitted into (4, 4, max (s - 8, 0), max (h - 8, 0)), the second icon
//   (drawn for a source whose output is not normalised) into
//   (w - m + 4, 4, max (m - 8, 0), max (h - 8, 0)); the component
//   properties "circleOffsetX" = max (s - 8, 0) x 0.5 + 4 - w / 2 (w / 2 an
//   integer division) and "circleOffsetY" = -0.5 h - 3 place the cable end
//   that the graph draws for the handle.
// - paint: drawDragArea over the whole bounds in 0xff717171, its
//   brightness x 1.4 while the mouse is over the handle or a child, x 1.4
//   again while a button is held down on it (getHandleColour).
// - drawDragArea (area, colour, text): the area less 1 px on each side is
//   outlined as a rounded bar (corner half its height, 1 px) in the
//   colour; the drag icon is filled, the second icon too for a source
//   whose output is not normalised; the text ("Drag to modulation target"
//   when empty) in Lato 14 centred on one line when 0.8 x the shrunk width
//   exceeds the text's width rounded up.
// - createDragImageStatic (with icon): a transparent ARGB square of
//   28 x the main display's scale (rounded) pixels; with the icon the drag
//   icon fills it in white with alpha 0xE6. createDragIcon: that image
//   with the icon as a mouse cursor with its hot spot at (14, 14).
// - Mouse (only while there is a source; without one clicks and drags do
//   nothing): a right click opens the editor of the source's targets,
//   "Edit Modulation Targets", as the modal window of the enclosing
//   zoomable viewport (createTargetEditor makes it: a MacroPropertyEditor
//   of the source's "ModulationTargets"). A drag starts a drag and drop in
//   the nearest drag container above (the graph) with
//   createDragDescription, this handle as source and the transparent drag
//   image (the graph draws the cable), lets the enclosing viewport scroll
//   along and fades the graph's drag overlay in; the release fades it out
//   (also when the source went during the drag).
//   The knobs take the drop (ParameterSlider) and connect the output.
//
// The two icons are the engine's own artwork (createDragIconPath,
// createUnscaledIconPath, each in the unit square).
//
// Threads: the message thread.

#include "ui/infrastructure/messaging/PooledUIUpdater.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace nodalis
{

class NodeBase;
class ModulationSourceNode;

class ModulationSourceBaseComponent : public juce::Component,
                                      public vantor::PooledUIUpdater::SimpleTimer
{
public:
    static constexpr int DefaultWidth = 256;
    static constexpr int DefaultHeight = 28;

    explicit ModulationSourceBaseComponent (vantor::PooledUIUpdater* updater);
    ~ModulationSourceBaseComponent() override;

    void timerCallback() override {}

    // The node whose output the handle drags (see the header comment).
    void setSourceNode (NodeBase* node);
    ModulationSourceNode* getSourceNode() const;

    // Whether the second icon is drawn: a source whose output is not
    // normalised.
    bool showsUnscaledIcon() const;

    // {"ID": the source's "ID", "Automated": true}: what a knob connects
    // from when it takes the drop (void without a source).
    juce::var createDragDescription() const;

    // The editor of the source's existing connections, shown by a right
    // click: a MacroPropertyEditor of its "ModulationTargets".
    virtual std::unique_ptr<juce::Component> createTargetEditor (ModulationSourceNode& source);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void resized() override;
    void paint (juce::Graphics& g) override;

    void drawDragArea (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, juce::String text = {});

    // The handle's colour for the mouse state (see paint).
    static juce::Colour getHandleColour (bool mouseOver, bool mouseDown);

    // The text is drawn in an area of that width.
    static bool textFits (float shrunkWidth, const juce::String& text);

    static juce::Image createDragImageStatic (bool withIcon);

    // The same at a given display scale (createDragImageStatic asks the
    // main display for it).
    static juce::Image createDragImageStatic (bool withIcon, double displayScale);

    juce::Image createDragImage() { return createDragImageStatic (false); }
    static juce::MouseCursor createDragIcon();

    static juce::Path createDragIconPath();
    static juce::Path createUnscaledIconPath();

    const juce::Path& getIconPath() const noexcept { return iconPath; }
    const juce::Path& getUnscaledPath() const noexcept { return unscaledPath; }

    static const juce::String& getDefaultText();

    // The node's own colour, its "NodeColour" property (0, missing or no
    // number: none, which gives the fallback).
    static juce::Colour getNodeColour (const NodeBase* node, juce::Colour fallback);

protected:
    juce::Path iconPath;
    juce::Path unscaledPath;

private:
    // Turns the drag overlay of the graph above on or off and repaints it.
    void setGraphDragOverlay (bool on);

    mutable juce::WeakReference<NodeBase> sourceNode;

    // A drag with a source runs: its release ends it, source or not.
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE (ModulationSourceBaseComponent)
};

// The in-graph component of a node with one modulation output and no editor
// of its own, as a node type's editor factory (nodes/graph/NodeCreation.h):
// the plain drag handle of that output, cached on the node.
struct ModulationHandleEditor
{
    static juce::Component* createExtraComponentForNode (NodeBase& n, void* data, vantor::PooledUIUpdater* updater);
};

} // namespace nodalis
