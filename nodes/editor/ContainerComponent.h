#pragma once

// ContainerComponent: how the graph view shows a container node: a box
// holding the components of its children, the audio cables between them
// with flow arrows whose size follows the signal level, the container's
// macro parameter area (while "ShowParameters" is on) and a "workspace"
// button. SerialNodeComponent stacks the children top to bottom (a
// vertical serial container), ParallelNodeComponent places them left to
// right (every parallel container and a serial one whose "IsVertical" is
// off). The container's createComponent picks one (a locked container is a
// plain parameter node, DefaultParameterNodeComponent, except as the
// graph's root, where it is opened like an unlocked one).
//
// Layout: children start at (10, 164) with the parameter area, else at
// (10, 58); each child takes its node's rectangle (getPositionInCanvas, the
// measure NodeContainer::computeContainerBounds adds up) without its
// comment's room. Serial children are centred horizontally with the
// comment room on their right and 10 pixels between them; parallel children
// sit 10 pixels apart after their room (the comment beside them, or below
// them in a horizontal serial container). A folded container has no child components. A clone container that
// hides clones shows a DuplicateComponent with their number; one that shows
// all has none unless "ShowClones" is false and the tree has
// "DisplayedClones".
//
// Drop targets (NodeDropTarget): setDropTarget marks the insert index under
// a point ((0, 0) clears it, (-1, -1) marks none), removeDraggedNode leaves a
// DeactivatedComponent where the dragged child was, insertDraggedNode moves
// the dragged node to the marked index (the index counts after its old
// place is gone) or inserts a copy with fresh ids there under the
// network's undo manager, clearDropTarget clears the marks of nested
// containers too.
//
// Lasso: Shift-drag over the container selects the nodes the lasso
// meets (not the network's root, not a node below one already taken); with
// control held too the previous selection stays.
//
// Cable widths (getSignalWidth): 0 while the network's signal display is
// off, for an index past the children and for a negative peak; a peak below
// 0.001 gives itself, others 0.25 + 0.75 x min (1, peak); times the cable
// base width, 4 (serial) or 6 (parallel). The peaks are the fields the
// nodes publish (NodeBase::getSignalLevel), read without a lock.
//
// Updater: the container's tree (and every tree below it) may change on any
// thread. "Bypassed" asks for a repaint, "Folded" and "ShowParameters" for
// a rebuild; the request is an atomic raised to the larger value and the
// pooled change message delivers it on the message thread, taking it with
// an exchange to 0, so no rebuild asked for meanwhile is lost.
//
// Threads: the message thread, except the updater's tree callbacks (any
// thread: they only raise the request and mark the pooled broadcaster).

#include "nodes/editor/NodeHelpManager.h"
#include "nodes/editor/knobs/MacroParameterSlider.h"
#include "nodes/editor/knobs/ParameterSlider.h"
#include "nodes/editor/SpecialNodeComponents.h"
#include "ui/infrastructure/messaging/PooledUIUpdater.h"

#include <atomic>

namespace nodalis
{

class NodeDropTarget
{
public:
    virtual ~NodeDropTarget() = default;

    // A point in this component; (0, 0) clears the mark.
    virtual void setDropTarget (juce::Point<int> position) = 0;

    // The graph view takes the dragged child away: a placeholder stays.
    virtual void removeDraggedNode (NodeComponent* dragged) = 0;

    // The drop: the placeholder goes, the node lands at the marked index.
    virtual void insertDraggedNode (NodeComponent* dragged, bool copyNode) = 0;

    virtual void clearDropTarget() = 0;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (NodeDropTarget)
};

class ContainerComponent : public NodeComponent,
                           public NodeDropTarget,
                           public HelpManager::Listener,
                           public juce::Value::Listener,
                           public vantor::PooledUIUpdater::SimpleTimer,
                           public juce::LassoSource<NodeBase::WeakPtr>
{
public:
    class Updater;
    class ParameterComponent;

    static constexpr int childInset = 10;
    static constexpr int topWithParameters = 164;
    static constexpr int topWithoutParameters = 58;
    static constexpr int channelSpacing = 24;
    static constexpr juce::uint32 dropColour = 0xFF90FFB1;

    explicit ContainerComponent (NodeBase* node);
    ~ContainerComponent() override;

    //==========================================================================
    // The cable base width: 4 (serial), 6 (parallel).
    virtual float getMaxFlowArrowSize() const = 0;
    virtual int getInsertPosition (juce::Point<int> position) const = 0;
    virtual juce::Rectangle<float> getInsertRuler (int index) const = 0;

    // Deletes the child components and makes them again (none while
    // folded), then lays out.
    void rebuildNodes();

    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void timerCallback() override { repaint(); }

    void helpChanged (float, float) override;
    void repaintHelp() override { repaint(); }
    void valueChanged (juce::Value&) override;

    // childIndex -1: the container's own node; side 0 input, 1 output.
    float getSignalWidth (int childIndex, int channel, int side) const;

    // The arrows along the line (none for size 0 or a length, size or time
    // that is not finite; at most maxFlowArrows); returns their number.
    static constexpr int maxFlowArrows = 4096;
    static int addFlowArrows (juce::Path& p, juce::Line<float> line, float time, float size);

    // The x offset of channel c of n from the centre of a w-wide component.
    static float getChannelOffset (int w, int channel, int numChannels);

    // Shift-drag lassoes nodes into the network's selection (with control
    // the previous selection stays); the lasso lives in the graph view.
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    // Every node component below this one (not this one, not the network
    // root's) whose bounds in the graph meet the area, unless the node or
    // one of its parents is in the results already.
    void findLassoItemsInArea (juce::Array<NodeBase::WeakPtr>& results, const juce::Rectangle<int>& area) override;
    juce::SelectedItemSet<NodeBase::WeakPtr>& getLassoSelection() override;

    int getAddPosition() const noexcept { return addPosition; }

    void setDropTarget (juce::Point<int> position) override;
    void removeDraggedNode (NodeComponent* dragged) override;
    void insertDraggedNode (NodeComponent* dragged, bool copyNode) override;
    void clearDropTarget() override;

    //==========================================================================
    const juce::OwnedArray<NodeComponent>& getChildNodeComponents() const noexcept { return childNodeComponents; }
    int getInsertIndex() const noexcept { return insertPosition; }
    juce::Component* getDuplicateDisplay() const noexcept { return duplicateDisplay.get(); }
    ParameterComponent& getParameterArea() noexcept { return *parameterArea; }
    vantor::VantorShapeButton& getWorkspaceButton() noexcept { return workspaceButton; }
    Updater& getUpdater() noexcept { return *updater; }
    int getNumRebuilds() const noexcept { return numRebuilds.load (std::memory_order_acquire); }

    // The time the flow arrows move with (the millisecond counter at each
    // paint, unless fixed here: tests).
    void setFixedFlowTime (float seconds) { fixedFlowTime = seconds; }

protected:
    // The child rectangles from topLeft (see the header comment).
    juce::Point<int> getStartPosition() const;
    static juce::Rectangle<int> getChildRoom (NodeBase& child, juce::Point<int> topLeft);
    juce::Rectangle<int> getChildBounds (NodeBase& child, juce::Point<int> topLeft) const;
    static juce::Point<int> getCommentExtents (NodeBase& child);

    // The shared background: fill, outline and stripes.
    void paintBackground (juce::Graphics& g, bool serial);
    void paintMarkers (juce::Graphics& g, bool serial);
    void paintChildComments (juce::Graphics& g);
    juce::Colour getCableColour() const;

    // The top of the cable band: below the header and the parameter area.
    int getTopBand() const;

    void updateFlowTime();

    NodeComponentFactory pathFactory;
    juce::Value orientationValue;
    juce::OwnedArray<NodeComponent> childNodeComponents;
    int insertPosition = -1;
    int addPosition = -1;
    std::unique_ptr<juce::Component> duplicateDisplay;
    float flowTime = 0.0f;
    float fixedFlowTime = -1.0f;
    vantor::VantorShapeButton workspaceButton;
    std::unique_ptr<Updater> updater;
    std::unique_ptr<ParameterComponent> parameterArea;
    std::atomic<int> numRebuilds { 0 };
    juce::LassoComponent<NodeBase::WeakPtr> lasso;
    juce::SelectedItemSet<NodeBase::WeakPtr> noSelection;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ContainerComponent)
    JUCE_DECLARE_NON_COPYABLE (ContainerComponent)
};

class ContainerComponent::Updater : public vantor::PooledUIUpdater::Broadcaster,
                                    public vantor::PooledUIUpdater::Listener,
                                    public juce::ValueTree::Listener
{
public:
    enum Request
    {
        nothing = 0,
        repaintRequest = 1,
        rebuildRequest = 2
    };

    Updater (ContainerComponent& parent, juce::ValueTree data, vantor::PooledUIUpdater* handler);
    ~Updater() override;

    // Any thread: raises the request to at least r (compare and swap).
    void raise (int r) noexcept;
    int getPendingUpdate() const noexcept { return pendingUpdate.load (std::memory_order_acquire); }

    void handlePooledMessage (Broadcaster*) override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id) override;
    void valueTreeChildAdded (juce::ValueTree& parentTree, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree& parentTree, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parentTree, int, int) override;

    int getNumRepaints() const noexcept { return numRepaints.load (std::memory_order_acquire); }

private:
    ContainerComponent& parent;
    juce::ValueTree data;
    std::atomic<int> pendingUpdate { 0 };
    std::atomic<int> numRepaints { 0 };
};

// The macro parameter area: the container's header tool on the left at
// its own width (MacroToolbar; CloneOptionComponent for a clone container,
// the block-size selector of an adjustable fixed-block container) and one knob per container parameter, each min (rest, 100)
// wide, below a top margin of min (h, 15); "No parameters" while there is
// none. A new "ID" below "Parameters" rebuilds the knobs at once, a
// parameter added, removed or moved soon after (not for a container with
// fixed parameters, and never for a change of a "Connections" list).
class ContainerComponent::ParameterComponent : public juce::Component,
                                               public juce::ValueTree::Listener,
                                               public juce::AsyncUpdater
{
public:
    explicit ParameterComponent (ContainerComponent& parent);
    ~ParameterComponent() override;

    void rebuildSliders();
    void resized() override;
    void paint (juce::Graphics& g) override;
    void handleAsyncUpdate() override { rebuildSliders(); }

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& id) override;
    void valueTreeChildAdded (juce::ValueTree& parentTree, juce::ValueTree&) override { childListChanged (parentTree); }
    void valueTreeChildRemoved (juce::ValueTree& parentTree, juce::ValueTree&, int) override { childListChanged (parentTree); }
    void valueTreeChildOrderChanged (juce::ValueTree& parentTree, int, int) override { childListChanged (parentTree); }

    // One knob per parameter: a MacroParameterSlider, or a plain
    // ParameterSlider for a container with fixed parameters.
    const juce::OwnedArray<juce::Component>& getKnobs() const noexcept { return sliders; }

    // The ParameterSlider of every knob (inside a macro knob its own).
    juce::Array<ParameterSlider*> getSliders() const;

    // The macro knobs (empty for a container with fixed parameters).
    juce::Array<MacroParameterSlider*> getMacroSliders() const;

    juce::Component* getHeaderTool() const noexcept { return headerTool.get(); }
    ContainerComponent& getContainer() const noexcept { return parent; }
    int getNumRebuilds() const noexcept { return numRebuilds; }

private:
    void childListChanged (const juce::ValueTree& parentTree);
    bool hasFixedParameters() const;

    ContainerComponent& parent;
    juce::ValueTree parameterTree;
    std::unique_ptr<juce::Component> headerTool;
    int headerToolWidth = 0;
    juce::OwnedArray<juce::Component> sliders;
    int numRebuilds = 0;
};

// The toolbar of a container's parameter area (32 x 40): "add" asks for a
// new parameter's name (again while the name is taken, with "Already
// there"), "drag" switches the knobs' connection-edit mode. Both are hidden
// for a container with fixed parameters. Buttons min (W, H / 3) - 10
// square, one below the other from (5, 5).
class MacroToolbar : public juce::Component,
                     public juce::Button::Listener
{
public:
    // "ParameterEditIcons": "add" and "drag".
    struct Factory : public vantor::PathFactory
    {
        juce::String getId() const override { return "ParameterEditIcons"; }
        juce::Path createPath (const juce::String& name) const override;
    };

    explicit MacroToolbar (bool fixedParameters);
    ~MacroToolbar() override;

    void resized() override;
    void buttonClicked (juce::Button* b) override;

    vantor::VantorShapeButton& getAddButton() noexcept { return addButton; }
    vantor::VantorShapeButton& getEditButton() noexcept { return editButton; }

    // The add button's dialogue: a unique name (re-asked while taken),
    // then the new parameter; nothing for an empty answer.
    static void addParameterTo (NodeBase& container, vantor::MainController* mc);

private:
    const bool fixedParameters;
    Factory icons;
    vantor::VantorShapeButton editButton, addButton;
};

class SerialNodeComponent : public ContainerComponent
{
public:
    explicit SerialNodeComponent (NodeBase* node);

    float getMaxFlowArrowSize() const override { return 4.0f; }
    int getInsertPosition (juce::Point<int> position) const override;
    juce::Rectangle<float> getInsertRuler (int index) const override;

    void resized() override;
    void paint (juce::Graphics& g) override;

    // The flow arrows the last paint drew (tests).
    int getNumFlowArrows() const noexcept { return numFlowArrows; }

private:
    void drawSerialChannel (juce::Graphics& g, int channel);
    int numFlowArrows = 0;
};

class ParallelNodeComponent : public ContainerComponent
{
public:
    explicit ParallelNodeComponent (NodeBase* node);

    float getMaxFlowArrowSize() const override { return 6.0f; }
    int getInsertPosition (juce::Point<int> position) const override;
    juce::Rectangle<float> getInsertRuler (int index) const override;

    void resized() override;
    void paint (juce::Graphics& g) override;

    // The cable lines the last paint drew (tests).
    int getNumCableLines() const noexcept { return numCableLines; }

private:
    void drawParallelChannel (juce::Graphics& g, int channel);
    int numCableLines = 0;
};

// The clone-range display: the hidden clones of a clone container as a
// stack of boxes (downwards while wider than tall, else to the right), its
// range in brackets and "+" and their number. A press asks for the range
// of clones to show ("1-3,5,8") and writes the answer to "DisplayedClones"
// through the undo manager (empty when cancelled).
class DuplicateComponent : public juce::Component,
                           public juce::SettableTooltipClient
{
public:
    DuplicateComponent (NodeBase* cloneContainer, int numHidden);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent&) override { repaint(); }
    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }

    int getNumHidden() const noexcept { return numHidden; }

    // The boxes of the stack for n clones in a w x h component.
    static juce::Array<juce::Rectangle<int>> getBoxes (int w, int h, int n);

private:
    NodeBase::WeakPtr container;
    const int numHidden;
};

// A locked container's view (the body of its plain node component): a
// "goto" button on the left, the padlock on the right, "Locked " and its
// factory path with "::" between; 128 x 22, or 256 x 60 with a 28-pixel
// strip at the bottom for the locked modulation node's drag handle. It
// keeps the connections from outside to the automated parameters inside
// (getOutsideConnections).
class LockedContainerExtraComponent : public juce::Component,
                                      public juce::Button::Listener
{
public:
    struct Factory : public vantor::PathFactory
    {
        juce::String getId() const override { return "LockedContainer"; }
        juce::Path createPath (const juce::String& name) const override;
    };

    explicit LockedContainerExtraComponent (NodeBase* container);
    ~LockedContainerExtraComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button*) override {}

    juce::String getText() const;
    bool hasDragStrip() const noexcept { return dragStrip; }
    const juce::Array<juce::ValueTree>& getOutsideConnections() const noexcept { return outsideConnections; }
    vantor::VantorShapeButton& getGotoButton() noexcept { return gotoButton; }

    // The "Connection" trees outside the container's tree that target an
    // automated parameter of a node inside it (not of the container).
    static juce::Array<juce::ValueTree> collectOutsideConnections (const juce::ValueTree& containerTree);

private:
    NodeBase::WeakPtr node;
    Factory factory;
    vantor::VantorShapeButton gotoButton;
    juce::Path padlock;
    juce::Array<juce::ValueTree> outsideConnections;
    bool dragStrip = false;
};

// A clone container's header tool (24 x 90): "duplicate" (copies of the
// first clone), "hide" (a toggle from "ShowClones") and "delete" (all but
// the first clone), each a square inset by 2.
class CloneOptionComponent : public juce::Component,
                             public vantor::PathFactory,
                             public juce::Button::Listener
{
public:
    explicit CloneOptionComponent (NodeBase* cloneContainer);

    juce::String getId() const override { return "CloneOptions"; }
    juce::Path createPath (const juce::String&) const override { return {}; }

    void resized() override;
    void buttonClicked (juce::Button* b) override;

    vantor::VantorShapeButton& getHideButton() noexcept { return hideButton; }
    vantor::VantorShapeButton& getDuplicateButton() noexcept { return duplicateButton; }
    vantor::VantorShapeButton& getDeleteButton() noexcept { return deleteButton; }

private:
    NodeBase::WeakPtr container;
    vantor::VantorShapeButton hideButton, duplicateButton, deleteButton;
};

// The component a container node shows in the graph (see the header
// comment); the caller owns it. asGraphRoot: the container is the graph's
// root, which shows its children also when it is locked (the locked view
// is the closed box it shows inside another container).
NodeComponent* createContainerComponent (NodeBase* container, bool asGraphRoot = false);

} // namespace nodalis
