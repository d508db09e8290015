/*
 * Builds the bar from names: the wrapper appends its items in a fixed order, and addButton turns
 * each name into an ActionButton whose constructor compares the string and installs the matching
 * functions. Those functions capture no graph; they get it as an argument on each call and look up
 * its network and selection afresh, so a button follows the current state without being rebuilt.
 * The selection listener only triggers repaints. Several states and helpers look at the first
 * selected node alone, even when more nodes are selected.
 */
#include "nodes/editor/toolbar/GraphToolBar.h"

#include "nodes/editor/NodeComponent.h"
#include "nodes/editor/SpecialNodeComponents.h"
#include "nodes/network/NetworkIds.h"
#include "nodes/network/NetworkSelection.h"
#include "nodes/network/NodeContainer.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"

namespace nodalis
{

namespace pids = PropertyIds;

namespace
{
const juce::Identifier bookmarksId ("Bookmarks");
const juce::Identifier showCommentsId ("ShowComments");

// Gives the item at index 0 of the selection, or null when the graph has no network or nothing is
// selected. Callers must test the result, since both cases occur in normal use.
NodeBase* firstSelected (DspNetworkGraph& g)
{
    if (auto* n = g.getNetwork())
        if (n->getSelection().getNumSelected() > 0)
            return n->getSelection().getSelectedItem (0).get();

    return nullptr;
}

bool selected (DspNetworkGraph& g) { return DspNetworkGraph::hasSelection (g); }

// Reads a boolean property from the first selected node's tree. Without a selection the answer is
// false, and so it is for a property that was never set, because a missing ValueTree property is a
// void var that converts to false.
bool firstNodeFlag (DspNetworkGraph& g, const juce::Identifier& id)
{
    auto* n = firstSelected (g);
    return n != nullptr && (bool) n->getValueTree()[id];
}

// Adapts a callable to the void signature of actionFunction. A return value, such as the bool of
// selectNodesWithErrors, is dropped, and the callable is copied into the lambda, so nothing has to
// outlive the button's construction.
template <typename F>
std::function<void (DspNetworkGraph&)> run (F f)
{
    return [f] (DspNetworkGraph& g) { f (g); };
}
} // namespace

//==============================================================================
DspNetworkGraph::ActionButton::ActionButton (DspNetworkGraph* graph, const juce::String& name)
    : ActionButtonBase (graph, name)
{
    using A = DspNetworkGraph::Actions;
    // The blocks below are independent ifs, not an else chain, so every comparison runs and a
    // later block with the same name overwrites what an earlier one assigned. Keep that in mind
    // when adding or moving a block.
    const auto always = [] (DspNetworkGraph&) { return true; };

    if (name == "probe")
    {
        setTooltip ("Enable parameter list selection");
        stateFunction = [] (DspNetworkGraph& g) { return g.isProbeSelectionEnabled(); };
        enabledFunction = always;
        actionFunction = run (A::toggleProbeMode);
    }

    if (name == "save")
    {
        enabledFunction = always;
        actionFunction = run (A::save);
    }

    if (name == "signal")
    {
        setTooltip ("Display the signal flow in the cables");
        // The network is tested before it is asked, because the graph can be without one; the
        // button then simply shows as off.
        stateFunction = [] (DspNetworkGraph& g) { return g.getNetwork() != nullptr && g.getNetwork()->isSignalDisplayEnabled(); };
        enabledFunction = always;
        actionFunction = run (A::toggleSignalDisplay);
    }

    if (name == "export")
    {
        setTooltip ("Export the node and all references Ostrin files as snippet");
        enabledFunction = always;
        actionFunction = run (A::exportAsSnippet);
    }

    if (name == "parameters")
    {
        setTooltip ("Show all parameters in a popup");
        enabledFunction = always;
        actionFunction = run (A::showParameterPopup);
    }

    if (name == "lock")
    {
        setTooltip ("Locks the current container");
        stateFunction = [] (DspNetworkGraph& g) { return firstNodeFlag (g, pids::Locked); };
        // Stricter than a plain selection test: the first selected node must itself be a
        // container. With a container and a plain node selected, the button is enabled only if the
        // container comes first.
        enabledFunction = [] (DspNetworkGraph& g) { return dynamic_cast<NodeContainer*> (firstSelected (g)) != nullptr; };
        actionFunction = run (A::lockContainer);
    }

    if (name == "eject")
    {
        setTooltip ("Unload this Network");
        enabledFunction = always;
        actionFunction = run (A::eject);
    }

    if (name == "colour")
    {
        setTooltip ("Randomize colours for selection");
        enabledFunction = selected;
        actionFunction = run (A::setRandomColour);
    }

    if (name == "cable")
    {
        setTooltip ("Show / Hide cables [C]");
        stateFunction = [] (DspNetworkGraph& g) { return g.isShowingCables(); };
        enabledFunction = always;
        actionFunction = run (A::toggleCableDisplay);
    }

    if (name == "comment")
    {
        setTooltip ("Show / Hide comments");
        // The state lives in the network's tree rather than in the graph, and a tree without the
        // property counts as comments off.
        stateFunction = [] (DspNetworkGraph& g)
        { return g.getNetwork() != nullptr && (bool) g.getNetwork()->getValueTree()[showCommentsId]; };
        enabledFunction = always;
        actionFunction = run (A::toggleComments);
    }

    // Runs after the earlier block for the same name and so has to stay below it: the enabled and
    // action functions set here replace the ones set there, and only the state function is new.
    if (name == "export")
    {
        // (The tooltip stays the snippet's: the button toggles freezing.)
        stateFunction = [] (DspNetworkGraph& g)
        {
            return isFrozen (getNetworkToFreeze (g));
        };
        enabledFunction = [] (DspNetworkGraph& g) { return canBeFrozen (getNetworkToFreeze (g)); };
        actionFunction = run (A::toggleFreeze);
    }

    if (name == "swap-orientation")
    {
        setTooltip ("Swap the orientation of the selected containers");
        enabledFunction = selected;
        actionFunction = run (A::swapOrientation);
    }

    if (name == "profile")
    {
        setTooltip ("Activate CPU profiling");
        stateFunction = [] (DspNetworkGraph& g) { return g.getNetwork() != nullptr && g.getNetwork()->isCpuProfilingEnabled(); };
        enabledFunction = always;
        actionFunction = run (A::toggleCpuProfiling);
    }

    if (name == "debug")
    {
        setTooltip ("Debug this network");
        // Lit while the holder's active network is the very one this graph shows. A network
        // without a holder, or a graph without a network, counts as off.
        stateFunction = [] (DspNetworkGraph& g)
        {
            auto* n = g.getNetwork();
            auto* holder = n != nullptr ? n->getParentHolder() : nullptr;
            return holder != nullptr && holder->getActiveNetwork() == n;
        };
        enabledFunction = always;
        actionFunction = run (A::toggleDebug);
    }

    if (name == "add")
    {
        setTooltip ("Create node after selection [N]");
        enabledFunction = selected;
        actionFunction = run (A::showKeyboardPopup);
    }

    if (name == "wrap")
    {
        enabledFunction = selected;
        // Chooses and applies in one go: the menu is built from the current selection, shown at
        // the graph, and its result passed on to a selected node's component.
        actionFunction = [] (DspNetworkGraph& g)
        {
            auto menu = createWrapMenu (g);
            // The graph can be deleted while the menu is open, which would leave the reference g
            // dangling. The SafePointer turns null in that case and the result is discarded.
            juce::Component::SafePointer<DspNetworkGraph> safeGraph (&g);
            const auto result = vantor::PopupLookAndFeel::showPopupMenuAtComponent (menu, &g, false);

            if (safeGraph != nullptr)
                forwardMenuResult (*safeGraph, result);
        };
    }

    if (name == "error")
    {
        setTooltip ("Select nodes with error");
        stateFunction = [] (DspNetworkGraph& g) { return g.getNetwork() != nullptr && g.getNetwork()->getErrorList().hasErrors(); };
        // Copies the state function, so the button can be clicked exactly when it is lit. The
        // assignment must follow the one above, or an empty function would be copied.
        enabledFunction = stateFunction;
        actionFunction = run (selectNodesWithErrors);
        setColour (onColourId, juce::Colour (errorOnColour));
    }

    if (name == "zoom")
    {
        setTooltip ("Reset Zoom (Ctrl+Backspace)");
        enabledFunction = always;
        actionFunction = [] (DspNetworkGraph& g) { g.resetZoom(); };
    }

    if (name == "fold")
    {
        setTooltip ("Fold the selected nodes [F]");
        // Shows the first selected node's flag only. With a folded node first and an unfolded one
        // second, the button is lit.
        stateFunction = [] (DspNetworkGraph& g) { return firstNodeFlag (g, pids::Folded); };
        enabledFunction = selected;
        actionFunction = run (A::foldSelection);
    }

    if (name == "foldunselected")
    {
        setTooltip ("Folds all unselected nodes");
        enabledFunction = selected;
        actionFunction = run (A::foldUnselectedNodes);
    }

    if (name == "deselect")
    {
        setTooltip ("Deselect all nodes [Esc]");
        enabledFunction = selected;
        actionFunction = run (A::deselectAll);
    }

    if (name == "undo")
    {
        setTooltip ("Undo the last action [Ctrl+Z]");
        enabledFunction = always;
        actionFunction = run (A::undo);
    }

    if (name == "redo")
    {
        setTooltip ("Redo the last action [Ctrl+Y]");
        enabledFunction = always;
        actionFunction = run (A::redo);
    }

    if (name == "copy")
    {
        setTooltip ("Copy nodes to clipboard [Ctrl+C]");
        enabledFunction = selected;
        actionFunction = run (A::copyToClipboard);
    }

    if (name == "delete")
    {
        setTooltip ("Delete selected nodes [Del]");
        enabledFunction = selected;
        actionFunction = run (A::deleteSelection);
    }

    if (name == "duplicate")
    {
        setTooltip ("Duplicate node [Ctrl+D]");
        enabledFunction = selected;
        actionFunction = run (A::duplicateSelection);
    }

    if (name == "bypass")
    {
        setTooltip ("Bypass the selected nodes");
        // Lit means active: the state is the negation of the node's bypass flag, so a bypassed
        // first node shows the button as off, just like an empty selection.
        stateFunction = [] (DspNetworkGraph& g)
        {
            auto* n = firstSelected (g);
            return n != nullptr && ! n->isBypassed();
        };
        enabledFunction = selected;
        actionFunction = run (A::toggleBypass);
    }

    if (name == "properties")
    {
        setTooltip ("Show node properties [P]");
        enabledFunction = always;
        actionFunction = run (A::editNodeProperty);
    }

    if (name == "goto")
    {
        enabledFunction = selected;
        actionFunction = run (showSelectedNode);
    }

    // Listens to the network the graph has at this moment. The pointer is kept as a weak reference
    // so that the destructor unregisters from this same network, whatever the graph shows by then.
    if (graph != nullptr && graph->getNetwork() != nullptr)
    {
        listenedNetwork = graph->getNetwork();
        listenedNetwork->getSelectionUpdater().addListener (this);
    }
}

DspNetworkGraph::ActionButton::~ActionButton()
{
    // (The graph and its network may be gone before the bar.)
    if (listenedNetwork != nullptr)
        listenedNetwork->getSelectionUpdater().removeListener (this);
}

// A selected node takes precedence even when it yields null: the graph's own network is no
// fallback for a node without an embedded one, so callers must expect null in both branches.
DspNetwork* DspNetworkGraph::ActionButton::getNetworkToFreeze (DspNetworkGraph& g)
{
    if (auto* n = firstSelected (g))
        return n->getEmbeddedNetwork();

    return g.getNetwork();
}

// The ids are not in display order, and forwardMenuResult passes them on unchanged, so an id must
// keep its meaning in NodeComponent::handlePopupMenuResult. Reordering items is harmless,
// renumbering them is not.
juce::PopupMenu DspNetworkGraph::ActionButton::createWrapMenu (DspNetworkGraph& g)
{
    auto* first = firstSelected (g);

    juce::PopupMenu m;
    // Stays visible but greyed out when the first selected node has no wrap kind. The entry for
    // exploding further down works the same way and needs a node with an embedded network.
    m.addItem (10, "Wrap into DSP Network", getNetworkWrapKind (first) != 0);
    m.addItem (11, "Wrap into chain");
    m.addItem (14, "Wrap into frame processing container");
    m.addItem (13, "Wrap into multichannel container");
    m.addItem (12, "Wrap into split container");
    m.addItem (15, "Wrap into fix32 container");
    m.addItem (18, "Wrap into clone container");
    m.addItem (16, "Wrap into midichain container");
    m.addItem (17, "Wrap into nomidi container");
    m.addItem (19, "Wrap into soft bypass container");
    m.addItem (20, "Wrap into 4x oversample container");
    m.addItem (7, "Explode DSP Network", first != nullptr && first->getEmbeddedNetwork() != nullptr);
    m.addItem (8, "Replace local cable connections");
    return m;
}

void DspNetworkGraph::ActionButton::forwardMenuResult (DspNetworkGraph& g, int result)
{
    auto* network = g.getNetwork();

    // JUCE menus report 0 when they are dismissed without a choice, which is why no item may use 0
    // as its id.
    if (network == nullptr || result == 0)
        return;

    // Walks the node components below the graph until the callback returns true. Returning false
    // for components without a node or with an unselected one keeps the search going; true after
    // the hand-over makes sure that the result is handled once, not once per selected node.
    DspNetworkGraph::forEach<NodeComponent> (&g, [&] (NodeComponent& nc)
    {
        if (nc.getNode() == nullptr || ! network->getSelection().isSelected (nc.getNode()))
            return false;

        nc.handlePopupMenuResult (result);
        return true;
    });
}

bool DspNetworkGraph::ActionButton::selectNodesWithErrors (DspNetworkGraph& g)
{
    auto* network = g.getNetwork();

    if (network == nullptr)
        return true;

    // Clears first, because the loop below only adds. Without an erroneous node the result is
    // therefore an empty selection.
    network->getSelection().deselectAll();

    // Works on a copy of the node list held through weak pointers: changing the selection notifies
    // listeners, and a node that disappears meanwhile reads as null and is skipped.
    juce::Array<NodeBase::WeakPtr> nodes;

    for (auto* n : network->getNodeList())
        nodes.add (n);

    // The ctrl modifier makes each call extend the selection. With no modifier a node would
    // replace the one before it, and only the last erroneous node would remain selected.
    for (auto& n : nodes)
        if (n != nullptr && network->getErrorList().getErrorMessageForNode (n.get()).isNotEmpty())
            network->addToSelection (n.get(), juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));

    return true;
}

bool DspNetworkGraph::ActionButton::showSelectedNode (DspNetworkGraph& g)
{
    NodeBase::WeakPtr node = firstSelected (g);

    if (node == nullptr)
        return true;

    // Checks the ancestors only, as a node's own folded flag doesn't hide it. A folded node inside
    // unfolded parents thus gives false and keeps its state.
    auto hidden = false;

    for (auto* p = node->getParentNode(); p != nullptr; p = p->getParentNode())
        hidden = hidden || (bool) p->getValueTree()[pids::Folded];

    // Starts at the node itself, not at its parent, so once any ancestor is folded the node is
    // unfolded too. For a node in a folded chain inside an unfolded container, the property is set
    // to false on all three.
    if (hidden)
        for (auto* p = node.get(); p != nullptr; p = p->getParentNode())
            p->setNodeProperty (pids::Folded, false);

    DspNetworkGraph::Actions::selectAndScrollToNode (g, node);
    return true;
}

//==============================================================================
DspNetworkGraph::WrapperWithMenuBar::WrapperWithMenuBar (std::unique_ptr<DspNetworkGraph> graph)
    : WrapperWithMenuBarBase (std::move (graph))
{
    if (auto* g = getGraph())
        network = g->getNetwork();

    // The virtual call resolves to this class's version while the constructor runs, so a subclass
    // override would not be used here. The layout comes second because it needs the items to
    // exist.
    rebuildAfterContentChange();
    resized();
}

DspNetworkGraph::WrapperWithMenuBar::~WrapperWithMenuBar()
{
    network = nullptr;
}

// The canvas accessor isn't const, hence the const_cast; nothing is modified through it. The
// result is null when the canvas has no content or content of another type, and the callers here
// handle that or pass it on.
DspNetworkGraph* DspNetworkGraph::WrapperWithMenuBar::getGraph() const
{
    return dynamic_cast<DspNetworkGraph*> (const_cast<DspNetworkGraph::WrapperWithMenuBar*> (this)->getCanvas().getContent());
}

void DspNetworkGraph::WrapperWithMenuBar::rebuildAfterContentChange()
{
    auto* g = getGraph();
    auto* n = g != nullptr ? g->getNetwork() : nullptr;

    // Brings the held network in line with the graph before anything below uses it, since the
    // freeze test reads the member and not the local variable.
    if (n != network.get())
        network = n;

    // Whether the button exists is decided here, from the network shown by the graph. Whether it
    // is enabled is decided later by its own function, which follows the selection.
    if (canBeFrozen (network.get()))
        addButton ("export");

    addButton ("zoom");
    addBookmarkComboBox();
    addSpacer();
    addButton ("foldunselected");
    addButton ("swap-orientation");
    addSpacer();
    addButton ("error");
    addButton ("cable");
    addButton ("probe");
    addButton ("signal");
    addButton ("parameters");
    addButton ("comment");
    addSpacer();
    addButton ("wrap");
    addButton ("colour");
    addButton ("profile");
    addSpacer();
    addButton ("lock");
    addSpacer();
    addButton ("undo");
    addButton ("redo");
    addSpacer();
    addButton ("save");
    addButton ("eject");
    addSpacer();
    addButton ("properties");
}

int DspNetworkGraph::WrapperWithMenuBar::addNewBookmark()
{
    return DspNetworkGraph::Actions::addBookMark (network.get());
}

// Needs both the graph and the network; while either is missing, recalling a bookmark does
// nothing.
void DspNetworkGraph::WrapperWithMenuBar::bookmarkUpdated (const juce::StringArray& ids)
{
    if (auto* g = getGraph(); g != nullptr && network != nullptr)
        g->recallBookmark (ids);
}

// Without a network this returns an invalid tree, so callers should check isValid() before adding
// children. With one, the child is created on first access, which means that a mere read can
// change the network's tree.
juce::ValueTree DspNetworkGraph::WrapperWithMenuBar::getBookmarkValueTree()
{
    if (network == nullptr)
        return {};

    // Made without undo: opening the editor is no edit, and undoing the
    // list would take every bookmark with it.
    return network->getValueTree().getOrCreateChildWithName (bookmarksId, nullptr);
}

void DspNetworkGraph::WrapperWithMenuBar::addButton (const juce::String& name)
{
    addItem (std::make_unique<DspNetworkGraph::ActionButton> (getGraph(), name));
}

// Spacers and the bookmark box fail the cast and are passed over, so only action buttons can
// match. Null is a normal result, for instance for "export" when the rebuild left it out.
DspNetworkGraph::ActionButton* DspNetworkGraph::WrapperWithMenuBar::getButton (const juce::String& name) const
{
    for (int i = 0; i < getNumItems(); ++i)
        if (auto* b = dynamic_cast<DspNetworkGraph::ActionButton*> (getItem (i)); b != nullptr && b->getName() == name)
            return b;

    return nullptr;
}

juce::StringArray DspNetworkGraph::WrapperWithMenuBar::getItemNames() const
{
    juce::StringArray names;

    for (int i = 0; i < getNumItems(); ++i)
    {
        auto* item = getItem (i);

        // The type and identity tests come before the general case, so spacers and the bookmark
        // box get fixed names whatever their component names are.
        if (dynamic_cast<Spacer*> (item) != nullptr)
            names.add ("spacer");
        else if (item == getBookmarkBox())
            names.add ("bookmarks");
        else
            names.add (item->getName());
    }

    return names;
}

std::unique_ptr<DspNetworkGraph::WrapperWithMenuBar> createEditorForNetwork (DspNetwork* network)
{
    return std::make_unique<DspNetworkGraph::WrapperWithMenuBar> (std::make_unique<DspNetworkGraph> (network));
}

} // namespace nodalis
