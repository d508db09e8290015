// Purging of the sampler: the purge modes of its Purged parameter, the async
// purger of mic positions and the lazy-load job of its voices.

#include "sampler/module/ModulatorSampler.h"

#include "frontend/debug/DebugLogger.h"
#include "frontend/controller/MainController.h"
#include "frontend/threads/SampleManager.h"
#include "sampler/module/ModulatorSamplerVoice.h"
#include "sampler/module/PlayFromPurger.h"
#include "sampler/sound/ModulatorSamplerSoundPool.h"

#include <limits>

namespace vantor
{

//==============================================================================
void ModulatorSampler::logToDebugLog (const juce::String& message)
{
    getMainController()->getDebugLogger().logMessage (message);
}

//==============================================================================
void ModulatorSampler::setPurgeMode (int mode)
{
    mode = juce::jlimit (0, 2, mode);

    if (mode == 2)
    {
        setPurged (false, false);
        setLazyLoading (true, true);
        return;
    }

    if (lazyLoad.load())
    {
        // The opposite of the wanted state, so that the purge step below
        // runs (and reloads or frees every preload) in every case.
        purged.store (mode == 0);
        setLazyLoading (false, false);
    }

    setPurged (mode == 1, true);
}

void ModulatorSampler::setPurged (bool shouldBePurged, bool asynchronous)
{
    if (shouldBePurged == purged.load())
        return;

    logToDebugLog ((shouldBePurged ? "**Purging samples** from " : "**Unpurging samples** from ") + getId());

    if (! asynchronous)
    {
        purged.store (shouldBePurged);

        const SpinReadWriteLock::ScopedRead sr (soundLock);

        for (int i = 0; i < getNumSounds(); ++i)
            if (auto* s = getSamplerSound (i))
                s->setPurged (shouldBePurged);

        return;
    }

    juce::WeakReference<ModulatorSampler> weakThis (this);

    callStructural ([weakThis, shouldBePurged]()
                    {
                        auto* s = weakThis.get();

                        if (s == nullptr)
                            return;

                        s->purged.store (shouldBePurged);

                        {
                            SoundIterator it (*s);

                            while (auto* sound = it.getNextSound())
                                sound->setPurged (shouldBePurged);
                        }

                        s->refreshPreloadSizes();
                        s->refreshMemoryUsage();
                    },
                    false);
}

void ModulatorSampler::setLazyLoading (bool shouldLoadLazily, bool refresh)
{
    if (shouldLoadLazily == lazyLoad.load())
        return;

    lazyLoad.store (shouldLoadLazily);

    if (! refresh)
        return;

    juce::WeakReference<ModulatorSampler> weakThis (this);

    callStructural ([weakThis]()
                    {
                        auto* s = weakThis.get();

                        if (s == nullptr)
                            return;

                        if (s->getNumSounds() > 0)
                            s->refreshPreloadSizes();

                        s->refreshStreamingBuffers();
                        s->refreshMemoryUsage();
                    },
                    false);
}

void ModulatorSampler::setMicPositionEnabled (int index, bool shouldBeEnabled)
{
    if (! juce::isPositiveAndBelow (index, maxChannels))
        return;

    auto& channel = channels[(size_t) index];

    if (channel.enabled.exchange (shouldBeEnabled) != shouldBeEnabled)
        asyncPurger->triggerAsyncUpdate();
}

//==============================================================================
ModulatorSampler::AsyncPurger::AsyncPurger (ModulatorSampler& s)
    : sampler (s)
{
}

ModulatorSampler::AsyncPurger::~AsyncPurger()
{
    stopTimer();
    cancelPendingUpdate();
}

void ModulatorSampler::AsyncPurger::timerCallback()
{
    triggerAsyncUpdate();
    stopTimer();
}

void ModulatorSampler::AsyncPurger::handleAsyncUpdate()
{
    if (sampler.sampleMap->getCurrentSamplePool().isBusy())
    {
        startTimer (100);
        return;
    }

    {
        SoundIterator it (sampler);

        while (auto* sound = it.getNextSound())
        {
            if (sound->isPurged())
                continue;

            for (int j = 0; j < sound->getNumMicSamples() && j < maxChannels; ++j)
                sound->setMicPositionPurged (j, ! sampler.channels[(size_t) j].enabled.load());
        }
    }

    sampler.refreshPreloadSizes();
}

//==============================================================================
void ModulatorSamplerVoice::setLazyLoadJob (bool shouldHaveJob)
{
    waitingForPurge.store (false);

    if (shouldHaveJob && lazyLoadJob == nullptr)
        lazyLoadJob = std::make_unique<PlayFromPurger> (*this);
    else if (! shouldHaveJob)
        lazyLoadJob.reset();
}

void ModulatorSamplerVoice::scheduleLazyLoad (ModulatorSamplerSound& sound, int midiNoteNumber, float velocity)
{
    const auto offline = streamingVoice.getLoader().isNonRealtime();

    waitingForPurge.store (true);

    if (! lazyLoadJob->schedule (&sound, midiNoteNumber, velocity, offline))
    {
        // An earlier start's load of another sound is still under way: this
        // one is dropped.
        resetVoice();
        return;
    }

    // Offline the data is there already (unless this start waits for a
    // load that was queued before).
    if (offline)
        resumeAfterLazyLoad();
}

bool ModulatorSamplerVoice::resumeAfterLazyLoad()
{
    if (lazyLoadJob == nullptr)
    {
        waitingForPurge.store (false);
        resetVoice();
        return false;
    }

    switch (lazyLoadJob->getState())
    {
        case PlayFromPurger::State::Waiting:
            return false;

        case PlayFromPurger::State::GaveUp:
            waitingForPurge.store (false);
            resetVoice();
            return false;

        case PlayFromPurger::State::Ready:
            break;
    }

    waitingForPurge.store (false);
    startNoteInternal (lazyLoadJob->getNote(), lazyLoadJob->getVelocity());
    return isActive();
}

//==============================================================================
ModulatorSamplerVoice::PlayFromPurger::PlayFromPurger (ModulatorSamplerVoice& v)
    : SampleThreadPool::Job ("Play from purge"),
      voice (v)
{
}

ModulatorSamplerVoice::PlayFromPurger::~PlayFromPurger()
{
    detachFromPool();
}

bool ModulatorSamplerVoice::PlayFromPurger::schedule (ModulatorSamplerSound* soundToLoad, int noteNumber, float noteVelocity,
                                                       bool runNow)
{
    if (soundToLoad == nullptr)
        return false;

    // The fields below belong to the loading thread while the job is
    // queued; an earlier request that has not run yet keeps them. A start
    // of the sound that request loads waits for it (the voice ended and
    // started again meanwhile): it plays the new note once that load is
    // done.
    if (isQueued() || isRunning())
    {
        if (soundToLoad != requestedSound.load())
            return false;

        note.store (noteNumber);
        velocity.store (noteVelocity);
        return true;
    }

    if (sound.get() != soundToLoad)
    {
        // A sound left by a request that never ran is released on the
        // loading thread, never here.
        if (sound != nullptr)
        {
            if (staleSound != nullptr)
                return false;

            staleSound = std::move (sound);
        }

        sound = soundToLoad;
    }

    requestedSound.store (soundToLoad);
    note.store (noteNumber);
    velocity.store (noteVelocity);

    // A stop asked of an earlier run (or of its queue entry) must not stop
    // this one.
    resetJobState();
    request.store (request.load() + 1);

    if (runNow)
    {
        runJob();
        return true;
    }

    if (auto* pool = voice.sampler.getMainController()->getSampleManager().getGlobalSampleThreadPool())
    {
        pool->addJob (this);
        return true;
    }

    runJob();
    return true;
}

ModulatorSamplerVoice::PlayFromPurger::State ModulatorSamplerVoice::PlayFromPurger::getState() const noexcept
{
    const auto current = request.load();

    if (finished.load() == current)
        return State::Ready;

    if (failed.load() == current)
        return State::GaveUp;

    // Taken out of the queue unrun (clearPendingTasks).
    if (shouldStop() && ! isQueued())
        return State::GaveUp;

    return State::Waiting;
}

SampleThreadPool::Job::JobStatus ModulatorSamplerVoice::PlayFromPurger::runJob()
{
    auto& sampler = voice.sampler;
    const auto current = request.load();
    const ModulatorSamplerSound::Ptr target (std::move (sound));
    const ModulatorSamplerSound::Ptr stale (std::move (staleSound));

    const auto giveUp = [this, current]()
    {
        failed.store (current);
        return jobHasFinished;
    };

    if (target == nullptr)
        return giveUp();

    auto size = juce::roundToInt (sampler.getAttribute (ModulatorSampler::PreloadSize));

    // Scaled in 64 bits: a stored size near the int range must not wrap.
    if (size != -1)
        size = (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(), (juce::int64) std::numeric_limits<int>::max(),
                                   (juce::int64) size * (juce::int64) sampler.getPreloadMultiplier());

    if (target->needsWholeSamplePreload())
        size = -1;

    const ModulatorSamplerSound::ScopedLazyLoad scope (*target);

    for (int i = 0; i < target->getNumMicSamples(); ++i)
    {
        if (shouldStop())
            return giveUp();

        auto* mic = target->getMicSample (i);

        if (mic == nullptr)
            continue;

        try
        {
            mic->setPreloadSize (size, false);
            sampler.prepareOfflineReadsWhileOffline (*mic);
        }
        catch (const StreamingSamplerSound::LoadingError& e)
        {
            sampler.logToDebugLog ("Error at preloading sample " + e.fileName + ": " + e.errorDescription);
            return giveUp();
        }
    }

    sampler.refreshMemoryUsage (true);
    finished.store (current);
    return jobHasFinished;
}

} // namespace vantor
