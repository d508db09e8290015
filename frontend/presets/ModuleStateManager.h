#pragma once

// ModuleStateManager: stores the states of selected modules in user presets
// and in the host's state chunk (child tree "Modules"), with chosen
// properties and child elements of each module held at the values they had
// when the module was selected.
//
//   "Modules"                 no properties; one child per stored module that
//                             exists below the root chain, in entry order
//     "Processor" ...         the module's exported tree without
//                             "EditorStates", without the fixed properties
//                             and without children of a fixed type
//
// Without entries nothing is stored (an invalid tree: the preset gets no
// "Modules" child) and a preset without the child changes nothing.
//
// A fixed property is kept under its path: the tree types from the module's
// root down, then the property name, joined by ":" ("Processor:Bypassed").
// The module's own id ("Processor:ID") is never fixed.
//
// Restore: a child whose "ID" names no entry, whose module is missing or
// whose "Type" differs from the module's type is ignored; the others are
// restored from a copy with the fixed values written back. With the custom
// data model every custom automation slot then takes its first
// connection's value again (CustomAutomationData::updateFromConnection).
//
// One entry per module id: adding a module that has an entry replaces it,
// and the new entry goes to the end of the list.
//
// Threads: entries are added and cleared on the script or message thread;
// export on the thread that saves; restore on the thread that loads, while
// audio is held. The list has a lock of its own; export and restore work on
// a copy of it.

#include "frontend/controller/ControlledObject.h"
#include "frontend/presets/UserPresetStateManager.h"

#include <juce_data_structures/juce_data_structures.h>

namespace vantor
{

class MainController;
class Processor;

class ModuleStateManager : public UserPresetStateManager,
                           public ControlledObject
{
public:
    struct StoredModuleData : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<StoredModuleData>;

        // A string is the module's id (nothing fixed); an object carries
        // "ID", "RemovedProperties" and "RemovedChildElements".
        StoredModuleData (const juce::var& data, Processor* p);

        // Removes every fixed property and, for every fixed child element,
        // the first child of its type.
        void stripTree (juce::ValueTree& v) const;

        // stripTree, then the fixed property values and copies of the fixed
        // child elements are written back.
        void applyFixedValues (juce::ValueTree& v) const;

        juce::String id;
        juce::NamedValueSet removedProperties;
        juce::Array<juce::ValueTree> removedChildren;
    };

    explicit ModuleStateManager (MainController* mc);
    ~ModuleStateManager() override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;
    juce::Identifier getStateId() const override { return "Modules"; }
    void resetState() override {}

    // Adds an entry for a module (see StoredModuleData), in place of the
    // entry that had its id.
    void addModule (const juce::var& data, Processor* p);

    // Removes every entry.
    void clearModules();

    int getNumStoredModules() const;

    // The module ids of the entries, in list order.
    juce::StringArray getStoredModuleIds() const;

    // The entry of a module id, or null.
    StoredModuleData::Ptr getStoredModule (const juce::String& id) const;

private:
    juce::ReferenceCountedArray<StoredModuleData> getEntries() const;

    juce::CriticalSection entryLock;
    juce::ReferenceCountedArray<StoredModuleData> modules;

    JUCE_DECLARE_NON_COPYABLE (ModuleStateManager)
};

} // namespace vantor
