/*
 * Keeps a list of selected modules, writes their exported trees into a preset and restores them
 * from one, with some properties and children pinned to the values read when the entry was built.
 * Export runs stripTree over each module's tree; restore runs applyFixedValues over a copy of the
 * stored child before the processor sees it. Both rely on the path helpers below. The list is
 * guarded by entryLock, and the longer operations iterate over a copy from getEntries, so no
 * processor is exported or restored with that lock held.
 */
#include "frontend/presets/ModuleStateManager.h"

#include "core/tree/synth/ModulatorSynthChain.h"
#include "core/tree/Processor.h"
#include "frontend/controller/MainController.h"
#include "frontend/presets/CustomAutomationData.h"
#include "frontend/presets/UserPresetHandler.h"

namespace vantor
{

namespace
{

const juce::Identifier idId ("ID");
const juce::Identifier typeId ("Type");
const juce::Identifier editorStatesId ("EditorStates");

juce::StringArray splitPath (const juce::String& path)
{
    juce::StringArray tokens;
    tokens.addTokens (path, ":", "\"");
    return tokens;
}

// Sets (or with a void value removes) the property at the path: two tokens
// name the tree type and the property; with more, the first is dropped and
// the rest applies to every child.
void applyAtPath (juce::ValueTree v, const juce::StringArray& tokens, int first, const juce::var* value)
{
    // For a path A:B:C:Gain the four tokens shrink to three at the children and two at the
    // grandchildren, where the type must be C before Gain is touched. Above that level the depth
    // alone decides.
    const auto remaining = tokens.size() - first;

    if (remaining < 2)
        return;

    if (remaining == 2)
    {
        if (v.getType().toString() != tokens[first])
            return;

        const juce::Identifier property (tokens[first + 1]);

        if (value != nullptr)
            v.setProperty (property, *value, nullptr);
        else
            v.removeProperty (property, nullptr);

        return;
    }

    for (auto child : v)
        applyAtPath (child, tokens, first + 1, value);
}

// Removes every occurrence of the property from the tree and its children,
// recording each under its path.
void collectAndRemove (juce::ValueTree v, const juce::Identifier& property, const juce::String& prefix, juce::NamedValueSet& removed)
{
    const auto path = prefix + v.getType().toString();

    if (v.hasProperty (property))
    {
        // Siblings of one type share a path and set replaces an existing name, so the value met
        // last is the one kept.
        removed.set (juce::Identifier (path + ":" + property.toString()), v.getProperty (property));
        v.removeProperty (property, nullptr);
    }

    for (auto child : v)
        collectAndRemove (child, property, path + ":", removed);
}

} // namespace

//==============================================================================
ModuleStateManager::StoredModuleData::StoredModuleData (const juce::var& data, Processor* p)
{
    // A plain id takes no snapshot, so both fixed lists stay empty; the same holds for an object
    // that comes without a processor.
    if (data.isString())
    {
        id = data.toString();
        return;
    }

    id = data.getProperty (idId, juce::String()).toString();

    if (p == nullptr)
        return;

    auto exported = p->exportAsValueTree();

    if (auto* names = data.getProperty ("RemovedProperties", juce::var()).getArray())
        for (const auto& name : *names)
            if (const auto n = name.toString(); n.isNotEmpty())
                collectAndRemove (exported, juce::Identifier (n), {}, removedProperties);

    // The module's own id is never fixed.
    removedProperties.remove (juce::Identifier ("Processor:ID"));

    if (auto* children = data.getProperty ("RemovedChildElements", juce::var()).getArray())
    {
        for (const auto& name : *children)
        {
            const auto n = name.toString();

            if (n.isEmpty())
                continue;

            // Direct children of the module's root are searched, not deeper ones.
            if (auto child = exported.getChildWithName (juce::Identifier (n)); child.isValid())
                removedChildren.add (child.createCopy());
        }
    }
}

void ModuleStateManager::StoredModuleData::stripTree (juce::ValueTree& v) const
{
    for (const auto& nv : removedProperties)
        applyAtPath (v, splitPath (nv.name.toString()), 0, nullptr);

    for (const auto& c : removedChildren)
    {
        auto existing = v.getChildWithName (c.getType());

        if (existing.isValid())
            v.removeChild (existing, nullptr);
    }
}

void ModuleStateManager::StoredModuleData::applyFixedValues (juce::ValueTree& v) const
{
    // Stripping comes first so that the preset's own child of a fixed type is gone before the
    // fixed copy is appended; otherwise the tree would hold two of them.
    stripTree (v);

    for (const auto& nv : removedProperties)
        applyAtPath (v, splitPath (nv.name.toString()), 0, &nv.value);

    // A ValueTree node has at most one parent, and the entry is applied again at later restores,
    // so it must keep its own child and give away a copy.
    for (const auto& c : removedChildren)
        v.appendChild (c.createCopy(), nullptr);
}

//==============================================================================
ModuleStateManager::ModuleStateManager (MainController* mc)
    : ControlledObject (mc)
{
}

ModuleStateManager::~ModuleStateManager() = default;

void ModuleStateManager::addModule (const juce::var& data, Processor* p)
{
    StoredModuleData::Ptr entry = new StoredModuleData (data, p);
    const juce::ScopedLock sl (entryLock);

    // Running backwards keeps the remaining indices right after a removal.
    for (int i = modules.size(); --i >= 0;)
        if (modules.getUnchecked (i)->id == entry->id)
            modules.remove (i);

    modules.add (entry);
}

void ModuleStateManager::clearModules()
{
    const juce::ScopedLock sl (entryLock);
    modules.clear();
}

int ModuleStateManager::getNumStoredModules() const
{
    const juce::ScopedLock sl (entryLock);
    return modules.size();
}

juce::StringArray ModuleStateManager::getStoredModuleIds() const
{
    juce::StringArray ids;

    for (auto* e : getEntries())
        ids.add (e->id);

    return ids;
}

ModuleStateManager::StoredModuleData::Ptr ModuleStateManager::getStoredModule (const juce::String& id) const
{
    for (auto* e : getEntries())
        if (e->id == id)
            return e;

    return nullptr;
}

// The copy counts a reference on every entry, so a caller can go on iterating after clearModules
// or addModule has changed the list.
juce::ReferenceCountedArray<ModuleStateManager::StoredModuleData> ModuleStateManager::getEntries() const
{
    const juce::ScopedLock sl (entryLock);
    return modules;
}

juce::ValueTree ModuleStateManager::exportAsValueTree() const
{
    const auto entries = getEntries();

    if (entries.isEmpty())
        return {};

    juce::ValueTree v (getStateId());
    auto* root = const_cast<ModuleStateManager*> (this)->getMainController()->getRootChain();

    if (root == nullptr)
        return v;

    for (auto* entry : entries)
    {
        if (auto* p = Processor::findProcessorWithId (root, entry->id))
        {
            auto child = p->exportAsValueTree();
            child.removeChild (child.getChildWithName (editorStatesId), nullptr);
            entry->stripTree (child);
            v.appendChild (child, nullptr);
        }
    }

    return v;
}

void ModuleStateManager::restoreFromValueTree (const juce::ValueTree& v)
{
    auto* root = getMainController()->getRootChain();

    if (root == nullptr)
        return;

    const auto entries = getEntries();

    for (const auto& child : v)
    {
        const auto id = child.getProperty (idId).toString();
        StoredModuleData* entry = nullptr;

        for (auto* e : entries)
        {
            if (e->id == id)
            {
                entry = e;
                break;
            }
        }

        if (entry == nullptr)
            continue;

        auto* p = Processor::findProcessorWithId (root, id);

        if (p == nullptr)
            continue;

        // The caller's tree has to stay as it was, since an undoable load keeps its preset tree
        // and hands it over again on redo.
        auto copy = child.createCopy();
        entry->applyFixedValues (copy);

        // The type is read after the fixed values are back: if Type is itself a fixed property,
        // export has left it out of the child and the copy alone has it.
        if (copy.getProperty (typeId).toString() != p->getType().toString())
            continue;

        p->restoreFromValueTree (copy);
        p->sendOtherChangeMessage (2, dispatch::sendNotificationAsync);
    }

    // The custom automation slots take their values again from their first
    // connection.
    auto& presets = getMainController()->getUserPresetHandler();

    // This follows the loop so that the slots read their connections after the modules have been
    // restored.
    if (presets.isUsingCustomDataModel())
        for (auto* slot : presets.getCustomAutomationList())
            slot->updateFromConnection (0);
}

} // namespace vantor
