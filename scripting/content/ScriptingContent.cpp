/*
 * Holds the list of script components and the design tree that describes them, and moves values
 * between the components, stored states and the owning processor. While the init window is open a
 * script adds components one by one through addComponent(); a rebuild makes them from the design
 * tree instead and carries their values over by an export before and a restore after. A
 * component's place in the list is also its attribute number at the module, so the order of
 * creation matters and the slots are resized when the list grows. Look-ups by name or index take
 * componentLock, look-ups in the design take designLock with the index's own lock inside it, and
 * stateLock covers listeners, callbacks and texts.
 */
#include "scripting/content/ScriptingContent.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/modulation/MacroControlBroadcaster.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/controller/MainController.h"
#include "scripting/content/components/displays/ScriptAudioWaveform.h"
#include "scripting/content/components/controls/ScriptButton.h"
#include "scripting/content/components/controls/ScriptComboBox.h"
#include "scripting/content/components/displays/ScriptFloatingTile.h"
#include "scripting/content/components/ScriptMultipageDialog.h"
#include "scripting/content/components/controls/ScriptSliderPack.h"
#include "scripting/content/components/controls/ScriptTable.h"
#include "scripting/content/components/displays/ScriptImage.h"
#include "scripting/content/components/displays/ScriptPanel.h"
#include "scripting/content/components/displays/ScriptedViewport.h"
#include "scripting/content/components/displays/ScriptWebView.h"
#include "scripting/content/components/controls/ScriptLabel.h"
#include "scripting/content/components/controls/ScriptSlider.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "ui/infrastructure/DeviceTypeNames.h"

#include <cmath>

namespace vantor
{
namespace ScriptingApi
{

namespace
{

bool isMessageThread()
{
    // Asking must not create a message manager. Where none exists, the answer is false on
    // whichever thread asks.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

} // namespace

Content::Content (ProcessorWithScriptingContent* owner)
    : ScriptingObject (owner)
{
    // Components take weak references to the content while it is made.
    masterReference.getSharedPointer (this);

    // With a null owner the cast gives null too, and the fallback below supplies the tree.
    if (auto* jp = dynamic_cast<JavascriptProcessor*> (owner))
        designTree = jp->findDeviceProperties (getCurrentDeviceType());

    // An invalid ValueTree takes no children, so addComponent() could not store its nodes. An
    // empty root stands in.
    if (! designTree.isValid())
        designTree = juce::ValueTree ("ContentProperties");

    // Comes after the fallback, so that the index listens to the tree that is really kept.
    designNodeIndex.attach (designTree);

    auto* mc = owner != nullptr ? owner->getScriptMainController() : nullptr;

    // The dispatcher runs once the content is the front interface.
    updateDispatcher = std::make_unique<UpdateDispatcher> (mc);
    updateDispatcher->suspend (true);

    if (mc != nullptr)
        desktopRefresher = std::make_unique<DesktopStateCopy::Refresher> (mc->getGlobalUIUpdater());

    // The desktop as it is at the start, for scripts that ask on other
    // threads before the first tick.
    if (isMessageThread())
        DesktopStateCopy::refresh();

    registerScriptMethods();
}

Content::~Content()
{
    desktopRefresher.reset();
    designTreeWatcher.reset();
    // Works on the listed components, so it has to run before clearComponents() empties the list.
    releaseScriptReferences();
    clearComponents();

    {
        const juce::ScopedLock sl (stateLock);
        keyPressCallbacks.clear();
        suspendCallback.reset();
        valuePopupData = juce::var();
    }

    // The dispatcher is a message-thread timer: stopped here, it goes on the
    // message thread, after a tick that may run there now.
    updateDispatcher->suspend (true);

    // Off the message thread the posted call owns the dispatcher and deletes it there; release()
    // leaves the member null, so it is not deleted twice. In the other cases the member deletes it
    // with this object.
    if (! isMessageThread() && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        juce::MessageManager::callAsync ([d = updateDispatcher.release()] { delete d; });

    {
        const juce::ScopedWriteLock sl (designLock->lock);
        // An empty tree makes the index stop listening and drop its entries.
        designNodeIndex.attach ({});
        designTree = juce::ValueTree();
    }

    masterReference.clear();
    // A rebuildFrom() on another thread may have left a message queued for this object; it must
    // not arrive once the object is gone.
    rebuildBroadcaster.cancelPendingUpdate();
}

// The list that isComponentType() accepts and so the gate for making a component. A type added
// here also needs its own branch in makeComponentOfType(), otherwise it would come out as a plain
// ScriptComponent.
const juce::Array<juce::Identifier>& Content::getComponentTypeNames()
{
    static const juce::Array<juce::Identifier> names {
        "ScriptSlider", "ScriptButton", "ScriptLabel", "ScriptComboBox", "ScriptTable", "ScriptSliderPack",
        "ScriptImage", "ScriptPanel", "ScriptedViewport", "ScriptAudioWaveform", "ScriptWebView",
        "ScriptFloatingTile", "ScriptMultipageDialog"
    };

    return names;
}

bool Content::isComponentType (const juce::Identifier& type)
{
    return getComponentTypeNames().contains (type);
}

//==============================================================================
Content::ScriptComponent* Content::addComponent (const juce::Identifier& type, const juce::Identifier& componentName, int x, int y)
{
    // closeInitWindow() shuts this gate, so the list keeps its order and its attribute numbers
    // while the script's callbacks run.
    if (! componentCreationOpen.load())
    {
        if (composesMisuseTexts())
            dropMisuseText ("Tried to add a component after onInit()");

        return nullptr;
    }

    if (! isComponentType (type) || ! componentName.isValid())
        return nullptr;

    // A name stands for one component: a second call with the same name and type moves the one
    // that exists and returns it, without a new node or list entry. If the name belongs to another
    // type, say a ScriptButton is asked for and a ScriptSlider has the name, the caller gets null.
    if (auto* existing = getComponentWithName (componentName))
    {
        existing->setScriptObjectPropertyWithChangeMessage (ScriptComponent::x, x, false);
        existing->setScriptObjectPropertyWithChangeMessage (ScriptComponent::y, y, false);
        existing->recordScriptChangedProperty ("x");
        existing->recordScriptChangedProperty ("y");
        return existing->getObjectName() == type ? existing : nullptr;
    }

    // These are the four properties createComponentFromDesignNode() reads back, so a later rebuild
    // from this tree makes the component again. They are set before the node joins the tree, while
    // no other thread can see it.
    juce::ValueTree node ("Component");
    node.setProperty (literalIdentifier ("type"), type.toString(), nullptr);
    node.setProperty (literalIdentifier ("id"), componentName.toString(), nullptr);
    node.setProperty (literalIdentifier ("x"), x, nullptr);
    node.setProperty (literalIdentifier ("y"), y, nullptr);

    {
        const juce::ScopedWriteLock sl (designLock->lock);
        // The append calls the index's valueTreeChildAdded() at once, which takes the index's lock
        // inside designLock. Taking the two the other way round elsewhere could deadlock.
        designTree.appendChild (node, nullptr);
    }

    // Not null here: makeComponentOfType() tests type and name just as the check above did. The
    // Ptr keeps the component alive until the list has its own reference.
    ScriptComponent::Ptr c (createComponent (type, componentName, x, y));
    appendComponent (c.get());
    // After the append, because the number of slots is taken from the size of the list.
    resizeAttributeSlots();

    if (auto* owner = getScriptProcessor())
    {
        // Void or undefined means that nothing is stored under this name, and the component keeps
        // the value it was made with.
        const auto stored = owner->storedValueOf (componentName);

        // Through the control's range, also while onInit sets that range.
        if (! stored.isVoid() && ! stored.isUndefined())
            c->applyStoredValueForInit (stored);
    }

    return c.get();
}

// The lock covers the search alone. The pointer carries no reference, so a caller that keeps it
// across a clearComponents() must hold a Ptr of its own.
Content::ScriptComponent* Content::getComponentWithName (const juce::Identifier& componentName) const
{
    const SpinReadWriteLock::ScopedRead sl (componentLock);

    for (auto* c : components)
        if (c->getName() == componentName)
            return c;

    return nullptr;
}

// The index is the attribute number that restoreAllControlsFromPreset() hands to the module. An
// unknown name gives -1.
int Content::getComponentIndex (const juce::Identifier& componentName) const
{
    const SpinReadWriteLock::ScopedRead sl (componentLock);

    for (int i = 0; i < components.size(); ++i)
        if (components.getObjectPointerUnchecked (i)->getName() == componentName)
            return i;

    return -1;
}

juce::Identifier Content::getComponentName (int index) const
{
    // Stays a null Identifier when the callback does not run.
    juce::Identifier result;
    withComponent (index, [&result] (ScriptComponent& c) { result = c.getName(); });
    return result;
}

juce::ReferenceCountedArray<Content::ScriptComponent> Content::getComponentList() const
{
    // The copy allocates under the read side; only a writer (the compiling
    // thread) waits for it, never the audio thread, which reads too.
    const SpinReadWriteLock::ScopedRead sl (componentLock);
    return components;
}

Content::ScriptComponent* Content::getComponent (int index) const
{
    const SpinReadWriteLock::ScopedRead sl (componentLock);
    // The checked access: an index outside the list gives null.
    return components.getObjectPointer (index);
}

juce::ValueTree Content::findDesignNode (const juce::Identifier& componentName) const
{
    if (! componentName.isValid())
        return {};

    // Readers share this lock, yet a look-up may rebuild the index or erase an entry. That is why
    // find() takes the index's own mutex as well.
    const juce::ScopedReadLock sl (designLock->lock);
    return designNodeIndex.find (componentName.toString());
}

namespace
{
const juce::Identifier& idProperty()
{
    // Made once, because walk() and holds() ask for it at each node they look at.
    static const juce::Identifier id ("id");
    return id;
}
} // namespace

void Content::DesignNodeIndex::attach (const juce::ValueTree& newTree)
{
    const std::lock_guard<std::mutex> sl (lock);

    // Taken off before the assignment: a ValueTree that still has listeners keeps them when it is
    // given another tree and tells them it was redirected.
    if (tree.isValid())
        tree.removeListener (this);

    tree = newTree;
    nodes.clear();
    repeatsAnId = false;
    // The walk is put off to the first find(). Until then the listener methods that see the mark
    // return early, so filling a fresh tree costs no indexing node by node.
    stale.store (true);

    if (tree.isValid())
        tree.addListener (this);
}

// Calls visit for the given node and its descendants that have an id. The callers hold the index's
// lock and rely on the order in which nodes are met.
template <typename F>
void Content::DesignNodeIndex::walk (const juce::ValueTree& from, F&& visit)
{
    // Depth first without recursion: a node, then its children in order.
    juce::Array<juce::ValueTree> pending;

    if (from.isValid())
        pending.add (from);

    juce::int64 count = 0;

    while (! pending.isEmpty())
    {
        const auto t = pending.removeAndReturn (pending.size() - 1);
        ++count;

        if (const auto* v = t.getPropertyPointer (idProperty()))
            visit (v->toString(), t);

        // Pushed last to first, so that the first child is popped next. With children A (holding
        // A1) and B, the order is A, A1, B, the order in which the nodes stand in the design.
        for (int i = t.getNumChildren(); --i >= 0;)
            pending.add (t.getChild (i));
    }

    // Added once per walk, and nodes without an id count as well.
    walked.fetch_add (count);
}

// The caller holds the lock. Of several nodes with one id the first in design order keeps the
// entry, the same choice insert() makes through comesFirst().
void Content::DesignNodeIndex::rebuild()
{
    nodes.clear();
    repeatsAnId = false;

    walk (tree, [this] (const juce::String& id, const juce::ValueTree& t)
    {
        // The walk meets the first node of an id first.
        if (! nodes.emplace (id, t).second)
            repeatsAnId = true;
    });
}

// Tells whether an entry is still true. Entries may be outdated, because a node that changes its
// id leaves the entry of its former id behind.
bool Content::DesignNodeIndex::holds (const juce::String& id, const juce::ValueTree& node) const
{
    const auto* v = node.getPropertyPointer (idProperty());
    // The root is compared on its own, since isAChildOf() is false for the tree itself.
    return v != nullptr && v->toString() == id && (node == tree || node.isAChildOf (tree));
}

bool Content::DesignNodeIndex::comesFirst (const juce::ValueTree& a, const juce::ValueTree& b) const
{
    // Each node's line of ancestors from the root: below the last one they
    // share, the earlier child comes first, and an ancestor before its own
    // descendants.
    const auto lineOf = [] (juce::ValueTree t)
    {
        juce::Array<juce::ValueTree> line;

        for (; t.isValid(); t = t.getParent())
            line.insert (0, t);

        return line;
    };

    // For a = root/A/A2 and b = root/B the lines are [root, A, A2] and [root, B]. They share one
    // node, so i ends at 1 and the places of A and B below root decide: A stands earlier, and the
    // answer is true.
    const auto la = lineOf (a), lb = lineOf (b);
    int i = 0;

    while (i < la.size() && i < lb.size() && la.getReference (i) == lb.getReference (i))
        ++i;

    // The whole line of a is shared, so a is an ancestor of b or b itself.
    if (i == la.size())
        return true;

    // Either b is an ancestor of a, or the two have no root in common and there is no parent whose
    // order could decide.
    if (i == lb.size() || i == 0)
        return false;

    const auto& parent = la.getReference (i - 1);
    return parent.indexOf (la.getReference (i)) < parent.indexOf (lb.getReference (i));
}

// Enters a node that has joined the design or received an id. The caller holds the lock, and the
// index must not be stale, since the entries are compared with one another.
void Content::DesignNodeIndex::insert (const juce::String& id, const juce::ValueTree& node)
{
    const auto it = nodes.find (id);

    if (it == nodes.end())
    {
        nodes.emplace (id, node);
        return;
    }

    if (it->second == node)
        return;

    // An entry whose node no longer holds the id gives way; otherwise the
    // id now stands twice, and the earlier node is the one found.
    if (! holds (id, it->second))
    {
        it->second = node;
        return;
    }

    // Stays set until the next rebuild() or attach(). While it is set, removals, moves and id
    // changes mark the index stale instead of mending it.
    repeatsAnId = true;

    if (comesFirst (node, it->second))
        it->second = node;
}

juce::ValueTree Content::DesignNodeIndex::find (const juce::String& id)
{
    const std::lock_guard<std::mutex> sl (lock);

    // Read and cleared under the lock, so of several callers that arrive together one rebuilds and
    // the others find the result.
    if (stale.exchange (false))
        rebuild();

    const auto it = nodes.find (id);

    // Final without a walk: nodes that join or change their id are entered at once, so a missing
    // entry means that no node has the id.
    if (it == nodes.end())
        return {};

    if (holds (id, it->second))
        return it->second;

    // Its node lost the id or left the design. With every id on one node
    // at most, no other node holds it; otherwise a walk tells which does.
    if (! repeatsAnId)
    {
        // Example: a node goes from "knob1" to "knob2". The change enters "knob2" but leaves
        // "knob1" pointing at the same node. Asked for "knob1", holds() fails, the entry goes and
        // the result is an invalid tree.
        nodes.erase (it);
        return {};
    }

    rebuild();
    const auto again = nodes.find (id);
    return again != nodes.end() ? again->second : juce::ValueTree();
}

void Content::DesignNodeIndex::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child)
{
    const std::lock_guard<std::mutex> sl (lock);

    // The next find() walks the whole tree anyway and meets these nodes then.
    if (stale.load())
        return;

    // A child can bring a whole subtree, so the ids below it are entered too.
    walk (child, [this] (const juce::String& id, const juce::ValueTree& t) { insert (id, t); });
}

void Content::DesignNodeIndex::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree& child, int)
{
    const std::lock_guard<std::mutex> sl (lock);

    if (stale.load())
        return;

    // Which node of a repeated id comes first next needs a walk.
    if (repeatsAnId)
    {
        stale.store (true);
        return;
    }

    walk (child, [this] (const juce::String& id, const juce::ValueTree& t)
    {
        const auto it = nodes.find (id);

        // Erased only if it points at this very node; an entry that belongs to another node stays.
        if (it != nodes.end() && it->second == t)
            nodes.erase (it);
    });
}

void Content::DesignNodeIndex::valueTreeChildOrderChanged (juce::ValueTree&, int, int)
{
    const std::lock_guard<std::mutex> sl (lock);

    // Order matters only between nodes that share an id. With unique ids a move leaves the entries
    // right.
    if (repeatsAnId)
        stale.store (true);
}

void Content::DesignNodeIndex::valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property)
{
    if (property != idProperty())
        return;

    const std::lock_guard<std::mutex> sl (lock);

    if (stale.load())
        return;

    // The entry of the id it had is found out at its look-up; with a
    // repeated id another node may stand behind it.
    if (repeatsAnId)
    {
        stale.store (true);
        return;
    }

    // When the id was removed there is nothing to enter, and the old entry fails holds() at its
    // next look-up.
    if (const auto* v = node.getPropertyPointer (idProperty()))
        insert (v->toString(), node);
}

juce::ValueTree Content::copyDesignTree() const
{
    const juce::ScopedReadLock sl (designLock->lock);
    // A deep copy shares no nodes with the design, so the caller can read it after the lock is
    // released.
    return designTree.createCopy();
}

juce::Identifier Content::getDesignChildId (int index) const
{
    const juce::ScopedReadLock sl (designLock->lock);
    // Looks at the root's direct children only. An index out of range gives an invalid child,
    // whose property reads as an empty text.
    const auto id = designTree.getChild (index).getProperty (literalIdentifier ("id")).toString();
    // JUCE does not allow an Identifier made from an empty string, so that case returns the null
    // one.
    return id.isNotEmpty() ? juce::Identifier (id) : juce::Identifier();
}

int Content::countDesignNodes() const
{
    const juce::ScopedReadLock sl (designLock->lock);

    int count = 0;
    juce::Array<juce::ValueTree> pending;

    // Starts with the children: the root is not counted, while nodes at any depth below it are,
    // with or without an id.
    for (auto child : designTree)
        pending.add (child);

    while (! pending.isEmpty())
    {
        const auto t = pending.removeAndReturn (pending.size() - 1);
        ++count;

        for (auto child : t)
            pending.add (child);
    }

    return count;
}

void Content::appendComponent (ScriptComponent* c)
{
    // Room left: the component goes in without an allocation under the
    // write side, which readers on any thread wait for.
    if (components.size() < componentRoom)
    {
        const SpinReadWriteLock::ScopedWrite sl (componentLock);
        components.add (c);
        // Stored while the lock is held, so that the number changes together with the list.
        numComponents.store (components.size(), std::memory_order_release);
        return;
    }

    // The first component makes room for 16. The 17th finds 16 in the list and makes room for 2 *
    // (16 + 1) = 34, so growing stays rare and the short path above is the usual one.
    const auto room = juce::jmax (16, 2 * (components.size() + 1));
    juce::ReferenceCountedArray<ScriptComponent> newList;
    // The larger list is allocated and filled before the lock is taken; under it there is only a
    // swap.
    newList.ensureStorageAllocated (room);
    newList.addArray (components);
    newList.add (c);

    {
        const SpinReadWriteLock::ScopedWrite sl (componentLock);
        components.swapWith (newList);
        componentRoom = room;
        numComponents.store (components.size(), std::memory_order_release);
    }

    // The old list goes here, after the lock.
}

// The components are released when the local list ends, after the lock. Destroying them under the
// write side would keep readers on other threads waiting.
void Content::clearComponents()
{
    juce::ReferenceCountedArray<ScriptComponent> old;

    {
        const SpinReadWriteLock::ScopedWrite sl (componentLock);
        components.swapWith (old);
        // The list swapped in has no storage, so the next append must take the path that
        // allocates.
        componentRoom = 0;
        numComponents.store (0, std::memory_order_release);
    }
}

void Content::resizeAttributeSlots()
{
    // Without an owning module there are no slots to resize. The number is capped at 65535, the
    // largest a uint16_t holds.
    if (auto* p = getOwnerAsProcessor())
        p->updateParameterSlots (juce::jmin (components.size(), (int) std::numeric_limits<uint16_t>::max()));
}

//==============================================================================
void Content::openInitWindow()
{
    // Makes releaseScriptReferences() work again for the script that starts now.
    scriptReferencesReleasedForGood.store (false);
    initialising.store (true);
    componentCreationOpen.store (true);
    oversizeReported.store (false);
    // No watcher while the script adds its nodes to the design tree; closeInitWindow() makes a new
    // one.
    designTreeWatcher.reset();

    juce::Array<KeyPressCallback> oldCallbacks;

    {
        const juce::ScopedLock sl (stateLock);
        guides.clearQuick();
        keyPressCallbacks.swapWith (oldCallbacks);
    }

    // The old script's functions go after the lock.
}

void Content::closeInitWindow()
{
    // The restore after onInit gives the stored values from here on.
    for (auto* c : getComponentList())
        c->endStoredValueForInit();

    componentCreationOpen.store (false);
    // Set after creation is shut. ScriptComponent::changed() skips its callback for as long as
    // hasInitWindowClosed() says no.
    initWindowClosed.store (true);
    designTreeWatcher = std::make_unique<ValueTreeUpdateWatcher> (designTree, this);
    initialising.store (false);
}

void Content::releaseScriptReferencesForGood()
{
    releaseScriptReferences();
    // Set last: before the call it would make releaseScriptReferences() return without releasing
    // anything. Later calls then leave the components alone until openInitWindow() clears it.
    scriptReferencesReleasedForGood.store (true);
}

void Content::releaseScriptReferences()
{
    // Comes before the early return, so that the window counts as not closed even when the
    // references are already gone.
    initWindowClosed.store (false);

    if (scriptReferencesReleasedForGood.load())
        return;

    for (auto* c : components)
    {
        // A panel holds more script functions than the control callback, together with work that
        // may still call them.
        if (auto* panel = dynamic_cast<ScriptPanel*> (c))
        {
            panel->clearDataObject();
            panel->cancelPendingWork();
            panel->setPaintRoutine ({});
            panel->setTimerCallback ({});
            panel->setMouseCallback ({});
            panel->setLoadingCallback ({});
        }

        // Cancels a control callback that is still queued and drops the local look and feel,
        // before the callback itself is taken away.
        c->prepareForRecompile();
        // A void value is the accepted way to clear the callback and gives no misuse text.
        c->setControlCallback (juce::var());
        c->clearScriptChangedProperties();
    }
}

juce::Result Content::replaceDesignTree (const juce::ValueTree& newTree, bool rebuild)
{
    // The values of the list that goes: the rebuilt components take them.
    const auto values = exportAsValueTree();

    {
        const juce::ScopedWriteLock sl (designLock->lock);
        // An invalid tree counts as an empty design, so designTree stays valid for later appends.
        designTree = newTree.isValid() ? newTree : juce::ValueTree ("ContentProperties");
        // The former watcher belongs to the tree that goes, so a new one is made for the new tree.
        designTreeWatcher = std::make_unique<ValueTreeUpdateWatcher> (designTree, this);
        designNodeIndex.attach (designTree);
    }

    releaseScriptReferences();
    clearComponents();

    // Without a rebuild the list stays empty and the exported values are dropped.
    if (rebuild)
        rebuildFrom (values);

    return juce::Result::ok();
}

void Content::rebuildComponentsFromDesign()
{
    // The export is taken as the argument, before rebuildFrom() clears the list it reads.
    rebuildFrom (exportAsValueTree());
}

void Content::rebuildFrom (const juce::ValueTree& values)
{
    // A rebuild asked for while one is running, for instance by a rebuild listener told below, is
    // ignored instead of clearing the list in the middle of the work.
    if (rebuilding)
        return;

    rebuilding = true;

    releaseScriptReferences();
    clearComponents();
    createComponentsFromDesign (designTree);
    // Before the listeners are told, so that they find the new components with their values. A
    // component that takes part in presets and has no entry goes to its default.
    restoreFromValueTree (values);

    if (isMessageThread())
        notifyRebuildListeners();
    else
        rebuildBroadcaster.triggerAsyncUpdate();

    resizeAttributeSlots();
    rebuilding = false;
}

Content::ScriptComponent* Content::createComponentFromDesignNode (const juce::ValueTree& node)
{
    const auto typeText = node.getProperty (literalIdentifier ("type")).toString();
    const auto idText = node.getProperty (literalIdentifier ("id")).toString();

    // Tested before the Identifiers are made, which must not be empty. A null result makes
    // createComponentsFromDesign() skip the node with everything below it.
    if (typeText.isEmpty() || idText.isEmpty())
        return nullptr;

    const juce::Identifier type (typeText);

    if (! isComponentType (type))
        return nullptr;

    const auto x = ValueTreeReader::toInt (node.getProperty (literalIdentifier ("x")), 0);
    const auto y = ValueTreeReader::toInt (node.getProperty (literalIdentifier ("y")), 0);

    return createComponent (type, juce::Identifier (idText), x, y);
}

Content::ScriptComponent* Content::createComponent (const juce::Identifier& type, const juce::Identifier& componentName, int x, int y)
{
    auto* c = makeComponentOfType (type, componentName, x, y);

    // Components of one type share what their constructions registered.
    if (c != nullptr)
        c->finishPropertyLayout();

    return c;
}

// Gives a new object that no list or Ptr holds yet, so the result has to go into a Ptr before
// anything else takes and drops a reference.
Content::ScriptComponent* Content::makeComponentOfType (const juce::Identifier& type, const juce::Identifier& componentName, int x, int y)
{
    if (! isComponentType (type) || ! componentName.isValid())
        return nullptr;

    auto* owner = getScriptProcessor();

    if (type == literalIdentifier ("ScriptSlider"))
        return new ScriptSlider (owner, this, componentName, x, y);

    if (type == literalIdentifier ("ScriptButton"))
        return new ScriptButton (owner, this, componentName, x, y);

    if (type == literalIdentifier ("ScriptLabel"))
        return new ScriptLabel (owner, this, componentName, x, y);

    if (type == literalIdentifier ("ScriptComboBox"))
        return new ScriptComboBox (owner, this, componentName, x, y);

    if (type == literalIdentifier ("ScriptImage"))
        return new ScriptImage (owner, this, componentName, x, y);

    if (type == literalIdentifier ("ScriptedViewport"))
        return new ScriptedViewport (owner, this, componentName, x, y);

    if (type == literalIdentifier ("ScriptPanel"))
        return new ScriptPanel (owner, this, componentName, x, y);

    if (type == literalIdentifier ("ScriptTable"))
        return new ScriptTable (owner, this, componentName, x, y);

    if (type == literalIdentifier ("ScriptSliderPack"))
        return new ScriptSliderPack (owner, this, componentName, x, y);

    if (type == literalIdentifier ("ScriptAudioWaveform"))
        return new ScriptAudioWaveform (owner, this, componentName, x, y);

    if (type == literalIdentifier ("ScriptWebView"))
        return new ScriptWebView (owner, this, componentName, x, y);
    if (type == literalIdentifier ("ScriptFloatingTile"))
        return new ScriptFloatingTile (owner, this, componentName, x, y);

    if (type == literalIdentifier ("ScriptMultipageDialog"))
        return new ScriptMultipageDialog (owner, this, componentName, x, y);

    return new ScriptComponent (owner, this, componentName, type, x, y);
}

void Content::createComponentsFromDesign (const juce::ValueTree& root)
{
    // Parents before children, without recursion (stored trees may nest
    // deep): a stack of nodes still to visit, children pushed in reverse.
    juce::Array<juce::ValueTree> pending { root };

    while (! pending.isEmpty())
    {
        const auto node = pending.removeAndReturn (pending.size() - 1);

        // A node of another type, such as the root, makes no component, but its children are still
        // visited.
        if (node.hasType (literalIdentifier ("Component")))
        {
            ScriptComponent::Ptr c (createComponentFromDesignNode (node));

            // An unknown type: the node and everything below it are skipped.
            if (c == nullptr)
                continue;

            juce::DynamicObject::Ptr properties (new juce::DynamicObject());
            const auto parent = node.getParent();
            // A component directly below the root gets a void parent. Set before the node's own
            // properties, so a "parentComponent" stored in the node replaces it.
            properties->setProperty (literalIdentifier ("parentComponent"), parent.hasType (literalIdentifier ("Component")) ? parent.getProperty (literalIdentifier ("id")) : juce::var());

            for (int i = 0; i < node.getNumProperties(); ++i)
            {
                const auto id = node.getPropertyName (i);
                properties->setProperty (id, node.getProperty (id));
            }

            // In the list before its properties are applied. Its parent is already there, so a
            // look-up of either by name succeeds.
            appendComponent (c.get());
            // Values that come from the design must not be recorded as changes made by the script.
            c->setRecordScriptChanges (false);
            c->applyPropertiesFromObject (juce::var (properties.get()));
            c->setRecordScriptChanges (true);
        }

        for (int i = node.getNumChildren(); --i >= 0;)
            pending.add (node.getChild (i));
    }
}

//==============================================================================
juce::ValueTree Content::exportAsValueTree() const
{
    juce::ValueTree v ("Content");

    // A copy: a state is saved on other threads than the compiling one.
    for (auto* c : getComponentList())
        if ((bool) c->getPropertyByName ("saveInPreset"))
            v.appendChild (c->exportAsValueTree(), nullptr);

    return v;
}

void Content::restoreFromValueTree (const juce::ValueTree& v)
{
    // A copy: a state is restored on other threads than the compiling one.
    for (auto* c : getComponentList())
    {
        if (! (bool) c->getPropertyByName ("saveInPreset"))
            continue;

        // Matched by name and not by place, so a state still fits after components were added or
        // moved.
        const auto child = v.getChildWithProperty (literalIdentifier ("id"), c->getName().toString());

        if (child.isValid())
        {
            const auto type = child.getProperty (literalIdentifier ("type"));

            // An entry without a type text is passed over, and the component keeps its present
            // value.
            if (type.isString() && type.toString().isNotEmpty())
                c->restoreFromValueTree (child);
        }
        else
        {
            c->resetValueToDefault();
        }
    }
}

void Content::restoreAllControlsFromPreset (const juce::ValueTree& v)
{
    // The values the controls made in onInit started with give way to these.
    for (auto* c : getComponentList())
        c->endStoredValueForInit();

    // First all values are set, then the loop below runs the control paths one by one. A callback
    // that reads another control thus finds its restored value and not the one from before.
    restoreFromValueTree (v);

    const auto macroNames = components.isEmpty() ? juce::StringArray()
                                                 : components.getFirst()->getPropertyOptions ("macroControl");

    auto* owner = getScriptProcessor();
    auto* module = getOwnerAsProcessor();
    auto* mc = owner != nullptr ? owner->getScriptMainController() : nullptr;

    // A copy: a control path may not change the list, but it runs script
    // code.
    const auto list = components;

    for (int i = 0; i < list.size(); ++i)
    {
        // The index i serves as the attribute number below, so the copy must have the order of the
        // list.
        auto* c = list.getObjectPointerUnchecked (i);

        if (! (bool) c->getPropertyByName ("saveInPreset"))
            continue;

        const auto child = v.getChildWithProperty (literalIdentifier ("id"), c->getName().toString());
        const auto isLabel = c->getObjectName() == literalIdentifier ("ScriptLabel");
        juce::var value;

        if (child.isValid())
        {
            value = c->getRestoredValue (child.getProperty (literalIdentifier ("value")));
        }
        else
        {
            c->resetValueToDefault();
            value = c->getValue();
        }

        // Texts, objects and arrays do not fit the float of an attribute, so they go straight to
        // the control callback.
        if (isLabel || value.isObject() || value.isArray())
        {
            // A label that drives a module attribute drives it within the
            // attribute's range (a text that is no number as 0, as at any
            // change of the label).
            if (isLabel && ! value.isObject() && ! value.isArray())
                if (const auto range = c->getConnectedRange())
                    value = range->clipValue (ValueTreeReader::toDouble (value, 0.0));

            if (owner != nullptr)
                owner->handleControlChange (c, value);
        }
        else if (module != nullptr)
        {
            // Numbers take the way of any attribute change of the module.
            module->setAttribute (i, (float) ValueTreeReader::toDouble (value, 0.0), dispatch::sendNotificationAsync);
        }
        else if (owner != nullptr)
        {
            // An owner that is no module has no attributes, so the number is written through the
            // owner itself.
            owner->writeControlValue (i, value);
        }

        // The macro the component's "macroControl" names follows its value.
        const auto position = macroNames.indexOf (c->getPropertyByName ("macroControl").toString());

        // The first option stands for no macro, and -1 is a text that is not among the options.
        // Position 3 therefore means the macro with index 2.
        if (position >= 1 && mc != nullptr)
        {
            if (auto* chain = mc->getMacroChain())
            {
                if (auto* macro = chain->getMacroControlData (position - 1))
                {
                    // Within float's range: a script may set any number.
                    const auto lo = ValueTreeReader::toFloat (c->getPropertyByName ("min"), 0.0f);
                    const auto hi = ValueTreeReader::toFloat (c->getPropertyByName ("max"), 1.0f);
                    // Read after the control path has run, so a value the script set in its
                    // callback is the one the macro follows.
                    const auto current = ValueTreeReader::clampToFloat (c->getValueAsDouble(), 0.0f);
                    // With min 0, max 10 and a value of 2.5, n is 0.25 and the macro gets 31.75.
                    // Equal limits give 0 instead of a division by zero.
                    const auto n = hi != lo ? juce::jlimit (0.0f, 1.0f, (current - lo) / (hi - lo)) : 0.0f;
                    // With limits near both ends of float's range hi - lo becomes infinite and the
                    // quotient may be no number; the macro then gets 0.
                    macro->setValue (127.0f * (std::isfinite (n) ? n : 0.0f));
                }
            }
        }
    }
}

// "JSON[1,2]" is parsed without its four-letter prefix, for a label too. The text "0.5" stays a
// text for a label and becomes the number 0.5 for other components. What cannot be read as a
// number becomes 0.
juce::var Content::convertStoredValue (const juce::var& stored, bool isLabel)
{
    if (stored.isString())
    {
        const auto text = stored.toString();

        if (text.startsWith ("JSON"))
            return ValueTreeReader::readJson (text.substring (4));

        if (isLabel)
            return text;
    }

    return ScriptComponent::toNormalFloat (ValueTreeReader::toDouble (stored, 0.0));
}

//==============================================================================
void Content::addRebuildListener (RebuildListener* l)
{
    const juce::ScopedLock sl (stateLock);

    // The list keeps weak references, so it does not own a listener, and adding one twice still
    // means one call.
    if (l != nullptr)
        rebuildListeners.addIfNotAlreadyThere (l);
}

void Content::removeRebuildListener (RebuildListener* l)
{
    const juce::ScopedLock sl (stateLock);
    rebuildListeners.removeAllInstancesOf (l);
}

void Content::notifyRebuildListeners()
{
    juce::Array<juce::WeakReference<RebuildListener>> listeners;

    {
        const juce::ScopedLock sl (stateLock);
        // Entries of listeners that were deleted without being removed are cleared out here.
        rebuildListeners.removeIf ([] (const juce::WeakReference<RebuildListener>& l) { return l.get() == nullptr; });
        listeners = rebuildListeners;
    }

    // Outside the lock (listeners come and go on this thread, and one may
    // change the list while it is told): a listener that went meanwhile
    // reads null.
    for (const auto& ref : listeners)
        if (auto* l = ref.get())
            l->componentsRebuilt();
}

juce::String Content::getContentName() const
{
    // The text is copied under the lock, since another thread may be replacing it.
    const juce::ScopedLock sl (stateLock);
    return name;
}

juce::String Content::getContentTooltip() const
{
    const juce::ScopedLock sl (stateLock);
    return tooltip;
}

} // namespace ScriptingApi
} // namespace vantor
