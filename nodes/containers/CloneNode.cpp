/*
 * Runs a container of structurally equal child trees, the clones, of which the first N are active
 * and the rest bypassed. The parameter callbacks lead to setNumClones() and setSplitSignal(),
 * which update cloneData; work that must not wait on a processing thread is flagged in atomics and
 * finished by handlePendingSplitSignal(). Synchronous tree listeners copy an edit made in one
 * clone to the same position in the others, finding that position by child index. Those callbacks
 * write to the trees they watch, so flags stop them from answering their own changes. Listeners of
 * the active count are held weakly in clone_manager behind a spin lock.
 */
#include "nodes/containers/CloneNode.h"
#include "nodes/network/DspNetwork.h"
#include "nodes/network/NetworkIds.h"
#include "core/compression/ValueTreeReader.h"
#include "ui/dialogs/MessageWindows.h"

#include <algorithm>
#include <cmath>

namespace nodalis
{

namespace ids = PropertyIds;

//==============================================================================
namespace wrap
{

clone_manager::clone_manager() = default;

clone_manager::~clone_manager()
{
    {
        // Taking both locks makes destruction wait for a notification that is still walking the
        // list.
        const vantor::SpinReadWriteLock::ScopedWrite sl (lock);
        const vantor::BusySpinLock::ScopedLockType l (listenerLock);
        listeners.clear();
    }

    masterReference.clear();
}

// A null listener is ignored. Adding a listener twice keeps one entry, but the second call still
// reports the count to it.
void clone_manager::addListener (Listener* l)
{
    if (l == nullptr)
        return;

    juce::WeakReference<Listener> ref (l);

    {
        const vantor::BusySpinLock::ScopedLockType sl (listenerLock);

        if (std::find (listeners.begin(), listeners.end(), ref) == listeners.end())
            listeners.push_back (ref);
    }

    // Reports the current count right away, as setNumActiveClones() only tells listeners about
    // changes. The lock's scope has closed by now, so this callback doesn't hold it.
    l->numClonesChanged (getNumActiveClones());
}

void clone_manager::removeListener (Listener* l)
{
    const vantor::BusySpinLock::ScopedLockType sl (listenerLock);

    // Runs backwards because erasing shifts only the entries behind i, which were checked already.
    // Entries whose listener has died read as null, so they go only when l is null.
    for (auto i = listeners.size(); i-- > 0;)
        if (listeners[i].get() == l)
            listeners.erase (listeners.begin() + (std::ptrdiff_t) i);

    // Gives memory back once less than half is used: with capacity 32 and 10 entries, 20 < 32
    // shrinks the list. The reserve() afterwards keeps room for 8, so a short list doesn't
    // reallocate on the next few additions.
    if (listeners.capacity() > 8 && listeners.size() * 2 < listeners.capacity())
    {
        listeners.shrink_to_fit();
        listeners.reserve (8);
    }
}

// Counts stored entries, including weak references whose listener no longer exists.
int clone_manager::getNumListeners() const
{
    const vantor::BusySpinLock::ScopedLockType sl (listenerLock);
    return (int) listeners.size();
}

// Returns false when the new count is stored but the listeners were not told, because the lock was
// busy and mayWait is false. The caller then has to call tellListeners() again later; repeating
// this call with the same count returns true without telling them.
bool clone_manager::setNumActiveClones (int newCount, bool mayWait)
{
    if (numActiveClones.exchange (newCount, std::memory_order_acq_rel) == newCount)
        return true;

    return tellListeners (mayWait);
}

bool clone_manager::tellListeners (bool mayWait)
{
    if (mayWait)
        listenerLock.enter();
    else if (! listenerLock.tryEnter())
        return false;

    // Read once the lock is held, so a postponed notification sends the count valid now and not
    // the one that caused it.
    const auto count = getNumActiveClones();

    for (auto& l : listeners)
        if (auto* listener = l.get())
            listener->numClonesChanged (count);

    listenerLock.exit();
    return true;
}

} // namespace wrap

//==============================================================================
struct CloneNode::DeferredSplitSignal : public MessageThreadCall<CloneNode>
{
    explicit DeferredSplitSignal (CloneNode& n) : MessageThreadCall<CloneNode> (n, &CloneNode::handlePendingSplitSignal) {}

    std::atomic<bool> listenersPending { false };
};

namespace
{
// The stored or sent values limited to the parameters' ranges: "NumClones"
// 1 ... number of clones (no number: 1), "SplitSignal" 0 ... 2 (no number:
// 2, copy).
void forwardNumClones (void* obj, double value)
{
    auto* clone = static_cast<CloneNode*> (obj);
    // The trees can outnumber the nodes built so far. Taking the larger number lets a value of 4
    // through when four trees but no nodes exist yet; setNumClones() remembers it and
    // childListChanged() applies it later.
    const auto maxValue = (double) juce::jmax (1, clone->getNodeList().size(), clone->getNumCloneTrees());
    clone->setNumClones (std::isfinite (value) ? juce::jlimit (1.0, maxValue, value) : 1.0);
}

void forwardSplitSignal (void* obj, double value)
{
    static_cast<CloneNode*> (obj)->setSplitSignal (std::isfinite (value) ? juce::jlimit (0.0, 2.0, value) : 2.0);
}

const juce::Array<juce::Identifier>& parameterProperties()
{
    // Changes to these properties are mirrored to the matching trees of the other clones. The same
    // list serves the listener for the clones' whole parameter state, including Value.
    static const juce::Array<juce::Identifier> list { ids::MinValue, ids::MaxValue, ids::StepSize, ids::SkewFactor,
                                                      ids::Value, ids::Automated, ids::Bypassed };
    return list;
}

const juce::Array<juce::Identifier>& displayProperties()
{
    static const juce::Array<juce::Identifier> list { ids::NodeColour, ids::Folded, ids::ShowParameters, ids::IsVertical,
                                                      ids::Comment, juce::Identifier ("Frozen") };
    return list;
}

// A non-empty text of digits (at most nine: larger numbers are beyond any
// clone count anyway and read as such).
bool isNumberText (const juce::String& s)
{
    return s.isNotEmpty() && s.containsOnly ("0123456789");
}

// Expects digits only. Ten or more digits give 2^40 without being parsed, which avoids overflow
// and still lies above the limits that the callers apply before narrowing to int.
juce::int64 readCloneNumber (const juce::String& digits)
{
    return digits.length() > 9 ? (juce::int64) 1 << 40 : digits.getLargeIntValue();
}
} // namespace

//==============================================================================
CloneNode::EquivalentTreeList::EquivalentTreeList (const juce::ValueTree& cloneNodes, const juce::ValueTree& tree)
{
    const auto path = getIndexPath (cloneNodes, tree);

    if (path.isEmpty())
        return;

    for (int i = 0; i < cloneNodes.getNumChildren(); ++i)
    {
        if (i == path.getFirst())
            continue;

        // Step 0 of the path names the clone, which is already chosen here, so the walk starts at
        // step 1.
        auto t = followIndexPath (cloneNodes.getChild (i), path, 1);

        if (t.isValid() && t.getType() == tree.getType())
            trees.add (t);
    }
}

// Searches depth first, a node's own parameters before its children. Trees are compared by
// identity, so an equal copy of a parameter's tree finds nothing.
Parameter* CloneNode::EquivalentTreeList::getParameterForTree (NodeBase* node, const juce::ValueTree& parameterTree)
{
    if (node == nullptr)
        return nullptr;

    for (auto* p : *node)
        if (p->getTreeWithValue() == parameterTree)
            return p;

    for (auto* child : node->getChildNodes (false))
        if (auto* p = getParameterForTree (child, parameterTree))
            return p;

    return nullptr;
}

// Gives the child indices that lead from cloneNodes down to the tree. For the second child in the
// Nodes list of the third clone, with that list at index 0 of its parent, this is { 2, 0, 1 }. An
// empty result means that the tree is not below cloneNodes.
juce::Array<int> CloneNode::getIndexPath (const juce::ValueTree& cloneNodes, const juce::ValueTree& tree)
{
    juce::Array<int> path;

    for (auto t = tree; t.isValid(); t = t.getParent())
    {
        auto parent = t.getParent();

        if (! parent.isValid())
            return {};

        path.insert (0, parent.indexOf (t));

        if (parent == cloneNodes)
            return path;
    }

    return {};
}

juce::ValueTree CloneNode::followIndexPath (juce::ValueTree start, const juce::Array<int>& path, int firstStep)
{
    // Stops as soon as an index has no child, so a clone of a different shape gives an invalid
    // tree.
    for (int i = juce::jmax (0, firstStep); i < path.size() && start.isValid(); ++i)
        start = start.getChild (path.getUnchecked (i));

    return start;
}

// Compares only the factory paths and the nesting of nodes, recursively and in order. Differences
// in IDs, parameters or connections don't count, and a missing Nodes child equals an empty one.
bool CloneNode::treesMatch (const juce::ValueTree& a, const juce::ValueTree& b)
{
    if (a[ids::FactoryPath].toString() != b[ids::FactoryPath].toString())
        return false;

    const auto na = a.getChildWithName (ids::Nodes), nb = b.getChildWithName (ids::Nodes);
    const auto count = na.getNumChildren();

    if (count != nb.getNumChildren())
        return false;

    for (int i = 0; i < count; ++i)
        if (! treesMatch (na.getChild (i), nb.getChild (i)))
            return false;

    return true;
}

//==============================================================================
CloneNode::CloneNode (DspNetwork* network, juce::ValueTree d)
    : SerialNode (network, d),
      cloneData (DynamicCloneData { this }),
      deferred (new DeferredSplitSignal (*this))
{
    using vantor::valuetree::NotificationMode;

    if (! data.hasProperty (ids::ShowClones))
        data.setProperty (ids::ShowClones, true, getUndoManager());

    showClones.referTo (data, ids::ShowClones, nullptr, true);

    initListeners (false);
    // Has to precede initFixedParameters(): forwardNumClones() limits to this number, and a stored
    // count sent before it was set would be cut to the nodes existing at that time.
    numCloneTrees.store (getNodeTree().getNumChildren());
    initFixedParameters();

    auto nodes = getNodeTree();

    {
        // While this is set, the mirroring callbacks and nodesChanged() return at once, so content
        // that is already stored isn't treated as an edit during registration.
        const juce::ScopedValueSetter<bool> reg (registering, true);

        numClonesListener.setCallback (nodes, NotificationMode::Synchronous,
                                       [this] (juce::ValueTree, bool) { updateNumClonesRange(); });
        parameterPropertyListener.setCallback (nodes, parameterProperties(), NotificationMode::Synchronous,
                                               [this] (juce::ValueTree t, juce::Identifier id) { propertyChanged (t, id); });
        structureListener.setTypesToWatch ({ ids::Node });
        structureListener.setCallback (nodes, NotificationMode::Synchronous,
                                       [this] (juce::ValueTree child, bool added) { nodesChanged (child, added); });
        displayPropertyListener.setCallback (nodes, displayProperties(), NotificationMode::Synchronous,
                                             [this] (juce::ValueTree t, juce::Identifier id) { propertyChanged (t, id); });
        connectionListener.setTypesToWatch ({ ids::Connection, ids::ModulationTarget });
        connectionListener.setCallback (nodes, NotificationMode::Synchronous,
                                        [this] (juce::ValueTree child, bool added) { connectionsChanged (child, added); });
        displayedClonesListener.setCallback (data, { ids::DisplayedClones }, NotificationMode::Synchronous,
                                             [this] (juce::Identifier, juce::var) { updateDisplayedClones(); });
        dataPropertyListener.setCallback (nodes, { ids::Index, ids::EmbeddedData }, NotificationMode::Synchronous,
                                          [this] (juce::ValueTree t, juce::Identifier id) { propertyChanged (t, id); });
    }

    // Called directly so that range and displayed clones match the stored tree whatever the
    // registrations above reported.
    updateNumClonesRange();
    updateDisplayedClones();

    // An empty container gets one chain as its first clone. The listeners are in place by now, so
    // appending it runs the same updates as a later addition.
    if (nodes.getNumChildren() == 0 && network != nullptr)
    {
        if (auto* chain = dynamic_cast<NodeBase*> (network->create ("container.chain", getId() + "_child").getObject()))
        {
            auto* um = getUndoManager();
            auto tree = chain->getValueTree();
            tree.setProperty (ids::NodeColour, (juce::int64) cloneColour, um);
            nodes.appendChild (tree, um);
        }
    }
}

CloneNode::~CloneNode()
{
    detachOnMessageThread (deferred);
}

ParameterDataList CloneNode::createInternalParameterList()
{
    // The upper end of 16 is only a starting value; updateNumClonesRange() replaces it with the
    // number of clone trees.
    ParameterData numClones ("NumClones", { 1.0, 16.0, 1.0 });
    numClones.defaultValue = 1.0f;
    // The callback gets this pointer back as void*, and the forward functions cast it straight to
    // CloneNode.
    numClones.callback = { this, &forwardNumClones };

    ParameterData splitSignal ("SplitSignal", { 0.0, 2.0, 1.0 });
    splitSignal.setParameterValueNames ({ "Serial", "Parallel", "Copy" });
    splitSignal.defaultValue = 2.0f;
    splitSignal.callback = { this, &forwardSplitSignal };

    ParameterDataList list;
    list.add (numClones);
    list.add (splitSignal);
    return list;
}

Parameter* CloneNode::getFixedParameter (const juce::String& id) const
{
    return getParameterFromName (id);
}

//==============================================================================
bool CloneNode::isOnProcessingThread() const
{
    if (ScopedThreadMark::isCurrentThread (cloneData.getReaderMark()))
        return true;

    if (auto* network = getRootNetwork())
        return network->isRealtimeCaller();

    return false;
}

void CloneNode::childListChanged()
{
    // Applies the remembered value again, since nodes that have just appeared need a bypass state
    // and the active count is bounded by the node list.
    setNumClones (lastNumClones.load (std::memory_order_acquire));
}

void CloneNode::applyBypassStates (double value)
{
    const auto& clones = getNodeList();

    // Clone i runs while i is below the value: with 3.0, clones 0 to 2 are active and clone 3
    // onwards is bypassed.
    for (int i = 0; i < clones.size(); ++i)
        if (auto* clone = clones.getReference (i).get())
            clone->setBypassed (value <= (double) i);
}

void CloneNode::setNumClones (double value)
{
    // Stored before the node list is consulted and without limiting it to that list, so
    // childListChanged() and prepare() can apply the requested value once more nodes exist.
    lastNumClones.store (value, std::memory_order_release);
    applyBypassStates (value);

    const auto numClones = getNodeList().size();

    if (numClones == 0)
        return;

    // The limit comes before the cast to int, so a huge value can't overflow it. With 5 clones,
    // 3.0 gives 3 and 9.0 gives 5; a value that isn't a number fails the comparison and gives 1.
    const auto count = value >= 1.0 ? (int) juce::jmin ((double) numClones, std::floor (value)) : 1;

    if (! cloneData.setNumActiveClones (count, ! isOnProcessingThread()))
    {
        // The flag must be set before the trigger, or the handler could run without seeing it. The
        // count itself is already stored; only the notification is postponed.
        deferred->listenersPending.store (true, std::memory_order_release);
        deferred->trigger();
    }
}

void CloneNode::setSplitSignal (double value)
{
    // Fractions round down, so 1.7 selects mode 1, Parallel.
    const auto mode = std::isfinite (value) ? (int) juce::jlimit (0.0, 2.0, std::floor (value)) : 2;

    if (isOnProcessingThread())
    {
        // Changing the mode writes to the value tree, which is left to the deferred call. A later
        // request overwrites this one, so of several requests before the handler runs only the
        // last is applied.
        requestedMode.store (mode, std::memory_order_release);
        deferred->trigger();
        return;
    }

    applySplitMode (mode);
}

void CloneNode::applySplitMode (int newMode)
{
    // Mode 0, Serial, stores a vertical layout; modes 1 and 2 store a horizontal one.
    verticalProperty.storeValue (newMode < 1, getUndoManager());

    cloneData.setMode (newMode);
}

void CloneNode::handlePendingSplitSignal()
{
    // Takes the request and leaves -1, meaning none pending, in one atomic step. A request
    // arriving after this stays for the next run instead of being wiped.
    const auto mode = requestedMode.exchange (-1, std::memory_order_acq_rel);

    if (mode >= 0)
        applySplitMode (mode);

    // Waiting for the lock is allowed here, so the notification that setNumClones() couldn't
    // deliver now goes out with the current count.
    if (deferred != nullptr && deferred->listenersPending.exchange (false, std::memory_order_acq_rel))
        cloneData.tellListeners (true);
}

//==============================================================================
void CloneNode::prepare (PrepareSpecs specs)
{
    prepareNodes (specs);

    // A clone's first preparation applies its stored bypass state: the
    // count decides it again.
    applyBypassStates (lastNumClones.load (std::memory_order_acquire));

    cloneData.prepare (specs.sampleRate, specs.blockSize, specs.numChannels);
}

void CloneNode::process (ProcessData& data)
{
    const NodeProfiler profiler (this, data.numSamples);

    if (isBypassed())
    {
        // A bypassed container still runs its first clone, and only that one, whatever the split
        // mode. Without clones the data stays as it came in.
        const auto& clones = getNodeList();

        if (! clones.isEmpty())
            if (NodeBase::Ptr first { clones.getReference (0).get() })
                first->process (data);

        return;
    }

    cloneData.process (data);
}

void CloneNode::handleEvent (vantor::VantorEvent& e)
{
    // Only active clones get the event; reset() below is limited in the same way.
    cloneData.forEachActiveClone ([&e] (NodeBase& clone) { clone.handleEvent (e); });
}

void CloneNode::reset()
{
    cloneData.forEachActiveClone ([] (NodeBase& clone) { clone.reset(); });
}

//==============================================================================
void CloneNode::propertyChanged (const juce::ValueTree& tree, const juce::Identifier& id)
{
    if (registering)
        return;

    const auto nodes = getNodeTree();

    // "NumClones" drives the clone roots' bypass states.
    if (id == ids::Bypassed && tree.getParent() == nodes)
        return;

    // The writes below call back into this method synchronously, once for each tree that changes.
    // Blocking by identifier instead of with one flag ends that recursion but still mirrors a
    // different property that changes meanwhile.
    if (idsBeingMirrored.contains (id))
        return;

    idsBeingMirrored.add (id);

    const EquivalentTreeList equivalents (nodes, tree);
    auto* um = getUndoManager();
    const auto value = tree[id];

    for (auto t : equivalents.getTrees())
        t.setProperty (id, value, um);

    idsBeingMirrored.removeFirstMatchingValue (id);
}

void CloneNode::connectionsChanged (const juce::ValueTree& child, bool wasAdded)
{
    if (registering || mirroringConnections)
        return;

    // Taken from the listener because a removed child no longer has a parent to ask.
    const auto parent = connectionListener.getLastParent();

    if (! parent.hasType (ids::Connections) && ! parent.hasType (ids::ModulationTargets))
        return;

    const juce::ScopedValueSetter<bool> mirroring (mirroringConnections, true);
    const auto nodes = getNodeTree();
    const EquivalentTreeList equivalents (nodes, parent);
    auto* um = getUndoManager();

    if (! wasAdded)
    {
        // A removal is mirrored by position: the entry at the same index goes from the matching
        // lists, which therefore need to keep their entries in the same order. Shorter lists are
        // skipped.
        const auto index = connectionListener.getLastRemovedIndex();

        for (auto t : equivalents.getTrees())
            if (juce::isPositiveAndBelow (index, t.getNumChildren()))
                t.removeChild (index, um);

        return;
    }

    auto* network = getRootNetwork();
    auto* target = network != nullptr ? network->getNodeForId (child[ids::NodeId].toString()) : nullptr;

    // Only a connection to a node of this container has a counterpart.
    const auto targetPath = target != nullptr ? getIndexPath (nodes, target->getValueTree()) : juce::Array<int>();

    if (targetPath.isEmpty())
        return;

    for (auto t : equivalents.getTrees())
    {
        auto path = targetPath;
        // Swaps the clone index so that the copy points into its own clone. If the new target has
        // the path { 0, 0, 2 } and t belongs to clone 3, the counterpart is at { 3, 0, 2 }.
        path.set (0, getIndexPath (nodes, t).getFirst());
        const auto counterpart = followIndexPath (nodes, path, 0);

        if (! counterpart.hasType (ids::Node))
            continue;

        auto copy = child.createCopy();
        // The copy isn't part of the tree yet, so setting its target needs no undo step; appending
        // it is the step that gets recorded.
        copy.setProperty (ids::NodeId, counterpart[ids::ID], nullptr);
        t.appendChild (copy, um);
    }
}

void CloneNode::nodesChanged (const juce::ValueTree&, bool wasAdded)
{
    if (registering)
        return;

    const auto nodes = getNodeTree();
    const auto numClones = nodes.getNumChildren();
    numCloneTrees.store (numClones, std::memory_order_release);

    if (auto* network = getRootNetwork())
    {
        auto& errors = network->getErrorList();
        // Cleared first and then judged afresh, so the error disappears once the clones match
        // again. The clones are compared with the first one only.
        errors.removeError (this, 22);

        if (numClones > 0)
        {
            const auto first = nodes.getChild (0);

            if (! first[ids::FactoryPath].toString().startsWith ("container."))
                errors.addError (this, { 22, 0, 0 }, "clone root element must be a container");

            for (int i = 1; i < numClones; ++i)
                if (! treesMatch (first, nodes.getChild (i)))
                    errors.addError (this, { 22, 0, 0 }, "clone doesn't match");
        }
    }

    cloneChangeBroadcaster.sendMessage (juce::sendNotificationSync, this);

    // A clone came or went: a count that followed the clones keeps following.
    if (structureListener.getLastParent() == nodes)
    {
        if (auto* p = getFixedParameter ("NumClones"))
        {
            const auto value = p->getValue();

            // With 3 clones and a value of 3, adding a fourth sets 4; removing it again takes 4
            // back to 3. A value of 2 matches neither test and stays, as the user chose fewer than
            // the full number.
            if ((wasAdded && value == (double) (numClones - 1)) || (! wasAdded && value == (double) (numClones + 1)))
                p->setValueSync ((double) numClones);
        }
    }

    updateDisplayedClones();
}

void CloneNode::updateNumClonesRange()
{
    numCloneTrees.store (getNodeTree().getNumChildren(), std::memory_order_release);

    // The maximum never drops below 1, even with no clones, so the range stays valid with its
    // minimum of 1.
    if (auto* p = getFixedParameter ("NumClones"))
        p->getTreeWithValue().setProperty (ids::MaxValue, juce::jmax (1, getNodeTree().getNumChildren()), getUndoManager());
}

// Turns the stored text into a bit set, where bit 0 stands for clone 1. With 4 clones, "1-2; 4, 7"
// sets bits 0, 1 and 3, and the 7 is dropped. An empty text selects the first clone.
void CloneNode::updateDisplayedClones()
{
    auto text = data[ids::DisplayedClones].toString().replaceCharacter (';', ',');
    auto entries = juce::StringArray::fromTokens (text, ",", "");
    entries.trim();
    entries.removeEmptyStrings();

    displayedClones.clear();

    if (entries.isEmpty())
    {
        displayedClones.setBit (0);
        return;
    }

    // Clone numbers from 1; numbers beyond the clones are dropped, so a
    // stored range costs no more than the clones it can name.
    const auto numClones = (juce::int64) getNodeTree().getNumChildren();

    auto add = [&] (juce::int64 first, juce::int64 last)
    {
        first = juce::jmax ((juce::int64) 1, first);
        last = juce::jmin (numClones, last);

        // A reversed range such as 5-3, or one wholly beyond the clones, fails this test and adds
        // nothing.
        if (first <= last)
            displayedClones.setRange ((int) (first - 1), (int) (last - first + 1), true);
    };

    for (const auto& entry : entries)
    {
        // The search starts at index 1, so a leading minus sign isn't taken for the dash of a
        // range.
        const auto dash = entry.indexOfChar (1, '-');

        if (dash > 0)
        {
            const auto a = entry.substring (0, dash).trim(), b = entry.substring (dash + 1).trim();

            if (isNumberText (a) && isNumberText (b))
            {
                add (readCloneNumber (a), readCloneNumber (b));
                continue;
            }
        }

        const auto n = vantor::ValueTreeReader::leadingNumber (entry);

        if (n >= 1.0 && n <= (double) numClones)
            add ((juce::int64) n, (juce::int64) n);
    }
}

bool CloneNode::isShowingClone (int index) const
{
    if (showClones.get())
        return true;

    // A text whose entries were all dropped leaves no bit set; the first clone is then shown so
    // that the view isn't empty.
    if (displayedClones.isZero())
        return index == 0;

    return index >= 0 && displayedClones[index];
}

//==============================================================================
void CloneNode::setShowClones (bool shouldShow)
{
    data.setProperty (ids::ShowClones, shouldShow, getUndoManager());
}

// Returns the number of copies made. The answer counts the first clone, so "4" makes 3 copies,
// which are added to any clones already present. An answer without leading digits, or one of 0 or
// 1, makes none.
int CloneNode::duplicateFirstClone (NumberQuestion ask)
{
    const auto answer = ask ? ask() : vantor::askForUniqueName (getRootNetwork() != nullptr ? getRootNetwork()->getMainController() : nullptr,
                                                                "NumClones", "Enter the number of clones you want to create");
    const auto digits = answer.trimStart().initialSectionContainingOnly ("0123456789");
    const auto number = digits.isEmpty() ? 0 : (int) juce::jmin ((juce::int64) maxDuplicates, readCloneNumber (digits));
    const auto numCopies = juce::jlimit (1, maxDuplicates, number) - 1;

    auto* network = getRootNetwork();
    auto nodes = getNodeTree();

    if (network == nullptr || numCopies <= 0 || nodes.getNumChildren() == 0)
        return 0;

    // Taken only after the question has been answered, so processing isn't held up while the
    // dialog is open. It then covers the whole series of additions.
    const vantor::SpinReadWriteLock::ScopedWrite sl (network->getProcessLock());
    const auto first = nodes.getChild (0);
    auto* um = getUndoManager();

    for (int i = 0; i < numCopies; ++i)
    {
        juce::StringPairArray changes;
        auto copy = network->prepareTreeForPaste (first, changes, true);
        // The node is created before its tree is appended, because appending runs the structure
        // callbacks synchronously.
        network->createFromValueTree (network->isPolyphonic(), copy, true);
        nodes.appendChild (copy, um);
    }

    return numCopies;
}

// Removes from the end until only the first clone is left. The trees are removed without an undo
// manager, so this step isn't recorded for undo.
void CloneNode::removeAllButFirstClone()
{
    auto* network = getRootNetwork();
    auto nodes = getNodeTree();

    if (network == nullptr || nodes.getNumChildren() <= 1)
        return;

    juce::StringArray removedIds;

    {
        const vantor::SpinReadWriteLock::ScopedWrite sl (network->getProcessLock());

        while (nodes.getNumChildren() > 1)
        {
            auto clone = nodes.getChild (nodes.getNumChildren() - 1);

            // The IDs of the clone and the nodes nested in it are noted as text before the tree is
            // detached, as the deletion later works from IDs alone.
            vantor::valuetree::forEach (clone, vantor::valuetree::IterationKind::ParentFirst, [&] (juce::ValueTree& t)
            {
                if (t.hasType (ids::Node))
                    removedIds.add (t[ids::ID].toString());

                return false;
            });

            nodes.removeChild (clone, nullptr);
        }
    }

    // Deleted once the message thread gets to it (a graph may still show
    // them until then), each only when nothing uses it.
    juce::MessageManager::callAsync ([guard = network->getPostedCallGuard(), network, removedIds]
    {
        // The network is captured as a plain pointer and may be gone when this runs. The shared
        // guard outlives it; alive is checked under its lock, which stays held during the
        // deletions, before the pointer is used.
        const juce::ScopedLock sl (guard->lock);

        if (! guard->alive)
            return;

        for (const auto& id : removedIds)
            network->deleteIfUnused (id);
    });
}

} // namespace nodalis
