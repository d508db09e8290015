/*
 * Connects a ScriptBroadcaster to what can trigger it: component properties, visibility, values
 * and mouse events, radio groups, the interface size, complex data, module parameters, routing
 * matrices, sample maps, equaliser events and other broadcasters. A source registers with the
 * object it watches, usually in its constructor, and turns a notification into an argument list
 * for the broadcaster's core. The same state can also be pulled: getInitialMessage and sendStateTo
 * read the current arguments, so a single target can be brought up to date without a new event.
 * Sources that dispatch by themselves hold the core weakly and lock it per notification, so one
 * that arrives after the core went does nothing. Where the notification arrives inside another
 * object's delivery or lock, the message goes through dispatchFromLockedCaller instead of
 * dispatchMessage.
 */
#include "scripting/objects/broadcasters/ScriptBroadcasterSources.h"

#include "core/pools/PoolReference.h"
#include "core/tree/Processor.h"
#include "core/tree/modulation/Modulation.h"
#include "core/tree/routing/RoutingMatrix.h"
#include "frontend/controller/MainController.h"
#include "frontend/threads/SampleManager.h"
#include "modules/effects/filters/CurveEq.h"
#include "sampler/module/ModulatorSampler.h"
#include "sampler/sound/SampleIds.h"
#include "scripting/objects/modules/ScriptingModules.h"
#include "scripting/objects/modules/ScriptingSamplerSound.h"
#include "scripting/content/ScriptComponent.h"
#include "scripting/content/ScriptingContent.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

#include <cmath>
#include <optional>

namespace vantor
{
namespace ScriptingObjects
{

using juce::var;
using ScriptComponent = ScriptingApi::Content::ScriptComponent;

namespace
{

// Null for a value that holds no object as well as for an object of another type, so one test
// covers both. getObject() returns null for plain values, and a dynamic_cast of null stays null.
ScriptComponent* asComponent (const var& v) noexcept
{
    return dynamic_cast<ScriptComponent*> (v.getObject());
}

// Values that are no script component are left out, so a position in the list can differ from the
// position in the input: { a, 5, b } gives a at 0 and b at 1.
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
    // Messages are made one at a time, right before their delivery, so a later message already
    // reflects what an earlier delivery changed.
    for (int i = 0; i < num; ++i)
    {
        const auto message = messageAt (i);

        // An empty list means that this position has nothing to report, for example because its
        // component went. It is skipped and does not count as a failure.
        if (message.isEmpty())
            continue;

        const auto r = target.deliver (message);

        if (r.failed())
            return r;
    }

    return juce::Result::ok();
}

// Null for a broadcaster without a script processor. The sources that keep the result test it
// before they register and again before they unregister.
MainController* controllerOf (ScriptBroadcaster& b)
{
    auto* owner = b.getScriptProcessor();
    return owner != nullptr ? owner->getScriptMainController() : nullptr;
}

} // namespace

//==============================================================================
juce::Array<var> StoredPair::set (const var& first, const var& second)
{
    // The lock covers both writes and the copy that is returned, so a caller gets exactly the pair
    // it stored, even when another thread stores a different one right after.
    const juce::ScopedLock sl (lock);

    // juce::Array::set appends when the index is past the end, so both places are made before they
    // are written. This runs at the first call; from then on the size stays 2.
    while (values.size() < 2)
        values.add (var());

    values.set (0, first);
    values.set (1, second);
    return values;
}

// A copy made under the lock. It is empty until the first set, which lets a reader tell "nothing
// reported yet" from a stored pair.
juce::Array<var> StoredPair::get() const
{
    const juce::ScopedLock sl (lock);
    return values;
}

//==============================================================================
juce::Array<var> ComponentList::get() const
{
    // Entries that read null are dropped, so the result can be shorter than the list. Code that
    // depends on positions goes through operator[] instead, which keeps them.
    juce::Array<var> result;

    for (const auto& c : components)
        if (auto* sc = c.get())
            result.add (var (sc));

    return result;
}

var ComponentList::operator[] (int index) const
{
    // juce::Array returns a default element for an index out of range, so a bad index and a
    // component that went both end in the void value below.
    if (auto* sc = components[index].get())
        return var (sc);

    return {};
}

//==============================================================================
struct ScriptBroadcaster::ComponentPropertyListener::InternalListener
{
    // Watches the listed properties of one component. The component is held weakly because the
    // script content may drop it while the source is still attached.
    InternalListener (ScriptBroadcaster& b, ScriptComponent& c, const juce::Array<juce::Identifier>& ids)
        : component (&c),
          broadcaster (b.getCore())
    {
        // The ids as text, made once here, because a message carries the property name as a string
        // and not as an identifier.
        for (const auto& id : ids)
            names.set (id, id.toString());

        // Synchronous: the callback runs inside the property change, on the thread that made it.
        listener.setCallback (c.getPropertyValueTree(), ids, valuetree::NotificationMode::Synchronous,
                              [this] (juce::Identifier id, var value) { propertyChanged (id, value); });
    }

    void propertyChanged (const juce::Identifier& id, var value)
    {
        // Both are held weakly, so either may be gone by the time the property changes. Locking
        // the core here also keeps it alive until the dispatch returns.
        auto* sc = dynamic_cast<ScriptComponent*> (component.get());
        const auto b = broadcaster.lock();

        if (sc == nullptr || b == nullptr)
            return;

        // Not stored in the tree: the registered default.
        if (value.isVoid() || value.isUndefined())
            value = sc->getPropertyByName (id);

        // Built here rather than kept: two threads may change the tree.
        b->dispatchMessage (var (juce::Array<var> { var (sc), names[id], value }), false);
    }

    juce::WeakReference<ConstScriptingObject> component;
    // Weak, so that a watcher does not extend the core's life beyond a dispatch that is running.
    std::weak_ptr<ScriptBroadcaster::Core> broadcaster;
    juce::NamedValueSet names;
    // Declared last and therefore destroyed first: its callback captures this and reads the
    // members above.
    valuetree::PropertyListener listener;
};

// Checks first, then watches. A constructor cannot return a failure, so the first property a
// component does not know is left in illegalId. With components A and B and the ids x and y, where
// only B lacks y, illegalId becomes "y".
ScriptBroadcaster::ComponentPropertyListener::ComponentPropertyListener (ScriptBroadcaster& b, const var& componentIds,
                                                                          const var& ids, const var& metadataValue)
    : ListenerBase (metadataValue),
      propertyIds (ApiHelpers::getIdListFromVar (ids))
{
    const auto components = b.getComponentsFromVar (componentIds);

    for (const auto& c : components)
    {
        // The break in the inner loop leaves only that loop. This test ends the outer one, so the
        // first unknown id is not overwritten by a later component's.
        if (illegalId.isNotEmpty())
            break;

        for (const auto& id : propertyIds)
        {
            // The cast is used unchecked here and below, which requires getComponentsFromVar to
            // return script components only.
            if (asComponent (c)->getIndexOfId (id) < 0)
            {
                illegalId = id.toString();
                break;
            }
        }
    }

    // One watcher per component, in the order of the components. getInitialMessage relies on that
    // order when it splits its index.
    for (const auto& c : components)
        items.add (new InternalListener (b, *asComponent (c), propertyIds));
}

ScriptBroadcaster::ComponentPropertyListener::~ComponentPropertyListener() = default;

juce::Array<var> ScriptBroadcaster::ComponentPropertyListener::getChildObjects() const
{
    juce::Array<var> result;

    for (auto* item : items)
    {
        // A DynamicObject is reference counted: the var made in the add call below takes it over,
        // so nothing has to delete it.
        auto* o = new juce::DynamicObject();
        o->setProperty ("component", var (item->component.get()));
        o->setProperty ("properties", ApiHelpers::idListToVar (propertyIds));
        result.add (var (o));
    }

    return result;
}

// One message for each pair of component and property. The flat index runs through all properties
// of the first component, then those of the second, and so on.
int ScriptBroadcaster::ComponentPropertyListener::getNumInitialMessages() const
{
    return items.size() * propertyIds.size();
}

juce::Array<var> ScriptBroadcaster::ComponentPropertyListener::getInitialMessage (int index) const
{
    const auto numIds = propertyIds.size();

    if (numIds > 0 && juce::isPositiveAndBelow (index, getNumInitialMessages()))
    {
        // The quotient picks the component and the remainder the property. With 3 properties,
        // index 7 is component 7 / 3 = 2 and property 7 % 3 = 1.
        if (auto* sc = dynamic_cast<ScriptComponent*> (items[index / numIds]->component.get()))
        {
            const auto& id = propertyIds.getReference (index % numIds);
            return { var (sc), id.toString(), sc->getPropertyByName (id) };
        }
    }

    // Three void values rather than an empty list, so the message keeps the length of a property
    // message. sendStateTo recognises it by its void first value.
    return { var(), var(), var() };
}

juce::Result ScriptBroadcaster::ComponentPropertyListener::sendStateTo (TargetBase& target)
{
    return deliverEach (target, getNumInitialMessages(), [this] (int i)
    {
        // A void component marks a position whose component went. It is turned into the empty list
        // that deliverEach skips, so a target does not receive three void values.
        auto m = getInitialMessage (i);
        return m.getFirst().isVoid() ? juce::Array<var>() : m;
    });
}

//==============================================================================
struct ScriptBroadcaster::ComponentVisibilityListener::InternalListener
{
    // Watches whether one component can be seen, which depends on its own "visible" property and
    // on those of the components around it.
    InternalListener (ScriptBroadcaster& b, ScriptComponent& c)
        : component (&c),
          broadcaster (b.getCore()),
          tree (c.getPropertyValueTree())
    {
        auto root = tree;

        // Climbs to the top of the tree, because hiding a parent hides this component too and that
        // change happens on the parent's node. The climb uses the nesting found at construction.
        while (root.getParent().isValid())
            root = root.getParent();

        listener.setCallback (root, { "visible" }, valuetree::NotificationMode::Synchronous,
                              [this] (juce::ValueTree changed, juce::Identifier) { visibilityChanged (changed); });
    }

    void visibilityChanged (const juce::ValueTree& changed)
    {
        // The listener hears "visible" changes in the whole tree. Only those on this component or
        // on one of its ancestors can alter the result: for a button inside a panel, a change on
        // the panel passes and a change on a neighbouring button is dropped.
        if (changed != tree && ! tree.isAChildOf (changed))
            return;

        if (const auto b = broadcaster.lock())
            b->dispatchMessage (var (getMessage()), false);
    }

    // (id, visible through every ancestor).
    juce::Array<var> getMessage() const
    {
        bool isVisible = true;

        // Walks up from the component until a hidden node is found or a node that is no
        // "Component" ends the chain. A node without the property counts as visible. A visible
        // button in a hidden panel therefore gives false.
        for (auto t = tree; isVisible && t.isValid() && t.hasType ("Component"); t = t.getParent())
            isVisible = ApiHelpers::toBoolArgument (t.getProperty ("visible", true));

        // The first argument is the component's id as stored in the tree, not the component object
        // that the property and value sources send.
        return { tree.getProperty ("id"), isVisible };
    }

    // Used for getChildObjects alone. The message is built from the tree, so it can still be made
    // when this reads null.
    juce::WeakReference<ConstScriptingObject> component;
    std::weak_ptr<ScriptBroadcaster::Core> broadcaster;
    juce::ValueTree tree;
    // Declared last so that it goes first, before the tree and the core reference its callback
    // reads.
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

    // Components that went are left out, so these positions need not match those of
    // getInitialMessage.
    for (auto* item : items)
        if (auto* c = item->component.get())
            result.add (var (c));

    return result;
}

juce::Array<var> ScriptBroadcaster::ComponentVisibilityListener::getInitialMessage (int index) const
{
    // An OwnedArray returns null for an index out of range, so such an index gives the empty list.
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
            sc->setValueListener (b.getCore());
}

// The pair (component, current value), read at the time of the call. A component that went gives
// the empty list, which deliverEach skips.
juce::Array<var> ScriptBroadcaster::ComponentValueListener::getInitialMessage (int index) const
{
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
    // A local static: built at the first call, once even when several threads race for it, and the
    // returned reference stays valid until the program ends.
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
            // The broadcaster itself is registered as the listener, so mouse events reach it
            // without passing through this source. The source keeps just the list of components.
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
    const std::weak_ptr<Core> weak (b.getCore());

    // The components keep copies of these functions, which can outlive this source. They therefore
    // capture the core weakly and not this. The fallback must have exactly the type that f
    // returns, since both returns share one deduced type; that is why the callers pass
    // juce::String() and not a literal.
    const auto ask = [weak] (auto&& f, auto fallback)
    {
        if (const auto owner = weak.lock())
            return owner->withFirstContextMenu ([&] (ContextMenuListener* first) { return first != nullptr ? f (*first) : fallback; });

        return fallback;
    };

    ScriptComponent::MouseListenerData data;
    data.listener = &b;
    data.callbackLevel = 1;
    // The tick, enabled and text answers below come from the arrays that refreshState filled, so
    // opening a menu runs no script code.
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
            // An entry this broadcaster already has on the component goes first, so attaching
            // again replaces it and does not add a second one.
            sc->removeMouseListener (&b);
            sc->addMouseListener (data);
        }
    }

    // Last, once the functions are in place. Until this fills the arrays, each item reads as
    // inactive and disabled with an empty text.
    refreshState();
}

ScriptBroadcaster::ContextMenuListener::~ContextMenuListener()
{
    // Removed from the source's components. While the broadcaster goes its
    // weak reference reads null already (cleared before it removes its
    // sources): the entries stay with a listener that reads null, which the
    // components skip and drop at their next change.
    if (auto* b = broadcaster.get())
        for (auto& c : components.components)
            if (auto* sc = dynamic_cast<ScriptComponent*> (c.get()))
                sc->removeMouseListener (b);
}

// Asks the script function for the three states of each item and stores the answers for the menu.
// With 4 items that makes 12 synchronous calls, so it belongs on a thread where script code may
// run.
void ScriptBroadcaster::ContextMenuListener::refreshState()
{
    juce::Array<bool> active, enabled;
    juce::StringArray texts;

    for (int i = 0; i < numItems; ++i)
    {
        const auto ask = [this, i] (const char* state) -> var
        {
            // Without a function or an engine the answer is void, the same as after a failed call.
            // One failing item does not stop the others from being asked.
            if (! stateFunction.hasFunction() || ! stateFunction.hasEngine())
                return {};

            // The script function receives the name of the state and the item's index, which
            // counts from 0.
            var args[2] = { var (state), var (i) };
            var result;

            if (stateFunction.callSync (args, 2, &result).failed())
                return {};

            return result;
        };

        active.add (ApiHelpers::toBoolArgument (ask ("active")));
        enabled.add (ApiHelpers::toBoolArgument (ask ("enabled")));

        const auto text = ask ("text");
        // An undefined value would turn into the text "undefined" when converted, so void and
        // undefined both become an empty text.
        texts.add (text.isVoid() || text.isUndefined() ? juce::String() : text.toString());
    }

    // Locked for the swap alone. The script calls above run unlocked, and a menu that asks
    // meanwhile sees the previous complete set. The old contents end up in the locals, which are
    // freed after the lock is released.
    const juce::ScopedLock sl (stateLock);
    activeStates.swapWith (active);
    enabledStates.swapWith (enabled);
    itemTexts.swapWith (texts);
}

bool ScriptBroadcaster::ContextMenuListener::isActive (int index) const
{
    const juce::ScopedLock sl (stateLock);
    // An index out of range reads as false here and in isEnabled, and as an empty string in
    // getText, since the JUCE arrays return a default element for it.
    return activeStates[index];
}

bool ScriptBroadcaster::ContextMenuListener::isEnabled (int index) const
{
    const juce::ScopedLock sl (stateLock);
    return enabledStates[index];
}

juce::String ScriptBroadcaster::ContextMenuListener::getText (int index) const
{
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

    auto* owner = b.getScriptProcessor();
    auto* content = owner != nullptr ? owner->getScriptingContent() : nullptr;

    if (content != nullptr)
    {
        // The buttons are collected in the order of the content's components. The position in this
        // list, and not an id, is the value the group sends.
        for (int i = 0; i < content->getNumComponents(); ++i)
        {
            auto* sc = content->getComponent (i);

            if (sc == nullptr || ApiHelpers::toIntArgument (sc->getPropertyByName ("radioGroup")) != radioGroup)
                continue;

            // Stored before the button is added, so the present size is the position it is about
            // to get: for the third matching button the size is 2, which becomes its index. If
            // several buttons are on, the last one counts.
            if (ApiHelpers::toBoolArgument (sc->getValue()))
                currentIndex.store (buttons.size());

            // Added before the listener is set, because setting it reports the current value at
            // once and the button should be in the list by then.
            buttons.components.add (sc);
            sc->setValueListener (b.getCore());
        }
    }

    // -1 stands for "no button is on". The broadcaster's last value is then taken as the index,
    // unless it is void or undefined.
    if (currentIndex.load() == -1)
    {
        const auto last = b.getLastValues();

        if (! last.isEmpty() && ! last.getFirst().isVoid() && ! last.getFirst().isUndefined())
            currentIndex.store (ApiHelpers::toIntArgument (last.getFirst()));
    }
}

juce::Result ScriptBroadcaster::RadioGroupListener::sendStateTo (TargetBase& target)
{
    // Worked out anew from the buttons' present values and not from the stored index, which may be
    // older than the last change of a button.
    currentIndex.store (-1);

    for (int i = 0; i < buttons.size(); ++i)
    {
        if (auto* sc = asComponent (buttons[i]); sc != nullptr && ApiHelpers::toBoolArgument (sc->getValue()))
        {
            currentIndex.store (i);
            // The index is sent as the only argument. With no button on, the loop ends without a
            // delivery; the stored index stays -1 and the result is still ok.
            return target.deliver ({ i });
        }
    }

    return juce::Result::ok();
}

// Brings the buttons in line with what was just delivered: when a script sends 2 through the
// broadcaster, the button at position 2 goes on and the others go off.
void ScriptBroadcaster::RadioGroupListener::refreshAfterDelivery (const juce::Array<var>& lastValues)
{
    if (! lastValues.isEmpty())
        setButtonsFromIndex (ApiHelpers::toIntArgument (lastValues.getFirst()));
}

void ScriptBroadcaster::RadioGroupListener::setButtonsFromIndex (int index)
{
    // Setting the buttons can lead to further deliveries that come back here with the same index;
    // they end at this test and do not loop. The exchange is atomic, so of two threads with the
    // same new index just one sets the buttons.
    if (currentIndex.exchange (index) == index)
        return;

    // An index that no button has, such as -1, switches all of them off. Positions are kept even
    // when a component went, so the remaining buttons keep their index.
    for (int j = 0; j < buttons.size(); ++j)
        if (auto* sc = asComponent (buttons[j]))
            sc->setValue (j == index);
}

// Finds the button by comparing object addresses and returns its position, the value the group
// broadcasts. An object that is no button of the group gives -1.
int ScriptBroadcaster::RadioGroupListener::getIndexOfCaller (const var& component) const
{
    for (int i = 0; i < buttons.components.size(); ++i)
        if (buttons.components.getReference (i).get() == component.getObject())
            return i;

    return -1;
}

//==============================================================================
ScriptBroadcaster::InterfaceSizeListener::InterfaceSizeListener (ScriptBroadcaster& b, const var& metadataValue)
    : ListenerBase (metadataValue),
      broadcaster (b.getCore())
{
    auto* owner = b.getScriptProcessor();
    content = owner != nullptr ? owner->getScriptingContent() : nullptr;

    // The attach delivers the current size as the initial message itself
    // (initialiseSource): the size broadcaster's own first call would queue
    // it a second time.
    if (auto* c = content.get())
    {
        // Stored before the registration, so sendStateTo has a size to deliver even if the
        // interface is never resized.
        lastArgs.set (c->getContentWidth(), c->getContentHeight());
        c->getInterfaceSizeBroadcaster().addListener (static_cast<ListenerBase&> (*this), [] (ListenerBase& l, int w, int h)
        {
            // The source is registered through its ListenerBase part and cast back here. The
            // destructor has to pass the same part, or the removal would not match the
            // registration.
            static_cast<InterfaceSizeListener&> (l).sizeChanged (w, h);
        }, false);
    }
}

ScriptBroadcaster::InterfaceSizeListener::~InterfaceSizeListener()
{
    // The content is held weakly: if it went first, its size broadcaster went with it and there is
    // nothing to unregister from.
    if (auto* c = content.get())
        c->getInterfaceSizeBroadcaster().removeListener (static_cast<ListenerBase&> (*this));

    // Cleared here rather than in the base class, so that weak references to this source read null
    // before the members of the derived class are destroyed.
    masterReference.clear();
}

void ScriptBroadcaster::InterfaceSizeListener::sizeChanged (int width, int height)
{
    // Works on the returned copy, so the width and height in the message belong to the same
    // change.
    const auto copy = lastArgs.set (width, height);

    // Called inside the size broadcaster's delivery.
    if (const auto b = broadcaster.lock())
        b->dispatchFromLockedCaller (var (copy));
}

juce::Array<var> ScriptBroadcaster::InterfaceSizeListener::getChildObjects() const
{
    // This source has no child objects. It returns the last width and height instead, and
    // sendStateTo delivers exactly this list.
    return lastArgs.get();
}

juce::Array<var> ScriptBroadcaster::InterfaceSizeListener::getInitialMessage (int) const
{
    // Read from the content at the time of the call, while getChildObjects returns the size stored
    // at the last notification.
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

ScriptBroadcaster::Metadata callListenerMetadata()
{
    // A call site is found while script code runs and brings no metadata of its own, so it gets an
    // empty set with a fixed colour.
    ScriptBroadcaster::Metadata m (var(), false);
    m.colour = 0xFFC65638;
    return m;
}

} // namespace

ScriptBroadcaster::ScriptCallListener::ScriptCallListener (ScriptBroadcaster& b, const juce::Identifier& method,
                                                            const DebugableObjectBase::Location& location)
    : ListenerBase (callListenerMetadata())
{
    // The owner becomes the item's module only if it is also a Processor. Otherwise the cast gives
    // null, so code that reads the module has to expect that.
    items.add (new ScriptCallItem (dynamic_cast<Processor*> (b.getScriptProcessor()), method, location));
}

juce::Array<var> ScriptBroadcaster::ScriptCallListener::getChildObjects() const
{
    juce::Array<var> result;

    for (auto* item : items)
        result.add (var (item));

    return result;
}

// Tells whether a call from this place already has an item. Asked before adding, it keeps repeated
// calls from one line down to a single item.
bool ScriptBroadcaster::ScriptCallListener::hasItemAt (const DebugableObjectBase::Location& location) const
{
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
      broadcaster (b.getCore())
{
}

juce::Array<var> ScriptBroadcaster::DebugableObjectListener::getChildObjects() const
{
    // A cast across the class hierarchy: DebugableObjectBase is not itself reference counted, and
    // a var can hold only a reference-counted object. An object that went, or one of another kind,
    // gives the empty list.
    if (auto* o = dynamic_cast<juce::ReferenceCountedObject*> (object.get()))
        return { var (o) };

    return {};
}

juce::Result ScriptBroadcaster::DebugableObjectListener::sendStateTo (TargetBase& target)
{
    const auto b = broadcaster.lock();

    // A core that went leaves nothing to send, which is not an error for the target.
    if (b == nullptr)
        return juce::Result::ok();

    // The watched object has no state this source could read, so the broadcaster's own last values
    // stand in for it.
    const auto last = b->getLastValues();

    // One value that is not set yet makes the whole list incomplete, and nothing is delivered. For
    // two arguments with the values 3 and undefined the target is left alone and the result is ok.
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

    // A broadcaster that went leaves a void entry, so the positions stay the same as those
    // getInitialMessage takes.
    for (const auto& s : sources)
        result.add (s.get() != nullptr ? var (s.get()) : var());

    return result;
}

juce::Array<var> ScriptBroadcaster::OtherBroadcasterListener::getInitialMessage (int index) const
{
    // The range is tested first because getReference, unlike operator[], needs a valid index.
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

// Watches one data object for one of two things: its content, or its display position when display
// is true. The data pointer must not be null, which the constructor of ComplexDataListener ensures
// by skipping empty slots.
ScriptBroadcaster::ComplexDataListener::Item::Item (ScriptBroadcaster& b, ComplexDataUIBase* d, const juce::String& id, int i,
                                                    bool display)
    : isDisplay (display),
      broadcaster (b.getCore()),
      data (d),
      moduleId (id),
      index (i)
{
    // Done in the body, after all members are set, because an event may arrive from another thread
    // as soon as the registration stands.
    data->getUpdater().addEventListener (this);
}

ScriptBroadcaster::ComplexDataListener::Item::~Item()
{
    data->getUpdater().removeEventListener (this);
}

void ScriptBroadcaster::ComplexDataListener::Item::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, var value)
{
    using EventType = ComplexDataUIUpdaterBase::EventType;

    const auto isDisplayEvent = type == EventType::DisplayIndex;

    // A display item takes only DisplayIndex events and a content item takes the others except
    // Idle. So moving a playback position does not send the whole content, and an edit does not
    // trigger a display item.
    if (type == EventType::Idle || isDisplayEvent != isDisplay)
        return;

    const auto b = broadcaster.lock();

    if (b == nullptr)
        return;

    // Called by the data object's deliveries, on any thread but the audio
    // thread and on two at once (a synchronous send and the message
    // thread's tick): the core takes the message under its own lock, and no
    // script code runs on the caller's thread.
    const var current = isDisplay ? value : var (data->toBase64String());
    // The arguments are (module id, index, value). For a content item the value is the data's
    // complete state as Base64 text, whatever the event itself carried.
    b->dispatchFromLockedCaller (var (juce::Array<var> { moduleId, index, current }));
}

// The pulled counterpart of onComplexDataEvent: the last display position as a number, or the
// content as Base64 text, so an initial message has the same form as a later one.
var ScriptBroadcaster::ComplexDataListener::Item::getCurrentValue() const
{
    if (isDisplay)
        return (double) data->getUpdater().getLastDisplayIndex();

    return data->toBase64String();
}

// An Identifier cannot be made from an empty string, so an empty text gives the type id
// "ComplexData" while typeText stays empty.
ScriptBroadcaster::ComplexDataListener::ComplexDataListener (ScriptBroadcaster& b, const juce::Array<Slot>& slots, bool isDisplay,
                                                              const juce::String& text, const var& metadataValue)
    : ListenerBase (metadataValue),
      typeId (text.isEmpty() ? juce::Identifier ("ComplexData") : juce::Identifier (text)),
      typeText (text)
{
    // Slots without data are skipped, so a position in items can differ from the position in
    // slots. The slot's own index travels in the item.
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
    // Null for an index out of range; the empty list returned then is skipped by deliverEach.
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
      broadcaster (b.getCore()),
      mc (controllerOf (b))
{
    // Called at once with the current state.
    if (mc != nullptr)
        mc->getNonRealtimeBroadcaster().addListener (static_cast<ListenerBase&> (*this), [] (ListenerBase& l, bool v)
        {
            // First runs inside the constructor, so changed may use only what the initialiser list
            // has already set: the core and the controller.
            static_cast<NonRealtimeSource&> (l).changed (v);
        });
}

ScriptBroadcaster::NonRealtimeSource::~NonRealtimeSource()
{
    // Unregistered before anything else, while the object is still complete, so that no further
    // change is reported to a source that is being destroyed.
    if (mc != nullptr)
        mc->getNonRealtimeBroadcaster().removeListener (static_cast<ListenerBase&> (*this));

    masterReference.clear();
}

bool ScriptBroadcaster::NonRealtimeSource::isNonRealtime() const
{
    // A sample manager that is not built yet counts as realtime, and so does a missing controller.
    // The value read is the state the manager has applied.
    auto* manager = mc != nullptr ? mc->getSampleManagerIfBuilt() : nullptr;
    return manager != nullptr && manager->isNonRealtimeApplied();
}

void ScriptBroadcaster::NonRealtimeSource::changed (bool nonRealtime)
{
    if (const auto b = broadcaster.lock())
        b->dispatchMessage (var (juce::Array<var> { nonRealtime }), true);
}

juce::Result ScriptBroadcaster::NonRealtimeSource::sendStateTo (TargetBase& target)
{
    return target.deliver ({ isNonRealtime() });
}

//==============================================================================
ScriptBroadcaster::ProcessingSpecSource::ProcessingSpecSource (ScriptBroadcaster& b, const var& metadataValue)
    : ListenerBase (metadataValue),
      broadcaster (b.getCore()),
      mc (controllerOf (b))
{
    // Called at once with the current rate and block size.
    if (mc != nullptr)
        mc->getProcessingSettingsBroadcaster().addListener (static_cast<ListenerBase&> (*this), [] (ListenerBase& l, double rate, int size)
        {
            // First runs inside the constructor and fills args there, so a source with a
            // controller has a rate and block size to send from the start.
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
    // Stored before the core is looked up, so the pair is kept for sendStateTo even when it cannot
    // be dispatched. The returned copy keeps rate and size together if another change follows at
    // once.
    const auto copy = args.set (sampleRate, blockSize);

    // Called inside the rate and block-size broadcaster's delivery.
    if (const auto b = broadcaster.lock())
        b->dispatchFromLockedCaller (var (copy));
}

juce::Result ScriptBroadcaster::ProcessingSpecSource::sendStateTo (TargetBase& target)
{
    // Empty as long as no rate was reported, which stays so without a controller. Nothing is
    // delivered then and the result is ok.
    const auto current = args.get();
    return current.isEmpty() ? juce::Result::ok() : target.deliver (current);
}

//==============================================================================
namespace
{

// A function of its own because both listener bases need the dispatcher in the initialiser list,
// before the members exist.
dispatch::RootObject& rootDispatcherOf (Processor& module)
{
    return module.getMainController()->getRootDispatcher();
}

// A text a target throws while it handles a module's message is dropped.
void sendGuarded (ScriptBroadcaster::Core& b, const var& message)
{
    // Only a juce::String is caught, the type in which the text is thrown. Any other exception
    // passes on to the module's delivery.
    try
    {
        b.dispatchFromLockedCaller (message);
    }
    catch (const juce::String&)
    {
    }
}

} // namespace

// Watches one module for three kinds of change: listed parameters, the bypass state and the
// modulation intensity. The last two are chosen by specialName and share one slot, so an item
// reports at most one of them.
ScriptBroadcaster::ModuleParameterListener::ProcessorListener::ProcessorListener (ScriptBroadcaster& b, Processor& m,
                                                                                  const juce::Array<juce::uint16>& indexList,
                                                                                  const juce::String& special, bool idsAsNumbers)
    : Processor::AttributeListener (rootDispatcherOf (m)),
      Processor::BypassListener (rootDispatcherOf (m)),
      broadcaster (b.getCore()),
      module (&m),
      moduleId (m.getId()),
      indexes (indexList),
      specialName (special)
{
    for (const auto index : indexes)
    {
        // The values are noted before the connection below, so the first notification is already
        // compared with a real value. lastValues and parameterIds run parallel to indexes: one
        // position addresses all three.
        lastValues.add (m.getAttribute (index));
        // With idsAsNumbers, change messages name the parameter by its index, otherwise by its
        // identifier text.
        parameterIds.add (idsAsNumbers ? var ((int) index) : var (m.getIdentifierForParameterIndex (index).toString()));
    }

    // An empty list has no data to point to, so an item that watches only the special entry is not
    // connected here.
    if (! indexes.isEmpty())
        connectToProcessor (m, indexes.getRawDataPointer(), indexes.size(), dispatch::sendNotificationAsyncHiPriority);

    if (specialName == "Bypassed" || specialName == "Enabled")
    {
        // Both names use the same bypass notification. They differ in the value that is sent: 1
        // for a bypassed module with "Bypassed", 1 for an active one with "Enabled".
        m.addBypassListener (this, dispatch::sendNotificationAsyncHiPriority);
        listensToBypass = true;
    }
    else if (specialName == "Intensity")
    {
        // The initial messages carry the current intensity.
        if (auto* mod = dynamic_cast<Modulation*> (&m))
        {
            // Registered directly as ProcessorListener, so the destructor passes the same type
            // when it removes it. The flag below records that there is something to remove.
            mod->getIntensityBroadcaster().addListener (*this, [] (ProcessorListener& l, float v) { l.intensityChanged (v); }, false);
            listensToIntensity = true;
        }
    }
}

ScriptBroadcaster::ModuleParameterListener::ProcessorListener::~ProcessorListener()
{
    // Before the bases go: a flush on the message thread may be calling in
    // (the disconnection waits for it).
    Processor::AttributeListener::disconnect();
    Processor::BypassListener::getDispatchListener().removeAllConnections();

    // The module may have gone before its listener; its broadcasters went with it. The flags limit
    // the removal to what the constructor really registered.
    if (auto* m = module.get())
    {
        if (listensToBypass)
            m->removeBypassListener (this);

        if (listensToIntensity)
            if (auto* mod = dynamic_cast<Modulation*> (m))
                mod->getIntensityBroadcaster().removeListener (*this);
    }

    masterReference.clear();
}

bool ScriptBroadcaster::ModuleParameterListener::ProcessorListener::hasSpecialEntry() const
{
    // An "Intensity" entry of a module that is no modulation has nothing to
    // report.
    return specialName.isNotEmpty() && (specialName != "Intensity" || listensToIntensity);
}

double ScriptBroadcaster::ModuleParameterListener::ProcessorListener::getBypassValue() const
{
    auto* m = module.get();
    const auto bypassed = m != nullptr && m->isBypassed();
    // Compares the wanted state with the actual one. "Bypassed" gives 1 for a bypassed module and
    // 0 for an active one, "Enabled" the reverse. A module that went counts as not bypassed, which
    // is 1 for "Enabled".
    return (specialName == "Bypassed") == bypassed ? 1.0 : 0.0;
}

void ScriptBroadcaster::ModuleParameterListener::ProcessorListener::send (const var& parameterId, double value)
{
    // Each change of a module becomes the same three arguments: module id, parameter, value. The
    // id is the one the module had at the attach.
    if (const auto b = broadcaster.lock())
        sendGuarded (*b, var (juce::Array<var> { moduleId, parameterId, value }));
}

void ScriptBroadcaster::ModuleParameterListener::ProcessorListener::onAttributeUpdate (Processor* p, uint16_t attributeIndex)
{
    // The module is compared by address, so an update from any other processor, or one that
    // arrives after the watched module went, is ignored.
    if (p == nullptr || p != module.get())
        return;

    const auto position = indexes.indexOf (attributeIndex);
    // The notification carries only the index, so the value is read from the module now. If
    // several changes led to one notification, the latest value is sent.
    const auto value = p->getAttribute (attributeIndex);

    if (position < 0)
        return;

    // A notification without a change is dropped. If the parameter was 0.5 at the attach and is
    // set to 0.5 again, nothing is sent; 0.6 is sent once.
    if (lastValues.getReference (position) == value)
        return;

    lastValues.set (position, value);
    send (parameterIds[position], (double) value);
}

void ScriptBroadcaster::ModuleParameterListener::ProcessorListener::bypassStateChanged (Processor*, bool bypassed)
{
    // Uses the state passed in and not getBypassValue, with the same rule for the two names.
    // Nothing is compared with an earlier value, so each notification is sent.
    send (specialName, (specialName == "Bypassed") == bypassed ? 1.0 : 0.0);
}

void ScriptBroadcaster::ModuleParameterListener::ProcessorListener::intensityChanged (float intensity)
{
    send ("Intensity", (double) intensity);
}

// The state of one entry, read from the module at the time of the call. A special entry comes
// first and moves the parameters up by one: with "Bypassed" and the indexes { 4, 7 }, entry 0 is
// the bypass state, 1 is parameter 4, 2 is parameter 7 and 3 gives the empty list. Without a
// special entry the parameters start at 0.
juce::Array<var> ScriptBroadcaster::ModuleParameterListener::ProcessorListener::getEntryMessage (int entry, bool asText) const
{
    auto* m = module.get();

    if (m == nullptr)
        return {};

    if (hasSpecialEntry())
    {
        if (entry == 0)
        {
            // The intensity is a plain number of the modulation and is read directly; the two
            // bypass names share the line after this.
            if (auto* mod = dynamic_cast<Modulation*> (m); mod != nullptr && specialName == "Intensity")
                return { moduleId, specialName, (double) mod->getIntensity() };

            return { moduleId, specialName, getBypassValue() };
        }

        // Takes the special entry out of the count, so the rest of the method can use entry as a
        // position in indexes.
        --entry;
    }

    if (! juce::isPositiveAndBelow (entry, indexes.size()))
        return {};

    const auto index = indexes[entry];
    // asText forces the identifier text even for an item that reports numbers. sendStateTo asks
    // for text, getInitialMessage for the form the change messages use.
    const var id = asText ? var (m->getIdentifierForParameterIndex (index).toString()) : parameterIds[entry];
    return { moduleId, id, (double) m->getAttribute (index) };
}

ScriptBroadcaster::ModuleParameterListener::ModuleParameterListener (ScriptBroadcaster& b, const juce::Array<Processor*>& modules,
                                                                      const juce::Array<juce::uint16>& indexes, const var& metadataValue,
                                                                      const juce::String& specialName, bool idsAsNumbers)
    : ListenerBase (metadataValue)
{
    // Null modules are skipped. All items share the same parameter list and special name, so the
    // indexes must be meaningful for each module given.
    for (auto* m : modules)
        if (m != nullptr)
            items.add (new ProcessorListener (b, *m, indexes, specialName, idsAsNumbers));
}

juce::Array<var> ScriptBroadcaster::ModuleParameterListener::getChildObjects() const
{
    juce::Array<var> result;

    for (auto* item : items)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("processorId", item->moduleId);
        o->setProperty ("parameterIds", item->parameterIds);
        result.add (var (o));
    }

    return result;
}

int ScriptBroadcaster::ModuleParameterListener::getNumInitialMessages() const
{
    int n = 0;

    // Summed per item, because the number of entries can differ: an "Intensity" entry exists only
    // for a module that is a modulation.
    for (auto* item : items)
        n += item->getNumEntries();

    return n;
}

juce::Array<var> ScriptBroadcaster::ModuleParameterListener::getInitialMessage (int index) const
{
    for (auto* item : items)
    {
        const auto n = item->getNumEntries();

        // The flat index is walked through the items by taking off each item's count. With 3 and 2
        // entries, index 4 is not below 3, becomes 1 and picks the second entry of the second
        // item. An index past the end falls through to the empty list.
        if (index < n)
            return item->getEntryMessage (index, false);

        index -= n;
    }

    return {};
}

juce::Result ScriptBroadcaster::ModuleParameterListener::sendStateTo (TargetBase& target)
{
    for (auto* item : items)
    {
        // Handled item by item, so a failure ends the remaining entries of this module and all
        // modules after it.
        const auto r = deliverEach (target, item->getNumEntries(), [item] (int i) { return item->getEntryMessage (i, true); });

        if (r.failed())
            return r;
    }

    return juce::Result::ok();
}

//==============================================================================
ScriptBroadcaster::RoutingMatrixListener::MatrixListener::MatrixListener (ScriptBroadcaster& b, Processor& m)
    : broadcaster (b.getCore()),
      module (&m)
{
    // A module without a routing matrix gets no registration and its matrix value stays void.
    if (auto* routable = dynamic_cast<RoutableProcessor*> (&m))
    {
        // The script object is made once and reused in each message, so a target receives the
        // matrix object itself and not a list of the connections at that moment.
        matrix = var (new ScriptRoutingMatrix (b.getScriptProcessor(), &m));
        routable->getMatrix().addChangeListener (this);
    }
}

ScriptBroadcaster::RoutingMatrixListener::MatrixListener::~MatrixListener()
{
    // Null when the module went, in which case its matrix no longer holds this listener.
    if (auto* routable = dynamic_cast<RoutableProcessor*> (module.get()))
        routable->getMatrix().removeChangeListener (this);
}

juce::Array<var> ScriptBroadcaster::RoutingMatrixListener::MatrixListener::getMessage() const
{
    if (auto* m = module.get())
        return { m->getId(), matrix };

    return {};
}

void ScriptBroadcaster::RoutingMatrixListener::MatrixListener::changeListenerCallback (SafeChangeBroadcaster*)
{
    // Empty once the module went; the test below then drops the change. Built before the core is
    // locked because it needs nothing from it.
    const auto message = getMessage();

    if (const auto b = broadcaster.lock(); b != nullptr && ! message.isEmpty())
        b->dispatchFromLockedCaller (var (message));
}

ScriptBroadcaster::RoutingMatrixListener::RoutingMatrixListener (ScriptBroadcaster& b, const juce::Array<Processor*>& modules,
                                                                  const var& metadataValue)
    : ListenerBase (metadataValue)
{
    // The cast also gives null for a null entry, so one test leaves out both missing modules and
    // those without a matrix.
    for (auto* m : modules)
        if (dynamic_cast<RoutableProcessor*> (m) != nullptr)
            items.add (new MatrixListener (b, *m));
}

juce::Array<var> ScriptBroadcaster::RoutingMatrixListener::getChildObjects() const
{
    juce::Array<var> result;

    for (auto* item : items)
        result.add (item->matrix);

    return result;
}

juce::Array<var> ScriptBroadcaster::RoutingMatrixListener::getInitialMessage (int index) const
{
    if (auto* item = items[index])
        return item->getMessage();

    return {};
}

juce::Result ScriptBroadcaster::RoutingMatrixListener::sendStateTo (TargetBase& target)
{
    return deliverEach (target, items.size(), [this] (int i) { return getInitialMessage (i); });
}

//==============================================================================
namespace
{

// The position in this table is the kind of an Event: 0 for the map, 1 for the number of samples,
// 2 for a property of a sample. The code below uses it as an index, so the order must not change.
const char* const sampleMapEventNames[3] = { "SampleMapChanged", "SamplesAddedOrRemoved", "SampleChanged" };

} // namespace

// Reads one entry of the event list. Text selects the two map-wide events, a number selects a
// sample property by its position in SampleIds::getAllIds. Anything else returns the event as
// constructed, and parseEventList takes a kind of 3 or more as unreadable.
ScriptBroadcaster::SamplemapListener::Event ScriptBroadcaster::SamplemapListener::parseEvent (const var& v)
{
    Event e;

    if (v.isString())
    {
        // The text "SampleChanged" is not accepted here: kind 2 needs to know which property, and
        // only the numeric form says so.
        if (v.toString() == sampleMapEventNames[0])
            e.kind = 0;
        else if (v.toString() == sampleMapEventNames[1])
            e.kind = 1;

        return e;
    }

    // A stored number is read only when it is a whole, finite index.
    std::optional<juce::int64> index;

    // Whole numbers stored as doubles count too: 2.0 is read as 2, while 2.5, infinity and NaN are
    // refused. The limit is tested before the conversion because converting a double that does not
    // fit an integer is undefined in C++.
    if (v.isInt() || v.isInt64())
        index = (juce::int64) v;
    else if (v.isDouble() && std::isfinite ((double) v) && (double) v == std::floor ((double) v) && std::abs ((double) v) < 1.0e9)
        index = (juce::int64) (double) v;

    const auto ids = SampleIds::getAllIds();

    if (index.has_value() && *index >= 0 && *index < ids.size())
    {
        e.kind = 2;
        e.property = ids[(int) *index];
    }

    return e;
}

// All or nothing: one unreadable entry makes the whole result empty. { "SampleMapChanged", "x" }
// gives no events at all, so a caller can treat an empty result as an unusable list. An empty
// input gives the same result.
juce::Array<ScriptBroadcaster::SamplemapListener::Event> ScriptBroadcaster::SamplemapListener::parseEventList (const var& eventTypes)
{
    juce::Array<Event> events;
    bool valid = true;

    ApiHelpers::callForEachInVar (eventTypes, [&] (const var& v)
    {
        const auto e = parseEvent (v);
        // Once false this stays false, so no later entry is added, and the returned value asks the
        // loop to stop.
        valid = valid && e.kind < 3;

        if (valid)
            events.add (e);

        return valid;
    });

    return valid ? events : juce::Array<Event>();
}

ScriptBroadcaster::SamplemapListener::SamplemapListenerItem::SamplemapListenerItem (ScriptBroadcaster& b, ModulatorSampler& s,
                                                                                     const juce::Array<Event>& events)
    : samplerId (s.getId()),
      sampler (&s),
      broadcaster (b.getCore())
{
    const auto ids = SampleIds::getAllIds();

    for (const auto& e : events)
    {
        // Kept out because the kind is used as an index into enabled right below.
        if (e.kind > 2)
            continue;

        enabled[e.kind] = true;

        // A property listed twice is watched once. The two arrays run parallel: the id is what a
        // change is matched against, the index is what the message carries.
        if (e.kind == 2 && ! watchedIds.contains (e.property))
        {
            watchedIds.add (e.property);
            watchedIndexes.add (ids.indexOf (e.property));
        }
    }

    // The map is remembered, so the destructor unregisters from the very map used here, even if
    // the sampler can no longer be asked for it.
    map = s.getSampleMap();

    if (auto* m = map.get())
        m->addListener (this);
}

ScriptBroadcaster::SamplemapListener::SamplemapListenerItem::~SamplemapListenerItem()
{
    if (auto* m = map.get())
        m->removeListener (this);
}

ModulatorSampler* ScriptBroadcaster::SamplemapListener::SamplemapListenerItem::getSampler() const
{
    // Null once the sampler went; the callers test it or pass it on as it is.
    return dynamic_cast<ModulatorSampler*> (sampler.get());
}

void ScriptBroadcaster::SamplemapListener::SamplemapListenerItem::send (int kind, const var& data)
{
    // The item is registered for all of the map's notifications, so events the script did not ask
    // for are dropped here. The kind must be 0, 1 or 2.
    if (! enabled[kind])
        return;

    // Called under the map's listener lock.
    if (const auto b = broadcaster.lock())
        b->dispatchFromLockedCaller (var (juce::Array<var> { sampleMapEventNames[kind], samplerId, data }));
}

void ScriptBroadcaster::SamplemapListener::SamplemapListenerItem::onMapChanged (const PoolReference& reference)
{
    // An invalid reference, as with no map loaded, is sent as an empty text, so the third argument
    // is always a string for this event.
    send (0, reference.isValid() ? reference.getReferenceString() : juce::String());
}

void ScriptBroadcaster::SamplemapListener::SamplemapListenerItem::onSoundsChanged()
{
    // Sends the new total, not which samples came or went. Without a sampler there is no count and
    // nothing is sent.
    if (auto* s = getSampler())
        send (1, s->getNumSounds());
}

void ScriptBroadcaster::SamplemapListener::SamplemapListenerItem::onSampleProperty (ModulatorSamplerSound* sound,
                                                                                     const juce::Identifier& id, const var& value)
{
    const auto b = broadcaster.lock();
    // An invalid id stands for a change that is not tied to one property. It gets no position but
    // passes the test below, while a valid id must be among the watched ones.
    const auto position = id.isValid() ? watchedIds.indexOf (id) : -1;

    // Tested before the objects are made, so changes nobody watches cost no allocation. send tests
    // enabled once more.
    if (! enabled[2] || b == nullptr || (id.isValid() && position < 0))
        return;

    auto* o = new juce::DynamicObject();
    o->setProperty ("sound", var (new ScriptingSamplerSound (b->getScriptProcessor(), getSampler(), sound)));
    // The property is given as its number in SampleIds::getAllIds, the form the script used when
    // it attached. It is void for a change without an id.
    o->setProperty ("id", position >= 0 ? var (watchedIndexes[position]) : var());
    o->setProperty ("value", value);
    send (2, var (o));
}

juce::Array<var> ScriptBroadcaster::SamplemapListener::SamplemapListenerItem::getMapMessage() const
{
    auto* s = getSampler();
    // Asks the sampler for its present map and does not use the stored one. The result has the
    // same three arguments as the message of onMapChanged.
    auto* map = s != nullptr ? s->getSampleMap() : nullptr;

    if (map == nullptr)
        return {};

    const auto reference = map->getReference();
    return { sampleMapEventNames[0], samplerId, reference.isValid() ? reference.getReferenceString() : juce::String() };
}

// The same three arguments as onSoundsChanged sends, with the count read now. Empty once the
// sampler went.
juce::Array<var> ScriptBroadcaster::SamplemapListener::SamplemapListenerItem::getCountMessage() const
{
    if (auto* s = getSampler())
        return { sampleMapEventNames[1], samplerId, s->getNumSounds() };

    return {};
}

ScriptBroadcaster::SamplemapListener::SamplemapListener (ScriptBroadcaster& b, const juce::Array<ModulatorSampler*>& samplers,
                                                          const juce::Array<Event>& events, const var& metadataValue)
    : ListenerBase (metadataValue)
{
    for (auto* s : samplers)
        if (s != nullptr)
            items.add (new SamplemapListenerItem (b, *s, events));
}

juce::Array<var> ScriptBroadcaster::SamplemapListener::getChildObjects() const
{
    juce::Array<var> result;

    for (auto* item : items)
    {
        juce::Array<var> names;

        for (int k = 0; k < 3; ++k)
            if (item->enabled[k])
                names.add (sampleMapEventNames[k]);

        auto* o = new juce::DynamicObject();
        o->setProperty ("processorId", item->samplerId);
        // A single event is given as plain text and several as a list: "SampleMapChanged" alone,
        // or both names in an array. With none enabled it is an empty list.
        o->setProperty ("events", names.size() == 1 ? names.getFirst() : var (names));
        result.add (var (o));
    }

    return result;
}

int ScriptBroadcaster::SamplemapListener::getNumInitialMessages() const
{
    int n = 0;

    // An item adds 0, 1 or 2. A changed sample property is an event without a lasting state, so
    // kind 2 has no initial message.
    for (auto* item : items)
        n += (item->enabled[0] ? 1 : 0) + (item->enabled[1] ? 1 : 0);

    return n;
}

juce::Array<var> ScriptBroadcaster::SamplemapListener::getInitialMessage (int index) const
{
    for (auto* item : items)
    {
        // The index is lowered only for enabled kinds, because the decrement is not evaluated
        // otherwise. With two samplers that have both kinds, index 2 passes the first sampler's
        // count and map, is 0 at the second and returns its count. The order here is count, then
        // map.
        if (item->enabled[1] && index-- == 0)
            return item->getCountMessage();

        if (item->enabled[0] && index-- == 0)
            return item->getMapMessage();
    }

    return {};
}

juce::Result ScriptBroadcaster::SamplemapListener::sendStateTo (TargetBase& target)
{
    for (auto* item : items)
    {
        // Two fixed places per sampler, the map first and then the count. A kind that is not
        // enabled gives an empty list, which deliverEach skips.
        const auto r = deliverEach (target, 2, [item] (int i)
        {
            if (i == 0)
                return item->enabled[0] ? item->getMapMessage() : juce::Array<var>();

            return item->enabled[1] ? item->getCountMessage() : juce::Array<var>();
        });

        if (r.failed())
            return r;
    }

    return juce::Result::ok();
}

//==============================================================================
const juce::StringArray& ScriptBroadcaster::EqListener::getEventTypes()
{
    // The event names a script can ask for. InternalListener compares an incoming type with the
    // chosen ones as text, so the spelling and case have to match.
    static const juce::StringArray types { "BandAdded", "BandRemoved", "BandSelected", "FFTEnabled" };
    return types;
}

ScriptBroadcaster::EqListener::InternalListener::InternalListener (ScriptBroadcaster& b, CurveEq& e, const juce::StringArray& t)
    : eq (&e),
      broadcaster (b.getCore()),
      types (t)
{
    // No state: the equaliser's last event is not sent again.
    e.getBroadcaster().addListener (*this, [] (InternalListener& l, juce::String type, var value) { l.onEvent (type, value); }, false);
}

ScriptBroadcaster::EqListener::InternalListener::~InternalListener()
{
    // The equaliser is held weakly and cast back; if it went first, there is nothing to unregister
    // from.
    if (auto* e = dynamic_cast<CurveEq*> (eq.get()))
        e->getBroadcaster().removeListener (*this);

    masterReference.clear();
}

void ScriptBroadcaster::EqListener::InternalListener::onEvent (const juce::String& type, const var& value)
{
    // The equaliser reports all its events through one broadcaster, so the selection is made here,
    // before the core is locked.
    if (! types.contains (type))
        return;

    // Called inside the equaliser's broadcaster delivery.
    if (const auto b = broadcaster.lock())
        sendGuarded (*b, var (juce::Array<var> { type, value }));
}

ScriptBroadcaster::EqListener::EqListener (ScriptBroadcaster& b, const juce::Array<CurveEq*>& eqs, const juce::StringArray& types,
                                            const var& metadataValue)
    : ListenerBase (metadataValue)
{
    // Null entries are skipped. Each equaliser gets its own listener with the same selection of
    // types, and the message does not say which equaliser sent it.
    for (auto* e : eqs)
        if (e != nullptr)
            items.add (new InternalListener (b, *e, types));
}

} // namespace ScriptingObjects
} // namespace vantor
