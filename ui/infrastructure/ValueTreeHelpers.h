#pragma once

// Value-tree listener helpers (namespace vantor::valuetree): small listener
// objects that watch one juce::ValueTree and turn its change callbacks into
// calls of one stored function, plus free functions that walk trees and
// convert them to and from JSON-like objects.
//
// Each listener is a member of the object that owns the callback; the owner
// calls setCallback once (or again to move it to another tree) and the
// listener unregisters itself when destroyed. Delivery modes:
// - Synchronous: inside the tree's own notification, on the changing thread;
// - Asynchronous: queued; the message thread delivers the queue;
// - Coalesced: one message on the message thread for a burst of changes.
// A delivery hands on the entries queued when it starts; entries queued
// meanwhile (also by the callbacks) are delivered by the next one.
//
// Threads: change callbacks arrive on whichever thread changes the tree;
// asynchronous and coalesced deliveries run on the message thread.
// setCallback and destruction on the message thread (or the thread that owns
// the tree).

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <functional>

namespace vantor::valuetree
{

enum class NotificationMode : int
{
    Unregistered = 0,
    Synchronous = 1,
    Asynchronous = 2,
    Coalesced = 3
};

enum class IterationKind : int
{
    ParentFirst = 0,            // the tree, then each child subtree, forwards
    ParentFirstBackwards = 1,   // the tree, then each child subtree, last to first
    ChildrenFirst = 2,          // each child subtree forwards, then the tree
    ChildrenFirstBackwards = 3, // each child subtree last to first, then the tree
    ChildrenOnly = 4,           // the direct children, forwards
    ChildrenOnlyBackwards = 5   // the direct children, last to first
};

bool isRecursive (IterationKind k) noexcept;
bool isBackwards (IterationKind k) noexcept;

class Base : public juce::ValueTree::Listener,
             public juce::AsyncUpdater
{
public:
    ~Base() override;

    NotificationMode getMode() const noexcept { return mode; }

protected:
    // Takes the queued entries out under the lock, for a delivery: entries
    // queued meanwhile (by the callbacks or by other threads) stay for the
    // next one.
    template <typename EntryType>
    juce::Array<EntryType> takeQueued (juce::Array<EntryType>& queue)
    {
        juce::Array<EntryType> taken;
        const juce::ScopedLock sl (lock);
        taken.swapWith (queue);
        return taken;
    }

    NotificationMode mode = NotificationMode::Unregistered;
    juce::CriticalSection lock;
};

class ChildListener : public Base
{
public:
    // f (child, wasAdded)
    using Callback = std::function<void (juce::ValueTree, bool)>;

    ChildListener() = default;
    ~ChildListener() override;

    // Moves to the tree and reports every existing child as added.
    void setCallback (juce::ValueTree tree, NotificationMode m, Callback f);

    // Reports every current child as added (see the modes).
    virtual void sendAddMessageForAllChildren();

    // Written by synchronous deliveries only.
    juce::ValueTree getLastParent() const { return lastParent; }
    int getLastRemovedIndex() const noexcept { return lastRemovedIndex; }

    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}

    void handleAsyncUpdate() override;

protected:
    void handleChildChange (juce::ValueTree& parent, juce::ValueTree& child, bool wasAdded, int index);

    struct Entry
    {
        juce::ValueTree tree;
        bool wasAdded;
    };

    juce::ValueTree watched;
    Callback callback;
    bool acceptDescendantEvents = false;
    juce::Array<Entry> pending;
    juce::ValueTree lastParent;
    int lastRemovedIndex = -1;
};

// Child events of every depth of the watched tree, filtered by child type
// (an empty type list passes nothing).
class RecursiveTypedChildListener : public ChildListener
{
public:
    RecursiveTypedChildListener();

    // Set before setCallback.
    void setTypesToWatch (const juce::Array<juce::Identifier>& types) { childTypes = types; }

    void sendAddMessageForAllChildren() override;

    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;

private:
    juce::Array<juce::Identifier> childTypes;
};

// Changes of the watched tree's own properties (not of descendants).
class PropertyListener : public Base
{
public:
    // f (property id, value)
    using Callback = std::function<void (juce::Identifier, juce::var)>;

    // The id a coalesced delivery reports.
    static const juce::Identifier& getCoalescedId();

    PropertyListener() = default;
    ~PropertyListener() override;

    // Moves to the tree, watching the ids (none: every property), and reports
    // the current values.
    void setCallback (juce::ValueTree tree, const juce::Array<juce::Identifier>& ids, NotificationMode m, Callback f);

    void sendMessageForAllProperties();

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id) override;
    void handleAsyncUpdate() override;

private:
    juce::ValueTree watched;
    Callback callback;
    juce::Array<juce::Identifier> watchedIds;
    juce::Array<juce::Identifier> pendingIds;

    // The last value let through, per property.
    juce::NamedValueSet lastValues;
};

// Changes of listed properties anywhere in the watched subtree. Synchronous
// or asynchronous (other modes ignore changes); an empty id list passes
// nothing.
class RecursivePropertyListener : public Base
{
public:
    // f (tree that changed, property id)
    using Callback = std::function<void (juce::ValueTree, juce::Identifier)>;

    RecursivePropertyListener() = default;
    ~RecursivePropertyListener() override;

    void setCallback (juce::ValueTree tree, const juce::Array<juce::Identifier>& ids, NotificationMode m, Callback f);

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id) override;
    void handleAsyncUpdate() override;

private:
    struct Entry
    {
        juce::ValueTree tree;
        juce::Identifier id;
    };

    juce::ValueTree watched;
    Callback callback;
    juce::Array<juce::Identifier> watchedIds;
    juce::Array<Entry> pending;
};

// Tells when the watched tree is removed from its parent (or, with
// checkAncestors, when it or one of its ancestors is removed from a parent
// that lies strictly below the root the listener registered on: a tree taken
// straight from that root is not reported). A tree without a parent yet is
// registered on the next message-thread cycle. The callback may delete the
// listener that calls it (the listener touches nothing of itself after the
// call).
//
// The listeners that watch ancestors share one JUCE listener per root (JUCE
// calls every listener of a tree and of its ancestors for every change below
// them: one per watched tree on the root made each change of a network cost
// as much as its node count); it hands child removals to them in the order
// they registered, and nothing else.
class RemoveListener : public Base
{
public:
    // f (the removed tree: the watched tree or its removed ancestor)
    using Callback = std::function<void (juce::ValueTree)>;

    RemoveListener() = default;
    ~RemoveListener() override;

    void setCallback (juce::ValueTree tree, NotificationMode m, bool checkAncestors, Callback f);

    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void handleAsyncUpdate() override;

    bool isRegistered() const noexcept { return registrationTree.isValid() && callback != nullptr; }

    class Hub;

private:
    void registerOn (const juce::ValueTree& tree, NotificationMode m, bool checkAncestors, Callback f);
    void unregister();

    juce::ValueTree watched;
    juce::ValueTree registrationTree;
    bool checkAncestorsFlag = false;
    Callback callback;

    // The root's hub while the listener watches ancestors, and its place
    // there.
    Hub* hub = nullptr;
    size_t hubSlot = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (RemoveListener)
};

// Tells when the watched tree moves into or out of a parent (its own parent
// or one of its ancestors' changes): synchronously at once, or in the other
// modes once on the message thread for a burst of changes. A listener
// without a callback reports nothing.
class ParentListener : public Base
{
public:
    using Callback = std::function<void()>;

    ParentListener() = default;
    ~ParentListener() override;

    void setCallback (juce::ValueTree tree, NotificationMode m, Callback f);

    void valueTreeParentChanged (juce::ValueTree& tree) override;
    void handleAsyncUpdate() override;

private:
    juce::ValueTree watched;
    Callback callback;
};

// Listens to a tree for its lifetime and does nothing: keeps a tree's
// listener list busy while a pass walks it.
class IterationProtector : public Base
{
public:
    explicit IterationProtector (juce::ValueTree tree);
    ~IterationProtector() override;

    void handleAsyncUpdate() override {}

private:
    juce::ValueTree protectedTree;
};

// Walks the tree in the given order; f returns true to stop the walk. True
// when the walk was stopped. A forwards pass must not add or remove children
// of the tree being walked; a backwards pass may remove the child it is given.
bool forEach (juce::ValueTree tree, IterationKind kind, const std::function<bool (juce::ValueTree&)>& f);

// Calls f for the tree and then each ancestor, nearest first, until f returns
// true (result true). An invalid tree gives false without a call.
bool forEachParent (juce::ValueTree tree, const std::function<bool (juce::ValueTree&)>& f);

// The nearest ancestor (never the tree itself) of that type, or an invalid tree.
juce::ValueTree findParentWithType (juce::ValueTree tree, const juce::Identifier& type);

// Properties become members; children become members named after their type,
// or, when all children share one type, a "Children" list with "ChildId".
juce::var toJSON (const juce::ValueTree& tree);

// The inverse of toJSON; with unwrap, the object's member named type is used.
juce::ValueTree fromJSON (const juce::var& object, const juce::Identifier& type, bool unwrap = false);

} // namespace vantor::valuetree
