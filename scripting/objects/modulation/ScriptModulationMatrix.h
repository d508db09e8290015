#pragma once

// ScriptingObjects::ScriptModulationMatrix ("ScriptModulationMatrix"), made
// by Engine.createModulationMatrix (containerId): routes the modulators of
// one global modulator container (the sources, in chain order, named by
// their ids) to parameter targets that a script declares during onInit.
//
// Sources: each modulator of the container's chain feeds the routing
// manager's value cable of its own id (GlobalModulatorContainer::
// connectToGlobalCable). A container id that names no container leaves the
// matrix without sources ("<id> is not a global modulation container").
//
// Parameter targets (ParameterTargetData, addParameterTarget with "ID",
// "Target", "Component", "Parameter", "Mode"): one module parameter driven by
// the bound control's value b (0 ... 1 of the control's range) and every
// connected source, in connection order: with h the source value (1 - v when
// inverted) and k the intensity, "Scale" b *= k h + 1 - k, "Unipolar"
// b = clamp (b + k h), "Bipolar" b = clamp (b + 2 k (h - 0.5)); a cable in
// "Default" uses the target's mode, an invalid mode adds nothing. The
// parameter is the range's value of b, written only when that float
// changes. The control's value reaches the target through the popup data's
// value function (the component calls it from changed()); a target starts
// from the control's value when it is declared.
//
// Modulator targets (ModulatorTargetData, addModulatorTarget with "ID",
// "Target", "Component", "Chain" (the module's child chain: "Gain" 1,
// "Pitch" 2, a filter's "Frequency" 0), "Slots" [voice-start, time-variant,
// envelope] (else the matrix's setNumModulationSlots counts),
// "AddConstUIMod", for a filter's frequency "Mode"): global-modulator slots
// in that chain; a source connects to a free slot of its own kind.
// Intensities are the script's: pitch in semitones (12 is one octave of
// modulation), pan in -100 ... 100, a filter's added frequency a share of
// its range. Free slots are bypassed. A filter's frequency gives every slot
// a twin that adds (see ModulatorTargetData).
//
// Connections: connect (source, target, add), updateIntensity,
// updateValueMode, updateConnectionData (records: "Source", "Target",
// "Intensity" (a number, or an object with "Value"), "Inverted", "Mode"; a
// record changes an existing connection only), clearAllConnections. With
// setUseUndoManager (true) each goes through the controller's control undo
// manager as one transaction (MatrixUndoAction). Every change is announced to
// the connection callback (source, target, event name) asynchronously:
// events before a delivery collapse into the last one.
//
// State: the user-preset state "ModulationMatrix", a tree with one
// "Connection" child per record, target by target; toBase64 / fromBase64 the
// same tree in binary form, zstd level 19, JUCE Base64. fromBase64 accepts
// at most maxStateBytes of tree (stated by the frame before anything is
// expanded) read through ValueTreeReader; a refused text restores no
// connection (all cleared, one "Rebuild").
//
// The bound control's context menu (MacroControlledObject) offers the
// target's sources through the ModulationPopupData the target gives its
// component.
//
// Threads: script methods, restores and resets run on the script, message or
// loading thread. Every connection change, restore and reset runs under the
// matrix lock (recursive), which the rendering thread never takes. Source
// values arrive on the thread that renders the container
// (ParameterTargetCable::sendValue): the target reads its cable list under a
// non-blocking read of its own SpinReadWriteLock and skips that one update
// when a writer holds it (the writer recomputes the value after its change);
// one thread at a time computes and writes the parameter, and a request that
// finds another thread at it is left for that thread to compute once more,
// so an older state never overwrites a newer one. There the update
// allocates nothing, waits for nothing and announces the parameter change
// asynchronously. Events are delivered on the message
// thread, the callbacks run as jobs of the script thread pool.

#include "frontend/controller/ControlledObject.h"
#include "frontend/presets/UserPresetStateManager.h"
#include "nodes/core/ParameterRange.h"
#include "nodes/routing/GlobalRoutingManager.h"
#include "scripting/objects/GuardedCallback.h"
#include "scripting/objects/ScriptingBaseObjects.h"
#include "ui/controls/ModulationPopupData.h"
#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"
#include "ui/infrastructure/messaging/LambdaBroadcaster.h"
#include "ui/infrastructure/messaging/PooledUIUpdater.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>

namespace vantor
{

class GlobalModulatorContainer;
class Modulator;

namespace ScriptingObjects
{

class ScriptModulationMatrix : public ConstScriptingObject,
                               public ControlledObject,
                               public UserPresetStateManager
{
public:
    using Manager = nodalis::routing::GlobalRoutingManager;

    // The most bytes of tree fromBase64 expands a text to.
    static constexpr juce::uint64 maxStateBytes = 1u << 20;

    enum class ConnectionEvent : int
    {
        Add = 0,
        Delete,
        Update,
        Intensity,
        ValueMode,
        Rebuild
    };

    // Value modes by index; Undefined counts as invalid.
    enum ValueMode : int
    {
        Default = 0,
        Scale,
        Unipolar,
        Bipolar,
        Undefined
    };

    static juce::String getEventName (int event);
    static juce::String getValueModeName (int mode);

    // The index of an exact mode name, else Undefined.
    static int getValueModeIndex (const juce::String& name);

    //==========================================================================
    struct SourceData
    {
        Manager::Ptr manager;
        Manager::Cable::Ptr cable;
        juce::WeakReference<Processor> modulator;
        juce::String id;
    };

    class TargetDataBase;
    class ParameterTargetData;
    class ParameterTargetCable;
    class ModulatorTargetData;
    struct MatrixUndoAction;

    //==========================================================================
    ScriptModulationMatrix (ProcessorWithScriptingContent* owner, const juce::String& containerId);
    ~ScriptModulationMatrix() override;

    juce::Identifier getObjectName() const override { return "ScriptModulationMatrix"; }
    bool objectExists() const override { return true; }
    bool objectDeleted() const override { return false; }

    //==========================================================================
    // Script methods.
    void addModulatorTarget (const juce::var& targetData);
    void addParameterTarget (const juce::var& targetData);
    void setNumModulationSlots (const juce::var& slots);
    bool connect (const juce::String& source, const juce::String& target, bool addConnection);
    float getModValue (const juce::var& component) const;
    juce::var getConnectionData (const juce::String& componentId) const;
    void fromBase64 (const juce::String& data);
    juce::String toBase64() const;
    void setConnectionCallback (const juce::var& callback);
    void updateConnectionData (const juce::var& data);
    void setEditCallback (const juce::var& callback);
    juce::var getSourceList() const;
    juce::var getTargetList() const;
    juce::var getIntensitySliderData (const juce::String& source, const juce::String& target) const;
    bool updateIntensity (const juce::String& source, const juce::String& target, float value);
    juce::var getValueModeData (const juce::String& source, const juce::String& target) const;
    bool updateValueMode (const juce::String& source, const juce::String& target, const juce::String& mode);
    juce::String getTargetId (const juce::String& componentId) const;
    juce::String getComponentId (const juce::String& targetId) const;
    bool canConnect (const juce::String& source, const juce::String& target) const;
    void clearAllConnections();
    void setUseUndoManager (bool shouldUse);

    //==========================================================================
    // UserPresetStateManager.
    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;
    juce::Identifier getStateId() const override { return "ModulationMatrix"; }
    void resetState() override { clearAllConnections(); }

    //==========================================================================
    // The operations behind the script methods and the undo actions.
    int findSourceIndex (const juce::String& sourceId) const;
    bool connectDirect (const juce::String& source, const juce::String& target, bool add);
    bool setIntensityDirect (const juce::String& source, const juce::String& target, float value);
    bool setValueModeDirect (const juce::String& source, const juce::String& target, const juce::String& mode);
    void applyConnectionList (const juce::var& list);
    void clearAllDirect();
    void rebuildConnections();
    void sendConnectionEvent (const juce::String& source, const juce::String& target, ConnectionEvent event);

    const juce::Array<SourceData>& getSources() const noexcept { return sources; }
    bool isSuspended() const noexcept { return suspended.load(); }
    juce::CriticalSection& getMatrixLock() const noexcept { return matrixLock; }
    int getSlotCount (int kind) const noexcept { return juce::isPositiveAndBelow (kind, 3) ? slotCounts[kind] : 0; }

    // Whether an edit callback was set (targets declared from now on offer
    // "Edit connections"), and its queued call with a target id.
    // The container's id (empty without one).
    juce::String getContainerId() const;

    bool hasEditCallback() const noexcept { return editCallbackSet.load(); }
    void callEditCallback (const juce::String& targetId);

    // Composes a misuse text (see ScriptingBaseObjects.h).
    void report (const juce::String& text) const
    {
        if (composesMisuseTexts())
            dropMisuseText (text);
    }

    // The matrix's targets (tests, the popup functions).
    int getNumTargets() const;
    TargetDataBase* getTarget (int index) const;

private:
    // Appends a declared target that initialised (the caller holds the lock).
    void addTarget (std::unique_ptr<TargetDataBase> t, const juce::var& targetData);

    // Whether the owning script runs its onInit (reports when not).
    void checkOnInit() const;

    juce::UndoManager* getUndoManagerToUse() const;
    bool perform (MatrixUndoAction* action);

    mutable juce::CriticalSection matrixLock;

    LambdaBroadcaster<juce::String, juce::String, int> connectionBroadcaster;
    GuardedCallback connectionCallback;
    GuardedCallback editCallback;
    std::atomic<bool> hasConnectionCallback { false };
    std::atomic<bool> editCallbackSet { false };
    std::atomic<bool> useUndoManager { false };
    std::atomic<bool> suspended { false };

    juce::OwnedArray<TargetDataBase> targets;
    juce::Array<SourceData> sources;
    int slotCounts[3] = { 0, 0, 0 };
    juce::WeakReference<Processor> container;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptModulationMatrix)
    JUCE_DECLARE_NON_COPYABLE (ScriptModulationMatrix)
};

//==============================================================================
// One destination of the matrix, bound to a module and a script component.
// Its display timer (on the controller's pooled UI updater, message thread)
// repaints the component whenever the display value changed; the matrix
// runs it only while the target has a connection (rebuildConnections).
class ScriptModulationMatrix::TargetDataBase : public PooledUIUpdater::SimpleTimer
{
public:
    TargetDataBase (ScriptModulationMatrix& m, bool modulatorTarget);
    ~TargetDataBase() override;

    // The display timer: repaints when getDisplayValue changed.
    void timerCallback() override;

    // Whether any source is connected to the target.
    bool hasAnyConnection() const;

    // The display value (0 ... 1) the control draws and getModValue answers.
    virtual float getDisplayValue() const = 0;

    // Reads the declaration; false (after the report) when the target cannot
    // be added.
    virtual bool init (const juce::var& targetData);

    virtual ModulationPopupData::Ptr createPopupData();

    // Hands the popup data to the component (remembered, so that the
    // target takes back only its own when it goes).
    void givePopupData (ModulationPopupData::Ptr data);

    virtual bool canConnect (const juce::String& source) const = 0;
    virtual bool connect (const juce::String& source, bool add) = 0;
    virtual bool setIntensity (const juce::String& source, float value) = 0;
    virtual juce::var getIntensitySliderData (const juce::String& source) const = 0;
    virtual juce::var getValueModeData (const juce::String& source) const = 0;
    virtual bool setValueMode (const juce::String& source, int mode) = 0;
    virtual void clearConnections() = 0;
    virtual bool isSourceSelectable (int sourceIndex, bool connected) const = 0;
    virtual bool isConnected (const juce::String& source) const = 0;
    virtual bool updateConnection (const juce::var& record) = 0;
    virtual juce::var getConnectionList() const = 0;

    // The control's value (the popup data's value function).
    virtual void setControlValue (double value) = 0;

    // Asks the component to repaint.
    void repaintComponent() const;

    // A required property of a declaration: reported ("JSON must have
    // property <name>") and read as void when missing.
    juce::var required (const juce::var& data, const char* name) const;

    // A record's "Intensity" (a number or an object with "Value"); what is
    // no finite normal number counts as 0, the rest is held within the
    // float range.
    static double readIntensity (const juce::var& record);

    Processor* getModule() const noexcept { return module.get(); }

    juce::WeakReference<Processor> module;
    int index = -1;
    const bool isModulatorTarget;
    juce::String id;
    ScriptModulationMatrix& matrix;
    juce::String componentId;
    juce::var component;
    std::atomic<float> baseValue { 0.0f };
    nodalis::ParameterRange range;
    const ModulationPopupData* givenPopupData = nullptr;
    float lastDisplayValue = 0.0f;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TargetDataBase)
    JUCE_DECLARE_NON_COPYABLE (TargetDataBase)
};

//==============================================================================
// What a parameter target adds to a source's cable: the connection's value,
// intensity, inversion and mode (atomics: the rendering thread reads them).
class ScriptModulationMatrix::ParameterTargetCable : public Manager::CableTargetBase,
                                                     public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ParameterTargetCable>;

    ParameterTargetCable (ParameterTargetData& owner, const juce::String& sourceId, Manager::Cable::Ptr sourceCable);

    // Unregisters from the source cable (no walk calls it afterwards).
    ~ParameterTargetCable() override;

    juce::String getTargetId() const override { return "Modulation Matrix Parameter Target"; }

    // The thread that sets the cable: stores a changed value and recomputes
    // the target (skipped while a writer changes the target's list).
    void sendValue (double v) override;

    juce::Path getTargetIcon() const override { return {}; }

    // Registers with the source cable (which sends the current value).
    void registerAtSource();

    const juce::String sourceId;
    const Manager::Cable::Ptr sourceCable;
    std::atomic<double> value { 1.0 };
    std::atomic<double> intensity { 1.0 };
    std::atomic<bool> inverted { false };
    std::atomic<int> valueMode { Default };

private:
    ParameterTargetData& owner;
    bool registered = false;

    JUCE_DECLARE_NON_COPYABLE (ParameterTargetCable)
};

//==============================================================================
class ScriptModulationMatrix::ParameterTargetData : public TargetDataBase
{
public:
    explicit ParameterTargetData (ScriptModulationMatrix& m);
    ~ParameterTargetData() override;

    float getDisplayValue() const override;
    bool init (const juce::var& targetData) override;
    bool canConnect (const juce::String& source) const override;
    bool connect (const juce::String& source, bool add) override;
    bool setIntensity (const juce::String& source, float value) override;
    juce::var getIntensitySliderData (const juce::String& source) const override;
    juce::var getValueModeData (const juce::String& source) const override;
    bool setValueMode (const juce::String& source, int mode) override;
    void clearConnections() override;
    bool isSourceSelectable (int sourceIndex, bool connected) const override;
    bool isConnected (const juce::String& source) const override;
    bool updateConnection (const juce::var& record) override;
    juce::var getConnectionList() const override;
    void setControlValue (double value) override;

    // Recomputes the parameter, on any thread, without waiting: while
    // another thread computes, the request stays pending and that thread
    // computes once more when it ends; a list that a writer holds skips the
    // computation (the writer asks again after its change). tryOnly: the
    // rendering side (no repaint).
    void updateValue (bool tryOnly) noexcept;

    // The parameter value for a base value and a list of connections
    // (value, intensity, inversion, mode), in order.
    struct Contribution
    {
        double value, intensity;
        bool inverted;
        int mode;
    };

    static double computeNormalised (double base, int targetMode, const Contribution* c, int num) noexcept;

    int getTargetMode() const noexcept { return valueMode; }
    int getNumConnections() const;

private:
    // The caller holds the list's lock (either side).
    ParameterTargetCable* findCable (const juce::String& source) const;

    // One computation and write (the caller holds the applying flag).
    void computeAndApply (bool tryOnly) noexcept;

    int valueMode = Scale;
    juce::ReferenceCountedArray<ParameterTargetCable> connections;
    mutable SpinReadWriteLock connectionLock;
    std::atomic<bool> updatePending { false };
    std::atomic<bool> applying { false };

    // Only the thread that holds the applying flag touches these.
    float lastAppliedValue = 0.0f;
    bool applied = false;
};

//==============================================================================
// Global-modulator slots placed in a modulation chain of a module: voice-start
// ("<id> VS<i>", "GlobalVoiceStartModulator"), time-variant ("<id> TV<i>")
// and envelope slots ("<id> EN<i>"), found by name under the module before
// any is made, so a redeclaration reuses them; optionally a constant
// modulator "<id> UIMod" that carries the control's value. A connection
// points a free slot of the source's kind at "<container>:<source>".
//
// A filter's frequency (chain 0 of a FilterEffect) is a target of its own
// mode (4): every slot gets a twin in the filter's bipolar frequency chain
// (chain 2: "<id> VSAdd<i>", "<id> TVAdd<i>", "<id> ENAdd<i>") and a mode
// per slot ("Scale" uses the slot, "Unipolar" and "Bipolar" the twin, which
// adds to the frequency); changing between the two moves the connection to
// the twin (a twin that cannot connect leaves the connection and the mode
// as they were, and the change reports false), and the twin not in use
// stays bypassed. Its control sets the filter's frequency.
class ScriptModulationMatrix::ModulatorTargetData : public TargetDataBase
{
public:
    // The chain mode of a filter-frequency target.
    static constexpr int FilterFrequencyMode = 4;

    explicit ModulatorTargetData (ScriptModulationMatrix& m);

    float getDisplayValue() const override;
    bool init (const juce::var& targetData) override;
    bool canConnect (const juce::String& source) const override;
    bool connect (const juce::String& source, bool add) override;
    bool setIntensity (const juce::String& source, float value) override;
    juce::var getIntensitySliderData (const juce::String& source) const override;
    juce::var getValueModeData (const juce::String& source) const override;
    bool setValueMode (const juce::String& source, int mode) override;
    void clearConnections() override;
    bool isSourceSelectable (int sourceIndex, bool connected) const override;
    bool isConnected (const juce::String& source) const override;
    bool updateConnection (const juce::var& record) override;
    juce::var getConnectionList() const override;
    void setControlValue (double value) override;

    int getChainMode() const noexcept { return chainMode; }
    bool isFilterTarget() const noexcept { return chainMode == FilterFrequencyMode; }
    Processor* getSlot (int kind, int slotIndex) const;

    // Filter-frequency targets: a slot's twin in the bipolar frequency chain
    // and the slot's mode (Scale, Unipolar or Bipolar; Scale for others).
    Processor* getAddSlot (int kind, int slotIndex) const;
    int getSlotMode (int kind, int slotIndex) const;

    // The kind of a source (0 voice-start, 1 time-variant, 2 envelope), -1
    // for an id that names no source.
    int getSourceKind (const juce::String& source) const;

private:
    // The slot connected to the source, or null.
    Processor* findConnectedSlot (const juce::String& source) const;
    bool isConnectedTo (Processor* slot, const juce::String& source) const;
    static bool isFree (Processor* slot);

    // The slots in use: the scale slot, or a filter's twin when the slot's
    // mode adds.
    bool usesAddSlot (int kind, int slotIndex) const;
    Processor* getSlotInUse (int kind, int slotIndex) const;
    int getNumSlots (int kind) const;
    int findConnectedIndex (int kind, const juce::String& source) const;
    bool hasFreeSlot (int kind) const;
    bool isAddSlot (Processor* slot) const;

    // A slot's intensity as the script sets it, and its mode name.
    double readIntensityOf (Processor* slot) const;
    static juce::String getModeNameOf (Processor* slot);

    bool setFilterValueMode (const juce::String& source, int mode);

    juce::WeakReference<Processor> uiModulator;
    int chainMode = 5;
    juce::Array<juce::WeakReference<Processor>> scaleSlots[3];
    juce::Array<int> slotModes[3];
    juce::Array<juce::WeakReference<Processor>> addSlots[3];
};

//==============================================================================
struct ScriptModulationMatrix::MatrixUndoAction : public juce::UndoableAction
{
    enum Kind
    {
        ClearAll = 0,
        AddConnection,
        RemoveConnection,
        SetIntensity,
        SetValueMode,
        ConnectionList
    };

    MatrixUndoAction (ScriptModulationMatrix& m, Kind k, const juce::var& oldV, const juce::var& newV,
                      const juce::String& source, const juce::String& target);

    bool perform() override;
    bool undo() override;

    juce::WeakReference<ScriptModulationMatrix> matrix;
    const Kind kind;
    const juce::var oldValue, newValue;
    const juce::String sourceId, targetId;
};

} // namespace ScriptingObjects
} // namespace vantor
