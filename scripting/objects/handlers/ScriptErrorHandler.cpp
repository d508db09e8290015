#include "scripting/objects/handlers/ScriptErrorHandler.h"

#include "frontend/controller/MainController.h"
#include "frontend/threads/KillStateHandler.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

#include <memory>

namespace vantor
{
namespace ScriptingObjects
{

namespace
{
using juce::var;

ScriptErrorHandler& self (ApiClass* o) noexcept { return *static_cast<ScriptErrorHandler*> (o); }

int toInt (const var& v) noexcept { return ApiHelpers::toIntArgument (v); }

std::uint32_t bitOf (int state) noexcept { return std::uint32_t (1) << (unsigned) state; }

// The states whose message carries the text to show.
bool carriesOwnText (int state) noexcept
{
    return state == OverlayMessageBroadcaster::CriticalCustomErrorMessage
        || state == OverlayMessageBroadcaster::CustomErrorMessage
        || state == OverlayMessageBroadcaster::CustomInformation;
}

MainController* controllerOf (ProcessorWithScriptingContent* owner) noexcept
{
    return owner != nullptr ? owner->getScriptMainController() : nullptr;
}
} // namespace

ScriptErrorHandler::ScriptErrorHandler (ProcessorWithScriptingContent* owner)
    : ConstScriptingObject (owner, 7),
      mc (controllerOf (owner)),
      errorCallback (*this, 2),
      releaser (*this, mc != nullptr ? mc->getGlobalUIUpdater() : nullptr)
{
    addConstant ("AppDataDirectoryNotFound", (int) OverlayMessageBroadcaster::AppDataDirectoryNotFound);
    addConstant ("CriticalCustomErrorMessage", (int) OverlayMessageBroadcaster::CriticalCustomErrorMessage);
    addConstant ("SamplesNotInstalled", (int) OverlayMessageBroadcaster::SamplesNotInstalled);
    addConstant ("SamplesNotFound", (int) OverlayMessageBroadcaster::SamplesNotFound);
    addConstant ("IllegalBufferSize", (int) OverlayMessageBroadcaster::IllegalBufferSize);
    addConstant ("CustomErrorMessage", (int) OverlayMessageBroadcaster::CustomErrorMessage);
    addConstant ("CustomInformation", (int) OverlayMessageBroadcaster::CustomInformation);

    // The script shows the states itself from now on, also after this
    // object is gone.
    if (mc != nullptr)
    {
        mc->addOverlayListener (this);
        mc->disableDefaultOverlay();
    }

    addFunction1 ("setErrorCallback", [] (var& r, ApiClass* o, var a) { self (o).setErrorCallback (a); r = var::undefined(); });
    addFunction2 ("setCustomMessageToShow", [] (var& r, ApiClass* o, var a, var b)
                  { self (o).setCustomMessageToShow (toInt (a), b.toString()); r = var::undefined(); });
    addFunction1 ("clearErrorLevel", [] (var& r, ApiClass* o, var a) { self (o).clearErrorLevel (toInt (a)); r = var::undefined(); });
    addFunction0 ("clearAllErrors", [] (var& r, ApiClass* o) { self (o).clearAllErrors(); r = var::undefined(); });
    addFunction0 ("getErrorMessage", [] (var& r, ApiClass* o) { r = self (o).getErrorMessage(); });
    addFunction0 ("getNumActiveErrors", [] (var& r, ApiClass* o) { r = self (o).getNumActiveErrors(); });
    addFunction0 ("getCurrentErrorLevel", [] (var& r, ApiClass* o) { r = self (o).getCurrentErrorLevel(); });
    addFunction1 ("simulateErrorEvent", [] (var& r, ApiClass* o, var a) { self (o).simulateErrorEvent (toInt (a)); r = var::undefined(); });

    // Started once the object is whole (off the message thread the start
    // is posted there).
    releaser.start();
}

ScriptErrorHandler::~ScriptErrorHandler()
{
    // No tick reaches the texts from here on; what is still retired goes
    // with the members.
    releaser.detach();

    if (mc != nullptr)
        mc->removeOverlayListener (this);
}

bool ScriptErrorHandler::isCallerOnAudioThread() const noexcept
{
    return MainController::KillStateHandler::isAudioThread (mc);
}

void ScriptErrorHandler::overlayMessageSent (int state, const juce::String& message)
{
    if (! isKeptState (state))
        return;

    activeErrors.fetch_or (bitOf (state));

    if (carriesOwnText (state))
    {
        // The replaced text is released after the lock.
        juce::String previous (message);

        {
            const SpinLock::ScopedLockType sl (textLock);
            std::swap (customMessages[(size_t) state], previous);
        }
    }

    notifyCurrentError (true);
}

void ScriptErrorHandler::setErrorCallback (const juce::var& callback)
{
    // Not called now: the states that came before are told with the next
    // event or the next clearErrorLevel that leaves one.
    errorCallback.set (callback, "onErrorCallback", true);
}

void ScriptErrorHandler::setCustomMessageToShow (int state, const juce::String& messageToShow)
{
    if (! isKeptState (state))
        return;

    juce::String previous (messageToShow);

    if (isCallerOnAudioThread())
    {
        // An audio thread never waits and never frees: a write that meets a
        // reader or the message thread, or finds no free retired place, is
        // dropped; the replaced text is parked for the message thread.
        if (! textLock.tryEnter())
            return;

        auto& slot = customMessages[(size_t) state];

        if (slot != previous && numRetired < numRetiredTexts)
        {
            std::swap (slot, previous);
            std::swap (retiredTexts[(size_t) numRetired++], previous);
            hasRetiredTexts.store (true);
        }

        textLock.exit();
        return;
    }

    const SpinLock::ScopedLockType sl (textLock);
    std::swap (customMessages[(size_t) state], previous);
}

void ScriptErrorHandler::releaseRetiredTexts()
{
    if (! hasRetiredTexts.exchange (false))
        return;

    // Released after the lock.
    std::array<juce::String, numRetiredTexts> released;

    {
        const SpinLock::ScopedLockType sl (textLock);

        for (int i = 0; i < numRetired; ++i)
            std::swap (released[(size_t) i], retiredTexts[(size_t) i]);

        numRetired = 0;
    }
}

void ScriptErrorHandler::clearErrorLevel (int stateToClear)
{
    if (! isKeptState (stateToClear))
        return;

    const auto remaining = activeErrors.fetch_and (~bitOf (stateToClear)) & ~bitOf (stateToClear);

    if (remaining != 0)
        notifyCurrentError (false);
}

void ScriptErrorHandler::clearAllErrors() noexcept
{
    activeErrors.store (0);
}

int ScriptErrorHandler::getNumActiveErrors() const noexcept
{
    auto bits = activeErrors.load();
    int n = 0;

    for (; bits != 0; bits &= bits - 1)
        ++n;

    return n;
}

int ScriptErrorHandler::getCurrentErrorLevel() const noexcept
{
    const auto bits = activeErrors.load();

    for (int i = 0; i < numStates; ++i)
        if ((bits & bitOf (i)) != 0)
            return i;

    return -1;
}

juce::String ScriptErrorHandler::getCustomText (int state) const
{
    if (! isKeptState (state))
        return {};

    if (isCallerOnAudioThread())
    {
        if (! textLock.tryEnter())
            return {};

        juce::String text (customMessages[(size_t) state]);
        textLock.exit();
        return text;
    }

    const SpinLock::ScopedLockType sl (textLock);
    return customMessages[(size_t) state];
}

juce::String ScriptErrorHandler::getErrorMessage() const
{
    const auto level = getCurrentErrorLevel();

    if (level == -1)
        return {};

    if (auto custom = getCustomText (level); custom.isNotEmpty())
        return custom;

    return OverlayMessageBroadcaster::getDefaultTextForState (level);
}

void ScriptErrorHandler::simulateErrorEvent (int state)
{
    if (isKeptState (state) && mc != nullptr)
        mc->sendOverlayMessage (state, {});
}

void ScriptErrorHandler::notifyCurrentError (bool delivering)
{
    // The pool drops what an audio thread queues; the copy below would
    // allocate there.
    if (isCallerOnAudioThread())
        return;

    auto copy = errorCallback.copy();

    if (copy == nullptr)
        return;

    // The job carries its own copy of the two arguments.
    const juce::var args[2] = { getCurrentErrorLevel(), getErrorMessage() };

    if (! delivering)
    {
        copy->call (juce::var::NativeFunctionArgs (juce::var(), args, 2));
        return;
    }

    // An overlay delivery holds the broadcaster's listener lock, and a call
    // made now on a message thread runs at once under the script lock, while
    // a compilation holding the script lock adds and removes these objects
    // as listeners: the call is posted, to run after the delivery.
    std::shared_ptr<WeakCallbackHolder> posted (std::move (copy));

    juce::MessageManager::callAsync ([posted, state = args[0], message = args[1]]
    {
        const juce::var a[2] = { state, message };
        posted->call (juce::var::NativeFunctionArgs (juce::var(), a, 2));
    });
}

} // namespace ScriptingObjects
} // namespace vantor
