/*
 * Builds the element tree of a dialog from nested descriptions, hands each element the object its
 * value is kept in, and checks the tree in order. A refresh runs from the top down: a container
 * settles its state object, builds its children through the factory, then gives each the state and
 * refreshes it, which builds the next level. A child's refresh or check may run code that deletes
 * its container, so the walks hold weak references and stop once their own is gone. The flag
 * boundReported limits the log to one line per build and also ends the building loops.
 */
#include "dialogs/multipage/Containers.h"

#include "core/compression/ValueTreeReader.h"
#include "dialogs/css/drawing/CSSRootComponent.h"
#include "dialogs/multipage/State.h"

#include <cmath>

namespace vantor::multipage::factory
{

namespace
{

// A description's switch: true, or a number other than 0.
bool flagOf (const juce::var& v)
{
    if (v.isBool())
        return (bool) v;

    if (v.isInt() || v.isInt64() || v.isDouble())
        return ValueTreeReader::toDouble (v, 0.0) != 0.0;

    // A text is off as well, even "true" or "1".
    return false;
}

// The ValueStore case has to come first: such an object is a DynamicObject too, so the plain
// lookup below would match it and pass by its getValue.
juce::var readProperty (const juce::var& object, const juce::Identifier& id)
{
    if (auto* store = dynamic_cast<ValueStore*> (object.getDynamicObject()))
        return store->getValue (id);

    if (auto* o = object.getDynamicObject())
        return o->getProperty (id);

    return {};
}

// Tells a key that is present from one that is missing, which the value alone cannot do, as both
// may read as void. An element without an ID has no key to look up.
bool hasProperty (const juce::var& object, const juce::Identifier& id)
{
    auto* o = object.getDynamicObject();
    return o != nullptr && ! id.isNull() && o->hasProperty (id);
}

} // namespace

//==============================================================================
Container::Container (Dialog& dialog, int width, const juce::var& description)
    : PageBase (dialog, width, description),
      outerStateObject (stateObject)
{
}

// The object is kept twice because refreshFromState may point stateObject at the child state; the
// outer copy is where the next refresh starts again.
void Container::setStateObject (const juce::var& newStateObject)
{
    outerStateObject = newStateObject;
    PageBase::setStateObject (newStateObject);
}

Container::~Container()
{
    // Cleared before the children go, so that code run by their deletion finds weak references to
    // this container already null.
    masterReference.clear();
    childItems.clear();
}

// Counts the containers above this one in the component tree, so the result is right only once the
// container has been added to its parent. The outermost container answers 0.
int Container::getNestingDepth() const
{
    int depth = 0;

    for (auto* p = getParentComponent(); p != nullptr; p = p->getParentComponent())
        if (dynamic_cast<const Container*> (p) != nullptr)
            ++depth;

    return depth;
}

bool Container::isBeyondNestingBound()
{
    // Containers at depths 0 to 31 build their children. One at depth 32 still exists as an
    // element but stays empty.
    if (getNestingDepth() < maxDepth)
        return false;

    // Told once until the children are built again.
    if (! boundReported)
    {
        boundReported = true;

        if (auto* state = getState())
            state->logMessage (MessageType::ErrorAndProgress, "ERROR: " + getContainerTypeId().toString() + " " + id.toString()
                                                                  + ": nested more than " + juce::String (maxDepth)
                                                                  + " containers deep, its children are not built");
    }

    return true;
}

bool Container::mayBuildChild()
{
    juce::String reason;

    // Described and static children share this list, so both count towards the bound: 1024 are
    // built and the next one is refused.
    if (childItems.size() >= maxChildren)
        reason = "more than " + juce::String (maxChildren) + " children";
    else if (rootDialog.getNumElements() >= maxElements)
        reason = "more than " + juce::String (maxElements) + " elements in the dialog";

    if (reason.isEmpty())
        return true;

    if (! boundReported)
    {
        boundReported = true;

        if (auto* state = getState())
            state->logMessage (MessageType::ErrorAndProgress, "ERROR: " + getContainerTypeId().toString() + " " + id.toString()
                                                                  + ": " + reason + ", the rest is not built");
    }

    return false;
}

// Null has two causes, a bound or a description that made no element. Callers that loop look at
// boundReported, not at the result, so that a single bad description does not end the build.
Dialog::PageBase* Container::buildChild (Dialog::PageInfo& info, int index)
{
    if (! mayBuildChild())
        return nullptr;

    auto* element = info.createComponent (rootDialog, getWidth());

    if (element == nullptr)
        return nullptr;

    // The list takes ownership of the element here. A negative index, or one at or past the end,
    // appends.
    if (index >= 0 && index < childItems.size())
        childItems.insert (index, element);
    else
        childItems.add (element);

    addFlexItem (*element);
    return element;
}

void Container::rebuildChildren()
{
    const auto children = infoObject[mpid::Children];

    if (children.getArray() == nullptr)
    {
        // The present children are left alone this time. The next call finds the empty array and
        // clears them.
        if (auto* o = infoObject.getDynamicObject())
            o->setProperty (mpid::Children, juce::Array<juce::var>());

        return;
    }

    // Deletes the old elements before the bounds are tested, so a container beyond the nesting
    // bound ends up empty. With the flag reset, a bound that is still exceeded is logged again.
    childItems.clear();
    boundReported = false;

    if (isBeyondNestingBound())
        return;

    // The array stays alive (and unchanged: building runs no script) for the walk.
    for (const auto& description : *children.getArray())
    {
        if (auto info = factory.createPageInfo (description))
            buildChild (*info);

        if (boundReported)
            break;
    }
}

// The page infos stay in staticChildren, so each refresh makes fresh elements from them, placed
// after the described children.
void Container::buildStaticChildren()
{
    for (auto* info : staticChildren)
    {
        buildChild (*info);

        if (boundReported)
            break;
    }
}

void Container::refreshFromState()
{
    // A refresh before this one may have gone down into the child state.
    stateObject = outerStateObject;
    refreshCommon();

    usesChildState = false;

    if (flagOf (infoObject[mpid::UseChildState]) && ! id.isNull() && stateObject.isObject())
    {
        auto* state = getState();
        // Stands in when there is no state, since the scoped lock needs a lock to refer to.
        juce::CriticalSection noLock;
        // Held over both the lookup and the creation, so no other holder of the state's lock can
        // come between the two.
        const juce::ScopedLock sl (state != nullptr ? state->getLock() : noLock);

        // A value under the ID that holds no object (a damaged stored
        // state) is replaced too: the children would store nothing in it.
        if (auto existing = readProperty (stateObject, id); existing.getDynamicObject() != nullptr)
        {
            stateObject = existing;
        }
        else
        {
            juce::var childState (new juce::DynamicObject());
            // The var shares the object instead of copying it. With the ID "net", whatever a child
            // later stores as "port" through stateObject is therefore found in the outer object as
            // "net", then "port".
            stateObject.getDynamicObject()->setProperty (id, childState);
            stateObject = childState;
        }

        usesChildState = true;
    }

    rebuildChildren();
    buildStaticChildren();

    // Copied: a child's refresh may run code (its value's log line reaches
    // the log's listeners) that changes the list or deletes this container.
    juce::WeakReference<PageBase> self (this);
    juce::Array<juce::Component::SafePointer<PageBase>> children;

    for (auto* c : childItems)
        children.add (c);

    for (auto& c : children)
    {
        auto* child = c.getComponent();

        if (child == nullptr)
            continue;

        child->setStateObject (stateObject);

        // A value is already stored for this child. Its described one has to be dropped before the
        // refresh, or the refresh could write it over the stored value.
        if (hasProperty (stateObject, child->getId()))
            child->clearValue();

        child->refreshFromState();

        // The container was deleted during the child's refresh, so no member may be touched from
        // here on; the copied list is a local and still valid.
        if (self == nullptr)
            return;
    }

    updateChildVisibility();
}

void Container::clearValue()
{
    PageBase::clearValue();

    // The call is virtual, so nested containers pass it on through the whole subtree.
    for (auto* c : childItems)
        c->clearValue();
}

juce::Result Container::checkAndStore (juce::var stateObjectToUse)
{
    // With a child state the object passed in is ignored, and the children get the one found at
    // the last refresh. The local copy also keeps that object alive if the container is deleted
    // during the walk.
    const auto target = usesChildState ? stateObject : stateObjectToUse;

    // A child's check may run code that rebuilds or deletes this container:
    // the children of the walk are those it started with, a deleted one is
    // skipped, and a deleted container answers its child's result.
    juce::WeakReference<PageBase> self (this);
    juce::Array<juce::Component::SafePointer<PageBase>> children;

    for (auto* c : childItems)
        children.add (c);

    for (auto& c : children)
    {
        auto* child = c.getComponent();

        if (child == nullptr)
            continue;

        auto r = child->check (target);

        // The first failure ends the walk: later children are not checked, while those before it
        // have already been through their check.
        if (r.failed() || self == nullptr)
            return r;
    }

    return juce::Result::ok();
}

void Container::updateChildVisibility()
{
    for (auto* c : childItems)
        if (c->getParentComponent() == this)
            getChildVisibility (c) = c->getVisibility().toChildVisibility();

    rebuildLayout();
}

void Container::relayoutUpwards()
{
    // Goes from the inside out, because an outer box arranges its items by the sizes the inner
    // ones have reached. Components that are no flex box are passed over without ending the walk.
    for (juce::Component* c = this; c != nullptr; c = c->getParentComponent())
        if (auto* flex = dynamic_cast<simple_css::FlexboxContainer*> (c))
            flex->rebuildLayout();
}

void Container::addChildFromDescription (const juce::var& description, bool relayout)
{
    int index = -1;

    if (auto* a = infoObject[mpid::Children].getArray(); a != nullptr && description.getDynamicObject() != nullptr)
    {
        for (int i = 0; i < a->size(); ++i)
        {
            // Compares identity, not content: an equal copy of a description is not found, keeps
            // the index at -1 and is appended.
            if (a->getReference (i).getDynamicObject() == description.getDynamicObject())
            {
                index = i;
                break;
            }
        }
    }

    // The bound of rebuildChildren: a script appending below the last
    // appended container would otherwise nest without end.
    if (isBeyondNestingBound())
        return;

    auto info = factory.createPageInfo (description);

    if (info == nullptr)
        return;

    auto* element = buildChild (*info, index);

    if (element == nullptr)
        return;

    // Styled before the refresh. Without a root above, the element goes on unstyled.
    if (auto* root = simple_css::CSSRootComponent::findRoot (this))
        element->setCSS (root->getCollection());

    juce::WeakReference<PageBase> self (this);
    element->refreshFromState();

    // The refresh may have deleted this container, so the reference is tested before the walk
    // upwards begins.
    if (relayout && self != nullptr)
        relayoutUpwards();
}

void Container::rebuildAllChildren()
{
    // The former value is put back at the end instead of false, so a rebuild nested in another one
    // does not lift the outer one's suppression.
    const auto wasSuppressed = rootDialog.suppressStyleRefresh;
    rootDialog.suppressStyleRefresh = true;

    childItems.clear();
    boundReported = false;

    const auto children = infoObject[mpid::Children];

    // Past a bound nothing more is built: the walk ends there (each step
    // looks the description up in the whole list).
    if (auto* a = children.getArray())
    {
        for (const auto& description : *a)
        {
            addChildFromDescription (description, false);

            if (boundReported)
                break;
        }
    }

    // Put back before the style sheets are applied, so that this one pass runs under the caller's
    // setting and not under the suppression.
    rootDialog.suppressStyleRefresh = wasSuppressed;
    rebuildLayout();
    rootDialog.applyStyleSheetsAgain();
}

//==============================================================================
Column::Column (Dialog& dialog, int width, const juce::var& description)
    : Container (dialog, width, description)
{
    setDefaultStyleSheet ("display:flex; flex-direction: row; flex-wrap: nowrap;height: auto;width:100%; gap: 10px;");
    // Starts without height; the automatic height comes with the layout.
    setSize (width, 0);
}

const juce::Identifier& Column::getStaticId()
{
    static const juce::Identifier typeId ("Column");
    return typeId;
}

Dialog::PageBase::DefaultProperties Column::getDefaultProperties() const
{
    return { { mpid::ID, "columnId" } };
}

//==============================================================================
List::List (Dialog& dialog, int width, const juce::var& description)
    : Container (dialog, width, description)
{
    setDefaultStyleSheet ("display:flex; flex-direction: column; flex-wrap: nowrap;height: auto;width:100%; gap: 10px;");

    foldable = flagOf (description[mpid::Foldable]);
    folded = flagOf (description[mpid::Folded]);
    title = description[mpid::Text].isString() ? description[mpid::Text].toString() : juce::String();

    // The button exists only for a foldable list. Elsewhere its null pointer is the test, so any
    // other list behaves like a plain container.
    if (foldable)
    {
        foldButton = std::make_unique<juce::TextButton> (title);
        // The button switches its state before onClick runs, so refreshFold already reads the new
        // one.
        foldButton->setClickingTogglesState (true);
        foldButton->setToggleState (folded, juce::dontSendNotification);
        foldButton->setWantsKeyboardFocus (false);
        foldButton->onClick = [this] { refreshFold(); };
        setCSSClass (*foldButton, { ".fold-bar" });
        // The button is a flex item but not one of childItems: rebuilding the children does not
        // delete it, and folding does not hide it.
        addFlexItem (*foldButton);
    }

    setSize (width, 0);
}

List::~List()
{
    // Done here as well as in the base class, whose destructor runs only after the fold button and
    // title are gone. The children are thus deleted while the list is still whole.
    masterReference.clear();
    childItems.clear();
}

const juce::Identifier& List::getStaticId()
{
    static const juce::Identifier typeId ("List");
    return typeId;
}

Dialog::PageBase::DefaultProperties List::getDefaultProperties() const
{
    return { { mpid::Text, "Title" }, { mpid::Foldable, false }, { mpid::Folded, false } };
}

void List::refreshFromState()
{
    juce::WeakReference<PageBase> self (this);
    Container::refreshFromState();

    if (self != nullptr && foldButton != nullptr)
    {
        // The member folded keeps the described value from the constructor, so a refresh returns
        // the list to that state, whatever was clicked since.
        foldButton->setToggleState (folded, juce::dontSendNotification);
        refreshFold();
    }
}

void List::refreshFold()
{
    if (foldButton == nullptr)
        return;

    const bool isFolded = foldButton->getToggleState();

    for (auto* c : childItems)
        getChildVisibility (c) = { false, isFolded, false };

    // Three steps that depend on their order: this pass takes in the changed visibility, the
    // automatic height is then computed from it, and the pass after setBounds places the items
    // within the new height.
    rebuildLayout();

    const auto height = juce::roundToInt (limitLayoutSize (getAutoHeightForWidth ((float) getWidth())));
    setBounds (getX(), getY(), getWidth(), height);
    rebuildLayout();

    // Begins at the parent, as the list itself has just been laid out.
    for (auto* p = getParentComponent(); p != nullptr; p = p->getParentComponent())
        if (auto* flex = dynamic_cast<simple_css::FlexboxContainer*> (p))
            flex->rebuildLayout();
}

//==============================================================================
Branch::Branch (Dialog& dialog, int width, const juce::var& description)
    : Container (dialog, width, description)
{
    setDefaultStyleSheet ("display:flex; flex-direction: column; flex-wrap: nowrap;height: auto;width:100%; gap: 10px;");
    setSize (width, 0);
}

const juce::Identifier& Branch::getStaticId()
{
    static const juce::Identifier typeId ("Branch");
    return typeId;
}

Dialog::PageBase::DefaultProperties Branch::getDefaultProperties() const
{
    return { { mpid::ID, "branchId" } };
}

void Branch::refreshFromState()
{
    refreshCommon();

    // All children are built before one is chosen, because the stored index counts built elements:
    // the described ones first, then the static ones. A description that makes no element moves
    // the later ones down by one.
    rebuildChildren();
    buildStaticChildren();

    // Nothing stored: the first child. A stored value must be a whole
    // number within the children; a text, an object, a fraction or a
    // number outside keeps none.
    selectedIndex = 0;

    if (hasProperty (stateObject, id))
    {
        // With three children, a stored 2 picks the last, while 1.5, "2" and 7 pick none. The
        // fallback 0.5 is itself a fraction, so a number that cannot be read is refused by the
        // same test. Reading allows -1 up to the child count, and both of these ends fail the
        // range test below.
        const auto v = readProperty (stateObject, id);

        if (v.isVoid())
            selectedIndex = 0;
        else if (! (v.isInt() || v.isInt64() || v.isDouble()))
            selectedIndex = -1;
        else if (const auto d = ValueTreeReader::toDouble (v, 0.5); d != std::floor (d))
            selectedIndex = -1;
        else
            selectedIndex = ValueTreeReader::toInt (v, -1, childItems.size(), -1);
    }

    if (selectedIndex >= 0 && selectedIndex < childItems.size())
    {
        // Taken out of the owning list first, so that clear() deletes only the others; release()
        // then hands the ownership back. From here on the chosen child is at position 0, whatever
        // selectedIndex says.
        std::unique_ptr<PageBase> kept (childItems.removeAndReturn (selectedIndex));
        childItems.clear();
        childItems.add (kept.release());

        // Its refresh may run code that deletes the branch.
        juce::WeakReference<PageBase> self (this);
        childItems.getFirst()->refreshFromState();

        if (self == nullptr)
            return;
    }
    else
    {
        childItems.clear();
    }

    rebuildLayout();
}

juce::Result Branch::checkAndStore (juce::var stateObjectToUse)
{
    // An empty list is the sign of an invalid choice, since the refresh keeps either one child or
    // none. The children that were not chosen no longer exist and so cannot fail the check.
    if (childItems.isEmpty())
        return juce::Result::fail ("No branch selected");

    return childItems.getFirst()->check (stateObjectToUse);
}

} // namespace vantor::multipage::factory
