#pragma once

// The sources of a script broadcaster (ScriptBroadcaster.h): what each
// watches, the messages it sends, its initial messages (handed to the
// targets when it is attached) and the state it hands a target added later.
//
//   ComponentPropertyListener   "ComponentProperties": (component, id, value)
//                               of watched properties, sent asynchronously;
//                               one message per (component, id) at
//                               construction, components outer; a property
//                               removed from the tree reports its default
//   ComponentVisibilityListener "ComponentVisibility": (id, isVisible) of a
//                               component through every ancestor, sent
//                               asynchronously on every change of "visible"
//                               of it or of an ancestor (no comparison)
//   ComponentValueListener      "ComponentValue": (component, value); the
//                               broadcaster takes the component's single
//                               value-listener slot over
//   MouseEventListener          "MouseEvents": (component, event) from the
//                               component's mouse entry at the given level
//   ContextMenuListener         "ContextMenu": (component, menuItemIndex);
//                               its mouse entry opens the menu (right button
//                               32, or the left 16) 60 ms after the click; the
//                               item states come from a state function asked
//                               ("active", i), ("enabled", i), ("text", i)
//   RadioGroupListener          "RadioGroup": (index of the button that is
//                               on); the buttons follow the last value
//   InterfaceSizeListener       "InterfaceSizeListener": (width, height)
//   ScriptCallListener          "ScriptFunctionCalls": the places that call
//                               "sendMessage" or assign a named argument
//   DebugableObjectListener     the callback name: an object that uses the
//                               broadcaster as its callback
//   OtherBroadcasterListener    "BroadcasterSource": the broadcasters that
//                               forward to this one (their last values are
//                               the initial messages)
//   ComplexDataListener         the attachment text ("Table.Content"):
//                               (moduleId, index, value) of content edits or
//                               display moves of modules' data objects
//   NonRealtimeSource           "NonRealtimeChangeEvent": (isNonRealtime),
//                               sent synchronously on the reporting thread
//   ProcessingSpecSource        "ProcessingSpecs": (sampleRate, blockSize)
//   ModuleParameterListener     "ModuleParameter": (processorId, parameterId,
//                               value) of chosen attributes of modules of one
//                               type (a change to the stored last value sends
//                               nothing), or of their bypass state
//                               ("Bypassed" 1 when bypassed, "Enabled" the
//                               inverse) or a modulation's "Intensity"; the
//                               parameter as the script gave it (index or
//                               text), a later target's state always as the
//                               identifier text
//   RoutingMatrixListener       "RoutingMatrix": (processorId, matrix) with
//                               a RoutingMatrix object of the module
//   SamplemapListener           "SampleMap": (eventType, samplerId, data):
//                               "SampleMapChanged" (the new map's reference
//                               text, "" when cleared), "SamplesAddedOrRemoved"
//                               (the number of samples), "SampleChanged"
//                               ({sound, id, value} of a watched property,
//                               id its index in SampleIds::getAllIds)
//   EqListener                  "EqListener": (eventType, value) of chosen
//                               CurveEq events; no state for a later target
//
// Threads: built, asked and destroyed on the thread that runs the script.
// Property and visibility callbacks run on the thread that changes the
// component's tree, data events where the data object delivers them, the
// size and rate and block-size reports where their broadcasters call; each only
// builds a list and hands it to the broadcaster. Module attribute and bypass
// changes arrive on the message thread (the dispatch system's high-priority
// flush), intensity changes where the modulation's intensity broadcaster
// delivers (the message thread), routing-matrix and sample-map changes on
// the message thread (a synchronous map change on the thread that makes
// it), equaliser events on the thread that changed the equaliser (from the
// script or sample-loading thread their delivery goes through the message
// thread). A module, sampler or equaliser deleted after attachment stops
// producing events and is skipped by the state a later target receives. The context menu's item
// states are written by the refreshing thread and read by the menu on the
// message thread under the listener's lock.

#include "core/tree/Processor.h"
#include "sampler/sound/SampleMap.h"
#include "scripting/objects/broadcasters/ScriptBroadcaster.h"
#include "ui/data/ComplexDataUIBase.h"
#include "ui/infrastructure/ValueTreeHelpers.h"
#include "ui/infrastructure/messaging/SafeChangeBroadcaster.h"

namespace vantor
{
class MainController;
class Processor;
class CurveEq;
class ModulatorSampler;

namespace ScriptingApi
{
class Content;
}

namespace ScriptingObjects
{

struct ScriptBroadcaster::ComponentPropertyListener : public ScriptBroadcaster::ListenerBase
{
    struct InternalListener;

    ComponentPropertyListener (ScriptBroadcaster& b, const juce::var& componentIds, const juce::var& propertyIds,
                               const juce::var& metadata);
    ~ComponentPropertyListener() override;

    juce::Identifier getTypeId() const override { return "ComponentProperties"; }
    void registerSpecialBodyItems (ComponentWithPreferredSize::BodyFactory& factory) override;
    juce::Array<juce::var> getChildObjects() const override;
    int getNumInitialMessages() const override;
    juce::Array<juce::var> getInitialMessage (int index) const override;
    juce::Result sendStateTo (TargetBase& target) override;

    juce::Array<juce::Identifier> propertyIds;
    juce::OwnedArray<InternalListener> items;

    // The first id one of the components does not have (empty when none).
    juce::String illegalId;
};

struct ScriptBroadcaster::ComponentVisibilityListener : public ScriptBroadcaster::ListenerBase
{
    struct InternalListener;

    ComponentVisibilityListener (ScriptBroadcaster& b, const juce::var& componentIds, const juce::var& metadata);
    ~ComponentVisibilityListener() override;

    juce::Identifier getTypeId() const override { return "ComponentVisibility"; }
    void registerSpecialBodyItems (ComponentWithPreferredSize::BodyFactory& factory) override;
    juce::Array<juce::var> getChildObjects() const override;
    int getNumInitialMessages() const override { return items.size(); }
    juce::Array<juce::var> getInitialMessage (int index) const override;
    juce::Result sendStateTo (TargetBase& target) override;

    juce::OwnedArray<InternalListener> items;
};

// The last (first, second) values a source was told, kept for a later
// target (any thread).
struct StoredPair
{
    // Sets elements 0 and 1 (adding them when missing); answers a copy.
    juce::Array<juce::var> set (const juce::var& first, const juce::var& second);
    juce::Array<juce::var> get() const;

private:
    mutable juce::CriticalSection lock;
    juce::Array<juce::var> values;
};

// The components of one source, held weakly.
struct ComponentList
{
    juce::Array<juce::var> get() const;
    int size() const noexcept { return components.size(); }
    juce::var operator[] (int index) const;

    juce::Array<juce::WeakReference<ConstScriptingObject>> components;
};

struct ScriptBroadcaster::ComponentValueListener : public ScriptBroadcaster::ListenerBase
{
    ComponentValueListener (ScriptBroadcaster& b, const juce::var& componentIds, const juce::var& metadata);

    juce::Identifier getTypeId() const override { return "ComponentValue"; }
    void registerSpecialBodyItems (ComponentWithPreferredSize::BodyFactory& factory) override;
    juce::Array<juce::var> getChildObjects() const override { return components.get(); }
    int getNumInitialMessages() const override { return components.size(); }
    juce::Array<juce::var> getInitialMessage (int index) const override;
    juce::Result sendStateTo (TargetBase& target) override;

    ComponentList components;
};

struct ScriptBroadcaster::MouseEventListener : public ScriptBroadcaster::ListenerBase
{
    // The level names of attachToComponentMouseEvents, index 0 to 5.
    static const juce::StringArray& getLevelNames();

    MouseEventListener (ScriptBroadcaster& b, const juce::var& componentIds, int callbackLevel, const juce::var& metadata);

    juce::Identifier getTypeId() const override { return "MouseEvents"; }
    juce::Array<juce::var> getChildObjects() const override { return components.get(); }
    juce::Result sendStateTo (TargetBase&) override { return juce::Result::ok(); }

    ComponentList components;
};

struct ScriptBroadcaster::ContextMenuListener : public ScriptBroadcaster::ListenerBase
{
    static constexpr int leftButton = 16;
    static constexpr int rightButton = 32;
    static constexpr int menuDelayMs = 60;

    ContextMenuListener (ScriptBroadcaster& b, const juce::var& componentIds, const juce::var& stateFunction,
                         const juce::StringArray& items, const juce::var& metadata, bool useLeftClick);
    ~ContextMenuListener() override;

    juce::Identifier getTypeId() const override { return "ContextMenu"; }
    juce::Array<juce::var> getChildObjects() const override { return {}; }
    juce::Result sendStateTo (TargetBase&) override { return juce::Result::ok(); }
    void refreshAfterDelivery (const juce::Array<juce::var>&) override { refreshState(); }

    // Asks the state function for every item (defaults false, false, "").
    void refreshState();

    // The cached states (any thread).
    bool isActive (int index) const;
    bool isEnabled (int index) const;
    juce::String getText (int index) const;

    const int numItems;
    const juce::StringArray itemList;
    WeakCallbackHolder stateFunction;
    // The mouse listener it registered (for its removal, on the thread that
    // changes the sources).
    juce::WeakReference<ScriptBroadcaster> broadcaster;
    ComponentList components;

private:
    juce::CriticalSection stateLock;
    juce::Array<bool> activeStates, enabledStates;
    juce::StringArray itemTexts;
};

struct ScriptBroadcaster::RadioGroupListener : public ScriptBroadcaster::ListenerBase
{
    RadioGroupListener (ScriptBroadcaster& b, int radioGroup, const juce::var& metadata);

    juce::Identifier getTypeId() const override { return "RadioGroup"; }
    void registerSpecialBodyItems (ComponentWithPreferredSize::BodyFactory& factory) override;
    juce::Array<juce::var> getChildObjects() const override { return buttons.get(); }
    int getNumInitialMessages() const override { return 1; }
    juce::Array<juce::var> getInitialMessage (int) const override { return { currentIndex.load() }; }
    juce::Result sendStateTo (TargetBase& target) override;

    // The buttons follow the broadcaster's first last value.
    void refreshAfterDelivery (const juce::Array<juce::var>& lastValues) override;

    bool isRadioGroup() const override { return true; }
    int getIndexOfCaller (const juce::var& component) const override;

    void setButtonsFromIndex (int index);

    std::atomic<int> currentIndex { -1 };
    const int radioGroup;
    ComponentList buttons;
};

struct ScriptBroadcaster::InterfaceSizeListener : public ScriptBroadcaster::ListenerBase
{
    explicit InterfaceSizeListener (ScriptBroadcaster& b, const juce::var& metadata);
    ~InterfaceSizeListener() override;

    juce::Identifier getTypeId() const override { return "InterfaceSizeListener"; }
    juce::Array<juce::var> getChildObjects() const override;
    int getNumInitialMessages() const override { return 1; }
    juce::Array<juce::var> getInitialMessage (int) const override;
    juce::Result sendStateTo (TargetBase& target) override;

    void sizeChanged (int width, int height);

    std::weak_ptr<Core> broadcaster;
    juce::WeakReference<ScriptingApi::Content> content;
    StoredPair lastArgs;
};

struct ScriptBroadcaster::ScriptCallListener : public ScriptBroadcaster::ListenerBase
{
    struct ScriptCallItem : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<ScriptCallItem>;

        ScriptCallItem (Processor* module, const juce::Identifier& method, const DebugableObjectBase::Location& location);

        std::atomic<bool> active { false };
        std::atomic<int> callCount { 0 };
        juce::WeakReference<Processor> module;
        const juce::Identifier method;
        const DebugableObjectBase::Location location;
    };

    ScriptCallListener (ScriptBroadcaster& b, const juce::Identifier& method, const DebugableObjectBase::Location& location);

    juce::Identifier getTypeId() const override { return "ScriptFunctionCalls"; }
    void registerSpecialBodyItems (ComponentWithPreferredSize::BodyFactory& factory) override;
    juce::Array<juce::var> getChildObjects() const override;
    juce::Result sendStateTo (TargetBase&) override { return juce::Result::ok(); }

    // Whether an item stands at that place.
    bool hasItemAt (const DebugableObjectBase::Location& location) const;

    juce::ReferenceCountedArray<ScriptCallItem> items;
};

struct ScriptBroadcaster::DebugableObjectListener : public ScriptBroadcaster::ListenerBase
{
    DebugableObjectListener (ScriptBroadcaster& b, const juce::var& metadata, DebugableObjectBase* object,
                             const juce::Identifier& callbackId);

    juce::Identifier getTypeId() const override { return callbackId; }
    void registerSpecialBodyItems (ComponentWithPreferredSize::BodyFactory& factory) override;
    juce::Array<juce::var> getChildObjects() const override;
    juce::Result sendStateTo (TargetBase& target) override;

    juce::WeakReference<DebugableObjectBase> object;
    const juce::Identifier callbackId;
    std::weak_ptr<Core> broadcaster;
};

struct ScriptBroadcaster::OtherBroadcasterListener : public ScriptBroadcaster::ListenerBase
{
    OtherBroadcasterListener (const juce::Array<juce::WeakReference<ScriptBroadcaster>>& sources, const juce::var& metadata);

    juce::Identifier getTypeId() const override { return "BroadcasterSource"; }
    juce::Array<juce::var> getChildObjects() const override;
    int getNumInitialMessages() const override { return sources.size(); }
    juce::Array<juce::var> getInitialMessage (int index) const override;
    juce::Result sendStateTo (TargetBase&) override { return juce::Result::ok(); }

    juce::Array<juce::WeakReference<ScriptBroadcaster>> sources;
};

struct ScriptBroadcaster::ComplexDataListener : public ScriptBroadcaster::ListenerBase
{
    // One data object of one module.
    struct Item : public ComplexDataUIUpdaterBase::EventListener
    {
        Item (ScriptBroadcaster& b, ComplexDataUIBase* data, const juce::String& moduleId, int index, bool isDisplay);
        ~Item() override;

        void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var value) override;

        // The display index (a double) or the content text.
        juce::var getCurrentValue() const;

        const bool isDisplay;
        std::weak_ptr<Core> broadcaster;
        const ComplexDataUIBase::Ptr data;
        const juce::String moduleId;
        const int index;
    };

    // The type names, data types 0 to 4.
    static const juce::StringArray& getTypeNames();

    // A data object of a module found at attachment.
    struct Slot
    {
        juce::String moduleId;
        ComplexDataUIBase* data = nullptr;
        int index = 0;
    };

    // One item per slot that holds a data object, in the given order.
    ComplexDataListener (ScriptBroadcaster& b, const juce::Array<Slot>& slots, bool isDisplay, const juce::String& typeText,
                         const juce::var& metadata);

    juce::Identifier getTypeId() const override { return typeId; }
    juce::Array<juce::var> getChildObjects() const override;
    int getNumInitialMessages() const override { return items.size(); }
    juce::Array<juce::var> getInitialMessage (int index) const override;
    juce::Result sendStateTo (TargetBase& target) override;

    const juce::Identifier typeId;
    const juce::String typeText;
    juce::OwnedArray<Item> items;
};

struct ScriptBroadcaster::NonRealtimeSource : public ScriptBroadcaster::ListenerBase
{
    NonRealtimeSource (ScriptBroadcaster& b, const juce::var& metadata);
    ~NonRealtimeSource() override;

    juce::Identifier getTypeId() const override { return "NonRealtimeChangeEvent"; }
    juce::Array<juce::var> getChildObjects() const override { return { isNonRealtime() }; }
    juce::Result sendStateTo (TargetBase& target) override;

    bool isNonRealtime() const;
    void changed (bool isNonRealtime);

    std::weak_ptr<Core> broadcaster;
    MainController* const mc;
};

struct ScriptBroadcaster::ProcessingSpecSource : public ScriptBroadcaster::ListenerBase
{
    ProcessingSpecSource (ScriptBroadcaster& b, const juce::var& metadata);
    ~ProcessingSpecSource() override;

    juce::Identifier getTypeId() const override { return "ProcessingSpecs"; }
    juce::Array<juce::var> getChildObjects() const override { return args.get(); }
    juce::Result sendStateTo (TargetBase& target) override;

    void specsChanged (double sampleRate, int blockSize);

    std::weak_ptr<Core> broadcaster;
    MainController* const mc;
    StoredPair args;
};

struct ScriptBroadcaster::ModuleParameterListener : public ScriptBroadcaster::ListenerBase
{
    // One module's attributes, bypass state or intensity.
    struct ProcessorListener : public Processor::AttributeListener,
                               public Processor::BypassListener
    {
        ProcessorListener (ScriptBroadcaster& b, Processor& module, const juce::Array<juce::uint16>& indexes,
                           const juce::String& specialName, bool idsAsNumbers);
        ~ProcessorListener() override;

        void onAttributeUpdate (Processor* p, uint16_t attributeIndex) override;
        void bypassStateChanged (Processor* p, bool bypassed) override;
        void intensityChanged (float intensity);

        // 1 or 0 for "Bypassed", the inverse for "Enabled".
        double getBypassValue() const;
        bool hasSpecialEntry() const;
        int getNumEntries() const { return (hasSpecialEntry() ? 1 : 0) + indexes.size(); }

        // (module id, parameter, value) of the entry (special entry first);
        // with asText the parameter as its identifier text.
        juce::Array<juce::var> getEntryMessage (int entry, bool asText) const;

        std::weak_ptr<Core> broadcaster;
        juce::WeakReference<Processor> module;
        const juce::String moduleId;
        const juce::Array<juce::uint16> indexes;
        // Read and written by the message thread's deliveries only.
        juce::Array<float> lastValues;
        juce::Array<juce::var> parameterIds;
        const juce::String specialName;

    private:
        void send (const juce::var& parameterId, double value);

        bool listensToBypass = false;
        bool listensToIntensity = false;

        JUCE_DECLARE_WEAK_REFERENCEABLE (ProcessorListener)
    };

    // modules: those found (a module of another type than the first stays;
    // the attach composes the text); indexes: parameter indexes valid for
    // the first module; specialName "Bypassed", "Enabled", "Intensity" or
    // empty.
    ModuleParameterListener (ScriptBroadcaster& b, const juce::Array<Processor*>& modules, const juce::Array<juce::uint16>& indexes,
                             const juce::var& metadata, const juce::String& specialName, bool idsAsNumbers);

    juce::Identifier getTypeId() const override { return "ModuleParameter"; }
    juce::Array<juce::var> getChildObjects() const override;
    int getNumInitialMessages() const override;
    juce::Array<juce::var> getInitialMessage (int index) const override;
    juce::Result sendStateTo (TargetBase& target) override;

    juce::OwnedArray<ProcessorListener> items;
};

struct ScriptBroadcaster::RoutingMatrixListener : public ScriptBroadcaster::ListenerBase
{
    struct MatrixListener : public SafeChangeListener
    {
        MatrixListener (ScriptBroadcaster& b, Processor& module);
        ~MatrixListener() override;

        void changeListenerCallback (SafeChangeBroadcaster*) override;

        juce::Array<juce::var> getMessage() const;

        std::weak_ptr<Core> broadcaster;
        juce::WeakReference<Processor> module;
        juce::var matrix;
    };

    // One item per module that has a routing matrix.
    RoutingMatrixListener (ScriptBroadcaster& b, const juce::Array<Processor*>& modules, const juce::var& metadata);

    juce::Identifier getTypeId() const override { return "RoutingMatrix"; }
    juce::Array<juce::var> getChildObjects() const override;
    int getNumInitialMessages() const override { return items.size(); }
    juce::Array<juce::var> getInitialMessage (int index) const override;
    juce::Result sendStateTo (TargetBase& target) override;

    juce::OwnedArray<MatrixListener> items;
};

struct ScriptBroadcaster::SamplemapListener : public ScriptBroadcaster::ListenerBase
{
    // One entry of an event list: kind 0 "SampleMapChanged", 1
    // "SamplesAddedOrRemoved", 2 a sample property changed (the property's
    // name), 3 not valid.
    struct Event
    {
        unsigned int kind = 3;
        juce::Identifier property;
    };

    // The event of one value: the two texts, or an integer (a whole number)
    // that indexes SampleIds::getAllIds.
    static Event parseEvent (const juce::var& value);

    // Every value of an array (or the one value); empty as soon as one is
    // not valid.
    static juce::Array<Event> parseEventList (const juce::var& eventTypes);

    struct SamplemapListenerItem : public juce::ReferenceCountedObject,
                                   public SampleMap::Listener
    {
        using Ptr = juce::ReferenceCountedObjectPtr<SamplemapListenerItem>;

        SamplemapListenerItem (ScriptBroadcaster& b, ModulatorSampler& sampler, const juce::Array<Event>& events);
        ~SamplemapListenerItem() override;

        void onMapChanged (const PoolReference& reference) override;
        void onSampleProperty (ModulatorSamplerSound* sound, const juce::Identifier& id, const juce::var& value) override;
        void onSoundsChanged() override;

        juce::Array<juce::var> getMapMessage() const;
        juce::Array<juce::var> getCountMessage() const;
        ModulatorSampler* getSampler() const;

        const juce::String samplerId;
        juce::WeakReference<Processor> sampler;
        std::weak_ptr<Core> broadcaster;
        bool enabled[3] = { false, false, false };
        juce::Array<juce::Identifier> watchedIds;
        juce::Array<int> watchedIndexes;

    private:
        void send (int kind, const juce::var& data);
        juce::WeakReference<SampleMap> map;
    };

    SamplemapListener (ScriptBroadcaster& b, const juce::Array<ModulatorSampler*>& samplers, const juce::Array<Event>& events,
                       const juce::var& metadata);

    juce::Identifier getTypeId() const override { return "SampleMap"; }
    juce::Array<juce::var> getChildObjects() const override;
    int getNumInitialMessages() const override;
    juce::Array<juce::var> getInitialMessage (int index) const override;
    juce::Result sendStateTo (TargetBase& target) override;

    juce::ReferenceCountedArray<SamplemapListenerItem> items;
};

struct ScriptBroadcaster::EqListener : public ScriptBroadcaster::ListenerBase
{
    // The event types an equaliser sends.
    static const juce::StringArray& getEventTypes();

    struct InternalListener
    {
        InternalListener (ScriptBroadcaster& b, CurveEq& eq, const juce::StringArray& types);
        ~InternalListener();

        void onEvent (const juce::String& type, const juce::var& value);

        juce::WeakReference<Processor> eq;
        std::weak_ptr<Core> broadcaster;
        const juce::StringArray types;

        JUCE_DECLARE_WEAK_REFERENCEABLE (InternalListener)
    };

    EqListener (ScriptBroadcaster& b, const juce::Array<CurveEq*>& eqs, const juce::StringArray& types, const juce::var& metadata);

    juce::Identifier getTypeId() const override { return "EqListener"; }
    juce::Array<juce::var> getChildObjects() const override { return {}; }
    juce::Result sendStateTo (TargetBase&) override { return juce::Result::ok(); }

    juce::OwnedArray<InternalListener> items;
};

} // namespace ScriptingObjects
} // namespace vantor
