#pragma once

// tryCountActiveVoices: the voices the controller's root chain plays, for a
// display that asks from the message thread. The chain's list of sound
// generators changes (and its generators are deleted) under the iterator
// lock while a preset loads on the sample-loading thread, so the count is
// taken under that lock, only tried: while another thread holds it the
// answer is false and the count stays as it was.
//
// Threads: the message thread (any thread but the audio thread that holds
// no engine lock above the iterator lock).

#include "frontend/controller/MainController.h"
#include "frontend/threads/LockHelpers.h"

namespace vantor
{

inline bool tryCountActiveVoices (MainController& mc, int& numVoices)
{
    const LockHelpers::ScopedCheckedLock sl (&mc, LockHelpers::Type::IteratorLock, true,
                                             LockHelpers::ScopedCheckedLock::onlyTry);

    // (A thread that holds the lock already counts at once.)
    if (sl.wasBusy() || sl.wasRefused())
        return false;

    numVoices = mc.getNumActiveVoices();
    return true;
}

} // namespace vantor
