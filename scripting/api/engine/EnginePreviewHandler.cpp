#include "scripting/api/engine/EnginePreviewHandler.h"

#include "frontend/controller/MainController.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "ui/data/VariantBuffer.h"

#include <cmath>

namespace vantor::ScriptingApi
{

namespace
{

MainController* controllerOf (ProcessorWithScriptingContent* owner)
{
    return owner != nullptr ? owner->getScriptMainController() : nullptr;
}

PooledUIUpdater* updaterOf (ProcessorWithScriptingContent* owner)
{
    auto* mc = controllerOf (owner);
    return mc != nullptr ? mc->getGlobalUIUpdater() : nullptr;
}

} // namespace

//==============================================================================
Engine::PreviewHandler::PreviewHandler (ProcessorWithScriptingContent* o, ApiClass* p)
    : ControlledObject (controllerOf (o)),
      owner (o),
      parent (p)
{
    if (auto* mc = getMainController())
        mc->addPreviewListener (this);
}

Engine::PreviewHandler::~PreviewHandler()
{
    std::unique_ptr<Job> last;

    {
        const juce::ScopedLock sl (jobLock);
        last = std::move (currentJob);
    }

    if (auto* mc = getMainController())
    {
        if (last != nullptr)
            mc->stopBufferToPlay();

        mc->removePreviewListener (this);
    }

    last.reset();
}

bool Engine::PreviewHandler::hasCurrentJob() const
{
    const juce::ScopedLock sl (jobLock);
    return currentJob != nullptr;
}

void Engine::PreviewHandler::play (const juce::var& bufferData, const juce::var& callback, double fileSampleRate)
{
    auto* mc = getMainController();

    if (mc == nullptr)
        return;

    // 0 plays the samples at the rate the output runs at.
    const auto rate = std::isfinite (fileSampleRate) && fileSampleRate > 0.0 ? fileSampleRate : 0.0;

    mc->stopBufferToPlay();

    auto job = std::make_unique<Job> (owner, parent, bufferData, callback, rate);

    if (! job->isPlayable())
        return;

    const auto buffer = job->createBuffer();
    std::unique_ptr<Job> replaced;

    {
        // Current before the preview starts, so that the start is its own.
        const juce::ScopedLock sl (jobLock);
        replaced = std::move (currentJob);
        currentJob = std::move (job);
        currentJob->start();
    }

    replaced.reset();

    mc->setBufferToPlay (buffer, rate);
}

void Engine::PreviewHandler::previewStateChanged (bool isPlaying, juce::AudioSampleBuffer)
{
    const juce::ScopedLock sl (jobLock);

    if (currentJob != nullptr)
        currentJob->setPlaying (isPlaying);
}

//==============================================================================
Engine::PreviewHandler::Job::Job (ProcessorWithScriptingContent* owner, ApiClass* parent, const juce::var& data,
                                  const juce::var& f, double rate)
    : ControlledObject (controllerOf (owner)),
      SimpleTimer (updaterOf (owner), false),
      bufferData (data),
      sampleRate (rate),
      callback (owner, parent, f, 2)
{
    callback.incRefCount();

    auto take = [this] (const juce::var& v)
    {
        auto* b = VariantBuffer::getBuffer (v);

        if (b == nullptr || numChannels >= 2)
            return;

        channels[numChannels++] = b->getReadPointer();
        numSamples = numSamples < 0 ? b->getNumSamples() : juce::jmin (numSamples, b->getNumSamples());
    };

    if (auto* list = bufferData.getArray())
    {
        for (const auto& element : *list)
            take (element);
    }
    else
    {
        take (bufferData);
    }

    for (int c = 0; c < numChannels; ++c)
        if (channels[c] == nullptr)
            numSamples = 0;
}

Engine::PreviewHandler::Job::~Job()
{
    positionGate.close();
    gate.close();
    detachFromUpdater();
}

juce::AudioSampleBuffer Engine::PreviewHandler::Job::createBuffer() const
{
    if (! isPlayable())
        return {};

    juce::AudioSampleBuffer b (2, numSamples);
    b.copyFrom (0, 0, channels[0], numSamples);
    b.copyFrom (1, 0, channels[numChannels > 1 ? 1 : 0], numSamples);
    return b;
}

void Engine::PreviewHandler::Job::setPlaying (bool isPlaying)
{
    if (isPlaying)
    {
        auto expected = (int) waiting;

        if (! state.compare_exchange_strong (expected, (int) playing) && expected == (int) stopped)
            state.compare_exchange_strong (expected, (int) playing);

        return;
    }

    // A stop of a preview that played, or a later one of the same preview:
    // a second stop during the fade-out is told at once, while the fade
    // still runs, and its end comes as one more stop notice from the
    // message thread.
    auto expected = (int) playing;

    if (! state.compare_exchange_strong (expected, (int) stopped) && expected != (int) stopped)
        return;

    // The end is told at once when the preview no longer plays (the pooled
    // updater rests while no interface is open); a stop while it still
    // fades, or one that comes late while another start of ours plays,
    // leaves it to the next stop notice or the tick that finds the preview
    // idle, whichever comes first.
    auto* mc = getMainController();

    if (mc == nullptr || mc->getPreviewBufferPosition() < 0)
        finish();
}

void Engine::PreviewHandler::Job::timerCallback()
{
    auto* mc = getMainController();
    const auto s = state.load();

    if (mc == nullptr || s == waiting || s == finished)
        return;

    const auto position = mc->getPreviewBufferPosition();

    if (position >= 0)
    {
        report (true, juce::jlimit (0.0, 1.0, (double) position / (double) numSamples));
        return;
    }

    if (s == stopped)
        finish();
}

void Engine::PreviewHandler::Job::finish()
{
    auto expected = (int) stopped;

    if (! state.compare_exchange_strong (expected, (int) finished))
        return;

    // The last word: the positions still queued are withdrawn, and it goes
    // at high priority, which the pool keeps when a low-priority job of any
    // module fails and the rest of that queue is dropped.
    positionGate.close();
    gate.call (callback, { false, 1.0 }, true);
    stop();
}

void Engine::PreviewHandler::Job::report (bool isPlaying, double position)
{
    positionGate.call (callback, { isPlaying, position });
}

} // namespace vantor::ScriptingApi
