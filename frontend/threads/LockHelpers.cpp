#include "frontend/threads/LockHelpers.h"

#include "frontend/threads/KillStateHandler.h"
#include "frontend/controller/MainController.h"
#include "scripting/engine/CallDepth.h"

#include <juce_events/juce_events.h>

namespace vantor
{

namespace
{

using Type = LockHelpers::Type;
using Reason = LockHelpers::BadLockException::Reason;

// The lock that stands for the MessageLock and unknown numbers. No engine
// code takes it; it exists so that the lookup always has an answer.
juce::CriticalSection& getUnusedLock()
{
    static juce::CriticalSection lock;
    return lock;
}

bool isValidEngineLock (Type type)
{
    return type >= Type::ScriptLock && type <= Type::AudioLock;
}

} // namespace

juce::String LockHelpers::getLockName (int type)
{
    switch (type)
    {
        case 0: return "MessageLock";
        case 1: return "ScriptLock";
        case 2: return "SampleLock";
        case 3: return "IteratorLock";
        case 4: return "AudioLock";
        default: return {};
    }
}

//==============================================================================
juce::String LockHelpers::BadLockException::getReasonName (Reason r)
{
    switch (r)
    {
        case Reason::LockedBySameThread: return "LockedBySameThread";
        case Reason::WhyULockMessageThread: return "WhyULockMessageThread";
        case Reason::MessageThreadIsLocked: return "MessageThreadIsLocked";
        case Reason::PossibleDeadlock: return "PossibleDeadlock";
        case Reason::SampleLockWhileIterating: return "SampleLockWhileIterating";
        default: return {};
    }
}

juce::String LockHelpers::BadLockException::getErrorMessage() const
{
    return "Error at acquiring " + getLockName (type) + ": " + getReasonName (reason);
}

juce::String LockHelpers::getCurrentExceptionText()
{
    try
    {
        throw;
    }
    catch (const BadLockException& e)
    {
        return e.getErrorMessage();
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    catch (const juce::String& s)
    {
        return s;
    }
    catch (...)
    {
        return "unknown exception";
    }
}

//==============================================================================
juce::CriticalSection& LockHelpers::getLock (MainController* mc, Type type)
{
    if (mc != nullptr)
    {
        switch (type)
        {
            case Type::ScriptLock: return mc->getScriptLock();
            case Type::SampleLock: return mc->getSampleLock();
            case Type::IteratorLock: return mc->getIteratorLock();
            case Type::AudioLock: return mc->getAudioLockUnchecked();
            default: break;
        }
    }

    return getUnusedLock();
}

bool LockHelpers::noMessageManagerLockHeld()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm == nullptr)
        return true;

    return ! (mm->currentThreadHasLockedMessageManager() && ! mm->isThisTheMessageThread());
}

bool LockHelpers::isLockedBySameThread (MainController* mc, Type type)
{
    if (type == Type::MessageLock)
        return juce::MessageManager::existsAndIsLockedByCurrentThread();

    if (! isValidEngineLock (type) || mc == nullptr)
        return false;

    // A thread that runs on a script lock lent to it (ScriptLockSlices) is
    // covered by its lender's hold: the guards that keep a holder from
    // waiting for another thread apply to it as well, since the lender
    // waits for it.
    if (type == Type::ScriptLock && ScriptSlices::runsOnLentLock())
        return true;

    if (auto* guard = mc->getKillStateHandlerIfBuilt())
        return guard->isLockOwnedByCurrentThread (type);

    return false;
}

juce::CriticalSection& LockHelpers::getLockChecked (MainController* mc, Type type)
{
    // The same-thread test comes first: a thread that holds the lock learns
    // that, not that the order would be broken.
    if (isLockedBySameThread (mc, type))
        throw BadLockException (type, Reason::LockedBySameThread);

    if (type == Type::MessageLock)
        throw BadLockException (type, Reason::WhyULockMessageThread);

    if (! noMessageManagerLockHeld())
        throw BadLockException (type, Reason::MessageThreadIsLocked);

    return getLockAfterOrderChecks (mc, type);
}

juce::CriticalSection& LockHelpers::getLockAfterOrderChecks (MainController* mc, Type type)
{
    if (type == Type::IteratorLock)
    {
        if (isLockedBySameThread (mc, Type::SampleLock))
            throw BadLockException (type, Reason::SampleLockWhileIterating);

        return getLock (mc, type);
    }

    if (isValidEngineLock (type))
    {
        for (int higher = (int) type + 1; higher < numLockTypes; ++higher)
            if (isLockedBySameThread (mc, (Type) higher))
                throw BadLockException (type, Reason::PossibleDeadlock);
    }

    return getLock (mc, type);
}

//==============================================================================
LockHelpers::ScopedCheckedLock::ScopedCheckedLock (MainController* controller, Type t, bool lockIfTrue, Mode mode)
    : mc (controller), type (t)
{
    if (! lockIfTrue)
        return;

    auto* guard = mc != nullptr ? mc->getKillStateHandlerIfBuilt() : nullptr;

    // A thread that holds the lock already (or runs on a script lock lent to
    // it) takes it again for nothing. The engine code in this scope counts
    // on the script lock: a thread that holds it in slices keeps it.
    if ((guard != nullptr && isValidEngineLock (type) && guard->isLockOwnedByCurrentThread (type))
        || (type == Type::ScriptLock && ScriptSlices::runsOnLentLock()))
    {
        if (type == Type::ScriptLock)
        {
            heldAlready = true;
            ScriptSlices::holdSlice();
        }

        return;
    }

    juce::CriticalSection* l = nullptr;

    // A thread that holds JUCE's message-manager lock without being the
    // message thread (a host's thread while the Linux VST3 wrapper builds the
    // editor or releases an instance) must not wait for an engine lock: its
    // holder might wait for the message thread. It tries the lock once
    // instead, which cannot deadlock, and is refused only when the lock is
    // taken.
    bool entered = false;

    try
    {
        try
        {
            l = &getLockChecked (mc, type);
        }
        catch (const BadLockException& e)
        {
            if (e.getReason() != BadLockException::Reason::MessageThreadIsLocked)
                throw;

            l = &getLockAfterOrderChecks (mc, type);

            if (! l->tryEnter())
                throw;

            entered = true;
        }
    }
    catch (const BadLockException& e)
    {
        refused = true;

        if (mc != nullptr)
            mc->writeToConsole (e.getErrorMessage(), 1);

        return;
    }

    if (entered)
    {
        // Taken by the single try above.
    }
    else if (mode != wait)
    {
        // A thread that holds the script lock in slices hands it over at its
        // next check point when it is asked for; an audio thread never waits
        // for that.
        const auto asks = mode == onlyTry && type == Type::ScriptLock && guard != nullptr && ! guard->isAudioThread();

        if (! l->tryEnter() && ! (asks && guard->getScriptLockHandOver().askFor (*l)))
        {
            busy = true;
            return;
        }
    }
    else
    {
        l->enter();
    }

    lock = l;

    if (guard != nullptr && isValidEngineLock (type))
        guard->setLockOwnedByCurrentThread (type);
}

LockHelpers::ScopedCheckedLock::~ScopedCheckedLock()
{
    if (heldAlready)
        ScriptSlices::releaseSlice();

    if (lock == nullptr)
        return;

    // The owner record is cleared before the lock is left, so the next owner
    // never sees a stale record of this thread.
    if (auto* guard = mc != nullptr ? mc->getKillStateHandlerIfBuilt() : nullptr)
        if (isValidEngineLock (type))
            guard->clearLockOwner (type);

    lock->exit();
}

} // namespace vantor
