#pragma once

// HelpManager: a node's comment in the graph editor. Every node owns one
// (NodeBase::getHelpManager). It watches the node tree's "Comment" and
// "NodeColour" (delivered asynchronously on the message thread, the current
// values once after construction) and gives the node component:
//
// - the room to reserve (getHelpBounds): 30 x 30 while collapsed to the
//   comment button (empty with no text measured yet), else (width + 30) x
//   (height + 20), width = the widest line of the comment in the default
//   font at height 14 plus 10, at most 300, height = the rendered
//   comment's height at that width; empty for an empty comment;
// - the placement (isBelowNode): below the node inside a horizontal chain,
//   beside it elsewhere;
// - the drawing (paint): the markdown comment in a box tinted with the node
//   colour at alpha 0x1a (black for a node without a colour; a colour with
//   alpha 0 stands for none, 0xff90ffb1);
// - the "comment" button (attachButton) shown instead while comments are
//   hidden ("ShowComments" of the network tree, setShowComments); its
//   tooltip is the first line, with " [...] (click to show full content)"
//   when there is more, and a click expands the comment and lays the graph
//   out again (NetworkGraphBase::resizeNodes).
//
// Listeners (held weakly) hear helpChanged (width + 30, height) whenever the
// comment is rebuilt while expanded, and repaintHelp on a colour change.
//
// Threads: the message thread; construction and destruction on the thread
// that builds or removes the node (the renderer and the button are only
// made on the message thread, the renderer makes no child components).

#include "frontend/controller/ControlledObject.h"
#include "ui/infrastructure/ValueTreeHelpers.h"
#include "ui/lookandfeel/PathFactory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vantor
{
class MarkdownRenderer;
class VantorShapeButton;
}

namespace nodalis
{

class NodeBase;

class HelpManager : public vantor::ControlledObject,
                    public vantor::PathFactory
{
public:
    struct Listener
    {
        virtual ~Listener() = default;

        virtual void helpChanged (float newWidth, float newHeight) = 0;
        virtual void repaintHelp() = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    // The colour of a node without a colour of its own.
    static constexpr juce::uint32 defaultColour = 0xff90ffb1;

    // Watches the tree's "Comment" and "NodeColour" (asynchronously).
    HelpManager (NodeBase* node, juce::ValueTree nodeTree);
    ~HelpManager() override;

    // The comment icon, whatever the name.
    juce::Path createPath (const juce::String& name) const override;

    // Added once; removed wherever it is listed.
    void addHelpListener (Listener* l);
    void removeHelpListener (Listener* l);

    // Moves the comment button into the node component (made at the first
    // call with a comment); with an empty comment only takes it out of its
    // old parent.
    void attachButton (juce::Component* nodeComponent);

    // Collapsed = ! show; the button is visible exactly while collapsed.
    void setShowComments (bool show);

    juce::Rectangle<float> getHelpBounds() const;
    bool isBelowNode() const;

    // Draws the comment into the area reserved for it (getHelpBounds, placed
    // by the node component); while collapsed only places the button.
    void paint (juce::Graphics& g, juce::Rectangle<float> area);

    // What the node component and tests read.
    bool isCollapsed() const noexcept { return collapsed; }
    const juce::String& getComment() const noexcept { return comment; }
    juce::Colour getColour() const noexcept { return colour; }
    float getWidth() const noexcept { return width; }
    float getHeight() const noexcept { return height; }
    juce::String getTooltip() const;
    vantor::VantorShapeButton* getButton() const noexcept { return button.get(); }
    bool hasRenderer() const noexcept { return renderer != nullptr; }

private:
    void propertyChanged (const juce::Identifier& id, const juce::var& value);
    void rebuild();
    void updateTooltip();

    bool collapsed = false;
    juce::String comment;
    juce::Colour colour { defaultColour };
    float width = 300.0f;
    float height = 0.0f;
    NodeBase* const node;
    juce::Array<juce::WeakReference<Listener>> listeners;
    std::unique_ptr<vantor::MarkdownRenderer> renderer;
    vantor::valuetree::PropertyListener propertyListener;
    std::unique_ptr<vantor::VantorShapeButton> button;

    JUCE_DECLARE_WEAK_REFERENCEABLE (HelpManager)
    JUCE_DECLARE_NON_COPYABLE (HelpManager)
};

} // namespace nodalis
