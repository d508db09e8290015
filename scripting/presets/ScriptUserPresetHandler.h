#pragma once

// ScriptUserPresetHandler: the script object "UserPresetHandler" that
// Engine.createUserPresetHandler makes (every call a new object bound to the
// calling script processor). It gives the interface script a hand in the
// controller's user-preset service (MainController::UserPresetHandler): it
// is one of its listeners and one of its pre-load processors (the host state
// restore hands its tree to the same pre-load routine with an empty file).
//
// Methods (registration order, no constants):
//   isOldVersion (version)              lower than the product version
//   isInternalPresetLoad ()             inside a host-state or initial restore
//   isCurrentlyLoadingPreset ()         the calling thread runs a load job
//   setPostCallback (f)                 f (File or undefined) after a load
//   setPostSaveCallback (f)             f (File or undefined) after a save
//   setPreCallback (f)                  f (File or object) before a load
//   setEnableUserPresetPreprocessing (process, unpack)
//   setCustomAutomation (list)          the custom automation slots
//   setUseCustomUserPresetModel (load, save, persistent)
//   attachAutomationCallback (id, f, sync)
//   clearAttachedCallbacks ()
//   getAutomationIndex (id)
//   setAutomationValue (index, value)
//   updateAutomationValues (data, sendMessage, useUndo)
//   updateSaveInPresetComponents (obj)
//   updateConnectedComponentsFromModuleState ()
//   setUseUndoForPresetLoading (flag)
//   createObjectForSaveInPresetComponents ()
//   createObjectForAutomationValues ()
//   getSecondsSinceLastPresetLoad ()
//   resetToDefaultUserPreset ()
//   runTest ()                          save, load, save of the custom model
//
// Callbacks: a value that is no function empties the callback. The post
// callbacks are queued on the script thread pool (never run inside the
// service's notification). The pre-load callback runs on the thread that
// asks for the load (the host's thread for a state restore) under the
// script lock, so it never meets the script thread inside the interpreter;
// with preprocessing it receives the preset as a plain object
// (convertToJson) whose edits are applied back (applyJson), otherwise a
// File object. The custom model's callbacks run under the script lock too.
//
// Preprocessing (ScriptUserPresetHandlerJson.cpp): "version", "Content" (one
// object per saved component), "Modules", "MidiAutomation", "MPEData". With
// unpacking, "JSON" values are parsed and complex-data texts become lists
// (table points as [x, y, curve], slider-pack numbers; audio-waveform texts
// are kept), and go back into their text forms.
//
// Custom automation (ScriptUserPresetHandlerAutomation.cpp): slots are made
// from descriptions and installed through the service (only with the custom
// data model). Attached callbacks follow one slot each:
//   synchronous   called at once on the script or message thread that set
//                 the slot; a slot set on an audio thread (host parameter,
//                 MIDI learn, cable) reaches the function on the script
//                 thread pool with its latest value instead: nothing runs
//                 script code on an audio thread, nothing allocates there
//   asynchronous  queued on the script thread pool (high priority for
//                 AsyncHiPriorityNotification) when the slot's dispatch
//                 message is delivered
// The object's delivery timer runs on the controller's control-change
// updater, which is never suspended: without an editor (the interface timers
// resting) slot changes still reach the script.
// Value updates may go through the control undo manager
// (AutomationValueUndoAction: a copy of the list, the previous values of the
// named slots, a weak reference to this object).
//
// Threads: construction, the script methods and destruction on the thread
// that runs the script (never an audio thread: the Engine factory refuses
// it). The listener calls come from the service (any thread that loads or
// saves, the message thread for presetLoaded / presetSaved). The callback
// holders are read and written under the object's callback lock.

#include "frontend/controller/ControlledObject.h"
#include "frontend/presets/CustomAutomationData.h"
#include "frontend/presets/UserPresetHandler.h"
#include "scripting/objects/ScriptingBaseObjects.h"
#include "scripting/objects/WeakCallbackHolder.h"
#include "ui/infrastructure/dispatch/SingleValueSource.h"
#include "ui/infrastructure/messaging/PooledUIUpdater.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <memory>

namespace vantor
{

class ScriptUserPresetHandler : public ConstScriptingObject,
                                public ControlledObject,
                                public MainController::UserPresetHandler::Listener,
                                public MainController::UserPresetHandler::PreLoadProcessor
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptUserPresetHandler>;
    using Slot = MainController::UserPresetHandler::CustomAutomationData;

    //==========================================================================
    // One script function following one slot (see the header comment).
    class AttachedCallback : public dispatch::ListenerOwner,
                             public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<AttachedCallback>;

        // n: sendNotificationSync, sendNotificationAsync or
        // sendNotificationAsyncHiPriority.
        AttachedCallback (ScriptUserPresetHandler* parent, Slot* slot, const juce::var& f, dispatch::DispatchType n);
        ~AttachedCallback() override;

        // The dispatch listener's call.
        void onUpdate (int index, float value);

        // The delivery timer's tick (message thread): a slot change made on
        // an audio thread reaches a synchronous function through the pool,
        // and any change not yet delivered an asynchronous one.
        void deliverPending();

        Slot* getSlot() const noexcept { return slot.get(); }
        dispatch::DispatchType getDispatchType() const noexcept { return dispatchType; }

    private:
        void queueLatest();

        Slot::Ptr slot;
        std::unique_ptr<dispatch::SingleValueSource<float>::Listener> listener;
        WeakCallbackHolder asyncCallback;
        WeakCallbackHolder syncCallback;
        const dispatch::DispatchType dispatchType;
        std::atomic<juce::uint32> seenChanges { 0 };
        std::atomic<juce::uint32> seenAudioChanges { 0 };

        JUCE_DECLARE_WEAK_REFERENCEABLE (AttachedCallback)
        JUCE_DECLARE_NON_COPYABLE (AttachedCallback)
    };

    //==========================================================================
    explicit ScriptUserPresetHandler (ProcessorWithScriptingContent* owner);
    ~ScriptUserPresetHandler() override;

    juce::Identifier getObjectName() const override { return "UserPresetHandler"; }
    bool objectExists() const override { return true; }
    bool objectDeleted() const override { return false; }

    // The debugger's two children: the pre-load and the post-load callback.
    int getNumChildren() const override { return 2; }
    juce::ReferenceCountedObjectPtr<DebugInformationBase> getChild (int index) override;

    //==========================================================================
    // The script methods.
    bool isOldVersion (const juce::String& version) const;
    bool isInternalPresetLoad() const;
    bool isCurrentlyLoadingPreset() const;
    void setPostCallback (const juce::var& f);
    void setPostSaveCallback (const juce::var& f);
    void setPreCallback (const juce::var& f);
    void setEnableUserPresetPreprocessing (bool processBeforeLoading, bool shouldUnpackComplexData);
    void setCustomAutomation (const juce::var& automationData);
    void setUseCustomUserPresetModel (const juce::var& loadCallback, const juce::var& saveCallback, bool usePersistentObject);
    void attachAutomationCallback (const juce::String& automationId, const juce::var& updateCallback, const juce::var& isSynchronous);
    void clearAttachedCallbacks();
    int getAutomationIndex (const juce::String& automationId) const;
    bool setAutomationValue (int automationIndex, float newValue);
    void updateAutomationValues (const juce::var& data, const juce::var& sendMessage, bool useUndoManager);
    void updateSaveInPresetComponents (const juce::var& obj);
    void updateConnectedComponentsFromModuleState();
    void setUseUndoForPresetLoading (bool shouldUseUndoManager);
    juce::var createObjectForSaveInPresetComponents() const;
    juce::var createObjectForAutomationValues() const;
    double getSecondsSinceLastPresetLoad() const;
    void resetToDefaultUserPreset();
    void runTest();

    //==========================================================================
    // The service's listener calls.
    void presetLoaded (const juce::File& file) override;
    void presetSaved (const juce::File& file) override;
    void presetListChanged() override {}
    juce::ValueTree preparePresetTree (const juce::ValueTree& tree, const juce::File& file) override;
    void loadCustomState (const juce::var& data) override;
    juce::var saveCustomState (const juce::String& presetName) override;

    // The host state restore: the pre-load routine with an empty file.
    juce::ValueTree processBeforeLoading (const juce::ValueTree& v) override { return preparePresetTree (v, juce::File()); }

    //==========================================================================
    // Preprocessing: the preset tree as the script's object, and the tree
    // the edited object gives (the input tree stays as it is).
    juce::var convertToJson (const juce::ValueTree& tree) const;
    juce::ValueTree applyJson (const juce::ValueTree& tree, const juce::var& object) const;

    // Sets the values of the named slots in slot order (the list is sorted
    // in place); the body of updateAutomationValues without undo.
    void applyAutomationValues (const juce::var& list, dispatch::DispatchType n);

    int getNumAttachedCallbacks() const;

private:
    // Ticks on the controller's control-change updater (never suspended)
    // while callbacks are attached; each tick hands the attached callbacks
    // what their slots took meanwhile (message thread).
    class DeliveryTimer : public PooledUIUpdater::SimpleTimer
    {
    public:
        DeliveryTimer (ScriptUserPresetHandler& h, PooledUIUpdater* updater) : SimpleTimer (updater, false), handler (h) {}
        ~DeliveryTimer() override { detachFromUpdater(); }

        void timerCallback() override;

    private:
        ScriptUserPresetHandler& handler;
    };

    // A holder of the function (1 argument), kept alive and named.
    WeakCallbackHolder makeHolder (const juce::var& f, const juce::Identifier& sourceName);

    WeakCallbackHolder copyOf (const WeakCallbackHolder& holder) const;

    // The post-load and post-save delivery: a File object for an existing
    // file, else undefined.
    void queueWithFile (const WeakCallbackHolder& holder, const juce::File& file);

    MainController::UserPresetHandler& presetService;
    std::atomic<bool> preprocessPresets { false };
    std::atomic<bool> shouldUnpackComplexData { false };

    mutable juce::CriticalSection callbackLock;
    WeakCallbackHolder preCallback;
    WeakCallbackHolder postCallback;
    WeakCallbackHolder postSaveCallback;
    WeakCallbackHolder customLoadCallback;
    WeakCallbackHolder customSaveCallback;

    mutable juce::CriticalSection attachedLock;
    juce::ReferenceCountedArray<AttachedCallback> attachedCallbacks;
    std::unique_ptr<DeliveryTimer> deliveryTimer;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptUserPresetHandler)
    JUCE_DECLARE_NON_COPYABLE (ScriptUserPresetHandler)
};

//==============================================================================
// A value update of the custom automation slots that the control undo
// manager can undo: perform sets the new values, undo the values the named
// slots had when the action was made. Nothing (false) once the handler
// object is gone.
class AutomationValueUndoAction : public juce::UndoableAction
{
public:
    AutomationValueUndoAction (ScriptUserPresetHandler* handler, const juce::var& newValues, dispatch::DispatchType n);

    bool perform() override;
    bool undo() override;

private:
    bool apply (const juce::var& values);

    juce::var oldValues;
    juce::var newValues;
    const dispatch::DispatchType dispatchType;
    juce::WeakReference<ScriptUserPresetHandler> handler;

    JUCE_DECLARE_NON_COPYABLE (AutomationValueUndoAction)
};

} // namespace vantor
