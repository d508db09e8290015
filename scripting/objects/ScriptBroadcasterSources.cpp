/*
 * Connects a script broadcaster to the things it can listen to, such as component properties and
 * values, mouse events, radio groups, the interface size, complex data and the processing specs.
 * Sources that observe something register in their constructor, turn an event into an array of
 * arguments and pass it to the broadcaster; those called under a lock of the notifying object use
 * dispatchFromLockedCaller instead of dispatchMessage. Apart from live events, sendStateTo brings
 * a single target up to date, often through deliverEach and getInitialMessage. Components and
 * broadcasters are held weakly, so a callback looks them up again and ends quietly when they are
 * gone.
 */
#include "scripting/objects/ScriptBroadcasterSources.h"

#include "core/tree/Processor.h"
#include "frontend/controller/MainController.h"
#include "frontend/threads/SampleManager.h"
#include "scripting/content/ScriptComponent.h"
#include "scripting/content/ScriptingContent.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace vantor
{
namespace ScriptingObjects
{

using juce::var;
using ScriptComponent = ScriptingApi::Content::ScriptComponent;

namespace
{

// Gives null for a value that holds no object as well as for an object of another type, so one
// check covers both.
ScriptComponent* asComponent (const var& v) noexcept
{
    return dynamic_cast<ScriptComponent*> (v.getObject());
}

// Entries that aren't components are left out, so a position in the list can differ from the
// position in the array passed in.
ComponentList makeComponentList (const juce::Array<var>& components)
{
    ComponentList list;

    for (const auto& c : components)
        if (auto* sc = asComponent (c))
            list.components.add (sc);

    return list;
}

// Hands each list to the target; the first failure ends it.
template <typename F>
juce::Result deliverEach (ScriptBroadcaster::TargetBase& target, int num, F&& messageAt)
{
    // Each message is built just before its delivery, so it shows the state at that moment. An
    // empty one means that the index has nothing to report, for instance because its component was
    // deleted; it is skipped and doesn't count as a failure.
    for (int i = 0; i < num; ++i)
    {
        const auto message = messageAt (i);

        if (message.isEmpty())
            continue;

        const auto r = target.deliver (message);

        if (r.failed())
            return r;
    }

    return juce::Result::ok();
}

// Null when the broadcaster has no script processor; the sources that use it then register
// nowhere.
MainController* controllerOf (ScriptBroadcaster& b)
{
    auto* owner = b.getScriptProcessor();
    return owner != nullptr ? owner->getScriptMainController() : nullptr;
}

} // namespace

//==============================================================================
juce::Array<var> StoredPair::set (const var& first, const var& second)
{
    // The copy is made under the same lock as the change, so the caller sends exactly the pair it
    // wrote even if another thread stores a new one right after. The first call grows the array
    // from empty to two entries; until then get returns an empty array, which ProcessingSpecSource
    // reads as "nothing known yet".
    const juce::ScopedLock sl (lock);

    while (values.size() < 2)
        values.add (var());

    values.set (0, first);
    values.set (1, second);
    return values;
}

juce::Array<var> StoredPair::get() const
{
    const juce::ScopedLock sl (lock);
    return values;
}

//==============================================================================
juce::Array<var> ComponentList::get() const
{
    // Deleted components are left out, so the result can be shorter than the list and its
    // positions may shift. Code that needs stable positions uses the index operator, which answers
    // void for a deleted component.
    juce::Array<var> result;

    for (const auto& c : components)
        if (auto* sc = c.get())
            result.add (var (sc));

    return result;
}

var ComponentList::operator[] (int index) const
{
    // An index out of range yields an empty weak reference, so it ends in the same void result as
    // a deleted component.
    if (auto* sc = components[index].get())
        return var (sc);

    return {};
}

//==============================================================================
struct ScriptBroadcaster::ComponentPropertyListener::InternalListener
{
    // Watches one component for all the ids. The names are turned into values once here, so that a
    // property change only has to look its text up.
    InternalListener (ScriptBroadcaster& b, ScriptComponent& c, const juce::Array<juce::Identifier>& ids)
        : component (&c),
          broadcaster (&b)
    {
        for (const auto& id : ids)
            names.set (id, id.toString());

        // Synchronous means that the callback runs inside the call that changes the property, on
        // whatever thread that is.
        listener.setCallback (c.getPropertyValueTree(), ids, valuetree::NotificationMode::Synchronous,
                              [this] (juce::Identifier id, var value) { propertyChanged (id, value); });
    }

    void propertyChanged (const juce::Identifier& id, var value)
    {
        // Both ends are weak and can vanish independently, so both are checked before anything is
        // read or sent.
        auto* sc = dynamic_cast<ScriptComponent*> (component.get());
        auto* b = broadcaster.get();

        if (sc == nullptr || b == nullptr)
            return;

        // Not stored in the tree: the registered default.
        if (value.isVoid() || value.isUndefined())
            value = sc->getPropertyByName (id);

        // Built here rather than kept: two threads may change the tree.
        b->dispatchMessage (var (juce::Array<var> { var (sc), names[id], value }), false);
    }

    juce::WeakReference<ConstScriptingObject> component;
    juce::WeakReference<ScriptBroadcaster> broadcaster;
    juce::NamedValueSet names;
    // Declared last and therefore destroyed first: the callback it holds uses the members above,
    // which must still exist while it can be called.
    valuetree::PropertyListener listener;
};

ScriptBroadcaster::ComponentPropertyListener::ComponentPropertyListener (ScriptBroadcaster& b, const var& componentIds,
                                                                          const var& ids, const var& metadataValue)
    : ListenerBase (metadataValue),
      propertyIds (ApiHelpers::getIdListFromVar (ids))
{
    // Checks that every component knows every requested id. The first unknown id is kept in
    // illegalId and ends the search, so the caller can name it in an error; the listeners below
    // are created independently of that result.
    const auto components = b.getComponentsFromVar (componentIds);

    for (const auto& c : components)
    {
        if (illegalId.isNotEmpty())
            break;

        for (const auto& id : propertyIds)
        {
            if (asComponent (c)->getIndexOfId (id) < 0)
            {
                illegalId = id.toString();
                break;
            }
        }
    }

    for (const auto& c : components)
        items.add (new InternalListener (b, *asComponent (c), propertyIds));
}

// Defaulted here and not in the class, because InternalListener is only a complete type in this
// file and the owning array needs that to delete its items.
ScriptBroadcaster::ComponentPropertyListener::~ComponentPropertyListener() = default;

juce::Array<var> ScriptBroadcaster::ComponentPropertyListener::getChildObjects() const
{
    juce::Array<var> result;

    for (auto* item : items)
    {
        // The var takes a counted reference to the new object, which therefore needs no explicit
        // delete. An item whose component is gone still gets an entry, so the entries match the
        // items one to one.
        auto* o = new juce::DynamicObject();
        o->setProperty ("component", var (item->component.get()));
        o->setProperty ("properties", ApiHelpers::idListToVar (propertyIds));
        result.add (var (o));
    }

    return result;
}

int ScriptBroadcaster::ComponentPropertyListener::getNumInitialMessages() const
{
    // One message for each pair of component and property: 2 components with 3 ids make 6.
    return items.size() * propertyIds.size();
}

juce::Array<var> ScriptBroadcaster::ComponentPropertyListener::getInitialMessage (int index) const
{
    // The messages run through all ids of one component before the next. With 3 ids, index 5 is
    // item 5 / 3 = 1 and id 5 % 3 = 2. The check for zero ids comes first, as both operations
    // divide by that number.
    const auto numIds = propertyIds.size();

    if (numIds > 0 && juce::isPositiveAndBelow (index, getNumInitialMessages()))
    {
        if (auto* sc = dynamic_cast<ScriptComponent*> (items[index / numIds]->component.get()))
        {
            const auto& id = propertyIds.getReference (index % numIds);
            return { var (sc), id.toString(), sc->getPropertyByName (id) };
        }
    }

    // Keeps the length of a normal message, three arguments, for an invalid index or a deleted
    // component.
    return { var(), var(), var() };
}

juce::Result ScriptBroadcaster::ComponentPropertyListener::sendStateTo (TargetBase& target)
{
    return deliverEach (target, getNumInitialMessages(), [this] (int i)
    {
        // Turns the placeholder of three void values into an empty array, the form that
        // deliverEach skips; otherwise a deleted component would reach the target as a message
        // without content.
        auto m = getInitialMessage (i);
        return m.getFirst().isVoid() ? juce::Array<var>() : m;
    });
}

//==============================================================================
struct ScriptBroadcaster::ComponentVisibilityListener::InternalListener
{
    // Watches the visibility of one component, including that which it inherits from its parents.
    InternalListener (ScriptBroadcaster& b, ScriptComponent& c)
        : component (&c),
          broadcaster (&b),
          tree (c.getPropertyValueTree())
    {
        // A component also disappears when one of its parents is hidden, so the listener has to
        // sit at the topmost tree and not at the component's own.
        auto root = tree;

        while (root.getParent().isValid())
            root = root.getParent();

        listener.setCallback (root, { "visible" }, valuetree::NotificationMode::Synchronous,
                              [this] (juce::ValueTree changed, juce::Identifier) { visibilityChanged (changed); });
    }

    void visibilityChanged (const juce::ValueTree& changed)
    {
        // Only the component itself and its ancestors matter; changes in siblings, children or
        // other branches are dropped here. isAChildOf looks through all levels, so a distant
        // ancestor counts too.
        if (changed != tree && ! tree.isAChildOf (changed))
            return;

        // The message is composed anew, not taken from the changed node: showing a panel inside a
        // parent that is still hidden sends false again.
        if (auto* b = broadcaster.get())
            b->dispatchMessage (var (getMessage()), false);
    }

    // (id, visible through every ancestor).
    juce::Array<var> getMessage() const
    {
        // Climbs until a node is hidden or is no longer a "Component"; a node without the property
        // counts as visible. A visible button in a hidden panel is true after the first step and
        // false after the second, so the result is (id, false).
        bool isVisible = true;

        for (auto t = tree; isVisible && t.isValid() && t.hasType ("Component"); t = t.getParent())
            isVisible = ApiHelpers::toBoolArgument (t.getProperty ("visible", true));

        // The first argument is the id text and not the component object, unlike in the messages
        // for properties and values. Both arguments come from the tree alone, so the component
        // needn't be alive for this.
        return { tree.getProperty ("id"), isVisible };
    }

    juce::WeakReference<ConstScriptingObject> component;
    juce::WeakReference<ScriptBroadcaster> broadcaster;
    juce::ValueTree tree;
    valuetree::RecursivePropertyListener listener;
};

ScriptBroadcaster::ComponentVisibilityListener::ComponentVisibilityListener (ScriptBroadcaster& b, const var& componentIds,
                                                                              const var& metadataValue)
    : ListenerBase (metadataValue)
{
    for (const auto& c : b.getComponentsFromVar (componentIds))
        items.add (new InternalListener (b, *asComponent (c)));
}

ScriptBroadcaster::ComponentVisibilityListener::~ComponentVisibilityListener() = default;

juce::Array<var> ScriptBroadcaster::ComponentVisibilityListener::getChildObjects() const
{
    juce::Array<var> result;

    for (auto* item : items)
        if (auto* c = item->component.get())
            result.add (var (c));

    return result;
}

juce::Array<var> ScriptBroadcaster::ComponentVisibilityListener::getInitialMessage (int index) const
{
    // The owning array answers null for an index out of range, which leads to the empty message
    // below.
    if (auto* item = items[index])
        return item->getMessage();

    return {};
}

juce::Result ScriptBroadcaster::ComponentVisibilityListener::sendStateTo (TargetBase& target)
{
    return deliverEach (target, items.size(), [this] (int i) { return getInitialMessage (i); });
}

//==============================================================================
ScriptBroadcaster::ComponentValueListener::ComponentValueListener (ScriptBroadcaster& b, const var& componentIds,
                                                                    const var& metadataValue)
    : ListenerBase (metadataValue),
      components (makeComponentList (b.getComponentsFromVar (componentIds)))
{
    // The component's single slot: an earlier listener is replaced. Setting
    // it reports the current value at once.
    for (auto& c : components.components)
        if (auto* sc = dynamic_cast<ScriptComponent*> (c.get()))
            sc->setValueListener (&b);
}

juce::Array<var> ScriptBroadcaster::ComponentValueListener::getInitialMessage (int index) const
{
    // Reads the value at the time of the call. A deleted component gives an empty message, which
    // sendStateTo passes over.
    if (auto* sc = asComponent (components[index]))
        return { var (sc), sc->getValue() };

    return {};
}

juce::Result ScriptBroadcaster::ComponentValueListener::sendStateTo (TargetBase& target)
{
    return deliverEach (target, components.size(), [this] (int i) { return getInitialMessage (i); });
}

//==============================================================================
const juce::StringArray& ScriptBroadcaster::MouseEventListener::getLevelNames()
{
    // A name's position is its callback level: the context-menu source below registers with level
    // 1, "Context Menu".
    static const juce::StringArray names { "No Callbacks", "Context Menu", "Clicks Only", "Clicks & Hover",
                                           "Clicks, Hover & Dragging", "All Callbacks" };
    return names;
}

ScriptBroadcaster::MouseEventListener::MouseEventListener (ScriptBroadcaster& b, const var& componentIds, int callbackLevel,
                                                            const var& metadataValue)
    : ListenerBase (metadataValue),
      components (makeComponentList (b.getComponentsFromVar (componentIds)))
{
    for (auto& c : components.components)
    {
        if (auto* sc = dynamic_cast<ScriptComponent*> (c.get()))
        {
            // The functions that describe menu items stay at their defaults, since this source
            // offers no items of its own; ContextMenuListener fills them in.
            ScriptComponent::MouseListenerData data;
            data.listener = &b;
            data.callbackLevel = callbackLevel;
            data.popupModifier = ContextMenuListener::rightButton;
            data.lastIntegerValue = 0;
            sc->addMouseListener (data);
        }
    }
}

//==============================================================================
ScriptBroadcaster::ContextMenuListener::ContextMenuListener (ScriptBroadcaster& b, const var& componentIds, const var& function,
                                                              const juce::StringArray& items, const var& metadataValue,
                                                              bool useLeftClick)
    : ListenerBase (metadataValue),
      numItems (items.size()),
      itemList (items),
      stateFunction (b.getScriptProcessor(), &b, function, 2),
      broadcaster (&b),
      components (makeComponentList (b.getComponentsFromVar (componentIds)))
{
    stateFunction.incRefCount();

    // Every function answers from the broadcaster's first context-menu
    // source, looked up when the menu asks.
    const juce::WeakReference<ScriptBroadcaster> weak (&b);

    // The weak reference is captured by value, so the functions built from this stay callable at
    // the component after the broadcaster is gone and then give the fallback. The function and the
    // fallback must yield the same type, as both are branches of one expression. If a broadcaster
    // has two context-menu sources, the menus of both show the items and states of the first.
    const auto ask = [weak] (auto&& f, auto fallback)
    {
        if (auto* owner = weak.get())
            return owner->withFirstContextMenu ([&] (ContextMenuListener* first) { return first != nullptr ? f (*first) : fallback; });

        return fallback;
    };

    ScriptComponent::MouseListenerData data;
    data.listener = &b;
    data.callbackLevel = 1;
    data.isItemTicked = [ask] (int i) { return ask ([i] (ContextMenuListener& l) { return l.isActive (i); }, false); };
    data.isItemEnabled = [ask] (int i) { return ask ([i] (ContextMenuListener& l) { return l.isEnabled (i); }, false); };
    data.getItemText = [ask] (int i) { return ask ([i] (ContextMenuListener& l) { return l.getText (i); }, juce::String()); };
    data.getItems = [ask] { return ask ([] (ContextMenuListener& l) { return l.itemList; }, juce::StringArray()); };
    data.popupModifier = useLeftClick ? leftButton : rightButton;
    data.delay = menuDelayMs;

    for (auto& c : components.components)
    {
        if (auto* sc = dynamic_cast<ScriptComponent*> (c.get()))
        {
            // Takes away an earlier registration of this broadcaster before adding the new one, so
            // that one click isn't answered by both.
            sc->removeMouseListener (&b);
            sc->addMouseListener (data);
        }
    }

    // Fills the state arrays. Before this they are empty, and a menu that asks gets "not ticked",
    // "not enabled" and an empty text.
    refreshState();
}

ScriptBroadcaster::ContextMenuListener::~ContextMenuListener()
{
    // Registrations are found by the broadcaster's address, so without a broadcaster there is
    // nothing to look them up by.
    if (auto* b = broadcaster.get())
        for (auto& c : components.components)
            if (auto* sc = dynamic_cast<ScriptComponent*> (c.get()))
                sc->removeMouseListener (b);
}

void ScriptBroadcaster::ContextMenuListener::refreshState()
{
    // Collects into local arrays first and takes the lock only for the swap at the end. The script
    // function therefore never runs under stateLock, and a reader sees either the complete old set
    // or the complete new one. Two items lead to six calls: "active", "enabled" and "text" with
    // index 0, then the same with index 1.
    juce::Array<bool> active, enabled;
    juce::StringArray texts;

    for (int i = 0; i < numItems; ++i)
    {
        const auto ask = [this, i] (const char* state) -> var
        {
            // Without a function or an engine, and likewise after a failed call, the answer is
            // void. The loop goes on regardless, so the arrays end up with one entry per item.
            if (! stateFunction.hasFunction() || ! stateFunction.hasEngine())
                return {};

            var args[2] = { var (state), var (i) };
            var result;

            if (stateFunction.callSync (args, 2, &result).failed())
                return {};

            return result;
        };

        active.add (ApiHelpers::toBoolArgument (ask ("active")));
        enabled.add (ApiHelpers::toBoolArgument (ask ("enabled")));

        // An undefined value would become the word "undefined" when converted, so it is turned
        // into an empty text here.
        const auto text = ask ("text");
        texts.add (text.isVoid() || text.isUndefined() ? juce::String() : text.toString());
    }

    // Swapping only exchanges the contents, which keeps the lock short; the old arrays are freed
    // as locals after it is released.
    const juce::ScopedLock sl (stateLock);
    activeStates.swapWith (active);
    enabledStates.swapWith (enabled);
    itemTexts.swapWith (texts);
}

bool ScriptBroadcaster::ContextMenuListener::isActive (int index) const
{
    // Locked because a menu may ask while refreshState swaps the arrays. An index out of range
    // answers false.
    const juce::ScopedLock sl (stateLock);
    return activeStates[index];
}

bool ScriptBroadcaster::ContextMenuListener::isEnabled (int index) const
{
    const juce::ScopedLock sl (stateLock);
    return enabledStates[index];
}

juce::String ScriptBroadcaster::ContextMenuListener::getText (int index) const
{
    // Returns a copy made under the lock, so the caller's text isn't affected by a later swap; an
    // unknown index gives an empty text.
    const juce::ScopedLock sl (stateLock);
    return itemTexts[index];
}

//==============================================================================
ScriptBroadcaster::RadioGroupListener::RadioGroupListener (ScriptBroadcaster& b, int group, const var& metadataValue)
    : ListenerBase (metadataValue),
      radioGroup (group)
{
    // The attach method composes the texts of group 0 and of a group
    // without buttons.
    if (radioGroup == 0)
        return;

    // Gathers the buttons of the group in the order of the content. Their position in this list,
    // not their place among all components, is the index that the broadcaster sends.
    auto* owner = b.getScriptProcessor();
    auto* content = owner != nullptr ? owner->getScriptingContent() : nullptr;

    if (content != nullptr)
    {
        for (int i = 0; i < content->getNumComponents(); ++i)
        {
            auto* sc = content->getComponent (i);

            if (sc == nullptr || ApiHelpers::toIntArgument (sc->getPropertyByName ("radioGroup")) != radioGroup)
                continue;

            // The button isn't in the list yet, so the current size is the index it is about to
            // get: if the third match is on, size 2 is stored. When several are on, the last one
            // stays.
            if (ApiHelpers::toBoolArgument (sc->getValue()))
                currentIndex.store (buttons.size());

            // Listed before the listener is set, because setting it reports the value at once and
            // getIndexOfCaller can only find a button that is already in the list.
            buttons.components.add (sc);
            sc->setValueListener (&b);
        }
    }

    // No button is on, so the broadcaster's last value decides, provided that it has one;
    // otherwise the index stays at -1, "none".
    if (currentIndex.load() == -1)
    {
        const auto last = b.getLastValues();

        if (! last.isEmpty() && ! last.getFirst().isVoid() && ! last.getFirst().isUndefined())
            currentIndex.store (ApiHelpers::toIntArgument (last.getFirst()));
    }
}

juce::Result ScriptBroadcaster::RadioGroupListener::sendStateTo (TargetBase& target)
{
    // Determined afresh from the buttons, as their values may have changed since. The first one
    // that is on wins. If none is, the index remains -1 and nothing is delivered, which still
    // counts as success.
    currentIndex.store (-1);

    for (int i = 0; i < buttons.size(); ++i)
    {
        if (auto* sc = asComponent (buttons[i]); sc != nullptr && ApiHelpers::toBoolArgument (sc->getValue()))
        {
            currentIndex.store (i);
            return target.deliver ({ i });
        }
    }

    return juce::Result::ok();
}

void ScriptBroadcaster::RadioGroupListener::refreshAfterDelivery (const juce::Array<var>& lastValues)
{
    // The first argument of a delivered message is the index of the button to switch on.
    if (! lastValues.isEmpty())
        setButtonsFromIndex (ApiHelpers::toIntArgument (lastValues.getFirst()));
}

void ScriptBroadcaster::RadioGroupListener::setButtonsFromIndex (int index)
{
    // Stores the new index and compares it with the old one in a single atomic step. That ends the
    // feedback loop: setting the buttons can trigger the value listener and lead back here, but by
    // then the index is already stored. Going from 0 to 2, the exchange returns 0 and the buttons
    // are set; a nested call with 2 gets 2 back and returns.
    if (currentIndex.exchange (index) == index)
        return;

    // Writes to each button, so that the previous one goes off as the new one goes on. An index
    // outside the list, such as -1, switches all of them off.
    for (int j = 0; j < buttons.size(); ++j)
        if (auto* sc = asComponent (buttons[j]))
            sc->setValue (j == index);
}

int ScriptBroadcaster::RadioGroupListener::getIndexOfCaller (const var& component) const
{
    // Compares the objects themselves and not their ids or values; -1 stands for no match.
    for (int i = 0; i < buttons.components.size(); ++i)
        if (buttons.components.getReference (i).get() == component.getObject())
            return i;

    return -1;
}

//==============================================================================
ScriptBroadcaster::InterfaceSizeListener::InterfaceSizeListener (ScriptBroadcaster& b, const var& metadataValue)
    : ListenerBase (metadataValue),
      broadcaster (&b)
{
    auto* owner = b.getScriptProcessor();
    content = owner != nullptr ? owner->getScriptingContent() : nullptr;

    // The attach delivers the current size as the initial message itself
    // (initialiseSource): the size broadcaster's own first call would queue
    // it a second time.
    if (auto* c = content.get())
    {
        // Stored before the registration, so that sendStateTo has a size to deliver even if the
        // interface is never resized. The listener is registered as its base class, and the
        // function casts it back; the destructor has to remove it through the same base.
        lastArgs.set (c->getContentWidth(), c->getContentHeight());
        c->getInterfaceSizeBroadcaster().addListener (static_cast<ListenerBase&> (*this), [] (ListenerBase& l, int w, int h)
        {
            static_cast<InterfaceSizeListener&> (l).sizeChanged (w, h);
        }, false);
    }
}

ScriptBroadcaster::InterfaceSizeListener::~InterfaceSizeListener()
{
    if (auto* c = content.get())
        c->getInterfaceSizeBroadcaster().removeListener (static_cast<ListenerBase&> (*this));

    // Done here and not left to the base class: weak references to this listener must turn null
    // before its own members, such as the stored size, are destroyed.
    masterReference.clear();
}

void ScriptBroadcaster::InterfaceSizeListener::sizeChanged (int width, int height)
{
    const auto copy = lastArgs.set (width, height);

    // Called inside the size broadcaster's delivery.
    if (auto* b = broadcaster.get())
        b->dispatchFromLockedCaller (var (copy));
}

juce::Array<var> ScriptBroadcaster::InterfaceSizeListener::getChildObjects() const
{
    // These are the last width and height, not objects; sendStateTo uses the same pair as its
    // message.
    return lastArgs.get();
}

juce::Array<var> ScriptBroadcaster::InterfaceSizeListener::getInitialMessage (int) const
{
    // Asks the content directly instead of using the stored pair, so it is empty once the content
    // is gone.
    if (auto* c = content.get())
        return { c->getContentWidth(), c->getContentHeight() };

    return {};
}

juce::Result ScriptBroadcaster::InterfaceSizeListener::sendStateTo (TargetBase& target)
{
    return target.deliver (getChildObjects());
}

//==============================================================================
ScriptBroadcaster::ScriptCallListener::ScriptCallItem::ScriptCallItem (Processor* m, const juce::Identifier& id,
                                                                       const DebugableObjectBase::Location& l)
    : module (m),
      method (id),
      location (l)
{
}

namespace
{

// Call sources take no metadata from the script; they share an empty one with a fixed colour.
ScriptBroadcaster::Metadata callListenerMetadata()
{
    ScriptBroadcaster::Metadata m (var(), false);
    m.colour = 0xFFC65638;
    return m;
}

} // namespace

ScriptBroadcaster::ScriptCallListener::ScriptCallListener (ScriptBroadcaster& b, const juce::Identifier& method,
                                                            const DebugableObjectBase::Location& location)
    : ListenerBase (callListenerMetadata())
{
    // A cast across to another base class: the module is null when the script processor is missing
    // or isn't a Processor.
    items.add (new ScriptCallItem (dynamic_cast<Processor*> (b.getScriptProcessor()), method, location));
}

juce::Array<var> ScriptBroadcaster::ScriptCallListener::getChildObjects() const
{
    juce::Array<var> result;

    for (auto* item : items)
        result.add (var (item));

    return result;
}

bool ScriptBroadcaster::ScriptCallListener::hasItemAt (const DebugableObjectBase::Location& location) const
{
    // Tells whether a call site is already listed, by comparing locations; the method name isn't
    // considered.
    for (auto* item : items)
        if (item->location == location)
            return true;

    return false;
}

//==============================================================================
ScriptBroadcaster::DebugableObjectListener::DebugableObjectListener (ScriptBroadcaster& b, const var& metadataValue,
                                                                      DebugableObjectBase* o, const juce::Identifier& id)
    : ListenerBase (metadataValue),
      object (o),
      callbackId (id),
      broadcaster (&b)
{
}

juce::Array<var> ScriptBroadcaster::DebugableObjectListener::getChildObjects() const
{
    // A var can only hold a reference-counted object, which the debug base class doesn't promise,
    // hence the cast. An object that is gone or of another kind leaves the list empty.
    if (auto* o = dynamic_cast<juce::ReferenceCountedObject*> (object.get()))
        return { var (o) };

    return {};
}

juce::Result ScriptBroadcaster::DebugableObjectListener::sendStateTo (TargetBase& target)
{
    // The observed object has no value of its own to report, so the broadcaster's last values
    // serve as the state.
    auto* b = broadcaster.get();

    if (b == nullptr)
        return juce::Result::ok();

    const auto last = b->getLastValues();

    // One unset argument is enough to hold everything back: after (1, undefined) nothing is
    // delivered, so a target never gets a partly filled state from here.
    for (const auto& v : last)
        if (v.isVoid() || v.isUndefined())
            return juce::Result::ok();

    return target.deliver (last);
}

//==============================================================================
ScriptBroadcaster::OtherBroadcasterListener::OtherBroadcasterListener (const juce::Array<juce::WeakReference<ScriptBroadcaster>>& s,
                                                                        const var& metadataValue)
    : ListenerBase (metadataValue),
      sources (s)
{
}

juce::Array<var> ScriptBroadcaster::OtherBroadcasterListener::getChildObjects() const
{
    juce::Array<var> result;

    // A deleted source leaves a void entry instead of being dropped, so that positions still match
    // the indexes used by getInitialMessage.
    for (const auto& s : sources)
        result.add (s.get() != nullptr ? var (s.get()) : var());

    return result;
}

juce::Array<var> ScriptBroadcaster::OtherBroadcasterListener::getInitialMessage (int index) const
{
    // The state of a source broadcaster is whatever it sent last; a deleted source or a wrong
    // index gives an empty message.
    if (juce::isPositiveAndBelow (index, sources.size()))
        if (auto* s = sources.getReference (index).get())
            return s->getLastValues();

    return {};
}

//==============================================================================
const juce::StringArray& ScriptBroadcaster::ComplexDataListener::getTypeNames()
{
    static const juce::StringArray names { "Table", "SliderPack", "AudioFile", "Filter", "DisplayBuffer" };
    return names;
}

ScriptBroadcaster::ComplexDataListener::Item::Item (ScriptBroadcaster& b, ComplexDataUIBase* d, const juce::String& id, int i,
                                                    bool display)
    : isDisplay (display),
      broadcaster (&b),
      data (d),
      moduleId (id),
      index (i)
{
    // Done in the body, when all members are set, because events can arrive from here on. The
    // destructor goes through data again to deregister, so data must still be alive then.
    data->getUpdater().addEventListener (this);
}

ScriptBroadcaster::ComplexDataListener::Item::~Item()
{
    data->getUpdater().removeEventListener (this);
}

void ScriptBroadcaster::ComplexDataListener::Item::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, var value)
{
    using EventType = ComplexDataUIUpdaterBase::EventType;

    // An item handles one of two kinds of event. With isDisplay set it takes display positions
    // only; without it, it drops those and takes the rest except Idle. This keeps a moving
    // playback position from encoding the whole data each time.
    const auto isDisplayEvent = type == EventType::DisplayIndex;

    if (type == EventType::Idle || isDisplayEvent != isDisplay)
        return;

    auto* b = broadcaster.get();

    if (b == nullptr)
        return;

    // Called under the data object's event lock.
    const var current = isDisplay ? value : var (data->toBase64String());
    // Has the same shape as getInitialMessage: module id, slot index, value. A display item passes
    // on the event's own value, while a content item ignores it and sends the complete data as
    // Base64.
    b->dispatchFromLockedCaller (var (juce::Array<var> { moduleId, index, current }));
}

var ScriptBroadcaster::ComplexDataListener::Item::getCurrentValue() const
{
    // Counterpart of the event for a target that joins later: the last known position or the
    // encoded content.
    if (isDisplay)
        return (double) data->getUpdater().getLastDisplayIndex();

    return data->toBase64String();
}

// A JUCE Identifier must not be empty, so a missing type text gets a general name as its id, while
// typeText itself stays empty.
ScriptBroadcaster::ComplexDataListener::ComplexDataListener (ScriptBroadcaster& b, const juce::Array<Slot>& slots, bool isDisplay,
                                                              const juce::String& text, const var& metadataValue)
    : ListenerBase (metadataValue),
      typeId (text.isEmpty() ? juce::Identifier ("ComplexData") : juce::Identifier (text)),
      typeText (text)
{
    // Slots without data are skipped, so an item's position can differ from its slot's; the slot
    // index in the messages comes from the slot itself.
    for (const auto& slot : slots)
        if (slot.data != nullptr)
            items.add (new Item (b, slot.data, slot.moduleId, slot.index, isDisplay));
}

juce::Array<var> ScriptBroadcaster::ComplexDataListener::getChildObjects() const
{
    juce::Array<var> result;

    for (auto* item : items)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("processorId", item->moduleId);
        o->setProperty ("type", typeText);
        o->setProperty ("index", item->index);
        result.add (var (o));
    }

    return result;
}

juce::Array<var> ScriptBroadcaster::ComplexDataListener::getInitialMessage (int index) const
{
    if (auto* item = items[index])
        return { item->moduleId, item->index, item->getCurrentValue() };

    return {};
}

juce::Result ScriptBroadcaster::ComplexDataListener::sendStateTo (TargetBase& target)
{
    return deliverEach (target, items.size(), [this] (int i) { return getInitialMessage (i); });
}

//==============================================================================
ScriptBroadcaster::NonRealtimeSource::NonRealtimeSource (ScriptBroadcaster& b, const var& metadataValue)
    : ListenerBase (metadataValue),
      broadcaster (&b),
      mc (controllerOf (b))
{
    // Called at once with the current state.
    if (mc != nullptr)
        mc->getNonRealtimeBroadcaster().addListener (static_cast<ListenerBase&> (*this), [] (ListenerBase& l, bool v)
        {
            static_cast<NonRealtimeSource&> (l).changed (v);
        });
}

ScriptBroadcaster::NonRealtimeSource::~NonRealtimeSource()
{
    // Relies on the controller kept since construction and not on the weak broadcaster, so the
    // listener is removed even if the broadcaster has already gone.
    if (mc != nullptr)
        mc->getNonRealtimeBroadcaster().removeListener (static_cast<ListenerBase&> (*this));

    masterReference.clear();
}

bool ScriptBroadcaster::NonRealtimeSource::isNonRealtime() const
{
    // Without a sample manager the answer is false, that is, realtime.
    auto* manager = mc != nullptr ? mc->getSampleManagerIfBuilt() : nullptr;
    return manager != nullptr && manager->isNonRealtimeApplied();
}

void ScriptBroadcaster::NonRealtimeSource::changed (bool nonRealtime)
{
    if (auto* b = broadcaster.get())
        b->dispatchMessage (var (juce::Array<var> { nonRealtime }), true);
}

juce::Result ScriptBroadcaster::NonRealtimeSource::sendStateTo (TargetBase& target)
{
    // Reads the state anew instead of keeping the last one reported, so a target gets the value
    // that holds at this moment.
    return target.deliver ({ isNonRealtime() });
}

//==============================================================================
ScriptBroadcaster::ProcessingSpecSource::ProcessingSpecSource (ScriptBroadcaster& b, const var& metadataValue)
    : ListenerBase (metadataValue),
      broadcaster (&b),
      mc (controllerOf (b))
{
    // Called at once with the current rate and block size.
    if (mc != nullptr)
        mc->getProcessingSettingsBroadcaster().addListener (static_cast<ListenerBase&> (*this), [] (ListenerBase& l, double rate, int size)
        {
            static_cast<ProcessingSpecSource&> (l).specsChanged (rate, size);
        });
}

ScriptBroadcaster::ProcessingSpecSource::~ProcessingSpecSource()
{
    if (mc != nullptr)
        mc->getProcessingSettingsBroadcaster().removeListener (static_cast<ListenerBase&> (*this));

    masterReference.clear();
}

void ScriptBroadcaster::ProcessingSpecSource::specsChanged (double sampleRate, int blockSize)
{
    // Kept for sendStateTo as well, so a target that joins later receives the same pair, for
    // instance (44100, 512), without asking the controller.
    const auto copy = args.set (sampleRate, blockSize);

    // Called inside the rate and block-size broadcaster's delivery.
    if (auto* b = broadcaster.get())
        b->dispatchFromLockedCaller (var (copy));
}

juce::Result ScriptBroadcaster::ProcessingSpecSource::sendStateTo (TargetBase& target)
{
    // Empty until the first report, for example when there is no controller. Nothing is sent then,
    // rather than a message without rate and block size.
    const auto current = args.get();
    return current.isEmpty() ? juce::Result::ok() : target.deliver (current);
}

} // namespace ScriptingObjects
} // namespace vantor
