// The component's connections: the module attribute of "processorId" and
// "parameterId", the value read back from it, the value cable of
// "processorId" "GlobalCable", and the custom automation slot of
// "automationID" with the listener that follows it (ScriptComponent.h).

#include "scripting/content/ScriptComponent.h"

#include "core/tree/modulation/Modulation.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/controller/MainController.h"
#include "frontend/presets/CustomAutomationData.h"
#include "frontend/presets/UserPresetHandler.h"
#include "nodes/routing/GlobalRoutingManager.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "ui/floating/module/ModuleIdLists.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>
#include <utility>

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

using AutomationSlot = MainController::UserPresetHandler::CustomAutomationData;

// A reference to the slot of the link (null without one), taken under a
// read of the lock: only tried when tryOnly is set, and then false when the
// read was not given. Only the reference is taken under the lock: the
// slot's connections may reach back into the component.
template <typename Link>
bool referenceLinkedSlot (SpinReadWriteLock& lock, const Link& link, bool tryOnly, AutomationSlot*& slot)
{
    slot = nullptr;

    const auto take = [&]
    {
        if (link != nullptr && (slot = link->slot.get()) != nullptr)
            slot->incReferenceCount();
    };

    if (tryOnly)
    {
        const SpinReadWriteLock::ScopedTryRead sl (lock);

        if (! sl.holdsLock() && lock.isEnabled())
            return false;

        take();
    }
    else
    {
        const SpinReadWriteLock::ScopedRead sl (lock);
        take();
    }

    return true;
}

// Sets the slot (synchronously) and drops the reference taken: a slot the
// component let go of meanwhile is released off the audio thread.
void callAndRelease (MainController& mc, AutomationSlot* slot, float value)
{
    slot->call (value, dispatch::sendNotificationSync);
    mc.getUserPresetHandler().releaseCustomAutomation (slot);
}

} // namespace

void Content::ScriptComponent::connectToProcessorAttribute (Processor* p, int attributeIndex)
{
    {
        const SpinReadWriteLock::ScopedWrite sl (connectionLock);
        connectedProcessor = p;
        connectedParameterIndex = p != nullptr ? attributeIndex : -1;
    }

    passOnPendingAutomationValue();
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

//==============================================================================
struct Content::ScriptComponent::GlobalCableConnection : public nodalis::routing::GlobalRoutingManager::CableTargetBase
{
    using Cable = nodalis::routing::GlobalRoutingManager::Cable;

    explicit GlobalCableConnection (ScriptComponent& c) : component (c) {}

    ~GlobalCableConnection() override
    {
        if (cable != nullptr)
            cable->unregisterTarget (this);
    }

    // A component sends to its cable but does not follow it.
    void sendValue (double) override {}

    juce::Path getTargetIcon() const override
    {
        juce::Path p;
        p.addEllipse (0.0f, 0.0f, 10.0f, 10.0f);
        return p;
    }

    juce::String getTargetId() const override
    {
        auto* owner = component.getOwnerAsProcessor();
        return "Control: " + (owner != nullptr ? owner->getId() : juce::String()) + "." + component.getName().toString();
    }

    ScriptComponent& component;
    // Set under the component's connection lock.
    Cable::Ptr cable;
};

void Content::ScriptComponent::GlobalCableConnectionDeleter::operator() (GlobalCableConnection* c) const
{
    delete c;
}

bool Content::ScriptComponent::isConnectedToGlobalCable() const noexcept
{
    const SpinReadWriteLock::ScopedTryRead sl (connectionLock);
    return globalCableConnection != nullptr && globalCableConnection->cable != nullptr;
}

Content::ScriptComponent::ConnectionAccess Content::ScriptComponent::sendValueToGlobalCable (double value, bool tryOnly)
{
    const auto send = [this, value]
    {
        if (globalCableConnection == nullptr || globalCableConnection->cable == nullptr)
            return ConnectionAccess::notConnected;

        globalCableConnection->cable->setValue (globalCableConnection.get(), toNormalFloat (value));
        return ConnectionAccess::connected;
    };

    if (! tryOnly)
    {
        const SpinReadWriteLock::ScopedRead sl (connectionLock);
        return send();
    }

    const SpinReadWriteLock::ScopedTryRead sl (connectionLock);

    if (! sl.holdsLock() && connectionLock.isEnabled() && ! connectionLock.isWriteLockedByCurrentThread())
        return ConnectionAccess::busy;

    return send();
}

void Content::ScriptComponent::updateGlobalCableConnection (bool shouldExist)
{
    std::unique_ptr<GlobalCableConnection, GlobalCableConnectionDeleter> old;

    {
        const SpinReadWriteLock::ScopedWrite sl (connectionLock);

        if (shouldExist == (globalCableConnection != nullptr))
            return;

        if (shouldExist)
            globalCableConnection.reset (new GlobalCableConnection (*this));
        else
            old = std::move (globalCableConnection);
    }

    // Leaves its cable outside the lock.
    old.reset();
}

void Content::ScriptComponent::setProcessorIdFromText (const juce::String& text)
{
    updateGlobalCableConnection (text == "GlobalCable");

    if (text.isEmpty() || text == " ")
    {
        {
            const SpinReadWriteLock::ScopedWrite sl (connectionLock);
            connectedProcessor = nullptr;
        }

        passOnPendingAutomationValue();
        setComponentProperty (getIdFor (parameterId), "", true);
    }
    else
    {
        auto* mc = controllerOf (*this);
        auto* p = mc != nullptr ? Processor::findProcessorWithId (mc->getMainSynthChain(), text) : nullptr;

        {
            const SpinReadWriteLock::ScopedWrite sl (connectionLock);
            connectedProcessor = p;
        }

        passOnPendingAutomationValue();
    }

    updateValueFromProcessorConnection();
}

void Content::ScriptComponent::setParameterIdFromText (const juce::String& text)
{
    auto index = -1;
    GlobalCableConnection* cableConnection = nullptr;

    {
        const SpinReadWriteLock::ScopedRead sl (connectionLock);
        cableConnection = globalCableConnection.get();
    }

    if (cableConnection != nullptr)
    {
        // The connection is made and deleted on this thread only (property
        // writes); senders read its cable under the lock.
        nodalis::routing::GlobalRoutingManager::Cable::Ptr newCable;

        auto* mc = controllerOf (*this);

        if (mc != nullptr && text.isNotEmpty())
        {
            auto manager = nodalis::routing::GlobalRoutingManager::getOrCreate (mc);
            newCable = dynamic_cast<nodalis::routing::GlobalRoutingManager::Cable*> (
                manager->getOrCreateSlot (text, nodalis::routing::GlobalRoutingManager::SlotType::Cable).get());
        }

        nodalis::routing::GlobalRoutingManager::Cable::Ptr oldCable;

        {
            const SpinReadWriteLock::ScopedWrite sl (connectionLock);
            oldCable = std::exchange (cableConnection->cable, newCable);
            connectedProcessor = nullptr;
        }

        if (oldCable != nullptr)
            oldCable->unregisterTarget (cableConnection);

        if (newCable != nullptr)
            newCable->registerTarget (cableConnection);
    }
    else if (text.isNotEmpty())
    {
        index = ModuleIdLists::getParameterIndexForId (getConnectedProcessor(), text);
    }

    {
        const SpinReadWriteLock::ScopedWrite sl (connectionLock);
        connectedParameterIndex = index;
    }

    passOnPendingAutomationValue();
    updateValueFromProcessorConnection();
}

void Content::ScriptComponent::updateValueFromProcessorConnection()
{
    float value = 0.0f;

    const auto read = [&value] (Processor& p, int index)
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
    };

    // A script callback on an audio thread only tries the connection.
    auto* mc = controllerOf (*this);
    const auto connected = mc != nullptr && MainController::KillStateHandler::isAudioThread (mc)
                               ? tryWithConnectedProcessor (read) == ConnectionAccess::connected
                               : withConnectedProcessor (read);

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
        automationConnected.store (false);
    }

    // The old slot's listener stops before the new one starts.
    old.reset();

    if (fresh == nullptr)
    {
        passOnPendingAutomationValue();
        return false;
    }

    // The slot's value now, the later ones one delivery after each change.
    fresh->slot->getDispatcher().addValueListener (fresh->listener.get(), true, dispatch::sendNotificationAsyncHiPriority);

    {
        const SpinReadWriteLock::ScopedWrite sl (connectionLock);
        old = std::move (automationLink);
        automationLink = std::move (fresh);
        automationConnected.store (true);
    }

    passOnPendingAutomationValue();
    return true;
}

bool Content::ScriptComponent::isConnectedToCustomAutomation() const noexcept
{
    const SpinReadWriteLock::ScopedRead sl (connectionLock);
    return automationLink != nullptr;
}

bool Content::ScriptComponent::sendToCustomAutomation (double value)
{
    if (controllerOf (*this) == nullptr)
        return false;

    // The value is the latest one; any thread passing values on to the
    // slot takes it along.
    const auto f = ValueTreeReader::clampToFloat (value, 0.0f);
    std::uint32_t bits = 0;
    std::memcpy (&bits, &f, sizeof (bits));

    auto word = latestAutomationValue.load();

    while (! latestAutomationValue.compare_exchange_weak (word, (((word >> 32) + 1) << 32) | bits))
    {
    }

    // Called on audio threads too: the read is only tried.
    return passOnLatestAutomationValue (true);
}

void Content::ScriptComponent::passOnPendingAutomationValue()
{
    if (! automationValueWaiting.exchange (false))
        return;

    // A new count: a thread passing a value on now (to the slot connected
    // before the change) goes again, to the slot connected now.
    latestAutomationValue.fetch_add (std::uint64_t (1) << 32);
    passOnLatestAutomationValue (false);
}

bool Content::ScriptComponent::passOnLatestAutomationValue (bool tryOnly)
{
    auto* mc = controllerOf (*this);

    if (mc == nullptr)
        return false;

    // One thread at a time calls the slot (1: a thread that is no audio
    // thread, 2: an audio thread), so a value older than one that got
    // through never reaches the slot after it.
    const auto self = MainController::KillStateHandler::isAudioThread (mc) ? 2 : 1;

    for (;;)
    {
        if (auto passing = 0; ! automationPassing.compare_exchange_strong (passing, self))
        {
            // The thread passing values on now takes this one along (it
            // looks at the count again when its call returns) when this is
            // an audio thread or that is none. Any other thread waits for
            // the audio thread's call to end: an audio thread carrying
            // every value of a busy thread could be kept from its block.
            if (self == 2 || passing == 1)
                return true;

            for (int i = 0; automationPassing.load() == 2; ++i)
            {
                if (i < 64)
                    spin::pause();
                else
                    std::this_thread::yield();
            }

            continue;
        }

        AutomationSlot* slot = nullptr;

        if (! referenceLinkedSlot (connectionLock, automationLink, tryOnly, slot))
        {
            automationPassing.store (0);

            // Another thread changes a connection: a component without a
            // slot leaves the value to its caller; otherwise the value waits
            // and the changing thread passes it on when it lets go. One more
            // try covers a change that ended before the value waited.
            if (! automationConnected.load())
                return false;

            automationValueWaiting.store (true);

            if (! referenceLinkedSlot (connectionLock, automationLink, true, slot))
                return true;

            if (slot != nullptr)
                mc->getUserPresetHandler().releaseCustomAutomation (slot);

            // The changing thread took the value meanwhile, or it is passed
            // on here after all.
            if (! automationValueWaiting.exchange (false))
                return true;

            continue;
        }

        // Every value that waited was stored before this load: it is the
        // latest one, or older.
        automationValueWaiting.store (false);
        const auto word = latestAutomationValue.load();

        if (slot != nullptr)
        {
            std::uint32_t bits = (std::uint32_t) (word & 0xffffffffu);
            float value = 0.0f;
            std::memcpy (&value, &bits, sizeof (value));
            callAndRelease (*mc, slot, value);
        }

        automationPassing.store (0);

        if (slot == nullptr)
            return false;

        // A value stored during the call goes too, unless another thread
        // passes it on.
        if (latestAutomationValue.load() == word)
            return true;
    }
}

} // namespace ScriptingApi
} // namespace vantor
