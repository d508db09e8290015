#include "frontend/debug/DebugRenderer.h"

#include "platform/threads/ThreadStop.h"

namespace vantor
{

DebugRenderer::DebugRenderer (MainController* mc, FinishCallback onFinish)
    : AudioRendererBase (mc),
      finishCallback (std::move (onFinish))
{
}

DebugRenderer::~DebugRenderer()
{
    // The run calls into this class: it ends before this part goes.
    platform::stopWithoutKilling (*this, 1000, [] { juce::Logger::writeToLog ("The debug render is still running: waiting for it to end"); });
}

void DebugRenderer::render (const VantorEventBuffer& events)
{
    // The running render reads the event and channel buffers that a new
    // one would replace: it is left to finish, and the new one refused.
    if (events.isEmpty() || isThreadRunning())
        return;

    eventBuffers.clear();
    auto* b = eventBuffers.add (new VantorEventBuffer());

    for (int i = 0; i < events.getNumUsed(); ++i)
        b->addEvent (events.getEvent (i));

    initAfterFillingEventBuffer();
}

void DebugRenderer::callUpdateCallback (bool finished, double)
{
    if (! finished || ! finishCallback || channels.isEmpty())
        return;

    float* pointers[maxNumChannels] = {};
    const auto numChannels = juce::jmin (maxNumChannels, channels.size());
    const auto length = channels.getFirst()->getNumSamples();
    bool allThere = true;

    for (int c = 0; c < numChannels; ++c)
    {
        pointers[c] = channels[c]->getWritePointer();
        allThere = allThere && pointers[c] != nullptr && channels[c]->getNumSamples() >= length;
    }

    if (length > 0 && allThere)
    {
        juce::AudioBuffer<float> result (pointers, numChannels, length);
        finishCallback (result);
    }
    else
    {
        // Events that all sit at the start: a result without samples.
        juce::AudioBuffer<float> result (numChannels, 0);
        finishCallback (result);
    }
}

} // namespace vantor
