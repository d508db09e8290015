#include "scripting/objects/ScriptLockSlices.h"

#include "frontend/controller/MainController.h"
#include "frontend/threads/KillStateHandler.h"

#include <chrono>
#include <thread>

namespace vantor
{

namespace
{
// Between two tries of a taken lock, and after a hand-over: long enough for
// a thread that the release woke to take the lock, also on one core.
constexpr auto pause = std::chrono::microseconds (200);
} // namespace

ScriptLockSlices::ScriptLockSlices (MainController* controller, const std::atomic<int>& l)
    : mc (controller), loans (l), previous (current)
{
    current = this;
}

ScriptLockSlices::~ScriptLockSlices()
{
    letGo();
    current = previous;
}

ScriptLockHandOver* ScriptLockSlices::getHandOver() const noexcept
{
    auto* guard = mc != nullptr ? mc->getKillStateHandlerIfBuilt() : nullptr;
    return guard != nullptr ? &guard->getScriptLockHandOver() : nullptr;
}

bool ScriptLockSlices::take()
{
    if (holdsOrBorrows())
        return true;

    auto* handOver = getHandOver();

    // A thread that only tries the lock asked for it: it has it first.
    if (handOver != nullptr)
        handOver->waitWhileAsked();

    for (;;)
    {
        // A thread that holds the lock waits for this one to stop.
        if (loans.load() > 0)
        {
            onLoan = true;
            ScriptSlices::setRunsOnLentLock (true);
            return true;
        }

        held.emplace (mc, LockHelpers::Type::ScriptLock, true, LockHelpers::ScopedCheckedLock::onlyTryOnce);

        if (held->holdsLock())
        {
            if (handOver != nullptr)
                handOver->setHeldInSlices (true);

            slices.emplace (static_cast<ScriptSlices::Holder&> (*this), handOver != nullptr ? &handOver->getAskers() : nullptr);
            return true;
        }

        const auto refused = held->wasRefused();
        const auto busy = held->wasBusy();
        held.reset();

        if (refused)
            return false;

        // Held by this thread already: nothing of its own to hand over.
        if (! busy)
            return true;

        std::this_thread::sleep_for (pause);
    }
}

void ScriptLockSlices::letGo()
{
    slices.reset();

    if (held.has_value() && held->holdsLock())
        if (auto* handOver = getHandOver())
            handOver->setHeldInSlices (false);

    held.reset();

    if (onLoan)
    {
        onLoan = false;
        ScriptSlices::setRunsOnLentLock (false);
    }
}

bool ScriptLockSlices::holdsLaterEngineLock() const noexcept
{
    auto* guard = mc != nullptr ? mc->getKillStateHandlerIfBuilt() : nullptr;

    if (guard == nullptr)
        return false;

    for (auto type : { LockHelpers::Type::SampleLock, LockHelpers::Type::IteratorLock, LockHelpers::Type::AudioLock })
        if (guard->isLockOwnedByCurrentThread (type))
            return true;

    return false;
}

void ScriptLockSlices::handOver()
{
    if (! held.has_value() || holdsLaterEngineLock())
        return;

    letGo();
    std::this_thread::sleep_for (pause);

    if (! take())
        throw juce::String ("The script lock could not be taken again");
}

//==============================================================================
ScriptLockSlices::WaitScope::WaitScope()
{
    auto* s = current;

    if (s == nullptr || ! s->held.has_value() || ScriptSlices::isHeld() || s->holdsLaterEngineLock())
        return;

    slices = s;
    slices->letGo();
}

ScriptLockSlices::WaitScope::~WaitScope()
{
    // Refused only by the order checks, which nothing here changed. What
    // the thread keeps in the interpreter's nodes is put back, as after a
    // hand-over.
    if (slices != nullptr && slices->take())
        ScriptSlices::resumeKept();
}

} // namespace vantor
