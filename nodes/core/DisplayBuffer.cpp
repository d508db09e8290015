/*
 * Connects a node to the ring buffer behind its data slot and passes its values on to it.
 * setExternalData swaps view and buffer in one write scope, then replays the last specifications,
 * so binding and prepare may come in either order. Both write methods reach the buffer through
 * withBoundBuffer.
 */
#include "nodes/core/DisplayBuffer.h"

namespace nodalis
{
namespace data
{

base::~base() = default;

void base::setExternalData (const ostrin::ExternalData& d, int)
{
    const vantor::SpinReadWriteLock::ScopedWrite sl (viewLock);
    externalData = d;
}

//==============================================================================
display_buffer_base<true>::~display_buffer_base()
{
    setExternalData ({}, -1);
    ringBuffer = nullptr;
}

void display_buffer_base<true>::setExternalData (const ostrin::ExternalData& d, int index)
{
    // The whole exchange (view and buffer) is one write scope of the view
    // lock; the base's scope inside passes for this thread.
    const vantor::SpinReadWriteLock::ScopedWrite sl (viewLock);

    // A buffer that another object has claimed since keeps that writer.
    if (ringBuffer != nullptr && ringBuffer->getCurrentWriter() == this)
        ringBuffer->setCurrentWriter (nullptr);

    base::setExternalData (d, index);

    ringBuffer = dynamic_cast<vantor::SimpleRingBuffer*> (d.obj);

    if (ringBuffer != nullptr)
    {
        ringBuffer->setCurrentWriter (this);
        initialiseRingBuffer (ringBuffer.get());

        // prepare is virtual and runs inside the write scope here, so a derived override is called
        // with the view lock held.
        if (lastSpecs.sampleRate > 0.0)
            prepare (lastSpecs);
    }
}

void display_buffer_base<true>::prepare (PrepareSpecs specs)
{
    lastSpecs = specs;

    if (ringBuffer != nullptr)
    {
        ringBuffer->setRingBufferSize (specs.numChannels, ringBuffer->getWriteBuffer().getNumSamples());
        ringBuffer->setSamplerate (specs.sampleRate);
    }
}

void display_buffer_base<true>::initialiseRingBuffer (vantor::SimpleRingBuffer* b)
{
    b->setPropertyIndex (vantor::SimpleRingBuffer::ModPlotterIndex);
}

bool display_buffer_base<true>::updateBuffer (double value, int numSamples) noexcept
{
    // Stays false when the lambda never runs; withBoundBuffer's own result tells only that it ran,
    // not what write returned.
    auto written = false;

    withBoundBuffer ([&] (vantor::SimpleRingBuffer& b)
    {
        if (b.getCurrentWriter() == this || b.isActive())
            written = b.write (value, numSamples);
    });

    return written;
}

bool display_buffer_base<true>::writeToBuffer (const float* const* channels, int numChannels, int numSamples) noexcept
{
    auto written = false;

    withBoundBuffer ([&] (vantor::SimpleRingBuffer& b)
    {
        // Unlike in updateBuffer, being the current writer does not get a block into an inactive
        // buffer.
        if (b.isActive())
            written = b.write (channels, numChannels, numSamples);
    });

    return written;
}

} // namespace data
} // namespace nodalis
