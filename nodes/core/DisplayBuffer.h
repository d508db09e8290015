#pragma once

// Node objects bound to complex data.
//
// data::base: a node object bound to one complex data object; it keeps the
// view (ostrin::ExternalData) its data slot hands it. The view changes under
// the write side of its view lock; a reader on another thread (the audio
// thread) holds the read side while it uses the view (ScopedViewRead, which
// never waits), so it sees the old view or the new one, never a mix.
//
// data::display_buffer_base<true>: a node object that publishes values to a
// display ring buffer. Binding a view of a ring buffer takes a reference to
// the buffer, makes this object the buffer's current writer, lets the node
// name the property object its display needs (initialiseRingBuffer: class
// 1000, the modulation plotter, unless a node names another) and, when the
// node was prepared before, sizes the buffer by the last specifications.
// Binding any other view (a table, the empty view) lets the ring buffer go.
// prepare gives a bound buffer the channel count and sample rate of the
// specifications (keeping its length). updateBuffer writes one value for a
// number of samples from the audio callback, writeToBuffer a block of
// channels, and withBoundBuffer hands the bound buffer to any other
// audio-thread access (a clear, a write period).
//
// Threads:
// - setExternalData and prepare: where the network binds data slots and
//   prepares nodes (message, script or loading thread); they resize the ring
//   buffer, which allocates. setExternalData holds the view lock's write
//   side, so a block that processes meanwhile meets the old binding or the
//   new one (or, while the exchange runs, writes nothing).
// - updateBuffer, writeToBuffer, withBoundBuffer: the audio thread; never
//   blocks or allocates. It registers
//   on the bound object's data lock without waiting and writes only when
//   that succeeded (a resize or a rebinding that holds the lock drops the
//   value).
// - The destructor unbinds (as setExternalData with the empty view).

#include "nodes/core/PerVoiceData.h"
#include "ui/data/ExternalData.h"
#include "ui/data/SimpleRingBuffer.h"

namespace nodalis
{
namespace data
{

struct base
{
    virtual ~base();

    // Stores the view (under the write side of the view lock).
    virtual void setExternalData (const ostrin::ExternalData& d, int index);

    // The read side of the view lock when it was free of writers at this
    // moment (any thread, no wait, no allocation); use the view only while
    // holdsLock().
    struct ScopedViewRead
    {
        explicit ScopedViewRead (const base& b) noexcept : sl (b.viewLock) {}
        bool holdsLock() const noexcept { return sl.holdsLock(); }

    private:
        vantor::SpinReadWriteLock::ScopedTryRead sl;
    };

    ostrin::ExternalData externalData;
    mutable vantor::SpinReadWriteLock viewLock;
};

template <bool EnableBuffer>
struct display_buffer_base;

template <>
struct display_buffer_base<true> : public base,
                                   public vantor::SimpleRingBuffer::WriterBase
{
    display_buffer_base() = default;
    ~display_buffer_base() override;

    // Leaves the buffer bound before (when this object is its writer),
    // stores the view and binds the ring buffer it shows, if any.
    void setExternalData (const ostrin::ExternalData& d, int index) override;

    // Stores the specifications; a bound buffer takes their channel count
    // (keeping its length) and sample rate.
    virtual void prepare (PrepareSpecs specs);

    // Names the property object the display needs: the modulation plotter's
    // (1000).
    virtual void initialiseRingBuffer (vantor::SimpleRingBuffer* b);

    // Writes the value for numSamples samples into the bound buffer when
    // this object is its writer or the buffer is active; false when nothing
    // was written (no buffer, an inactive buffer of another writer, a
    // resize in progress).
    bool updateBuffer (double value, int numSamples) noexcept;

    // Writes numSamples samples of the channels (the buffer takes at most
    // its own channel count) into the bound buffer while it is active;
    // false when nothing was written (no buffer, an inactive buffer, a
    // resize in progress).
    bool writeToBuffer (const float* const* channels, int numChannels, int numSamples) noexcept;

    // Calls f (vantor::SimpleRingBuffer&) with the bound buffer while the
    // binding may be read without waiting; false when it could not (no
    // buffer, a rebinding or a resize in progress).
    template <typename F>
    bool withBoundBuffer (F&& f) noexcept
    {
        const ScopedViewRead view (*this);

        if (! view.holdsLock() && ! viewLock.isWriteLockedByCurrentThread())
            return false;

        auto* object = externalData.obj;
        const vantor::SpinReadWriteLock::ScopedTryRead sl (object != nullptr ? &object->getDataLock() : nullptr);

        if (ringBuffer == nullptr)
            return false;

        // The binding may only be read while the registration holds (or on
        // the thread that holds the write side, or when the lock is off).
        if (! sl.holdsLock())
        {
            auto& lock = object->getDataLock();

            if (lock.isEnabled() && ! lock.isWriteLockedByCurrentThread())
                return false;
        }

        f (*ringBuffer);
        return true;
    }

    vantor::SimpleRingBuffer::Ptr ringBuffer;
    PrepareSpecs lastSpecs;

    JUCE_DECLARE_NON_COPYABLE (display_buffer_base)
};

} // namespace data
} // namespace nodalis
