#pragma once

// Engine::PreviewHandler: Engine.playBuffer's side of the controller's
// buffer preview (frontend/controller/BufferPreview.h). Made by the first playBuffer
// call of an Engine object and owned by it; a listener of the controller's
// preview for its lifetime.
//
// A call stops the preview that plays, then builds a Job from its
// arguments: a Buffer is one channel; an array gives its first two Buffers
// as a stereo pair (other elements and further buffers are ignored), played
// at the length of the shorter one, so that neither is read past its end;
// anything else, or no samples, gives nothing to play: nothing plays and
// the function is never called. A mono buffer is heard in both channels of
// the output. A sample rate of 0 or less plays the samples at the rate the
// output runs at. The job's data is copied and handed to the controller's
// preview, and the job becomes the current one (the one it replaces is
// deleted and never reports again).
//
// Reports: every 30 ms (the pooled updater's tick on the message thread,
// which rests while no interface is open) while its preview plays, the
// current job calls the function with (true, position / length); once the
// preview stopped (ended, faded out or was stopped) with (false, 1.0), and
// then no more: at the first of the controller's notices of the stop that
// finds the preview idle (a second stop during the fade-out is told while
// the fade runs, its end again from the message thread), or at the first
// tick that finds it idle, whichever comes first. The position reports are
// low-priority jobs of the script thread pool; the last one is a
// high-priority job that withdraws the positions still queued (so it stays
// the last the function sees, also when the pool drops the rest of its
// low-priority queue after a failing job). All are withdrawn when the job
// is deleted first.
//
// Threads: play and the destruction on the script's thread (not an audio
// thread); previewStateChanged from the threads the controller tells its
// listeners on; the ticks on the message thread. The handler's lock guards
// the exchange of the current job and the hand-over of a state change to
// it; a tick takes no lock of the handler's, and a replaced job is deleted
// outside it (its deletion waits for a tick that runs it).

#include "frontend/controller/BufferPreview.h"
#include "frontend/controller/ControlledObject.h"
#include "scripting/api/engine/ScriptCallGate.h"
#include "scripting/api/engine/ScriptingApiEngine.h"
#include "ui/infrastructure/messaging/PooledUIUpdater.h"

#include <atomic>
#include <memory>

namespace vantor::ScriptingApi
{

class Engine::PreviewHandler : public ControlledObject,
                               public BufferPreviewListener
{
public:
    class Job;

    PreviewHandler (ProcessorWithScriptingContent* owner, ApiClass* parent);

    // Stops a preview of its own that plays, stops listening and deletes
    // the current job.
    ~PreviewHandler() override;

    void play (const juce::var& bufferData, const juce::var& callback, double fileSampleRate);

    void previewStateChanged (bool isPlaying, juce::AudioSampleBuffer buffer) override;

    // Whether a job is current (one that plays or still has to report).
    bool hasCurrentJob() const;

private:
    ProcessorWithScriptingContent* const owner;
    ApiClass* const parent;

    juce::CriticalSection jobLock;
    std::unique_ptr<Job> currentJob;

    JUCE_DECLARE_NON_COPYABLE (PreviewHandler)
};

class Engine::PreviewHandler::Job : public ControlledObject,
                                    public PooledUIUpdater::SimpleTimer
{
public:
    Job (ProcessorWithScriptingContent* owner, ApiClass* parent, const juce::var& bufferData,
         const juce::var& callback, double sampleRate);
    ~Job() override;

    int getNumChannels() const noexcept { return numChannels; }
    int getNumSamples() const noexcept { return numSamples; }
    double getSampleRate() const noexcept { return sampleRate; }

    bool isPlayable() const noexcept { return numChannels > 0 && numSamples > 0; }

    // The samples to play: two channels (a mono buffer in both).
    juce::AudioSampleBuffer createBuffer() const;

    // The controller's report of its preview (the end is told from here
    // when the preview is idle, else from the tick that finds it so).
    void setPlaying (bool isPlaying);

    void timerCallback() override;

private:
    enum State
    {
        waiting,   // handed over, the preview not started yet
        playing,
        stopped,   // the preview stopped after it played
        finished   // the last report was made
    };

    void report (bool isPlaying, double position);

    // The last report, once.
    void finish();

    const juce::var bufferData;
    const float* channels[2] = {};
    int numChannels = 0;
    int numSamples = -1;
    const double sampleRate;

    WeakCallbackHolder callback;
    ScriptCallGate positionGate, gate;
    std::atomic<int> state { waiting };

    JUCE_DECLARE_NON_COPYABLE (Job)
};

} // namespace vantor::ScriptingApi
