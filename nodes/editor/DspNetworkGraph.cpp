/*
 * Draws one network of nodes as nested components, either from the network's own root or from a
 * node inside it. Listeners on the network's value tree ask for either a rebuild, which makes a
 * new root component, or a mere resize, which lays out the existing one. A change of the shown
 * root goes through setRootNode, which can record it for undo, tells listeners, and then rebuilds
 * and zooms the surrounding viewport, after a delay when animated. A null current root stands for
 * the network's root throughout. Dragging moves a node's component out of its container onto the
 * graph until the drop rebuilds everything.
 */
#include "nodes/editor/DspNetworkGraph.h"

#include "nodes/editor/ContainerComponent.h"
#include "nodes/editor/NodeComponent.h"
#include "nodes/editor/NodeHelpManager.h"
#include "nodes/network/NetworkIds.h"
#include "nodes/network/NodeContainer.h"
#include "nodes/containers/SerialNode.h"
#include "frontend/controller/MainController.h"
#include "ui/views/viewports/ZoomableViewport.h"

#include <cmath>

namespace nodalis
{

namespace gids = PropertyIds;

//==============================================================================
// A change of the shown root, replayed by the root undo buttons.
class RootUndoAction : public juce::UndoableAction
{
public:
    // A null node stands for the network's root, the form in which setRootNode stores it.
    RootUndoAction (DspNetworkGraph& g, NodeBase* oldRoot_, NodeBase* newRoot_)
        : graph (&g), oldRoot (oldRoot_), newRoot (newRoot_)
    {
    }

    // Called by the undo manager as soon as the action is handed over, and again on redo. It goes
    // back into setRootNode with undo switched off; with it on, every replay would record another
    // action.
    bool perform() override
    {
        if (auto* g = graph.get())
            g->setRootNode (newRoot.get(), false, true);

        return true;
    }

    bool undo() override
    {
        if (auto* g = graph.get())
            g->setRootNode (oldRoot.get(), false, true);

        return true;
    }

private:
    // The undo history must not keep nodes alive. A node deleted since then reads as null here, so
    // replaying its step shows the network's root.
    juce::WeakReference<DspNetworkGraph> graph;
    NodeBase::WeakPtr oldRoot, newRoot;
};

//==============================================================================
namespace
{

// The arrow of the root undo buttons (pointing right; undo turns it round).
juce::Path rootArrow()
{
    // Drawn in a box 0.6 wide and 1 high with the tip at (0.6, 0.5); the last point at x = 0.2
    // cuts the notch at the back.
    juce::Path p;
    p.startNewSubPath (0.0f, 0.0f);
    p.lineTo (0.6f, 0.5f);
    p.lineTo (0.0f, 1.0f);
    p.lineTo (0.2f, 0.5f);
    p.closeSubPath();
    return p;
}

// The graph's root opens a locked container: its children are shown, the
// closed box is what it shows inside another container.
ContainerNodeBase* lockedContainer (NodeBase* n)
{
    auto* c = dynamic_cast<ContainerNodeBase*> (n);
    return c != nullptr && c->isLocked() ? c : nullptr;
}

// The caller owns the returned component. The node must not be null, since only the locked check
// tolerates that.
juce::Component* createRootComponent (NodeBase* n)
{
    if (lockedContainer (n) != nullptr)
        return createContainerComponent (n, true);

    return n->createComponent();
}

// Must choose the locked case just as createRootComponent does, or the bounds would belong to a
// different view than the component shown.
juce::Rectangle<int> rootPosition (NodeBase* n, juce::Point<int> topLeft)
{
    if (auto* c = lockedContainer (n))
        return c->getPositionAsRoot (topLeft);

    return n->getPositionInCanvas (topLeft);
}

// True only for a chain whose vertical flag is explicitly off; a tree without the property counts
// as vertical. Null is accepted because callers pass the parent of the shown root, which may not
// exist.
bool isHorizontalChain (NodeBase* n)
{
    if (n == nullptr)
        return false;

    const auto path = n->getValueTree()[gids::FactoryPath].toString();
    return path == "container.chain" && ! (bool) n->getValueTree().getProperty (gids::IsVertical, true);
}

// Scales the path in place and keeps its proportions, so it can be fitted again after each resize.
void fitPath (juce::Path& p, juce::Rectangle<float> area)
{
    const auto b = p.getBounds();

    // An unknown icon name may give an empty path, and scaling to fit divides by the path's size.
    if (! std::isfinite (b.getWidth()) || ! std::isfinite (b.getHeight()) || b.isEmpty())
        return;

    // Very small buttons produce zero or negative areas, which would collapse or mirror the path
    // for good, as it is changed in place.
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return;

    p.applyTransform (p.getTransformToScaleToFit (area, true));
}

} // namespace

//==============================================================================
DspNetworkGraph::RootUndoButtons::RootUndoButtons (DspNetworkGraph& g)
    : graph (g),
      undoButton ("undo", this, *this),
      redoButton ("redo", this, *this)
{
    addAndMakeVisible (undoButton);
    addAndMakeVisible (redoButton);
}

DspNetworkGraph::RootUndoButtons::~RootUndoButtons() = default;

juce::Path DspNetworkGraph::RootUndoButtons::createPath (const juce::String& name) const
{
    auto p = rootArrow();

    // Half a turn about the origin moves the tip from (0.6, 0.5) to (-0.6, -0.5), so the arrow
    // points left but lies at negative coordinates.
    if (name == "undo")
        p.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::pi));

    return p;
}

void DspNetworkGraph::RootUndoButtons::buttonClicked (juce::Button* b)
{
    if (b == &undoButton)
        graph.rootUndoManager.undo();
    else
        graph.rootUndoManager.redo();

    // Each click shifts what can be undone and redone, so both buttons need new states and
    // tooltips.
    refresh();
}

void DspNetworkGraph::RootUndoButtons::resized()
{
    // For the full width of 60, the inset leaves 52; each half is 26, and its own inset makes each
    // button 20 wide.
    auto area = getLocalBounds().reduced (4);
    undoButton.setBounds (area.removeFromLeft (area.getWidth() / 2).reduced (3));
    redoButton.setBounds (area.reduced (3));
    refresh();
}

void DspNetworkGraph::RootUndoButtons::refresh()
{
    auto& um = graph.rootUndoManager;
    undoButton.setEnabled (um.canUndo());
    redoButton.setEnabled (um.canRedo());
    // The descriptions are the transaction names set in setRootNode, such as "show X as root".
    undoButton.setTooltip (um.getUndoDescription());
    redoButton.setTooltip (um.getRedoDescription());
}

void DspNetworkGraph::RootUndoButtons::extraButtonPressed (vantor::platform::ExtraMouseButtons::Button button)
{
    // Clicked through the message queue, as a button's own click is.
    if (button == vantor::platform::ExtraMouseButtons::Button::back)
        undoButton.triggerClick();
    else
        redoButton.triggerClick();
}

//==============================================================================
DspNetworkGraph::BreadcrumbButton::BreadcrumbButton (NodeBase* n, bool current)
    : isCurrent (current),
      node (n)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setRepaintsOnMouseActivity (true);

    const auto name = n != nullptr ? n->getName() : juce::String();
    const auto factoryPath = n != nullptr ? n->getValueTree()[gids::FactoryPath].toString() : juce::String();

    // Takes the part after the last dot, so "container.chain" asks for the "chain" icon; a path
    // without a dot is used whole.
    icon = factory.createPath (factoryPath.fromLastOccurrenceOf (".", false, false));
    nextArrow = factory.createPath ("next");

    // Comes after both paths are made because setSize calls resized(), which fits them. At height
    // 32 the text starts at x = 32, so the extra 84 leaves 52 to its right for the arrow.
    setSize ((int) std::ceil (font.getStringWidthFloat (name)) + 84, 32);
    setTooltip ("Show " + name + " as root node");
}

DspNetworkGraph::BreadcrumbButton::~BreadcrumbButton() = default;

void DspNetworkGraph::BreadcrumbButton::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto s = juce::jmin (w, h);
    const auto clamp0 = [] (int v) { return juce::jmax (0, v); };

    auto c = node != nullptr ? node->getColour() : juce::Colour();

    // A default colour is transparent black, which would make the box and icon invisible, so it is
    // replaced by grey.
    if (c == juce::Colour())
        c = juce::Colour (0xff999999);

    const auto over = isMouseOver (true);

    g.setColour (c.withAlpha (over ? 0.2f : 0.1f));
    g.fillRect (5, 5, clamp0 (w - s - 10), clamp0 (h - 10));

    g.setColour (c);
    // The frame stops a square of side s short of the right edge; the arrow to the next crumb is
    // drawn there.
    g.drawRoundedRectangle (juce::Rectangle<int> (2, 2, clamp0 (w - s - 4), clamp0 (h - 4)).toFloat(), 3.0f, 2.0f);

    auto textAlpha = over ? 0.6f : 0.5f;

    // Adds to the hover value: a crumb pressed under the mouse draws its text at 0.6 + 0.3 = 0.9.
    if (isMouseButtonDown (true))
        textAlpha += 0.3f;

    g.setColour (juce::Colours::white.withAlpha (textAlpha));
    g.setFont (font);
    g.drawText (node != nullptr ? node->getName() : juce::String(), juce::Rectangle<int> (s, 0, clamp0 (w - s), h),
                juce::Justification::centredLeft, true);

    g.setColour (c);
    g.fillPath (icon);

    if (! isCurrent)
    {
        // The cast selects the overload that takes 0 to 255, so 0x33 is 51 of 255, an alpha of
        // 0.2.
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x33));
        g.fillPath (nextArrow);
    }
}

void DspNetworkGraph::BreadcrumbButton::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto s = juce::jmin (w, h);

    // Read by getConnectionPoint. With w = 200 and h = 32, its x is 100 - 3 + 10 - 100 = 7 and its
    // y is 5 + 32 = 37, which puts the point just under the icon whatever the width of the crumb.
    getProperties().set ("circleOffsetY", 5);
    getProperties().set ("circleOffsetX", 10 - w / 2);

    fitPath (icon, juce::Rectangle<int> (8, 8, s - 16, h - 16).toFloat());

    // For a crumb 32 high, r is 32 and the arrow gets a 12 by 12 box starting 22 before the right
    // edge.
    const auto r = juce::jmin (w - s, h);
    fitPath (nextArrow, juce::Rectangle<int> (w - r + 10, 10, r - 20, h - 20).toFloat());
}

void DspNetworkGraph::BreadcrumbButton::mouseDrag (const juce::MouseEvent& e)
{
    vantor::ZoomableViewport::checkDragScroll (e, false);
}

void DspNetworkGraph::BreadcrumbButton::mouseUp (const juce::MouseEvent& e)
{
    vantor::ZoomableViewport::checkDragScroll (e, true);

    // The root change deletes this crumb: it runs after this call.
    juce::WeakReference<DspNetworkGraph> graph (findParentComponentOfClass<DspNetworkGraph>());
    // Copied to a local so that the lambda captures nothing of this crumb, which may be gone by
    // the time it runs.
    auto target = node;

    juce::MessageManager::callAsync ([graph, target]
    {
        if (auto* g = graph.get())
            g->setRootNode (target.get(), true, true);
    });
}

//==============================================================================
DspNetworkGraph::DragOverlay::DragOverlay (DspNetworkGraph& o) : owner (o) {}

DspNetworkGraph::DragOverlay::~DragOverlay() { stopTimer(); }

void DspNetworkGraph::DragOverlay::setEnabled (bool shouldBeEnabled)
{
    // Repeated calls with the same state leave a finished fade at rest. A change during a fade
    // turns it round from the current alpha, without a jump.
    if (shouldBeEnabled != enabled)
    {
        enabled = shouldBeEnabled;
        startTimer (30);
    }
}

void DspNetworkGraph::DragOverlay::timerCallback()
{
    // At one step every 30 ms, a full fade takes ten steps, about 300 ms.
    alpha += enabled ? 0.1f : -0.1f;

    // Ten steps of 0.1 add up to a hair below 1.
    constexpr float tolerance = 1.0e-4f;

    if (alpha >= 1.0f - tolerance || alpha <= tolerance)
    {
        stopTimer();
        // Snaps to the exact end value, so the rounding left by the steps doesn't carry over into
        // the next fade.
        alpha = alpha >= 1.0f - tolerance ? 1.0f : 0.0f;
    }

    alpha = juce::jlimit (0.0f, 1.0f, alpha);
    owner.repaint();
}

//==============================================================================
DspNetworkGraph::PeriodicRepainter::PeriodicRepainter (DspNetworkGraph& o, vantor::PooledUIUpdater* updater)
    : SimpleTimer (updater),
      owner (o)
{
}

void DspNetworkGraph::PeriodicRepainter::timerCallback()
{
    // Repaints the whole graph on every tick; updatePeriodicRepainter keeps this object only while
    // CPU profiling is on.
    owner.repaint();
}

//==============================================================================
DspNetworkGraph::DspNetworkGraph (DspNetwork* n)
    : rootUndoButtons (std::make_unique<RootUndoButtons> (*this)),
      network (n)
{
    // Added hidden: resized() shows the buttons only while a sub-root is displayed.
    addChildComponent (*rootUndoButtons);

    // The embedded-network bar's goto button opens a graph like this one.
    if (auto& factory = NodeComponent::EmbeddedNetworkBar::getGraphFactory(); ! factory)
        factory = [] (DspNetwork* embedded) -> std::unique_ptr<juce::Component>
        {
            return std::make_unique<DspNetworkGraph> (embedded);
        };

    if (network != nullptr)
        dataReference = network->getValueTree();

    if (network != nullptr)
        network->getSelectionUpdater().addListener (this);

    // Builds the first view before the tree listeners exist, so they only have to handle later
    // changes.
    rebuildNodes();
    setWantsKeyboardFocus (true);
    installListeners();

    if (network != nullptr)
        network->getErrorList().getBroadcaster().addListener (*this, [] (DspNetworkGraph& g, NodeBase::WeakPtr, Error)
        {
            g.resizeNodes();
        }, false);

    updatePeriodicRepainter();
    rootUndoButtons->refresh();
    // Relies on paint() filling the whole area with an opaque colour; a translucent background
    // there would leave stale pixels.
    setOpaque (true);
}

DspNetworkGraph::~DspNetworkGraph()
{
    // A queued rebuild must not reach a graph that is being taken apart.
    cancelPendingUpdate();

    if (network != nullptr)
    {
        // Listeners are removed while the network pointer is still set; it is cleared further
        // down.
        network->getSelectionUpdater().removeListener (this);
        network->getErrorList().getBroadcaster().removeListener (*this);
    }

    // A zoom still pending would have dropped the viewport's snapshot; the
    // viewport would otherwise keep its content hidden and animate the
    // image without end.
    if (auto* vp = snapshotViewport.get())
        vp->clearSwapSnapshot();

    periodicRepainter.reset();
    root.reset();
    network = nullptr;
    masterReference.clear();
    currentlyDraggedComponent.reset();
}

void DspNetworkGraph::installListeners()
{
    using Mode = vantor::valuetree::NotificationMode;
    // Synchronous watchers may report existing children while they are being installed. Those
    // calls are dropped while this flag is up, or opening a graph would queue a second rebuild of
    // what was just built.
    installingListeners = true;

    lockListener.setCallback (dataReference, { gids::Locked }, Mode::Asynchronous,
                              [this] (juce::ValueTree, juce::Identifier) { rebuildNodes(); });

    bypassListener.setCallback (dataReference, { gids::Bypassed }, Mode::Asynchronous,
                                [this] (juce::ValueTree, juce::Identifier) { repaint(); });

    // Several added nodes make one rebuild: the listener only triggers the
    // graph's own update.
    nodeListener.setTypesToWatch ({ gids::Node });
    nodeListener.setCallback (dataReference, Mode::Synchronous, [this] (juce::ValueTree, bool)
    {
        if (! installingListeners)
            triggerAsyncUpdate();
    });

    foldListener.setCallback (dataReference, { gids::Folded, gids::ShowParameters, gids::ShowClones, gids::DisplayedClones },
                              Mode::Asynchronous, [this] (juce::ValueTree, juce::Identifier id)
    {
        // Clone changes need new components; folding and showing parameters only change the layout
        // of those already there.
        if (id == gids::ShowClones || id == gids::DisplayedClones)
            rebuildNodes();
        else
            resizeNodes();
    });

    // A parameter added or removed anywhere: the tree reports every existing
    // one first, which is no change.
    parameterListener.setTypesToWatch ({ gids::Parameter });
    parameterListener.setCallback (dataReference, Mode::Synchronous, [this] (juce::ValueTree child, bool)
    {
        if (! installingListeners && child.getParent().getType() == gids::Parameters)
            triggerAsyncUpdate();
    });

    installingListeners = false;
}

//==============================================================================
NodeBase* DspNetworkGraph::getCurrentRootNode() const
{
    // Falls back to the network's root both when no sub-root was chosen and when the chosen one
    // has been deleted.
    if (auto* r = currentRootNode.get())
        return r;

    return network != nullptr ? network->getRootNode() : nullptr;
}

bool DspNetworkGraph::isShowingRootNode() const
{
    return network != nullptr && getCurrentRootNode() == network->getRootNode();
}

bool DspNetworkGraph::hasSelection (DspNetworkGraph& graph)
{
    auto* n = graph.getNetwork();
    return n != nullptr && n->getSelection().getNumSelected() > 0;
}

void DspNetworkGraph::handleAsyncUpdate()
{
    rebuildNodes();
}

void DspNetworkGraph::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1d1d1d));
}

//==============================================================================
void DspNetworkGraph::rebuildNodes()
{
    // A shown sub-root taken out of the network (the root component kept
    // it alive) is no longer shown.
    if (auto* sub = currentRootNode.get(); sub != nullptr && dataReference.isValid()
                                           && ! sub->getValueTree().isAChildOf (dataReference))
        currentRootNode = nullptr;

    // The shown sub-root left the network or was deleted: the network root
    // is shown again, as after a root change to it.
    if (subRootShown && currentRootNode == nullptr)
    {
        // Cleared before the message goes out, so a listener that triggers another rebuild in
        // response doesn't enter this branch again.
        subRootShown = false;

        if (network != nullptr)
        {
            network->setSignalDisplay (false);
            rootBroadcaster.sendMessage (juce::sendNotificationSync, getCurrentRootNode());
        }
    }

    auto* rootNode = getCurrentRootNode();

    if (rootNode == nullptr)
    {
        root.reset();
        updateBreadcrumbs();
        return;
    }

    std::unique_ptr<juce::Component> newRoot (createRootComponent (rootNode));

    if (newRoot.get() != root.get())
    {
        // The move deletes the previous root component with all its children, so no pointer to a
        // node component may be kept across a rebuild.
        root = std::move (newRoot);

        if (root != nullptr)
            addAndMakeVisible (*root);
    }

    if (currentRootNode != nullptr && ! isShowingRootNode())
        currentRootNode->getHelpManager().setShowComments (true);

    // Must come before resizeNodes, which adds up the widths of the new crumbs.
    updateBreadcrumbs();
    resizeNodes();
}

void DspNetworkGraph::resizeNodes()
{
    auto* rootNode = getCurrentRootNode();

    if (rootNode == nullptr || root == nullptr)
        return;

    auto b = rootNode->getBoundsWithoutComment (rootPosition (rootNode, { 10, 10 }));

    // The root's comment box beside (or below) it.
    const auto help = rootNode->getHelpManager().getHelpBounds();

    if (help.getWidth() > 0.0f && help.getHeight() > 0.0f)
    {
        if (rootNode->getHelpManager().isBelowNode())
            b.setHeight (b.getHeight() + juce::roundToInt (help.getHeight()));
        else
            b.setWidth (b.getWidth() + juce::roundToInt (help.getWidth()));
    }

    int crumbWidth = 0;

    for (auto* c : breadcrumbs)
        crumbWidth += c->getWidth();

    // The view is as wide as the undo buttons plus crumbs or the node plus a margin of 10 on each
    // side. A node 300 wide with two crumbs of 120 gives max(300, 320) = 320.
    const auto w = juce::jmax (60 + crumbWidth, b.getWidth() + 20);
    const auto h = b.getHeight() + 20 + (isShowingRootNode() ? 0 : topStripHeight);

    // JUCE doesn't call resized() when the size stays the same, but the nodes inside may still
    // have moved, so it is called directly.
    if (w == getWidth() && h == getHeight())
        resized();
    else
        setSize (w, h);
}

void DspNetworkGraph::resized()
{
    if (root == nullptr)
        return;

    auto* rootNode = getCurrentRootNode();
    const auto subRoot = ! isShowingRootNode();

    rootUndoButtons->setVisible (subRoot);

    int top = 0;

    if (subRoot)
    {
        top = juce::jmin (getHeight(), topStripHeight);

        rootUndoButtons->setBounds (juce::jmin (getWidth(), 10), 0, juce::jmin (getWidth() - 10, 60), top);
        // Called even if the bounds are unchanged, as it also refreshes the enabled states and
        // tooltips.
        rootUndoButtons->resized();

        auto x = rootUndoButtons->getRight();

        // Crumbs are stored from the shown node outwards, so walking backwards puts the outermost
        // node at the left and the shown one at the right.
        for (int i = breadcrumbs.size(); --i >= 0;)
        {
            auto* c = breadcrumbs[i];
            const auto cw = c->getWidth();
            // A crumb keeps its width when room runs out and is centred on what is left: 120 wide
            // with 80 remaining, it starts 20 before x.
            const auto slot = juce::jmin (juce::jmax (0, getWidth() - x), cw);
            c->setBounds (x + (slot - cw) / 2, (top - 32) / 2, cw, 32);
            x += slot;
        }
    }

    const auto availableWidth = juce::jmax (getWidth() - 20, 0);
    const auto availableHeight = juce::jmax (getHeight() - top - 20, 0);

    const auto b = rootNode->getBoundsWithoutComment (rootPosition (rootNode, { 10, 10 }));

    // Centres the node inside the margins: a graph 400 wide with a node of 300 gives (380 - 300) /
    // 2 + 10 = 50.
    auto x = (availableWidth - b.getWidth()) / 2 + 10;
    auto y = (availableHeight - b.getHeight()) / 2 + top + 10;

    if (subRoot)
    {
        // A sub-root taken from a horizontal chain sits at the top and stays centred across; any
        // other sits at the left and stays centred in height.
        if (isHorizontalChain (rootNode->getParentNode()))
            y = top + 10;
        else
            x = 10;
    }

    root->setBounds (x, y, b.getWidth(), b.getHeight());
    // Needed for the same reason as in resizeNodes: children must be laid out again even if the
    // root's own size didn't change.
    root->resized();
}

//==============================================================================
void DspNetworkGraph::updateBreadcrumbs()
{
    // The array owns the crumbs, so this deletes them, including one that was just clicked.
    breadcrumbs.clear();

    auto* sub = currentRootNode.get();

    if (sub == nullptr || network == nullptr || sub == network->getRootNode())
        return;

    auto* current = getCurrentRootNode();

    // Climbs from the shown node to the outermost parent; only the first crumb is the current one
    // and goes without an arrow.
    for (auto* n = sub; n != nullptr; n = n->getParentNode())
    {
        auto* c = breadcrumbs.add (new BreadcrumbButton (n, n == current));
        addAndMakeVisible (c);
    }
}

void DspNetworkGraph::setRootNode (NodeBase* node, bool useUndo, bool animate)
{
    if (network == nullptr)
        return;

    // Stores the network's root as null, so the comparison below recognises it in either form.
    if (node == network->getRootNode())
        node = nullptr;

    // Stops before the undo step is made, so choosing the node already shown adds nothing to the
    // history.
    if (node == currentRootNode.get())
        return;

    if (useUndo)
    {
        const auto id = node != nullptr ? node->getId() : network->getValueTree()[gids::ID].toString();
        rootUndoManager.beginNewTransaction ("show " + id + " as root");
        // The manager takes ownership and performs the action at once, which calls this method
        // again without undo and makes the actual change. The animate argument isn't passed on;
        // the action always animates.
        rootUndoManager.perform (new RootUndoAction (*this, currentRootNode.get(), node));
        rootUndoButtons->refresh();
        return;
    }

    // Taken before the switch, since the direction of the zoom depends on where the old root lies
    // relative to the new one.
    const auto oldTree = getCurrentRootNode() != nullptr ? getCurrentRootNode()->getValueTree() : juce::ValueTree();
    currentRootNode = node;
    // Remembers that a sub-root was chosen even after its weak pointer turns null; rebuildNodes
    // needs this to notice that it disappeared.
    subRootShown = node != nullptr;

    const auto zoomingIn = node != nullptr && oldTree.isValid() && node->getValueTree().isAChildOf (oldTree);

    // Listeners hear of the new root before its component exists, as the rebuild only happens in
    // zoomToFitRootNow.
    rootBroadcaster.sendMessage (juce::sendNotificationSync, getCurrentRootNode());
    network->setSignalDisplay (node != nullptr);

    auto* viewport = findParentComponentOfClass<vantor::ZoomableViewport>();

    if (animate && viewport != nullptr)
    {
        // The factor is above 1 when the new root lies inside the old one and below 1 for every
        // other change.
        viewport->makeSwapSnapshot (zoomingIn ? 1.008f : 0.993f);
        snapshotViewport = viewport;
        zoomToFitRoot (rootChangeDelayMs);
    }
    else
    {
        zoomToFitRoot (0);
    }
}

void DspNetworkGraph::zoomToFitRoot (int delayMs)
{
    if (delayMs <= 0)
    {
        zoomToFitRootNow();
        return;
    }

    // Either the graph or the viewport may be closed during the delay, so both are held weakly and
    // checked before use.
    juce::WeakReference<DspNetworkGraph> graph (this);
    juce::WeakReference<vantor::ZoomableViewport> viewport (findParentComponentOfClass<vantor::ZoomableViewport>());

    juce::Timer::callAfterDelay (delayMs, [graph, viewport]
    {
        if (auto* g = graph.get(); g != nullptr && viewport.get() != nullptr)
            g->zoomToFitRootNow();
    });
}

void DspNetworkGraph::zoomToFitRootNow()
{
    auto* viewport = findParentComponentOfClass<vantor::ZoomableViewport>();

    if (viewport != nullptr)
        viewport->clearSwapSnapshot();

    snapshotViewport = nullptr;
    // The rebuild sets the graph's size, so it must run before the zoom is computed from it.
    rebuildNodes();

    if (viewport != nullptr)
    {
        const auto w = (float) juce::jmax (getWidth() + 40, 0);
        const auto h = (float) juce::jmax (getHeight() + 40, 0);
        // Takes the tighter of the two fits, within the viewport's limits. A graph of 760 by 360
        // becomes 800 by 400 with margins; in a viewport of 1000 by 800 the fits are 1.25 and 2,
        // so 1.25 is used if the maximum allows it.
        const auto zoom = juce::jmax (vantor::ZoomableViewport::minZoomFactor,
                                      juce::jmin (viewport->getMaxZoomFactor(), (float) viewport->getWidth() / w,
                                                  (float) viewport->getHeight() / h));
        // Subtracting the margin gives the graph's own centre: 800 / 2 - 20 = 380, half of 760.
        viewport->setZoomFactor (zoom, { w / 2.0f - 20.0f, h / 2.0f - 20.0f });
    }

    repaint();

    // JUCE asserts when a component that isn't on screen grabs the focus.
    if (isShowing())
        grabKeyboardFocus();
}

void DspNetworkGraph::resetZoom()
{
    auto* viewport = findParentComponentOfClass<vantor::ZoomableViewport>();

    if (viewport != nullptr)
    {
        viewport->makeSwapSnapshot (0.998f);
        snapshotViewport = viewport;
    }

    if (network != nullptr)
    {
        auto* um = network->getUndoManager();

        // Unfolding goes through the network's undo manager, not the one that holds the root
        // changes.
        for (auto* n : network->getNodeList())
            n->getValueTree().setProperty (gids::Folded, false, um);
    }

    juce::WeakReference<DspNetworkGraph> graph (this);
    juce::WeakReference<vantor::ZoomableViewport> vp (viewport);

    // The fold listener is asynchronous, so the nodes get their unfolded size only after this
    // method returns; measuring now would fit the old layout. Without a viewport the nodes are
    // still unfolded, but nothing is zoomed.
    juce::Timer::callAfterDelay (resetZoomDelayMs, [graph, vp]
    {
        if (auto* g = graph.get(); g != nullptr && vp.get() != nullptr)
            g->zoomToFitAllNow();
    });
}

void DspNetworkGraph::zoomToFitAllNow()
{
    auto* viewport = findParentComponentOfClass<vantor::ZoomableViewport>();

    snapshotViewport = nullptr;

    if (viewport == nullptr)
        return;

    viewport->clearSwapSnapshot();

    juce::Rectangle<int> r;

    // For the network's root only the node itself is fitted, without its comment box; a sub-root
    // is fitted with its strip of crumbs.
    if (! isShowingRootNode() || root == nullptr)
        r = getLocalBounds();
    else
        r = root->getBounds();

    const auto w = (float) (r.getWidth() + 40);
    const auto h = (float) (r.getHeight() + 40);
    const auto zoom = juce::jmax (vantor::ZoomableViewport::minZoomFactor,
                                  juce::jmin (viewport->getMaxZoomFactor(), (float) viewport->getWidth() / w,
                                              (float) viewport->getHeight() / h));
    // The zoom centre is the middle of r in graph coordinates: x = 10 and width 300 give 10 - 20 +
    // 170 = 160.
    viewport->setZoomFactor (zoom, { (float) r.getX() - 20.0f + w / 2.0f, (float) r.getY() - 20.0f + h / 2.0f });

    repaint();

    if (isShowing())
        grabKeyboardFocus();
}

void DspNetworkGraph::updatePeriodicRepainter()
{
    const auto profiling = network != nullptr && network->isCpuProfilingEnabled();

    if (! profiling)
    {
        periodicRepainter.reset();
        return;
    }

    // An existing repainter is kept, so this can be called repeatedly while profiling stays on.
    if (periodicRepainter == nullptr)
    {
        auto* mc = network->getMainController();
        periodicRepainter = std::make_unique<PeriodicRepainter> (*this, mc != nullptr ? mc->getGlobalUIUpdater() : nullptr);
    }
}

//==============================================================================
bool DspNetworkGraph::extraMouseButtonPressed (vantor::platform::ExtraMouseButtons::Button button, juce::Point<int>)
{
    rootUndoButtons->extraButtonPressed (button);
    return true;
}

//==============================================================================
juce::Rectangle<float> DspNetworkGraph::getConnectionPoint (const juce::Component* c, bool useParameterOffset)
{
    if (c == nullptr)
        return {};

    auto* graph = c->findParentComponentOfClass<DspNetworkGraph>();

    if (graph == nullptr)
        return {};

    const auto readNumber = [c] (const char* id)
    {
        const auto& v = c->getProperties()[id];
        // Missing properties and text count as 0, so components without offsets get the default
        // point.
        return v.isInt() || v.isInt64() || v.isDouble() || v.isBool() ? (double) v : 0.0;
    };

    // Gives the left edge of a 6 by 6 square centred across the component: width 100 gives 47. By
    // default halves round to the even number, so widths 101 and 103 both give 48.
    const auto x = std::nearbyint ((double) c->getWidth() * 0.5 - 3.0 + readNumber ("circleOffsetX"));
    // The point hangs from the bottom edge, or from a fixed 64 below the top when the parameter
    // offset is used.
    const auto y = std::nearbyint (readNumber ("circleOffsetY") + (useParameterOffset ? 64.0 : (double) c->getHeight()));

    const auto topLeft = graph->getLocalPoint (c, juce::Point<float> ((float) x, (float) y));
    return { topLeft.x, topLeft.y, 6.0f, 6.0f };
}

juce::Colour DspNetworkGraph::getParentNodeColour (const juce::Component* c, juce::Colour defaultColour)
{
    auto* nc = c != nullptr ? c->findParentComponentOfClass<NodeComponent>() : nullptr;

    if (nc == nullptr || nc->getNode() == nullptr)
        return defaultColour;

    const auto colour = nc->getNode()->getColour();
    // A grey node colour has no saturation and wouldn't stand out, so the caller's default is used
    // instead.
    return colour.getSaturation() != 0.0f ? colour : defaultColour;
}

//==============================================================================
bool DspNetworkGraph::setCurrentlyDraggedComponent (juce::Component* c)
{
    auto* nc = dynamic_cast<NodeComponent*> (c);

    if (nc == nullptr)
        return false;

    // Searched for while the component still sits in its container, as the parent chain is lost
    // once it is taken out.
    auto* target = c->findParentComponentOfClass<NodeDropTarget>();

    if (target == nullptr)
        return false;

    // The node is moved as a cached image, so following the mouse doesn't redraw all its content.
    if (c->getCachedComponentImage() == nullptr)
        c->setBufferedToImage (true);

    // Must be measured before removal too; the bounds are relative to the old parent and are
    // needed to keep the node at the same place on the graph.
    const auto boundsInGraph = getLocalArea (c->getParentComponent(), c->getBounds());

    target->removeDraggedNode (nc);

    if (currentlyDraggedComponent.get() != c)
    {
        currentlyDraggedComponent.reset();

        // The container gave it up (a placeholder stands in its place).
        if (auto* p = c->getParentComponent())
            p->removeChildComponent (c);

        // From here on the graph owns the component, until finishDrag or the next drag deletes it.
        currentlyDraggedComponent.reset (c);
    }

    c->setVisible (true);
    addChildComponent (c);
    c->setBounds (boundsInGraph);
    return true;
}

void DspNetworkGraph::updateDragging (juce::Point<int> position, bool copy)
{
    copyDraggedNode = copy;

    if (root == nullptr)
        return;

    if (auto* rootTarget = dynamic_cast<NodeDropTarget*> (root.get()))
        rootTarget->setDropTarget ({});

    // The position is in graph coordinates (the dragged component lies on
    // the graph).
    const auto inRoot = root->getLocalPoint (this, position);
    // The search starts in the root, not the graph, so the dragged component lying on top doesn't
    // hide what is beneath it.
    auto* c = root->getComponentAt (inRoot);

    NodeDropTarget* target = nullptr;

    // Climbs from the deepest component under the mouse, so the innermost container wins over
    // those around it.
    for (; c != nullptr && c != this; c = c->getParentComponent())
        if ((target = dynamic_cast<NodeDropTarget*> (c)) != nullptr)
            break;

    // Away from any target the last one remains current, so a release there still inserts into it.
    if (target == nullptr)
        return;

    if (auto* old = currentDropTarget.get(); old != nullptr && old != target)
        old->setDropTarget ({ -1, -1 });

    currentDropTarget = target;

    if (auto* tc = dynamic_cast<juce::Component*> (target))
        target->setDropTarget (tc->getLocalPoint (this, position));
}

void DspNetworkGraph::finishDragging (bool copy)
{
    copyDraggedNode = copy;
    finishDrag();
}

void DspNetworkGraph::finishDrag()
{
    // The target reads the dragged component, so insertion comes before the reset at the end.
    if (auto* target = currentDropTarget.get())
        if (auto* nc = dynamic_cast<NodeComponent*> (currentlyDraggedComponent.get()))
            target->insertDraggedNode (nc, copyDraggedNode);

    // Cleared before the rebuild, which deletes the component that this target belongs to. Without
    // a target, the rebuild alone shows the node again wherever the tree has it.
    currentDropTarget = nullptr;
    rebuildNodes();
    currentlyDraggedComponent.reset();
}

} // namespace nodalis
