// The component's value, its links, the value listener, "changed" with its
// delivery, the undoable value and the control callback
// (ScriptComponent.h).

#include "scripting/content/ScriptComponent.h"
#include "frontend/controller/ControlUndoManager.h"
#include "scripting/objects/broadcasters/ScriptBroadcaster.h"

#include "scripting/content/components/displays/ScriptPanel.h"

#include "core/compression/ValueTreeReader.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/controller/MainController.h"
#include "frontend/HostNotificationScopes.h"
#include "scripting/engine/InlineFunction.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "ui/controls/MacroControlledObject.h"

#include <utility>

namespace vantor
{
namespace ScriptingApi
{

namespace
{

using ThreadKind = MainController::KillStateHandler::ThreadKind;

MainController* controllerOf (const ScriptingObject& o)
{
    auto* owner = o.getScriptProcessor();
    return owner != nullptr ? owner->getScriptMainController() : nullptr;
}

ThreadKind threadKindOf (const ScriptingObject& o) noexcept
{
    return MainController::KillStateHandler::getCurrentThreadKind (controllerOf (o));
}

} // namespace

//==============================================================================
bool Content::ScriptComponent::RetainingUpdateListener::retainWhileQueued() noexcept
{
    // A component still being made (or already going) has no reference to
    // keep: it takes no deferred update.
    if (component.getReferenceCount() <= 0)
        return false;

    component.incReferenceCount();
    return true;
}

void Content::ScriptComponent::RetainingUpdateListener::releaseAfterQueue() noexcept
{
    component.decReferenceCount();
}

void Content::ScriptComponent::AsyncControlCallbackSender::deliver()
{
    if (auto* owner = component.getScriptProcessor())
        owner->handleControlChange (&component, component.getValue());

    if (auto* panel = dynamic_cast<ScriptPanel*> (&component))
        panel->repaintOrDefer();

    pending.store (false);
}

//==============================================================================
juce::var Content::ScriptComponent::getValue() const
{
    // Kind and number under the read side: a writer on another thread sets
    // them as one pair.
    const SpinReadWriteLock::ScopedRead sl (valueLock);

    switch ((ValueKind) valueKind.load (std::memory_order_relaxed))
    {
        case ValueKind::Double: return numberValue.load (std::memory_order_relaxed);
        case ValueKind::Int:    return (int) numberValue.load (std::memory_order_relaxed);
        case ValueKind::Bool:   return numberValue.load (std::memory_order_relaxed) != 0.0;
        case ValueKind::Other:  break;
    }

    return otherValue;
}

double Content::ScriptComponent::getValueAsDouble() const noexcept
{
    const SpinReadWriteLock::ScopedRead sl (valueLock);

    if ((ValueKind) valueKind.load (std::memory_order_relaxed) != ValueKind::Other)
        return numberValue.load (std::memory_order_relaxed);

    // Whole numbers of scripts are 64-bit integers.
    if (otherValue.isInt64())
        return (double) (juce::int64) otherValue;

    if (otherValue.isString())
        return ValueTreeReader::toDouble (otherValue, 0.0);

    return 0.0;
}

void Content::ScriptComponent::setValue (const juce::var& newValue)
{
    // Two writers of different kinds must not leave the kind of one with the
    // number of the other: both are set under the write side.
    auto storeNumber = [this] (double d, ValueKind kind)
    {
        const SpinReadWriteLock::ScopedWrite sl (valueLock);
        numberValue.store (d, std::memory_order_relaxed);
        valueKind.store ((int) kind, std::memory_order_relaxed);
    };

    if (newValue.isDouble())
        storeNumber ((double) newValue, ValueKind::Double);
    else if (newValue.isInt())
        storeNumber ((double) (int) newValue, ValueKind::Int);
    else if (newValue.isBool())
        storeNumber ((bool) newValue ? 1.0 : 0.0, ValueKind::Bool);
    else
    {
        juce::var old;

        {
            const SpinReadWriteLock::ScopedWrite sl (valueLock);
            old = std::exchange (otherValue, newValue);
            valueKind.store ((int) ValueKind::Other, std::memory_order_relaxed);
        }

        // The replaced value goes after the lock.
    }

    // The followers, each passing it on to its own (the links hold no
    // cycle). The list holds them while it is read.
    {
        const SpinReadWriteLock::ScopedRead sl (linkLock);

        for (auto* target : linkedTargets)
            target->setValue (newValue);
    }

    valueChangeNotifier.requestUpdate();
    sendValueListenerMessage();
}

//==============================================================================
void Content::ScriptComponent::changed()
{
    // A modulation target bound to the control follows its value (not from
    // an audio thread: the target's update takes the matrix's lock).
    if (threadKindOf (*this) != ThreadKind::Audio)
        if (auto popup = getModulationPopupData(); popup != nullptr && popup->valueCallback)
            popup->valueCallback (getValueAsDouble());

    auto* c = content.get();

    if (c == nullptr || ! c->hasInitWindowClosed())
    {
        if (composesMisuseTexts())
            dropMisuseText ("Skipping changed() callback during onInit for " + name.toString());

        return;
    }

    const ScopedComponentChangedCall changedCall;

    // A delivery still waiting takes the value current when it runs. It goes
    // at once on the script thread, and on the message thread while a host
    // state is restored there (a restore before the first block runs its
    // control paths' scripts on that thread): left for the dispatcher's
    // tick, a restore's change would come after the host's first change and
    // tell the host the restored value of a control that the script has set
    // since.
    if (! controlCallbackSender.pending.exchange (true))
    {
        const auto kind = threadKindOf (*this);
        auto* mc = controllerOf (*this);
        auto* guard = mc != nullptr ? mc->getKillStateHandlerIfBuilt() : nullptr;

        if (kind == ThreadKind::Script || (kind == ThreadKind::Message && guard != nullptr && guard->isRestoringHostState()))
            controlCallbackSender.deliver();
        else
        {
            controlCallbackSender.requestUpdate();

            // A full queue kept nothing: the next call must be able to ask
            // again.
            if (! controlCallbackSender.isUpdatePending())
                controlCallbackSender.pending.store (false);
        }
    }

    sendValueListenerMessage();

    if (auto* owner = getScriptProcessor(); owner != nullptr && owner->getLastControlError().isNotEmpty())
        if (composesMisuseTexts())
            dropMisuseText ("Aborting script execution after error occured during changed() callback");
}

void Content::ScriptComponent::setValueWithUndo (const juce::var& newValue)
{
    auto* mc = controllerOf (*this);
    auto* module = getOwnerAsProcessor();
    auto* c = content.get();

    if (mc == nullptr || module == nullptr || c == nullptr)
        return;

    const auto index = c->getComponentIndex (name);
    const auto oldValue = ValueTreeReader::clampToFloat (getValueAsDouble(), 0.0f);
    const auto value = ValueTreeReader::clampToFloat (ApiHelpers::toDoubleArgument (newValue), 0.0f);

    ControlUndoManager::perform (mc->getControlUndoManager(), new MacroControlledObject::UndoableControlEvent (module, index, value, oldValue));
}

void Content::ScriptComponent::prepareForRecompile()
{
    controlCallbackSender.pending.store (false);
    controlCallbackSender.cancelPendingUpdate();
    setLocalLookAndFeel ({});
}

//==============================================================================
void Content::ScriptComponent::setValueListener (std::weak_ptr<ValueListener> listener)
{
    const auto isSet = ! listener.expired();
    std::weak_ptr<ValueListener> replaced;

    {
        const SpinReadWriteLock::ScopedWrite sl (callbackLock);
        replaced = std::exchange (valueListener, std::move (listener));
        valueListenerSet.store (isSet, std::memory_order_release);
    }

    sendValueListenerMessage();
}

void Content::ScriptComponent::sendValueListenerMessage()
{
    if (! valueListenerSet.load (std::memory_order_acquire))
        return;

    // The audio thread only marks it: the message thread tells the listener.
    if (threadKindOf (*this) == ThreadKind::Audio)
    {
        if (auto* owner = getScriptProcessor())
            owner->deferValueListenerMessage (this);

        return;
    }

    // Held for the call: the listener's owner may let go of it meanwhile.
    std::shared_ptr<ValueListener> listener;

    {
        const SpinReadWriteLock::ScopedRead sl (callbackLock);
        listener = valueListener.lock();
    }

    if (listener != nullptr)
        listener->componentValueChanged (*this, getValue());
}

void Content::ScriptComponent::setValueFromAutomation (int, float newValue)
{
    setValue ((double) newValue);
}

//==============================================================================
Content::ScriptComponent* Content::ScriptComponent::getLinkedComponent() const noexcept
{
    const SpinReadWriteLock::ScopedRead sl (linkLock);
    return static_cast<ScriptComponent*> (linkedComponent.get());
}

int Content::ScriptComponent::getNumLinkedTargets() const noexcept
{
    const SpinReadWriteLock::ScopedRead sl (linkLock);
    return linkedTargets.size();
}

juce::Array<std::pair<int, juce::var>> Content::ScriptComponent::getLinkResetList() const
{
    juce::Array<std::pair<int, juce::var>> list;
    list.add ({ min, juce::var::undefined() });
    list.add ({ max, juce::var::undefined() });
    list.add ({ saveInPreset, false });
    list.add ({ macroControl, -1 });
    list.add ({ isPluginParameter, false });
    list.add ({ pluginParameterName, "" });
    list.add ({ isMetaParameter, false });
    list.add ({ processorId, "" });
    list.add ({ parameterId, "" });
    return list;
}

void Content::ScriptComponent::setLinkedTo (const juce::String& targetName)
{
    auto* c = content.get();
    Ptr target = c != nullptr && targetName.isNotEmpty() ? c->getComponentWithName (targetName) : nullptr;

    // A link that closes a cycle (the target follows this one, at any
    // distance, or is this one) is refused like an unknown name: setting a
    // value would go round for ever.
    auto steps = c != nullptr ? c->getNumComponents() + 1 : 1;

    for (auto* followed = target.get(); followed != nullptr && --steps >= 0; followed = followed->getLinkedComponent())
    {
        if (followed == this)
        {
            target = nullptr;
            break;
        }
    }

    if (targetName.isNotEmpty() && target == nullptr && composesMisuseTexts())
        dropMisuseText ("Component with name " + targetName + " wasn't found");

    // The one followed so far lets this one go, the new one takes it.
    Ptr previous = getLinkedComponent();

    if (previous != target)
    {
        if (previous != nullptr)
        {
            juce::ReferenceCountedArray<ScriptComponent> remaining;

            {
                const SpinReadWriteLock::ScopedRead sl (previous->linkLock);
                remaining = previous->linkedTargets;
            }

            remaining.removeObject (this);

            {
                const SpinReadWriteLock::ScopedWrite sl (previous->linkLock);
                previous->linkedTargets.swapWith (remaining);
            }
        }

        if (target != nullptr)
        {
            juce::ReferenceCountedArray<ScriptComponent> extended;

            {
                const SpinReadWriteLock::ScopedRead sl (target->linkLock);
                extended = target->linkedTargets;
            }

            extended.addIfNotAlreadyThere (this);

            {
                const SpinReadWriteLock::ScopedWrite sl (target->linkLock);
                target->linkedTargets.swapWith (extended);
            }
        }

        const SpinReadWriteLock::ScopedWrite sl (linkLock);
        linkedComponent = target.get();
    }

    applyLinkResetList();

    if (target != nullptr)
        setValue (target->getValue());
}

void Content::ScriptComponent::applyLinkResetList()
{
    const auto list = getLinkResetList();

    if (auto* followed = getLinkedComponent())
    {
        juce::DynamicObject::Ptr properties (new juce::DynamicObject());

        for (const auto& [index, value] : list)
            properties->setProperty (getIdFor (index), value.isUndefined() ? followed->getPropertyValue (index) : value);

        applyPropertiesFromObject (juce::var (properties.get()));

        for (const auto& entry : list)
            deactivateProperty (getIdFor (entry.first));

        return;
    }

    for (const auto& entry : list)
        activateProperty (getIdFor (entry.first));

    hideDefaultProperties();
}

//==============================================================================
void Content::ScriptComponent::setControlCallback (const juce::var& controlFunction)
{
    using InlineObject = VantorJavascriptEngine::RootObject::InlineFunction::Object;

    if (auto* f = dynamic_cast<InlineObject*> (controlFunction.getObject()))
    {
        if (f->parameters.size() == 2)
        {
            juce::var old;

            {
                const SpinReadWriteLock::ScopedWrite sl (callbackLock);
                old = std::exchange (controlCallback, controlFunction);
                controlCallbackSet.store (true, std::memory_order_release);
            }
        }
        else if (composesMisuseTexts())
        {
            dropMisuseText ("Control Callback function must have 2 parameters: component and value");
        }

        return;
    }

    // A broadcaster stands where the function would: it is called with
    // (component, value) and checks the count itself.
    if (auto* broadcaster = dynamic_cast<ScriptingObjects::ScriptBroadcaster*> (controlFunction.getObject()))
    {
        juce::var old;

        {
            const SpinReadWriteLock::ScopedWrite sl (callbackLock);
            old = std::exchange (controlCallback, controlFunction);
            controlCallbackSet.store (true, std::memory_order_release);
        }

        // The broadcaster lists the component among its sources.
        broadcaster->addAsSource (this, "onControl");
        return;
    }

    if (controlFunction.isVoid() || controlFunction.isUndefined())
    {
        juce::var old;

        {
            const SpinReadWriteLock::ScopedWrite sl (callbackLock);
            controlCallbackSet.store (false, std::memory_order_release);
            old = std::exchange (controlCallback, juce::var());
        }

        return;
    }

    if (composesMisuseTexts())
        dropMisuseText ("Control Callback function must be a inline function");
}

juce::var Content::ScriptComponent::getControlCallback() const
{
    const SpinReadWriteLock::ScopedRead sl (callbackLock);
    return controlCallback;
}

//==============================================================================
// All in one order (sequentially consistent): a value stored before the
// slot was seen taken is read by the take that frees the slot after it.
bool Content::ScriptComponent::markPending (double value) noexcept
{
    pendingValue.store (value, std::memory_order_seq_cst);
    return pendingKinds.fetch_or (pendingChange, std::memory_order_seq_cst) == 0;
}

bool Content::ScriptComponent::markValueMessagePending() noexcept
{
    return pendingKinds.fetch_or (pendingValueMessage, std::memory_order_seq_cst) == 0;
}

bool Content::ScriptComponent::markConnectionPending() noexcept
{
    return pendingKinds.fetch_or (pendingConnection, std::memory_order_seq_cst) == 0;
}

int Content::ScriptComponent::takePendingKinds() noexcept
{
    return pendingKinds.exchange (0, std::memory_order_seq_cst);
}

// The value before its number: a take that reads a number reads its value
// (or a later one, which then comes again with its own number).
bool Content::ScriptComponent::markMergedHostChange (double value, std::uint64_t number) noexcept
{
    mergedHostValue.store (value, std::memory_order_seq_cst);
    mergedHostNumber.store (number, std::memory_order_seq_cst);
    return pendingKinds.fetch_or (pendingHostChange, std::memory_order_seq_cst) == 0;
}

std::pair<double, std::uint64_t> Content::ScriptComponent::takeMergedHostChange() noexcept
{
    // From here on the host's values queue again; one merged meanwhile is
    // marked again and comes at the next delivery.
    mergingHostChanges.store (false, std::memory_order_seq_cst);
    const auto number = mergedHostNumber.load (std::memory_order_seq_cst);
    return { mergedHostValue.load (std::memory_order_seq_cst), number };
}

bool Content::ScriptComponent::acceptHostChange (std::uint64_t number) noexcept
{
    if (number <= deliveredHostNumber)
        return false;

    deliveredHostNumber = number;
    return true;
}

} // namespace ScriptingApi
} // namespace vantor
