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

void NodeTypeRegistry::addUnscaledParameter (const juce::String& nodeId, const juce::String& parameterId)
{
    Holder registry;
    const juce::ScopedLock sl (getLock());
    registry->unscaledParameters[nodeId].addIfNotAlreadyThere (parameterId);
}

void NodeTypeRegistry::setModeNamespace (const juce::String& nodeId, const juce::String& namespaceName)
{
    if (nodeId.isEmpty())
        return;

    Holder registry;
    const juce::ScopedLock sl (getLock());
    auto& set = registry->properties;
    const juce::Identifier property ("ModeNamespaces");

    if (set[property].getDynamicObject() == nullptr)
        set.set (property, juce::var (new juce::DynamicObject()));

    set[property].getDynamicObject()->setProperty (juce::Identifier (nodeId), namespaceName);
}

juce::String NodeTypeRegistry::getModeNamespace (const juce::String& nodeId)
{
    if (nodeId.isEmpty())
        return {};

    Holder registry;
    const juce::ScopedLock sl (getLock());

    if (auto* o = registry->properties["ModeNamespaces"].getDynamicObject())
        return o->getProperty (juce::Identifier (nodeId)).toString();

    return {};
}

bool NodeTypeRegistry::isUnscaledParameter (const juce::ValueTree& parameterTree)
{
    const auto nodeTree = parameterTree.getParent().getParent();

    if (! nodeTree.isValid() || nodeTree.getType() != juce::Identifier ("Node"))
        return false;

    const auto path = nodeTree["FactoryPath"].toString();

    if (! path.containsChar ('.'))
        return false;

    const auto nodeId = path.fromFirstOccurrenceOf (".", false, false);
    const auto parameterId = parameterTree["ID"].toString();

    if (nodeId.isEmpty() || parameterId.isEmpty())
        return false;

    Holder registry;
    const juce::ScopedLock sl (getLock());
    const auto it = registry->unscaledParameters.find (nodeId);
    return it != registry->unscaledParameters.end() && it->second.contains (parameterId);
}

} // namespace nodalis
