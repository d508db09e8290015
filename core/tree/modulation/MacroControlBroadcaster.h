#pragma once

// MacroControlBroadcaster: the eight macro slots of the root chain. Each slot
// (MacroControlData) has a name ("Macro 1" ... "Macro 8" by default), a value
// 0 ... 127, an optional MIDI controller (-1: none) and a list of controlled
// parameters (MacroControlledParameterData): module attributes, or custom
// automation slots of the user-preset handler, that follow the slot's value
// through their own part of the parameter range, optionally inverted.
//
// Driving (setValue): the value is limited to 0 ... 127 (no number changes
// nothing) and stored; every entry whose module still exists gets the
// mapped value: a custom-automation entry calls the custom automation slot
// at its index synchronously (an index outside the list is skipped), an
// attribute entry sets the attribute without notification, or, read-only,
// with a synchronous one (an asynchronous one on an audio thread).
//
// Value tree "macro_controls" (saveMacrosToValueTree): one "macro" child per
// slot in slot order with "name", "value" and "midi_cc", and one
// "controlled_parameter" child per controlled parameter whose module still
// exists, with "id", "parameter", "parameter_name", "min", "max", "low",
// "high", "skew", "step", "inverted", "readonly" and "converter" (the value
// converter's stored text, kept as it is).
//
// Restoring a slot: value 0, then the name ("name"; absent: the default
// name; kept while the controller offers the macros in the front end), the
// stored value is applied to the parameters the slot still holds, the MIDI
// controller, then a new parameter list from the children replaces the old
// one. A controlled parameter finds its module by id below the root chain
// and, when the stored index no longer names the stored attribute, is
// repaired by name: the custom automation slot of that name (while the
// handler has custom automation slots), else the first attribute of that
// name, else the index stays. Stored numbers that are no finite numbers read
// as missing (a value outside 0 ... 127 is clamped, a skew that is not
// positive is 1, a negative step 0), so that no attribute is ever set to NaN
// or an infinity. loadMacrosFromValueTree (presets, the host state) announces
// every old connection as removed, restores the slots, announces the new
// ones as added and applies every slot's value again.
//
// Connection listeners (MacroConnectionListener, held by weak reference)
// hear of every entry a slot gains or loses, by the notification kind the
// change names: dontSendNotification nothing; sendNotificationAsync (and
// its high-priority form) posted to the message thread and dropped when the
// broadcaster or the module is gone by then; any other kind at once under
// the listener lock, in registration order, when the change is made on the
// message thread (elsewhere it is posted as an asynchronous one: the
// listeners are widgets). sendMacroConnectionChangeMessageForAll posts one
// call that tells every listener of every entry.
//
// Threads: the parameter lists are read under each slot's reader-writer
// spin lock. A writer of a slot's list takes the slot's writer lock (one at
// a time), builds the new list aside and swaps it in under the write side,
// where nothing is allocated or deleted; removed or replaced entries are
// deleted after the locks. setValue from any thread, the audio thread
// included (no allocation and no wait: it only tries the slot's read side,
// and a value that meets a writer is driven by that writer; a
// custom-automation entry calls its slot synchronously, a read-only entry
// announces asynchronously there; modules waiting for their deletion are
// left alone). Adding, removing and clearing entries from any thread but an
// audio thread: the message thread (learning, the assignment), the thread
// that runs a script (the script macro handler rebuilds the connections
// there) and the loading thread while a preset loads; a change made off the
// message thread is announced there by a posted call. An entry's range and
// inversion setters write without a lock: they are for an entry not yet in a
// list (addEntry), since the audio thread reads listed entries; a listed
// entry is edited through its slot (setEntryRange, setEntryInverted). Export and restore on the thread
// that saves or loads a state; removeAllParametersWithProcessor also on the
// thread that deletes the module. Slot names are read and written under a
// small lock, not on an audio thread. Connection listeners are added and
// removed from any thread but an audio thread, and told on the message
// thread.

#include "core/tree/Processor.h"
#include "frontend/controller/ControlledObject.h"
#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <functional>
#include <memory>

namespace vantor
{

class ModulatorSynthChain;

class MacroControlBroadcaster
{
public:
    static constexpr int numMacroControls = 8;

    //==========================================================================
    class MacroConnectionListener
    {
    public:
        virtual ~MacroConnectionListener() = default;

        // A slot gained (or lost) the entry of that module attribute. The
        // module pointer is only compared: it may be gone by the time a
        // posted change arrives.
        virtual void macroConnectionChanged (int macroIndex, Processor* module, int parameterIndex, bool wasAdded) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (MacroConnectionListener)
    };

    //==========================================================================
    class MacroControlledParameterData : public RestorableObject,
                                         public ControlledObject
    {
    public:
        // An empty entry (restored from a tree afterwards).
        explicit MacroControlledParameterData (MainController* mc);

        // An entry for one attribute of a module (or, with customAutomation,
        // the custom automation slot at parameterIndex); both ranges are the
        // given range.
        MacroControlledParameterData (Processor* module, int parameterIndex, const juce::String& parameterName,
                                      const juce::NormalisableRange<double>& range, bool readOnly,
                                      const juce::String& converterText = {}, bool customAutomation = false);

        juce::ValueTree exportAsValueTree() const override;
        void restoreFromValueTree (const juce::ValueTree& v) override;

        // The attribute value for a normalised macro value (inversion and
        // the macro range applied; NaN counts as 0, the result stays a
        // finite float).
        float getParameterValue (double normalisedMacroValue) const noexcept;

        // Sets the attribute, or calls the custom automation slot (nothing
        // when the module is gone or waits for its deletion, or the slot
        // index is outside the handler's list).
        void setParameterValue (double normalisedMacroValue);

        const juce::String& getModuleId() const noexcept { return id; }
        int getParameterIndex() const noexcept { return parameter; }
        const juce::String& getParameterName() const noexcept { return parameterName; }
        Processor* getProcessor() const noexcept { return processor.get(); }
        juce::WeakReference<Processor> getProcessorReference() const noexcept { return processor; }
        juce::NormalisableRange<double> getParameterRange() const noexcept { return parameterRange; }
        juce::NormalisableRange<double> getMacroRange() const noexcept { return macroRange; }
        void setMacroRangeStart (double v) noexcept { macroRange.start = v; }
        void setMacroRangeEnd (double v) noexcept { macroRange.end = v; }
        bool isInverted() const noexcept { return inverted; }
        void setInverted (bool shouldBeInverted) noexcept { inverted = shouldBeInverted; }
        bool isReadOnly() const noexcept { return readOnly; }
        bool isCustomAutomation() const noexcept { return customAutomation; }
        const juce::String& getConverterText() const noexcept { return converter; }

        // A number no other entry of the process has had: what a list that
        // shows entries keeps to find one again in its slot (an entry may
        // be deleted on another thread, so no pointer to it is kept).
        juce::uint64 getSerial() const noexcept { return serial; }

    private:
        static juce::uint64 nextSerial() noexcept;

        const juce::uint64 serial = nextSerial();
        juce::String id;
        int parameter = -1;
        juce::String parameterName;
        juce::String converter;
        juce::WeakReference<Processor> processor;
        juce::NormalisableRange<double> parameterRange { 0.0, 1.0 };
        juce::NormalisableRange<double> macroRange { 0.0, 1.0 };
        bool inverted = false;
        bool readOnly = true;
        bool customAutomation = false;

        JUCE_DECLARE_NON_COPYABLE (MacroControlledParameterData)
    };

    //==========================================================================
    class MacroControlData : public RestorableObject,
                             public ControlledObject
    {
    public:
        MacroControlData (int index, MacroControlBroadcaster& broadcaster, MainController* mc);
        ~MacroControlData() override;

        juce::ValueTree exportAsValueTree() const override;
        void restoreFromValueTree (const juce::ValueTree& v) override;

        int getMacroIndex() const noexcept { return macroIndex; }
        juce::String getMacroName() const;
        void setMacroName (const juce::String& newName);

        float getCurrentValue() const noexcept { return currentValue.load(); }

        // Stores the value limited to 0 ... 127 and drives every entry (see
        // the header comment); a value that is no finite number changes
        // nothing. Any thread; it never waits: while a writer is swapping the
        // slot's list in, the value is left pending and the writer drives it
        // once the new list is in place.
        void setValue (float newValue);

        int getMidiController() const noexcept { return midiController.load(); }
        void setMidiController (int controllerNumber) noexcept { midiController.store (controllerNumber); }

        int getNumParameters() const;

        // Null outside the list. The entry stays valid while the list is not
        // replaced.
        MacroControlledParameterData* getParameter (int index) const;

        // The first entry of that module with that attribute index, or null.
        MacroControlledParameterData* getParameterWithProcessorAndIndex (const Processor* module, int parameterIndex) const;

        // Whether an entry of that module has that index.
        bool hasParameter (const Processor* module, int parameterIndex) const;

        // Whether any entry passes the test (called under the read side).
        bool containsEntry (const std::function<bool (const MacroControlledParameterData&)>& test) const;

        // Calls the function with the listed entry of that serial under the
        // read side; false, calling nothing, when the slot does not hold it.
        // Not an audio thread.
        bool visitEntry (juce::uint64 serial, const std::function<void (const MacroControlledParameterData&)>& visit) const;

        // The ends of the macro range, or the inversion, of the listed entry
        // of that serial, written under the writer lock and the write side
        // (which setValue reads under), so a value driven meanwhile sees the
        // old or the new setting whole; a value that met the edit is driven
        // afterwards. False when the slot does not hold the entry. Any
        // thread but an audio thread.
        bool setEntryRange (juce::uint64 serial, double start, double end);
        bool setEntryInverted (juce::uint64 serial, bool shouldBeInverted);

        // Appends an entry for a module attribute, or for the custom
        // automation slot at parameterIndex (with the stored form of the
        // value-to-text converter), and tells the connection listeners by
        // the kind n. While the controller's macro exclusive mode is on, the
        // slot first drops every entry but its first (announced
        // asynchronously).
        void addParameter (Processor* module, int parameterIndex, const juce::String& parameterName,
                           const juce::NormalisableRange<double>& range, bool readOnly,
                           const juce::String& converterText = {}, bool customAutomation = false,
                           dispatch::DispatchType n = dispatch::sendNotification);

        // Appends an entry the caller built whole (its macro range and
        // inversion set before it is in the list, where an audio thread reads
        // it without a lock), as addParameter does with its own.
        void addEntry (std::unique_ptr<MacroControlledParameterData> entry,
                       dispatch::DispatchType n = dispatch::sendNotification);

        // Removes the first entry that matches: a custom-automation entry
        // whose index is that of the handler's custom automation slot with
        // that id, or an attribute entry of that exact name (and module,
        // unless it is null). Whether one was removed.
        bool removeParameter (const juce::String& parameterName, const Processor* module,
                              dispatch::DispatchType n = dispatch::sendNotification);

        // Removes the entry at that position (nothing outside the list).
        bool removeParameterAt (int position, dispatch::DispatchType n = dispatch::sendNotification);

        // Removes the entries at those positions; the others close up in
        // order. For each removed entry whose module still exists, the
        // module's "other" slot 1 is told asynchronously and the listeners
        // hear of the removal by the kind n. Entries taken by getParameter
        // before are deleted with it.
        void removeParametersByIndex (const juce::Array<int>& positions, dispatch::DispatchType n);

        // Removes every entry of the module, announced asynchronously. A
        // module that is being deleted (moduleIsGoing) hears nothing itself.
        void removeAllParametersWithProcessor (const Processor* module, bool moduleIsGoing = false);

    private:
        // The assignment takes out exactly the attribute entry it moves.
        friend class MacroControlBroadcaster;

        // Takes out the entries the test names (position, entry) and tells
        // of them (see removeParametersByIndex; the modules themselves only
        // with tellModules).
        void removeEntries (const std::function<bool (int, const MacroControlledParameterData&)>& shouldGo,
                            dispatch::DispatchType n, bool tellModules);

        // Exchanges the list with `other` under the write side (nothing is
        // allocated or deleted there). The caller holds writerLock.
        void swapInParameters (juce::OwnedArray<MacroControlledParameterData>& other) noexcept;

        // Drives the current value when a setValue found the list being
        // swapped in. Called by a writer after it has left the writer lock.
        void driveValueLeftPending();

        MacroControlBroadcaster& broadcaster;
        const int macroIndex;
        mutable SpinReadWriteLock parameterLock;
        juce::CriticalSection writerLock; // writers of the list, one at a time

        juce::String macroName;
        mutable juce::CriticalSection nameLock;
        std::atomic<float> currentValue { 0.0f };
        std::atomic<bool> valuePending { false }; // a setValue met a writer
        std::atomic<int> midiController { -1 };
        juce::OwnedArray<MacroControlledParameterData> controlledParameters;

        JUCE_DECLARE_NON_COPYABLE (MacroControlData)
    };

    //==========================================================================
    MacroControlBroadcaster (ModulatorSynthChain* owner, MainController* mc);
    virtual ~MacroControlBroadcaster();

    // Null outside 0 ... 7.
    MacroControlData* getMacroControlData (int index) const noexcept;

    int getNumMacroControls() const noexcept { return macroControls.size(); }

    // The first slot with an attribute entry (custom-automation entries
    // are ignored) of that module with that index, or -1.
    int getMacroIndexForControl (const Processor* module, int parameterIndex) const;

    // The first slot with a custom-automation entry (of a module that still
    // exists) whose custom automation slot has that id, or -1. Not an audio
    // thread.
    int getMacroControlIndexForCustomAutomation (const juce::String& automationId) const;

    // Any thread but an audio thread.
    void addMacroConnectionListener (MacroConnectionListener* l);
    void removeMacroConnectionListener (MacroConnectionListener* l);

    // Macro learning and assignment: finds the module by id below the root
    // chain, takes the entry of that attribute of that module out of every
    // slot that holds it (custom-automation entries stay) and adds it to slot macroIndex (read-only, with the
    // converter's stored form, announced at once); the "other" slot 1 of the
    // module and of the root chain announce it asynchronously. Nothing for
    // an unknown id or a slot outside 0 ... 7. Message thread.
    void addControlledParameter (int macroIndex, const juce::String& moduleId, int parameterIndex,
                                 const juce::String& parameterName, const juce::String& converterText,
                                 const juce::NormalisableRange<double>& range);

    // Tells the connection listeners by the kind n (see the header comment).
    void sendMacroConnectionChangeMessage (int macroIndex, Processor* module, int parameterIndex, bool wasAdded,
                                           dispatch::DispatchType n = dispatch::sendNotification);

    // Posts one call that tells every listener of every entry of every slot
    // (with wasAdded); nothing when no slot has entries. Entries whose
    // module is gone by then are skipped.
    void sendMacroConnectionChangeMessageForAll (bool wasAdded);

    // Adds a "macro_controls" child (see the header comment) to the tree.
    void saveMacrosToValueTree (juce::ValueTree& v) const;

    // Restores slot i from child i of a "macro_controls" child of the tree
    // (at most eight; the other slots stay as they are), announcing the old
    // connections as removed and the new ones as added, then applies every
    // slot's value again and tells the root chain's "other" slot 1. With
    // applyStoredValues the stored values are applied once more
    // (loadMacroValuesFromValueTree). Nothing without that child.
    void loadMacrosFromValueTree (const juce::ValueTree& v, bool applyStoredValues = false);

    // Sets slot i to the "value" of child i of a "macro_controls" child of
    // the tree (limited to 0 ... 127, no number: 0; at most eight) and tells
    // the root chain's "other" slot 1 asynchronously.
    void loadMacroValuesFromValueTree (const juce::ValueTree& v);

    // Gives slot i the state of a fresh slot (the default name unless the
    // controller offers the macros in the front end, value 0, no
    // controller, no entries; the removed entries are announced
    // asynchronously) and tells the root chain's "other" slot 1.
    void clearData (int macroIndex);
    void clearAllMacroControls();

    ModulatorSynthChain* getOwnerChain() const noexcept { return owner; }

private:
    ModulatorSynthChain* const owner;
    struct ConnectionChange
    {
        int macroIndex;
        juce::WeakReference<Processor> module;
        int parameterIndex;
        bool wasAdded;
    };

    // The entries of one slot (or of all, slot -1) as changes.
    juce::Array<ConnectionChange> collectConnectionChanges (int slotIndex, bool wasAdded) const;

    // Posts one call that tells every listener of every change.
    void postConnectionChanges (juce::Array<ConnectionChange> changes);

    void callConnectionListeners (int macroIndex, Processor* module, int parameterIndex, bool wasAdded);

    juce::OwnedArray<MacroControlData> macroControls;
    juce::CriticalSection listenerLock;
    juce::Array<juce::WeakReference<MacroConnectionListener>> connectionListeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MacroControlBroadcaster)
    JUCE_DECLARE_NON_COPYABLE (MacroControlBroadcaster)
};

} // namespace vantor
