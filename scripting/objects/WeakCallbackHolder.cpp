#include "scripting/objects/WeakCallbackHolder.h"

namespace vantor
{

WeakCallbackHolder::CallableObject::~CallableObject()
{
    masterReference.clear();
}

void WeakCallbackHolder::CallableObject::storeCapturedLocals (juce::NamedValueSet&, bool) {}

void WeakCallbackHolder::CallableObject::setCallOwner (DebugableObjectBase*, const juce::Identifier&) {}

//==============================================================================
WeakCallbackHolder::CallableObjectManager::~CallableObjectManager() = default;

void WeakCallbackHolder::CallableObjectManager::registerCallableObject (CallableObject* object)
{
    if (object == nullptr)
        return;

    const juce::ScopedLock sl (callableLock);

    for (const auto& entry : callableObjects)
        if (entry.get() == object)
            return;

    callableObjects.add (object);
}

void WeakCallbackHolder::CallableObjectManager::deregisterCallableObject (CallableObject* object)
{
    const juce::ScopedLock sl (callableLock);

    for (int i = callableObjects.size(); --i >= 0;)
        if (callableObjects.getReference (i).get() == object)
            callableObjects.remove (i);
}

void WeakCallbackHolder::CallableObjectManager::clearCallableObjects()
{
    const juce::ScopedLock sl (callableLock);
    callableObjects.clear();
}

int WeakCallbackHolder::CallableObjectManager::getNumCallableObjects() const
{
    const juce::ScopedLock sl (callableLock);
    return callableObjects.size();
}

} // namespace vantor
