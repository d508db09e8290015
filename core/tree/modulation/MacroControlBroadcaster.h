#pragma once

// MacroControlBroadcaster: the eight macro slots of the root chain. Each slot
// (MacroControlData) has a name ("Macro 1" ... "Macro 8" by default), a value
// 0 ... 127, an optional MIDI controller (-1: none) and a list of controlled
// parameters (MacroControlledParameterData): module attributes that follow
// the slot's value through their own part of the parameter range, optionally
// inverted. Setting a slot's value sets every controlled attribute whose
// module still exists.
//
// Value tree "macro_controls" (saveMacrosToValueTree): one "macro" child per
// slot in slot order with "name", "value" and "midi_cc", and one
// "controlled_parameter" child per controlled parameter whose module still
// exists, with "id", "parameter", "parameter_name", "min", "max", "low",
// "high", "skew", "step", "inverted", "readonly" and "converter" (the value
// converter's stored text, kept as it is).
//
// Restoring a slot: value 0, then the name ("name"; absent: the default
// name), the stored value is applied to the parameters the slot still holds,
// the MIDI controller, then a new parameter list from the children replaces
// the old one. A controlled parameter finds its module by id below the root
// chain and, when the stored index no longer names the stored attribute,
// takes the first attribute with that name. Stored numbers that are no
// finite numbers read as missing (a value outside 0 ... 127 is clamped, a
// skew that is not positive is 1, a negative step 0), so that no attribute
// is ever set to NaN or an infinity.
//
// Entries that name a custom automation slot are kept and stored; they drive
// nothing while the controller has no custom automation slots.
//
// Connection listeners (MacroConnectionListener, held by weak reference)
// hear of every entry a slot gains through addParameter or
// addControlledParameter and loses through removeParameter, on the message
// thread: at once when the change is made there, else posted (and skipped
// when the broadcaster is gone by then).
//
// Threads: the parameter lists are read under each slot's reader-writer
// spin lock and changed under its write side, which writers take in turn and
// hold for no allocation or deletion; setValue from any thread (attributes
// are set without notification, or synchronously for read-only entries;
// modules waiting for their deletion are left alone); export and restore on
// the thread that saves or loads a state; removeParametersOf on the thread
// that deletes the module.

#include "core/tree/Processor.h"
#include "frontend/controller/ControlledObject.h"
#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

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

        // An entry for one attribute of a module; both ranges are the given
        // range.
        MacroControlledParameterData (Processor* module, int parameterIndex, const juce::String& parameterName,
                                      const juce::NormalisableRange<double>& range, bool readOnly,
                                      const juce::String& converterText = {});

        juce::ValueTree exportAsValueTree() const override;
        void restoreFromValueTree (const juce::ValueTree& v) override;

        // The attribute value for a normalised macro value (inversion and
        // the macro range applied; NaN counts as 0, the result stays a
        // finite float).
        float getParameterValue (double normalisedMacroValue) const noexcept;

        // Sets the attribute (nothing when the module is gone or waits for
        // its deletion, or the entry names a custom automation slot).
        void setParameterValue (double normalisedMacroValue);

        const juce::String& getModuleId() const noexcept { return id; }
        int getParameterIndex() const noexcept { return parameter; }
        const juce::String& getParameterName() const noexcept { return parameterName; }
        Processor* getProcessor() const noexcept { return processor.get(); }
        juce::NormalisableRange<double> getParameterRange() const noexcept { return parameterRange; }
        juce::NormalisableRange<double> getMacroRange() const noexcept { return macroRange; }
        void setMacroRangeStart (double v) noexcept { macroRange.start = v; }
        void setMacroRangeEnd (double v) noexcept { macroRange.end = v; }
        bool isInverted() const noexcept { return inverted; }
        void setInverted (bool shouldBeInverted) noexcept { inverted = shouldBeInverted; }
        bool isReadOnly() const noexcept { return readOnly; }
        bool isCustomAutomation() const noexcept { return customAutomation; }
        const juce::String& getConverterText() const noexcept { return converter; }

    private:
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

        // Stores the value (0 ... 127) and sets every controlled attribute;
        // a value that is no finite number changes nothing.
        void setValue (float newValue);

        int getMidiController() const noexcept { return midiController.load(); }
        void setMidiController (int controllerNumber) noexcept { midiController.store (controllerNumber); }

        int getNumParameters() const;

        // Null outside the list. The entry stays valid while the list is not
        // replaced.
        MacroControlledParameterData* getParameter (int index) const;

        // The first entry of that module with that attribute index, or null.
        MacroControlledParameterData* getParameterWithProcessorAndIndex (const Processor* module, int parameterIndex) const;

        // Appends an entry for a module attribute (with the stored form of
        // its value-to-text converter) and tells the connection listeners.
        void addParameter (Processor* module, int parameterIndex, const juce::String& parameterName,
                           const juce::NormalisableRange<double>& range, bool readOnly,
                           const juce::String& converterText = {});

        // Removes the first entry of the module with that parameter name and
        // tells the connection listeners. Whether one was removed.
        bool removeParameter (const juce::String& parameterName, const Processor* module);

        // Removes every entry that controls an attribute of the module (a
        // module that is being deleted). Entries taken by getParameter
        // before are deleted with it.
        void removeParametersOf (const Processor* module);

    private:
        // Exchanges the list with `other` under the write side (nothing is
        // allocated or deleted there). The caller holds writerLock.
        void swapInParameters (juce::OwnedArray<MacroControlledParameterData>& other) noexcept;

        MacroControlBroadcaster& broadcaster;
        const int macroIndex;
        mutable SpinReadWriteLock parameterLock;
        juce::CriticalSection writerLock; // writers of the list, one at a time

        juce::String macroName;
        mutable juce::CriticalSection nameLock;
        std::atomic<float> currentValue { 0.0f };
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

    // The slot that controls that attribute of that module, or -1.
    int getMacroIndexForControl (const Processor* module, int parameterIndex) const;

    // Message thread.
    void addMacroConnectionListener (MacroConnectionListener* l);
    void removeMacroConnectionListener (MacroConnectionListener* l);

    // Macro learning: finds the module by id below the root chain, takes
    // that attribute out of every slot that holds it and adds it to slot
    // macroIndex (not read-only, with the converter's stored form); the
    // "other" slot 1 of the module and of the root chain announce it
    // asynchronously. Nothing for an unknown id or a slot outside 0 ... 7.
    void addControlledParameter (int macroIndex, const juce::String& moduleId, int parameterIndex,
                                 const juce::String& parameterName, const juce::String& converterText,
                                 const juce::NormalisableRange<double>& range);

    // Tells the connection listeners (see the header comment).
    void sendMacroConnectionChangeMessage (int macroIndex, Processor* module, int parameterIndex, bool wasAdded);

    // Adds a "macro_controls" child (see the header comment) to the tree.
    void saveMacrosToValueTree (juce::ValueTree& v) const;

    // Restores slot i from child i of a "macro_controls" child of the tree
    // (at most eight); nothing without that child.
    void loadMacrosFromValueTree (const juce::ValueTree& v);

    ModulatorSynthChain* getOwnerChain() const noexcept { return owner; }

private:
    ModulatorSynthChain* const owner;
    juce::OwnedArray<MacroControlData> macroControls;
    juce::Array<juce::WeakReference<MacroConnectionListener>> connectionListeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MacroControlBroadcaster)
    JUCE_DECLARE_NON_COPYABLE (MacroControlBroadcaster)
};

} // namespace vantor
