/*
 * Keeps a node object in step with its value tree, which holds the lasting state: id, name,
 * properties, parameters and connections. Edits such as set, setParent and connectToBypass change
 * the tree through the network's undo manager, and a listener on the tree carries bypass and id
 * changes back into the object and the network. Parents are found through the tree when no parent
 * pointer is set. The text naming a node's bypass source is a cache beside the tree, refreshed by
 * a search for the connection. The free functions at the end compare prepared specs and size
 * buffers.
 */
#include "nodes/network/NodeBase.h"
#include "nodes/editor/NodeComponent.h"
#include "nodes/editor/NodeHelpManager.h"
#include "nodes/containers/CloneNode.h"
#include "nodes/network/ConnectionSource.h"
#include "nodes/network/DspNetwork.h"
#include "nodes/network/NetworkIds.h"
#include "nodes/network/NodeContainer.h"
#include "nodes/network/NodeProfiler.h"
#include "nodes/network/NodeProperty.h"
#include "core/compression/ValueTreeReader.h"
#include "frontend/controller/MainController.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

#include <climits>
#include <utility>
#include <vector>

namespace nodalis
{

namespace ids = PropertyIds;

//==============================================================================
NodeBase::Holder::~Holder()
{
    // The root is let go before the list, so it does not refer to a node while the list is being
    // cleared.
    root = nullptr;
    nodes.clear();
    masterReference.clear();
}

void NodeBase::Holder::setRootNode (NodeBase* newRoot)
{
    root = newRoot;
}

//==============================================================================
NodeBase::NodeBase (DspNetwork* n, juce::ValueTree nodeTree)
    : ConstScriptingObject (n != nullptr ? n->getScriptProcessor() : nullptr, ApiClass::numInlineConstants),
      data (nodeTree),
      network (n),
      initialId (nodeTree[ids::ID].toString())
{
    // Both defaults are written before bypassListener is attached below, so the listener starts on
    // a tree that has them.
    if (! data.hasProperty (ids::Bypassed))
        data.setProperty (ids::Bypassed, false, getUndoManager());

    if (! data.hasProperty (ids::Name))
        data.setProperty (ids::Name, data[ids::ID], getUndoManager());

    registerScriptMethods();

    // The bypass state, and the id, whose change the network's index of its
    // nodes by id must hear.
    bypassListener.setCallback (data, { ids::Bypassed, ids::ID }, vantor::valuetree::NotificationMode::Synchronous,
                                [this] (juce::Identifier id, juce::var v)
                                {
                                    if (id == ids::ID)
                                    {
                                        // The network is held weakly and may be gone when the id
                                        // changes.
                                        if (network != nullptr)
                                            network->nodeIdChanged (this);
                                    }
                                    else
                                    {
                                        // NodeBase::setBypassed stores the flag and does not write
                                        // the tree, so this does not set off the listener again.
                                        // It is also how an undone change of the property reaches
                                        // the flag.
                                        setBypassed ((bool) v);
                                    }
                                });

    setDefaultValue (ids::NodeColour, PropertyDefaults::getDefault (ids::NodeColour));
    setDefaultValue (ids::Comment, PropertyDefaults::getDefault (ids::Comment));

    // The first properties become constants named and valued by their id
    // (the constant records beyond are dropped).
    for (auto p : getPropertyTree())
    {
        const auto pid = p[ids::ID].toString();

        if (pid.isNotEmpty())
            addConstant (pid, pid);
    }

    helpManager = std::make_unique<HelpManager> (this, data);
}

NodeBase::~NodeBase()
{
    // The help manager was given this node and its tree, so it goes while both are still whole.
    // Clearing masterReference then turns the weak pointers to the node null before the remaining
    // members are destroyed.
    helpManager = nullptr;
    parameters.clear();
    masterReference.clear();
    parentNode = nullptr;
}

//==============================================================================
void NodeBase::prepare (PrepareSpecs specs)
{
    checkParentNetwork();

    // Zero channels mark a node that was not prepared before: its bypass state is sent through
    // setBypassed once more. This has to happen before lastSpecs is overwritten.
    if (lastSpecs.numChannels == 0)
        setBypassed (isBypassed());

    lastSpecs = specs;
    cpuUsage.store (0.0, std::memory_order_relaxed);

    // Parameters that a connection drives are left out; the others send their current value again
    // after the new specs are in place.
    for (auto* p : parameters)
        if (! (bool) p->getTreeWithValue()[ids::Automated])
            p->setValueAsync (p->getValue());
}

// The base version visits just the node itself and returns what f returned.
bool NodeBase::forEachNode (const std::function<bool (WeakPtr)>& f)
{
    return f (WeakPtr (this));
}

void NodeBase::processMonoFrame (std::array<float, 1>& frame)
{
    // The frame data points at the caller's array, so what processFrame writes lands in frame
    // without a copy back.
    FrameData d { 1, frame.data() };
    processFrame (d);
}

void NodeBase::processStereoFrame (std::array<float, 2>& frame)
{
    FrameData d { 2, frame.data() };
    processFrame (d);
}

juce::Component* NodeBase::createComponent()
{
    // The caller receives a new component and has to delete it.
    return new NodeComponent (this);
}

juce::Rectangle<int> NodeBase::getPositionInCanvas (juce::Point<int> topLeft) const
{
    // A fixed size with a margin of 10 on both axes: topLeft (100, 50) gives a box at (110, 60),
    // 108 wide and 28 high.
    return { topLeft.x + 10, topLeft.y + 10, 108, 28 };
}

// The answer of a node that offers no modulation output: a void value, which the script's
// connectTo passes on.
juce::var NodeBase::addModulationConnection (const juce::var&, Parameter*)
{
    return {};
}

void NodeBase::setProfilingResult (double, int blockLength)
{
    // The measured time is ignored here; just the block length is kept.
    profiledBlockLength.store (blockLength, std::memory_order_relaxed);
}

void NodeBase::setBypassed (bool shouldBeBypassed)
{
    // No network check here: a bypass connection calls this on the audio
    // thread, where no text may be composed.
    bypassed.store (shouldBeBypassed, std::memory_order_relaxed);
}

//==============================================================================
juce::String NodeBase::getId() const
{
    return data[ids::ID].toString();
}

juce::String NodeBase::getName() const
{
    const auto n = data[ids::Name].toString();
    // An empty name falls back to the id, so a node with an id has something to show.
    return n.isNotEmpty() ? n : getId();
}

QualifiedId NodeBase::getPath() const
{
    // Factory paths are stored with dots: "core.gain" becomes "core::gain".
    return QualifiedId (data[ids::FactoryPath].toString().replace (".", "::"));
}

juce::ValueTree NodeBase::getParameterTree()
{
    return data.getOrCreateChildWithName (ids::Parameters, getUndoManager());
}

// Adds the list if the tree has none, so even a read through this method can change the tree.
// hasPropertyEntry looks the list up directly for that reason and stays const.
juce::ValueTree NodeBase::getPropertyTree()
{
    return data.getOrCreateChildWithName (ids::Properties, getUndoManager());
}

// Writes to the node's own tree. setPropertyValue below writes to the Value of an entry in the
// Properties list instead; the same id can exist in both places.
void NodeBase::setNodeProperty (const juce::Identifier& id, const juce::var& value)
{
    data.setProperty (id, value, getUndoManager());
}

// Fills a gap only and passes no undo manager, so a default does not become a step the user can
// undo.
void NodeBase::setDefaultValue (const juce::Identifier& id, const juce::var& value)
{
    if (! data.hasProperty (id))
        data.setProperty (id, value, nullptr);
}

juce::var NodeBase::getPropertyValue (const juce::Identifier& id)
{
    const auto p = getPropertyTree().getChildWithProperty (ids::ID, id.toString());
    return p.isValid() ? p[ids::Value] : juce::var();
}

void NodeBase::setPropertyValue (const juce::Identifier& id, const juce::var& value)
{
    auto p = getPropertyTree().getChildWithProperty (ids::ID, id.toString());

    // An unknown id is ignored; entries are not created here.
    if (p.isValid())
        p.setProperty (ids::Value, value, getUndoManager());
}

juce::Value NodeBase::getPropertyValueObject (const juce::Identifier& id)
{
    auto p = getPropertyTree().getChildWithProperty (ids::ID, id.toString());

    // For an unknown id the result is a Value with no link to the tree, so writing to it changes
    // nothing in the node.
    if (! p.isValid())
        return {};

    // The last argument asks for synchronous updates: listeners of the Value hear of a change at
    // once and not through a later message.
    return p.getPropertyAsValue (ids::Value, getUndoManager(), true);
}

bool NodeBase::hasPropertyEntry (const juce::Identifier& id) const
{
    const auto props = data.getChildWithName (ids::Properties);
    return props.isValid() && props.getChildWithProperty (ids::ID, id.toString()).isValid();
}

// Writes the value wherever the id already exists: in the Properties list, on the node's own tree,
// or in both. An id found in neither place is ignored, so a script cannot add properties this way.
// An empty text ends early because it cannot become an Identifier.
void NodeBase::set (const juce::var& idValue, const juce::var& value)
{
    checkParentNetwork();

    const auto text = idValue.toString();

    if (text.isEmpty())
        return;

    const juce::Identifier id (text);

    if (hasPropertyEntry (id))
        setPropertyValue (id, value);

    if (data.hasProperty (id))
        data.setProperty (id, value, getUndoManager());
}

//==============================================================================
namespace
{
// The levels from the tree's outermost ancestor down to the tree (the
// ancestor itself is level 1).
int levelOf (const juce::ValueTree& tree)
{
    // For a Nodes tree inside a Node inside an outermost Network the loop steps up twice and the
    // result is 3.
    int level = 1;

    for (auto p = tree.getParent(); p.isValid(); p = p.getParent())
        ++level;

    return level;
}

// The levels of the tree and everything below it (a tree without children
// has one), walked without recursion.
int heightOf (const juce::ValueTree& tree)
{
    // Keeps the open trees with their level on its own stack, so a very deep tree cannot exhaust
    // the call stack. A Node that holds a Nodes list with one childless Node has height 3.
    int height = 0;
    std::vector<std::pair<juce::ValueTree, int>> open { { tree, 1 } };

    while (! open.empty())
    {
        // The entry is copied out of the vector, so t and level stay valid after pop_back and
        // while new entries are added.
        const auto [t, level] = open.back();
        open.pop_back();
        height = juce::jmax (height, level);

        for (const auto& c : t)
            open.emplace_back (c, level + 1);
    }

    return height;
}

// Gives -1 for a parameter whose tree has no parent.
int positionInParent (const Parameter* p)
{
    const auto t = p->getTreeWithValue();
    const auto parent = t.getParent();
    return parent.isValid() ? parent.indexOf (t) : -1;
}
} // namespace

// Keeps the list in the order of the parameter trees, whatever order the objects are built in.
void NodeBase::addParameter (Parameter* p)
{
    if (p == nullptr)
        return;

    const auto position = positionInParent (p);
    int insertIndex = 0;

    // With parameters at tree positions 0, 1 and 3, a new one at position 2 goes to index 2.
    // Because of the <= a parameter with an equal position goes behind those already there.
    while (insertIndex < parameters.size() && positionInParent (parameters.getUnchecked (insertIndex).get()) <= position)
        ++insertIndex;

    parameters.insert (insertIndex, p);
}

void NodeBase::removeParameter (int index)
{
    if (juce::isPositiveAndBelow (index, parameters.size()))
        parameters.remove (index);
}

Parameter* NodeBase::getParameterFromIndex (int index) const
{
    return juce::isPositiveAndBelow (index, parameters.size()) ? parameters.getUnchecked (index).get() : nullptr;
}

Parameter* NodeBase::getParameterFromName (const juce::String& name) const
{
    for (auto* p : parameters)
        if (p->getId() == name)
            return p;

    return nullptr;
}

// Looks up by name for a string and by index for other values, so "0" searches for a parameter
// called 0 and not for the first one. Where nothing is found, a plain node answers with a void
// value, while a container tries to create the parameter.
juce::var NodeBase::getParameter (const juce::var& indexOrName)
{
    Parameter* p = nullptr;

    // A value that cannot be read as a number becomes -1, which getParameterFromIndex answers with
    // null.
    if (indexOrName.isString())
        p = getParameterFromName (indexOrName.toString());
    else
        p = getParameterFromIndex (vantor::ValueTreeReader::toInt (indexOrName, -1));

    if (p != nullptr)
        return juce::var (p);

    if (dynamic_cast<NodeContainer*> (this) == nullptr)
        return {};

    // A container gains the parameter (its listener builds the object).
    auto parameterTree = data.getChildWithName (ids::Parameters);
    const auto name = indexOrName.toString();

    if (parameterTree.isValid() && name.isNotEmpty())
    {
        // The tree is filled before it is attached: the container's listener sees a complete
        // parameter with the range 0 to 1 and the value 1, and undo takes it away in one step.
        juce::ValueTree t (ids::Parameter);
        t.setProperty (ids::ID, name, nullptr);
        t.setProperty (ids::MinValue, 0.0, nullptr);
        t.setProperty (ids::MaxValue, 1.0, nullptr);
        t.setProperty (ids::StepSize, 0.0, nullptr);
        t.setProperty (ids::SkewFactor, 1.0, nullptr);
        t.setProperty (ids::Value, 1.0, nullptr);
        parameterTree.appendChild (t, getUndoManager());
    }

    // The object is looked up again because the listener, not this method, builds it. If it did
    // not appear, the answer below is a null object.
    if (auto* created = getParameterFromName (name))
        return juce::var (created);

    return juce::var (static_cast<juce::ReferenceCountedObject*> (nullptr));
}

//==============================================================================
DspNetwork* NodeBase::getRootNetwork() const
{
    return network.get();
}

// Without a network the result is null, which ValueTree accepts: the edit then happens without
// being recorded for undo.
juce::UndoManager* NodeBase::getUndoManager (bool returnIfPending) const
{
    if (auto* n = network.get())
        return n->getUndoManager (returnIfPending);

    return nullptr;
}

void NodeBase::setEmbeddedNetwork (DspNetwork* n)
{
    embeddedNetwork = n;
}

DspNetwork* NodeBase::getEmbeddedNetwork() const
{
    return embeddedNetwork.get();
}

CloneNode* NodeBase::findParentCloneNode() const
{
    // The search starts at the parent, so a clone node does not find itself, and the nearest one
    // wins.
    for (auto* n = getParentNode(); n != nullptr; n = n->getParentNode())
        if (auto* c = dynamic_cast<CloneNode*> (n))
            return c;

    return nullptr;
}

// Uses the stored parent if there is one and otherwise works it out from the tree. Nodes sit in a
// Nodes list inside their container's Node, so the grandparent of the data is the parent's tree.
// The root node and detached nodes have no such grandparent and give null.
NodeBase* NodeBase::getParentNode() const
{
    if (auto* p = parentNode.get())
        return p;

    const auto grandParent = data.getParent().getParent();

    if (! grandParent.isValid() || grandParent.getType() != ids::Node)
        return nullptr;

    auto* n = network.get();

    if (n == nullptr)
        return nullptr;

    if (auto* holder = n->getCurrentHolder())
    {
        // Comparing value trees asks whether both refer to the same underlying tree, not whether
        // their contents are alike.
        for (auto* candidate : holder->getNodeList())
            if (candidate->getValueTree() == grandParent)
                return candidate;

        // While another holder than the network is current, a parent missing from its list is
        // built from its tree, so this const query can create a node.
        if (holder != n)
            return n->createFromValueTree (n->isPolyphonic(), grandParent, true);
    }

    return nullptr;
}

void NodeBase::setParentNode (NodeBase* newParent)
{
    // A node that leaves its container takes its errors with code 27 off the network's list,
    // together with those of the nodes below it. The flag-like use of null is what marks leaving.
    if (newParent == nullptr)
    {
        if (auto* n = network.get())
        {
            auto& errors = n->getErrorList();
            errors.removeError (this, 27);

            if (auto* c = dynamic_cast<NodeContainer*> (this))
                for (auto* child : c->getChildNodesRecursive())
                    errors.removeError (child, 27);
        }
    }

    parentNode = newParent;
}

// Without recursive the node just needs a parent tree; with it, a Network tree must lie somewhere
// above. A node in a detached container is active by the first test and not by the second.
bool NodeBase::isActive (bool recursive) const
{
    if (! recursive)
        return data.getParent().isValid();

    for (auto p = data.getParent(); p.isValid(); p = p.getParent())
        if (p.getType() == ids::Network)
            return true;

    return false;
}

int NodeBase::getIndexInParent() const
{
    const auto parent = data.getParent();
    return parent.isValid() ? parent.indexOf (data) : -1;
}

// A node inside a container that is being moved counts as moving too, hence the walk up the
// parents.
bool NodeBase::isReparenting() const
{
    for (auto* n = this; n != nullptr; n = n->getParentNode())
        if (n->reparentingFlag)
            return true;

    return false;
}

void NodeBase::checkNestingDepth (const juce::ValueTree& nodesTree, const juce::ValueTree& added,
                                  const juce::String& nodeId, const juce::String& targetId)
{
    // levelOf counts the list and heightOf counts the added tree, so the sum is the level of the
    // deepest new tree: a list at level 3 and a tree of height 5 reach level 8. A depth equal to
    // the limit is still accepted.
    if (const auto depth = levelOf (nodesTree) + heightOf (added); depth > DspNetwork::maxTreeDepth)
        throw juce::String ("Can't add node `" + nodeId + "` to `" + targetId + "`: the network would nest "
                            + juce::String (depth) + " levels deep, more than the " + juce::String (DspNetwork::maxTreeDepth)
                            + " its saved state can hold");
}

// Moves the node's tree to another container or, for an empty value, out of its present one. The
// refusals come before the tree is touched, so a failed call leaves the node where it was.
void NodeBase::setParent (const juce::var& parentValue, int index)
{
    checkParentNetwork();

    // Both markers are undone on leaving the function, whichever return or throw ends it.
    // Listeners called during the removal and the insertion therefore find isReparenting true.
    const ScopedMoveFlag moving (this);
    const juce::ScopedValueSetter<bool> reparenting (reparentingFlag, true);

    auto* n = network.get();

    // checkParentNetwork gives no result to act on, so the network is tested again before it is
    // used.
    if (n == nullptr)
        return;

    auto parent = parentValue;

    // The network's own object stands for its root.
    if (dynamic_cast<DspNetwork*> (parent.getObject()) == n)
        parent = juce::var (n->getRootNode());

    // Void, undefined, an empty text and a null object all mean no parent. Other values, the
    // number 0 among them, go to the lookup below.
    const auto isEmptyValue = parent.isVoid() || parent.isUndefined()
                              || (parent.isString() && parent.toString().isEmpty())
                              || (parent.isObject() && parent.getObject() == nullptr);

    if (isEmptyValue)
    {
        // Out of the container: the node stays in the network, detached.
        auto oldParent = data.getParent();

        if (oldParent.isValid())
            oldParent.removeChild (data, getUndoManager());

        return;
    }

    auto* target = dynamic_cast<NodeBase*> (n->get (parent).getObject());
    auto* container = dynamic_cast<NodeContainer*> (target);

    // A node that is no container, the node itself or a node inside it
    // cannot take the node: nothing changes (the tree would be refused
    // after it left its old parent).
    const auto targetTree = target != nullptr ? target->getValueTree() : juce::ValueTree();

    if (container == nullptr || targetTree == data || targetTree.isAChildOf (data))
    {
        const auto text = target != nullptr ? target->getId() : vantor::ValueTreeReader::toText (parent);
        reportWarning ("parent node " + text + " not found.");
        return;
    }

    // What the network saves it must read back: a tree nested deeper than
    // that is refused here, where a script builds it (the error is the
    // script's, at the call).
    auto nodesTree = container->getNodeTree();
    // Has to stay ahead of removeChild: if it throws, the node is still in its old container.
    checkNestingDepth (nodesTree, data, getId(), target->getId());

    auto oldParent = data.getParent();

    // A value tree can have one parent at a time, so it must leave the old list before it joins
    // the new one.
    if (oldParent.isValid())
        oldParent.removeChild (data, getUndoManager());

    // The index counts after the removal: moving A to index 1 within A, B, C gives B, A, C. An
    // index of -1 or beyond the end appends.
    nodesTree.addChild (data, index, getUndoManager());
}

// Lists a container before its content: for A holding B, followed by C, the recursive result is A,
// B, C and the other one A, C. A plain node gives an empty list, which also ends the recursion.
NodeBase::List NodeBase::getChildNodes (bool recursive) const
{
    List result;

    if (auto* c = dynamic_cast<const NodeContainer*> (this))
    {
        for (auto& child : c->getNodeList())
        {
            if (auto* node = child.get())
            {
                result.add (node);

                if (recursive)
                    result.addArray (node->getChildNodes (true));
            }
        }
    }

    return result;
}

//==============================================================================
void NodeBase::setDynamicBypassSourceText (const juce::String& text)
{
    // The text is copied before the lock is taken and swapped under it. The previous text ends up
    // in old and is let go after the lock is released, which keeps the locked part to a swap.
    juce::String old (text);

    {
        const vantor::BusySpinLock::ScopedLockType sl (bypassSourceLock);
        old.swapWith (bypassSourceText);
    }
}

// Without forceUpdate this returns the cached text under the lock. With it, the whole network tree
// is searched for the connection that drives this node's bypass, and the cache is refreshed.
juce::String NodeBase::getDynamicBypassSource (bool forceUpdate)
{
    if (! forceUpdate)
    {
        const vantor::BusySpinLock::ScopedLockType sl (bypassSourceLock);
        return bypassSourceText;
    }

    juce::String text;
    auto* n = network.get();
    const auto myId = getId();

    if (n != nullptr)
    {
        juce::ValueTree found;

        vantor::valuetree::forEach (n->getValueTree(), vantor::valuetree::IterationKind::ParentFirst,
                                    [&] (juce::ValueTree& t)
                                    {
                                        if (t.getType() == ids::Connection && t[ids::NodeId].toString() == myId
                                            && t[ids::ParameterId].toString() == ids::Bypassed.toString())
                                        {
                                            found = t;
                                            // Stops the walk, so the first matching connection in
                                            // parent-first order decides.
                                            return true;
                                        }

                                        return false;
                                    });

        if (found.isValid())
            text = getBypassSourceText (found);
    }

    // Stored even when nothing was found, so the text of a removed connection does not linger.
    setDynamicBypassSourceText (text);
    return text;
}

// Builds one of three forms from where the connection lies: "c1.Cut" for a parameter of c1,
// "sw1[2]" for the third switch output of sw1, and "env1" for a modulation output. connectToBypass
// takes these texts apart again, so both must change together.
juce::String NodeBase::getBypassSourceText (const juce::ValueTree& found)
{
    const auto sourceTree = vantor::valuetree::findParentWithType (found, ids::Node);
    auto text = sourceTree[ids::ID].toString();

    const auto macro = vantor::valuetree::findParentWithType (found, ids::Parameter);
    const auto switchTargets = vantor::valuetree::findParentWithType (found, ids::SwitchTargets);

    if (macro.isValid())
    {
        text << "." << macro[ids::ID].toString();
    }
    else if (switchTargets.isValid())
    {
        const auto output = vantor::valuetree::findParentWithType (found, ids::SwitchTarget);
        text << "[" << switchTargets.indexOf (output) << "]";
    }

    return text;
}

// Refreshes the cached texts of a network's nodes with a single walk of the tree, where calling
// getDynamicBypassSource (true) on each node would walk it once per node.
void NodeBase::updateDynamicBypassSources (DspNetwork& n)
{
    // The first connection met for a node id counts, as in the walk of
    // getDynamicBypassSource.
    juce::HashMap<juce::String, juce::String> texts;

    vantor::valuetree::forEach (n.getValueTree(), vantor::valuetree::IterationKind::ParentFirst,
                                [&] (juce::ValueTree& t)
                                {
                                    if (t.getType() == ids::Connection && t[ids::ParameterId].toString() == ids::Bypassed.toString())
                                    {
                                        const auto id = t[ids::NodeId].toString();

                                        if (! texts.contains (id))
                                            texts.set (id, getBypassSourceText (t));
                                    }

                                    return false;
                                });

    // A node that no connection names gets the map's default, an empty text, which clears an
    // outdated one.
    for (auto* node : n.getNodeList())
        if (node != nullptr && node->network.get() == &n)
            node->setDynamicBypassSourceText (texts[node->getId()]);
}

// Adds a bypass connection if the descriptor leads to a tree. Otherwise it removes the present
// one, which it finds through the source text.
void NodeBase::connectToBypass (const juce::var& descriptor)
{
    auto* n = network.get();

    if (n == nullptr)
        return;

    auto target = connection::getTargetTree (this, descriptor);

    if (target.isValid())
    {
        auto connectionsTree = target.getChildWithName (ids::Connections);

        if (connectionsTree.isValid())
        {
            // Filled before it is appended, so listeners see a complete connection and undo
            // removes it in one step.
            juce::ValueTree c (ids::Connection);
            c.setProperty (ids::NodeId, getId(), nullptr);
            c.setProperty (ids::ParameterId, ids::Bypassed.toString(), nullptr);
            connectionsTree.appendChild (c, getUndoManager());
        }

        return;
    }

    // Searched afresh, since the cached text may be older than the tree.
    const auto source = getDynamicBypassSource (true);
    juce::ValueTree connectionsTree;

    if (source.containsChar ('.'))
    {
        if (auto* sourceNode = n->getNodeForId (source.upToFirstOccurrenceOf (".", false, false)))
            if (auto* p = sourceNode->getParameterFromName (source.fromFirstOccurrenceOf (".", false, false)))
                connectionsTree = p->getTreeWithValue().getChildWithName (ids::Connections);
    }
    else if (source.containsChar ('['))
    {
        if (auto* sourceNode = n->getNodeForId (source.upToFirstOccurrenceOf ("[", false, false)))
        {
            // For "sw1[2]" the text after the bracket is "2]"; getIntValue reads the 2 and stops
            // at the bracket.
            const auto slot = source.fromFirstOccurrenceOf ("[", false, false).getIntValue();
            // A missing list or slot yields an invalid tree at that step and at the following
            // ones, and the loop below then has nothing to visit.
            connectionsTree = sourceNode->getValueTree().getChildWithName (ids::SwitchTargets).getChild (slot).getChildWithName (ids::Connections);
        }
    }
    else if (source.isNotEmpty())
    {
        // A modulation output drives the bypass.
        if (auto* sourceNode = n->getNodeForId (source))
            connectionsTree = sourceNode->getValueTree().getChildWithName (ids::ModulationTargets);
    }

    for (auto c : connectionsTree)
    {
        if (c[ids::NodeId].toString() == getId() && c[ids::ParameterId].toString() == ids::Bypassed.toString())
        {
            connectionsTree.removeChild (c, getUndoManager());
            // The loop must not go on over a list that has just lost a child.
            break;
        }
    }
}

// Points a data slot of the node at another index. The type picks the list by adding an s, so
// "Table" looks in "Tables". A missing list or slot gives false and changes nothing; the index is
// stored as given.
bool NodeBase::setComplexDataIndex (const juce::String& dataType, int slot, int index)
{
    auto slotTree = data.getChildWithName (ids::ComplexData).getChildWithName (juce::Identifier (dataType + "s")).getChild (slot);

    if (dataType.isEmpty() || ! slotTree.isValid())
        return false;

    slotTree.setProperty (ids::Index, index, getUndoManager());
    return true;
}

//==============================================================================
void NodeBase::checkParentNetwork() const
{
    auto* n = network.get();

    if (n == nullptr || n->getScriptProcessor() == nullptr)
        reportWarning ("Parent of DSP Network is deleted");
}

// The text goes to the console if the network and its main controller still exist, and to
// dropMisuseText if composesMisuseTexts allows it, independently of each other.
void NodeBase::reportWarning (const juce::String& text) const
{
    if (auto* n = network.get())
        if (auto* mc = n->getMainController())
            mc->writeToConsole (text, 0);

    if (composesMisuseTexts())
        dropMisuseText (text);
}

//==============================================================================
NodeBase::DynamicBypassParameter::DynamicBypassParameter (NodeBase* target)
    : node (target),
      savedBypassSource (target != nullptr ? target->getDynamicBypassSource (false) : juce::String())
{
}

NodeBase::DynamicBypassParameter::~DynamicBypassParameter()
{
    // Puts back the source text that was cached when this object was made, if the node still
    // exists.
    if (auto* n = node.get())
        n->setDynamicBypassSourceText (savedBypassSource);
}

void NodeBase::DynamicBypassParameter::call (double value)
{
    lastValue.store (value, std::memory_order_relaxed);

    // NaN fails both comparisons and bypasses.
    const auto enabled = value >= enabledRange.getStart() && value <= enabledRange.getEnd();
    bypassedState.store (! enabled, std::memory_order_relaxed);

    if (auto* n = node.get())
        n->setBypassed (! enabled);
}

//==============================================================================
void validateSpecs (const PrepareSpecs& expected, const PrepareSpecs& actual)
{
    // Specs that are still empty on either side have nothing to compare, so they pass. After that
    // the channels are compared first, then the sample rate, then the block size, and the first
    // difference is the one reported.
    if (expected.isEmpty() || actual.isEmpty())
        return;

    if (expected.numChannels != actual.numChannels)
        Error::throwError (3, actual.numChannels, expected.numChannels);

    // The whole numbers serve the error alone; the comparison below uses the exact rates.
    const auto expectedRate = vantor::ValueTreeReader::clampToInt (expected.sampleRate, INT_MIN, INT_MAX, 0);
    const auto actualRate = vantor::ValueTreeReader::clampToInt (actual.sampleRate, INT_MIN, INT_MAX, 0);

    if (expected.sampleRate != actual.sampleRate)
        Error::throwError (7, actualRate, expectedRate);

    if (expected.blockSize != actual.blockSize)
        Error::throwError (4, actual.blockSize, expected.blockSize);
}

double checkSampleRate (double sampleRate, const NodeBase* node)
{
    const auto* n = node != nullptr ? node->getRootNetwork() : nullptr;
    // Without a node or a network the rate to match is 0, so a real sample rate is refused.
    const auto networkRate = n != nullptr ? n->getCurrentSpecs().sampleRate : 0.0;

    if (sampleRate != networkRate)
        Error::throwError (7,
                           vantor::ValueTreeReader::clampToInt (sampleRate, INT_MIN, INT_MAX, 0),
                           vantor::ValueTreeReader::clampToInt (networkRate, INT_MIN, INT_MAX, 0));

    return networkRate;
}

void throwIfFrameProcessing (const PrepareSpecs& specs)
{
    // A block size of 1 stands for processing frame by frame.
    if (specs.blockSize == 1)
        Error::throwError (5);
}

// Makes room for blockSize times numChannels samples, for example 512 * 2 = 1024, and does not
// shrink the buffer otherwise. In frame mode it can give the memory back instead.
void ensureBufferSize (juce::Array<float>& buffer, const PrepareSpecs& specs, bool releaseInFrameMode)
{
    if (releaseInFrameMode && specs.blockSize == 1)
    {
        if (! buffer.isEmpty())
            buffer = juce::Array<float>();

        return;
    }

    // Negative values count as 0, so they ask for no samples.
    const auto needed = juce::jmax (0, specs.blockSize) * juce::jmax (0, specs.numChannels);

    // A buffer that is large enough keeps its size and its old content; a grown one starts with
    // zeros throughout, as nothing is copied over.
    if (buffer.size() < needed)
    {
        juce::Array<float> replacement;
        replacement.insertMultiple (0, 0.0f, needed);
        buffer.swapWith (replacement);
    }
}

} // namespace nodalis
