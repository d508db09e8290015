#pragma once

// ScopedVoiceStateLock: the controller's audio lock for a change that both
// the audio thread and other threads make (killing or resetting every voice
// of a sound generator, fading its master effects out). A thread that is not
// an audio thread takes the lock through the engine's checked lock and waits
// for the block being rendered. An audio thread never waits: it normally
// holds the lock already while it renders (the lock is re-entrant), and when
// another thread holds it the scope only tries it and reports that it holds
// nothing (canProceed() is false); the caller then leaves the change out.
//
// With lockIfTrue false (callers pass a module's live flag where the change
// needs the lock only in a running tree) nothing is taken and the change may
// proceed.
//
// Threads: any.

#include "frontend/threads/KillStateHandler.h"
#include "frontend/threads/LockHelpers.h"
#include "frontend/controller/MainController.h"

#include <optional>

namespace vantor
{

class ScopedVoiceStateLock
{
public:
    ScopedVoiceStateLock (MainController* mc, bool lockIfTrue = true)
    {
        if (! lockIfTrue || mc == nullptr)
            return;

        auto* guard = mc->getKillStateHandlerIfBuilt();

        if (guard != nullptr && guard->isAudioThread())
        {
            tryLock.emplace (mc->getAudioLock());
            proceed = tryLock->isLocked();
            return;
        }

        checkedLock.emplace (mc, LockHelpers::Type::AudioLock, true);
    }

    // False only on an audio thread that found the lock held by another thread.
    bool canProceed() const noexcept { return proceed; }

private:
    std::optional<juce::ScopedTryLock> tryLock;
    std::optional<LockHelpers::ScopedCheckedLock> checkedLock;
    bool proceed = true;

    JUCE_DECLARE_NON_COPYABLE (ScopedVoiceStateLock)
};

} // namespace vantor
