/*
 * Lets scripts ask which thread they run on and what the kill-state handler knows about audio,
 * export and locks, and run a function on the loading thread with the voices killed. A script call
 * enters through a lambda registered in the constructor, which converts the arguments and forwards
 * them to a method. The methods that need engine state fetch the handler anew through the script
 * processor's main controller and answer false when there is none. Script constants and the
 * engine's thread kinds are separate numberings, translated by toThreadKind and toConstant. The
 * object itself stores no thread state.
 */
#include "scripting/api/ScriptingApiThreads.h"

#include "frontend/controller/CodeHandler.h"
#include "frontend/threads/LockHelpers.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/objects/WeakCallbackHolder.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

#include <iterator>

namespace vantor::ScriptingApi
{

namespace
{
using juce::var;
using KSH = MainController::KillStateHandler;

// The downcast is unchecked: it relies on these lambdas being registered by the Threads
// constructor alone, so that the object handed back to them is a Threads.
Threads& self (ApiClass* o) noexcept
{
    return *static_cast<Threads*> (o);
}

int argToInt (const var& v) noexcept
{
    return ApiHelpers::toIntArgument (v);
}

// Names and argument counts, in the same order as the addFunction calls in the constructor. The
// two are written out separately, so a method added, moved or given another argument must be
// changed in both.
const ApiClass::MethodInfo methodList[] = {
    { "getCurrentThread", 0 }, { "isAudioRunning", 0 }, { "isCurrentlyExporting", 0 },
    { "isLockedByCurrentThread", 1 }, { "getLockerThread", 1 }, { "isLocked", 1 },
    { "killVoicesAndCall", 1 }, { "toString", 1 }, { "getCurrentThreadName", 0 }
};

} // namespace

// The 6 passed to ApiClass matches the six constants added below. Iterator gets no constant,
// although toString has a text for it.
Threads::Threads (ProcessorWithScriptingContent* owner)
    : ApiClass (6),
      ScriptingObject (owner)
{
    addConstant ("Audio", (int) Audio);
    addConstant ("Scripting", (int) Scripting);
    addConstant ("Loading", (int) Loading);
    addConstant ("UI", (int) UI);
    addConstant ("Unknown", (int) Unknown);
    addConstant ("Free", (int) Free);

    addFunction0 ("getCurrentThread", [] (var& r, ApiClass* o) { r = self (o).getCurrentThread(); });
    addFunction0 ("isAudioRunning", [] (var& r, ApiClass* o) { r = self (o).isAudioRunning(); });
    addFunction0 ("isCurrentlyExporting", [] (var& r, ApiClass* o) { r = self (o).isCurrentlyExporting(); });
    addFunction1 ("isLockedByCurrentThread", [] (var& r, ApiClass* o, var a) { r = self (o).isLockedByCurrentThread (argToInt (a)); });
    // Static methods need no object, hence the unnamed ApiClass parameter here and in isLocked and
    // toString.
    addFunction1 ("getLockerThread", [] (var& r, ApiClass*, var a) { r = getLockerThread (argToInt (a)); });
    addFunction1 ("isLocked", [] (var& r, ApiClass*, var a) { r = isLocked (argToInt (a)); });
    addFunction1 ("killVoicesAndCall", [] (var& r, ApiClass* o, var a) { r = self (o).killVoicesAndCall (a); });
    addFunction1 ("toString", [] (var& r, ApiClass*, var a) { r = toString (argToInt (a)); });
    addFunction0 ("getCurrentThreadName", [] (var& r, ApiClass* o) { r = self (o).getCurrentThreadName(); });
}

const juce::Array<ApiClass::MethodInfo>& Threads::getMethodList()
{
    // Built from the table on the first call and kept until the program ends, so the returned
    // reference stays valid.
    static const juce::Array<MethodInfo> list (methodList, (int) std::size (methodList));
    return list;
}

MainController* Threads::getMainController() const noexcept
{
    auto* owner = getScriptProcessor();
    return owner != nullptr ? owner->getScriptMainController() : nullptr;
}

//==============================================================================
Threads::ThreadKind Threads::toThreadKind (int constant) noexcept
{
    // Constants without a case of their own, Unknown and Iterator among them, become Other, as
    // does a number that is no constant at all.
    switch (constant)
    {
        case UI:        return ThreadKind::Message;
        case Scripting: return ThreadKind::Script;
        case Loading:   return ThreadKind::SampleLoading;
        case Audio:     return ThreadKind::Audio;
        case Free:      return ThreadKind::None;
        default:        return ThreadKind::Other;
    }
}

int Threads::toConstant (ThreadKind kind) noexcept
{
    // Switches on the plain int because one case is a number without an enumerator name here.
    // Iterator is never answered.
    switch ((int) kind)
    {
        case (int) ThreadKind::Message:       return UI;
        case (int) ThreadKind::SampleLoading: return Loading;
        case (int) ThreadKind::Audio:
        case 3:                               return Audio;
        case (int) ThreadKind::Script:        return Scripting;
        case (int) ThreadKind::None:          return Free;
        default:                              return Unknown;
    }
}

juce::String Threads::toString (int constant)
{
    switch (constant)
    {
        case UI:        return "Message Thread";
        case Scripting: return "Scripting Thread";
        case Loading:   return "Sample Thread";
        case Iterator:  return "Iterator Thread (never used)";
        case Audio:     return "Audio Thread";
        case Free:      return "Free (unlocked)";
        // Shares the default's text, so every integer a script passes gets a readable answer.
        case Unknown:
        default:        return "Unknown Thread";
    }
}

//==============================================================================
int Threads::getCurrentThread() const noexcept
{
    return toConstant (KSH::getCurrentThreadKind (getMainController()));
}

bool Threads::isAudioRunning() const noexcept
{
    auto* mc = getMainController();
    auto* guard = mc != nullptr ? mc->getKillStateHandlerIfBuilt() : nullptr;
    return guard != nullptr && guard->isAudioRunning();
}

bool Threads::isCurrentlyExporting() const noexcept
{
    auto* mc = getMainController();
    auto* guard = mc != nullptr ? mc->getKillStateHandlerIfBuilt() : nullptr;
    // An offline renderer names its thread as the export thread while it
    // renders (whichever thread asks).
    return guard != nullptr && guard->getExportThread() != nullptr;
}

bool Threads::isLockedByCurrentThread (int lockNumber) const noexcept
{
    // One owner record per lock number: anything else names no lock.
    if (! juce::isPositiveAndBelow (lockNumber, LockHelpers::numLockTypes))
        return false;

    auto* mc = getMainController();
    auto* guard = mc != nullptr ? mc->getKillStateHandlerIfBuilt() : nullptr;

    if (guard == nullptr)
        return false;

    // Compares kinds of thread, not thread identities. The range check above has to come first,
    // since the cast accepts every integer.
    return guard->getLockOwnerKind ((LockHelpers::Type) lockNumber) == guard->getCurrentThreadKind();
}

int Threads::getLockerThread (int threadThatIsLocked) noexcept
{
    // Works on the argument alone, through both translations: UI becomes Message and comes back as
    // UI, Free becomes None and comes back as Free.
    return toConstant (toThreadKind (threadThatIsLocked));
}

bool Threads::isLocked (int thread) noexcept
{
    return getLockerThread (thread) != Free;
}

bool Threads::killVoicesAndCall (const juce::var& functionToExecute)
{
    auto* owner = getScriptProcessor();
    auto* mc = getMainController();
    auto* guard = mc != nullptr ? mc->getKillStateHandlerIfBuilt() : nullptr;

    // The guard takes no calls from an audio thread (and the holder below
    // would allocate there).
    if (guard == nullptr || guard->isAudioThread())
        return false;

    // Built for a call without arguments (the 0), which callSync below matches with a null
    // argument pointer and a count of 0.
    WeakCallbackHolder holder (owner, this, functionToExecute, 0);

    // The copy that travels to the loading thread keeps its function.
    holder.incRefCount();

    // Captures a copy of the holder, so the reference count has to be raised before this line. The
    // lambda is mutable because the holder is used through non-const calls, and it may run several
    // times: each Pending answer leads to another attempt, so nothing before the lock check may
    // have a lasting effect.
    KSH::ProcessorFunction f = [holder, mc] (Processor*) mutable
    {
        // The loading thread runs this inside its pool's job lock, which a
        // thread that holds the script lock may wait for (a module change
        // that clears the pool's pending jobs): the script lock is only
        // tried, and while another thread holds it the call stays queued and
        // runs again after a pause (with the voices still killed).
        const LockHelpers::ScopedCheckedLock sl (mc, LockHelpers::Type::ScriptLock, true,
                                                 LockHelpers::ScopedCheckedLock::onlyTry);

        // A refusal ends the call for good and the function never runs, whereas a busy lock below
        // only postpones it.
        if (sl.wasRefused())
            return Dispatchable::Status::Cancelled;

        if (sl.wasBusy())
            return Dispatchable::Status::Pending;

        // A recompilation, which holds the script lock, deleted the engine
        // the function belongs to.
        if (! holder.hasFunction() || ! holder.hasEngine())
            return Dispatchable::Status::Cancelled;

        // Runs with the script lock still held from the try above, so the engine just checked
        // can't be deleted by a recompilation during the call. The lock is released when the
        // lambda returns.
        const auto result = holder.callSync (nullptr, 0);

        // A script error goes to the console under the owner's name and the call still counts as
        // Done, so a failing function isn't repeated.
        if (result.failed())
            mc->getConsoleHandler().writeToConsole (result.getErrorMessage(), MainController::CodeHandler::Error,
                                                    holder.getOwnerAsProcessor());

        return Dispatchable::Status::Done;
    };

    // The result is the handler's own answer to the request. The script function's return value
    // isn't passed back, and its errors don't show here.
    return guard->killVoicesAndCall (getOwnerAsProcessor(), f, ThreadKind::SampleLoading);
}

} // namespace vantor::ScriptingApi
