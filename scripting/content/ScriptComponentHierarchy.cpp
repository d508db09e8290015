// The component's place among the others: "parentComponent", children,
// showing, the z level, focus, sub-component and mouse listeners, and the
// keys it consumes (ScriptComponent.h).

#include "scripting/content/ScriptComponent.h"

#include "core/compression/ValueTreeReader.h"
#include "scripting/objects/ApiHelpers.h"

namespace vantor
{
namespace ScriptingApi
{

//==============================================================================
bool Content::ScriptComponent::moveToParent (const juce::String& parentName)
{
    auto* c = content.get();

    // True here means "nothing to refuse", not "moved": without the content or a design node there
    // is nothing to re-hang, while false is kept for an unknown parent or a circle.
    if (c == nullptr || ! propertyTree.isValid())
        return true;

    juce::ValueTree newParent;

    if (parentName.isNotEmpty())
    {
        newParent = c->findDesignNode (parentName);

        if (! newParent.isValid())
        {
            if (composesMisuseTexts())
                dropMisuseText ("parentComponent " + parentName + " can't be found");

            return false;
        }

        // Under itself, or under one of its own children, the node would
        // leave the tree with its whole branch. Its own name is refused also
        // when another node holds that id (the chain of parents, found by
        // id, would go round).
        if (parentName == name.toString() || newParent == propertyTree || newParent.isAChildOf (propertyTree))
        {
            if (composesMisuseTexts())
                dropMisuseText (parentName + " is a child component of " + name.toString());

            return false;
        }
    }
    else
    {
        // An empty name asks for the top level, so the node goes directly under the root of the
        // design tree.
        newParent = c->getDesignTree();
    }

    // Removal and append share one write lock, so a reader holding designLock never finds the node
    // between two parents.
    const juce::ScopedWriteLock sl (designLock->lock);
    auto oldParent = propertyTree.getParent();

    // Asking for the parent it already has must change nothing: taking the node out and appending
    // it again would make the first of three children the last.
    if (oldParent != newParent)
    {
        // The node object stays the same: this component keeps writing to it.
        auto node = propertyTree;

        // A ValueTree node can hang under one parent at a time, so it has to leave the old one
        // before the append. Its children move along with it.
        if (oldParent.isValid())
            oldParent.removeChild (node, nullptr);

        newParent.appendChild (node, nullptr);
    }

    return true;
}

// A node counts as below itself. Both validity tests are needed because two invalid trees compare
// equal. No lock is taken here; getSelfAndChildComponents calls it with designLock already held
// for reading.
bool Content::ScriptComponent::isBelowNode (const juce::ValueTree& node) const
{
    return propertyTree.isValid() && node.isValid() && (propertyTree == node || propertyTree.isAChildOf (node));
}

// Finds the parent through its id in the design tree, not through a stored pointer. Null at the
// top level, where the parent node is not a "Component".
Content::ScriptComponent* Content::ScriptComponent::getParentComponent() const
{
    auto* c = content.get();

    if (c == nullptr)
        return nullptr;

    // The id is copied out under the read lock, so that the lookup by name below runs after
    // designLock is released.
    juce::String parentId;

    {
        const juce::ScopedReadLock sl (designLock->lock);
        const auto parent = propertyTree.getParent();

        if (! parent.hasType ("Component"))
            return nullptr;

        parentId = parent.getProperty ("id").toString();
    }

    return parentId.isNotEmpty() ? c->getComponentWithName (parentId) : nullptr;
}

bool Content::ScriptComponent::isShowing (bool checkParents) const
{
    if (! (bool) getPropertyByName ("visible"))
        return false;

    if (! checkParents)
        return true;

    // Up the parents, at most one step per component: a design that holds
    // an id twice can make the chain of parents go round.
    auto* c = content.get();
    // With 3 components the loop condition sees 2, 1 and 0 and checks up to three parents; the
    // fourth round sees -1 and stops. Each parent is asked with false, or it would climb the same
    // chain again itself.
    auto steps = c != nullptr ? c->getNumComponents() : 0;

    for (auto* parent = getParentComponent(); parent != nullptr && --steps >= 0; parent = parent->getParentComponent())
        if (! parent->isShowing (false))
            return false;

    return true;
}

// Includes this component when its type matches; an invalid type matches any component. The result
// follows the order of the content's component list, not the nesting, and is empty when this
// component has no valid node.
juce::ReferenceCountedArray<Content::ScriptComponent> Content::ScriptComponent::getSelfAndChildComponents (const juce::Identifier& type) const
{
    juce::ReferenceCountedArray<ScriptComponent> result;
    auto* c = content.get();

    if (c == nullptr)
        return result;

    const auto list = c->getComponentList();
    const juce::ScopedReadLock sl (designLock->lock);

    for (auto* other : list)
        if ((! type.isValid() || other->getObjectName() == type) && other->isBelowNode (propertyTree))
            result.add (other);

    return result;
}

//==============================================================================
void Content::ScriptComponent::setZLevel (const juce::String& levelName)
{
    // The position in this list is the number stored as the level, so the order matters: "Front"
    // gives 2. The match is case-sensitive, so "front" gives -1.
    static const juce::StringArray names { "Back", "Default", "Front", "AlwaysOnTop" };

    auto level = names.indexOf (levelName);

    if (level < 0)
    {
        if (composesMisuseTexts())
            dropMisuseText ("Invalid z-Index: " + levelName);

        // An unknown name does not keep the old level: the invalid value is stored and sent to the
        // listeners like any other.
        level = ZLevel::invalid;
    }

    // The exchange stores the new level and returns the old one in a single step, so setting the
    // same level again notifies nobody.
    if (zLevel.exchange (level) == level)
        return;

    // Listeners are called from a copy and outside the lock, so one that adds or removes itself in
    // its callback does not change the array being walked.
    juce::Array<juce::WeakReference<ZLevelListener>> listeners;

    {
        const juce::ScopedLock sl (listenerLock);
        listeners = zLevelListeners;
    }

    for (auto& l : listeners)
        if (auto* listener = l.get())
            listener->zLevelChanged (level);
}

// Listeners are held weakly and not owned. Null is ignored, and adding the same one twice leaves a
// single entry, so it is called once per change.
void Content::ScriptComponent::addZLevelListener (ZLevelListener* l)
{
    const juce::ScopedLock sl (listenerLock);

    if (l != nullptr)
        zLevelListeners.addIfNotAlreadyThere (l);
}

void Content::ScriptComponent::removeZLevelListener (ZLevelListener* l)
{
    const juce::ScopedLock sl (listenerLock);
    zLevelListeners.removeAllInstancesOf (l);
}

// Asks just the first listener that still exists, whereas loseFocus goes to each living one.
void Content::ScriptComponent::grabFocus()
{
    juce::WeakReference<ZLevelListener> first;

    {
        const juce::ScopedLock sl (listenerLock);

        for (auto& l : zLevelListeners)
        {
            if (l.get() != nullptr)
            {
                first = l;
                break;
            }
        }
    }

    // Looked up again because the weak reference may have been cleared since the lock was
    // released.
    if (auto* listener = first.get())
        listener->grabFocusRequested();
}

void Content::ScriptComponent::loseFocus()
{
    juce::Array<juce::WeakReference<ZLevelListener>> listeners;

    {
        const juce::ScopedLock sl (listenerLock);
        listeners = zLevelListeners;
    }

    for (auto& l : listeners)
        if (auto* listener = l.get())
            listener->loseFocusRequested();
}

//==============================================================================
void Content::ScriptComponent::addSubComponentListener (SubComponentListener* l)
{
    const juce::ScopedLock sl (listenerLock);

    if (l != nullptr)
        subComponentListeners.addIfNotAlreadyThere (l);
}

void Content::ScriptComponent::removeSubComponentListener (SubComponentListener* l)
{
    const juce::ScopedLock sl (listenerLock);
    subComponentListeners.removeAllInstancesOf (l);
}

void Content::ScriptComponent::addSubComponentChange (ScriptComponent* component, bool wasAdded)
{
    subComponentNotifier.addChange (component, wasAdded);
}

void Content::ScriptComponent::SubComponentNotifier::addChange (ScriptComponent* c, bool wasAdded)
{
    {
        const SpinReadWriteLock::ScopedWrite sl (lock);
        pendingChanges.add ({ juce::WeakReference<ConstScriptingObject> (c), wasAdded });
    }

    // Triggered after the change is queued; the other way round, the handler could run on an empty
    // queue and leave this change waiting. Several changes queued before the handler runs are
    // delivered together.
    triggerAsyncUpdate();
}

void Content::ScriptComponent::SubComponentNotifier::handleAsyncUpdate()
{
    juce::Array<std::pair<juce::WeakReference<ConstScriptingObject>, bool>> changes;

    {
        const SpinReadWriteLock::ScopedWrite sl (lock);
        // The swap empties the queue in one short step. A change added by a listener during
        // delivery lands in the fresh queue and triggers another update.
        changes.swapWith (pendingChanges);
    }

    juce::Array<juce::WeakReference<SubComponentListener>> listeners;

    {
        const juce::ScopedLock sl (component.listenerLock);
        listeners = component.subComponentListeners;
    }

    for (auto& l : listeners)
    {
        for (const auto& [ref, wasAdded] : changes)
        {
            // Both references are read anew for each change, since the previous callback may have
            // deleted either object. A dead listener ends its round; a dead component skips just
            // that change, even a removal.
            auto* listener = l.get();
            auto* changed = static_cast<ScriptComponent*> (ref.get());

            if (listener == nullptr)
                break;

            if (changed == nullptr)
                continue;

            if (wasAdded)
                listener->subComponentAdded (changed);
            else
                listener->subComponentRemoved (changed);
        }
    }
}

//==============================================================================
void Content::ScriptComponent::addMouseListener (const MouseListenerData& data)
{
    const juce::ScopedLock sl (listenerLock);
    // Entries whose listener is gone are cleared on each add, so they don't pile up. Duplicates
    // are not filtered: one listener may stand here several times with different data, and
    // removeMouseListener takes out all its entries.
    mouseListeners.removeIf ([] (const MouseListenerData& d) { return d.listener.get() == nullptr; });
    mouseListeners.add (data);
}

void Content::ScriptComponent::removeMouseListener (WeakCallbackHolder::CallableObject* listener)
{
    const juce::ScopedLock sl (listenerLock);
    mouseListeners.removeIf ([listener] (const MouseListenerData& d) { return d.listener.get() == listener; });
}

juce::Array<Content::ScriptComponent::MouseListenerData> Content::ScriptComponent::getMouseListeners() const
{
    const juce::ScopedLock sl (listenerLock);
    return mouseListeners;
}

//==============================================================================
void Content::ScriptComponent::setConsumedKeyPresses (const juce::var& listOfKeys)
{
    juce::Array<juce::KeyPress> keys;
    // -1 stands for "no usable mode found" and leaves consumeMode untouched at the end.
    auto mode = -1;

    if (const auto* list = listOfKeys.getArray())
    {
        // Set before the elements are read, so an empty array, or one with no readable key, still
        // switches to listed keys, with none listed. Unreadable elements are skipped.
        mode = listedKeysOnly;

        for (const auto& element : *list)
        {
            auto ok = juce::Result::ok();
            const auto key = ApiHelpers::getKeyPress (element, &ok);

            if (ok.wasOk() && key.isValid())
                keys.add (key);
        }
    }
    else
    {
        const auto text = ValueTreeReader::toText (listOfKeys);

        if (text == "all")
            mode = allKeys;
        else if (text == "all_nonexclusive")
            mode = allKeysNonExclusive;
        else
        {
            auto ok = juce::Result::ok();
            const auto key = ApiHelpers::getKeyPress (listOfKeys, &ok);

            if (ok.wasOk() && key.isValid())
            {
                keys.add (key);
                mode = listedKeysOnly;
            }
        }
    }

    const juce::ScopedLock sl (listenerLock);
    consumedKeysRegistered = true;
    // The list is replaced whatever was passed: "all" and an invalid single key both leave it
    // empty. The old keys end up in the local array, which is freed after the lock.
    consumedKeys.swapWith (keys);

    // An invalid single key keeps the mode it had.
    if (mode >= 0)
        consumeMode = mode;
}

void Content::ScriptComponent::setKeyPressCallback (const juce::var& keyboardFunction)
{
    const auto isCallable = dynamic_cast<WeakCallbackHolder::CallableObject*> (keyboardFunction.getObject()) != nullptr;

    {
        const juce::ScopedLock sl (listenerLock);

        // Checked for callable values alone, so passing a non-function to clear the callback needs
        // no earlier setConsumedKeyPresses().
        if (! consumedKeysRegistered && isCallable && composesMisuseTexts())
            dropMisuseText ("You need to call setConsumedKeyPresses() before calling this method.");
    }

    auto holder = std::make_unique<WeakCallbackHolder> (getScriptProcessor(), this, keyboardFunction, 1);
    holder->incRefCount();

    // The replaced holder goes after the lock.
    const juce::ScopedLock sl (listenerLock);
    std::swap (keyPressCallback, holder);
}

bool Content::ScriptComponent::hasKeyPressCallback() const
{
    const juce::ScopedLock sl (listenerLock);
    return keyPressCallback != nullptr && keyPressCallback->hasFunction() && keyPressCallback->hasEngine();
}

int Content::ScriptComponent::getConsumeMode() const
{
    const juce::ScopedLock sl (listenerLock);
    return consumeMode;
}

juce::Array<juce::KeyPress> Content::ScriptComponent::getConsumedKeys() const
{
    const juce::ScopedLock sl (listenerLock);
    return consumedKeys;
}

// The result tells the caller whether the key is used up. A listed key runs the callback and
// returns true in any mode. An unlisted key returns true under allKeys, runs the callback but
// returns false under allKeysNonExclusive, and never reaches it under listedKeysOnly.
bool Content::ScriptComponent::handleKeyPress (const juce::KeyPress& key, const juce::var& keyEvent)
{
    std::unique_ptr<WeakCallbackHolder> callback;
    bool listed = false;
    int mode = listedKeysOnly;

    {
        const juce::ScopedLock sl (listenerLock);

        if (keyPressCallback == nullptr || ! keyPressCallback->hasFunction())
            return false;

        // The call uses its own copy of the holder, so the lock is not held while script code
        // runs, and a callback that replaces itself through setKeyPressCallback does not destroy
        // the holder in use.
        callback = std::make_unique<WeakCallbackHolder> (*keyPressCallback);
        listed = consumedKeys.contains (key);
        mode = consumeMode;
    }

    if (mode == listedKeysOnly && ! listed)
        return false;

    callback->call (juce::var::NativeFunctionArgs (juce::var(), &keyEvent, 1));
    return listed || mode == allKeys;
}

// Focus changes go to the same callback as keys, whatever the consumed keys and mode are. The
// script tells them apart by "isFocusChange" in the event.
void Content::ScriptComponent::handleFocusChange (bool hasFocus)
{
    std::unique_ptr<WeakCallbackHolder> callback;

    {
        const juce::ScopedLock sl (listenerLock);

        if (keyPressCallback == nullptr || ! keyPressCallback->hasFunction())
            return;

        callback = std::make_unique<WeakCallbackHolder> (*keyPressCallback);
    }

    juce::DynamicObject::Ptr event (new juce::DynamicObject());
    event->setProperty ("isFocusChange", true);
    event->setProperty ("hasFocus", hasFocus);

    const juce::var argument (event.get());

    // A failed call (the script threw) is dropped.
    try
    {
        callback->callSync (&argument, 1);
    }
    catch (const juce::String&)
    {
    }
}

} // namespace ScriptingApi
} // namespace vantor
