// The component's connections: the module attribute of "processorId" and
// "parameterId", the value read back from it, and the custom automation
// slot of "automationID" (ScriptComponent.h).

#include "scripting/content/ScriptComponent.h"

#include "core/tree/modulation/Modulation.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/controller/MainController.h"
#include "frontend/presets/UserPresetHandler.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

#include <cmath>

namespace vantor
{
namespace ScriptingApi
{

namespace
{

MainController* controllerOf (const ScriptingObject& o)
{
    auto* owner = o.getScriptProcessor();
    return owner != nullptr ? owner->getScriptMainController() : nullptr;
}

} // namespace

void Content::ScriptComponent::connectToProcessorAttribute (Processor* p, int attributeIndex)
{
    const SpinReadWriteLock::ScopedWrite sl (connectionLock);
    connectedProcessor = p;
    connectedParameterIndex = p != nullptr ? attributeIndex : -1;
}

int Content::ScriptComponent::getConnectedParameterIndex() const noexcept
{
    const SpinReadWriteLock::ScopedRead sl (connectionLock);
    return connectedParameterIndex;
}

Processor* Content::ScriptComponent::getConnectedProcessor() const noexcept
{
    const SpinReadWriteLock::ScopedRead sl (connectionLock);
    return connectedProcessor.get();
}

void Content::ScriptComponent::setProcessorIdFromText (const juce::String& text)
{
    // "GlobalCable" names the value cables, which components do not connect
    // to yet: the text finds no module like any other unknown id.

    if (text.isEmpty() || text == " ")
    {
        {
            const SpinReadWriteLock::ScopedWrite sl (connectionLock);
            connectedProcessor = nullptr;
        }

        setComponentProperty (getIdFor (parameterId), "", true);
    }
    else
    {
        auto* mc = controllerOf (*this);
        auto* p = mc != nullptr ? Processor::findProcessorWithId (mc->getMainSynthChain(), text) : nullptr;

        const SpinReadWriteLock::ScopedWrite sl (connectionLock);
        connectedProcessor = p;
    }

    updateValueFromProcessorConnection();
}

void Content::ScriptComponent::setParameterIdFromText (const juce::String& text)
{
    auto index = -1;

    if (text.isNotEmpty())
    {
        if (text == "Intensity")
            index = -2;
        else if (text == "Bypass")
            index = -3;
        else if (text == "Enabled")
            index = -4;
        else if (auto* p = getConnectedProcessor())
            index = p->getParameterIndexForIdentifier (juce::Identifier (text));
    }

    {
        const SpinReadWriteLock::ScopedWrite sl (connectionLock);
        connectedParameterIndex = index;
    }

    updateValueFromProcessorConnection();
}

void Content::ScriptComponent::updateValueFromProcessorConnection()
{
    float value = 0.0f;

    const auto connected = withConnectedProcessor ([&value] (Processor& p, int index)
    {
        switch (index)
        {
            case -2:
                if (auto* m = dynamic_cast<Modulation*> (&p))
                    value = m->getIntensity();

                break;

            case -3: value = p.isBypassed() ? 1.0f : 0.0f; break;
            case -4: value = p.isBypassed() ? 0.0f : 1.0f; break;
            default: value = p.getAttribute (index); break;
        }
    });

    if (! connected)
        return;

    // Zero, subnormal, infinite and NaN all give 0.
    setValue (std::isnormal (value) ? (double) value : 0.0);
}

//==============================================================================
void Content::ScriptComponent::setAutomationId (const juce::String& text)
{
    // No custom automation slot exists to be connected to or released (they
    // arrive with the user-preset handler's slots).
    if (text.isEmpty())
        return;

    connectToCustomAutomation (text);

    auto* mc = controllerOf (*this);

    if (mc == nullptr)
        return;

    auto& handler = mc->getUserPresetHandler();

    if (handler.isUsingCustomAutomation())
    {
        if (composesMisuseTexts())
            dropMisuseText ("Automation ID " + text + " wasn't found");

        return;
    }

    // Tried again once the slots exist; the addition drops the entries of
    // deleted components first.
    handler.getPendingAutomationConnections().addListener<ConstScriptingObject> (*this, [text] (ConstScriptingObject& o, bool)
    {
        static_cast<ScriptComponent&> (o).connectToCustomAutomation (text);
    }, false);
}

void Content::ScriptComponent::connectToCustomAutomation (const juce::String& automationId)
{
    // The handler has no slots to search yet: the id stays unconnected.
    juce::ignoreUnused (automationId);
}

} // namespace ScriptingApi
} // namespace vantor
