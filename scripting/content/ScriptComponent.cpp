/*
 * Holds the state common to scripted interface components: a set of named properties, a value, and
 * the script methods that reach both. A property is read from the component's node in the design
 * tree first and from its registered default second, so the tree can leave out what equals the
 * default. Constructors register ids, defaults, hidden ids and priorities in order;
 * finishPropertyLayout then closes the registration, and the first instance of a type publishes
 * its layout for later ones to follow. A follower keeps counters and a few overrides, and turns to
 * a private copy once it departs from the shared layout. Writes with side effects go through
 * setComponentProperty, which ends in the tree write. The design lock guards the tree and, once
 * registration is finished, changes to the defaults.
 */
#include "scripting/content/ScriptComponent.h"

#include "scripting/content/components/displays/ScriptPanel.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/modulation/Modulation.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "core/tree/ProcessorHelpers.h"
#include "frontend/controller/MainController.h"
#include "frontend/presets/UserPresetHandler.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace vantor
{
namespace ScriptingApi
{

namespace
{

using Component = Content::ScriptComponent;

// Maps a property enumerator to its id. The index isn't checked, so callers pass enumerators below
// numProperties.
const juce::Identifier& idOf (int index)
{
    // The order has to match the property enumerators, since their values are used as indices here
    // and in the layouts.
    static const juce::Identifier ids[] = {
        "text", "visible", "enabled", "locked", "x", "y", "width", "height", "min", "max",
        "defaultValue", "tooltip", "bgColour", "itemColour", "itemColour2", "textColour",
        "macroControl", "saveInPreset", "isPluginParameter", "pluginParameterName", "isMetaParameter",
        "linkedTo", "automationID", "useUndoManager", "parentComponent", "processorId", "parameterId"
    };

    // This catches a missing or surplus entry, but not two that changed places.
    static_assert (sizeof (ids) / sizeof (ids[0]) == Component::numProperties);
    return ids[index];
}

// Geometry is exempt from the removal of default values, so a position or size that was set stays
// in the node even when it equals its default.
bool isGeometry (const juce::Identifier& id)
{
    return id == idOf (Component::x) || id == idOf (Component::y) || id == idOf (Component::width)
           || id == idOf (Component::height);
}

// An unchecked cast: it holds because registerMethods hands these functions to a component's own
// method table.
Component* self (ApiClass* object) { return static_cast<Component*> (object); }

// The position in this list is the macro index plus one: "No MacroControl" is at 0 and stands for
// -1, "Macro 1" is at 1 and stands for 0. setComponentProperty relies on that offset.
juce::StringArray getMacroOptions()
{
    juce::StringArray options ("No MacroControl");

    for (int i = 1; i <= 8; ++i)
        options.add ("Macro " + juce::String (i));

    return options;
}

// Whether a default is the shared one exactly: a var compares doubles
// within an epsilon (1e-20 would read back as 0) and -0 equal to 0.
bool isSameDefault (const juce::var& shared, const juce::var& value)
{
    // The type counts too: an int 0 and a double 0.0 are different defaults, so a follower that
    // registers the other one keeps its own.
    if (! shared.hasSameTypeAs (value))
        return false;

    if (shared.isDouble())
    {
        const auto a = (double) shared, b = (double) value;
        // NaN is unequal to itself, so a NaN default fails this test and is kept as an override.
        return a == b && std::signbit (a) == std::signbit (b);
    }

    return shared.equalsWithSameType (value);
}

} // namespace

//==============================================================================
// What the property registrations of a component make: in registration
// order the ids, deactivated ids and priority ids, and per id index its
// default (set where hasDefault has the bit).
struct Content::ScriptComponent::PropertyLayout
{
    // The position in ids is the property's index everywhere else. The other two lists are
    // separate sequences with an order of their own.
    juce::Array<juce::Identifier> ids, deactivated, priority;
    juce::Array<juce::var> defaults;
    // Tells a registered default, which may itself be void, from an entry that is there merely to
    // fill a gap.
    juce::BigInteger hasDefault;

    // Sets or replaces the default at an index; indices may come in any order.
    void setDefault (int index, const juce::var& value)
    {
        // Gaps are filled with void values. After locked (3), registering min (8) adds entries 4
        // to 8, and those for width and height stay void, without a bit, until a type registers
        // them.
        while (defaults.size() <= index)
            defaults.add ({});

        defaults.getReference (index) = value;
        hasDefault.setBit (index);
    }

    // Only records whose defaults are plain values are shared: an object or
    // array held by a var would be one mutable thing for every instance.
    bool canBeShared() const
    {
        // A follower marks its defaults in a set limited to maxSharedIds, so a layout with more
        // ids stays private to its instance.
        if (ids.size() > maxSharedIds)
            return false;

        for (const auto& d : defaults)
            if (d.isObject() || d.isArray() || d.isBinaryData() || d.isMethod())
                return false;

        return true;
    }

    // The shared records by type: made once, never freed (an instance may
    // close while the process ends).
    struct Registry
    {
        // Held for the search and the insertion. The records themselves are read without it,
        // because they don't change once published.
        std::mutex lock;
        // The records sit behind pointers so that growing the vector doesn't move them: components
        // keep their addresses for as long as they follow.
        std::vector<std::pair<juce::Identifier, std::unique_ptr<PropertyLayout>>> entries;
    };

    static Registry& getRegistry()
    {
        // A function-local static, so threads that arrive together for the first time still get
        // one registry.
        static auto* registry = new Registry();
        return *registry;
    }
};

// Returns the record published for a type, or null when there is none yet. The pointer may be used
// after the lock is released, as entries are not removed.
const Content::ScriptComponent::PropertyLayout* Content::ScriptComponent::findSharedLayout (const juce::Identifier& type)
{
    auto& r = PropertyLayout::getRegistry();
    const std::lock_guard<std::mutex> sl (r.lock);

    for (const auto& [t, l] : r.entries)
        if (t == type)
            return l.get();

    return nullptr;
}

// Takes the candidate over and returns it as the type's record. If the type already has one, it
// returns null and leaves the candidate with the caller, as when two first instances are built at
// the same time on different threads.
const Content::ScriptComponent::PropertyLayout* Content::ScriptComponent::publishSharedLayout (const juce::Identifier& type, std::unique_ptr<PropertyLayout>& candidate)
{
    auto& r = PropertyLayout::getRegistry();
    const std::lock_guard<std::mutex> sl (r.lock);

    for (const auto& [t, l] : r.entries)
        if (t == type)
            return nullptr;

    r.entries.emplace_back (type, std::move (candidate));
    return r.entries.back().second.get();
}

// Sets up the registration, then registers the common properties. The ids come before the
// defaults, since setDefaultValue ignores an index without an id, and before those of any derived
// type, whose constructor runs later.
Content::ScriptComponent::ScriptComponent (ProcessorWithScriptingContent* owner, Content* c, const juce::Identifier& n,
                                           const juce::Identifier& type, int xPosition, int yPosition, int numConstants)
    : ConstScriptingObject (owner, numConstants),
      name (n),
      typeName (type),
      content (c),
      designLock (c != nullptr ? &c->getDesignLock() : new DesignLock()),
      valueChangeNotifier (*this, c != nullptr ? c->getUpdateDispatcher() : nullptr),
      controlCallbackSender (*this, c != nullptr ? c->getUpdateDispatcher() : nullptr)
{
    // Weak references to the component are taken on other threads later.
    ConstScriptingObject::masterReference.getSharedPointer (this);

    // Broadcasts from any thread reach the widgets through the pooled
    // updater's tick (the broadcasters are made when first asked for).
    if (auto* mc = owner != nullptr ? owner->getScriptMainController() : nullptr)
        broadcastUpdater = mc->getGlobalUIUpdater();

    // A named component works on the node its content holds for that name; one without a name gets
    // a tree of its own. When no valid node results, property writes are dropped in
    // setScriptObjectPropertyWithChangeMessage.
    if (name.isValid() && c != nullptr)
        propertyTree = c->findDesignNode (name);
    else if (! name.isValid())
        propertyTree = juce::ValueTree ("Component");

    // With a shared record, the registrations below are checked against it and counted rather than
    // stored. Without one, they fill a private layout that finishPropertyLayout may publish.
    if (const auto* shared = type.isValid() ? findSharedLayout (type) : nullptr)
    {
        layout.store (shared);
        followsShared = true;
    }
    else
    {
        ownLayout = std::make_unique<PropertyLayout>();
        layout.store (ownLayout.get());
    }

    // Adding the ids in enumerator order makes each enumerator the index of its id in the layout.
    for (int i = 0; i < numProperties; ++i)
        addPropertyId (idOf (i));

    hideDefaultProperties();

    // The name differs between instances, so a follower usually spends an override here: if the
    // first instance was "Knob1", then "Knob2" keeps its own text beside the shared defaults.
    setDefaultValue (text, name.toString());
    setDefaultValue (visible, true);
    setDefaultValue (enabled, true);
    setDefaultValue (locked, false);
    // A double on purpose of the comparison in isSameDefault: a type that registers its minimum as
    // an int 0 differs from this one.
    setDefaultValue (min, 0.0);
    setDefaultValue (max, 1.0);
    setDefaultValue (defaultValue, 0);
    setDefaultValue (tooltip, "");
    // The casts make all four colours 64 bit integers. 0xFFFFFFFF doesn't fit a signed int, and
    // mixed types would count as different defaults.
    setDefaultValue (bgColour, (juce::int64) 0x55FFFFFF);
    setDefaultValue (itemColour, (juce::int64) 0x66333333);
    setDefaultValue (itemColour2, (juce::int64) 0xFB111111);
    setDefaultValue (textColour, (juce::int64) 0xFFFFFFFF);
    setDefaultValue (macroControl, -1);
    setDefaultValue (saveInPreset, true);
    setDefaultValue (isPluginParameter, false);
    setDefaultValue (pluginParameterName, "");
    setDefaultValue (isMetaParameter, false);
    setDefaultValue (linkedTo, "");
    setDefaultValue (automationID, "");
    setDefaultValue (useUndoManager, false);
    setDefaultValue (parentComponent, "");
    setDefaultValue (processorId, " ");
    setDefaultValue (parameterId, "");

    // What a component type registers for its position.
    setDefaultValue (x, xPosition);
    // Like the text, a position that differs from the shared one takes an override, so this
    // constructor can use up to three of them.
    setDefaultValue (y, yPosition);

    registerMethods();
}

Content::ScriptComponent::~ScriptComponent()
{
    // The component it follows holds it, so that one has let it go; a
    // queued update holds it too, so none waits. Its own followers go with
    // its members. The custom automation slot's listener stops first: it
    // sets the value.
    automationLink.reset();
    globalCableConnection.reset();
    controlCallbackSender.cancelPendingUpdate();
    valueChangeNotifier.cancelPendingUpdate();
    removeAllChangeListeners();
    ConstScriptingObject::masterReference.clear();

    // Their deliveries hold no reference to the component.
    delete repaintBroadcaster.exchange (nullptr);
    delete fadeBroadcaster.exchange (nullptr);
}

// Rounds a number to float precision and returns 0 for what float can't hold as a normal number:
// NaN, infinities, magnitudes above about 3.4e38 and subnormal ones such as 1e-40. So 0.1 comes
// back as roughly 0.10000000149, and -0 as 0.
double Content::ScriptComponent::toNormalFloat (double value) noexcept
{
    // Beyond the range of float (or NaN) the conversion itself is undefined.
    if (! std::isfinite (value) || std::abs (value) > (double) std::numeric_limits<float>::max())
        return 0.0;

    const auto f = (float) value;
    return std::isnormal (f) ? (double) f : 0.0;
}

// The ids sanitiseNumericProperties rewrites; a numeric property that isn't listed keeps its
// stored form. Identifiers are case sensitive, hence both spellings of the font size.
const juce::Array<juce::Identifier>& Content::ScriptComponent::getNumericPropertyIds()
{
    static const juce::Array<juce::Identifier> ids {
        "x", "y", "width", "height", "min", "max", "stepSize", "middlePosition", "defaultValue", "numStrips",
        "scaleFactor", "mouseSensitivity", "radioGroup", "fontSize", "FontSize", "sliderAmount", "alpha",
        "offset", "scale", "borderSize", "borderRadius"
    };

    return ids;
}

// Turns the listed properties of a tree and all its descendants into finite doubles, in place: an
// int 5 becomes 5.0, and what can't be read as a number becomes 0. It takes no lock, so the caller
// must have the tree to itself.
void Content::ScriptComponent::sanitiseNumericProperties (juce::ValueTree& tree)
{
    // Without recursion: a restored tree may nest deep.
    juce::Array<juce::ValueTree> pending { tree };

    while (! pending.isEmpty())
    {
        // Taking from the end keeps the removal cheap; the order of the nodes doesn't matter, as
        // each is handled on its own.
        auto t = pending.removeAndReturn (pending.size() - 1);

        for (const auto& id : getNumericPropertyIds())
        {
            if (! t.hasProperty (id))
                continue;

            // A copy, because the property is removed below while the old value is still in scope.
            const auto old = t[id];
            const auto number = toNormalFloat (ValueTreeReader::toDouble (old, 0.0));

            // The tree's own comparison takes a tiny number for 0 and keeps it.
            if (! old.isDouble() || (double) old != number)
            {
                // Removing it first makes the following write count as a change; otherwise a
                // stored 1e-20 would compare equal to 0 and stay.
                t.removeProperty (id, nullptr);
                t.setProperty (id, number, nullptr);
            }
        }

        for (auto child : t)
            pending.add (child);
    }
}

//==============================================================================
juce::ValueTree Content::ScriptComponent::exportAsValueTree() const
{
    juce::ValueTree v ("Control");
    v.setProperty ("type", typeName.toString(), nullptr);
    v.setProperty ("id", name.toString(), nullptr);

    // Read once, so that the type tests and the written value refer to the same thing.
    const auto value = getSavedValue();

    // A tree property can't carry arrays and objects through its text form, so they are written as
    // JSON on one line with up to 15 decimals. The prefix marks such text.
    if (value.isArray() || value.isObject())
        v.setProperty ("value", "JSON" + juce::JSON::toString (value, true, 15), nullptr);
    else if (value.isDouble() && ! std::isfinite ((double) value))
        v.setProperty ("value", 0.0, nullptr); // what its restore gives; JUCE's text of it is undefined
    else
        v.setProperty ("value", value, nullptr);

    return v;
}

// Reads nothing but the value; the type and id written by the export aren't compared. A missing
// value arrives as void and goes through the same conversion.
void Content::ScriptComponent::restoreFromValueTree (const juce::ValueTree& v)
{
    setValue (getRestoredValue (v.getProperty ("value")));
}

// Turns the stored form into a value for this component. Labels are flagged to the conversion,
// which treats their values differently.
juce::var Content::ScriptComponent::getRestoredValue (const juce::var& stored) const
{
    return Content::convertStoredValue (stored, typeName == literalIdentifier ("ScriptLabel"));
}

// Gives the range of the connected parameter, or nothing when no processor is connected or the
// connection has a negative index and so names no numbered parameter.
std::optional<juce::Range<double>> Content::ScriptComponent::getConnectedRange() const
{
    std::optional<juce::Range<double>> range;

    withConnectedProcessor ([&range] (Processor& p, int index)
    {
        if (index >= 0)
            range = p.getAttributeRange (index);
    });

    return range;
}

// Sets a stored value while onInit is running and remembers it in both forms: as stored, to
// convert it again later, and as applied, to notice when the script sets another value.
void Content::ScriptComponent::applyStoredValueForInit (const juce::var& stored)
{
    const auto value = getRestoredValue (stored);

    {
        // The scope ends before setValue: a spin lock can't be taken again by the thread that
        // holds it, and setValue may lead back to code that needs it.
        const juce::SpinLock::ScopedLockType sl (storedForInitLock);
        storedForInit = stored;
        appliedFromStore = value;
        hasStoredForInit.store (true);
    }

    setValue (value);
}

// Closes the window in which a stored value is applied again. Calling it twice does no harm, as
// the flag is tested first.
void Content::ScriptComponent::endStoredValueForInit()
{
    if (! hasStoredForInit.load())
        return;

    const juce::SpinLock::ScopedLockType sl (storedForInitLock);
    hasStoredForInit.store (false);
    storedForInit = juce::var();
    appliedFromStore = juce::var();
}

// Called after each property write. The stored value may have been applied before the script set
// the bounds or the connection, so it is converted from its stored form and set again once one of
// these changes.
void Content::ScriptComponent::reapplyStoredValueForInit (const juce::Identifier& changedProperty)
{
    // Outside onInit's window (every property write then) nothing to do.
    if (! hasStoredForInit.load())
        return;

    // The properties that can alter what a stored value turns into. Writes to others, such as a
    // colour, leave the value alone.
    static const juce::Identifier bounds[] = { "min", "max", "items", "defaultValue", "processorId", "parameterId" };

    if (std::find (std::begin (bounds), std::end (bounds), changedProperty) == std::end (bounds))
        return;

    juce::var stored, applied;

    {
        const juce::SpinLock::ScopedLockType sl (storedForInitLock);
        stored = storedForInit;
        applied = appliedFromStore;
    }

    // Void means that the window was closed between the flag's test and the lock, or that there
    // was no stored value to begin with.
    if (stored.isVoid())
        return;

    // The script set a value of its own meanwhile: that one stays.
    if (! (getValue() == applied))
    {
        // Closing the window here keeps later bound changes in the same onInit from bringing the
        // stored value back.
        endStoredValueForInit();
        return;
    }

    const auto value = getRestoredValue (stored);

    {
        // Recorded before the value is set, so that the next bound change compares with this
        // conversion and not with the previous one.
        const juce::SpinLock::ScopedLockType sl (storedForInitLock);
        appliedFromStore = value;
    }

    setValue (value);
}

//==============================================================================
juce::var Content::ScriptComponent::getPropertyByName (const juce::Identifier& id) const
{
    // The read lock covers the copy as well: a writer may replace the stored value in place or
    // drop the default that the pointers refer to.
    const juce::ScopedReadLock sl (designLock->lock);

    if (const auto* stored = propertyTree.getPropertyPointer (id))
        return *stored;

    if (const auto* d = findDefault (id))
        return *d;

    return {};
}

//==============================================================================
bool Content::ScriptComponent::sharesPropertyLayout() const noexcept
{
    return followsShared;
}

// For a follower, just the ids it has registered so far. During construction the shared record
// already lists those of the whole type, and they must not show before their turn.
int Content::ScriptComponent::getNumIds() const noexcept
{
    return followsShared ? idsFollowed : getLayout().ids.size();
}

juce::Identifier Content::ScriptComponent::getIdFor (int index) const
{
    return index >= 0 && index < getNumIds() ? getLayout().ids.getReference (index) : juce::Identifier();
}

// Also gives -1 for an id the shared record knows but this component hasn't registered yet. With
// 27 ids followed, one found at position 28 counts as absent.
int Content::ScriptComponent::getIndexOfId (const juce::Identifier& id) const
{
    const auto index = getLayout().ids.indexOf (id);
    return index < getNumIds() ? index : -1;
}

// Looks at the first count entries alone, since a shared list may run on past what a follower has
// registered.
bool Content::ScriptComponent::inPrefix (const juce::Array<juce::Identifier>& ids, int count, const juce::Identifier& id) const
{
    for (int i = 0; i < count; ++i)
        if (ids.getReference (i) == id)
            return true;

    return false;
}

bool Content::ScriptComponent::isDeactivated (const juce::Identifier& id) const
{
    const auto& l = getLayout();
    return followsShared ? inPrefix (l.deactivated, deactivatedFollowed, id) : l.deactivated.contains (id);
}

// Searches this instance's overrides before the layout. The pointer refers into storage that
// setDefaultValue and makeOwnLayout can change, so on other threads it is good for as long as the
// read lock is held.
const juce::var* Content::ScriptComponent::findDefault (int index) const
{
    // Lets callers pass the -1 of a failed id search straight on.
    if (index < 0)
        return nullptr;

    for (int i = 0; i < numOverrides; ++i)
        if (defaultOverrides[i].index == index)
            return &defaultOverrides[i].value;

    // A default in the shared record counts once this instance has registered one for the same
    // index.
    if (followsShared && (index >= maxSharedIds || ! defaultsFollowed[(size_t) index]))
        return nullptr;

    const auto& l = getLayout();
    // The bit is needed besides the size, because entries that fill gaps lie within the array too.
    return l.hasDefault[index] && index < l.defaults.size() ? &l.defaults.getReference (index) : nullptr;
}

const juce::var* Content::ScriptComponent::findDefault (const juce::Identifier& id) const
{
    return findDefault (getIndexOfId (id));
}

// Ends the following: builds a private layout from what this instance has registered, with its
// overrides merged in, and returns it. There is no way back to the shared record from here; on a
// component that already has its own layout it just returns that.
Content::ScriptComponent::PropertyLayout& Content::ScriptComponent::makeOwnLayout()
{
    if (! followsShared)
        return *ownLayout;

    const auto& shared = getLayout();
    // Built before the lock is taken, which keeps other readers waiting for the swap alone.
    auto own = std::make_unique<PropertyLayout>();

    for (int i = 0; i < idsFollowed; ++i)
    {
        own->ids.add (shared.ids.getReference (i));

        // findDefault resolves overrides first, so the copy receives the instance's own values and
        // not the shared ones.
        if (const auto* d = findDefault (i))
            own->setDefault (i, *d);
    }

    for (int i = 0; i < deactivatedFollowed; ++i)
        own->deactivated.add (shared.deactivated.getReference (i));

    for (int i = 0; i < prioritiesFollowed; ++i)
        own->priority.add (shared.priority.getReference (i));

    // Receives the old overrides so that their values are freed at the end of the function, after
    // the lock is released.
    DefaultOverride dropped[maxOverrides];

    {
        // Readers on other threads find the defaults under the read side.
        std::optional<juce::ScopedWriteLock> sl;

        // During registration the lock is left out, on the assumption that no other thread reads
        // the component yet.
        if (layoutFinished)
            sl.emplace (designLock->lock);

        ownLayout = std::move (own);
        // The pointer is stored with release order after the layout is complete, so a thread that
        // loads it with acquire order sees its contents.
        layout.store (ownLayout.get(), std::memory_order_release);
        followsShared = false;

        for (int i = 0; i < numOverrides; ++i)
            std::swap (dropped[i], defaultOverrides[i]);

        numOverrides = 0;
    }

    return *ownLayout;
}

// Registers an id in one of three ways: a repeated one is ignored, the next one in the shared
// order moves the counter on, and anything else makes the layout private. With a shared order of
// a, b, c and one id followed, b raises the count to 2, whereas c leads to a private list of a and
// c.
void Content::ScriptComponent::addPropertyId (const juce::Identifier& id)
{
    if (followsShared)
    {
        const auto& l = getLayout();

        if (inPrefix (l.ids, idsFollowed, id))
            return;

        if (idsFollowed < l.ids.size() && l.ids.getReference (idsFollowed) == id)
        {
            ++idsFollowed;
            return;
        }
    }

    makeOwnLayout().ids.addIfNotAlreadyThere (id);
}

// Hides an id, following the shared list in the same way as addPropertyId. The order of the calls
// matters here too: the same ids hidden in another order cost the instance a private layout.
void Content::ScriptComponent::deactivateProperty (const juce::Identifier& id)
{
    if (followsShared)
    {
        const auto& l = getLayout();

        if (inPrefix (l.deactivated, deactivatedFollowed, id))
            return;

        if (deactivatedFollowed < l.deactivated.size() && l.deactivated.getReference (deactivatedFollowed) == id)
        {
            ++deactivatedFollowed;
            return;
        }
    }

    makeOwnLayout().deactivated.addIfNotAlreadyThere (id);
}

// Shows a hidden id again. Hidden ids of a follower are a prefix of the shared list, so one from
// the middle can't be taken out without a private copy.
void Content::ScriptComponent::activateProperty (const juce::Identifier& id)
{
    if (! isDeactivated (id))
        return;

    // The last one followed: the list without it is a shorter prefix (an
    // unlinked component shows its connection ids and hides the base's
    // again, as every construction does).
    if (followsShared && getLayout().deactivated.getReference (deactivatedFollowed - 1) == id)
    {
        --deactivatedFollowed;
        return;
    }

    makeOwnLayout().deactivated.removeFirstMatchingValue (id);
}

// Adds an id to those applyPropertiesFromObject handles first. Unlike the other two lists this one
// isn't searched for repeats, so an id added twice is applied twice.
void Content::ScriptComponent::addPriorityId (const juce::Identifier& id)
{
    if (followsShared)
    {
        const auto& l = getLayout();

        if (prioritiesFollowed < l.priority.size() && l.priority.getReference (prioritiesFollowed) == id)
        {
            ++prioritiesFollowed;
            return;
        }
    }

    makeOwnLayout().priority.add (id);
}

// Registers or changes a default. A follower tries to keep to the shared record, with an override
// where the value differs; it needs a private layout when the value is an object or array, the
// shared record has no default there, or the overrides are used up.
void Content::ScriptComponent::setDefaultValue (int index, const juce::var& value)
{
    // A default for an index without a registered id would have nothing to belong to, so it is
    // ignored.
    if (! getIdFor (index).isValid())
        return;

    if (followsShared && index < maxSharedIds)
    {
        const auto& l = getLayout();
        const auto plain = ! (value.isObject() || value.isArray() || value.isBinaryData() || value.isMethod());

        if (plain && l.hasDefault[index] && index < l.defaults.size())
        {
            // Ends at the existing override for this index, or at numOverrides, the first free
            // slot, when there is none.
            int slot = 0;

            while (slot < numOverrides && defaultOverrides[slot].index != index)
                ++slot;

            std::optional<juce::ScopedWriteLock> sl;

            if (layoutFinished)
                sl.emplace (designLock->lock);

            if (isSameDefault (l.defaults.getReference (index), value))
            {
                // The shared default again: its override goes.
                if (slot < numOverrides)
                {
                    // The last override moves into the freed slot, because findDefault scans the
                    // first numOverrides entries without gaps. Removing slot 0 of 3 puts the third
                    // one there and leaves 2.
                    std::swap (defaultOverrides[slot], defaultOverrides[numOverrides - 1]);
                    defaultOverrides[--numOverrides] = {};
                }

                // Marks the default as registered by this instance; finishPropertyLayout counts
                // these marks.
                defaultsFollowed.set ((size_t) index);
                return;
            }

            // When all slots are taken by other indices, control falls through to the private
            // layout below.
            if (slot < maxOverrides)
            {
                defaultOverrides[slot].index = index;
                defaultOverrides[slot].value = value;
                // A new override raises the count by one, whereas replacing an existing one leaves
                // it as it was.
                numOverrides = juce::jmax (numOverrides, slot + 1);
                defaultsFollowed.set ((size_t) index);
                return;
            }
        }
    }

    // Fetched before the lock below, since makeOwnLayout takes the lock itself while it swaps the
    // layouts.
    auto& own = makeOwnLayout();

    std::optional<juce::ScopedWriteLock> sl;

    // Setting a default can grow the array and move its storage, which a reader's pointer may
    // refer to.
    if (layoutFinished)
        sl.emplace (designLock->lock);

    own.setDefault (index, value);
}

// Ends the registration and settles which layout the instance keeps. It has to come after the last
// registration of the constructors, as a published record can't be extended.
void Content::ScriptComponent::finishPropertyLayout()
{
    if (followsShared)
    {
        const auto& l = getLayout();

        // A construction that registered less than the shared record keeps
        // what it registered.
        if (idsFollowed != l.ids.size() || deactivatedFollowed != l.deactivated.size()
            || prioritiesFollowed != l.priority.size() || (int) defaultsFollowed.count() != l.hasDefault.countNumberOfSetBits())
            makeOwnLayout();
    }
    else if (ownLayout->canBeShared() && typeName.isValid())
    {
        const auto* candidate = ownLayout.get();

        // Success leaves ownLayout empty, but the record stays at the same address, so the layout
        // pointer set in the constructor needs no change. On failure the type already has a record
        // and this instance keeps its private one.
        if (const auto* shared = publishSharedLayout (typeName, ownLayout))
        {
            jassert (shared == candidate);
            juce::ignoreUnused (candidate);

            // The publisher becomes a follower of its own record, with everything in it
            // registered.
            idsFollowed = shared->ids.size();
            deactivatedFollowed = shared->deactivated.size();
            prioritiesFollowed = shared->priority.size();

            // The index stays within the set, because canBeShared turned down layouts with more
            // than maxSharedIds ids.
            for (int i = 0; i < shared->ids.size(); ++i)
                defaultsFollowed.set ((size_t) i, shared->hasDefault[i]);

            followsShared = true;
        }
    }

    // From here on, changes to the defaults take the write lock.
    layoutFinished = true;
}

// Writes one property to the node without the side effects setComponentProperty adds. An unknown
// index or an invalid tree makes it do nothing.
void Content::ScriptComponent::setScriptObjectPropertyWithChangeMessage (int index, const juce::var& value, bool notify)
{
    const auto id = getIdFor (index);

    if (! id.isValid() || ! propertyTree.isValid())
        return;

    const auto* d = findDefault (index);
    // Copied, so that the comparison below doesn't depend on a pointer into the layout.
    const auto defaultVar = d != nullptr ? *d : juce::var();

    // Readers on other threads read under the read side; the tree's
    // listeners are told under this one, on this thread.
    const juce::ScopedWriteLock sl (designLock->lock);

    // With removeDefaults a value equal to the default is taken out of the node and read from the
    // layout afterwards. The comparison is loose about number types: an int 1 equals a default of
    // 1.0 and is removed too.
    if (removeDefaults && value == defaultVar && ! isGeometry (id))
    {
        propertyTree.removeProperty (id, nullptr);

        // Sent explicitly, so listeners hear of the write even when the node held nothing to
        // remove.
        if (notify)
            propertyTree.sendPropertyChangeMessage (id);

        return;
    }

    if (notify)
    {
        // The tree tells its listeners if the value differs from the stored one; writing the same
        // value again stays quiet.
        propertyTree.setProperty (id, value, nullptr);
        return;
    }

    if (auto* stored = propertyTree.getPropertyPointer (id))
    {
        // In place, without a change message: the tree offers no write of
        // its own that keeps quiet.
        *const_cast<juce::var*> (stored) = value;
        return;
    }

    propertyTree.setProperty (id, value, nullptr);
}

// The full write of a property: it first carries out what the property stands for, such as a macro
// or processor connection, then stores the value, and last updates what depends on the stored
// state.
void Content::ScriptComponent::setComponentProperty (const juce::Identifier& id, const juce::var& value, bool notify)
{
    if ((value.isObject() || value.isArray()) && composesMisuseTexts())
        dropMisuseText ("You must specify the unique component name, not the object itself");

    const auto index = getIndexOfId (id);

    // An id that isn't registered gives -1 and one of a derived type a higher index; both go to
    // the default case. For -1 the tree write below does nothing either.
    switch (index)
    {
        case macroControl:
        {
            const auto position = getMacroOptions().indexOf (ValueTreeReader::toText (value));
            // "Macro 3" is at position 3 and gives index 2, "No MacroControl" gives -1. Text that
            // isn't in the list gives -2, which keeps it apart from a deliberate removal.
            setMacroIndex (position >= 0 ? position - 1 : -2);
            break;
        }

        case processorId:     setProcessorIdFromText (ValueTreeReader::toText (value)); break;
        case parameterId:     setParameterIdFromText (ValueTreeReader::toText (value)); break;
        case automationID:    setAutomationId (ValueTreeReader::toText (value)); break;
        case linkedTo:        setLinkedTo (ValueTreeReader::toText (value)); break;

        case parentComponent:
            // A refused move ends the call before the tree write, so the property keeps naming the
            // present parent.
            if (! moveToParent (ValueTreeReader::toText (value)))
                return;

            break;

        default: break;
    }

    // Read before the write, to find out afterwards whether the visibility really changed. For
    // other properties the lookup is skipped.
    const auto wasVisible = index == visible && (bool) getPropertyByName (id);

    setScriptObjectPropertyWithChangeMessage (index, value, notify);

    // The panels this component holds (and itself, when it is one) paint
    // again when it shows or hides.
    if (index == visible && wasVisible != (bool) getPropertyByName (id))
        for (auto* c : getSelfAndChildComponents ("ScriptPanel"))
            if (auto* panel = dynamic_cast<ScriptPanel*> (c))
                panel->repaintOrDefer();

    // Has to follow the tree write, so that the value is converted with the new bounds.
    reapplyStoredValueForInit (id);
}

// Marks a property as initialised and, unless just the mark is wanted, writes its present value
// back to itself. That runs the side effects in setComponentProperty for a value that so far
// merely lay in the tree or the defaults.
void Content::ScriptComponent::applyStoredOrDefault (int index, bool markOnly)
{
    initialisedProperties.setBit (index);

    if (! markOnly)
        setComponentProperty (getIdFor (index), getPropertyValue (index), false);
}

// Applies a script object's entries in the component's order, not the object's: priority ids
// first, then the rest as registered. Keys that aren't registered ids are passed over, and
// anything but a plain object is ignored.
void Content::ScriptComponent::applyPropertiesFromObject (const juce::var& object)
{
    auto* o = object.getDynamicObject();

    if (o == nullptr || object.isArray())
        return;

    const auto& props = o->getProperties();

    auto apply = [&] (const juce::Identifier& id)
    {
        if (const auto* v = props.getVarPointer (id))
        {
            // Recorded ahead of the write, as the script's set method does.
            recordScriptChangedProperty (id);
            setComponentProperty (id, *v, true);
        }
    };

    // The reference stays valid even if one of the writes makes the component leave the shared
    // layout: shared records aren't freed, and a private layout isn't replaced.
    const auto& l = getLayout();
    const auto numPriorities = followsShared ? prioritiesFollowed : l.priority.size();

    for (int i = 0; i < numPriorities; ++i)
        apply (l.priority.getReference (i));

    // Skips the priority ids, which would otherwise be applied a second time.
    for (int i = 0; i < getNumIds(); ++i)
        if (const auto& id = l.ids.getReference (i); ! inPrefix (l.priority, numPriorities, id))
            apply (id);
}

// Collects, without repeats, the ids the script itself has written, as long as recording is
// switched on.
void Content::ScriptComponent::recordScriptChangedProperty (const juce::Identifier& id)
{
    if (recordScriptChanges)
        scriptChangedIds.addIfNotAlreadyThere (id);
}

// The choices for a property that takes one from a list, built afresh at each call. Other
// properties give an empty list.
juce::StringArray Content::ScriptComponent::getPropertyOptions (const juce::Identifier& id) const
{
    const auto index = getIndexOfId (id);

    if (index == macroControl)
        return getMacroOptions();

    if (index == parentComponent || index == linkedTo)
    {
        // The empty first entry stands for no parent or no link.
        juce::StringArray options ("");

        if (auto* c = content.get())
        {
            for (int i = 0; i < c->getNumComponents(); ++i)
            {
                auto* other = c->getComponent (i);

                // Stops at this component, so the choices are those that come before it in the
                // content. A parent picked from this list can't come after its child.
                if (other == nullptr || other == this)
                    break;

                // Any earlier component can be a parent, but a link is offered to components of
                // the same object type alone.
                if (index == parentComponent || other->getObjectName() == getObjectName())
                    options.add (other->getName().toString());
            }
        }

        return options;
    }

    auto* owner = getScriptProcessor();
    auto* mc = owner != nullptr ? owner->getScriptMainController() : nullptr;

    // None, then the ids of the custom automation slots.
    if (index == automationID)
    {
        juce::StringArray options ("");

        if (mc != nullptr)
            options.addArray (mc->getUserPresetHandler().getCustomAutomationIds());

        return options;
    }

    if (index == processorId)
    {
        juce::StringArray options;

        if (mc != nullptr)
        {
            ProcessorIterator<Processor> iter (mc->getMainSynthChain());

            while (auto* p = iter.getNextProcessor())
                options.add (p->getId());
        }

        // Offered even without a main controller, as the cable isn't one of the processors in the
        // chain.
        options.add ("GlobalCable");
        return options;
    }

    if (index == parameterId)
    {
        juce::StringArray options;

        // Without a connected processor there are no parameters to choose from, and the list stays
        // empty. The fixed names come before the processor's own parameters.
        if (auto* p = getConnectedProcessor())
        {
            options.addArray ({ "Bypass", "Enabled" });

            if (dynamic_cast<Modulation*> (p) != nullptr)
                options.add ("Intensity");

            for (int i = 0; i < p->getNumParameters(); ++i)
                options.add (p->getIdentifierForParameterIndex (i).toString());
        }

        return options;
    }

    return {};
}

double Content::ScriptComponent::getNumberProperty (const juce::Identifier& id, double fallback) const
{
    return ValueTreeReader::toDouble (getPropertyByName (id), fallback);
}

// False doesn't mean the property was never set: with removeDefaults, a value equal to the default
// isn't kept in the node.
bool Content::ScriptComponent::hasStoredProperty (const juce::Identifier& id) const
{
    const juce::ScopedReadLock sl (designLock->lock);
    return propertyTree.hasProperty (id);
}

// Tells the tree's listeners about a property without changing it. They run on this thread while
// the write lock is held, as for a normal write.
void Content::ScriptComponent::sendPropertyChangeMessage (const juce::Identifier& id)
{
    const juce::ScopedWriteLock sl (designLock->lock);

    if (propertyTree.isValid())
        propertyTree.sendPropertyChangeMessage (id);
}

ScriptCreatedComponentWrapper* Content::ScriptComponent::createComponentWrapper (ScriptContentComponent*, int)
{
    return nullptr;
}

// Hidden ids are missing from getAllProperties and can't be reached by subscript, but the script's
// set method still accepts them, since it looks for the id alone.
void Content::ScriptComponent::hideDefaultProperties()
{
    deactivateProperty (idOf (isPluginParameter));
}

// The position relative to the parent. A value that is missing or can't be read as a number counts
// as 0.
juce::Rectangle<int> Content::ScriptComponent::getPosition() const
{
    auto get = [this] (int index) { return ValueTreeReader::toInt (getPropertyValue (index), 0); };
    return { get (x), get (y), get (width), get (height) };
}

// Adds up the positions of this component and its parents.
juce::Point<int> Content::ScriptComponent::getGlobalPosition() const
{
    // Stored positions are clamped to int; their sum is kept there too.
    auto clampedSum = [] (int a, int b)
    {
        // Adding in 64 bits can't overflow: 2147483647 plus 10 is brought back to 2147483647 and
        // doesn't turn negative.
        return (int) juce::jlimit<juce::int64> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), (juce::int64) a + b);
    };

    juce::Point<int> p;

    // The parents are found by the ids of the nodes above this one's; a
    // design that holds an id twice can make that chain go round, so it
    // takes no more steps than there are components.
    auto* owner = content.get();
    // The loop makes at most one round more than this number. With 3 components that is 4 rounds;
    // without a content it is one, which still counts the component's own position.
    auto steps = owner != nullptr ? owner->getNumComponents() : 0;

    for (const ScriptComponent* c = this; c != nullptr && --steps >= -1; c = c->getParentComponent())
    {
        const auto r = c->getPosition();
        p = { clampedSum (p.x, r.getX()), clampedSum (p.y, r.getY()) };
    }

    return p;
}

//==============================================================================
void Content::ScriptComponent::assign (int index, juce::var newValue)
{
    setScriptObjectPropertyWithChangeMessage (index, newValue, false);
}

// Finds the index for a subscript; unknown and hidden properties give -1.
int Content::ScriptComponent::getIndexFor (const juce::var& subscript) const
{
    // A juce::Identifier must not be made from empty text, so a dash stands in; it matches none of
    // the common ids and leads to -1.
    const juce::Identifier id (subscript.toString().isNotEmpty() ? subscript.toString() : juce::String ("-"));
    const auto index = getIndexOfId (id);
    return index >= 0 && ! isDeactivated (id) ? index : -1;
}

//==============================================================================
void Content::ScriptComponent::registerMethods()
{
    // The functions capture nothing and get their component as an argument, so self has to recover
    // it in each.
    addFunction2 ("set", [] (juce::var&, ApiClass* o, juce::var propertyName, juce::var value)
    {
        auto* c = self (o);
        const auto text = propertyName.toString();
        // Empty text can't make a valid Identifier, so it is caught here and handled like an
        // unknown property.
        const auto id = text.isNotEmpty() ? juce::Identifier (text) : juce::Identifier();

        if (! id.isValid() || c->getIndexOfId (id) < 0)
        {
            if (composesMisuseTexts())
                dropMisuseText ("the property doesn't exist");

            return;
        }

        auto* content = c->getContent();
        c->recordScriptChangedProperty (id);
        // While the init window is open the write asks for no change message; afterwards, or
        // without a content, listeners are told.
        c->setComponentProperty (id, value, content == nullptr || ! content->isInitWindowOpen());
    });

    addFunction1 ("get", [] (juce::var& result, ApiClass* o, juce::var propertyName)
    {
        auto* c = self (o);
        const auto text = propertyName.toString();
        const auto id = text.isNotEmpty() ? juce::Identifier (text) : juce::Identifier();

        if (id.isValid())
        {
            // Does the lookup itself instead of calling getPropertyByName, which returns void both
            // for a missing property and for one whose value is void. One lock covers the tree and
            // the defaults.
            const juce::ScopedReadLock sl (c->designLock->lock);

            if (const auto* stored = c->propertyTree.getPropertyPointer (id))
            {
                result = *stored;
                return;
            }

            if (const auto* d = c->findDefault (id))
            {
                result = *d;
                return;
            }
        }

        if (composesMisuseTexts())
            dropMisuseText ("Property " + text + " not found.");

        result = juce::var();
    });

    addFunction0 ("getId", [] (juce::var& result, ApiClass* o) { result = self (o)->name.toString(); });
    addFunction0 ("getValue", [] (juce::var& result, ApiClass* o) { result = self (o)->getValue(); });
    addFunction1 ("setValue", [] (juce::var&, ApiClass* o, juce::var v) { self (o)->setValue (v); });

    addFunction1 ("setValueNormalized", [] (juce::var&, ApiClass* o, juce::var v)
                  { self (o)->setValueNormalized (ValueTreeReader::toDouble (v, 0.0)); });

    addFunction1 ("setValueWithUndo", [] (juce::var&, ApiClass* o, juce::var v) { self (o)->setValueWithUndo (v); });

    addFunction0 ("getValueNormalized", [] (juce::var& result, ApiClass* o) { result = self (o)->getValueNormalized(); });

    addFunction2 ("setColour", [] (juce::var&, ApiClass* o, juce::var colourId, juce::var colour)
                  { self (o)->setColour (ApiHelpers::toIntArgument (colourId), colour); });

    addFunction4 ("setPosition", [] (juce::var&, ApiClass* o, juce::var xv, juce::var yv, juce::var wv, juce::var hv)
    {
        auto* c = self (o);
        const int values[] = { ValueTreeReader::toInt (xv, 0), ValueTreeReader::toInt (yv, 0),
                               ValueTreeReader::toInt (wv, 0), ValueTreeReader::toInt (hv, 0) };

        // Relies on x, y, width and height being consecutive enumerators. Each of the four writes
        // sends its own change message.
        for (int i = 0; i < 4; ++i)
            c->setScriptObjectPropertyWithChangeMessage (x + i, values[i], true);
    });

    addFunction1 ("setTooltip", [] (juce::var&, ApiClass* o, juce::var t)
                  { self (o)->setScriptObjectPropertyWithChangeMessage (tooltip, t.toString(), false); });

    // Goes through setComponentProperty, so the panels inside repaint when the visibility changes.
    addFunction1 ("showControl", [] (juce::var&, ApiClass* o, juce::var shouldBeVisible)
                  { self (o)->setComponentProperty (idOf (visible), (bool) shouldBeVisible, true); });

    // An argument that can't be read as a number gives -1, the index for no macro.
    addFunction1 ("addToMacroControl", [] (juce::var&, ApiClass* o, juce::var index)
                  { self (o)->setMacroIndex (ValueTreeReader::toInt (index, -1)); });

    addFunction0 ("getWidth", [] (juce::var& result, ApiClass* o)
                  { result = ValueTreeReader::toInt (self (o)->getPropertyValue (width), 0); });

    addFunction0 ("getHeight", [] (juce::var& result, ApiClass* o)
                  { result = ValueTreeReader::toInt (self (o)->getPropertyValue (height), 0); });

    addFunction1 ("getLocalBounds", [] (juce::var& result, ApiClass* o, juce::var reduceAmount)
    {
        auto* c = self (o);
        const auto r = ValueTreeReader::toFloat (reduceAmount, 0.0f);
        // The margin is taken off both sides: 100 by 50 reduced by 10 gives 10, 10, 80, 30.
        // Reduced by 30, the height would be -10 and is returned as 0.
        const auto w = (float) ValueTreeReader::toInt (c->getPropertyValue (width), 0) - 2.0f * r;
        const auto h = (float) ValueTreeReader::toInt (c->getPropertyValue (height), 0) - 2.0f * r;

        juce::Array<juce::var> bounds { (double) r, (double) r, (double) (w > 0.0f ? w : 0.0f), (double) (h > 0.0f ? h : 0.0f) };
        result = bounds;
    });

    addFunction0 ("getChildComponents", [] (juce::var& result, ApiClass* o)
    {
        auto* c = self (o);
        juce::Array<juce::var> children;

        // The list begins its search with the component itself, which is left out of the result.
        for (auto* child : c->getSelfAndChildComponents())
            if (child != c)
                children.add (juce::var (child));

        result = children;
    });

    addFunction0 ("changed", [] (juce::var&, ApiClass* o) { self (o)->changed(); });

    addFunction0 ("getGlobalPositionX", [] (juce::var& result, ApiClass* o) { result = self (o)->getGlobalPosition().x; });
    addFunction0 ("getGlobalPositionY", [] (juce::var& result, ApiClass* o) { result = self (o)->getGlobalPosition().y; });

    addFunction1 ("setControlCallback", [] (juce::var&, ApiClass* o, juce::var f) { self (o)->setControlCallback (f); });

    addFunction0 ("getAllProperties", [] (juce::var& result, ApiClass* o)
    {
        auto* c = self (o);
        juce::Array<juce::var> names;

        // Lists the names in registration order, without the hidden ones.
        for (int i = 0; i < c->getNumIds(); ++i)
            if (const auto id = c->getIdFor (i); ! c->isDeactivated (id))
                names.add (id.toString());

        result = names;
    });

    addFunction1 ("setZLevel", [] (juce::var&, ApiClass* o, juce::var level) { self (o)->setZLevel (ValueTreeReader::toText (level)); });
    addFunction1 ("setKeyPressCallback", [] (juce::var&, ApiClass* o, juce::var f) { self (o)->setKeyPressCallback (f); });
    addFunction1 ("setConsumedKeyPresses", [] (juce::var&, ApiClass* o, juce::var keys) { self (o)->setConsumedKeyPresses (keys); });
    addFunction0 ("loseFocus", [] (juce::var&, ApiClass* o) { self (o)->loseFocus(); });
    addFunction0 ("grabFocus", [] (juce::var&, ApiClass* o) { self (o)->grabFocus(); });
    addFunction1 ("setLocalLookAndFeel", [] (juce::var&, ApiClass* o, juce::var laf) { self (o)->setLocalLookAndFeel (laf); });
    addFunction0 ("sendRepaintMessage", [] (juce::var&, ApiClass* o) { self (o)->sendRepaintMessage(); });

    addFunction2 ("fadeComponent", [] (juce::var&, ApiClass* o, juce::var shouldBeVisible, juce::var milliseconds)
                  { self (o)->fadeComponent (ApiHelpers::toBoolArgument (shouldBeVisible), ApiHelpers::toIntArgument (milliseconds)); });

    addFunction0 ("updateValueFromProcessorConnection", [] (juce::var&, ApiClass* o) { self (o)->updateValueFromProcessorConnection(); });

    addFunction3 ("setStyleSheetProperty", [] (juce::var&, ApiClass* o, juce::var variableId, juce::var value, juce::var type)
                  { self (o)->setStyleSheetProperty (ValueTreeReader::toText (variableId), value, ValueTreeReader::toText (type)); });

    addFunction1 ("setStyleSheetClass", [] (juce::var&, ApiClass* o, juce::var classIds)
                  { self (o)->setStyleSheetClass (ValueTreeReader::toText (classIds)); });

    addFunction1 ("setStyleSheetPseudoState", [] (juce::var&, ApiClass* o, juce::var state)
                  { self (o)->setStyleSheetPseudoState (ValueTreeReader::toText (state)); });
}

} // namespace ScriptingApi
} // namespace vantor
