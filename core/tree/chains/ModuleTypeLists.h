#pragma once

// ModuleTypeLists: the engine's module vocabulary. Every module type that a
// chain can hold is listed here once, in the list of the factory that offers
// it and at its index there: its type id (the "Type" of its value tree,
// compared exactly, blanks and case included), its display name, its
// one-line description and the function that creates it.
//
// A type whose module this build does not have yet has no creation function:
// its factory lists it, finds its index, and creates nothing (saying why in
// its creation result). When a module arrives, its row gets its creation
// function; nothing else changes.
//
// Threads: the tables are constant; any thread.

#include <juce_core/juce_core.h>

namespace vantor
{

class MainController;
class Processor;

// What a factory hands to the creation function of a module type.
struct ModuleCreationArgs
{
    MainController* controller = nullptr;
    juce::String id;

    // The owning generator's voice count (voice-start and envelope
    // modulators, sound generators, polyphonic effects).
    int numVoices = 1;

    // The chain's modulation mode (modulators).
    int modulationMode = 0;

    // The module that owns the chain (MIDI processors take their owning
    // generator from it).
    Processor* owner = nullptr;
};

using ModuleCreator = Processor* (*) (const ModuleCreationArgs&);

struct ModuleTypeInfo
{
    const char* typeId;
    const char* displayName;
    const char* description;

    // Null while this build has no module of the type.
    ModuleCreator create;

    juce::Identifier getTypeId() const { return juce::Identifier (typeId); }
};

struct ModuleTypeLists
{
    enum class List
    {
        voiceStartModulators = 0,
        timeVariantModulators,
        envelopeModulators,
        midiProcessors,   // the MIDI processor factory's own four types
        hardcodedScripts, // the built-in MIDI scripts (MIDI list indexes 4 to 11)
        soundGenerators,
        effects,
        numLists
    };

    // The rows of one list in index order.
    static const ModuleTypeInfo* getList (List list, int& numEntries);

    static int getNumEntries (List list);

    // The row at that index, or null.
    static const ModuleTypeInfo* getEntry (List list, int index);

    // The row with exactly that type id in any list, or null.
    static const ModuleTypeInfo* findType (const juce::String& typeId);

    // A module's display name and description from its row (empty for a
    // type without one).
    static juce::String getDisplayName (const juce::Identifier& type);
    static juce::String getDescription (const juce::Identifier& type);

    // The text of a list's name ("voice-start modulators" ...).
    static const char* getListName (List list);
};

} // namespace vantor
