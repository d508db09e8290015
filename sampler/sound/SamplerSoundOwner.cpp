/*
 * Holds the part of the sound list's handling that works through the sampler's virtual methods:
 * choosing how a loading step runs, emptying the list from its end, and walking it without waiting
 * for a writer.
 */
#include "sampler/sound/SamplerSoundOwner.h"

#include "core/tree/Processor.h"
#include "sampler/sound/ModulatorSamplerSound.h"

namespace vantor
{

bool SamplerSoundOwner::callWithSampleLoadingRule (std::function<void()> f)
{
    using ThreadKind = MainController::KillStateHandler::ThreadKind;

    auto& module = getSamplerModule();
    auto* mc = module.getMainController();
    auto& guard = mc->getKillStateHandler();

    if (guard.getCurrentThreadKind() == ThreadKind::SampleLoading
        && (! module.isOnAir() || LockHelpers::isLockOwnedByCurrentThreadKind (mc, LockHelpers::Type::SampleLock)))
    {
        f();
        return true;
    }

    // f is copied into the call because that may run after this method has returned.
    return guard.killVoicesAndCall (
        &module, [f] (Processor*)
        {
            f();
            return SafeFunctionCall::Status::Done;
        },
        ThreadKind::SampleLoading);
}

void SamplerSoundOwner::deleteAllSounds()
{
    while (getNumSounds() > 0)
    {
        const auto before = getNumSounds();
        deleteSound (getSamplerSound (before - 1));

        // A deleteSound that leaves the count unchanged would otherwise keep this loop running
        // forever.
        if (getNumSounds() >= before)
            break;
    }
}

SamplerSoundOwner::SoundIterator::SoundIterator (const SamplerSoundOwner& o)
    : owner (o), lock (o.getSoundLock())
{
    if (lock.isWriteLockedByCurrentThread() || ! lock.isEnabled())
    {
        canRead = true;
    }
    else
    {
        // A failed try leaves both flags false: getNextSound then gives null from its first call,
        // and the destructor releases nothing.
        holdsRead = lock.tryEnterRead();
        canRead = holdsRead;
    }
}

SamplerSoundOwner::SoundIterator::~SoundIterator()
{
    if (holdsRead)
        lock.exitRead();
}

ModulatorSamplerSound* SamplerSoundOwner::SoundIterator::getNextSound()
{
    if (! canRead)
        return nullptr;

    while (index < owner.getNumSounds())
        if (auto* s = owner.getSamplerSound (index++))
            return s;

    return nullptr;
}

} // namespace vantor
