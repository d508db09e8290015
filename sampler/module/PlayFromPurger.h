#pragma once

// ModulatorSamplerVoice::PlayFromPurger ("Play from purge"): the lazy-load
// job of a sampler voice. While its sampler loads lazily, a voice whose sound
// has an enabled mic sample without preload data does not start at once: it
// hands the sound to this job and waits, silent. The job loads the preload of
// every mic sample of the sound on the sample-loading thread (PreloadSize x
// the preload multiplier, the whole sample for a sound pitched beyond what
// streaming can keep up with) and refreshes the memory usage; the voice then
// starts the note in its next block on the audio thread, so every change of
// the voice's playing state stays on that thread even when the voice is
// reset while it waits.
//
// A job that is asked to stop (SampleThreadPool::clearPendingTasks takes it
// out of the queue, or signalJobShouldExit during its run) gives up: the
// voice stops waiting and ends. Scheduling it again clears the stop request,
// so a later note loads normally.
//
// Threads: schedule and getState on the audio thread (schedule never waits
// or allocates; offline it runs the job at once on the calling thread);
// runJob on the sample-loading thread. One job per voice, made and deleted
// by the sampler's refreshStreamingBuffers while the voices are killed.

#include "sampler/module/ModulatorSamplerVoice.h"
#include "sampler/streaming/SampleThreadPool.h"

#include <atomic>
#include <cstdint>

namespace vantor
{

class ModulatorSamplerVoice::PlayFromPurger : public SampleThreadPool::Job
{
public:
    enum class State
    {
        Waiting,
        Ready,
        GaveUp
    };

    explicit PlayFromPurger (ModulatorSamplerVoice& voice);
    ~PlayFromPurger() override;

    // Asks for the sound's preloads, to start the note (which includes the
    // transpose amount) with the velocity afterwards. While an earlier
    // request is still queued or running, a request for the same sound
    // takes its place (the note and velocity change, the load is the one
    // under way); one for another sound is refused (false, nothing asked).
    // With runNow the load runs on the calling thread before it returns.
    bool schedule (ModulatorSamplerSound* sound, int note, float velocity, bool runNow);

    // The state of the latest request.
    State getState() const noexcept;

    int getNote() const noexcept { return note.load(); }
    float getVelocity() const noexcept { return velocity.load(); }

    JobStatus runJob() override;

private:
    ModulatorSamplerVoice& voice;

    // Set by schedule, taken (and released) by the run on its thread.
    ModulatorSamplerSound::Ptr sound;
    ModulatorSamplerSound::Ptr staleSound;
    // The sound of the latest request (compared only, never used: the job
    // holds it while the request is queued or running).
    std::atomic<ModulatorSamplerSound*> requestedSound { nullptr };
    std::atomic<int> note { 0 };
    std::atomic<float> velocity { 0.0f };

    // The number of the latest request and of the last one that loaded or
    // gave up.
    std::atomic<std::uint32_t> request { 0 };
    std::atomic<std::uint32_t> finished { 0 };
    std::atomic<std::uint32_t> failed { 0 };

    JUCE_DECLARE_NON_COPYABLE (PlayFromPurger)
};

} // namespace vantor
