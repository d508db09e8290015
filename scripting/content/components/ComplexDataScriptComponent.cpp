#include "scripting/content/components/ComplexDataScriptComponent.h"

namespace vantor
{
namespace ScriptingApi
{

Content::ComplexDataScriptComponent::~ComplexDataScriptComponent() = default;

ComplexDataUIBase* Content::ComplexDataScriptComponent::getCurrentData() const
{
    const juce::ScopedLock sl (dataLock);
    return sourceWatcher.getCurrentSource();
}

void Content::ComplexDataScriptComponent::addDataSourceListener (ComplexDataUIBase::SourceListener* l)
{
    const juce::ScopedLock sl (dataLock);
    sourceWatcher.addSourceListener (l);
}

void Content::ComplexDataScriptComponent::removeDataSourceListener (ComplexDataUIBase::SourceListener* l)
{
    const juce::ScopedLock sl (dataLock);
    sourceWatcher.removeSourceListener (l);
}

void Content::ComplexDataScriptComponent::setCurrentData (ComplexDataUIBase* newData)
{
    const juce::ScopedLock sl (dataLock);
    sourceWatcher.setNewSource (newData);
}

} // namespace ScriptingApi
} // namespace vantor
