#include "scripting/objects/handlers/ScriptedMidiAutomationHandler.h"

#include "frontend/controller/MainController.h"
#include "frontend/presets/MidiControllerAutomationHandler.h"
#include "frontend/threads/KillStateHandler.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/objects/data/ValueTreeConverters.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

#include <cmath>
#include <memory>

namespace vantor
{
namespace ScriptingObjects
{

namespace
{
using juce::var;

ScriptedMidiAutomationHandler& self (ApiClass* o) noexcept { return *static_cast<ScriptedMidiAutomationHandler*> (o); }

MainController* controllerOf (ProcessorWithScriptingContent* owner) noexcept
{
    return owner != nullptr ? owner->getScriptMainController() : nullptr;
}

// The popup setters build lists: refused on an audio thread with a script
// error, as every allocation there is (the data setter, which builds a whole
// table, does nothing there).
void refuseOnAudioThread (MainController* mc, const char* method)
{
    if (MainController::KillStateHandler::isAudioThread (mc))
        throw juce::String (method) + " can't be called on the audio thread";
}

// The bits the handler keeps for the popup numbers.
constexpr int numPopupBits = 256;

// A stated controller that is a number but no finite one names no list.
bool hasUnreadableController (const var& element)
{
    if (auto* o = element.getDynamicObject())
    {
        const auto* c = o->getProperties().getVarPointer ("Controller");
        return c != nullptr && (c->isDouble() || c->isInt() || c->isInt64()) && ! std::isfinite ((double) *c);
    }

    return false;
}
} // namespace

struct ScriptedMidiAutomationHandler::Relay : public SafeChangeListener
{
    void changeListenerCallback (SafeChangeBroadcaster*) override
    {
        std::unique_ptr<WeakCallbackHolder> callback;
        juce::var data;

        {
            const juce::ScopedLock sl (lock);

            if (owner == nullptr)
                return;

            owner->readUpdate (callback, data);
        }

        // Posted: a synchronous delivery holds the handler's lock, and a call
        // made now on a message thread runs at once under the script lock,
        // while a compilation holding the script lock adds and removes these
        // relays as listeners. The call holds its own copies.
        if (callback != nullptr)
        {
            std::shared_ptr<WeakCallbackHolder> posted (std::move (callback));
            juce::MessageManager::callAsync ([posted, data] { posted->callWithValue (data); });
        }
    }

    // Held while a change message reads the object; re-entrant.
    juce::CriticalSection lock;
    // Null once the object is being destroyed (written under the lock).
    ScriptedMidiAutomationHandler* owner = nullptr;
};

ScriptedMidiAutomationHandler::ScriptedMidiAutomationHandler (ProcessorWithScriptingContent* owner)
    : ConstScriptingObject (owner, 0),
      mc (controllerOf (owner)),
      handler (mc != nullptr ? &mc->getMidiControlAutomationHandler() : nullptr),
      updateCallback (*this, 1),
      relay (std::make_shared<Relay>())
{
    relay->owner = this;

    if (handler != nullptr)
        handler->addChangeListener (relay.get());

    addFunction0 ("getAutomationDataObject", [] (var& r, ApiClass* o) { r = self (o).getAutomationDataObject(); });
    addFunction1 ("setAutomationDataFromObject", [] (var& r, ApiClass* o, var a) { self (o).setAutomationDataFromObject (a); r = var::undefined(); });
    addFunction1 ("setControllerNumbersInPopup", [] (var& r, ApiClass* o, var a) { self (o).setControllerNumbersInPopup (a); r = var::undefined(); });
    addFunction1 ("setExclusiveMode", [] (var& r, ApiClass* o, var a)
                  { self (o).setExclusiveMode (ApiHelpers::toBoolArgument (a)); r = var::undefined(); });
    addFunction1 ("setUpdateCallback", [] (var& r, ApiClass* o, var a) { self (o).setUpdateCallback (a); r = var::undefined(); });
    addFunction1 ("setConsumeAutomatedControllers", [] (var& r, ApiClass* o, var a)
                  { self (o).setConsumeAutomatedControllers (ApiHelpers::toBoolArgument (a)); r = var::undefined(); });
    addFunction2 ("setControllerNumberNames", [] (var& r, ApiClass* o, var a, var b)
                  { self (o).setControllerNumberNames (a.toString(), b); r = var::undefined(); });
}

ScriptedMidiAutomationHandler::~ScriptedMidiAutomationHandler()
{
    {
        // Waits for a change message reading the object on the message
        // thread; later ones find no object.
        const juce::ScopedLock sl (relay->lock);
        relay->owner = nullptr;
    }

    if (handler != nullptr)
        handler->removeChangeListener (relay.get());

    // A pooled delivery on the message thread may hold the relay from
    // before its removal: it is deleted there, after that delivery.
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && ! mm->isThisTheMessageThread())
        juce::MessageManager::callAsync ([r = std::move (relay)] {});
}

juce::var ScriptedMidiAutomationHandler::getAutomationDataObject() const
{
    if (handler == nullptr)
        return juce::var (juce::Array<var>());

    return ValueTreeConverters::convertChildrenToArray (handler->exportAsValueTree());
}

void ScriptedMidiAutomationHandler::setAutomationDataFromObject (const juce::var& automationData)
{
    if (handler == nullptr || MainController::KillStateHandler::isAudioThread (mc))
        return;

    const juce::Identifier treeType (handler->getStateId());
    const juce::Identifier childType ("Controller");
    juce::ValueTree v;

    if (auto* elements = automationData.getArray())
    {
        juce::Array<var> kept;

        for (const auto& e : *elements)
            if (! hasUnreadableController (e))
                kept.add (e);

        v = ValueTreeConverters::convertDynamicObjectToValueTree (var (kept), treeType, childType);
    }

    // Anything else (and a conversion that gave no tree) removes every
    // mapping.
    if (! v.hasType (treeType))
        v = juce::ValueTree (treeType);

    handler->restoreFromValueTree (v);
}

void ScriptedMidiAutomationHandler::setControllerNumbersInPopup (const juce::var& numberArray)
{
    refuseOnAudioThread (mc, "setControllerNumbersInPopup");

    if (handler == nullptr)
        return;

    juce::BigInteger numbers;

    if (auto* elements = numberArray.getArray())
    {
        for (const auto& e : *elements)
        {
            // Bounded: a script's number never sizes the set.
            const auto n = ApiHelpers::toIntArgument (e);

            if (juce::isPositiveAndBelow (n, numPopupBits))
                numbers.setBit (n);
        }
    }

    handler->setControllerNumbersInPopup (numbers);
}

void ScriptedMidiAutomationHandler::setExclusiveMode (bool shouldBeExclusive) noexcept
{
    if (handler != nullptr)
        handler->setExclusiveMode (shouldBeExclusive);
}

void ScriptedMidiAutomationHandler::setConsumeAutomatedControllers (bool shouldBeConsumed) noexcept
{
    if (handler != nullptr)
        handler->setConsumeAutomatedControllers (shouldBeConsumed);
}

void ScriptedMidiAutomationHandler::setControllerNumberNames (const juce::String& ccName, const juce::var& nameArray)
{
    refuseOnAudioThread (mc, "setControllerNumberNames");

    if (handler == nullptr)
        return;

    juce::StringArray names;

    if (auto* elements = nameArray.getArray())
        for (const auto& e : *elements)
            names.add (e.toString());

    handler->setControllerNumberNames (ccName, names);
}

void ScriptedMidiAutomationHandler::setUpdateCallback (const juce::var& callback)
{
    if (auto now = updateCallback.set (callback, "onMidiAutomationUpdate", false); now != nullptr && now->hasEngine())
    {
        const auto data = getAutomationDataObject();
        now->callSync (&data, 1);
    }
}

void ScriptedMidiAutomationHandler::readUpdate (std::unique_ptr<WeakCallbackHolder>& callback, juce::var& data)
{
    callback = updateCallback.copy();

    if (callback != nullptr)
        data = getAutomationDataObject();
}

} // namespace ScriptingObjects
} // namespace vantor
