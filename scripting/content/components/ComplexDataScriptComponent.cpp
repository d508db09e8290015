/*
 * Decides which data object a script component works on and keeps the current reference, the event
 * listener and the source listeners in step with it. A property change, a new link or a slot
 * registration leads into refreshCurrentData, which detaches from the old object, resolves the new
 * one through the holder, attaches to it and tells the source listeners. Resolving alone, as the
 * typed getters do, replaces just the current reference. The link, the listened object and the
 * source listeners share dataLock; the current reference has its own spin lock, so reading it does
 * not wait for the others.
 */
#include "scripting/content/components/ComplexDataScriptComponent.h"

#include "core/tree/ProcessorHelpers.h"
#include "core/tree/ProcessorWithExternalData.h"
#include "frontend/controller/MainController.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/objects/data/ScriptComplexData.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace vantor
{
namespace ScriptingApi
{

namespace
{

// The own object, made as a module makes its objects when the script
// processor holds complex data (pooled file provider, updater, undo), else
// bound to the controller's updater and control undo manager here.
ComplexDataUIBase::Ptr createOwnData (ProcessorWithScriptingContent* owner, ostrin::ExternalData::DataType t)
{
    // The holder's answer is returned even when it is null; the code below serves owners that hold
    // no complex data, a null owner included.
    if (auto* holder = dynamic_cast<ProcessorWithExternalData*> (owner))
        return holder->createExternalData (t);

    auto object = ostrin::ExternalData::create (t);
    auto* mc = owner != nullptr ? owner->getScriptMainController() : nullptr;

    if (object != nullptr && mc != nullptr)
    {
        // An updater the object already has is kept, while the undo manager is set in either case.
        if (object->getGlobalUIUpdater() == nullptr)
            object->setGlobalUIUpdater (mc->getGlobalUIUpdater());

        object->setUndoManager (mc->getControlUndoManager());
    }

    return object;
}

} // namespace

// Makes the own object but does not resolve: resolving may ask dataIndexProperty, which is pure
// virtual at this level. Until a getter or a refresh has run, getCurrentData answers null.
Content::ComplexDataScriptComponent::ComplexDataScriptComponent (ProcessorWithScriptingContent* owner, Content* c,
                                                                 const juce::Identifier& n, const juce::Identifier& type,
                                                                 int x, int y, DataType t)
    : ScriptComponent (owner, c, n, type, x, y),
      dataType (t),
      ownData (createOwnData (owner, t))
{
}

Content::ComplexDataScriptComponent::~ComplexDataScriptComponent()
{
    // The order matters: events stop first, then the source listeners and the link go, then the
    // current reference, and the own object is released last, when nothing in here refers to it
    // any more.
    detachFromData();

    {
        const juce::ScopedLock sl (dataLock);
        sourceWatcher = {};
        linkedHolder = nullptr;
    }

    storeCurrentData (nullptr);

    ownData = nullptr;
}

void Content::ComplexDataScriptComponent::detachFromData()
{
    juce::WeakReference<ComplexDataUIBase> listened;

    {
        // The swap leaves listenedData empty, so a second call finds null and does nothing. The
        // removal below runs after the lock is released, because it may wait for a delivery, and a
        // delivery that needed dataLock would then never end.
        const juce::ScopedLock sl (dataLock);
        std::swap (listened, listenedData);
    }

    // Waits for a call of this component that a delivery on another thread
    // has begun: afterwards no event reaches this component.
    if (auto* d = listened.get())
        d->getUpdater().removeEventListener (this);
}

//==============================================================================
Table* Content::ComplexDataScriptComponent::getTable (int)
{
    // Asking has a side effect: the resolved object becomes the current one, while the event
    // listener stays where it was until the next refresh. A component of another kind gets null
    // from the resolve, and the cast passes it on.
    return dynamic_cast<Table*> (resolveDataObject (DataType::Table));
}

SliderPackData* Content::ComplexDataScriptComponent::getSliderPack (int)
{
    return dynamic_cast<SliderPackData*> (resolveDataObject (DataType::SliderPack));
}

MultiChannelAudioBuffer* Content::ComplexDataScriptComponent::getAudioFile (int)
{
    return dynamic_cast<MultiChannelAudioBuffer*> (resolveDataObject (DataType::AudioFile));
}

//==============================================================================
ComplexDataUIBase* Content::ComplexDataScriptComponent::getCurrentData() const
{
    // The lock covers the read of the weak reference only; the returned pointer does not keep the
    // object alive.
    const SpinReadWriteLock::ScopedRead sl (currentLock);
    return currentData.get();
}

void Content::ComplexDataScriptComponent::storeCurrentData (ComplexDataUIBase* object)
{
    // The weak reference is made first (the object's first one allocates);
    // the one replaced goes after the lock.
    juce::WeakReference<ComplexDataUIBase> reference (object);

    {
        const SpinReadWriteLock::ScopedWrite sl (currentLock);
        std::swap (currentData, reference);
    }
}

ostrin::ExternalDataHolder* Content::ComplexDataScriptComponent::getLinkedHolder() const
{
    const juce::ScopedLock sl (dataLock);
    return linkedHolder.get();
}

ostrin::ExternalDataHolder* Content::ComplexDataScriptComponent::getExternalDataHolder() const
{
    // A link wins over the connected module, so "processorId" has no effect on the data while a
    // linked holder exists.
    if (auto* h = getLinkedHolder())
        return h;

    return dynamic_cast<ostrin::ExternalDataHolder*> (getConnectedProcessor());
}

void Content::ComplexDataScriptComponent::setLinkedHolder (ostrin::ExternalDataHolder* h)
{
    // Only stores the link. It takes effect on the object in use with the next resolve, so the
    // callers refresh afterwards.
    const juce::ScopedLock sl (dataLock);
    linkedHolder = h;
}

ComplexDataUIBase* Content::ComplexDataScriptComponent::resolveDataObject (DataType requestedType)
{
    return resolveDataObject (requestedType, 0);
}

ComplexDataUIBase* Content::ComplexDataScriptComponent::resolveDataObject (DataType requestedType, int depth)
{
    // A request for another kind ends before anything is stored, so it leaves the current object
    // as it was.
    if (requestedType != dataType)
        return nullptr;

    ComplexDataUIBase* result = nullptr;

    if (auto* holder = getExternalDataHolder())
    {
        // A linked component is followed here, with the depth counted: a
        // chain made from its start (each link checked only against what
        // follows it) may grow past MaxLinkDepth, and is cut there.
        if (auto* next = dynamic_cast<ComplexDataScriptComponent*> (holder))
        {
            // The component asked first runs at depth 0, so links are followed up to depth 64; a
            // component there that links to yet another one gets null. On the way back every
            // component of the chain stores the same result as its own current object.
            result = depth < MaxLinkDepth ? next->resolveDataObject (requestedType, depth + 1) : nullptr;
            storeCurrentData (result);
            return result;
        }

        const auto index = ValueTreeReader::toInt (getPropertyValue (dataIndexProperty()), 0);

        // A processor with dynamic data would create an object for any index
        // it is asked for: only the slots it has count.
        const bool mayCreate = dynamic_cast<ProcessorWithDynamicExternalData*> (holder) != nullptr;

        // With two objects in a dynamic processor, index 1 is looked up, while 2 or -1 leaves the
        // result null. Other holders get the index unchecked and answer for it themselves.
        if (! mayCreate || juce::isPositiveAndBelow (index, holder->getNumDataObjects (dataType)))
            result = holder->getComplexBaseType (dataType, index);
    }
    else
    {
        result = ownData.get();
    }

    storeCurrentData (result);
    return result;
}

void Content::ComplexDataScriptComponent::refreshCurrentData()
{
    // Detaching comes before resolving, so that the component is not registered with the old and
    // the new object at once.
    detachFromData();

    auto* now = resolveDataObject (dataType);

    if (now != nullptr)
    {
        // Registered before dataLock is taken, since the updater has a lock of its own and the two
        // must not nest.
        now->getUpdater().addEventListener (this);

        const juce::ScopedLock sl (dataLock);
        listenedData = now;
    }

    // The resolve has already stored this object as current; what this call adds is telling the
    // source listeners. It runs for null too, so they learn that the object went.
    setCurrentData (now);
}

void Content::ComplexDataScriptComponent::setCurrentData (ComplexDataUIBase* newData)
{
    storeCurrentData (newData);

    const juce::ScopedLock sl (dataLock);
    sourceWatcher.setNewSource (newData);
}

void Content::ComplexDataScriptComponent::addDataSourceListener (ComplexDataUIBase::SourceListener* l)
{
    const juce::ScopedLock sl (dataLock);
    sourceWatcher.addSourceListener (l);
}

void Content::ComplexDataScriptComponent::removeDataSourceListener (ComplexDataUIBase::SourceListener* l)
{
    const juce::ScopedLock sl (dataLock);
    sourceWatcher.removeSourceListener (l);
}

//==============================================================================
juce::var Content::ComplexDataScriptComponent::registerAtParent (int index)
{
    auto* owner = getScriptProcessor();
    auto* parent = dynamic_cast<ProcessorWithDynamicExternalData*> (owner);

    // Without dynamic data the method returns before it has changed the link, the slot or the
    // index.
    if (parent == nullptr)
        return {};

    // The refresh at the end looks up the parent's slot by the index property, so the link, the
    // stored object and the index must all be in place before it. The component then reaches its
    // own object through the processor.
    setLinkedHolder (parent);
    parent->storeDataObject (dataType, index, ownData.get());
    setScriptObjectPropertyWithChangeMessage (dataIndexProperty(), index, true);
    refreshCurrentData();

    switch (dataType)
    {
        case DataType::Table:      return juce::var (new ScriptingObjects::ScriptTableData (owner, index));
        case DataType::SliderPack: return juce::var (new ScriptingObjects::ScriptSliderPackData (owner, index));
        case DataType::AudioFile:  return juce::var (new ScriptingObjects::ScriptAudioFile (owner, index));
        default:                   return {};
    }
}

bool Content::ComplexDataScriptComponent::wouldLeadBack (ostrin::ExternalDataHolder* h) const
{
    // Walks the links starting at h. If A links to B and B is asked to link to A, the walk meets
    // A, then B itself, and answers true. The depth limit also ends a walk through a ring that
    // this component is not part of.
    for (int depth = 0; h != nullptr; ++depth)
    {
        if (h == static_cast<const ostrin::ExternalDataHolder*> (this) || depth >= MaxLinkDepth)
            return true;

        auto* c = dynamic_cast<ComplexDataScriptComponent*> (h);

        // A holder that is not a component has no link to follow, so the chain ends here without a
        // way back.
        if (c == nullptr)
            return false;

        h = c->getLinkedHolder();
    }

    return false;
}

bool Content::ComplexDataScriptComponent::referToData (const juce::var& data)
{
    if (auto* reference = dynamic_cast<ScriptingObjects::ScriptComplexDataReferenceBase*> (data.getObject()))
    {
        auto* holder = reference->getHolder();

        // Tested before the link is written, so a refused reference leaves the component
        // untouched.
        if (wouldLeadBack (holder))
            return false;

        if (reference->getDataType() != dataType)
            reportScriptError ("Data Type mismatch");

        // The link is set before the index: setComponentProperty refreshes at once for the data
        // index and would otherwise look up the new index in the old holder.
        setLinkedHolder (holder);
        setComponentProperty (getIdFor (dataIndexProperty()), reference->getIndex(), true);
        refreshCurrentData();
        return true;
    }

    if (auto* other = dynamic_cast<ComplexDataScriptComponent*> (data.getObject()))
    {
        if (wouldLeadBack (other))
            return false;

        if (other->getDataType() != dataType)
            reportScriptError ("Data Type mismatch");

        // No index is written here, because the other component resolves with its own data index.
        setLinkedHolder (other);
        refreshCurrentData();
        return true;
    }

    // Only an integer var counts: -1.0 or the text "-1" falls through and returns false. Dropping
    // the link brings back the connected module if it holds complex data, else the own object; the
    // data index keeps its value.
    if ((data.isInt() || data.isInt64()) && (juce::int64) data == -1)
    {
        setLinkedHolder (nullptr);
        refreshCurrentData();
        return true;
    }

    return false;
}

void Content::ComplexDataScriptComponent::addReferToDataMethod()
{
    addFunction1 ("referToData", [] (juce::var& r, ApiClass* o, juce::var data)
    {
        // The result is dropped, so the script gets undefined whether the link was accepted or
        // refused.
        static_cast<ComplexDataScriptComponent*> (o)->referToData (data);
        r = juce::var::undefined();
    });
}

void Content::ComplexDataScriptComponent::addRegisterAtParentMethod()
{
    addFunction1 ("registerAtParent", [] (juce::var& r, ApiClass* o, juce::var index)
    {
        r = static_cast<ComplexDataScriptComponent*> (o)->registerAtParent (ApiHelpers::toIntArgument (index));
    });
}

//==============================================================================
juce::ValueTree Content::ComplexDataScriptComponent::exportAsValueTree() const
{
    auto v = ScriptComponent::exportAsValueTree();

    // This is the object in use, so a linked component saves the content of the holder's object,
    // not that of its own.
    if (auto* d = getCurrentData())
        v.setProperty ("data", d->toBase64String(), nullptr);

    return v;
}

void Content::ComplexDataScriptComponent::restoreFromValueTree (const juce::ValueTree& v)
{
    // The base entries are restored first; the data then goes into the object that is current
    // after that.
    ScriptComponent::restoreFromValueTree (v);

    // The object's own text reader checks the text: a damaged one leaves
    // the object as it was.
    if (auto* d = getCurrentData())
        d->fromBase64String (ValueTreeReader::toText (v.getProperty ("data")));
}

juce::StringArray Content::ComplexDataScriptComponent::getPropertyOptions (const juce::Identifier& id) const
{
    if (getIndexOfId (id) != processorId)
        return ScriptComponent::getPropertyOptions (id);

    auto* owner = dynamic_cast<Processor*> (getScriptProcessor());
    auto* parentSynth = owner != nullptr ? owner->findParentProcessor (true) : nullptr;
    return ProcessorHelpers::collectModulesWithData (parentSynth, dataType);
}

void Content::ComplexDataScriptComponent::setComponentProperty (const juce::Identifier& id, const juce::var& value, bool notify)
{
    // The base stores the value first, because the refresh below reads the properties back to find
    // the module and the index.
    ScriptComponent::setComponentProperty (id, value, notify);

    const auto index = getIndexOfId (id);

    if (index == processorId || index == dataIndexProperty())
        refreshCurrentData();
}

void Content::ComplexDataScriptComponent::hideDefaultProperties()
{
    for (const auto* id : { "macroControl", "parameterId", "linkedTo", "isMetaParameter", "isPluginParameter",
                            "pluginParameterName", "automationID" })
        deactivateProperty (id);
}

} // namespace ScriptingApi
} // namespace vantor
