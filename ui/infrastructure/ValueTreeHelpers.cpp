#include "ui/infrastructure/ValueTreeHelpers.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

namespace vantor::valuetree
{

bool isRecursive (IterationKind k) noexcept
{
    return k != IterationKind::ChildrenOnly && k != IterationKind::ChildrenOnlyBackwards;
}

bool isBackwards (IterationKind k) noexcept
{
    return k == IterationKind::ParentFirstBackwards || k == IterationKind::ChildrenFirstBackwards
           || k == IterationKind::ChildrenOnlyBackwards;
}

Base::~Base()
{
    cancelPendingUpdate();
}

//==============================================================================
ChildListener::~ChildListener()
{
    cancelPendingUpdate();
    watched.removeListener (this);
}

void ChildListener::setCallback (juce::ValueTree tree, NotificationMode m, Callback f)
{
    watched.removeListener (this);
    mode = m;
    watched = tree;
    watched.addListener (this);
    callback = std::move (f);

    sendAddMessageForAllChildren();
}

void ChildListener::sendAddMessageForAllChildren()
{
    if (! callback || ! watched.isValid())
        return;

    switch (mode)
    {
        case NotificationMode::Synchronous:
        {
            const IterationProtector protector (watched);

            for (auto c : watched)
                callback (c, true);

            break;
        }

        case NotificationMode::Asynchronous:
        {
            {
                const juce::ScopedLock sl (lock);
                pending.clearQuick();

                for (auto c : watched)
                    pending.add ({ c, true });
            }

            triggerAsyncUpdate();
            break;
        }

        case NotificationMode::Coalesced:
        {
            {
                const juce::ScopedLock sl (lock);
                pending.clearQuick();
                pending.add ({ watched, true });
            }

            triggerAsyncUpdate();
            break;
        }

        case NotificationMode::Unregistered:
            break;
    }
}

void ChildListener::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    handleChildChange (parent, child, true, -1);
}

void ChildListener::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index)
{
    handleChildChange (parent, child, false, index);
}

void ChildListener::handleChildChange (juce::ValueTree& parent, juce::ValueTree& child, bool wasAdded, int index)
{
    if (! callback)
        return;

    if (parent != watched && ! acceptDescendantEvents)
        return;

    switch (mode)
    {
        case NotificationMode::Synchronous:
            if (! wasAdded)
                lastRemovedIndex = index;

            lastParent = parent;
            callback (child, wasAdded);
            break;

        case NotificationMode::Asynchronous:
        {
            const juce::ScopedLock sl (lock);
            pending.add ({ child, wasAdded });
            triggerAsyncUpdate();
            break;
        }

        case NotificationMode::Coalesced:
        {
            const juce::ScopedLock sl (lock);

            if (wasAdded)
            {
                // One refresh entry reports every current child; an addition
                // alone triggers the delivery too.
                bool hasRefresh = false;

                for (auto& e : pending)
                    hasRefresh = hasRefresh || e.tree == watched;

                if (! hasRefresh)
                    pending.add ({ watched, true });
            }
            else
            {
                pending.add ({ child, false });
            }

            triggerAsyncUpdate();
            break;
        }

        case NotificationMode::Unregistered:
            break;
    }
}

void ChildListener::handleAsyncUpdate()
{
    const auto entries = takeQueued (pending);

    if (! callback)
        return;

    for (auto& e : entries)
    {
        if (e.tree == watched)
        {
            for (auto c : watched)
                callback (c, e.wasAdded);
        }
        else
        {
            callback (e.tree, e.wasAdded);
        }
    }
}

//==============================================================================
RecursiveTypedChildListener::RecursiveTypedChildListener()
{
    acceptDescendantEvents = true;
}

void RecursiveTypedChildListener::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (childTypes.contains (child.getType()))
        handleChildChange (parent, child, true, -1);
}

void RecursiveTypedChildListener::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index)
{
    if (childTypes.contains (child.getType()))
        handleChildChange (parent, child, false, index);
}

void RecursiveTypedChildListener::sendAddMessageForAllChildren()
{
    if (mode != NotificationMode::Synchronous)
    {
        ChildListener::sendAddMessageForAllChildren();
        return;
    }

    if (! callback || ! watched.isValid())
        return;

    const IterationProtector protector (watched);

    forEach (watched, IterationKind::ParentFirst, [this] (juce::ValueTree& v)
    {
        lastRemovedIndex = -1;
        lastParent = v.getParent();

        if (childTypes.contains (v.getType()))
            callback (v, true);

        return false;
    });
}

//==============================================================================
const juce::Identifier& PropertyListener::getCoalescedId()
{
    static const juce::Identifier id ("Coallescated");
    return id;
}

PropertyListener::~PropertyListener()
{
    cancelPendingUpdate();
    watched.removeListener (this);
}

void PropertyListener::setCallback (juce::ValueTree tree, const juce::Array<juce::Identifier>& ids, NotificationMode m, Callback f)
{
    watched.removeListener (this);
    watched = tree;
    watched.addListener (this);
    watchedIds = ids;
    callback = std::move (f);
    mode = m;

    {
        const juce::ScopedLock sl (lock);
        lastValues.clear();
    }

    sendMessageForAllProperties();
}

void PropertyListener::sendMessageForAllProperties()
{
    if (! callback)
        return;

    switch (mode)
    {
        case NotificationMode::Synchronous:
            if (! watchedIds.isEmpty())
            {
                for (auto& id : watchedIds)
                    callback (id, watched.getProperty (id));
            }
            else
            {
                for (int i = 0; i < watched.getNumProperties(); ++i)
                {
                    const auto name = watched.getPropertyName (i);
                    callback (name, watched.getProperty (name));
                }
            }
            break;

        case NotificationMode::Asynchronous:
        {
            {
                const juce::ScopedLock sl (lock);
                pendingIds.clearQuick();

                for (int i = 0; i < watched.getNumProperties(); ++i)
                {
                    const auto name = watched.getPropertyName (i);

                    if (watchedIds.isEmpty() || watchedIds.contains (name))
                        pendingIds.addIfNotAlreadyThere (name);
                }
            }

            triggerAsyncUpdate();
            break;
        }

        case NotificationMode::Coalesced:
        {
            {
                const juce::ScopedLock sl (lock);
                pendingIds.clearQuick();
                pendingIds.add (getCoalescedId());
            }

            triggerAsyncUpdate();
            break;
        }

        case NotificationMode::Unregistered:
            break;
    }
}

namespace
{
// juce::var's == turns a number into text to compare it with a text, which
// is undefined for a NaN: a NaN equals only another NaN.
bool isSameValue (const juce::var& a, const juce::var& b)
{
    const auto isNaN = [] (const juce::var& v) { return v.isDouble() && std::isnan ((double) v); };

    if (isNaN (a) || isNaN (b))
        return isNaN (a) && isNaN (b);

    return a == b;
}
} // namespace

void PropertyListener::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id)
{
    if (! callback || tree != watched)
        return;

    if (! watchedIds.isEmpty() && ! watchedIds.contains (id))
        return;

    const auto value = watched.getProperty (id);

    {
        const juce::ScopedLock sl (lock);

        // Drop a repeat of the value last let through for this property.
        if (watched.hasProperty (id))
            if (auto* last = lastValues.getVarPointer (id))
                if (isSameValue (*last, value))
                    return;

        lastValues.set (id, value);
    }

    switch (mode)
    {
        case NotificationMode::Synchronous:
            callback (id, value);
            break;

        case NotificationMode::Asynchronous:
        {
            const juce::ScopedLock sl (lock);
            pendingIds.addIfNotAlreadyThere (id);
            triggerAsyncUpdate();
            break;
        }

        case NotificationMode::Coalesced:
        {
            const juce::ScopedLock sl (lock);
            pendingIds.addIfNotAlreadyThere (getCoalescedId());
            triggerAsyncUpdate();
            break;
        }

        case NotificationMode::Unregistered:
            break;
    }
}

void PropertyListener::handleAsyncUpdate()
{
    const auto ids = takeQueued (pendingIds);

    if (! callback)
        return;

    for (auto& id : ids)
        callback (id, watched.getProperty (id));
}

//==============================================================================
RecursivePropertyListener::~RecursivePropertyListener()
{
    cancelPendingUpdate();
    watched.removeListener (this);
}

void RecursivePropertyListener::setCallback (juce::ValueTree tree, const juce::Array<juce::Identifier>& ids, NotificationMode m, Callback f)
{
    watched.removeListener (this);
    watched = tree;
    watched.addListener (this);
    watchedIds = ids;
    callback = std::move (f);
    mode = m;
}

void RecursivePropertyListener::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id)
{
    if (! callback || ! watchedIds.contains (id))
        return;

    if (mode == NotificationMode::Synchronous)
    {
        callback (tree, id);
    }
    else if (mode == NotificationMode::Asynchronous)
    {
        const juce::ScopedLock sl (lock);
        pending.add ({ tree, id });
        triggerAsyncUpdate();
    }
}

void RecursivePropertyListener::handleAsyncUpdate()
{
    const auto entries = takeQueued (pending);

    if (! callback)
        return;

    for (auto& e : entries)
        callback (e.tree, e.id);
}

//==============================================================================
// The JUCE listener on one root for every remove listener registered there
// to watch ancestors. Hubs are found by their root in a list shared by all
// threads (each tree is edited on one thread at a time, so a hub's own
// listeners change on that thread, and only that thread ever deletes it).
// The list holds only the hubs whose root has no parent now: a registration
// is always on a tree without a parent, and a hub leaves the list when its
// root is added somewhere and comes back when it is taken out again (a
// search among every hub made a network built node by node, one hub per new
// node tree, take time with the square of its size). A hub leaves the list
// in constant time (it knows its place). The list's lock is recursive: a
// root let go of under it may end a tree whose children's hubs then hear
// that their root has no parent any more.
// A hub left empty by a detach goes at once; one left empty while it hands
// out a removal lets go of its root when the removal is handed out, but its
// handle stays until the process ends: JUCE still reads the handle's
// listener list after the hub's callback returns.
class RemoveListener::Hub : public juce::ValueTree::Listener
{
public:
    static Hub* attach (RemoveListener& l, const juce::ValueTree& root)
    {
        const std::lock_guard<std::recursive_mutex> sl (listLock());
        Hub* hub = nullptr;

        for (auto* h : allHubs())
            if (h->root == root)
                hub = h;

        if (hub == nullptr)
        {
            hub = new Hub (root);
            addToList (hub);
        }

        l.hub = hub;
        l.hubSlot = hub->listeners.size();
        hub->listeners.push_back (&l);
        ++hub->numListeners;
        return hub;
    }

    static void detach (RemoveListener& l)
    {
        const std::lock_guard<std::recursive_mutex> sl (listLock());
        auto* hub = std::exchange (l.hub, nullptr);

        if (hub == nullptr)
            return;

        hub->listeners[l.hubSlot] = nullptr;
        --hub->numListeners;
        hub->compact();

        if (hub->numListeners == 0 && hub->dispatchDepth == 0)
        {
            removeFromList (hub);
            delete hub;
        }
    }

    // The root (or a tree above it) was added somewhere or taken out: the
    // hub is listed while its root has no parent.
    void valueTreeParentChanged (juce::ValueTree&) override
    {
        const std::lock_guard<std::recursive_mutex> sl (listLock());

        if (! root.isValid())
            return;

        const bool isRoot = ! root.getParent().isValid();

        if (isRoot && listSlot < 0)
            addToList (this);
        else if (! isRoot && listSlot >= 0)
            removeFromList (this);
    }

    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override
    {
        // Listeners registered meanwhile hear of the next removal; those that
        // go meanwhile leave an empty slot.
        ++dispatchDepth;
        const auto count = listeners.size();

        for (size_t i = 0; i < count; ++i)
            if (auto* l = listeners[i])
                l->valueTreeChildRemoved (parent, child, index);

        if (--dispatchDepth == 0)
            retireIfEmpty();
    }

private:
    explicit Hub (const juce::ValueTree& r) : root (r) { root.addListener (this); }
    ~Hub() override { root.removeListener (this); }

    static std::recursive_mutex& listLock()
    {
        static std::recursive_mutex lock;
        return lock;
    }

    static std::vector<Hub*>& allHubs()
    {
        static std::vector<Hub*> hubs;
        return hubs;
    }

    // Under the list lock.
    static void addToList (Hub* hub)
    {
        auto& hubs = allHubs();
        hub->listSlot = (std::ptrdiff_t) hubs.size();
        hubs.push_back (hub);
    }

    // Under the list lock; a hub not listed stays as it is. The last hub
    // takes the slot.
    static void removeFromList (Hub* hub)
    {
        if (hub->listSlot < 0)
            return;

        auto& hubs = allHubs();
        const auto slot = (size_t) hub->listSlot;
        hubs[slot] = hubs.back();
        hubs[slot]->listSlot = (std::ptrdiff_t) slot;
        hubs.pop_back();
        hub->listSlot = -1;
    }

    // Hubs left empty while they handed out a removal, without their root.
    struct RetiredHubs
    {
        ~RetiredHubs()
        {
            for (auto* h : hubs)
                delete h;
        }

        std::vector<Hub*> hubs;
    };

    static RetiredHubs& retiredHubs()
    {
        static RetiredHubs retired;
        return retired;
    }

    // At the end of a removal handed out, on the thread that edits the root:
    // the listeners told may have detached them all. The hub leaves the root
    // (JUCE allows that while it calls the root's listeners) and lets go of
    // the tree, so that an emptied hub keeps no tree alive.
    void retireIfEmpty()
    {
        const std::lock_guard<std::recursive_mutex> sl (listLock());

        if (numListeners != 0 || dispatchDepth != 0)
            return;

        removeFromList (this);
        root.removeListener (this);
        root = juce::ValueTree();
        listeners.clear();
        retiredHubs().hubs.push_back (this);
    }

    // Closes the empty slots once they are the larger part (never while
    // removals are handed out: the slots are the dispatch's indexes).
    void compact()
    {
        if (dispatchDepth > 0 || numListeners * 2 > listeners.size())
            return;

        size_t next = 0;

        for (auto* l : listeners)
        {
            if (l != nullptr)
            {
                l->hubSlot = next;
                listeners[next++] = l;
            }
        }

        listeners.resize (next);
    }

    juce::ValueTree root;
    std::vector<RemoveListener*> listeners;
    size_t numListeners = 0;
    int dispatchDepth = 0;
    // The place in the list of hubs, -1 while the root has a parent (or the
    // hub was retired).
    std::ptrdiff_t listSlot = -1;
};

RemoveListener::~RemoveListener()
{
    cancelPendingUpdate();
    masterReference.clear();
    unregister();
}

void RemoveListener::unregister()
{
    Hub::detach (*this);
    registrationTree.removeListener (this);
}

void RemoveListener::setCallback (juce::ValueTree tree, NotificationMode m, bool checkAncestors, Callback f)
{
    unregister();

    if (! registrationTree.isValid())
        registrationTree = tree.getParent();

    if (! registrationTree.isValid())
    {
        // The tree has no parent yet: register once the message thread runs
        // (the tree is usually being added right now).
        juce::WeakReference<RemoveListener> self (this);

        juce::MessageManager::callAsync ([self, tree, m, checkAncestors, f]
        {
            if (auto* l = self.get())
                l->registerOn (tree, m, checkAncestors, f);
        });

        return;
    }

    registerOn (tree, m, checkAncestors, std::move (f));
}

void RemoveListener::registerOn (const juce::ValueTree& tree, NotificationMode m, bool checkAncestors, Callback f)
{
    unregister();

    checkAncestorsFlag = checkAncestors;
    mode = m;
    watched = tree;

    if (checkAncestors)
    {
        registrationTree = tree.getRoot();
        Hub::attach (*this, registrationTree);
    }
    else
    {
        registrationTree = tree.getParent();
        registrationTree.addListener (this);
    }

    callback = std::move (f);
}

void RemoveListener::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    if (! callback)
        return;

    bool counts = false;

    if (! checkAncestorsFlag)
    {
        counts = parent == registrationTree && child == watched;
    }
    else
    {
        const bool isWatchedOrAncestor = child == watched || watched.isAChildOf (child);

        // Removed from a parent strictly below the registration tree: a
        // tree taken straight from the registration tree does not count.
        counts = isWatchedOrAncestor && parent.isAChildOf (registrationTree);
    }

    if (! counts)
        return;

    if (mode == NotificationMode::Asynchronous)
    {
        triggerAsyncUpdate();
        return;
    }

    // The callback may delete this listener (and with it the stored
    // function): it runs from a copy, and nothing of the listener is
    // touched afterwards.
    const auto f = callback;
    const auto removed = child;
    f (removed);
}

void RemoveListener::handleAsyncUpdate()
{
    if (! callback)
        return;

    const auto f = callback;
    const auto removed = watched;
    f (removed);
}

//==============================================================================
ParentListener::~ParentListener()
{
    cancelPendingUpdate();
    watched.removeListener (this);
}

void ParentListener::setCallback (juce::ValueTree tree, NotificationMode m, Callback f)
{
    watched.removeListener (this);
    watched = tree;
    watched.addListener (this);
    mode = m;
    callback = std::move (f);
}

void ParentListener::valueTreeParentChanged (juce::ValueTree& tree)
{
    if (! callback || tree != watched)
        return;

    if (mode == NotificationMode::Synchronous)
        callback();
    else if (mode != NotificationMode::Unregistered)
        triggerAsyncUpdate();
}

void ParentListener::handleAsyncUpdate()
{
    if (callback)
        callback();
}

//==============================================================================
IterationProtector::IterationProtector (juce::ValueTree tree)
    : protectedTree (tree)
{
    protectedTree.addListener (this);
}

IterationProtector::~IterationProtector()
{
    protectedTree.removeListener (this);
}

//==============================================================================
bool forEach (juce::ValueTree tree, IterationKind kind, const std::function<bool (juce::ValueTree&)>& f)
{
    const bool parentFirst = kind == IterationKind::ParentFirst || kind == IterationKind::ParentFirstBackwards;
    const bool childrenFirst = kind == IterationKind::ChildrenFirst || kind == IterationKind::ChildrenFirstBackwards;

    if (parentFirst && f (tree))
        return true;

    auto visit = [&] (juce::ValueTree child)
    {
        if (isRecursive (kind))
            return forEach (child, kind, f);

        return f (child);
    };

    if (isBackwards (kind))
    {
        for (int i = tree.getNumChildren() - 1; i >= 0; --i)
        {
            // Read again at every index: the callback may remove the child.
            if (visit (tree.getChild (i)))
                return true;
        }
    }
    else
    {
        const int n = tree.getNumChildren();

        for (int i = 0; i < n; ++i)
            if (visit (tree.getChild (i)))
                return true;
    }

    if (childrenFirst && f (tree))
        return true;

    return false;
}

bool forEachParent (juce::ValueTree tree, const std::function<bool (juce::ValueTree&)>& f)
{
    auto current = tree;

    while (current.isValid())
    {
        if (f (current))
            return true;

        current = current.getParent();
    }

    return false;
}

juce::ValueTree findParentWithType (juce::ValueTree tree, const juce::Identifier& type)
{
    auto p = tree.getParent();

    while (p.isValid())
    {
        if (p.getType() == type)
            return p;

        p = p.getParent();
    }

    return {};
}

juce::var toJSON (const juce::ValueTree& tree)
{
    auto* obj = new juce::DynamicObject();
    juce::var result (obj);

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        obj->setProperty (name, tree.getProperty (name));
    }

    const int numChildren = tree.getNumChildren();
    bool allSameType = numChildren > 0;

    for (int i = 1; i < numChildren && allSameType; ++i)
        allSameType = tree.getChild (i).getType() == tree.getChild (0).getType();

    juce::Array<juce::var> list;

    for (auto c : tree)
    {
        if (c.getNumProperties() == 0 && c.getNumChildren() == 0)
        {
            obj->setProperty (c.getType(), juce::var (new juce::DynamicObject()));
            continue;
        }

        auto converted = toJSON (c);

        if (allSameType)
            list.add (converted);
        else
            obj->setProperty (c.getType(), converted);
    }

    if (allSameType)
    {
        obj->setProperty ("ChildId", tree.getChild (0).getType().toString());
        obj->setProperty ("Children", juce::var (list));
    }

    return result;
}

juce::ValueTree fromJSON (const juce::var& object, const juce::Identifier& type, bool unwrap)
{
    juce::var source = object;

    if (unwrap)
        source = object.getDynamicObject() != nullptr ? object.getProperty (type, {}) : juce::var();

    juce::ValueTree tree (type);
    auto* obj = source.getDynamicObject();

    if (obj == nullptr)
        return tree;

    static const juce::Identifier childIdKey ("ChildId"), childrenKey ("Children");

    if (obj->hasProperty (childIdKey))
    {
        const auto childTypeName = obj->getProperty (childIdKey).toString();

        for (auto& nv : obj->getProperties())
            if (nv.name != childIdKey && nv.name != childrenKey)
                tree.setProperty (nv.name, nv.value, nullptr);

        if (childTypeName.isEmpty())
            return tree; // children without a type cannot be built

        const juce::Identifier childType (childTypeName);

        if (auto* children = obj->getProperty (childrenKey).getArray())
            for (auto& c : *children)
                tree.appendChild (fromJSON (c, childType, false), nullptr);

        return tree;
    }

    for (auto& nv : obj->getProperties())
    {
        if (nv.value.isObject())
            tree.appendChild (fromJSON (nv.value, nv.name, false), nullptr);
        else if (! nv.value.isArray())
            tree.setProperty (nv.name, nv.value, nullptr);
    }

    return tree;
}

} // namespace vantor::valuetree
