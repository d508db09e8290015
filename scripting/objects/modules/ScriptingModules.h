#pragma once

// Module references: script objects through which a script addresses one
// module of the instrument tree. A reference never owns its module: it holds
// it by weak reference, so a module that the engine deleted (a preset load,
// a slot swap) leaves a reference that is still a valid script value but
// does nothing. A reference made without a module behaves alike from the
// start.
//
// ScriptingModuleReference: the frame all reference classes share. It keeps
// the module, answers the two existence questions from the weak reference,
// sets the instance name (the module's id at construction, else the class's
// invalid name) and registers the attribute constants (one integer per
// attribute, named by its identifier, valued by its index; "ScriptParameters"
// first where the class asks for it). It implements the shared methods;
// each class registers its own method table in its own order through the
// wrappers below. Every method first checks that the module lives; when it
// is gone the method does nothing and answers its neutral result (undefined,
// 0, 0.0, false, "" or -1) without any report.
// - setAttribute stores the value as a float (a value that is no finite
//   number arrives as 0) and announces it on the attribute's dispatch slot
//   (index / 32 picks the sender, index % 32 the slot; nothing for a sender
//   the module does not have): Modulator asynchronously, AudioSampleProcessor
//   with the plain type, which the dispatch delivers at once.
// - setBypassed asks for the default notification.
// - exportState / restoreState: the module's whole state as the state text of
//   Processor::exportStateAsBase64. A text that holds no module tree (empty,
//   damaged, cut off, claiming too much), or the tree of another module
//   type, changes nothing. The restore holds a
//   ticket of the thread guard, so audio stays suspended while a chain
//   replaces its children, after waiting (at most 1000 ms, added to the
//   running script's time limit) for the voices to be killed. On an audio
//   thread, where no ticket may be taken, it changes nothing.
// - exportScriptControls / restoreScriptControls: the content-only state of
//   a script processor; "" and nothing for any other module, and on an
//   audio thread (encoding and decoding allocate).
// - getModulatorChain (i): a Modulator reference to child i when that is a
//   modulator (a chain's modulators are its children), else one without
//   module ("Invalid Modulator").
// - addModulator (chain index, type, id), addGlobalModulator and
//   addStaticGlobalModulator (chain index, Modulator reference, id): the
//   child at the chain index must be a modulator chain (else undefined and
//   nothing added); the module tree editor (ScriptModuleTreeEditor, one per
//   reference) inserts the modulator, or answers the chain's module with
//   that id, and throws its errors as script errors. A global modulator
//   argument that is no Modulator reference gives undefined.
//
// ScriptingModulator ("Modulator", 25 methods and the subscript): intensity
// in the units of the mode (gain 0 ... 1, pitch -12 ... 12 semitones, stored
// as a fraction of 12, other modes -1 ... 1), the bipolar flag (written with
// no ramp), the displayed output value, the type, asTableProcessor, the
// global-modulator connection. mod["Id"] = v assigns the attribute of that
// identifier as setAttribute does (an unknown key resolves to -1, which
// assigns nothing); reading a subscript always gives 1.0; a subscript of a
// reference whose module went throws "Modulator does not exist".
//
// ScriptingTableProcessor ("TableProcessor", 6 methods): point edits of the
// module's tables by index; a table index the module lacks does nothing (""
// for the export). Edits are not undoable. addTablePoint, setTablePoint,
// reset and restoreFromBase64 (the text decoded into the table's stage) in
// a MIDI callback on the audio thread take the table's real-time path
// (ui/data/Table.h: no heap call, the lock only tried, events left
// pending); an edit that the table dropped (its queue full, its stage
// taken) ends the callback with an error.
//
// ScriptingAudioSampleProcessor ("AudioSampleProcessor", 13 methods): the
// shared attribute and bypass methods and the module's audio file (slot 0):
// loading by reference, the played range (clamped to the file, end raised
// to the start). A module without an audio file gives neutral results.
//
// ScriptingEffect ("Effect", 18 methods): the shared methods, the silence
// suspension (true only for an effect that may suspend and is suspended now)
// and the last measured output peaks (display values 1 and 3).
//
// ScriptingSynth ("ChildSynth", 18 methods): a sound generator. Walks into
// the children of a chain or group (getChildSynthByIndex, in onInit only;
// never undefined, a reference without generator otherwise), hands out its
// routing matrix, reports its output peaks; the debug value is the active
// voice count ("3 voices"). Chain indexes: 1 gain, 2 pitch modulation.
// asSampler answers undefined in this build.
//
// ScriptingMidiProcessor ("MidiProcessor", 13 methods and the subscript):
// mp["Id"] = v sets the attribute of that identifier (asynchronously); a key
// that names no attribute resolves to -1 and assigns nothing; reading gives
// 1.0. The script-control methods only act on script processors ("" for
// others). asMidiPlayer gives a "MidiPlayer" object (data/ScriptedMidiPlayer.h)
// for a MIDI player module, undefined for any other.
//
// ScriptRoutingMatrix ("RoutingMatrix", 9 methods): the connections, sends,
// source channel count and meters of a RoutableProcessor's matrix; the
// constants NumInputs / NumOutputs keep the counts at construction (-1
// without matrix). The matrix takes its own lock. The channel queries take
// an array (nested arrays alike, at most 8 deep) and answer at most 4096
// elements in all; elements past that are left out.
//
// ScriptingSlotFX ("SlotFX", 7 methods): a HotswappableProcessor. setEffect
// loads an effect by type name (an unknown name empties the slot) under a
// ticket of the thread guard after the voice-kill wait and answers an
// Effect reference to what the slot then holds; clear empties the slot; swap
// exchanges two slots' effects. On an audio thread (no ticket there, and
// the thread renders the effects) setEffect, clear and swap change nothing:
// setEffect answers an Effect reference without module, swap false.
//
// Each class's type name (its object name, the kind a builder's get names)
// is one pooled identifier made on first use (getStaticObjectName).
//
// Threads: references are made on the thread that runs the script (onInit
// on the compiling or script thread) and used there. A method runs on the
// thread of the calling callback, the audio thread for the MIDI callbacks
// of a processor that is not deferred: there the attribute and bypass
// notifications go out asynchronously and restoreState refuses; the getters
// of whole-tree lists are not for that thread. The references take no
// locks of their own.

#include "core/tree/modulation/Modulation.h"
#include "scripting/objects/modules/ScriptModuleTreeEditor.h"
#include "scripting/objects/ScriptingBaseObjects.h"
#include "core/tree/HotswappableProcessor.h"
#include "core/tree/routing/RoutingMatrix.h"
#include "ui/infrastructure/dispatch/DispatchIds.h"

#include <juce_core/juce_core.h>

namespace ostrin
{
class ExternalDataHolder;
}

namespace vantor
{
class Processor;
class Modulator;
class MultiChannelAudioBuffer;
class ProcessorWithExternalData;
class Table;
class Chain;
class EffectProcessor;
class ModulatorSynth;

namespace ScriptingObjects
{

class ScriptingModuleReference : public ConstScriptingObject
{
public:
    // Which constants a class registers.
    enum class Constants
    {
        AttributesOnly,
        ScriptParametersAndAttributes
    };

    // module may be null (an invalid reference named invalidName).
    ScriptingModuleReference (ProcessorWithScriptingContent* p, Processor* module, Constants constants,
                              const juce::String& invalidName, dispatch::DispatchType attributeNotification);
    ~ScriptingModuleReference() override;

    bool objectDeleted() const override { return module.get() == nullptr; }
    bool objectExists() const override { return module.get() != nullptr; }

    // The module while it lives, else null.
    Processor* getModule() const noexcept { return module.get(); }

    //==========================================================================
    // The shared methods (see the header comment).
    juce::String getId() const;
    void setAttribute (int index, const juce::var& value);
    double getAttribute (int index) const;
    juce::String getAttributeId (int index) const;
    int getAttributeIndex (const juce::String& name) const;
    int getNumAttributes() const;
    void setBypassed (bool shouldBeBypassed);
    bool isBypassed() const;
    juce::String exportState() const;
    void restoreState (const juce::String& state);
    juce::String exportScriptControls() const;
    void restoreScriptControls (const juce::String& state);
    juce::var getModulatorChain (int chainIndex) const;

    // The notification that setAttribute and setBypassed use on the calling
    // thread: preferred, or the asynchronous type on an audio thread (the
    // synchronous types would wait there for the dispatch's queue lock).
    static dispatch::DispatchType notificationOnThisThread (Processor& m, dispatch::DispatchType preferred) noexcept;

    // The number of constant records a class registers for the module.
    static int getNumConstantsFor (Processor* module, Constants constants);

protected:
    // The module as a holder of complex data while it lives; null otherwise
    // (the misuse text "Not a valid object" is composed, not reported).
    ProcessorWithExternalData* getDataHolder() const;

    // setAttribute, getAttribute, getAttributeId, getAttributeIndex,
    // getNumAttributes, setBypassed, isBypassed, in this order.
    void addAttributeAndBypassMethods();

    // Method wrappers, for the tables of the derived classes.
    static void wrapGetId (juce::var& r, ApiClass* o);
    static void wrapSetAttribute (juce::var& r, ApiClass* o, juce::var index, juce::var value);
    static void wrapGetAttribute (juce::var& r, ApiClass* o, juce::var index);
    static void wrapGetAttributeId (juce::var& r, ApiClass* o, juce::var index);
    static void wrapGetAttributeIndex (juce::var& r, ApiClass* o, juce::var name);
    static void wrapGetNumAttributes (juce::var& r, ApiClass* o);
    static void wrapSetBypassed (juce::var& r, ApiClass* o, juce::var bypassed);
    static void wrapIsBypassed (juce::var& r, ApiClass* o);
    static void wrapExportState (juce::var& r, ApiClass* o);
    static void wrapRestoreState (juce::var& r, ApiClass* o, juce::var state);
    static void wrapExportScriptControls (juce::var& r, ApiClass* o);
    static void wrapRestoreScriptControls (juce::var& r, ApiClass* o, juce::var state);
    static void wrapGetModulatorChain (juce::var& r, ApiClass* o, juce::var chainIndex);
    static void wrapAddModulator (juce::var& r, ApiClass* o, juce::var chainIndex, juce::var type, juce::var id);
    static void wrapAddGlobalModulator (juce::var& r, ApiClass* o, juce::var chainIndex, juce::var source, juce::var id);
    static void wrapAddStaticGlobalModulator (juce::var& r, ApiClass* o, juce::var chainIndex, juce::var source, juce::var id);
    static void wrapGetCurrentLevel (juce::var& r, ApiClass* o, juce::var leftChannel);

    // The shared module-adding methods (see the header comment).
    juce::var addModulator (int chainIndex, const juce::String& type, const juce::String& id);
    juce::var addGlobalModulator (int chainIndex, const juce::var& source, const juce::String& id, bool isStatic);

    // The last output peak of the left (display value 1) or right channel
    // (display value 3); 0.0 when invalid.
    double getCurrentLevel (bool leftChannel) const;

private:
    // The modulator chain at the child index, or null.
    Chain* findModulatorChain (int chainIndex) const;

    juce::WeakReference<Processor> module;
    ScriptModuleTreeEditor treeEditor;
    const dispatch::DispatchType attributeNotification;

    JUCE_DECLARE_NON_COPYABLE (ScriptingModuleReference)
};

//==============================================================================
class ScriptingModulator : public ScriptingModuleReference,
                           public AssignableObject
{
public:
    ScriptingModulator (ProcessorWithScriptingContent* p, Modulator* m);
    ~ScriptingModulator() override;

    juce::Identifier getObjectName() const override { return getStaticObjectName(); }
    static juce::Identifier getStaticObjectName()
    {
        static const juce::Identifier name ("Modulator");
        return name;
    }

    // The module's current id, "Invalid" once it went.
    juce::String getDisplayName() const override;

    // The displayed output value with two decimals; "0.0" when invalid.
    juce::String getValueText() const override;

    void assign (int index, juce::var newValue) override;
    juce::var getValueAt (int index) const override;
    int getIndexFor (const juce::var& subscript) const override;

    juce::String getType() const;
    void setIntensity (const juce::var& newIntensity);
    double getIntensity() const;
    void setIsBipolar (bool shouldBeBipolar);
    bool isBipolar() const;
    double getCurrentLevel() const;
    juce::var asTableProcessor() const;
    bool connectToGlobalModulator (const juce::String& containerId, const juce::String& modulatorId);
    juce::String getGlobalModulatorId() const;

    // The intensity a script gives in the units of the modulation's mode,
    // limited and stored (gain 0 ... 1; pitch -12 ... 12 semitones stored
    // divided by 12; other modes -1 ... 1; not finite: 0).
    static void setIntensityInModeUnits (Modulation& m, float value);

    // The stored intensity in those units (pitch: x 12).
    static double getIntensityInModeUnits (const Modulation& m);

private:
    Modulation* modulation = nullptr;
};

//==============================================================================
class ScriptingTableProcessor : public ScriptingModuleReference
{
public:
    // holder may be null (an invalid reference); it is kept as the module.
    ScriptingTableProcessor (ProcessorWithScriptingContent* p, ostrin::ExternalDataHolder* holder);
    ~ScriptingTableProcessor() override;

    juce::Identifier getObjectName() const override { return getStaticObjectName(); }
    static juce::Identifier getStaticObjectName()
    {
        static const juce::Identifier name ("TableProcessor");
        return name;
    }

    void addTablePoint (int tableIndex, float x, float y);
    void setTablePoint (int tableIndex, int pointIndex, float x, float y, float curve);
    void reset (int tableIndex);
    juce::String exportAsBase64 (int tableIndex) const;
    void restoreFromBase64 (int tableIndex, const juce::String& state);
    juce::var getTable (int tableIndex) const;

private:
    // The module's table at the index, or null.
    Table* findTable (int tableIndex) const;

    // The point edits of a MIDI callback on the audio thread take the
    // table's real-time path (Table.h).
    bool editsFromAudioThread() const noexcept;
};

//==============================================================================
class ScriptingAudioSampleProcessor : public ScriptingModuleReference
{
public:
    // module may be null (an invalid reference).
    ScriptingAudioSampleProcessor (ProcessorWithScriptingContent* p, Processor* module);
    ~ScriptingAudioSampleProcessor() override;

    juce::Identifier getObjectName() const override { return getStaticObjectName(); }
    static juce::Identifier getStaticObjectName()
    {
        static const juce::Identifier name ("AudioSampleProcessor");
        return name;
    }

    void setFile (const juce::String& reference);
    juce::String getFilename() const;
    void setSampleRange (int start, int end);
    int getSampleStart() const;
    int getSampleLength() const;
    juce::var getAudioFile (int slotIndex) const;

private:
    // The module's audio file in slot 0, or null.
    MultiChannelAudioBuffer* findAudioFile() const;
};

//==============================================================================
class ScriptingEffect : public ScriptingModuleReference
{
public:
    // effect may be null (an invalid reference, "Invalid Effect").
    ScriptingEffect (ProcessorWithScriptingContent* p, EffectProcessor* effect);
    ~ScriptingEffect() override;

    juce::Identifier getObjectName() const override { return getStaticObjectName(); }
    static juce::Identifier getStaticObjectName()
    {
        static const juce::Identifier name ("Effect");
        return name;
    }

    juce::String getValueText() const override { return {}; }

    bool isSuspended() const;
};

//==============================================================================
class ScriptingSynth : public ScriptingModuleReference
{
public:
    // synth may be null (an invalid reference, "Invalid Effect").
    ScriptingSynth (ProcessorWithScriptingContent* p, ModulatorSynth* synth);
    ~ScriptingSynth() override;

    juce::Identifier getObjectName() const override { return getStaticObjectName(); }
    static juce::Identifier getStaticObjectName()
    {
        static const juce::Identifier name ("ChildSynth");
        return name;
    }

    // "<active voices> voices"; "0 voices" once the generator went.
    juce::String getValueText() const override;

    juce::var getChildSynthByIndex (int index) const;
    juce::var getRoutingMatrix() const;

    // The child generator at index of a chain or group, or null (not a
    // chain, index out of range, a child of another kind).
    static ModulatorSynth* getChildSynthOf (Processor* chainOwner, int index);
};

//==============================================================================
class ScriptingMidiProcessor : public ScriptingModuleReference,
                               public AssignableObject
{
public:
    // module may be null (an invalid reference, "Invalid MidiProcessor").
    ScriptingMidiProcessor (ProcessorWithScriptingContent* p, Processor* module);
    ~ScriptingMidiProcessor() override;

    juce::Identifier getObjectName() const override { return getStaticObjectName(); }
    static juce::Identifier getStaticObjectName()
    {
        static const juce::Identifier name ("MidiProcessor");
        return name;
    }

    juce::String getDisplayName() const override;
    juce::String getValueText() const override { return {}; }

    void assign (int index, juce::var newValue) override;
    juce::var getValueAt (int index) const override;
    int getIndexFor (const juce::var& subscript) const override;

    juce::String exportControls() const;
    void restoreControls (const juce::String& state);
};

//==============================================================================
class ScriptRoutingMatrix : public ConstScriptingObject
{
public:
    // module may be null or have no matrix (constants -1).
    ScriptRoutingMatrix (ProcessorWithScriptingContent* p, Processor* module);
    ~ScriptRoutingMatrix() override;

    juce::Identifier getObjectName() const override { return getStaticObjectName(); }
    static juce::Identifier getStaticObjectName()
    {
        static const juce::Identifier name ("RoutingMatrix");
        return name;
    }

    bool objectDeleted() const override { return module.get() == nullptr; }
    bool objectExists() const override { return module.get() != nullptr; }
    juce::String getDisplayName() const override;
    juce::String getValueText() const override { return {}; }

    bool addConnection (int source, int destination);
    bool removeConnection (int source, int destination);
    bool addSendConnection (int source, int destination);
    bool removeSendConnection (int source, int destination);
    void clear();
    void setNumChannels (int numSourceChannels);
    double getSourceGainValue (int channel) const;
    juce::var getDestinationChannelForSource (const juce::var& source) const;
    juce::var getSourceChannelsForDestination (const juce::var& destination) const;

private:
    // The matrix of the module while it lives and is routable, else null.
    RoutableProcessor::MatrixData* getMatrixData() const;
    static int destinationOf (const RoutableProcessor::MatrixData& m, int source) noexcept;

    juce::WeakReference<Processor> module;
};

//==============================================================================
class ScriptingSlotFX : public ConstScriptingObject
{
public:
    // module may be null (an invalid reference, "Invalid Effect").
    ScriptingSlotFX (ProcessorWithScriptingContent* p, Processor* module);
    ~ScriptingSlotFX() override;

    juce::Identifier getObjectName() const override { return getStaticObjectName(); }
    static juce::Identifier getStaticObjectName()
    {
        static const juce::Identifier name ("SlotFX");
        return name;
    }

    bool objectDeleted() const override { return module.get() == nullptr; }
    bool objectExists() const override { return module.get() != nullptr; }
    juce::String getDisplayName() const override;
    juce::String getValueText() const override { return {}; }

    juce::var setEffect (const juce::var& effectName);
    juce::var getCurrentEffect() const;
    juce::String getCurrentEffectId() const;
    void clear();
    bool swap (const juce::var& otherSlot);
    juce::var getModuleList() const;
    juce::var getParameterProperties() const;

    // The slot while its module lives, else null.
    HotswappableProcessor* getSlot() const;

private:
    juce::var makeEffectReference (Processor* effect) const;

    juce::WeakReference<Processor> module;
};

} // namespace ScriptingObjects
} // namespace vantor
