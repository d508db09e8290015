/*
 * Edits to the container's tree drive the rest: synchronous listeners turn added and removed child
 * trees into changes of the node list and the parameter list, and script assignment merely edits
 * the tree and lets the listener follow. A change of the node list ends in a new prepare once a
 * sample rate has been stored. The specs the container received are kept apart from those handed
 * to its children, so that later prepare can start again from the received ones. Two lists run
 * side by side: weak entries in child order for walking, and counted references that keep the
 * children alive.
 */
#include "nodes/network/NodeContainer.h"
#include "nodes/network/DspNetwork.h"
#include "nodes/network/WrapperNode.h"
#include "nodes/network/DynamicParameter.h"
#include "nodes/network/NetworkIds.h"
#include "nodes/network/NodeProfiler.h"
#include "core/compression/ValueTreeReader.h"

#include <cmath>
#include <limits>
#include <optional>

namespace nodalis
{

namespace ids = PropertyIds;

namespace
{
// The write side of the network's processing lock, once the network was
// prepared (before, nothing processes and nothing is taken).
struct ScopedNetworkWrite
{
    // One thread can hold this scope twice: assign opens it and edits the tree, and the
    // synchronous listener opens it again in nodeAddedOrRemoved. The lock therefore has to admit a
    // nested write from the thread that already writes.
    explicit ScopedNetworkWrite (DspNetwork* network)
    {
        if (network != nullptr && network->isInitialised())
            lock.emplace (network->getProcessLock());
    }

    std::optional<vantor::SpinReadWriteLock::ScopedWrite> lock;
};
} // namespace

NodeContainer::~NodeContainer()
{
    // Weak references to this container turn null here, before its members are destroyed.
    masterReference.clear();
}

NodeBase* NodeContainer::asNode() const
{
    // A cross cast through the complete object, because this class does not derive from NodeBase.
    // It gives null for an object that is no node.
    return dynamic_cast<NodeBase*> (const_cast<NodeContainer*> (this));
}

juce::ValueTree NodeContainer::getNodeTree()
{
    auto* n = asNode();
    jassert (n != nullptr);
    auto tree = n->getValueTree();
    return tree.getOrCreateChildWithName (ids::Nodes, n->getUndoManager());
}

bool NodeContainer::forEachChildNode (const std::function<bool (NodeBase::WeakPtr)>& f) const
{
    // An entry whose node was deleted reads as null and is skipped. A true from a nested walk ends
    // this one too, so the first hit stops the whole search.
    for (auto& c : nodes)
        if (auto* child = c.get(); child != nullptr && child->forEachNode (f))
            return true;

    return false;
}

NodeBase::List NodeContainer::getChildNodesRecursive() const
{
    NodeBase::List result;

    for (auto& child : nodes)
    {
        if (auto* c = child.get())
        {
            // The parent goes in before its descendants: children A (holding A1 and A2) and B give
            // A, A1, A2, B.
            result.add (c);

            if (auto* container = dynamic_cast<NodeContainer*> (c))
                result.addArray (container->getChildNodesRecursive());
        }
    }

    return result;
}

bool NodeContainer::isPolyphonic() const
{
    auto* self = asNode();

    if (self == nullptr)
        return false;

    // The question climbs through the virtual call, so an ancestor that overrides it decides for
    // all below it; without an override the outermost container reads the network's flag.
    if (auto* parent = dynamic_cast<NodeContainer*> (self->getParentNode()))
        return parent->isPolyphonic();

    auto* network = self->getRootNetwork();
    return network != nullptr && network->isPolyphonic();
}

bool NodeContainer::isLocked() const
{
    auto* self = asNode();
    return self != nullptr && (bool) self->getValueTree()[ids::Locked];
}

ModulationSourceNode* NodeContainer::getLockedModNode() const
{
    for (const auto& c : nodes)
        if (auto* child = c.get(); child != nullptr && child->getValueTree()[ids::FactoryPath].toString().contains ("locked_mod"))
            return dynamic_cast<ModulationSourceNode*> (child);

    return nullptr;
}

//==============================================================================
void NodeContainer::initListeners (bool withParameters)
{
    // The stored children are reported in order into the empty list: each
    // goes to its end, and what follows a change runs once after them all
    // (a wide container built from a stored tree would otherwise cost the
    // square of its child count). A list that holds children already takes
    // them one by one.
    const bool fill = nodes.isEmpty();

    {
        // While the flag is set, nodeAddedOrRemoved skips the duplicate search, the update of the
        // references and the deferred functions. The flag falls back at the end of this block, and
        // the skipped work follows below.
        const juce::ScopedValueSetter<bool> filling (fillingFromTree, fill);
        nodeListener.setCallback (getNodeTree(), vantor::valuetree::NotificationMode::Synchronous,
                                  [this] (juce::ValueTree child, bool wasAdded) { nodeAddedOrRemoved (child, wasAdded); });
    }

    if (fill)
    {
        refreshNodeReferences();

        if (! nodes.isEmpty())
            if (auto* self = asNode())
                if (auto* network = self->getRootNetwork())
                    network->runDeferredInitFunctions();
    }

    if (withParameters)
    {
        // Parameter trees stored already are reported during registration and become
        // MacroParameter objects at once.
        if (auto* self = asNode())
            parameterListener.setCallback (self->getParameterTree(), vantor::valuetree::NotificationMode::Synchronous,
                                           [this] (juce::ValueTree child, bool wasAdded) { parameterAddedOrRemoved (child, wasAdded); });
    }
}

void NodeContainer::initFixedParameters()
{
    auto* self = asNode();

    if (self == nullptr || ! hasFixedParameters())
        return;

    auto* um = self->getUndoManager();
    auto parameterTree = self->getParameterTree();

    // Stored trees are matched by ID, so a saved value survives and just the missing parameters
    // are appended. With the parameter listener attached, such an append would also create a
    // MacroParameter for the same tree. Appending can be undone; replacing an unreadable value
    // bypasses the undo manager, so undo does not bring that value back.
    for (const auto& declaration : createInternalParameterList())
    {
        auto tree = parameterTree.getChildWithProperty (ids::ID, declaration.getId());

        if (! tree.isValid())
        {
            tree = declaration.createValueTree();
            parameterTree.appendChild (tree, um);
        }
        else if (tree.hasProperty (ids::Value)
                 && std::isnan (vantor::ValueTreeReader::toDouble (tree[ids::Value], std::numeric_limits<double>::quiet_NaN())))
        {
            // A stored value that is no number starts as the default.
            tree.setProperty (ids::Value, (double) declaration.defaultValue, nullptr);
        }

        auto* p = new Parameter (self, tree);
        p->declaration = Parameter::Declaration { declaration.min, declaration.max, declaration.defaultValue };
        p->setDynamicParameter (new parameter::dynamic_base (declaration.callback));
        p->valueNames = declaration.valueNames;
        self->addParameter (p);
    }
}

void NodeContainer::nodeAddedOrRemoved (juce::ValueTree child, bool wasAdded)
{
    auto* self = asNode();
    auto* network = self != nullptr ? self->getRootNetwork() : nullptr;

    if (network == nullptr)
        return;

    if (auto* node = network->getNodeForValueTree (child, true))
    {
        // Stays -1 for a removal. For an addition, an index outside the current list means append.
        auto index = -1;

        if (wasAdded)
        {
            // Only a node whose parent is this container already can be in
            // the list (a walk of the list for every added node made a
            // container built node by node take time with the square of its
            // size).
            if (! fillingFromTree && node->getSetParentNode() == self)
                for (auto& existing : nodes)
                    if (existing.get() == node)
                        return;

            // The parent is set before the node enters the list, so the prepare that follows the
            // insertion meets a child that knows its container.
            node->setParentNode (self);

            if (fillingFromTree)
            {
                index = nodes.size();
            }
            else
            {
                // The last child (a node appended) without a search.
                const auto parent = child.getParent();
                // Appending a fifth child gives last = 4, and as the list still holds four nodes,
                // 4 is out of range and the node is added at the end. A tree inserted second is
                // not the last one, so indexOf finds 1 and the node is inserted there.
                const auto last = parent.getNumChildren() - 1;
                index = parent.getChild (last) == child ? last : parent.indexOf (child);
            }
        }
        else
        {
            node->setParentNode (nullptr);
        }

        {
            // The list change and the new prepare share one write scope; otherwise processing
            // could meet a child that is listed but not yet prepared.
            const ScopedNetworkWrite sl (network);

            if (wasAdded)
            {
                if (juce::isPositiveAndBelow (index, nodes.size()))
                    nodes.insert (index, node);
                else
                    nodes.add (node);
            }
            else
            {
                // Backwards, so that a removal does not shift the entries still to be checked.
                for (int i = nodes.size(); --i >= 0;)
                    if (nodes.getReference (i).get() == node)
                        nodes.remove (i);
            }

            updateAfterChildChange();
        }

        if (fillingFromTree)
            return;

        // Runs after the write scope above has closed.
        network->runDeferredInitFunctions();

        // A node appended to a list the references follow joins them.
        if (wasAdded && nodeReferences.size() == nodes.size() - 1 && ! nodes.isEmpty()
            && nodes.getLast().get() == node)
        {
            // With three references and four nodes, the new one last, adding it is enough. An
            // insertion in the middle fails the test and rebuilds the references below, which
            // keeps both lists in the same order.
            nodeReferences.add (node);
            return;
        }
    }

    // A removed node loses this container's counted reference here, after the list has let go of
    // it and the write scope of this method has ended.
    refreshNodeReferences();
}

void NodeContainer::refreshNodeReferences()
{
    // Clearing first relies on the network's own node list to hold the children. Were these the
    // last counted references, the nodes would be deleted here and the weak entries below would be
    // null.
    nodeReferences.clear();

    for (auto& n : nodes)
        if (auto* c = n.get())
            nodeReferences.add (c);
}

void NodeContainer::updateAfterChildChange()
{
    // The hook runs even for a container that was never prepared; the check of the rate comes
    // after it.
    childListChanged();

    auto* self = asNode();

    // Written as a negated comparison so that a rate that is no number also counts as not
    // prepared.
    if (self == nullptr || ! (originalSampleRate > 0.0))
        return;

    // These are the values the container itself received, not the children's. If a type doubles
    // the rate for its children, 44100 has to go in again; passing 88200 would double it twice.
    PrepareSpecs specs;
    specs.sampleRate = originalSampleRate;
    specs.blockSize = originalBlockSize;
    specs.numChannels = self->getLastSpecs().numChannels;
    specs.voiceHandler = lastVoiceHandler;

    // A node error must not escape into the tree edit whose listener led here, so it is recorded
    // instead.
    try
    {
        self->prepare (specs);
    }
    catch (const Error& e)
    {
        if (auto* network = self->getRootNetwork())
            network->getErrorList().addError (self, e);
    }
}

void NodeContainer::parameterAddedOrRemoved (juce::ValueTree child, bool wasAdded)
{
    auto* self = asNode();
    auto* network = self != nullptr ? self->getRootNetwork() : nullptr;

    if (self == nullptr)
        return;

    // An earlier code 22 is dropped first, and the branch for additions records it again where it
    // applies.
    if (network != nullptr)
        network->getErrorList().removeError (self, 22);

    if (wasAdded)
    {
        // The first parent is the "Nodes" tree, the second the enclosing container's tree. Without
        // such parents the path is empty and no error is recorded. The error does not stop the
        // parameter from being added.
        const auto parentPath = self->getValueTree().getParent().getParent()[ids::FactoryPath].toString();

        if (network != nullptr && parentPath == "container.clone")
            network->getErrorList().addError (self, Error { 22, 0, 0 }, "A cloned container must not have any parameters of its own");

        self->addParameter (new MacroParameter (self, child));
        return;
    }

    // Compares the identity of the tree, not its ID, so a parameter with an equal name stays.
    // Backwards, because a removal shifts the later indices.
    for (int i = self->getNumParameters(); --i >= 0;)
        if (self->getParameterFromIndex (i)->getTreeWithValue() == child)
            self->removeParameter (i);
}

//==============================================================================
void NodeContainer::checkChannelCount (int numChannels)
{
    // 16 channels pass; 17 throw error 3 with the values 17 and 16.
    if (numChannels > maxChannels)
        Error::throwError (3, numChannels, maxChannels);
}

PrepareSpecs NodeContainer::storeContainerSpecs (PrepareSpecs specs)
{
    // Stored before the two getters below are asked, because their base versions return exactly
    // these members; the other way round the children would get the previous rate and block size.
    originalSampleRate = specs.sampleRate;
    originalBlockSize = specs.blockSize;
    lastVoiceHandler = specs.voiceHandler;

    specs.sampleRate = getSampleRateForChildren();
    specs.blockSize = getBlockSizeForChildren();
    return specs;
}

void NodeContainer::prepareContainer (PrepareSpecs specs)
{
    specs = storeContainerSpecs (specs);

    auto* self = asNode();
    auto* network = self != nullptr ? self->getRootNetwork() : nullptr;

    for (auto& n : nodes)
    {
        // The counted pointer keeps the child alive through its prepare and reset, even if
        // something drops the other references meanwhile.
        NodeBase::Ptr child (n.get());

        if (child == nullptr)
            continue;

        if (network != nullptr)
            network->getErrorList().removeError (child.get(), 27);

        // A child whose prepare throws is not reset, and the loop goes on with its siblings.
        try
        {
            child->prepare (specs);
            child->reset();
        }
        catch (const Error& e)
        {
            if (network != nullptr)
                network->getErrorList().addError (child.get(), e);
        }
    }
}

void NodeContainer::resetNodes()
{
    for (auto& n : nodes)
        if (NodeBase::Ptr child { n.get() })
            child->reset();
}

void NodeContainer::forwardToNodes (vantor::VantorEvent& e)
{
    // The event is passed by reference, so what one child changes in it reaches the next.
    for (auto& n : nodes)
        if (NodeBase::Ptr child { n.get() })
            child->handleEvent (e);
}

//==============================================================================
void NodeContainer::assign (int index, juce::var newValue)
{
    auto* self = asNode();
    auto* network = self != nullptr ? self->getRootNetwork() : nullptr;

    if (network == nullptr)
        return;

    auto* um = self->getUndoManager();

    // A node means a move into this container; any other value falls through to the removal at the
    // end.
    if (auto* node = dynamic_cast<NodeBase*> (newValue.getObject()))
    {
        // The container itself or one of its ancestors cannot go inside it:
        // the tree would leave its parent and then be refused.
        const auto tree = node->getValueTree();
        const auto ownTree = self->getValueTree();

        if (tree == ownTree || ownTree.isAChildOf (tree))
        {
            self->reportWarning ("Can't add " + node->getId() + " to its own child " + self->getId());
            return;
        }

        // As setParent: a tree the network could not read back is refused
        // (a script error at the assignment).
        NodeBase::checkNestingDepth (getNodeTree(), tree, node->getId(), self->getId());

        // Opened after the checks, so a refused move takes no lock. It spans both edits, so
        // processing does not run between the removal and the insertion.
        const ScopedNetworkWrite sl (network);
        const ScopedMoveFlag moving (node);
        auto t = tree;

        // A tree can have just one parent, so the node leaves its old place first, even when that
        // is this same container.
        if (auto oldParent = t.getParent(); oldParent.isValid())
            oldParent.removeChild (t, um);

        // The index counts after the removal: moving A to index 2 in A, B, C leaves B, C and then
        // gives B, C, A. An index that is negative or past the end appends.
        getNodeTree().addChild (t, index, um);
        return;
    }

    const ScopedNetworkWrite sl (network);
    auto nodeTree = getNodeTree();

    // An index outside the tree removes nothing.
    if (juce::isPositiveAndBelow (index, nodeTree.getNumChildren()))
        nodeTree.removeChild (index, um);
}

juce::var NodeContainer::getValueAt (int index) const
{
    if (juce::isPositiveAndBelow (index, nodes.size()))
        if (auto* n = nodes[index].get())
            return juce::var (n);

    return {};
}

int NodeContainer::getIndexFor (const juce::var& subscript) const
{
    // The fallback -1 reads as void in getValueAt, removes nothing in assign, and appends when a
    // node is assigned.
    return vantor::ValueTreeReader::toInt (subscript, -1);
}

//==============================================================================
juce::Rectangle<int> NodeContainer::computeContainerBounds (bool vertical, juce::Point<int> topLeft) const
{
    auto* self = asNode();

    if (self == nullptr)
        return {};

    // The graph editor's extra component is not part of the plug-in: it
    // takes no width.
    const auto extraWidth = 0;
    // Three parameters ask for 300 pixels; with one or none the 128 apply.
    const auto minWidth = juce::jmax (128, extraWidth + 100 * self->getNumParameters());
    const auto nameWidth = (int) (juce::Font (14.0f).getStringWidthFloat (self->getName()) + 96.0f);
    auto width = juce::jmax (minWidth, nameWidth);
    const auto tree = self->getValueTree();
    const auto headerHeight = (bool) tree[ids::ShowParameters] ? 164 : 58;

    auto height = headerHeight;
    auto bottom = headerHeight;
    juce::Point<int> position = vertical ? juce::Point<int> (10, 10) : juce::Point<int> (10, headerHeight);
    auto numHidden = 0;

    for (int i = 0; i < nodes.size(); ++i)
    {
        auto* child = nodes[i].get();

        if (child == nullptr)
            continue;

        if (! isChildShown (i))
        {
            ++numHidden;
            continue;
        }

        // Take children of 128 x 50 and 200 x 40, a header of 58 and a short name. Stacked, the
        // height grows 58, 118, 168 and the result is 220 x 192. Side by side, x runs 10, 148,
        // 358, and with rooms that start at the given position the lowest edge is 108, so the
        // result is 358 x 142.
        const auto b = child->getPositionInCanvas (position);

        if (vertical)
        {
            position.y += b.getHeight();
            height += b.getHeight() + 10;
            width = juce::jmax (width, b.getWidth());
        }
        else
        {
            bottom = juce::jmax (bottom, b.getBottom());
            position.x += b.getWidth() + 10;
            width = juce::jmax (width, position.x);
        }
    }

    // One band serves however many clones are hidden. It also appears with none hidden, when
    // "ShowClones" is off and "DisplayedClones" is stored; a missing "ShowClones" counts as on.
    const auto hiddenBand = numHidden > 0
                            || (! (bool) tree.getProperty (ids::ShowClones, true) && tree.hasProperty (ids::DisplayedClones));
    const auto band = hiddenBand ? 128 : 0;

    if (vertical)
        return { topLeft.x, topLeft.y, width + 20, height + 24 + band };

    // Side by side, the stack of hidden clones stands right of the children.
    return { topLeft.x, topLeft.y, width + band, bottom + 34 };
}

//==============================================================================
juce::ValueTree NodeContainer::MacroParameter::getConnectionTree (NodeBase* n, juce::ValueTree data)
{
    // Static because it runs while the base classes are still being built. Without a node the tree
    // is created outside undo.
    return data.getOrCreateChildWithName (ids::Connections, n != nullptr ? n->getUndoManager() : nullptr);
}

NodeContainer::MacroParameter::MacroParameter (NodeBase* parentNode, juce::ValueTree data)
    : Parameter (parentNode, data),
      ConnectionSourceManager (parentNode != nullptr ? parentNode->getRootNetwork() : nullptr,
                               getConnectionTree (parentNode, data)),
      holder (new parameter::dynamic_base_holder()),
      parent (parentNode)
{
    rangeListener.setCallback (data, { ids::MinValue, ids::MaxValue, ids::StepSize, ids::SkewFactor },
                               vantor::valuetree::NotificationMode::Synchronous,
                               [this] (juce::Identifier, juce::var) { rebuildCallback(); });

    // Started from here rather than from the base constructor: rebuildCallback needs holder and
    // parent, which exist by now, and a virtual call from the base would not reach this class's
    // version.
    initConnectionSourceListener();
}

NodeContainer::MacroParameter::~MacroParameter() = default;

void NodeContainer::MacroParameter::setDynamicParameter (parameter::dynamic_base::Ptr newTarget)
{
    // Swapping the target inside the holder lets code that kept the holder as callback reach the
    // new chain. The qualified call below goes to the base version, since an unqualified one would
    // call this override again.
    holder->setConnection (parent.get(), newTarget);
    Parameter::setDynamicParameter (holder.get());
}

void NodeContainer::MacroParameter::rebuildCallback()
{
    ++numRebuilds;
    setDynamicParameter (createChain (parent.get(), getConnectionsTree(), true));
}

} // namespace nodalis
