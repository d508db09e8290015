// ScriptUserPresetHandler: the custom automation slots from scripts, the
// callbacks attached to them and the undoable value updates.

#include "scripting/presets/ScriptUserPresetHandler.h"
#include "frontend/controller/ControlUndoManager.h"

#include "frontend/presets/CustomAutomationData.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/threads/LockHelpers.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

#include <algorithm>
#include <cmath>

namespace vantor
{

using juce::var;

namespace
{

// Set while the delivery timer ticks on the message thread: a synchronous
// callback reached from there is queued (the script thread may be waiting
// for the tick while it holds the script lock).
thread_local bool insideDeliveryTick = false;

// Orders value entries by the index of the slot their "id" names (an
// unknown id counts as 0).
struct AutomationIndexComparator
{
    explicit AutomationIndexComparator (const MainController::UserPresetHandler& h) : handler (h) {}

    int indexOf (const var& entry) const
    {
        return juce::jmax (0, handler.getCustomAutomationIndex (entry.getProperty ("id", var()).toString()));
    }

    bool operator() (const var& a, const var& b) const { return indexOf (a) < indexOf (b); }

    const MainController::UserPresetHandler& handler;
};

// A value that is no normal number counts as 0; one beyond the float range
// is held at its end (the slot limits it to its own range).
float entryValue (const var& entry)
{
    const auto v = ApiHelpers::toFloatArgument (entry.getProperty ("value", var()));
    return std::isnormal (v) ? v : 0.0f;
}

bool isIntegerNumber (const var& v)
{
    if (v.isInt() || v.isInt64())
        return true;

    if (! v.isDouble())
        return false;

    const auto d = (double) v;
    return std::isfinite (d) && d == std::floor (d);
}

} // namespace

//==============================================================================
void ScriptUserPresetHandler::DeliveryTimer::timerCallback()
{
    juce::ReferenceCountedArray<AttachedCallback> callbacks;

    {
        const juce::ScopedLock sl (handler.attachedLock);
        callbacks = handler.attachedCallbacks;
    }

    insideDeliveryTick = true;

    for (auto* c : callbacks)
        c->deliverPending();

    insideDeliveryTick = false;
}

//==============================================================================
ScriptUserPresetHandler::AttachedCallback::AttachedCallback (ScriptUserPresetHandler* parent, Slot* s, const var& f,
                                                             dispatch::DispatchType n)
    : slot (s),
      asyncCallback (parent->getScriptProcessor(), parent, var(), 2),
      syncCallback (parent->getScriptProcessor(), parent, var(), 2),
      dispatchType (n)
{
    auto* mc = parent->getMainController();

    listener = std::make_unique<dispatch::SingleValueSource<float>::Listener> (mc->getRootDispatcher(), this,
                                                                                [this] (int index, float value)
                                                                                { onUpdate (index, value); });

    // Every holder keeps its function: the message thread queues calls.
    WeakCallbackHolder h (parent->getScriptProcessor(), parent, f, 2);
    h.incRefCount();

    if (n == dispatch::sendNotificationSync)
    {
        syncCallback = std::move (h);
    }
    else
    {
        asyncCallback = std::move (h);
        asyncCallback.setHighPriority (n == dispatch::sendNotificationAsyncHiPriority);
    }

    seenChanges.store (slot->getChangeCount());
    seenAudioChanges.store (slot->getAudioThreadChangeCount());

    slot->getDispatcher().addValueListener (listener.get(), false, n);
}

ScriptUserPresetHandler::AttachedCallback::~AttachedCallback()
{
    // The listener leaves the slot first (waiting for a delivery running on
    // another thread), then the holders go.
    listener.reset();
    asyncCallback.clear();
    syncCallback.clear();
}

void ScriptUserPresetHandler::AttachedCallback::queueLatest()
{
    auto& holder = dispatchType == dispatch::sendNotificationSync ? syncCallback : asyncCallback;

    if (! holder.hasFunction() || ! holder.hasEngine())
        return;

    var args[2] = { slot->getIndex(), (double) slot->getLastValue() };
    holder.call (juce::var::NativeFunctionArgs (var(), args, 2));
}

void ScriptUserPresetHandler::AttachedCallback::onUpdate (int index, float value)
{
    auto* mc = slot->getMainController();

    // Nothing runs script code or allocates on an audio thread: the tick
    // picks the change up.
    if (MainController::KillStateHandler::isAudioThread (mc))
        return;

    if (dispatchType != dispatch::sendNotificationSync)
    {
        const auto count = slot->getChangeCount();

        if (seenChanges.exchange (count) != count)
            queueLatest();

        return;
    }

    // A change made on an audio thread reaches the script through the pool
    // with the latest value.
    const auto audioCount = slot->getAudioThreadChangeCount();

    if (seenAudioChanges.exchange (audioCount) != audioCount || insideDeliveryTick)
    {
        queueLatest();
        return;
    }

    if (! syncCallback.hasFunction() || ! syncCallback.hasEngine())
        return;

    // The message thread only tries the script lock: a script thread that
    // holds it may be waiting for this delivery (a listener that goes waits
    // for its running call).
    const LockHelpers::ScopedCheckedLock sl (mc, LockHelpers::Type::ScriptLock, true, LockHelpers::ScopedCheckedLock::onlyTry);

    if (sl.wasBusy() || sl.wasRefused())
    {
        queueLatest();
        return;
    }

    const var args[2] = { index, (double) value };
    const auto r = syncCallback.callSync (args, 2);

    if (r.failed())
        mc->writeToConsole (r.getErrorMessage(), 1);
}

void ScriptUserPresetHandler::AttachedCallback::deliverPending()
{
    if (dispatchType == dispatch::sendNotificationSync)
    {
        const auto audioCount = slot->getAudioThreadChangeCount();

        if (seenAudioChanges.exchange (audioCount) != audioCount)
            queueLatest();

        return;
    }

    const auto count = slot->getChangeCount();

    if (seenChanges.exchange (count) != count)
        queueLatest();
}

//==============================================================================
void ScriptUserPresetHandler::setCustomAutomation (const var& automationData)
{
    if (! automationData.isArray())
        return;

    auto* mc = getMainController();
    Slot::List list;

    for (int i = 0; i < automationData.size(); ++i)
        list.add (new Slot (list, mc, i, automationData[i]));

    // Without the custom data model the list is dropped.
    mc->getUserPresetHandler().setCustomAutomationList (list);
}

void ScriptUserPresetHandler::attachAutomationCallback (const juce::String& automationId, const var& updateCallback,
                                                        const var& isSynchronous)
{
    const auto n = ApiHelpers::getDispatchType (isSynchronous, false);
    auto slot = presetService.findCustomAutomation (automationId);

    if (slot == nullptr)
        return;

    AttachedCallback::Ptr removed;
    AttachedCallback::Ptr fresh;

    if (WeakCallbackHolder (getScriptProcessor(), this, updateCallback, 2).hasFunction())
        fresh = new AttachedCallback (this, slot.get(), updateCallback, n);

    {
        const juce::ScopedLock sl (attachedLock);

        for (int i = 0; i < attachedCallbacks.size(); ++i)
        {
            if (attachedCallbacks[i]->getSlot()->getId() == automationId)
            {
                removed = attachedCallbacks[i];
                attachedCallbacks.remove (i);
                break;
            }
        }

        if (fresh != nullptr)
            attachedCallbacks.add (fresh);
    }

    // Released outside the lock (its listener may wait for a delivery).
    removed = nullptr;

    if (fresh != nullptr)
    {
        if (deliveryTimer == nullptr)
            deliveryTimer = std::make_unique<DeliveryTimer> (*this, getMainController()->getControlChangeUpdater());

        deliveryTimer->start();
    }
}

void ScriptUserPresetHandler::clearAttachedCallbacks()
{
    juce::ReferenceCountedArray<AttachedCallback> old;

    {
        const juce::ScopedLock sl (attachedLock);
        old.swapWith (attachedCallbacks);
    }

    old.clear();
}

int ScriptUserPresetHandler::getNumAttachedCallbacks() const
{
    const juce::ScopedLock sl (attachedLock);
    return attachedCallbacks.size();
}

int ScriptUserPresetHandler::getAutomationIndex (const juce::String& automationId) const
{
    const auto& presets = presetService;
    return presets.isUsingCustomDataModel() ? presets.getCustomAutomationIndex (automationId) : -1;
}

bool ScriptUserPresetHandler::setAutomationValue (int automationIndex, float newValue)
{
    auto& presets = presetService;

    if (! presets.isUsingCustomDataModel() || ! juce::isPositiveAndBelow (automationIndex, presets.getNumCustomAutomationData()))
        return false;

    presets.callCustomAutomation (automationIndex, newValue, dispatch::sendNotificationSync);
    return true;
}

void ScriptUserPresetHandler::updateAutomationValues (const var& data, const var& sendMessage, bool useUndoManager)
{
    const auto n = ApiHelpers::getDispatchType (sendMessage, true);
    auto& presets = presetService;

    if (isIntegerNumber (data))
    {
        const auto index = ApiHelpers::toIntArgument (data);

        for (auto* slot : presets.getCustomAutomationList())
            slot->updateFromConnection (index);

        return;
    }

    if (useUndoManager)
    {
        // The script's list is sorted as without undo; the action keeps a
        // copy of it. One undo step per update.
        if (auto* entries = data.getArray())
            std::sort (entries->begin(), entries->end(), AutomationIndexComparator (presets));

        if (auto* undo = getMainController()->getControlUndoManager())
        {
            ControlUndoManager::beginNewTransaction (undo);
            ControlUndoManager::perform (undo, new AutomationValueUndoAction (this, data, n));
        }

        return;
    }

    applyAutomationValues (data, n);
}

void ScriptUserPresetHandler::applyAutomationValues (const var& list, dispatch::DispatchType n)
{
    auto* entries = list.getArray();

    if (entries == nullptr)
        return;

    auto& presets = presetService;
    std::sort (entries->begin(), entries->end(), AutomationIndexComparator (presets));

    // A copy: a synchronous callback of one slot may change the script's
    // list while the walk goes on.
    const juce::Array<var> sorted (*entries);

    for (const auto& entry : sorted)
        if (auto slot = presets.findCustomAutomation (entry.getProperty ("id", var()).toString()))
            slot->call (entryValue (entry), n);
}

var ScriptUserPresetHandler::createObjectForAutomationValues() const
{
    juce::Array<var> result;

    for (auto* slot : presetService.getCustomAutomationList())
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("id", slot->getId());
        entry->setProperty ("value", (double) slot->getLastValue());
        result.add (var (entry));
    }

    return result;
}

//==============================================================================
AutomationValueUndoAction::AutomationValueUndoAction (ScriptUserPresetHandler* h, const var& values, dispatch::DispatchType n)
    : newValues (values.clone()),
      dispatchType (n),
      handler (h)
{
    // A copy: a script that edits its list afterwards changes nothing that
    // redo applies.
    juce::Array<var> old;

    if (h != nullptr && newValues.isArray())
    {
        const auto& presets = h->getMainController()->getUserPresetHandler();

        for (const auto& entry : *newValues.getArray())
        {
            if (entry.getDynamicObject() == nullptr)
                continue;

            const auto id = entry.getProperty ("id", var()).toString();

            if (auto slot = presets.findCustomAutomation (id))
            {
                auto* o = new juce::DynamicObject();
                o->setProperty ("id", id);
                o->setProperty ("value", (double) slot->getLastValue());
                old.add (var (o));
            }
        }
    }

    oldValues = old;
}

bool AutomationValueUndoAction::apply (const var& values)
{
    auto* h = handler.get();

    if (h == nullptr)
        return false;

    h->applyAutomationValues (values, dispatchType);
    return true;
}

bool AutomationValueUndoAction::perform()
{
    return apply (newValues);
}

bool AutomationValueUndoAction::undo()
{
    return apply (oldValues);
}

} // namespace vantor
