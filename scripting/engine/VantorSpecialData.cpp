#include "scripting/engine/VantorSpecialData.h"

#include "scripting/engine/CycleCheckState.h"

namespace vantor
{

using RootObject = VantorJavascriptEngine::RootObject;
using VantorSpecialData = RootObject::VantorSpecialData;

VantorSpecialData::VantorSpecialData (RootObject* owner) : JavascriptNamespace ("root"), root (owner) {}

VantorSpecialData::~VantorSpecialData()
{
    {
        const juce::ScopedLock sl (debugLock);
        debugInformation.clear();
    }

    masterReference.clear();
    callbacks.clear();
    globals = nullptr;
    namespaces.clear();
}

juce::Identifier VantorSpecialData::getObjectClassName() const
{
    static const juce::Identifier className ("RootNamespace");
    return className;
}

RootObject::JavascriptNamespace* VantorSpecialData::getNamespace (const juce::Identifier& namespaceId)
{
    if (namespaceId == id)
        return this;

    for (auto* ns : namespaces)
        if (ns->id == namespaceId)
            return ns;

    return nullptr;
}

RootObject::Callback* VantorSpecialData::getCallback (const juce::Identifier& callbackId)
{
    for (auto* c : callbacks)
        if (c->getName() == callbackId)
            return c;

    return nullptr;
}

void VantorSpecialData::clearDebugInformation()
{
    const juce::ScopedLock sl (debugLock);
    debugInformation.clear();
}

void VantorSpecialData::armCycleCheck()
{
    JavascriptNamespace::armCycleCheck();

    for (auto* ns : namespaces)
        ns->armCycleCheck();
}

bool VantorSpecialData::walkReferences (CycleCheckState& state, const juce::Identifier& pathId)
{
    if (! JavascriptNamespace::walkReferences (state, pathId))
        return false;

    for (int i = 0; i < namespaces.size(); ++i)
    {
        if (state.progress != nullptr)
            *state.progress = (double) i / (double) namespaces.size();

        if (! namespaces[i]->walkReferences (state, namespaces[i]->id))
            return false;
    }

    return true;
}

} // namespace vantor
