/*
 * Shows a container node as an editable component that holds one child component per displayed
 * node, stacked top to bottom or set side by side. Changes in the node's value tree reach a small
 * updater, which merges them into pending repaint or rebuild requests and serves them when its
 * pooled message arrives. A rebuild throws the child components away, makes new ones from the node
 * list and then lays them out. Painting reads the children's bounds to route the signal cables, so
 * layout has to come first. Mouse and drag handling turns positions into child indices, which are
 * drawn as insertion markers and used when a dragged node lands. The factory function at the end
 * picks the component class for a node.
 */
#include "nodes/editor/ContainerComponent.h"

#include "nodes/containers/BlockContainers.h"
#include "nodes/containers/CloneNode.h"
#include "nodes/containers/ParallelContainers.h"
#include "nodes/containers/SerialNode.h"
#include "nodes/editor/NetworkGraphBase.h"
#include "nodes/network/NetworkIds.h"
#include "nodes/network/NodeContainer.h"
#include "frontend/controller/MainController.h"
#include "ui/dialogs/MessageWindows.h"

#include <cmath>

namespace nodalis
{

namespace ids = PropertyIds;

namespace
{
// A node without a network, or a network without a main controller, gives a null updater. The
// constructor hands that result unchecked to both the timer base and the Updater.
vantor::PooledUIUpdater* updaterFor (NodeBase* node)
{
    if (node != nullptr)
        if (auto* network = node->getRootNetwork())
            if (auto* mc = network->getMainController())
                return mc->getGlobalUIUpdater();

    return nullptr;
}

NodeContainer* containerOf (NodeBase* n) { return dynamic_cast<NodeContainer*> (n); }

juce::String pathOf (NodeBase* n) { return n != nullptr ? n->getValueTree()[ids::FactoryPath].toString() : juce::String(); }

bool isModulationChain (NodeBase* n) { return pathOf (n) == "container.modchain"; }

// A count of 0 or less reads as 2, and a count above NodeContainer::maxChannels is cut to it. The
// paint loops run once per channel, so this also bounds their work.
int numChannelsOf (NodeBase* n)
{
    // Before the first preparation the network's usual stereo pair.
    const auto c = n != nullptr ? n->getNumChannelsToProcess() : 0;
    return juce::jlimit (0, NodeContainer::maxChannels, c > 0 ? c : 2);
}

juce::Rectangle<float> around (juce::Point<float> p, float size)
{
    return juce::Rectangle<float> (size, size).withCentre (p);
}

void drawConnector (juce::Graphics& g, juce::Point<float> p)
{
    g.setColour (juce::Colour (0xFF888888));
    g.fillEllipse (around (p, 10.0f));
}
} // namespace

//==============================================================================
ContainerComponent::ContainerComponent (NodeBase* n)
    : NodeComponent (n),
      SimpleTimer (updaterFor (n), false),
      workspaceButton ("workspace", nullptr, pathFactory)
{
    // The parameter area must exist before rebuildNodes() runs further down, because that ends in
    // resized(), which uses parameterArea without a null test.
    updater = std::make_unique<Updater> (*this, dataReference, updaterFor (n));
    parameterArea = std::make_unique<ParameterComponent> (*this);
    addAndMakeVisible (*parameterArea);

    workspaceButton.setTooltip ("Show this container as root");
    addAndMakeVisible (workspaceButton);

    // Only serial nodes have their IsVertical property watched here. A change of it arrives in
    // valueChanged().
    if (dynamic_cast<SerialNode*> (n) != nullptr)
    {
        orientationValue.referTo (n->getPropertyValueObject (ids::IsVertical));
        orientationValue.addListener (this);
    }

    setOpaque (true);
    // During construction the call to resized() inside rebuildNodes() reaches this class's
    // version, not that of the derived class, as C++ does for virtual calls in a constructor. The
    // children therefore get their places from a later resized() of the finished object.
    rebuildNodes();
    start();
}

ContainerComponent::~ContainerComponent()
{
    detachFromUpdater();

    // The nodes are found through the child components, so the listeners have to come off before
    // the components are cleared below. A node can outlive its component, and its help manager
    // would otherwise keep a pointer to this deleted object.
    for (auto* c : childNodeComponents)
        if (auto* cn = c->getNode())
            cn->getHelpManager().removeHelpListener (this);

    orientationValue.removeListener (this);

    // During a lasso drag the lasso is a child of the graph's view and not of this component, so
    // it has to be taken out of that parent here.
    if (auto* parentOfLasso = lasso.getParentComponent())
        parentOfLasso->removeChildComponent (&lasso);

    // These parts are built with a reference or a link back to this container, so they go while
    // its other members still exist.
    childNodeComponents.clear();
    duplicateDisplay.reset();
    parameterArea.reset();
    updater.reset();
}

// Replaces the child components with new ones made from the node list; a folded container ends up
// with none. Pointers to former child components are invalid afterwards. When called on the
// finished object, the resized() at the end is the derived class's layout, which gives the new
// children their bounds.
void ContainerComponent::rebuildNodes()
{
    // The help listeners must come off first, since the way to the nodes is lost once the
    // components are cleared.
    for (auto* c : childNodeComponents)
        if (auto* cn = c->getNode())
            cn->getHelpManager().removeHelpListener (this);

    duplicateDisplay.reset();
    childNodeComponents.clear();

    if (node != nullptr && ! (bool) dataReference[ids::Folded])
    {
        auto* clone = dynamic_cast<CloneNode*> (node.get());
        int numHidden = 0;

        if (auto* container = containerOf (node.get()))
        {
            int index = 0;

            for (auto& w : container->getNodeList())
            {
                // The index counts null entries too, because isShowingClone() is asked about the
                // position in the node list and not about the position among the components made
                // so far.
                const auto cloneIndex = index++;
                auto* child = w.get();

                if (child == nullptr)
                    continue;

                if (clone != nullptr && ! clone->isShowingClone (cloneIndex))
                {
                    ++numHidden;
                    continue;
                }

                // The pointer holds the new component until its type is known. A component that is
                // not a NodeComponent is deleted at the end of this pass and leaves no child
                // behind.
                std::unique_ptr<juce::Component> made (child->createComponent());

                if (auto* nc = dynamic_cast<NodeComponent*> (made.get()))
                {
                    // Ownership moves to childNodeComponents, so the smart pointer has to let go
                    // or the component would be deleted twice.
                    made.release();
                    child->getHelpManager().addHelpListener (this);
                    addAndMakeVisible (nc);
                    childNodeComponents.add (nc);
                }
            }
        }

        if (clone != nullptr)
        {
            // A missing ShowClones counts as true. The band is thus also made when no child was
            // skipped, provided that clones are switched off and a range has been stored.
            const auto hiddenBand = ! (bool) dataReference.getProperty (ids::ShowClones, true)
                                    && dataReference.hasProperty (ids::DisplayedClones);

            if (numHidden > 0 || hiddenBand)
            {
                auto d = std::make_unique<DuplicateComponent> (node.get(), numHidden);
                d->setTooltip ("Click to edit range of displayed clones");
                addAndMakeVisible (*d);
                duplicateDisplay = std::move (d);
            }
        }
    }

    resized();
    repaint();
    numRebuilds.fetch_add (1, std::memory_order_acq_rel);
}

juce::Point<int> ContainerComponent::getStartPosition() const
{
    return { childInset, (bool) dataReference[ids::ShowParameters] ? topWithParameters : topWithoutParameters };
}

juce::Rectangle<int> ContainerComponent::getChildRoom (NodeBase& child, juce::Point<int> topLeft)
{
    // The node's own measure, the one the container's rectangle adds up;
    // placed at topLeft whatever offset a node kind gives it.
    return child.getPositionInCanvas (topLeft).withPosition (topLeft);
}

// Two steps, as in the layouts: the room that includes the comment, then the part of it the node
// itself takes up.
juce::Rectangle<int> ContainerComponent::getChildBounds (NodeBase& child, juce::Point<int> topLeft) const
{
    return child.getBoundsWithoutComment (getChildRoom (child, topLeft));
}

// Size of the area in which a child's comment is drawn. A collapsed comment with content takes a
// fixed 30 x 30, an open one its own size plus a margin: 200 x 80 becomes 230 x 100. No comment
// gives (0, 0), which paintChildComments() skips.
juce::Point<int> ContainerComponent::getCommentExtents (NodeBase& child)
{
    auto& help = child.getHelpManager();

    if (help.isCollapsed())
    {
        if (help.getWidth() > 0.0f || help.getHeight() > 0.0f)
            return { 30, 30 };

        return {};
    }

    if (help.getHeight() > 0.0f)
        return { juce::roundToInt (help.getWidth()) + 30, juce::roundToInt (help.getHeight()) + 20 };

    return {};
}

void ContainerComponent::resized()
{
    NodeComponent::resized();

    const auto w = getWidth(), h = getHeight();
    const auto showParameters = (bool) dataReference[ids::ShowParameters];

    parameterArea->setVisible (showParameters);
    // The strip starts below the header, or at the bottom edge if the component is shorter than
    // the header. The jmax calls keep sizes from going negative while the component is still tiny.
    parameterArea->setBounds (childInset, juce::jmin (juce::jmax (h, 0), headerHeight), juce::jmax (w - 20, 0),
                              containerParameterHeight);

    // Reads the bounds set just above, so the order matters. With the strip shown the button sits
    // 10 pixels below its bottom; with the strip hidden, 10 pixels below the place where it would
    // start.
    const auto buttonY = showParameters ? parameterArea->getBottom() + 10 : parameterArea->getY() + 10;
    workspaceButton.setBounds (10, buttonY, 16, 16);
    workspaceButton.setVisible (! isRoot());
}

// F3 without shift, ctrl or alt acts as a click on the workspace button. triggerClick() posts the
// click, so it is handled after this method has returned. Other keys go to the base class.
bool ContainerComponent::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto plain = ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown();

    if (plain && key.getKeyCode() == juce::KeyPress::F3Key)
    {
        workspaceButton.triggerClick();
        return true;
    }

    return NodeComponent::keyPressed (key);
}

// A comment is part of the room its child takes up, so a new comment size can move siblings and
// enlarge the containers around them. The whole graph is measured again for that reason; the two
// size arguments are not needed.
void ContainerComponent::helpChanged (float, float)
{
    if (auto* g = getGraph())
        g->resizeNodes();

    repaint();
}

void ContainerComponent::valueChanged (juce::Value&)
{
    // The view rebuilds its components when it lands; until then the
    // container makes its own children again.
    juce::Component::SafePointer<ContainerComponent> safe (this);
    // The pointer becomes null if the component is deleted before the posted call runs, and the
    // rebuild is then dropped.
    juce::MessageManager::callAsync ([safe]
    {
        if (safe != nullptr)
            safe->rebuildNodes();
    });
}

// Gives the arrow size for one channel of a cable, with 0 meaning no arrows. childIndex -1 reads
// the container itself, other values index childNodeComponents and so count displayed children; an
// index out of range gives 0. Side 1 is passed on as true to getSignalLevel(), other sides as
// false.
float ContainerComponent::getSignalWidth (int childIndex, int channel, int side) const
{
    auto* network = node != nullptr ? node->getRootNetwork() : nullptr;

    if (network == nullptr || ! network->isSignalDisplayEnabled())
        return 0.0f;

    NodeBase* source = nullptr;

    if (childIndex == -1)
        source = node.get();
    else if (juce::isPositiveAndBelow (childIndex, childNodeComponents.size()))
        source = childNodeComponents[childIndex]->getNode();

    if (source == nullptr)
        return 0.0f;

    const auto p = source->getSignalLevel (channel, side == 1);

    // Written as a negated comparison so that NaN, for which p >= 0 is false, is caught together
    // with negative levels.
    if (! (p >= 0.0f))
        return 0.0f;

    const auto limited = juce::jmin (1.0f, p);
    // Audible levels are lifted so that their arrows stay visible. A level of 0.5 gives 0.25 +
    // 0.375 = 0.625 of the largest size, and 1 or more gives the full size. Below 0.001 the level
    // is used as it is, which shrinks the arrow to almost nothing.
    const auto factor = limited < 0.001f ? limited : 0.25f + 0.75f * limited;
    return factor * getMaxFlowArrowSize();
}

// Adds a row of moving triangles along the line and returns how many were added. A line of 60
// pixels gets 5 arrows 12 pixels apart. At time 0 they stand at 0, 12, 24, 36 and 48; one second
// later each has moved by 20, and the last wraps from 68 to 8.
int ContainerComponent::addFlowArrows (juce::Path& p, juce::Line<float> line, float time, float size)
{
    const auto length = line.getLength();

    // NaN fails every comparison: only finite, positive sizes and lengths
    // draw, and no line draws more arrows than a screen can show.
    if (! std::isfinite (size) || ! std::isfinite (length) || ! std::isfinite (time) || size <= 0.0f || length <= 0.0f)
        return 0;

    // The length is capped before it is rounded, so that a huge value can't overflow the
    // conversion to int. A line of 100 pixels gives 8.33, hence 8 arrows with a spacing of 12.5; a
    // line of 5 pixels rounds to 0 and is raised to 1.
    const auto count = juce::jlimit (1, maxFlowArrows, juce::roundToInt (juce::jmin (length, 12.0f * (float) maxFlowArrows) / 12.0f));
    const auto spacing = length / (float) count;
    const auto b = size * 0.75f;
    // Unit vector along the line. The length was tested to be above zero before, which this
    // division needs.
    const auto direction = (line.getEnd() - line.getStart()) / length;
    const juce::Point<float> across (-direction.y, direction.x);

    for (int i = 0; i < count; ++i)
    {
        const auto v = std::fmod ((float) i * spacing + time * 20.0f, length);
        const auto base = line.getStart() + direction * (v - b);
        // The tip stops at the end of the line, so an arrow about to wrap gets shorter and doesn't
        // poke into the component the cable leads to.
        const auto tip = line.getStart() + direction * juce::jmin (v + b, length);
        p.addTriangle (base + across * b, base - across * b, tip);
    }

    return count;
}

// Horizontal distance of a channel's cable from the centre of a component. With w = 200 and two
// channels, channel 0 gives 100 - 24 + 12 - 100 = -12, and channel 1 lies channelSpacing further
// right. The factor 12 is half a spacing of 24, the value at which the row is centred, so the two
// have to change together. An odd w adds -0.5, because w / 2 rounds down.
float ContainerComponent::getChannelOffset (int w, int channel, int numChannels)
{
    return (float) (w / 2 + channel * channelSpacing - numChannels * 12 + 12) - (float) w * 0.5f;
}

// The y position below the header and, if shown, the parameter strip. The strip is cut to the
// height that is left, so the result passes the bottom edge only when the header alone already
// does.
int ContainerComponent::getTopBand() const
{
    auto top = headerHeight;

    if ((bool) dataReference[ids::ShowParameters])
        top += juce::jmin (juce::jmax (0, getHeight() - top), containerParameterHeight);

    return top;
}

// Both paint methods call this once before drawing, so that the cables of one paint share the same
// time and their arrows move in step. A fixedFlowTime of 0 or more replaces the running clock and
// makes the picture repeatable.
void ContainerComponent::updateFlowTime()
{
    flowTime = fixedFlowTime >= 0.0f ? fixedFlowTime : (float) juce::Time::getMillisecondCounter() / 1000.0f;
}

// A transparent black header colour stands for no colour of its own and gives a light grey. Other
// colours keep hue, saturation and alpha and drop to 70 percent of their brightness.
juce::Colour ContainerComponent::getCableColour() const
{
    const auto c = getHeaderColour();

    if (c == juce::Colours::transparentBlack)
        return juce::Colour (0xFFAAAAAA);

    return juce::Colour::fromHSV (c.getHue(), c.getSaturation(), juce::jmin (1.0f, c.getBrightness() * 0.7f), c.getFloatAlpha());
}

void ContainerComponent::paintBackground (juce::Graphics& g, bool serial)
{
    const auto w = getWidth(), h = getHeight();

    g.fillAll (juce::Colour (0xFF232323));

    if (serial)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x22000000), 0.0f, 24.0f, juce::Colours::transparentBlack, 0.0f, 50.0f, false));
        g.fillRect (0, 0, w, juce::jmin (h, 50));
    }
    else
    {
        juce::DropShadow (juce::Colours::black.withAlpha (0.1f), 15, {}).drawForRectangle (g, getLocalBounds());
    }

    const auto outline = getOutlineColour();
    g.setColour (outline);
    g.drawRect (0, 0, w, h, 1);

    // The alpha as a number from 0 to 255, used below to scale the stripes with the outline's own
    // opacity.
    const auto a = (float) outline.getAlpha();

    // The stripe formulas divide by the height or by half the width, so an empty component has to
    // leave before them.
    if (h <= 0 || w <= 0)
        return;

    if (serial)
    {
        auto top = getY();

        // Inside a graph the stripe phase follows the position in the graph's view and not the one
        // in the direct parent, so it stays tied to the view at any nesting depth.
        if (auto* graph = getGraph())
            top = graph->getGraphComponent().getLocalPoint (this, juce::Point<int>()).y;

        // The remainder in C++ keeps the sign of its left side, so 10 is added to get a start from
        // 0 to 9. For top = -45 the steps are -6, then 4, then 4.
        const auto start = ((top + 39) % 10 + 10) % 10;

        for (int y = start; y < h + 10; y += 10)
        {
            // With an opaque outline the stripes grow from an alpha of about 10 at the top to
            // about 31 at the bottom. The cast to uint8 below picks the overload of withAlpha()
            // that takes 0 to 255; a float would be read as 0 to 1.
            const auto alpha = juce::jmin (255, juce::roundToInt (((float) y / (float) h + 0.5f) * 0.08f * a));
            g.setColour (outline.withAlpha ((juce::uint8) alpha));
            g.fillRect (2, y, w - 2, 9);
        }
    }
    else
    {
        const auto half = (float) w * 0.5f;

        for (int x = 2; x < w + 10; x += 10)
        {
            // The side-by-side look fades towards the middle: about 9 at the centre and 27 at the
            // left and right edges for an opaque outline.
            const auto alpha = juce::jmin (255, juce::roundToInt ((std::abs ((float) x - half) / half + 0.5f) * 0.07f * a));
            g.setColour (outline.withAlpha ((juce::uint8) alpha));
            g.fillRect (x, 2, 9, h - 2);
        }
    }
}

// Comments are drawn by the container because they lie outside the bounds of the child component,
// which are set without the comment and would clip it.
void ContainerComponent::paintChildComments (juce::Graphics& g)
{
    for (auto* c : childNodeComponents)
    {
        auto* child = c->getNode();

        if (child == nullptr)
            continue;

        const auto size = getCommentExtents (*child);

        if (size.x <= 0 || size.y <= 0)
            continue;

        auto* parentSerial = dynamic_cast<SerialNode*> (child->getParentNode());
        // In a horizontal chain the right side of a child is where its cable leaves towards the
        // next one, so the comment goes below. In other containers it stands to the right.
        const auto below = parentSerial != nullptr && ! parentSerial->isVertical();
        const auto origin = below ? c->getBounds().getBottomLeft() : c->getBounds().getTopRight();
        child->getHelpManager().paint (g, juce::Rectangle<int> (origin.x, origin.y, size.x, size.y).toFloat());
    }
}

// Both positions use -1 for no marker. addPosition follows the mouse, insertPosition a node being
// dragged; if both are set, the drop marker is painted over the other one.
void ContainerComponent::paintMarkers (juce::Graphics& g, bool serial)
{
    const auto area = getLocalBounds().toFloat();

    if (addPosition != -1)
    {
        g.fillAll (juce::Colours::white.withAlpha ((juce::uint8) 3));
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 20));
        g.fillRoundedRectangle (getInsertRuler (addPosition), 2.5f);
    }

    if (insertPosition != -1)
    {
        g.setColour (juce::Colour (0x0D90FFB1));
        g.fillRoundedRectangle (area, 5.0f);
        g.setColour (juce::Colour (serial ? 0xFF90FFB1 : 0xCC90FFB1));
        g.fillRoundedRectangle (getInsertRuler (insertPosition), 2.5f);
    }
}

//==============================================================================
void ContainerComponent::mouseMove (const juce::MouseEvent& e)
{
    // The crosshair announces the lasso that mouseDown() starts while shift is held.
    setMouseCursor (e.mods.isShiftDown() ? juce::MouseCursor::CrosshairCursor : juce::MouseCursor::NormalCursor);
    addPosition = getInsertPosition (e.getPosition());
    repaint();
}

void ContainerComponent::mouseEnter (const juce::MouseEvent& e)
{
    addPosition = getInsertPosition (e.getPosition());
    repaint();
}

void ContainerComponent::mouseExit (const juce::MouseEvent&)
{
    addPosition = -1;
    repaint();
}

void ContainerComponent::mouseDown (const juce::MouseEvent& e)
{
    auto* graph = getGraph();

    // Without shift the graph's node search opens, which comes with the
    // graph's editing actions.
    if (! e.mods.isShiftDown() || graph == nullptr)
        return;

    // Holding ctrl as well as shift keeps what is already selected, so the lasso adds to it.
    if (! e.mods.isCtrlDown())
        if (auto* network = node != nullptr ? node->getRootNetwork() : nullptr)
            network->getSelection().deselectAll();

    // The lasso lives in the graph's view so that it can reach beyond this container. Its events
    // are converted to that view's coordinates, which are also the ones findLassoItemsInArea()
    // compares in.
    auto& view = graph->getGraphComponent();
    view.addChildComponent (lasso);
    lasso.setVisible (true);
    lasso.beginLasso (e.getEventRelativeTo (&view), this);
}

void ContainerComponent::mouseDrag (const juce::MouseEvent& e)
{
    // The lasso's visibility serves as the flag for a lasso drag in progress. A drag that began
    // without shift leaves it hidden, and this method and mouseUp() then do nothing.
    if (auto* graph = getGraph(); graph != nullptr && lasso.isVisible())
        lasso.dragLasso (e.getEventRelativeTo (&graph->getGraphComponent()));
}

void ContainerComponent::mouseUp (const juce::MouseEvent&)
{
    if (! lasso.isVisible())
        return;

    lasso.endLasso();
    lasso.setVisible (false);

    if (auto* parentOfLasso = lasso.getParentComponent())
        parentOfLasso->removeChildComponent (&lasso);
}

// Walks the component tree below this container and adds the nodes whose components touch the
// area. The network's root node and this container itself are left out. The area is in the
// coordinates of the graph's view.
void ContainerComponent::findLassoItemsInArea (juce::Array<NodeBase::WeakPtr>& results, const juce::Rectangle<int>& area)
{
    auto* graph = getGraph();
    auto* network = node != nullptr ? node->getRootNetwork() : nullptr;

    if (graph == nullptr || network == nullptr)
        return;

    auto& view = graph->getGraphComponent();
    auto* root = network->getRootNode();

    // True if the node or one of its ancestors is already in the results. It relies on visit()
    // adding a container before going into its children: once a container is caught, the nodes
    // inside it are not listed separately.
    auto isCovered = [&results] (NodeBase* n)
    {
        for (auto* p = n; p != nullptr; p = p->getParentNode())
            for (auto& r : results)
                if (r.get() == p)
                    return true;

        return false;
    };

    std::function<void (juce::Component&)> visit = [&] (juce::Component& parentComponent)
    {
        for (auto* child : parentComponent.getChildren())
        {
            if (auto* nc = dynamic_cast<NodeComponent*> (child))
            {
                auto* n = nc->getNode();

                // Bounds are relative to a component's parent, so they are converted from there to
                // the view before the comparison.
                if (n != nullptr && n != root && nc != this
                    && view.getLocalArea (nc->getParentComponent(), nc->getBounds()).intersects (area) && ! isCovered (n))
                    results.add (NodeBase::WeakPtr (n));
            }

            visit (*child);
        }
    };

    visit (*this);
}

juce::SelectedItemSet<NodeBase::WeakPtr>& ContainerComponent::getLassoSelection()
{
    // A reference has to be returned even if there is no network; noSelection stands in for that
    // case.
    if (auto* network = node != nullptr ? node->getRootNetwork() : nullptr)
        return network->getSelection();

    return noSelection;
}

//==============================================================================
void ContainerComponent::setDropTarget (juce::Point<int> position)
{
    // The point (0, 0) is a signal and not a position: it clears the markers here and in nested
    // containers, whereas a point with two negative coordinates clears the marker of this
    // container alone.
    if (position == juce::Point<int>())
    {
        clearDropTarget();
        return;
    }

    // (-1, -1): the drag left this container, no insertion here.
    const auto newPosition = position.x < 0 && position.y < 0 ? -1 : getInsertPosition (position);

    // Moves that stay within the same gap change nothing and cause no repaint.
    if (newPosition != insertPosition)
    {
        insertPosition = newPosition;
        repaint();
    }
}

void ContainerComponent::clearDropTarget()
{
    if (insertPosition != -1)
    {
        insertPosition = -1;
        repaint();
    }

    for (auto* c : childNodeComponents)
        if (auto* nested = dynamic_cast<ContainerComponent*> (c))
            nested->clearDropTarget();
}

// Takes the dragged component out and puts a disabled placeholder at the same index. The number of
// children and their order stay as they were, so insert positions found during the drag still
// count the old place. The dragged component is not deleted, and from here on this container no
// longer owns it.
void ContainerComponent::removeDraggedNode (NodeComponent* dragged)
{
    const auto index = childNodeComponents.indexOf (dragged);

    if (index == -1)
        return;

    removeChildComponent (dragged);
    childNodeComponents.removeObject (dragged, false);

    // Built on the same node, so the layout still finds a child to measure and keeps the gap open.
    auto* placeholder = new DeactivatedComponent (dragged->getNode());
    placeholder->getHeader().setEnabled (false);
    placeholder->setOpaque (true);
    placeholder->setBounds (dragged->getBounds());
    childNodeComponents.insert (index, placeholder);
    addAndMakeVisible (placeholder);

    resized();
    repaint();
}

// Ends a drag over this container: the placeholder goes, then the node is moved here, or a copy of
// it is added, at insertPosition. Without an insert position, a component or a node, nothing
// beyond removing the placeholder happens.
void ContainerComponent::insertDraggedNode (NodeComponent* dragged, bool copyNode)
{
    for (int i = 0; i < childNodeComponents.size(); ++i)
    {
        if (dynamic_cast<DeactivatedComponent*> (childNodeComponents[i]) != nullptr)
        {
            childNodeComponents.remove (i);
            // Stops at the first placeholder; this also means the loop doesn't go on with indices
            // that the removal has shifted.
            break;
        }
    }

    if (insertPosition == -1 || dragged == nullptr || node == nullptr)
        return;

    auto* n = dragged->getNode();

    if (n == nullptr)
        return;

    // A move inside this container: the old place goes first, so a later
    // place moves up by one. Read from the tree, not from the placeholder,
    // which a rebuild during the drag (a fold, a child added) takes away.
    if (! copyNode && n->getParentNode() == node.get())
    {
        const auto oldIndex = dataReference.getChildWithName (ids::Nodes).indexOf (n->getValueTree());

        // With children A, B, C, D and A dropped before D, insertPosition is 3 and the old index
        // 0. Once A is gone D sits at 2, so 2 is the right place and the result is B, C, A, D.
        if (oldIndex >= 0 && oldIndex < insertPosition)
            --insertPosition;
    }

    if (copyNode)
    {
        auto* network = node->getRootNetwork();

        if (network == nullptr)
            return;

        // A copy with fresh ids, made as node before its tree goes in (one
        // undo step removes it).
        juce::StringPairArray changes;
        auto copy = network->prepareTreeForPaste (n->getValueTree(), changes, true);
        network->createFromValueTree (node->isPolyphonic(), copy, true);

        // A container may not have a Nodes tree yet, so it is created if needed, using the same
        // undo manager as the insertion.
        auto nodesTree = dataReference.getOrCreateChildWithName (ids::Nodes, node->getUndoManager());
        nodesTree.addChild (copy, juce::jlimit (0, nodesTree.getNumChildren(), insertPosition), node->getUndoManager());
        return;
    }

    n->setParent (juce::var (node.get()), insertPosition);
}

//==============================================================================
ContainerComponent::Updater::Updater (ContainerComponent& p, juce::ValueTree d, vantor::PooledUIUpdater* handler)
    : parent (p),
      data (d)
{
    // The updater listens to itself: tree callbacks record a request and send a pooled message,
    // and handlePooledMessage() does the work later. A burst of property changes thus doesn't
    // rebuild the components once per change.
    setHandler (handler);
    addPooledChangeListener (this);
    data.addListener (this);
}

ContainerComponent::Updater::~Updater()
{
    // The tree listener goes first, so that no tree change can send another message while the rest
    // is taken apart.
    data.removeListener (this);
    removeAllPooledChangeListeners();
    setHandler (nullptr);
}

// Stores a request unless an equal or higher one is already waiting, so a repaint can't displace a
// rebuild if the constants rise in that order. When the exchange fails, it loads the value now
// present into current, and the loop ends as soon as that is r or more.
void ContainerComponent::Updater::raise (int r) noexcept
{
    auto current = pendingUpdate.load (std::memory_order_relaxed);

    while (current < r && ! pendingUpdate.compare_exchange_weak (current, r, std::memory_order_acq_rel))
    {
    }
}

void ContainerComponent::Updater::handlePooledMessage (Broadcaster*)
{
    // Reading and clearing happen in one step. A request raised while the work below runs stays
    // pending for the next message, and a further message for the same burst finds nothing to do.
    const auto taken = pendingUpdate.exchange (nothing, std::memory_order_acq_rel);

    if (taken == rebuildRequest)
        parent.rebuildNodes();
    else if (taken == repaintRequest)
    {
        numRepaints.fetch_add (1, std::memory_order_acq_rel);
        parent.repaint();
    }
}

// Listeners on a value tree also hear about its descendants, and the tree argument isn't tested
// here. A nested node that is bypassed repaints this container as well, and one that is folded
// rebuilds it. Other properties are ignored.
void ContainerComponent::Updater::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& id)
{
    if (id == ids::Bypassed)
    {
        raise (repaintRequest);
        sendPooledChangeMessage();
    }
    else if (id == ids::Folded || id == ids::ShowParameters)
    {
        raise (rebuildRequest);
        sendPooledChangeMessage();
    }
}

void ContainerComponent::Updater::valueTreeChildAdded (juce::ValueTree& parentTree, juce::ValueTree&)
{
    if (parentTree == data)
        sendPooledChangeMessage();
}

void ContainerComponent::Updater::valueTreeChildRemoved (juce::ValueTree& parentTree, juce::ValueTree&, int)
{
    if (parentTree == data)
        sendPooledChangeMessage();
}

void ContainerComponent::Updater::valueTreeChildOrderChanged (juce::ValueTree& parentTree, int, int)
{
    if (parentTree == data)
        sendPooledChangeMessage();
}

//==============================================================================
ContainerComponent::ParameterComponent::ParameterComponent (ContainerComponent& p)
    : parent (p)
{
    if (auto* n = parent.getNode())
    {
        parameterTree = n->getParameterTree();
        parameterTree.addListener (this);
    }

    // The header tool: the clone container's options, the adjustable
    // fixed-block container's block-size selector, else the macro toolbar.
    auto* n = parent.getNode();

    // The order of the tests decides: the clone container comes first, then the block-size
    // container, and what remains gets the macro toolbar.
    if (dynamic_cast<CloneNode*> (n) != nullptr)
        headerTool = std::make_unique<CloneOptionComponent> (n);
    else if (auto* fixBlock = dynamic_cast<FixedBlockXNode*> (n))
        headerTool.reset (fixBlock->createExtraComponent());
    else
        headerTool = std::make_unique<MacroToolbar> (hasFixedParameters());

    if (headerTool != nullptr)
    {
        // The width wanted by the tool is kept now, because resized() may squeeze the tool in a
        // narrow strip and its current width would then no longer tell. It has to be known before
        // setSize() and rebuildSliders() lay the strip out.
        headerToolWidth = headerTool->getWidth();
        addAndMakeVisible (*headerTool);
    }

    setSize (500, containerParameterHeight);
    rebuildSliders();
}

ContainerComponent::ParameterComponent::~ParameterComponent()
{
    // With the listener gone no new update can be triggered by the tree, so cancelling the pending
    // one afterwards is final. The sliders are deleted after that.
    parameterTree.removeListener (this);
    cancelPendingUpdate();
    sliders.clear();
    headerTool.reset();
}

bool ContainerComponent::ParameterComponent::hasFixedParameters() const
{
    auto* c = containerOf (parent.getNode());
    return c != nullptr && c->hasFixedParameters();
}

// Makes one slider per parameter in index order, deleting the former ones. A container with fixed
// parameters gets plain sliders, others get macro sliders that can be switched to editing.
// Pointers from getSliders() or getMacroSliders() don't survive this call.
void ContainerComponent::ParameterComponent::rebuildSliders()
{
    ++numRebuilds;
    sliders.clear();

    if (auto* n = parent.getNode())
    {
        const auto fixed = hasFixedParameters();

        for (int i = 0; i < n->getNumParameters(); ++i)
        {
            if (fixed)
                addAndMakeVisible (sliders.add (new ParameterSlider (n, i)));
            else
                addAndMakeVisible (sliders.add (new MacroParameterSlider (n, i)));
        }
    }

    resized();
    repaint();
}

// Returns the parameter sliders whichever kind the strip holds: a macro slider is a wrapper, so
// its inner slider is taken.
juce::Array<ParameterSlider*> ContainerComponent::ParameterComponent::getSliders() const
{
    juce::Array<ParameterSlider*> result;

    for (auto* c : sliders)
    {
        if (auto* m = dynamic_cast<MacroParameterSlider*> (c))
            result.add (&m->getSlider());
        else if (auto* p = dynamic_cast<ParameterSlider*> (c))
            result.add (p);
    }

    return result;
}

// Empty for a container with fixed parameters, as rebuildSliders() makes no macro sliders there.
juce::Array<MacroParameterSlider*> ContainerComponent::ParameterComponent::getMacroSliders() const
{
    juce::Array<MacroParameterSlider*> result;

    for (auto* c : sliders)
        if (auto* m = dynamic_cast<MacroParameterSlider*> (c))
            result.add (m);

    return result;
}

// A changed ID rebuilds the sliders at once; added or removed children instead go through the
// asynchronous update below.
void ContainerComponent::ParameterComponent::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& id)
{
    if (id == ids::ID)
        rebuildSliders();
}

void ContainerComponent::ParameterComponent::childListChanged (const juce::ValueTree& parentTree)
{
    // Changes in a Connections list leave the set of parameters as it is, and a container with
    // fixed parameters has no sliders to add or remove.
    if (hasFixedParameters() || parentTree.hasType (ids::Connections))
        return;

    // Several changes in a row end in a single update.
    triggerAsyncUpdate();
}

// Places the header tool and then the sliders from left to right below a free strip of 15 pixels.
// With a width of 350 and a tool of 32, three sliders get 100 each, the fourth the remaining 18,
// and further ones a width of 0.
void ContainerComponent::ParameterComponent::resized()
{
    const auto w = getWidth(), h = getHeight();

    if (w <= 0 || h <= 0)
        return;

    const auto t = juce::jmin (h, 15);
    auto x = 0;

    if (headerTool != nullptr)
    {
        headerTool->setBounds (0, t, juce::jmin (w, headerToolWidth), h - t);
        x = headerTool->getRight();
    }

    for (auto* s : sliders)
    {
        const auto sw = juce::jmin (juce::jmax (0, w - x), 100);
        s->setBounds (x, t, sw, h - t);
        x += sw;
    }
}

void ContainerComponent::ParameterComponent::paint (juce::Graphics& g)
{
    const auto top = (float) juce::jmin (getHeight(), 10);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x1a));
    g.fillRoundedRectangle (0.0f, top, (float) getWidth(), (float) getHeight() - top, 10.0f);

    if (sliders.isEmpty())
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x4c));
        g.setFont (juce::Font (14.0f, juce::Font::bold));
        g.drawText ("No parameters", getLocalBounds(), juce::Justification::centred, true);
    }
}

//==============================================================================
juce::Path MacroToolbar::Factory::createPath (const juce::String& name) const
{
    juce::Path p;
    const auto id = name.trim().toLowerCase();

    if (id == "add")
    {
        p.addEllipse (0.0f, 0.0f, 20.0f, 20.0f);
        // With the even-odd rule, a spot covered by both the circle and one of the bars counts as
        // outside, so the bars appear as holes in the disc.
        p.setUsingNonZeroWinding (false);
        p.addRectangle (9.0f, 4.0f, 2.0f, 12.0f);
        p.addRectangle (4.0f, 9.0f, 12.0f, 2.0f);
    }
    else if (id == "drag")
    {
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 2; ++col)
                p.addEllipse (4.0f + 8.0f * (float) col, 2.0f + 7.0f * (float) row, 4.0f, 4.0f);
    }

    return p;
}

MacroToolbar::MacroToolbar (bool fixed)
    : fixedParameters (fixed),
      editButton ("drag", this, icons),
      addButton ("add", this, icons)
{
    editButton.setTooltip ("Edit parameters");
    editButton.setClickingTogglesState (true);
    addButton.setTooltip ("Create a new parameter");

    addChildComponent (editButton);
    addChildComponent (addButton);
    // Fixed parameters hide both buttons, yet the toolbar keeps its size. The strip reads that
    // width, so its sliders start at the same x in either case.
    editButton.setVisible (! fixedParameters);
    addButton.setVisible (! fixedParameters);
    setSize (32, 40);
}

MacroToolbar::~MacroToolbar() = default;

// Two square tiles below each other, with a margin of 5 inside each. For 32 x 90 the tile side is
// min (32, 30) = 30: the add button takes 20 x 20 at (5, 5) and the edit button the same size at
// (5, 35).
void MacroToolbar::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto b = juce::jmin (w, h / 3);
    const auto m = juce::jmin (h, b);

    addButton.setBounds (5, 5, juce::jmax (0, b - 10), juce::jmax (0, m - 10));
    editButton.setBounds (5, m + 5, juce::jmax (0, b - 10), juce::jmax (0, juce::jmin (h - m, b) - 10));
}

// Asks again until the name is unused or empty; an empty name ends it without touching the
// container. The node and the controller come in as arguments and no member of the toolbar is
// used, which lets the caller go on after its own component has been deleted.
void MacroToolbar::addParameterTo (NodeBase& container, vantor::MainController* mc)
{
    auto name = vantor::askForUniqueName (mc, "Parameter", "Enter the parameter name");

    while (name.isNotEmpty() && container.getParameterFromName (name) != nullptr)
    {
        vantor::showMessageWindow (mc, "Already there", "The parameter " + name + " already exists. You need to be more creative.");
        name = vantor::askForUniqueName (mc, "Parameter", "Enter a new parameter name");
    }

    if (name.isNotEmpty() && dynamic_cast<NodeContainer*> (&container) != nullptr)
        container.getParameter (name);
}

void MacroToolbar::buttonClicked (juce::Button* b)
{
    // The strip is looked up through the component parents at the time of the click. A toolbar
    // outside a strip ignores its buttons.
    auto* strip = findParentComponentOfClass<ContainerComponent::ParameterComponent>();

    if (strip == nullptr)
        return;

    if (b == &addButton)
    {
        // The prompts are modal: the strip, this toolbar and the container's
        // component may go while they are open (a rebuild, the node's
        // removal), so the node is held here and nothing of this is touched
        // afterwards.
        if (NodeBase::Ptr n = strip->getContainer().getNode())
        {
            auto* network = n->getRootNetwork();
            addParameterTo (*n, network != nullptr ? network->getMainController() : nullptr);
        }
    }

    else if (b == &editButton)
    {
        for (auto* m : strip->getMacroSliders())
            m->setEditEnabled (editButton.getToggleState());
    }
}

//==============================================================================
SerialNodeComponent::SerialNodeComponent (NodeBase* n)
    : ContainerComponent (n)
{
}

// Finds the first child whose vertical middle lies below the position; past the last one, the
// number of children means append. For a child from y = 50 to 150, a position of 99 inserts before
// it and 100 goes on to the next. This relies on the children being laid out in list order.
int SerialNodeComponent::getInsertPosition (juce::Point<int> position) const
{
    for (int i = 0; i < childNodeComponents.size(); ++i)
    {
        const auto b = childNodeComponents[i]->getBounds();

        if (b.getY() + b.getHeight() / 2 > position.y)
            return i;
    }

    return childNodeComponents.size();
}

juce::Rectangle<float> SerialNodeComponent::getInsertRuler (int index) const
{
    // An index that isn't a child's draws the ruler near the bottom, where an appended node would
    // go. Callers leave out -1, which would otherwise look like an append.
    const auto y = juce::isPositiveAndBelow (index, childNodeComponents.size()) ? childNodeComponents[index]->getY()
                                                                                 : getHeight() - 24;
    return { 10.0f, (float) (y - 7), (float) (getWidth() - 20), 5.0f };
}

void SerialNodeComponent::resized()
{
    // The base class places the parameter strip and the workspace button; the children follow
    // below.
    ContainerComponent::resized();

    const auto w = getWidth(), h = getHeight();
    auto topLeft = getStartPosition();

    for (auto* c : childNodeComponents)
    {
        auto* child = c->getNode();

        if (child == nullptr)
            continue;

        const auto room = getChildRoom (*child, topLeft);
        auto b = child->getBoundsWithoutComment (room);
        const auto totalWidth = room.getWidth();
        const auto totalHeight = room.getHeight();

        // Centres the node together with its comment. In a container 400 wide, a room of 300
        // starts at x = 50, and the component takes the part of it that isn't comment.
        b.setX ((w - totalWidth) / 2);
        c->setBounds (b);
        // The next child starts below the full room and not just below the component, so a comment
        // taller than its node doesn't run into the following one.
        topLeft.y = b.getY() + totalHeight + 10;
    }

    if (duplicateDisplay != nullptr)
    {
        // Keeps 24 pixels free at the bottom for the output and uses at most 128 above them. At a
        // height of 500 the band runs from 348 to 476.
        const auto d = h - juce::jmin (h, 24);
        duplicateDisplay->setBounds (0, d - juce::jmin (d, 128), w, juce::jmin (d, 128));
    }
}

// The order gives the layers: background, cables, comments, and the markers on top. The arrow
// counter starts at 0 for each paint and is added to by each channel.
void SerialNodeComponent::paint (juce::Graphics& g)
{
    updateFlowTime();
    paintBackground (g, true);

    numFlowArrows = 0;
    const auto n = numChannelsOf (node.get());

    for (int c = 0; c < n; ++c)
        drawSerialChannel (g, c);

    paintChildComments (g);
    paintMarkers (g, true);
}

// Draws one channel as a line from the input through the children to the output. The channel's
// offset from the centre is the same at the container's ends and at the children, so the cables of
// a centred child run straight down.
void SerialNodeComponent::drawSerialChannel (juce::Graphics& g, int channel)
{
    const auto w = getWidth(), h = getHeight();
    const auto n = numChannelsOf (node.get());
    const auto offset = getChannelOffset (w, channel, n);
    const auto x = (float) (w / 2) + offset;
    const auto top = getTopBand();
    const auto rest = juce::jmax (0, h - top);

    // The input sits in the middle of a band of 24 pixels: for a top of 40 and enough height its y
    // is 52. In a lower container the band shrinks and the point stays inside.
    const juce::Point<float> input (x, (float) (top + juce::jmin (rest, 24) / 2));
    // Cables and arrows are collected separately, because the cables are stroked twice at the end
    // while the arrows are filled.
    juce::Path p, arrows;

    auto segment = [&] (juce::Point<float> a, juce::Point<float> b, float size)
    {
        p.startNewSubPath (a);
        p.lineTo (b);
        numFlowArrows += addFlowArrows (arrows, { a, b }, flowTime, size);
    };

    auto topCentre = [&] (NodeComponent* c) { return juce::Point<float> ((float) c->getX() + (float) c->getWidth() * 0.5f + offset, (float) c->getY()); };
    auto bottomCentre = [&] (NodeComponent* c) { return juce::Point<float> ((float) c->getX() + (float) c->getWidth() * 0.5f + offset, (float) c->getBottom()); };

    const auto numChildren = childNodeComponents.size();

    // Without children a short stub shows where the signal enters. Its arrows follow the
    // container's own level.
    if (numChildren > 0)
        segment (input, topCentre (childNodeComponents.getFirst()), getSignalWidth (-1, channel, 0));
    else
        segment (input, input.translated (0.0f, 22.0f), getSignalWidth (-1, channel, 0));

    drawConnector (g, input);

    const auto modChain = isModulationChain (node.get());

    // A modulation chain gets no output cable and no output connector.
    if (! modChain)
    {
        const auto r = h - top;
        // Normally 10 pixels above the bottom edge. If less than 34 pixels are left below the top
        // band the distance shrinks, and at 24 or less the point lies on the edge itself.
        const juce::Point<float> output (x, (float) (h - juce::jmin (r - juce::jmin (r, 24), 10)));

        if (numChildren > 0)
            segment (bottomCentre (childNodeComponents.getLast()), output, getSignalWidth (numChildren - 1, channel, 1));
        else
            segment ({ x, (float) (h - 34) }, output, getSignalWidth (-1, channel, 1));

        drawConnector (g, output);
    }

    // The arrows between two children show the level on the output side of the upper one.
    for (int i = 0; i + 1 < numChildren; ++i)
        segment (bottomCentre (childNodeComponents[i]), topCentre (childNodeComponents[i + 1]), getSignalWidth (i, channel, 1));

    g.setColour (juce::Colour (0xFF262626));
    // The wide dark stroke lies under the narrower coloured one and leaves a dark rim of 1 pixel
    // on either side, so that neighbouring cables stay apart.
    g.strokePath (p, juce::PathStrokeType (4.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));

    const auto colour = getCableColour();
    g.setColour (colour);
    g.strokePath (p, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
    g.fillPath (arrows);
}

//==============================================================================
ParallelNodeComponent::ParallelNodeComponent (NodeBase* n)
    : ContainerComponent (n)
{
}

// The same rule as in the vertical layout, applied to the horizontal middle of the children.
int ParallelNodeComponent::getInsertPosition (juce::Point<int> position) const
{
    for (int i = 0; i < childNodeComponents.size(); ++i)
    {
        const auto b = childNodeComponents[i]->getBounds();

        if (b.getX() + b.getWidth() / 2 > position.x)
            return i;
    }

    return childNodeComponents.size();
}

juce::Rectangle<float> ParallelNodeComponent::getInsertRuler (int index) const
{
    const auto w = getWidth(), h = getHeight();
    const auto x = juce::isPositiveAndBelow (index, childNodeComponents.size()) ? childNodeComponents[index]->getX() : w;
    // An empty container shows the ruler about its centre, for a width of 400 from 198 to 203.
    // Otherwise it stands 7 pixels left of the child, or of the right edge when appending.
    const auto left = childNodeComponents.isEmpty() ? (float) w / 2.0f - 2.0f : (float) (x - 7);
    return { left, 24.0f, 5.0f, (float) (h - 24) };
}

void ParallelNodeComponent::resized()
{
    ContainerComponent::resized();

    const auto w = getWidth(), h = getHeight();
    auto topLeft = getStartPosition();

    for (auto* c : childNodeComponents)
    {
        auto* child = c->getNode();

        if (child == nullptr)
            continue;

        // The room holds the comment: beside the child, or below it in a
        // horizontal chain, where a comment wider than its node keeps the
        // next child off it.
        const auto room = getChildRoom (*child, topLeft);
        c->setBounds (child->getBoundsWithoutComment (room));
        topLeft.x = room.getRight() + 10;
    }

    if (duplicateDisplay != nullptr)
    {
        // The band stands at the right edge, starts 10 pixels above the children's top and leaves
        // 24 free at the bottom. With 600 x 400 and children starting at y = 60 it gets x = 472, y
        // = 50, width 128 and height 326.
        const auto e = juce::jmin (h, topLeft.y - 10);
        duplicateDisplay->setBounds (w - juce::jmin (w, 128), e, juce::jmin (w, 128), h - e - juce::jmin (h - e, 24));
    }
}

void ParallelNodeComponent::paint (juce::Graphics& g)
{
    updateFlowTime();

    if (header->isDraggingNode())
        g.setOpacity (0.3f);

    paintBackground (g, false);

    numCableLines = 0;
    const auto n = numChannelsOf (node.get());

    for (int c = 0; c < n; ++c)
        drawParallelChannel (g, c);

    paintChildComments (g);
    paintMarkers (g, false);
}

// Draws one channel for the containers shown side by side. The kind of container decides the
// routing: parallel paths, the one selected branch, a horizontal chain, or channels shared out
// among the children. A kind that matches none of these adds no lines.
void ParallelNodeComponent::drawParallelChannel (juce::Graphics& g, int channel)
{
    const auto w = getWidth(), h = getHeight();
    const auto n = numChannelsOf (node.get());
    const auto offset = getChannelOffset (w, channel, n);
    const auto x = (float) (w / 2) + offset;
    const juce::Point<float> input (x, (float) (getTopBand() + 5 + 12));
    const juce::Point<float> output (x, (float) (h - 5 - 12));

    juce::Path p;
    const auto modChain = isModulationChain (node.get());

    // Adds the cable as a strip 2 pixels wide and its arrows to the same path, so that a single
    // fill at the end draws both. A size of 0 gives a cable without arrows.
    auto line = [&] (juce::Point<float> a, juce::Point<float> b, float size)
    {
        ++numCableLines;
        juce::Line<float> l (a, b);
        p.addLineSegment (l, 2.0f);
        addFlowArrows (p, l, flowTime, size);
    };

    auto topCentre = [] (NodeComponent* c, float dx) { return juce::Point<float> ((float) c->getX() + (float) c->getWidth() * 0.5f + dx, (float) c->getY()); };
    auto bottomCentre = [] (NodeComponent* c, float dx) { return juce::Point<float> ((float) c->getX() + (float) c->getWidth() * 0.5f + dx, (float) c->getBottom()); };

    const auto path = pathOf (node.get());
    const auto numChildren = childNodeComponents.size();
    auto* clone = dynamic_cast<CloneNode*> (node.get());
    auto* serial = dynamic_cast<SerialNode*> (node.get());

    if (path == "container.split" || (clone != nullptr && clone->getSplitMode() != 0))
    {
        auto both = [&] (int i)
        {
            auto* c = childNodeComponents[i];
            line (input, topCentre (c, offset), getSignalWidth (-1, channel, 0));

            if (! modChain)
                line (bottomCentre (c, offset), output, getSignalWidth (i, channel, 1));
        };

        // More than seven children would cover the container with lines, so the first and last
        // stand for all of them, with a plain line through the middle for the rest. Eight children
        // give 5 lines per channel, while seven give 14.
        if (numChildren > 7)
        {
            both (0);
            both (numChildren - 1);
            line (input, output, 0.0f);
        }
        else
        {
            for (int i = 0; i < numChildren; ++i)
                both (i);
        }
    }
    else if (auto* branch = dynamic_cast<BranchNode*> (node.get()))
    {
        const auto selected = branch->getCurrentIndex();

        for (int i = 0; i < numChildren; ++i)
        {
            auto* c = childNodeComponents[i];

            // Compares the node's place in its parent and not the loop index, as that is what the
            // branch container's selection refers to.
            if (c->getNode() != nullptr && c->getNode()->getIndexInParent() == selected)
            {
                line (input, topCentre (c, offset), 0.0f);
                line (bottomCentre (c, offset), output, 0.0f);
            }
        }
    }
    else if (serial != nullptr && clone == nullptr)
    {
        auto icon = DspNetworkPathFactory().createPath ("swap-orientation");

        if (! icon.isEmpty())
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1A));
            g.fillPath (icon, icon.getTransformToScaleToFit ({ 2.0f, 2.0f, (float) juce::jmin (w, 24) - 4.0f, (float) juce::jmin (h, 24) - 4.0f }, true));
        }

        if (numChildren > 0)
        {
            line (input, topCentre (childNodeComponents.getFirst(), offset), getSignalWidth (-1, channel, 0));
            line (bottomCentre (childNodeComponents.getLast(), offset), output, getSignalWidth (numChildren - 1, channel, 1));

            for (int i = 0; i + 1 < numChildren; ++i)
            {
                auto* a = childNodeComponents[i];
                auto* b = childNodeComponents[i + 1];
                // Ends at the middle of the next child. Child components are painted over their
                // parent, so the stretch inside it lies behind the child.
                line ({ (float) a->getRight(), (float) a->getBounds().getCentreY() }, b->getBounds().getCentre().toFloat(),
                      getSignalWidth (i, channel, 1));
            }
        }
    }
    else if (path == "container.multi")
    {
        // The first channel of the current child. With children of 2 and 1 channels, channel 2
        // skips the first child, which covers 0 and 1, and becomes local channel 0 of the second.
        int first = 0;

        for (auto* c : childNodeComponents)
        {
            auto* child = c->getNode();
            const auto count = child != nullptr ? numChannelsOf (child) : 0;

            // A null child has a count of 0, so the range test fails before isBypassed() is
            // reached.
            if (channel >= first && channel < first + count && ! child->isBypassed())
            {
                // The spacing uses the container's channel count and not the child's, so the
                // cables sit in the same raster in each child.
                const auto local = getChannelOffset (w, channel - first, n);
                const auto cx = (float) c->getX() + (float) c->getWidth() * 0.5f + local;
                line ({ cx, input.y }, { cx, (float) c->getY() }, getSignalWidth (-1, channel, 0));
                line ({ cx, (float) c->getBottom() }, { cx, output.y }, getSignalWidth (-1, channel, 1));
            }

            // Counted for bypassed children as well, since they keep their channels and the later
            // ones must not move up.
            first += count;
        }
    }

    // A bypassed container shows no cables, though its lines have been counted in numCableLines.
    if (node != nullptr && ! node->isBypassed())
    {
        g.setColour (getCableColour());
        g.fillPath (p);
    }
}

//==============================================================================
DuplicateComponent::DuplicateComponent (NodeBase* cloneContainer, int n)
    : container (cloneContainer),
      numHidden (n)
{
}

// Lays out up to n boxes inside a margin of 10, and one box for n = 0. A wide area stacks them
// downwards, each 1 pixel narrower on both sides; otherwise they go to the right, each 1 pixel
// shorter. For 200 x 60 and n = 3 the boxes are 12 high and start at y = 10, 23 and 36.
juce::Array<juce::Rectangle<int>> DuplicateComponent::getBoxes (int w, int h, int n)
{
    juce::Array<juce::Rectangle<int>> boxes;
    const auto divisions = juce::jmax (1, n);
    const juce::Rectangle<int> inner (10, 10, juce::jmax (w - 20, 0), juce::jmax (h - 20, 0));

    if (inner.isEmpty())
        return boxes;

    if (w > h)
    {
        // Boxes don't get thinner than 6 pixels, and those that no longer fit are left out by the
        // loop. With 40 pixels inside and 20 boxes, the step is 7 and 5 boxes are shown.
        const auto boxHeight = juce::jmax (inner.getHeight() / divisions - 1, 6);
        auto box = inner.withHeight (boxHeight);

        while (box.getBottom() <= inner.getBottom() && box.getWidth() > 0 && boxes.size() < divisions)
        {
            boxes.add (box);
            box = box.withY (box.getBottom() + 1).reduced (1, 0);
        }
    }
    else
    {
        const auto boxWidth = juce::jmax (inner.getWidth() / divisions - 1, 6);
        auto box = inner.withWidth (boxWidth);

        while (box.getRight() <= inner.getRight() && box.getHeight() > 0 && boxes.size() < divisions)
        {
            boxes.add (box);
            box = box.withX (box.getRight() + 1).withTrimmedBottom (1);
        }
    }

    return boxes;
}

void DuplicateComponent::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const auto boxes = getBoxes (w, h, numHidden);

    for (int i = 0; i < boxes.size(); ++i)
    {
        // Fades from 0.9 for the first box in steps of 0.1 and stays at 0.2 from the eighth on.
        const auto opacity = juce::jmax (1.0f - 0.1f * (float) (i + 1), 0.2f);
        const auto box = boxes[i].toFloat();
        g.setColour (juce::Colour (0xFF353535).withMultipliedAlpha (opacity));
        g.fillRect (box);
        g.setColour (juce::Colour (0xFF555555).withMultipliedAlpha (opacity));
        g.drawRect (box, 1.0f);

        const auto title = box.withHeight (juce::jmin (box.getHeight(), 24.0f));
        g.setColour (juce::Colour (0xFF353535).withMultipliedAlpha (opacity));
        g.fillRect (title);
        g.setColour (juce::Colour (0x2b000000));
        g.fillRect (title.reduced (1.0f));
    }

    auto labelOpacity = isMouseOver() ? 0.27f : 0.2f;

    if (isMouseButtonDown())
        labelOpacity += 0.07f;

    const auto iconArea = getLocalBounds().withSizeKeepingCentre (32, 32);
    g.setColour (juce::Colours::white.withAlpha (labelOpacity));
    g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 14.0f, juce::Font::plain));
    const auto range = container != nullptr ? container->getValueTree()[ids::DisplayedClones].toString() : juce::String();
    g.drawText ("[" + range + "]", iconArea.expanded (30, 0).translated (0, 24), juce::Justification::centredBottom);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
    g.setFont (juce::Font (14.0f));
    g.drawText ("+" + juce::String (numHidden), juce::Rectangle<int> (10, 10, juce::jmax (w - 20, 0), juce::jmin (juce::jmax (h - 20, 0), 24)),
                juce::Justification::centred);
}

void DuplicateComponent::mouseDown (const juce::MouseEvent&)
{
    repaint();

    // The prompt is modal: this display (a rebuild) and the node (its
    // removal) may go while it is open, so only a local reference is read
    // afterwards.
    const auto weakNode = container;
    auto* n = weakNode.get();

    if (n == nullptr)
        return;

    // Counts the entries of the Nodes tree and so includes the hidden clones, as the range refers
    // to the full list.
    const auto message = "Enter the range of clones you want to display.  \n> Number of clones: **"
                         + juce::String (n->getValueTree().getChildWithName (ids::Nodes).getNumChildren()) + "**";
    juce::String range ("1-3,5,8");
    auto* network = n->getRootNetwork();

    if (! vantor::askForText (network != nullptr ? network->getMainController() : nullptr, "Displayed clones", message, range))
        range = {};

    if (auto* stillThere = weakNode.get())
        stillThere->setNodeProperty (ids::DisplayedClones, range);
}

//==============================================================================
juce::Path LockedContainerExtraComponent::Factory::createPath (const juce::String& name) const
{
    juce::Path p;
    const auto id = name.trim().toLowerCase();

    if (id == "goto")
    {
        p.addRectangle (0.0f, 4.0f, 12.0f, 12.0f);
        p.startNewSubPath (8.0f, 0.0f);
        p.lineTo (16.0f, 0.0f);
        p.lineTo (16.0f, 8.0f);
        p.closeSubPath();
    }
    else if (id == "lock")
    {
        p.addRoundedRectangle (0.0f, 8.0f, 16.0f, 12.0f, 2.0f);
        juce::Path shackle;
        shackle.addCentredArc (8.0f, 8.0f, 5.0f, 6.0f, 0.0f, -juce::MathConstants<float>::halfPi,
                               juce::MathConstants<float>::halfPi, true);
        juce::PathStrokeType (2.0f).createStrokedPath (p, shackle);
        // createStrokedPath() replaces what the path held with the outline of the shackle, so the
        // body has to be added after it.
        p.addRoundedRectangle (0.0f, 8.0f, 16.0f, 12.0f, 2.0f);
    }

    return p;
}

LockedContainerExtraComponent::LockedContainerExtraComponent (NodeBase* container)
    : node (container),
      gotoButton ("goto", this, factory)
{
    addAndMakeVisible (gotoButton);
    padlock = factory.createPath ("lock");

    if (container != nullptr)
    {
        // Collected once when the component is made; this has to happen before the size is set, as
        // does the choice of the drag strip, which the size depends on.
        outsideConnections = collectOutsideConnections (container->getValueTree());

        if (auto* c = containerOf (container))
            dragStrip = c->getLockedModNode() != nullptr;
    }

    // The drag handle of the locked modulation node comes with the graph
    // view's modulation handles; its strip stays empty until then.
    setSize (dragStrip ? 256 : 128, dragStrip ? 60 : 22);
}

LockedContainerExtraComponent::~LockedContainerExtraComponent() = default;

// Finds the connections outside a container that drive parameters of the nodes inside it. The
// first pass lists the automated parameters as pairs of node ID and parameter ID, the second
// searches the rest of the whole tree for Connection entries with such a pair. The trees returned
// are the original entries, not copies, as value trees share their data.
juce::Array<juce::ValueTree> LockedContainerExtraComponent::collectOutsideConnections (const juce::ValueTree& containerTree)
{
    juce::Array<std::pair<juce::String, juce::String>> automated;

    std::function<void (const juce::ValueTree&)> findAutomated = [&] (const juce::ValueTree& t)
    {
        for (const auto& child : t)
        {
            if (child.hasType (ids::Parameter) && (bool) child[ids::Automated])
            {
                // A parameter sits in a list that belongs to its node, so the node is two levels
                // up. The container's own parameters are left out.
                const auto owner = child.getParent().getParent();

                if (owner != containerTree)
                    automated.add ({ owner[ids::ID].toString(), child[ids::ID].toString() });
            }

            findAutomated (child);
        }
    };

    findAutomated (containerTree);

    juce::Array<juce::ValueTree> result;
    auto root = containerTree.getRoot();

    std::function<void (const juce::ValueTree&)> findConnections = [&] (const juce::ValueTree& t)
    {
        for (const auto& child : t)
        {
            // Skips the container with everything in it, so connections between its inner nodes
            // are not reported.
            if (child == containerTree)
                continue;

            if (child.hasType (ids::Connection))
                for (const auto& a : automated)
                    if (child[ids::NodeId].toString() == a.first && child[ids::ParameterId].toString() == a.second)
                        result.add (child);

            findConnections (child);
        }
    };

    findConnections (root);
    return result;
}

juce::String LockedContainerExtraComponent::getText() const
{
    const auto path = node != nullptr ? node->getValueTree()[ids::FactoryPath].toString() : juce::String();
    // The path container.split becomes "Locked container::split".
    return "Locked " + path.replace (".", "::");
}

void LockedContainerExtraComponent::resized()
{
    auto w = getWidth(), h = getHeight();

    if (dragStrip)
    {
        // Takes off the drag strip and a gap of 10, so 60 becomes 22, the height of the component
        // without a strip. The button and the padlock keep their size in both cases.
        h -= juce::jmin (h, 28);
        h -= juce::jmin (h, 10);
    }

    const auto s = juce::jmin (w, h);
    gotoButton.setBounds (3, 3, juce::jmax (s - 6, 0), juce::jmax (h - 6, 0));

    const auto rest = juce::jmax (0, w - s);
    const auto t = juce::jmin (rest, h);
    // At 128 x 22 the button's square takes 22 on the left, and the padlock gets 12 x 12 at x =
    // 111, which leaves 5 pixels to the right edge.
    const juce::Rectangle<float> lockArea ((float) (s + 5 + (rest - t)), 5.0f, (float) juce::jmax (t - 10, 0), (float) juce::jmax (h - 10, 0));

    // The path is transformed in place, and a later resize starts from the result of this one.
    // Fitting it into an empty area would flatten it for good, hence the test.
    if (! lockArea.isEmpty() && ! padlock.isEmpty())
        padlock.applyTransform (padlock.getTransformToScaleToFit (lockArea, true));

    // Stored as properties of the component for others to read. X uses the height without the
    // strip, Y the full height: 256 x 60 gives 22 - 128 + 10 = -96 and 9 - 60 = -51, while 128 x
    // 22 gives -32 and -13.
    getProperties().set ("circleOffsetX", h - w / 2 + 10);
    getProperties().set ("circleOffsetY", 9 - getHeight());
}

void LockedContainerExtraComponent::paint (juce::Graphics& g)
{
    auto w = getWidth(), h = getHeight();

    if (dragStrip)
        h -= juce::jmin (h, 28);

    // Leaves twice the height free on either side for the button and the padlock. At 256 x 60 the
    // height counts as 32, so the text gets 256 - 64 - 64 = 128 pixels.
    const auto left = juce::jmin (w, 2 * h);
    const auto right = juce::jmin (w - left, 2 * h);
    const juce::Rectangle<int> textArea (left, 0, w - left - right, h);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x33));
    g.setFont (juce::Font (13.0f));
    const auto text = getText();

    // A text that doesn't fit with 10 pixels to spare is left out rather than shortened.
    if (g.getCurrentFont().getStringWidthFloat (text) + 10.0f < (float) textArea.getWidth())
        g.drawText (text, textArea, juce::Justification::centred, true);

    g.fillPath (padlock);
}

//==============================================================================
CloneOptionComponent::CloneOptionComponent (NodeBase* cloneContainer)
    : container (cloneContainer),
      hideButton ("hide", this, *this),
      duplicateButton ("duplicate", this, *this),
      deleteButton ("delete", this, *this)
{
    hideButton.setClickingTogglesState (true);

    if (cloneContainer != nullptr)
    {
        // Despite its name the button is on while the clones are shown, and a missing property
        // counts as shown.
        const auto show = (bool) cloneContainer->getValueTree().getProperty (ids::ShowClones, true);

        if (hideButton.getToggleState() != show)
            hideButton.setToggleState (show, juce::dontSendNotification);
    }

    hideButton.setTooltip ("Show or hide the clones");
    duplicateButton.setTooltip ("Duplicate the first clone");
    deleteButton.setTooltip ("Delete all clones but the first");

    addAndMakeVisible (duplicateButton);
    addAndMakeVisible (hideButton);
    addAndMakeVisible (deleteButton);
    setSize (24, 90);
}

void CloneOptionComponent::resized()
{
    const auto w = getWidth();
    auto area = getLocalBounds();

    // Cuts a square from the top of what is left and insets the button by 2. At 24 x 90 the three
    // buttons are 20 x 20 and use 72 pixels; with less than 5 pixels left a button gets a height
    // of 0.
    auto square = [&] (vantor::VantorShapeButton& b)
    {
        const auto side = juce::jmin (area.getHeight(), w);
        auto r = area.removeFromTop (side).reduced (2);
        b.setBounds (r.getX(), r.getY(), juce::jmax (w - 4, 0), side < 5 ? 0 : r.getHeight());
    };

    square (duplicateButton);
    square (hideButton);
    square (deleteButton);
}

void CloneOptionComponent::buttonClicked (juce::Button* b)
{
    // The node may be gone by the time of the click. The cast then gives null and the click does
    // nothing.
    auto* clone = dynamic_cast<CloneNode*> (container.get());

    if (clone == nullptr)
        return;

    if (b == &hideButton)
        clone->setShowClones (hideButton.getToggleState());
    else if (b == &duplicateButton)
        clone->duplicateFirstClone();
    else if (b == &deleteButton)
        clone->removeAllButFirstClone();
}

//==============================================================================
NodeComponent* createContainerComponent (NodeBase* container, bool asGraphRoot)
{
    auto* c = containerOf (container);

    // A node that isn't a container still gets a component, so callers needn't handle null.
    if (c == nullptr)
        return new NodeComponent (container);

    // A locked container inside a graph is shown closed, as a node with its parameters and the
    // lock display. As the root of the graph it is opened like any other container.
    if (c->isLocked() && ! asGraphRoot)
    {
        auto* plain = new DefaultParameterNodeComponent (container);
        plain->setExtraComponent (new LockedContainerExtraComponent (container));
        return plain;
    }

    // The stacked layout is for vertical serial containers that aren't clones. Horizontal ones
    // share the side-by-side class with the rest, where drawParallelChannel() routes their cables
    // as a chain.
    if (auto* serial = dynamic_cast<SerialNode*> (container))
        if (serial->isVertical() && dynamic_cast<CloneNode*> (container) == nullptr)
            return new SerialNodeComponent (container);

    return new ParallelNodeComponent (container);
}

} // namespace nodalis
