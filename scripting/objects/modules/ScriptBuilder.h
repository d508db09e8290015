#pragma once

// ScriptBuilder: the script object "Builder" (Synth.createBuilder(), a new
// one per call). A script builds and edits the module tree with it: it
// creates modules by type id under a parent and in one of the parent's
// chains, refers to every module it made or found by a build index, sets
// many attributes at once, connects a script module to an external script
// file, empties a chain or the whole tree and hands out module references.
//
// Build indexes: entry 0 is the root chain; create and getExisting append
// entries and nothing ever removes one. An entry may be empty (nothing was
// found) or dead (its module went since); every method treats both, and an
// index outside the list, as a missing module: no method raises a script
// error.
//
// Constants: MidiProcessors, Modulators (voice-start, time-variant and
// envelope types together), SoundGenerators, Effects (one property per type
// the factory offers with its constrainer removed: the type id without
// blanks, valued by the type id), InterfaceTypes (the eleven reference kinds,
// each valued by its own name) and ChainIndexes (Direct -1, Midi 0, Gain 1,
// Pitch 2, FX 3, GlobalMod 1).
//
// - create (type, id, parent index, chain index): only while the owning
//   script's onInit runs (else -1). A module with the id below the parent is
//   appended as it is; otherwise the module is made in the parent's chain
//   (-1: the parent is the chain) with the id, which the tree's unique-id
//   rule renames when a module elsewhere carries it (createAndAddProcessor).
//   -1, with tree and list unchanged, for a missing parent, an unknown type
//   or a chain the parent lacks.
// - get (index, kind): a new reference object each call, undefined for a
//   missing module, a kind whose class the module is not ("Effect" an
//   effect, "ChildSynth" a generator, "MidiProcessor" a MIDI processor,
//   "RoutingMatrix" a routable module, "SlotFX" a hot-swappable one,
//   "Sampler" a sampler: the Sampler script object, ScriptingApiSampler.h,
//   "MidiPlayer" a MIDI player: data/ScriptedMidiPlayer.h), or a kind whose
//   reference this build does not have yet.
// - getExisting (id): the first entry that holds the module with the id,
//   else a new entry with the module found in the tree (empty when none).
// - setAttributes (index, object): the object's properties in their order,
//   each by attribute identifier, until the first name the module lacks;
//   each value set at once (setInternalAttribute: no undo, no notification),
//   values that are no finite float, zero or subnormal as 0.
// - flush: the root's child-list change, and kind 2 (modules added) to the
//   processor-change listeners on the message thread.
// - clearChildren (index, chain index) and clear: the modules go through the
//   controller's tree change (ScriptModuleTreeEditor::detachModule): taken
//   out on the sample-loading thread while audio is suspended, their delete
//   listeners told and the modules deleted on the message thread; no thread
//   waits for the message manager. Neither ever removes the calling script's
//   module or a module containing it: clearChildren leaves that module as it
//   is; clear empties the chains inside it instead (the root's four chains
//   and generators included), and tells the listeners kind 3 first, within a
//   global suspension of the dispatch ("clear from builder"). clear on the
//   sample-loading thread does nothing; on an engine thread of its own it
//   first waits up to 500 ms for a notification (the time is added to the
//   script's time limit), on other threads it does not wait.
// - connectToScript (index, path): a script module is connected to the
//   project's script file and compiled; any other module, and the calling
//   script's own module (it would be compiled while it runs), is left
//   alone.
//
// Threads: the thread of the calling script. create makes and adds its
// module holding the controller's iterator lock and a dispatch tree build,
// so removals running on the sample-loading thread and the message thread's
// flushes wait meanwhile (the look-ups by id walk a list of the tree taken
// under that lock); clear and clearChildren read the lists of the chains
// they empty holding it as well; the audio thread only tries the audio lock that
// the chain's add takes. On an audio thread (the MIDI
// callbacks of a script that is not deferred) the methods that change the
// tree do nothing (create answers -1 there anyway: onInit never runs on it).
// The list has no lock: a builder belongs to one script.

#include "scripting/objects/ScriptingBaseObjects.h"
#include "scripting/objects/modules/ScriptModuleTreeEditor.h"

namespace vantor
{

class Chain;
class FactoryType;

namespace ScriptingObjects
{

class ScriptBuilder : public ConstScriptingObject
{
public:
    explicit ScriptBuilder (ProcessorWithScriptingContent* p);
    ~ScriptBuilder() override;

    juce::Identifier getObjectName() const override { return getStaticObjectName(); }

    static juce::Identifier getStaticObjectName()
    {
        static const juce::Identifier name ("Builder");
        return name;
    }

    // The reference kinds, in the order of InterfaceTypes.
    static const juce::StringArray& getInterfaceTypeNames();

    void clear();
    int create (const juce::var& type, const juce::var& id, int rootBuildIndex, int chainIndex);
    juce::var get (int buildIndex, const juce::String& interfaceType);
    int getExisting (const juce::String& processorId);
    void setAttributes (int buildIndex, const juce::var& attributeValues);
    void flush();
    void clearChildren (int buildIndex, int chainIndex);
    void connectToScript (int buildIndex, const juce::String& relativePath);

    // The module of the entry, null for a missing one.
    Processor* getModule (int buildIndex) const;

    int getNumBuildIndexes() const noexcept { return createdModules.size(); }

    // One type object of the factory (its constrainer removed).
    static juce::var createTypeObject (FactoryType& factory);

private:
    void addTypeConstants (Processor* root);

    // Whether m is the calling script's module or holds it.
    bool holdsCallingScript (const Processor* m) const;

    // Takes each module of the chain out, except the calling script's
    // module and any module holding it; with emptyAround the chains of a
    // module holding it are emptied the same way.
    void removeModulesOf (Chain& chain, bool emptyAround);
    void emptyChainsInside (Processor& m);

    bool isOnAudioThread() const;

    juce::Array<juce::WeakReference<Processor>> createdModules;
    ScriptModuleTreeEditor treeEditor;

    JUCE_DECLARE_NON_COPYABLE (ScriptBuilder)
};

} // namespace ScriptingObjects
} // namespace vantor
