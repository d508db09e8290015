// The component's connections: the module attribute of "processorId" and
// "parameterId", the value read back from it, and the custom automation
// slot of "automationID" with the listener that follows it
// (ScriptComponent.h).

#include "scripting/content/ScriptComponent.h"

#include "core/tree/modulation/Modulation.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/controller/MainController.h"
#include "frontend/presets/CustomAutomationData.h"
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
struct Content::ScriptComponent::AutomationLink
{
    using Slot = MainController::UserPresetHandler::CustomAutomationData;

    ~AutomationLink()
    {
        // The listener goes first (waiting for a delivery running on
        // another thread), then the slot.
        listener.reset();
        slot = nullptr;
    }

    Slot::Ptr slot;
    std::unique_ptr<dispatch::SingleValueSource<float>::Listener> listener;
};

void Content::ScriptComponent::AutomationLinkDeleter::operator() (AutomationLink* link) const
{
    delete link;
}

void Content::ScriptComponent::setAutomationId (const juce::String& text)
{
    // The empty text connects the component to no slot.
    if (connectToCustomAutomation (text) || text.isEmpty())
        return;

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

bool Content::ScriptComponent::connectToCustomAutomation (const juce::String& automationId)
{
    auto* mc = controllerOf (*this);
    std::unique_ptr<AutomationLink, AutomationLinkDeleter> fresh;

    if (mc != nullptr && automationId.isNotEmpty())
    {
        if (auto slot = mc->getUserPresetHandler().findCustomAutomation (automationId))
        {
            fresh.reset (new AutomationLink());
            fresh->slot = slot;
            fresh->listener = std::make_unique<dispatch::SingleValueSource<float>::Listener> (mc->getRootDispatcher(), nullptr,
                                                                                              [this] (int index, float value)
                                                                                              { setValueFromAutomation (index, value); });
        }
    }

    std::unique_ptr<AutomationLink, AutomationLinkDeleter> old;

    {
        const SpinReadWriteLock::ScopedWrite sl (connectionLock);
        old = std::move (automationLink);
    }

    // The old slot's listener stops before the new one starts.
    old.reset();

    if (fresh == nullptr)
        return false;

    // The slot's value now, the later ones one delivery after each change.
    fresh->slot->getDispatcher().addValueListener (fresh->listener.get(), true, dispatch::sendNotificationAsyncHiPriority);

    {
        const SpinReadWriteLock::ScopedWrite sl (connectionLock);
        old = std::move (automationLink);
        automationLink = std::move (fresh);
    }

    return true;
}

bool Content::ScriptComponent::isConnectedToCustomAutomation() const noexcept
{
    const SpinReadWriteLock::ScopedRead sl (connectionLock);
    return automationLink != nullptr;
}

bool Content::ScriptComponent::sendToCustomAutomation (double value)
{
    auto* mc = controllerOf (*this);

    if (mc == nullptr)
        return false;

    MainController::UserPresetHandler::CustomAutomationData* slot = nullptr;

    {
        // Only the reference is taken under the lock: the slot's
        // connections may reach back into this component.
        const SpinReadWriteLock::ScopedRead sl (connectionLock);

        if (automationLink != nullptr && (slot = automationLink->slot.get()) != nullptr)
            slot->incReferenceCount();
    }

    if (slot == nullptr)
        return false;

    slot->call (ValueTreeReader::clampToFloat (value, 0.0f), dispatch::sendNotificationSync);

    // A slot the component let go of meanwhile is released off the audio
    // thread.
    mc->getUserPresetHandler().releaseCustomAutomation (slot);
    return true;
}

} // namespace ScriptingApi
} // namespace vantor
