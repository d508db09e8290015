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

    if (ringBuffer != nullptr && ringBuffer->getCurrentWriter() == this)
        ringBuffer->setCurrentWriter (nullptr);

    base::setExternalData (d, index);

    ringBuffer = dynamic_cast<vantor::SimpleRingBuffer*> (d.obj);

    if (ringBuffer != nullptr)
    {
        ringBuffer->setCurrentWriter (this);
        initialiseRingBuffer (ringBuffer.get());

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
    const ScopedViewRead view (*this);

    if (! view.holdsLock() && ! viewLock.isWriteLockedByCurrentThread())
        return false;

    auto* object = externalData.obj;
    const vantor::SpinReadWriteLock::ScopedTryRead sl (object != nullptr ? &object->getDataLock() : nullptr);

    if (ringBuffer == nullptr)
        return false;

    // The binding may only be read while the registration holds (or on the
    // thread that holds the write side, or when the lock is off).
    if (! sl.holdsLock())
    {
        auto& lock = object->getDataLock();

        if (lock.isEnabled() && ! lock.isWriteLockedByCurrentThread())
            return false;
    }

    if (ringBuffer->getCurrentWriter() == this || ringBuffer->isActive())
        return ringBuffer->write (value, numSamples);

    return false;
}

} // namespace data
} // namespace nodalis
