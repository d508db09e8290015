// The graph's editing actions, its key handling and the probed-parameter
// list editor.
//
// Every action takes a copy of the selection before it walks it, so that a
// selection change during the walk does not disturb it. Tree edits go
// through DspNetwork::getUndoManager, which gives none while undo is off or
// an undo or redo runs (the edit then cannot be undone).

#include "nodes/editor/DspNetworkGraph.h"
#include "nodes/editor/ContainerComponent.h"
#include "nodes/editor/KeyboardPopup.h"
#include "nodes/editor/NodeComponent.h"
#include "nodes/editor/knobs/MacroParameterSlider.h"
#include "nodes/editor/properties/PropertyEditor.h"
#include "nodes/editor/properties/PropertyPopups.h"
#include "nodes/network/NetworkIds.h"
#include "nodes/network/NodeContainer.h"
#include "nodes/network/NodeParameter.h"
#include "nodes/network/project/ProjectNodeHolder.h"
#include "nodes/containers/SerialNode.h"
#include "core/compression/ValueTreeReader.h"
#include "editor/tokenisers/JavascriptTokeniser.h"
#include "frontend/controller/ControlUndoManager.h"
#include "frontend/controller/MainController.h"
#include "scripting/engine/CallDepth.h"
#include "scripting/engine/VantorJavascriptEngine.h"
#include "scripting/engine/parser/IncludeBlock.h"
#include "ui/dialogs/MessageWindows.h"
#include "ui/editors/JSONEditor.h"
#include "ui/floating/tiles/FloatingTile.h"
#include "ui/infrastructure/TopLevelWindowWithKeyMappings.h"
#include "ui/views/viewports/WrapperWithMenuBar.h"
#include "ui/views/viewports/ZoomableViewport.h"

namespace nodalis
{

namespace
{

namespace ids = PropertyIds;

// Names that do not come from PropertyIds. "Bookmarks" is a child of the network's tree that holds
// the "Bookmark" entries, "ShowComments" is a property of the network's tree, and "Frozen" is a
// property set on single nodes.
const juce::Identifier bookmarksId ("Bookmarks"), bookmarkId ("Bookmark"), showCommentsId ("ShowComments"),
    frozenId ("Frozen");

// Gives the list by value with weak entries: adding to or clearing the selection leaves a running
// walk alone, but a node deleted during the walk turns into a null entry, so callers test each
// one.
juce::Array<NodeBase::WeakPtr> selectionOf (DspNetwork& n)
{
    return n.getSelection().getItemArray();
}

// The node that decides for the whole selection in the toggling actions. Null both for an empty
// selection and for a first entry whose node is gone, so one null test covers the two.
NodeBase* firstSelected (DspNetwork& n)
{
    auto list = selectionOf (n);
    return list.isEmpty() ? nullptr : list.getFirst().get();
}

// False for null as well, since a dynamic_cast of null gives null; callers pass unchecked pointers
// and rely on this.
bool isContainer (NodeBase* n) { return dynamic_cast<NodeContainer*> (n) != nullptr; }

// Null while the graph sits in no zoomable viewport; callers then leave out the zoom or popup.
vantor::ZoomableViewport* viewportOf (DspNetworkGraph& g)
{
    return g.findParentComponentOfClass<vantor::ZoomableViewport>();
}

// The zoom at which an area of w x h fits the viewport: the tighter of the two ratios, held within
// the viewport's limits. A 2000 x 800 area in a 1000 x 600 viewport gives 0.5 and 0.75, so 0.5 if
// the limits allow it. The lower limit is applied last and wins over the upper one.
float fitZoom (vantor::ZoomableViewport& vp, float w, float h)
{
    // An area without width or height has no ratio to divide by; it gets the largest zoom.
    if (w <= 0.0f || h <= 0.0f)
        return juce::jmax (vantor::ZoomableViewport::minZoomFactor, vp.getMaxZoomFactor());

    return juce::jmax (vantor::ZoomableViewport::minZoomFactor,
                       juce::jmin (vp.getMaxZoomFactor(), (float) vp.getWidth() / w, (float) vp.getHeight() / h));
}

// The union, in graph coordinates, of the visible selected node components.
juce::Rectangle<int> selectedBounds (DspNetworkGraph& g, bool withEditedMacros)
{
    juce::Rectangle<int> area;
    juce::Array<NodeComponent*> list;
    // Descends through visible components only, so a selected node hidden in a folded container
    // adds nothing to the area.
    DspNetworkGraph::fillChildComponentList (list, &g);

    auto* n = g.getNetwork();

    for (auto* nc : list)
    {
        if (nc->getNode() == nullptr || n == nullptr || ! n->getSelection().isSelected (nc->getNode()))
            continue;

        // A component's bounds are relative to its parent, so the conversion starts from the
        // parent and not from the component itself.
        const auto b = g.getLocalArea (nc->getParentComponent(), nc->getBounds());

        if (! b.isEmpty())
            area = area.isEmpty() ? b : area.getUnion (b);
    }

    // Sliders in their edit state count whether or not their node is selected.
    if (withEditedMacros)
    {
        juce::Array<MacroParameterSlider*> sliders;
        DspNetworkGraph::fillChildComponentList (sliders, &g);

        for (auto* s : sliders)
        {
            if (! s->isEditEnabled())
                continue;

            const auto b = g.getLocalArea (s->getParentComponent(), s->getBounds());

            if (! b.isEmpty())
                area = area.isEmpty() ? b : area.getUnion (b);
        }
    }

    return area;
}

// Each action's tree edits are one undo step of their own (the network
// otherwise joins all edits of its 1.5-s period into one).
void newUndoStep (DspNetwork& n)
{
    vantor::ControlUndoManager::beginNewTransaction (n.getUndoManager());
}

// Counts "Node" trees depth first and gives up once the limit is passed, so a huge network costs
// no full walk. The result is exact up to the limit; beyond it, it is limit + 1. With a limit of
// 30, a network of 500 nodes returns 31.
int countNodeTrees (const juce::ValueTree& t, int limit, int count = 0)
{
    if (t.getType() == ids::Node)
        ++count;

    for (auto c : t)
    {
        if (count > limit)
            break;

        count = countNodeTrees (c, limit, count);
    }

    return count;
}

} // namespace

//==============================================================================
NodeComponent* DspNetworkGraph::findNodeComponent (DspNetworkGraph& g, NodeBase::WeakPtr node)
{
    if (node == nullptr)
        return nullptr;

    juce::Array<NodeComponent*> list;
    fillChildComponentList (list, &g);

    // Null therefore also means that the node exists but has no visible component here, for
    // instance because it lies outside the shown root or in a hidden body.
    for (auto* nc : list)
        if (nc->getNode() == node.get())
            return nc;

    return nullptr;
}

// Walks from the node up its parents and compares each with the candidate. Calling it twice with
// the arguments swapped tells whether two nodes lie on one branch, which is how
// foldUnselectedNodes uses it.
bool DspNetworkGraph::Actions::isSelfOrAncestor (NodeBase* node, NodeBase* candidate)
{
    for (auto* n = node; n != nullptr; n = n->getParentNode())
        if (n == candidate)
            return true;

    return false;
}

//==============================================================================
int DspNetworkGraph::Actions::addBookMark (DspNetwork* n)
{
    if (n == nullptr)
        return -1;

    // The prompt runs a modal loop: the network may be gone when it ends.
    juce::WeakReference<DspNetwork> weakNetwork (n);
    const auto name = vantor::askForUniqueName (n->getMainController(), "Bookmark", "Enter the name for the bookmark");

    // An empty name is treated as a cancelled prompt. The weak reference is tested before n is
    // touched again, because n may dangle after the modal loop.
    if (name.isEmpty() || weakNetwork == nullptr)
        return -1;

    // The list is made without undo, as a new bookmark is appended: undoing
    // the list's creation would take every later bookmark with it. Replacing
    // a bookmark's ids is an undo step of its own.
    auto* um = n->getUndoManager();
    auto bookmarks = n->getValueTree().getOrCreateChildWithName (bookmarksId, nullptr);

    juce::StringArray selectedIds;

    // Entries whose node has gone are left out. Nodes "a" and "b" are stored as "a;b"; an empty
    // selection still makes a bookmark, with an empty value.
    for (auto& s : selectionOf (*n))
        if (auto* node = s.get())
            selectedIds.add (node->getId());

    const auto joined = selectedIds.joinIntoString (";");

    // Closes the step that is open so far, so that replacing the ids does not merge into an
    // earlier edit; the second call below keeps later edits out of it in the same way.
    vantor::ControlUndoManager::beginNewTransaction (um);

    int index = -1;

    // Stops at the first bookmark whose name matches exactly, which makes saving under an existing
    // name overwrite that entry and keep its position.
    for (int i = 0; i < bookmarks.getNumChildren() && index == -1; ++i)
    {
        auto b = bookmarks.getChild (i);

        if (b[ids::ID].toString() == name)
        {
            b.setProperty (ids::Value, joined, um);
            index = i;
        }
    }

    if (index == -1)
    {
        juce::ValueTree b (bookmarkId);
        b.setProperty (ids::ID, name, nullptr);
        b.setProperty (ids::Value, joined, nullptr);
        bookmarks.appendChild (b, nullptr);
        // The new entry is the last child: with three bookmarks before, there are now four and the
        // index is 3.
        index = bookmarks.getNumChildren() - 1;
    }

    vantor::ControlUndoManager::beginNewTransaction (um);
    return index;
}

bool DspNetworkGraph::recallBookmark (const juce::StringArray& nodeIds)
{
    if (network == nullptr)
        return false;

    // Cleared first, so that the recalled nodes replace the selection and do not add to it.
    network->getSelection().deselectAll();

    // Ids without a node are skipped. If none is left, the selection stays empty and
    // foldUnselectedNodes takes its reset-zoom path.
    for (const auto& id : nodeIds)
        if (auto* node = network->getNodeForId (id))
            network->getSelection().addToSelection (node);

    return Actions::foldUnselectedNodes (*this);
}

//==============================================================================
bool DspNetworkGraph::Actions::undo (DspNetworkGraph& g)
{
    // Without a network or an undo manager the result is false, so the key is passed on; otherwise
    // it is what the manager reports.
    if (auto* n = g.getNetwork())
        if (auto* um = n->getUndoManager())
            return um->undo();

    return false;
}

bool DspNetworkGraph::Actions::redo (DspNetworkGraph& g)
{
    if (auto* n = g.getNetwork())
        if (auto* um = n->getUndoManager())
            return um->redo();

    return false;
}

bool DspNetworkGraph::Actions::deleteSelection (DspNetworkGraph& g)
{
    auto* n = g.getNetwork();

    if (n == nullptr)
        return true;

    newUndoStep (*n);

    // The walk runs over a copy, so removals that change the selection do not upset it. An entry
    // whose node went with an earlier removal reads null and is skipped, and a tree without a
    // parent, such as a detached one, has nothing to be removed from.
    for (auto& s : selectionOf (*n))
    {
        if (auto* node = s.get())
        {
            auto tree = node->getValueTree();
            auto parent = tree.getParent();

            if (parent.isValid())
                parent.removeChild (tree, n->getUndoManager());
        }
    }

    n->getSelection().deselectAll();
    return true;
}

bool DspNetworkGraph::Actions::deselectAll (DspNetworkGraph& g)
{
    if (auto* n = g.getNetwork())
        n->getSelection().deselectAll();

    return true;
}

bool DspNetworkGraph::Actions::duplicateSelection (DspNetworkGraph&) { return true; }
bool DspNetworkGraph::Actions::eject (DspNetworkGraph&) { return true; }
bool DspNetworkGraph::Actions::toggleDebug (DspNetworkGraph&) { return true; }
bool DspNetworkGraph::Actions::save (DspNetworkGraph&) { return true; }
bool DspNetworkGraph::Actions::exportAsSnippet (DspNetworkGraph&) { return true; }

bool DspNetworkGraph::Actions::resetZoom (DspNetworkGraph& g)
{
    g.resetZoom();
    return true;
}

//==============================================================================
bool DspNetworkGraph::Actions::showKeyboardPopup (DspNetworkGraph& g)
{
    auto* n = g.getNetwork();
    auto* vp = viewportOf (g);

    if (n == nullptr || vp == nullptr)
        return true;

    // The container to insert into and the position in it. An index of -1 leaves the position to
    // the container's own insert index; a null target accepts a container that reports such an
    // index.
    NodeBase::WeakPtr target;
    int index = -1;

    if (auto* first = firstSelected (*n))
    {
        // A selected container below the root takes the new node itself. For another node the
        // place is right behind it in its parent: a node at index 2 gives 3. The root container
        // has no parent and sets neither, so the insert index decides.
        if (isContainer (first) && first->getParentNode() != nullptr)
            target = first;
        else if (auto* parent = first->getParentNode())
        {
            target = parent;
            index = first->getIndexInParent() + 1;
        }
    }

    juce::Array<ContainerComponent*> containers;
    fillChildComponentList (containers, &g);

    // While the mouse is over the graph, a container that reports an insert position takes
    // precedence over the selection.
    if (g.isMouseOverOrDragging (true) || g.isMouseOver (true))
    {
        for (auto* c : containers)
        {
            if (c->getInsertIndex() != -1)
            {
                target = nullptr;
                index = -1;
                break;
            }
        }
    }

    for (auto* c : containers)
    {
        const auto chosen = (target != nullptr && c->getNode() == target.get())
                            || (target == nullptr && c->getInsertIndex() != -1);

        if (! chosen)
            continue;

        const auto insertIndex = index != -1 ? index : c->getInsertIndex();
        // Built before the size test because the test needs its size; if it does not fit, the
        // pointer deletes it at the end of the pass.
        auto popup = std::make_unique<KeyboardPopup> (c->getNode(), insertIndex);

        const auto ruler = c->getInsertRuler (insertIndex).toNearestInt();
        const auto inViewport = vp->getLocalArea (c, ruler);

        // The popup may exceed the viewport by up to 3 pixels each way: one 300 wide still opens
        // in a viewport 297 wide. In a smaller viewport no popup opens.
        if (vp->getWidth() + 3 >= popup->getWidth() && vp->getHeight() + 3 >= popup->getHeight())
        {
            // The popup never closes itself: a confirmed or escaped choice
            // closes the modal window (and deletes the popup) from here.
            juce::Component::SafePointer<vantor::ZoomableViewport> safeViewport (vp);
            popup->setFinishCallback ([safeViewport] (KeyboardPopup& p)
            {
                // Closes the modal window only while it still holds this very popup, so a late
                // callback cannot close another window that has taken its place.
                if (auto* v = safeViewport.getComponent())
                    if (auto* holder = v->getModalHolder(); holder != nullptr && holder->isParentOf (&p))
                        v->setCurrentModalWindow (nullptr);
            });

            vp->setCurrentModalWindow (std::move (popup), inViewport);
        }

        index = insertIndex;
    }

    return true;
}

//==============================================================================
bool DspNetworkGraph::Actions::selectAndScrollToNode (DspNetworkGraph& g, NodeBase::WeakPtr node)
{
    auto* n = g.getNetwork();

    if (node == nullptr || n == nullptr)
        return false;

    // The undo manager comes from the node's own network, which need not be the one that the graph
    // shows.
    auto* um = node->getRootNetwork() != nullptr ? node->getRootNetwork()->getUndoManager() : nullptr;

    // Climbs the data tree and not the node objects; the trees between two nodes, such as the
    // "Nodes" lists, are passed over by the type test. The node itself is unfolded too, so moving
    // to a folded container opens it.
    for (auto t = node->getValueTree(); t.isValid() && t.getType() != ids::Network; t = t.getParent())
        if (t.getType() == ids::Node)
            t.setProperty (ids::Folded, false, um);

    n->getSelection().deselectAll();
    n->addToSelection (node.get(), {});

    // The fold changes lay the graph out again (synchronously).
    g.resizeNodes();

    if (auto* vp = viewportOf (g))
    {
        const auto area = selectedBounds (g, false);
        // The margin of 620 leaves 310 on each side of the node, so that its surroundings stay in
        // view. A 200 x 100 node is fitted as 820 x 720, which in a 1000 x 600 viewport gives
        // about 0.83 before the limits.
        const auto zoom = fitZoom (*vp, (float) area.getWidth() + 620.0f, (float) area.getHeight() + 620.0f);
        vp->setZoomFactor (zoom, area.getCentre().toFloat());
    }

    g.repaint();

    // JUCE expects a component to be showing when it grabs the focus. With the focus here, further
    // arrow keys reach the graph again.
    if (g.isShowing())
        g.grabKeyboardFocus();

    return true;
}

bool DspNetworkGraph::Actions::zoomToSelection (DspNetworkGraph& g)
{
    auto* vp = viewportOf (g);

    if (vp == nullptr)
        return false;

    // Dropped before the zoom, so that the live nodes are seen again; this ends the animation that
    // foldUnselectedNodes starts with a snapshot.
    vp->clearSwapSnapshot();

    // Ten units of margin on each side. An empty union becomes a 20 x 20 square around the origin,
    // so fitZoom does not meet a zero size from here.
    const auto area = selectedBounds (g, true).expanded (10);
    vp->setZoomFactor (fitZoom (*vp, (float) area.getWidth(), (float) area.getHeight()), area.getCentre().toFloat());

    g.repaint();

    if (g.isShowing())
        g.grabKeyboardFocus();

    return true;
}

// Moves a single selection through the tree in display order. Take a container holding a, box and
// d, where box holds b and c: Up from d goes to c, Up from b to box, Down from box to b if its
// body is shown, and Down from c to d. False, with the key left to others, when more or less than
// one node is selected or there is nowhere to go.
bool DspNetworkGraph::Actions::arrowKeyAction (DspNetworkGraph& g, const juce::KeyPress& k)
{
    auto* n = g.getNetwork();

    if (n == nullptr)
        return false;

    const auto list = selectionOf (*n);

    if (list.size() != 1 || list.getFirst() == nullptr)
        return false;

    auto* node = list.getFirst().get();
    auto* parent = node->getParentNode();
    auto* pc = dynamic_cast<NodeContainer*> (parent);
    const auto i = node->getIndexInParent();

    // Looks the child up in the container's "Nodes" tree and asks the network for its node object.
    // A null container or an index outside the list gives null, so callers may pass i - 1 or i + 1
    // without a range check.
    const auto childAt = [] (NodeBase* container, int index) -> NodeBase*
    {
        if (container == nullptr)
            return nullptr;

        auto nodes = container->getValueTree().getChildWithName (ids::Nodes);
        auto* net = container->getRootNetwork();

        if (index < 0 || index >= nodes.getNumChildren() || net == nullptr)
            return nullptr;

        return net->getNodeForValueTree (nodes.getChild (index), false);
    };

    const auto numChildren = [] (NodeBase* container)
    {
        return container != nullptr ? container->getValueTree().getChildWithName (ids::Nodes).getNumChildren() : 0;
    };

    if (k.getKeyCode() == juce::KeyPress::upKey)
    {
        // The root node has no container above it, so Up does nothing there.
        if (pc == nullptr)
            return false;

        NodeBase* next = parent;

        // The first child moves up to its parent. Any other goes to the sibling before it or, if
        // that is a container with children, to its last child. This goes one level deep; the last
        // child is taken even if it is a container itself, and a folded sibling is opened by
        // selectAndScrollToNode.
        if (i > 0)
        {
            next = childAt (parent, i - 1);

            if (isContainer (next) && numChildren (next) > 0)
                next = childAt (next, numChildren (next) - 1);
        }

        if (next == nullptr)
            return false;

        selectAndScrollToNode (g, next);
        return true;
    }

    if (k.getKeyCode() == juce::KeyPress::downKey)
    {
        NodeBase* next = nullptr;

        // A container whose body is hidden is not entered; Down then goes on to its next sibling.
        if (isContainer (node) && node->isBodyShown())
            next = childAt (node, 0);

        if (next == nullptr && pc != nullptr)
            next = childAt (parent, i + 1);

        // At the end of a container the search continues behind the container itself, one level up
        // and no further. isContainer is false for null, which covers a parent that is the root.
        if (next == nullptr && parent != nullptr)
            if (auto* grand = parent->getParentNode(); isContainer (grand))
                next = childAt (grand, parent->getIndexInParent() + 1);

        if (next == nullptr)
            return false;

        selectAndScrollToNode (g, next);
        return true;
    }

    return false;
}

//==============================================================================
bool DspNetworkGraph::Actions::foldSelection (DspNetworkGraph& g)
{
    auto* n = g.getNetwork();
    auto* first = n != nullptr ? firstSelected (*n) : nullptr;

    if (first == nullptr)
        return false;

    // Started after the null test, so a key press without a selection opens no undo step.
    newUndoStep (*n);

    // The first node decides for all of them: with the first folded and the second open, both end
    // up open. A missing property reads as false, which folds.
    const auto fold = ! (bool) first->getValueTree()[ids::Folded];

    for (auto& s : selectionOf (*n))
        if (auto* node = s.get())
            node->getValueTree().setProperty (ids::Folded, fold, n->getUndoManager());

    return true;
}

bool DspNetworkGraph::Actions::foldUnselectedNodes (DspNetworkGraph& g)
{
    auto* n = g.getNetwork();

    if (n == nullptr)
        return true;

    newUndoStep (*n);

    const auto list = selectionOf (*n);

    if (list.isEmpty())
    {
        g.resetZoom();
        return true;
    }

    // If the first selected node lies above the shown root, its component is not part of the
    // canvas and could not be zoomed to, so it becomes the root first.
    if (auto* first = list.getFirst().get())
        if (auto* shown = g.getCurrentRootNode(); shown != nullptr && shown != first && isSelfOrAncestor (shown, first))
            g.setRootNode (first, true, true);

    const auto count = countNodeTrees (n->getValueTree(), maxNodesForAnimatedFold);
    // The limit itself still animates: 30 node trees do, 31 do not.
    const auto animate = count <= maxNodesForAnimatedFold;

    // The picture is taken before any fold changes, so the viewport can show the old state while
    // the layout below it changes.
    if (animate)
        if (auto* vp = viewportOf (g))
            vp->makeSwapSnapshot (1.005f);

    auto* rootNode = n->getRootNode();
    auto* um = n->getUndoManager();

    for (auto* node : n->getNodeList())
    {
        // The network's root keeps its own fold state.
        if (node == rootNode)
            continue;

        bool related = false;

        // Related nodes are the selected ones, their ancestors, without which they would be
        // hidden, and their descendants, so that their content shows. If box with child b is
        // selected next to a, then box and b are open and a is folded. Null entries match nothing.
        for (auto& s : list)
            related = related || isSelfOrAncestor (s.get(), node) || isSelfOrAncestor (node, s.get());

        node->getValueTree().setProperty (ids::Folded, ! related, um);
    }

    if (! animate)
    {
        zoomToSelection (g);
        return true;
    }

    // The zoom waits until the snapshot has been seen for the delay; the weak pointer makes the
    // call do nothing if the editor was closed meanwhile.
    juce::Component::SafePointer<DspNetworkGraph> safeGraph (&g);
    juce::Timer::callAfterDelay (foldUnselectedDelayMs, [safeGraph]
    {
        if (auto* graph = safeGraph.getComponent())
            zoomToSelection (*graph);
    });

    return true;
}

//==============================================================================
bool DspNetworkGraph::Actions::editNodeProperty (DspNetworkGraph& g)
{
    auto* n = g.getNetwork();

    if (n == nullptr)
        return false;

    // Runs the same handler as the node's context menu. A node without a visible component shows
    // no editor, yet the request counts as handled.
    if (auto* first = firstSelected (*n))
    {
        if (auto* nc = findNodeComponent (g, first))
            nc->handlePopupMenuResult (NodeComponent::editPropertiesItem);

        return true;
    }

    auto* vp = viewportOf (g);

    if (vp == nullptr)
        return false;

    auto editor = std::make_unique<PropertyEditor> (n->getRootNode(), false, n->getValueTree(),
                                                    juce::Array<juce::Identifier> { ids::ID, ids::FactoryPath });
    editor->setName ("Edit Network Properties");
    vp->setCurrentModalWindow (std::move (editor), vp->getLocalArea (&g, g.getLocalBounds()));
    return false;
}

bool DspNetworkGraph::Actions::copyToClipboard (DspNetworkGraph& g)
{
    auto* n = g.getNetwork();
    auto* first = n != nullptr ? firstSelected (*n) : nullptr;

    if (first == nullptr)
        return false;

    if (auto* nc = findNodeComponent (g, first))
        nc->handlePopupMenuResult (NodeComponent::exportAsSnippetItem);

    return true;
}

bool DspNetworkGraph::Actions::toggleBypass (DspNetworkGraph& g)
{
    auto* n = g.getNetwork();
    auto* first = n != nullptr ? firstSelected (*n) : nullptr;

    if (first == nullptr)
        return false;

    newUndoStep (*n);

    // Read from the node's switch and not from its tree, since the two can differ; the whole
    // selection then gets the opposite of the first node's state.
    const auto bypass = ! first->isBypassed();

    // Through the node's "Bypassed" (undoable, saved, and heard by the
    // views); the switch is set as well for a tree that already held the
    // value while a connection had switched the node.
    for (auto& s : selectionOf (*n))
    {
        if (auto* node = s.get())
        {
            // Each node's edit is recorded with the undo manager of its own network.
            auto* owner = node->getRootNetwork();
            node->getValueTree().setProperty (ids::Bypassed, bypass, owner != nullptr ? owner->getUndoManager() : nullptr);
            node->setBypassed (bypass);
        }
    }

    return true;
}

bool DspNetworkGraph::Actions::lockContainer (DspNetworkGraph& g)
{
    auto* n = g.getNetwork();
    auto* first = n != nullptr ? firstSelected (*n) : nullptr;

    if (first == nullptr)
        return true;

    newUndoStep (*n);

    // A missing "Locked" reads as false, so the first use locks.
    const auto lock = ! (bool) first->getValueTree()[ids::Locked];

    for (auto& s : selectionOf (*n))
    {
        auto* node = s.get();

        // Skips plain nodes, and deleted ones too, because the test is false for null.
        if (! isContainer (node))
            continue;

        auto* owner = node->getRootNetwork();
        node->getValueTree().setProperty (ids::Locked, lock, owner != nullptr ? owner->getUndoManager() : nullptr);
    }

    return true;
}

bool DspNetworkGraph::Actions::setRandomColour (DspNetworkGraph& g)
{
    auto* n = g.getNetwork();

    if (n == nullptr)
        return true;

    newUndoStep (*n);

    // Drawn once for the whole selection, so that the nodes get a common colour; saturation and
    // brightness are fixed and only the hue varies.
    const auto hue = juce::Random::getSystemRandom().nextFloat();
    const auto colour = juce::Colour (hue, 0.5f, 0.7f, (juce::uint8) 255);
    // Stored in 64 bits because an opaque ARGB value exceeds a signed 32-bit integer: with alpha
    // 255 it starts at 0xff000000 and would turn negative.
    const auto value = (juce::int64) colour.getARGB();

    for (auto& s : selectionOf (*n))
        if (auto* node = s.get())
            node->getValueTree().setProperty (ids::NodeColour, value, n->getUndoManager());

    return true;
}

bool DspNetworkGraph::Actions::swapOrientation (DspNetworkGraph& g)
{
    auto* n = g.getNetwork();

    if (n == nullptr)
        return true;

    newUndoStep (*n);

    for (auto& s : selectionOf (*n))
    {
        // Passes over nodes that are not serial, and null entries, until the first serial one; the
        // loop ends after that one, so a single container is turned and centred per call.
        auto* serial = dynamic_cast<SerialNode*> (s.get());

        if (serial == nullptr)
            continue;

        auto* owner = serial->getRootNetwork();
        serial->setVertical (! serial->isVertical(), owner != nullptr ? owner->getUndoManager() : nullptr);

        // The call holds both weakly: an editor closed in between leaves
        // nothing to centre on.
        juce::Component::SafePointer<DspNetworkGraph> safeGraph (&g);
        NodeBase::WeakPtr weakNode (serial);

        // Posted so that the zoom measures the layout after the change. The component is looked up
        // again inside the call, because a rebuild may have replaced the one that was there
        // before.
        juce::MessageManager::callAsync ([safeGraph, weakNode]
        {
            auto* graph = safeGraph.getComponent();

            if (graph == nullptr || weakNode == nullptr)
                return;

            auto* nc = findNodeComponent (*graph, weakNode);
            auto* vp = viewportOf (*graph);

            if (nc == nullptr || vp == nullptr)
                return;

            const auto b = graph->getLocalArea (nc->getParentComponent(), nc->getBounds());
            vp->setZoomFactor (fitZoom (*vp, (float) b.getWidth(), (float) b.getHeight()), b.getCentre().toFloat());
        });

        break;
    }

    return true;
}

//==============================================================================
bool DspNetworkGraph::Actions::toggleCableDisplay (DspNetworkGraph& g)
{
    g.setShowCables (! g.isShowingCables());
    return true;
}

bool DspNetworkGraph::Actions::toggleComments (DspNetworkGraph& g)
{
    if (auto* n = g.getNetwork())
    {
        auto t = n->getValueTree();
        // A view setting kept in the network's tree, without undo. It counts as off while it is
        // missing, so the first toggle turns it on. The rebuild follows the change so that the new
        // components are made with the new value.
        t.setProperty (showCommentsId, ! (bool) t[showCommentsId], nullptr);
        g.rebuildNodes();
    }

    return true;
}

bool DspNetworkGraph::Actions::toggleSignalDisplay (DspNetworkGraph& g)
{
    if (auto* n = g.getNetwork())
    {
        const auto on = ! n->isSignalDisplayEnabled();
        n->setSignalDisplay (on);

        // Unlike fillChildComponentList, forEach also visits invisible components, so containers
        // inside folded ones are switched as well. Returning false keeps the walk going to the
        // last one.
        forEach<ContainerComponent> (&g, [on] (ContainerComponent& c)
        {
            c.startOrStop (on);
            c.repaint();
            return false;
        });
    }

    return true;
}

bool DspNetworkGraph::Actions::toggleCpuProfiling (DspNetworkGraph& g)
{
    if (auto* n = g.getNetwork())
    {
        n->setCpuProfiling (! n->isCpuProfilingEnabled());
        // Must follow the switch above, as it creates or deletes the repainter according to the
        // network's new state.
        g.updatePeriodicRepainter();
    }

    g.repaint();
    return true;
}

bool DspNetworkGraph::Actions::toggleFreeze (DspNetworkGraph& g)
{
    auto* n = g.getNetwork();

    if (n == nullptr)
        return true;

    newUndoStep (*n);

    const auto list = selectionOf (*n);

    // Two modes: with a selection the "Frozen" property of its nodes is set, without one the
    // network itself is switched. Both need an active project node holder.
    if (! list.isEmpty())
    {
        auto* first = list.getFirst().get();
        auto* owner = first != nullptr ? first->getRootNetwork() : nullptr;

        if (owner != nullptr && owner->getProjectNodeHolder().isActive())
        {
            // Read once, from the network and not from the nodes: all selected nodes get the
            // opposite of its state, whatever their own property held.
            const auto frozen = owner->isFrozenNodeActive();

            for (auto& s : list)
                if (auto* node = s.get())
                    node->setNodeProperty (frozenId, ! frozen);
        }

        return true;
    }

    if (n->getProjectNodeHolder().isActive())
    {
        n->setUseFrozenNode (! n->isFrozenNodeActive());
        g.repaint();
    }

    return true;
}

//==============================================================================
bool DspNetworkGraph::Actions::showParameterPopup (DspNetworkGraph& g)
{
    auto* tile = g.findParentComponentOfClass<vantor::FloatingTile>();

    if (tile == nullptr)
        return true;

    auto* root = tile->getRootFloatingTile();

    // The graph is the fallback; a tool-bar item named "parameters" takes its place when the graph
    // sits in a wrapper that has one.
    juce::Component* anchor = &g;

    if (auto* wrapper = g.findParentComponentOfClass<vantor::WrapperWithMenuBarBase>())
        for (int i = 0; i < wrapper->getNumItems(); ++i)
            if (auto* item = wrapper->getItem (i); item != nullptr && item->getName() == "parameters")
                anchor = item;

    // The action toggles: a second call finds the flag set, releases the owner and closes the
    // popup by showing an empty one.
    if (g.isParameterPopupShown())
    {
        root->releasePopupOwner();
        root->showComponentInRootPopup (nullptr, nullptr, {});
        return true;
    }

    auto popup = std::make_unique<ParameterPopup> (g.getNetwork());
    root->releasePopupOwner();

    // (Showing releases the owner of the popup it replaces.)
    juce::Component::SafePointer<DspNetworkGraph> safeGraph (&g);
    root->showComponentInRootPopup (std::move (popup), anchor, { 12, 24 });

    // The graph and its flag are touched only if the graph outlived the call above. The tile
    // receives the flag's address, so the graph has to live as long as it is the popup's owner.
    if (safeGraph != nullptr)
    {
        g.setParameterPopupShown (true);
        root->setPopupOwner (&g, &g.parameterPopupShown);
    }

    return true;
}

//==============================================================================
bool DspNetworkGraph::Actions::toggleProbeMode (DspNetworkGraph& g)
{
    return g.toggleProbeMode();
}

// Writes one property per probed parameter, named "node.parameter", as a script that
// parseParameterList can read back.
juce::String DspNetworkGraph::createParameterListText (DspNetwork& n)
{
    auto obj = juce::var (new juce::DynamicObject());

    for (auto& p : n.getListOfProbedParameters())
    {
        auto* parameter = p.get();

        if (parameter == nullptr)
            continue;

        auto tree = parameter->getTreeWithValue();
        // A parameter's tree sits in a list inside its node's tree, so the node is two parents up.
        // Node "osc1" with parameter "Gain" becomes "osc1.Gain".
        const auto nodeTree = tree.getParent().getParent();
        const auto name = nodeTree[ids::ID].toString() + "." + tree[ids::ID].toString();
        obj.getDynamicObject()->setProperty (name, (double) parameter->getValue());
    }

    // Line feeds only; an empty object on one line.
    const auto json = obj.getDynamicObject()->getProperties().isEmpty()
                          ? juce::String ("{}")
                          : juce::JSON::toString (obj, false, 15).replace ("\r\n", "\n");

    // The variable must be called data, as that is the global which the parser reads after running
    // the text.
    return "// Set the properties of this object to the parameter values\n"
           "var data = "
           + json + ";";
}

namespace
{

// JUCE's engine parses and evaluates by recursion without a bound: one level
// (of the parser, of the tree it builds and of its evaluation) per bracket,
// per operator of an expression, per step of a member or call chain and per
// nested statement. Before a text is parsed (the list's own, and those given
// to eval and exec) its nesting is estimated from above: the brackets open
// at a point plus the operators, dots, closed round and square brackets and
// statement keywords since the last "," or ";" of the innermost bracket,
// and every "else" of the text. Strings and comments are skipped.
constexpr int maxScriptNesting = 1024;
// Shared by the check of the text and the check of the resulting value, so the editor shows one
// message for both.
constexpr const char* tooDeepMessage = "The parameter list is nested too deeply";

// Reads the text once, without recursion, and stops as soon as the bound is passed. For "f(a+b)"
// the bracket saves a chain of 0, the plus makes one bracket and a chain of 1, together 2, and the
// closing bracket leaves a chain of 1 for the call.
bool isNestedTooDeeply (const juce::String& text)
{
    // The chain length at each bracket that is still open; its size is the number of open
    // brackets.
    std::vector<int> chainAtOpen;
    int chain = 0, elses = 0;
    auto p = text.getCharPointer();

    while (! p.isEmpty())
    {
        const auto c = p.getAndAdvance();

        if (c == '"' || c == '\'')
        {
            // Runs to the matching quote. A backslash takes the next character with it, so an
            // escaped quote does not end the string; an unclosed one runs to the end of the text.
            while (! p.isEmpty())
            {
                const auto d = p.getAndAdvance();

                if (d == '\\' && ! p.isEmpty())
                    p.getAndAdvance();
                else if (d == c)
                    break;
            }

            continue;
        }

        // p already stands on the character after c, so this looks one ahead. A slash followed by
        // neither of the two is a division and counts as an operator below.
        if (c == '/' && (*p == '/' || *p == '*'))
        {
            const auto lineComment = *p == '/';
            p.getAndAdvance();

            while (! p.isEmpty())
            {
                const auto d = p.getAndAdvance();

                if (lineComment ? d == '\n' : (d == '*' && *p == '/'))
                {
                    // The slash that ends a block comment is consumed too; otherwise it would be
                    // read as the next operator.
                    if (! lineComment)
                        p.getAndAdvance();

                    break;
                }
            }

            continue;
        }

        if (juce::CharacterFunctions::isLetter (c) || c == '_')
        {
            // The word is collected whole before it is compared, so a name such as "elsewhere"
            // does not count as "else".
            juce::String word;
            word << juce::String::charToString (c);

            while (juce::CharacterFunctions::isLetterOrDigit (*p) || *p == '_')
                word << juce::String::charToString (p.getAndAdvance());

            if (word == "else")
                ++elses;

            if (word == "if" || word == "else" || word == "for" || word == "while" || word == "do" || word == "new"
                || word == "typeof" || word == "return")
                ++chain;
        }
        else if (c == '(' || c == '[' || c == '{')
        {
            chainAtOpen.push_back (chain);
        }
        else if (c == ')' || c == ']' || c == '}')
        {
            // A closing bracket without an opening one is ignored here.
            if (! chainAtOpen.empty())
            {
                // A call or a subscript after it ("f()()", "a[0][0]") is
                // one more step of the chain.
                chain = chainAtOpen.back() + (c == '}' ? 0 : 1);
                chainAtOpen.pop_back();
            }
        }
        else if (c == ',' || c == ';')
        {
            // Returns to the length at the innermost open bracket and not to zero, because what
            // stands before that bracket still encloses the next element: in "a+b+[c*d, e" the
            // chain is 2 at the bracket, 3 after the star and 2 again after the comma.
            chain = chainAtOpen.empty() ? 0 : chainAtOpen.back();
        }
        else if (juce::String ("=?!~-+*/%<>&|^.").containsChar (c))
        {
            // Counted per character, so "===" adds three; the estimate errs upwards.
            ++chain;
        }

        // A sum of exactly 1024 still passes, 1025 does not.
        if ((int) chainAtOpen.size() + chain > maxScriptNesting || elses > maxScriptNesting)
            return true;
    }

    return false;
}

// True when the value holds arrays or objects nested deeper than the
// checked reader's bound (walked without recursion: a script's loop can
// nest a value far deeper than any stack).
bool isValueTooDeep (const juce::var& v)
{
    // The values still to visit, each with its depth; the outermost has depth 1. Pointers are
    // enough since nothing changes the value during the walk.
    std::vector<std::pair<const juce::var*, int>> pending { { &v, 1 } };
    size_t visited = 0;

    while (! pending.empty())
    {
        const auto [value, depth] = pending.back();
        pending.pop_back();

        // A value reached through many paths counts each time: the walk
        // gives up once it has seen as many values as it may.
        if (++visited > ((size_t) 1 << 20))
            return true;

        const auto isContainer = value->isArray() || value->getDynamicObject() != nullptr;

        // Only arrays and objects are measured, an empty one included. For an object holding an
        // array of numbers the depths compared are 1 and 2. A value that contains itself grows
        // deeper on each round and ends here as well.
        if (isContainer && depth > vantor::ValueTreeReader::maxDepth)
            return true;

        if (auto* a = value->getArray())
        {
            for (auto& child : *a)
                pending.push_back ({ &child, depth + 1 });
        }
        else if (auto* o = value->getDynamicObject())
        {
            for (auto& property : o->getProperties())
                pending.push_back ({ &property.value, depth + 1 });
        }
    }

    return false;
}

// The list's script runs in a fresh engine of the product's own (never the
// instrument's, without a processor or controller) on a thread of its own.
// That engine bounds what a script can reach: calls nest at most 200 deep,
// the parse of a text as deep, the comparisons and copies of values walk a
// bounded depth, and values nested however deep are released without
// recursion; each ends in a located error. The text is checked for nesting
// first (the same message for every path), the list comes back as a copy
// once its depth was checked, and the run ends at its time limit or when
// stop() is asked.
struct ParameterListRun : public juce::Thread
{
    // Room to spare below the engine's bounds (its call and parse depths).
    static constexpr size_t stackBytes = 64 * 1024 * 1024;

    // The text is kept as a member, so the thread does not depend on the caller's string.
    explicit ParameterListRun (const juce::String& t) : juce::Thread ("Parameter list", stackBytes), text (t) {}

    void run() override
    {
        // Checked before an engine exists, so a rejected text is never parsed.
        if (isNestedTooDeeply (text))
        {
            result = juce::Result::fail (tooDeepMessage);
            return;
        }

        const vantor::ScriptDeadline::StopScope stopScope (stopRequested);

        // The list reads no files: nothing but the text itself.
        const vantor::IncludeBlock noIncludes;
        auto engine = std::make_unique<vantor::VantorJavascriptEngine> (nullptr, nullptr);
        engine->maximumExecutionTime = maxSeconds;


        result = engine->executeCode (text, true);
        // Read even after an error, but used only if the run succeeded. A script without that
        // global leaves nothing that passes the object test below.
        auto found = engine->getRootObject()->getProperty ("data");

        // Has to come before the copy, because cloning descends through the nested values by
        // recursion.
        if (result.wasOk() && isValueTooDeep (found))
            result = juce::Result::fail (tooDeepMessage);

        // An array is not accepted either: "var data = [1];" runs without an error and still ends
        // in this failure.
        if (result.wasOk() && found.getDynamicObject() == nullptr)
            result = juce::Result::fail ("The list sets no object named data");

        // A copy of its own: what the script made goes with the engine.
        if (result.wasOk())
            value = found.clone();

        // The engine lets go of the script's values without recursion; the
        // value read here is handed back to it first.
        found = juce::var();
        engine = nullptr;
    }

    // Any thread: tells a running script to stop.
    void stop() noexcept { stopRequested.store (true); }

    static constexpr double maxSeconds = 1.0;

    // Set by the waiting thread while the script's thread runs, hence atomic.
    std::atomic<bool> stopRequested { false };
    const juce::String text;
    // Written by run() and read by the caller only after the thread has ended, so neither this nor
    // the value needs a lock.
    juce::Result result = juce::Result::ok();
    juce::var value;
};

} // namespace

juce::Result DspNetworkGraph::parseParameterList (const juce::String& text, juce::var& value)
{
    // Lives on the caller's stack, so this function must not return before the thread has ended.
    ParameterListRun runner (text);

    if (! runner.startThread())
        return juce::Result::fail ("The parameter list could not be run");

    // The engine stops itself after its time-out at the next statement or
    // call; one that is still busy then (inside one long built-in call) is
    // told to stop. Its thread is always joined before the engine goes.
    if (! runner.waitForThreadToExit ((int) (ParameterListRun::maxSeconds * 1000.0) + 1000))
    {
        // Asks again after every second without an end. The thread is not killed, so the call
        // lasts as long as the script takes to notice the request.
        runner.stop();

        while (! runner.waitForThreadToExit (1000))
            runner.stop();
    }

    // On failure this is an empty value, which replaces whatever the caller passed in.
    value = runner.value;
    return runner.result;
}

bool DspNetworkGraph::toggleProbeMode()
{
    // Flipped first, so the test below is true just when the mode was switched off and the
    // collected parameters can be edited.
    setProbeSelectionEnabled (! probeSelectionEnabled);

    if (! probeSelectionEnabled && network != nullptr)
    {
        auto* tile = findParentComponentOfClass<vantor::FloatingTile>();
        auto* root = tile != nullptr ? tile->getRootFloatingTile() : nullptr;

        // A root popup that is already open is left alone; the mode has still changed.
        if (root != nullptr && ! root->isRootPopupShown())
        {
            auto editor = std::make_unique<vantor::JSONEditor> (createParameterListText (*network),
                                                                std::make_unique<vantor::JavascriptTokeniser>());
            editor->setParseFunction (parseParameterList);

            // The editor belongs to the root tile's popup and can outlive the network; applying
            // the list then does nothing.
            juce::WeakReference<DspNetwork> weakNetwork (network.get());
            editor->setApplyCallback ([weakNetwork] (const juce::var& v)
            {
                if (auto* n = weakNetwork.get())
                {
                    // Applying the list starts an undo step of its own, apart from the edits
                    // before it.
                    newUndoStep (*n);
                    n->setParameterDataFromJSON (v);
                }
            });

            editor->setEditable (true);
            editor->setName ("Edit Parameter List");
            editor->setSize (600, 400);

            // The fourth tool-bar entry; a bar with fewer entries anchors the
            // editor at the wrapper itself.
            juce::Component* anchor = nullptr;
            auto* wrapper = findParentComponentOfClass<vantor::WrapperWithMenuBarBase>();

            if (wrapper != nullptr)
                anchor = wrapper->getNumItems() >= 4 ? wrapper->getItem (3) : wrapper;

            if (anchor == nullptr)
                anchor = this;

            // At a tool-bar button the editor is offset by the button's size, for example (32, 28)
            // for one of 32 x 28; at the wrapper or the graph there is no offset.
            const juce::Point<int> offset = anchor == wrapper || anchor == this ? juce::Point<int>()
                                                                                : juce::Point<int> (anchor->getWidth(), anchor->getHeight());
            root->showComponentInRootPopup (std::move (editor), anchor, offset);
        }
    }

    repaint();
    return true;
}

//==============================================================================
bool DspNetworkGraph::keyPressed (const juce::KeyPress& k)
{
    using vantor::TopLevelWindowWithKeyMappings;

    const auto mods = k.getModifiers();
    // For keys that must come without a modifier, so that combinations with Delete or the arrows
    // stay free for others.
    const auto noMods = ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown() && ! mods.isCommandDown();
    // JUCE's command modifier: Ctrl on Windows and Linux, Cmd on macOS.
    const auto ctrl = mods.isCommandDown();
    const auto code = k.getKeyCode();
    const auto matches = [this, &k] (const char* id) { return TopLevelWindowWithKeyMappings::matches (this, k, id); };

    if (matches ("gk_deselect_all"))
        return Actions::deselectAll (*this);

    if (noMods && (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey))
        return Actions::deleteSelection (*this);

    if (ctrl && (code == 'Z' || code == 'z'))
        return Actions::undo (*this);

    if (ctrl && code == 'Y')
        return Actions::redo (*this);

    if (matches ("gk_duplicate"))
        return true;

    if (matches ("gk_new_node"))
        return Actions::showKeyboardPopup (*this);

    if (matches ("gk_fold"))
        return Actions::foldSelection (*this);

    if (matches ("gk_add_bookmark"))
    {
        // The key is consumed even when the prompt was cancelled.
        Actions::addBookMark (network.get());
        return true;
    }

    if (matches ("gk_zoom_fit"))
        return Actions::resetZoom (*this);

    if (matches ("gk_zoom_reset"))
        return Actions::foldUnselectedNodes (*this);

    if (matches ("gk_edit_property"))
        return Actions::editNodeProperty (*this);

    const auto ch = k.getTextCharacter();

    // Both the key code and the typed character are tested, since on some keyboard layouts plus is
    // a shifted key and its code is a different one.
    if (ctrl && (code == '+' || code == '-' || ch == '+' || ch == '-'))
    {
        auto* vp = viewportOf (*this);

        if (vp == nullptr)
            return false;

        const auto zoomIn = code == '+' || ch == '+';
        const auto current = vp->getZoomFactor();
        // Steps of ten percent, 1.0 to 1.1 and back; the result is then held within the viewport's
        // limits.
        auto next = zoomIn ? current * 1.1f : current / 1.1f;

        if (next < vantor::ZoomableViewport::minZoomFactor)
            next = vantor::ZoomableViewport::minZoomFactor;
        else
            next = juce::jmin (next, vp->getMaxZoomFactor());

        // At a limit the held value equals the current one, so nothing changes and the key is
        // passed on.
        if (next == current)
            return false;

        vp->setZoomFactor (next);
        return true;
    }

    if (matches ("gk_toggle_bypass"))
        return Actions::toggleBypass (*this);

    if (matches ("gk_toggle_cables"))
        return Actions::toggleCableDisplay (*this);

    if (ctrl && (code == 'c' || code == 'C'))
        return Actions::copyToClipboard (*this);

    // The action's own result is returned, so an arrow key that moves nothing goes on to the
    // parent components.
    if (noMods && (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey))
        return Actions::arrowKeyAction (*this, k);

    return false;
}

} // namespace nodalis
