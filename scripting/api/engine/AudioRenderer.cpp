#include "scripting/api/engine/AudioRenderer.h"

#include "frontend/threads/KillStateHandler.h"
#include "frontend/controller/MainController.h"
#include "platform/threads/ThreadStop.h"
#include "scripting/objects/data/ScriptingMessageHolder.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

#include <new>

namespace vantor
{

namespace
{

MainController* controllerOf (ProcessorWithScriptingContent* owner)
{
    return owner != nullptr ? owner->getScriptMainController() : nullptr;
}

} // namespace

AudioRenderer::AudioRenderer (ProcessorWithScriptingContent* owner, ApiClass* parent, const juce::var& finishCallback)
    : AudioRendererBase (controllerOf (owner)),
      callback (owner, parent, finishCallback, 1)
{
    callback.setHighPriority (true);
    callback.incRefCount();
}

AudioRenderer::~AudioRenderer()
{
    // Nothing of this render reaches the script any more, and the run, which
    // calls into this class, ends before this part goes.
    gate.close();
    platform::stopWithoutKilling (*this, 1000, [] { juce::Logger::writeToLog ("The script's render is still running: waiting for it to end"); });
}

void AudioRenderer::fillEventBuffers (const juce::var& eventList, juce::OwnedArray<VantorEventBuffer>& target)
{
    auto* list = eventList.getArray();

    if (list == nullptr)
        return;

    VantorEventBuffer* current = nullptr;

    for (const auto& element : *list)
    {
        auto* holder = ScriptingObjects::ScriptingMessageHolder::fromVar (element);

        if (holder == nullptr)
            continue;

        if (current == nullptr || current->getNumUsed() >= VantorEventBuffer::bufferSize)
            current = target.add (new VantorEventBuffer());

        current->addEvent (holder->getMessageCopy());
    }
}

bool AudioRenderer::start (const juce::var& eventList)
{
    if (getMainController() == nullptr)
        return false;

    eventBuffers.clear();
    fillEventBuffers (eventList, eventBuffers);

    if (eventBuffers.isEmpty())
        return false;

    try
    {
        initAfterFillingEventBuffer();
    }
    catch (const std::bad_alloc&)
    {
        cleanUp();
        return false;
    }

    // The preparation leaves the block size at 0 when it renders nothing
    // (the thread may have finished already when it is asked).
    return getBlockSize() > 0;
}

void AudioRenderer::callUpdateCallback (bool finished, double progress)
{
    if (! callback.hasEngine() || ! callback.hasFunction() || ! gate.isOpen())
        return;

    // A report on the way shows the samples rendered so far, which the
    // render does not write again (views, no copy); the rest of the buffers
    // is still being written. The last report hands the whole buffers.
    juce::Array<juce::var> channelList;

    for (auto& c : channels)
    {
        if (finished)
        {
            channelList.add (juce::var (c.get()));
            continue;
        }

        VariantBuffer::Ptr rendered (new VariantBuffer (0));
        rendered->referTo (c, 0, getNumRenderedSamples());
        channelList.add (juce::var (rendered.get()));
    }

    auto* update = new juce::DynamicObject();
    update->setProperty ("channels", juce::var (channelList));
    update->setProperty ("finished", finished);
    update->setProperty ("progress", progress);
    const juce::var updateObject (update);

    // The pool drops what an audio thread hands it: the render thread leaves
    // the registry for the hand-over (off the message thread only, which is
    // never one) and comes back while the render goes on.
    auto* guard = getMainController()->getKillStateHandlerIfBuilt();
    const auto leaves = guard != nullptr && guard->isAudioThread() && ! juce::MessageManager::existsAndIsCurrentThread();

    if (leaves)
        guard->unregisterAudioThread();

    gate.call (callback, { updateObject });

    if (leaves && ! finished)
        guard->registerAudioThread();
}

} // namespace vantor
