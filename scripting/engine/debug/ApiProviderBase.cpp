/*
 * Looks up a script's debug objects by name, keeps debug components in step with a provider that
 * gets rebuilt, and formats entries and API methods for display. RebuildScope holds the provider's
 * lock for writing during a rebuild, while ComponentForDebugInformation searches the entries under
 * the same lock for reading. The holder and its components know each other through weak
 * references, so either may be destroyed first. The functions at the end work on their arguments
 * alone.
 */
#include "scripting/engine/debug/ApiProviderBase.h"

namespace vantor
{

void ApiProviderBase::getColourAndLetterForType (int, juce::Colour& colour, char& letter)
{
    colour = juce::Colour (0xffffffff);
    letter = 'U';
}

juce::String ApiProviderBase::getHoverString (const juce::String& token)
{
    if (auto* object = getDebugObject (token))
        return object->getTypeText() + " " + object->getDisplayName() + ": " + object->getValueText();

    return {};
}

DebugableObjectBase* ApiProviderBase::getDebugObject (const juce::String& token)
{
    // An empty token would otherwise match an object whose instance name is empty.
    if (token.isEmpty())
        return nullptr;

    // Identifiers compare as their texts: exactly.
    const auto numObjects = getNumDebugObjects();

    for (int i = 0; i < numObjects; ++i)
    {
        const auto entry = getDebugInformation (i);

        if (entry == nullptr)
            continue;

        auto* object = entry->getObject();

        if (object == nullptr || object->isHiddenFromApi())
            continue;

        // Either name will do, and the first match in index order wins, so a later object of the
        // same name is not reached. The pointer returned carries no ownership.
        if (object->getObjectClassName().toString() == token || object->getInstanceName() == token)
            return object;
    }

    return nullptr;
}

//==============================================================================
ApiProviderBase::Holder::RebuildScope::RebuildScope (Holder* h) : holder (h)
{
    // Raised before waiting for the lock, so the count already shows a rebuild while readers still
    // hold it. It is a count and not a flag, so scopes may overlap. The holder must not be null.
    holder->rebuildScopes.fetch_add (1, std::memory_order_acq_rel);
    holder->providerLock.enterWrite();
}

ApiProviderBase::Holder::RebuildScope::~RebuildScope()
{
    // The reverse of the constructor: the count stays above zero for as long as the write lock is
    // held.
    holder->providerLock.exitWrite();
    holder->rebuildScopes.fetch_sub (1, std::memory_order_acq_rel);
}

void ApiProviderBase::Holder::RepaintUpdater::handleAsyncUpdate()
{
    // Targets are not removed when their component is deleted; such an entry yields null and is
    // passed over.
    for (auto& target : targets)
        if (auto* c = target.getComponent())
            c->repaint();
}

ApiProviderBase::Holder::~Holder()
{
    // Makes weak references to the holder read null from here on, before its members are
    // destroyed.
    masterReference.clear();
}

template <typename Call>
void ApiProviderBase::Holder::callEachComponent (Call&& call)
{
    // A component may leave the list (or destroy another) while it is told:
    // the walk goes over the cells as they were at its start, so no later
    // component is skipped, and one that is gone by its turn is not called.
    const auto cells = registeredComponents;

    for (const auto& cell : cells)
        if (auto* c = cell.get())
            call (*c);
}

void ApiProviderBase::Holder::notifyProviderRebuilt()
{
    callEachComponent ([] (ApiComponentBase& c) { c.onProviderRebuilt(); });
}

void ApiProviderBase::Holder::notifyProviderCleared()
{
    callEachComponent ([] (ApiComponentBase& c) { c.onProviderCleared(); });
}

void ApiProviderBase::Holder::registerComponent (ApiComponentBase* component)
{
    if (component == nullptr)
        return;

    // A second registration is ignored, so a component is told once per notification.
    for (const auto& existing : registeredComponents)
        if (existing.get() == component)
            return;

    registeredComponents.add (component);
}

void ApiProviderBase::Holder::deregisterComponent (ApiComponentBase* component)
{
    // Cells whose component is already gone are swept out in the same pass.
    registeredComponents.removeIf ([component] (const juce::WeakReference<ApiComponentBase>& ref)
                                   { return ref.get() == component || ref.get() == nullptr; });
}

void ApiProviderBase::Holder::addRepaintTarget (juce::Component* component)
{
    for (const auto& target : repaintUpdater.targets)
        if (target.getComponent() == component)
            return;

    repaintUpdater.targets.add (component);
}

//==============================================================================
ApiProviderBase::ApiComponentBase::ApiComponentBase (Holder* h) : holder (h)
{
    if (h != nullptr)
        h->registerComponent (this);
}

ApiProviderBase::ApiComponentBase::~ApiComponentBase()
{
    // Deregistering comes before the references are cleared, while the holder's cell still
    // resolves to this component and can be matched. If the holder went first, there is nothing to
    // leave.
    if (auto* h = holder.get())
        h->deregisterComponent (this);

    masterReference.clear();
}

ApiProviderBase* ApiProviderBase::ApiComponentBase::getProviderBase() const
{
    if (auto* h = holder.get())
        return h->getProviderBase();

    return nullptr;
}

//==============================================================================
ComponentForDebugInformation::ComponentForDebugInformation (DebugableObjectBase* o, ApiProviderBase::Holder* h)
    : searchName (o != nullptr ? o->name : juce::String()), holder (h), object (o)
{
}

ComponentForDebugInformation::~ComponentForDebugInformation() = default;

void ComponentForDebugInformation::search()
{
    // Without a name there is nothing to follow: entries without a lookup
    // name would match it and bind an unrelated object.
    if (object.get() != nullptr || searchName.isEmpty())
        return;

    auto* h = holder.get();

    if (h == nullptr)
        return;

    // Held for the whole walk, so onObjectFound also runs under this lock.
    const juce::ScopedReadLock sl (h->getProviderLock());

    auto* provider = h->getProviderBase();

    if (provider == nullptr)
        return;

    const auto numEntries = provider->getNumDebugObjects();
    // One allowance for the whole search, passed by reference: what the first entry's children use
    // up is missing for the entries after it.
    int entriesLeft = searchEntryLimit;

    for (int i = 0; i < numEntries; ++i)
        if (searchEntry (provider->getDebugInformation (i).get(), 0, entriesLeft))
            return;
}

// Walks depth first. True means that the search is over, not that an object was found: it is also
// returned during a rebuild and for a matching entry without an object.
bool ComponentForDebugInformation::searchEntry (DebugInformationBase* entry, int level, int& entriesLeft)
{
    // A script object that holds itself (o.self = o) has children without
    // end, and a few that hold each other have billions within a few levels.
    if (entry == nullptr || --entriesLeft < 0)
        return false;

    // A rebuild under way: stop without binding anything.
    if (auto* h = holder.get(); h != nullptr && h->isRebuilding())
        return true;

    if (entry->getLookupName() == searchName)
    {
        // The first entry of that name settles the search even if its object is null; later
        // entries with the same name are not tried.
        object = entry->getObject();

        // Told only when there is an object to show.
        if (object.get() != nullptr)
            onObjectFound();

        return true;
    }

    // Top entries are level 0. An entry at the limit is still compared by name, but its children
    // are not fetched.
    if (level >= searchDepthLimit)
        return false;

    const auto numChildren = entry->getNumChildren();

    // Stops fetching children once the allowance is used up, as each call would be turned away at
    // once.
    for (int i = 0; i < numChildren && entriesLeft > 0; ++i)
        if (searchEntry (entry->getChild (i).get(), level + 1, entriesLeft))
            return true;

    return false;
}

//==============================================================================
void getEntryTypeColourAndLetter (int type, juce::Colour& colour, char& letter)
{
    // A type without a case below keeps these values and looks like Variables.
    juce::uint32 base = 0xff00ffff;
    letter = 'V';

    switch (type)
    {
        case DebugInformation::RegisterVariable: base = 0xffff0000; letter = 'R'; break;
        case DebugInformation::Variables:        base = 0xff00ffff; letter = 'V'; break;
        case DebugInformation::Constant:         base = 0xffffff00; letter = 'C'; break;
        case DebugInformation::InlineFunction:   base = 0xff0000ff; letter = 'I'; break;
        case DebugInformation::Globals:          base = 0xff008000; letter = 'G'; break;
        case DebugInformation::Callback:
        case DebugInformation::ExternalFunction: base = 0xff800080; letter = 'F'; break;
        case DebugInformation::ApiClass:         base = 0xffffa500; letter = 'A'; break;
        case DebugInformation::Namespace:        base = 0xffffc0cb; letter = 'N'; break;
        default: break;
    }

    // The brightness is replaced, not scaled, so the bases end up equally bright: red drops from
    // 255 to 204, and the green of Globals rises from 128 to 204.
    colour = juce::Colour (base).withAlpha ((juce::uint8) 0x99).withBrightness (0.8f);
}

juce::String createCallbackCode (const juce::ValueTree& methodNode, const juce::String& objectName)
{
    const auto method = methodNode.getProperty ("name").toString();

    auto skeleton = [] (const juce::String& parameter)
    {
        return "(function(" + parameter + ")\n{\n\t\n});\n";
    };

    juce::String code = objectName + "." + method;

    // These four get an empty function with the parameter name filled in. For any other method the
    // stored arguments text follows the name directly, so it has to bring its own parentheses.
    if (method == "setMouseCallback")
        code << skeleton ("event");
    else if (method == "setLoadingCallback")
        code << skeleton ("isPreloading");
    else if (method == "setTimerCallback")
        code << skeleton ({});
    else if (method == "setPaintRoutine")
        code << skeleton ("g");
    else
        code << methodNode.getProperty ("arguments").toString();

    return code;
}

juce::AttributedString createMethodDescription (const juce::ValueTree& methodNode, juce::Colour baseColour)
{
    const juce::Font bold ("Lato", 14.0f, juce::Font::bold);
    const juce::Font code ("Consolas", 14.0f, juce::Font::plain);

    juce::AttributedString text;
    text.setJustification (juce::Justification::centredLeft);
    text.append (methodNode.getProperty ("description").toString(), bold, baseColour.withAlpha (0.8f));

    const auto returnType = methodNode.getProperty ("returnType");

    // A missing property is void and not a string, so the return type line is left out for it as
    // for an empty text.
    if (returnType.isString() && returnType.toString().isNotEmpty())
    {
        text.append ("\nReturn Type: ", bold, baseColour);
        text.append (returnType.toString(), code, baseColour.withAlpha (0.8f));
    }

    return text;
}

} // namespace vantor
