#pragma once

// ScriptingApi::Content::ComplexDataScriptComponent: the common base of the
// script components that show and edit one complex data object: the table
// ("ScriptTable"), the slider pack ("ScriptSliderPack") and the audio
// waveform ("ScriptAudioWaveform").
//
// Each component owns a data object of its kind for its whole life (made
// like a module's: the controller's pooled UI updater, its control undo
// manager, for an audio file the pooled file provider). Instead of it the
// component can use:
// - the object of the module "processorId" names, at the index of the
//   kind's data index property ("tableIndex", "SliderPackIndex",
//   "sampleIndex"); a module without an object there leaves none;
// - the object another holder uses ("referToData" with a script data
//   object or another complex-data component; -1 goes back). A link to
//   itself, or one that would lead back to this component through the
//   holders it follows, is refused (nothing changes), and so is a chain of
//   more than MaxLinkDepth components behind the new link; a longer chain
//   made from its start (links ahead of this one are not known here)
//   resolves to no object past MaxLinkDepth components;
// - its own object stored in a slot of its script processor
//   ("registerAtParent", only in processors with dynamic data), so that
//   modules and scripts address it by index.
// The component is itself a holder (ostrin::ExternalDataHolder): for its own
// kind it answers one object, the one it resolves at that moment (the index
// is not used); for other kinds none. Resolving replaces the current object;
// refreshing (after "processorId", the data index, a link) also moves the
// component's event listener to that object and tells the data source
// listeners (the widgets) (old, new) when it differs. A linked holder that
// is deleted makes the next refresh fall back by itself.
//
// The saved state: the base entries plus "data", the current object's text
// form (no "data" without an object); a restore loads "data" (the empty text
// when absent) into the current object through its checked text reader.
// "processorId" offers the modules below the script processor's sound
// generator that hold at least one object of the kind. Deactivated:
// "macroControl", "parameterId", "linkedTo", "isMetaParameter",
// "isPluginParameter", "pluginParameterName", "automationID".
//
// Threads: the script methods, property changes, saving and restoring run on
// the thread that holds the script lock; the widgets resolve and add source
// listeners on the message thread. The current object is kept under a spin
// read-write lock whose write side only swaps a reference, so any thread
// (the audio thread in a note callback included) reads it without a
// blocking lock or an allocation. The linked holder and the source
// listeners are kept under the component's data lock, which
// is never held while another holder resolves or while the event listener
// moves (the data object's updater lock); the source listeners are told
// under it (a listener only posts its work to the message thread). Data
// events reach onComplexDataEvent where the object's updater delivers them.

#include "scripting/content/ScriptComponent.h"
#include "ui/data/ComplexDataUIBase.h"
#include "ui/data/ExternalData.h"

namespace vantor
{
namespace ScriptingApi
{

class Content::ComplexDataScriptComponent : public Content::ScriptComponent,
                                            public ostrin::ExternalDataHolder,
                                            public ComplexDataUIUpdaterBase::EventListener
{
public:
    using DataType = ostrin::ExternalData::DataType;
    using EventType = ComplexDataUIUpdaterBase::EventType;

    // The longest chain of linked components "referToData" accepts.
    static constexpr int MaxLinkDepth = 64;

    ComplexDataScriptComponent (ProcessorWithScriptingContent* owner, Content* content, const juce::Identifier& name,
                                const juce::Identifier& type, int x, int y, DataType dataType);
    ~ComplexDataScriptComponent() override;

    //==========================================================================
    // The holder operations (see the header comment).
    int getNumDataObjects (DataType t) const override { return t == dataType ? 1 : 0; }
    Table* getTable (int index) override;
    SliderPackData* getSliderPack (int index) override;
    MultiChannelAudioBuffer* getAudioFile (int index) override;
    FilterDataObject* getFilterData (int) override { return nullptr; }
    SimpleRingBuffer* getDisplayBuffer (int) override { return nullptr; }
    void linkTo (DataType, ostrin::ExternalDataHolder&, int, int) override {}
    bool removeDataObject (DataType, int) override { return true; }

    // Nothing here; the slider pack turns content changes into callbacks.
    void onComplexDataEvent (EventType, juce::var) override {}

    //==========================================================================
    DataType getDataType() const noexcept { return dataType; }

    // The object in use, or null (none selected, or it went).
    ComplexDataUIBase* getCurrentData() const;

    // The object the component owns.
    ComplexDataUIBase* getOwnData() const noexcept { return ownData.get(); }

    // The linked holder while it exists, else the connected module when it
    // holds complex data, else null.
    ostrin::ExternalDataHolder* getExternalDataHolder() const;

    // The linked holder alone (null when none or when it went).
    ostrin::ExternalDataHolder* getLinkedHolder() const;

    // The property index of the kind's data index ("tableIndex", ...).
    virtual int dataIndexProperty() const = 0;

    // For the requested kind (null for another): the holder's object at the
    // data index (none when it has none there; a processor with dynamic data
    // is not asked to create one), or the own object without a holder. It
    // becomes the current object.
    ComplexDataUIBase* resolveDataObject (DataType requestedType);

    // Resolves again, moves the event listener and tells the source
    // listeners when the object changed.
    void refreshCurrentData();

    // The data source watcher: a listener hears (old, new) when the current
    // object changes. Added once.
    void addDataSourceListener (ComplexDataUIBase::SourceListener* l);
    void removeDataSourceListener (ComplexDataUIBase::SourceListener* l);

    //==========================================================================
    // The script methods of every kind (see the header comment).

    // A script data object for the slot of the script processor, or void
    // when the processor holds no dynamic data.
    juce::var registerAtParent (int index);

    // False when the argument was refused (a link back to this component,
    // or a chain too long) or is nothing the method takes.
    bool referToData (const juce::var& data);

    //==========================================================================
    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;
    juce::StringArray getPropertyOptions (const juce::Identifier& id) const override;
    void setComponentProperty (const juce::Identifier& id, const juce::var& value, bool notify) override;
    void hideDefaultProperties() override;

protected:
    // Registers "referToData" and "registerAtParent" (the kinds call it at
    // their place in their method order).
    void addReferToDataMethod();
    void addRegisterAtParentMethod();

    // Stops listening to the current object's events. Each kind calls it
    // first in its destructor, so that no event reaches a half-destroyed
    // component; later calls do nothing.
    void detachFromData();

    // Makes the object current (as it is, without resolving) and tells the
    // source listeners when it differs from their source.
    void setCurrentData (ComplexDataUIBase* newData);

    // The current object as the kind's class (null without one or when it
    // is of another class).
    template <class T>
    T* getCurrentAs() const { return dynamic_cast<T*> (getCurrentData()); }

private:
    // Whether following holder h would lead back to this component (or
    // through more than MaxLinkDepth components).
    bool wouldLeadBack (ostrin::ExternalDataHolder* h) const;
    ComplexDataUIBase* resolveDataObject (DataType requestedType, int depth);
    void storeCurrentData (ComplexDataUIBase* object);
    void setLinkedHolder (ostrin::ExternalDataHolder* h);

    const DataType dataType;

    mutable juce::CriticalSection dataLock;
    juce::WeakReference<ostrin::ExternalDataHolder> linkedHolder;
    // The current object: read by the script methods on any thread (the
    // audio thread's note callbacks too) under the read side, replaced
    // under the write side without an allocation.
    mutable SpinReadWriteLock currentLock;
    juce::WeakReference<ComplexDataUIBase> currentData;
    juce::WeakReference<ComplexDataUIBase> listenedData;
    ComplexDataUIBase::SourceListenerSet sourceWatcher;
    ComplexDataUIBase::Ptr ownData;

    JUCE_DECLARE_NON_COPYABLE (ComplexDataScriptComponent)
};

} // namespace ScriptingApi
} // namespace vantor
