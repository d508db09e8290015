#include "nodes/core/NodeTypeRegistry.h"

namespace nodalis
{

juce::CriticalSection& NodeTypeRegistry::getLock() noexcept
{
    static juce::CriticalSection lock;
    return lock;
}

void NodeTypeRegistry::addNodeId (const juce::String& nodeId, const juce::Identifier& property)
{
    Holder registry;
    const juce::ScopedLock sl (getLock());
    auto& set = registry->properties;

    if (set[property].isVoid())
        set.set (property, juce::var (juce::Array<juce::var>()));

    if (auto* ids = set.getVarPointer (property)->getArray())
        if (! ids->contains (juce::var (nodeId)))
            ids->add (juce::var (nodeId));
}

bool NodeTypeRegistry::hasProperty (const juce::String& nodeId, const juce::Identifier& property)
{
    Holder registry;
    const juce::ScopedLock sl (getLock());

    if (auto* ids = registry->properties[property].getArray())
        return ids->contains (juce::var (nodeId));

    return false;
}

juce::StringArray NodeTypeRegistry::getNodeIds (const juce::Identifier& property)
{
    Holder registry;
    const juce::ScopedLock sl (getLock());
    juce::StringArray result;

    if (auto* ids = registry->properties[property].getArray())
        for (const auto& id : *ids)
            result.add (id.toString());

    return result;
}

} // namespace nodalis
