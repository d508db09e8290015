#pragma once

// SimpleRingBuffer: the complex data kind "DisplayBuffer", which carries
// audio or control data from a writer on the audio thread (a modulator, an
// analyser, an envelope) to displays on the message thread. The writer
// appends samples to an internal ring; on every delivered display event the
// buffer (its own first listener) copies the ring into its read buffer, oldest
// sample first, and lets its property object transform it; displays draw from
// the read buffer.
//
// A reference-counted property object gives the buffer its size rules
// ("BufferLength", "NumChannels"), its other properties and the path that
// draws it. Writers name the kind of object they need by a class index;
// createPropertyObject is the registry that makes one (1000: the modulation
// plotter's object; 2001 and 2002: the attack/release and AHDSR envelope
// displays of nodes/envelope; 3001, 3002 and 3003: the spectrum,
// oscilloscope and goniometer objects of nodes/analyse; 9000: the
// oscillator's waveform display of nodes/generators; any other index: none,
// and the buffer takes a plain object). Objects that store a size
// ("BufferLength" 65536 and "NumChannels" 1 for 1000, 8192 and 1 for 3002)
// size a new ring that has none.
//
// Ring buffers are never stored: the text form is empty and any text is
// accepted without a change.
//
// Locks: the data lock of the complex data base guards the ring's storage.
// Writes, clears and reads register as readers without waiting: when the
// lock's spin word is taken (a resize holds it) they are dropped, unless the
// calling thread is the one that holds the write side. A resize takes the
// write side, waiting for a resize on another thread and for running writes
// to end. Writers and readers may meet inside the ring (a read copies while a
// write stores); every ring sample is stored and loaded as a relaxed atomic
// word, so a display may see a mix of old and new samples, never a torn one.
// The writer lock (a critical section) keeps copying into the read buffer
// apart from rebuilding it.
//
// Threads:
// - write, clear, the counters and the flags: any thread, the audio thread
//   included (no lock wait, no allocation; the display event is the pending
//   form that stores a number).
// - setRingBufferSize, setPropertyObject, refreshPropertyObject,
//   setProperty: any thread but the audio thread (they allocate and wait for
//   running writes); a writer may resize its own buffer outside write().
// - read, the event handling, getReadBuffer and createPath: the message
//   thread (or the thread that resizes, which rebuilds the read buffer under
//   the writer lock); displays read the read buffer under getWriterLock().

#include "ui/data/ComplexDataUIBase.h"
#include "ui/data/VariantBuffer.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>
#include <functional>

namespace vantor
{

class RingBufferComponentBase;

class SimpleRingBuffer : public ComplexDataUIBase,
                         public ComplexDataUIUpdaterBase::EventListener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SimpleRingBuffer>;

    // The most channels a read buffer shows.
    static constexpr int MaxReadChannels = 16;

    // The class index of the modulation plotter's property object.
    static constexpr int ModPlotterIndex = 1000;

    // The base of objects that write into a ring buffer; the buffer keeps
    // only a weak reference to it.
    class WriterBase
    {
    public:
        virtual ~WriterBase();

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (WriterBase)
    };

    // Size rules, properties and drawing of a ring buffer. The plain object
    // (class index 0) lists no properties of its own.
    class PropertyObject : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<PropertyObject>;

        explicit PropertyObject (WriterBase* writer = nullptr);
        ~PropertyObject() override;

        virtual int getClassIndex() const { return 0; }

        // A new, unbound display of the buffer (the caller owns it): the
        // modulation plotter unless the class draws its own. Message thread.
        virtual RingBufferComponentBase* createComponent();

        // Corrects the value of "BufferLength" (512 ... 131072) or
        // "NumChannels" (1 or 2) into its range; true when it was already
        // valid. Other identifiers: false, the value stays.
        virtual bool validateInt (const juce::Identifier& id, int& value) const;

        virtual bool isModPlotter() const { return false; }

        // Binds the object to the buffer it serves (weak reference).
        virtual void initialiseRingBuffer (SimpleRingBuffer* b);

        // While the buffer exists, "BufferLength" and "NumChannels" report
        // the ring's current size; everything else is the stored value (void
        // when absent).
        virtual juce::var getProperty (const juce::Identifier& id) const;

        // Stores the value; while the buffer exists "BufferLength" above 0
        // resizes its ring to (channels, value) and "NumChannels" above 0 to
        // (value, length), taking the lock.
        virtual void setProperty (const juce::Identifier& id, const juce::var& newValue);

        virtual void transformReadBuffer (juce::AudioSampleBuffer& readBuffer) { juce::ignoreUnused (readBuffer); }

        // The outline of a sample range (starting at 0) of the read buffer's
        // first channel within a value range, scaled into the target: per
        // step of round(samples / width) samples the extreme with the larger
        // magnitude; sub-paths at the value range's ends keep the bounds
        // spanning it. Empty without a buffer or read data.
        virtual juce::Path createPath (juce::Range<int> sampleRange, juce::Range<float> valueRange,
                                       juce::Rectangle<float> targetBounds, double startValue) const;

        // The identifiers of the stored properties.
        juce::Array<juce::Identifier> getPropertyList() const;

        SimpleRingBuffer* getRingBuffer() const { return buffer.get(); }
        WriterBase* getWriter() const { return writer.get(); }

    protected:
        // Stores the value only (no resize).
        void storeProperty (const juce::Identifier& id, const juce::var& newValue) { properties.set (id, newValue); }

        // The stored value (void when absent), whatever the buffer's size.
        juce::var getStoredProperty (const juce::Identifier& id) const { return properties[id]; }

        // For createPath: calls f (juce::Path&, const juce::AudioSampleBuffer&)
        // with the bound buffer's read buffer under its writer lock when it
        // holds samples, and returns the path (empty without a buffer or
        // read data).
        template <typename F>
        juce::Path pathOfReadBuffer (F&& f) const
        {
            juce::Path path;

            if (auto* b = getRingBuffer())
            {
                const juce::ScopedLock sl (b->getWriterLock());
                const auto& rb = b->getReadBuffer();

                if (rb.getNumChannels() > 0 && rb.getNumSamples() > 0)
                    f (path, rb);
            }

            return path;
        }

    private:
        juce::NamedValueSet properties;
        juce::WeakReference<WriterBase> writer;
        juce::WeakReference<SimpleRingBuffer> buffer;

        JUCE_DECLARE_NON_COPYABLE (PropertyObject)
    };

    // A new property object of the class index for the writer, or null when
    // the index names no known class.
    static PropertyObject::Ptr createPropertyObject (int classIndex, WriterBase* writer);

    SimpleRingBuffer();
    ~SimpleRingBuffer() override;

    bool fromBase64String (const juce::String&) override { return true; }
    juce::String toBase64String() const override { return {}; }

    //==========================================================================
    // Installs the object (the same object is not installed again), binds
    // it, sizes the ring by its rules, posts a pending display event 0 and
    // clears the ring. A ring that has a size always takes the object's
    // rules; a new ring without one is sized only when the object lists its
    // size or accepts a dimension (a plain object leaves it empty until its
    // writer sizes it). A null object is ignored.
    void setPropertyObject (PropertyObject* newObject);

    // Installs an object of the class the writer asked for (setPropertyIndex)
    // unless the current one is of that class already: the registry's, or a
    // plain one bound to the current writer.
    void refreshPropertyObject();

    PropertyObject::Ptr getPropertyObject() const;

    void setPropertyIndex (int classIndex) noexcept { propertyIndex.store (classIndex); }
    int getPropertyIndex() const noexcept { return propertyIndex.load(); }

    juce::var getProperty (const juce::Identifier& id) const;
    void setProperty (const juce::Identifier& id, const juce::var& newValue);
    juce::Array<juce::Identifier> getIdentifiers() const;

    // The property object's correction of the value; false without one.
    bool validateLength (int& numSamples) const;
    bool validateChannels (int& numChannels) const;

    //==========================================================================
    // Validates both numbers; when the ring has other dimensions afterwards,
    // reallocates and clears it, resets the counters, rebuilds the read
    // buffer and sends ContentRedirected (synchronously, forced; listeners
    // then hear the last display index). With acquireLock the write side of
    // the data lock is taken, waiting for a resize on another thread and for
    // running writes; without it the caller holds it already.
    void setRingBufferSize (int numChannels, int numSamples, bool acquireLock = true);

    // When a write may proceed: zeroes the ring and resets the available
    // count, the write index and the single-write counter.
    void clear();

    // Appends numSamples samples of the channels (at most the ring's channel
    // count). False when the write was dropped (a resize holds the lock) or
    // the ring is empty. With a write period the ring is written in cycles
    // of that length; otherwise the newest samples end at the new write
    // index.
    bool write (const float* const* data, int numChannels, int numSamples) noexcept;

    // The buffer's channels from startSample on, numSamples of them (-1 and
    // anything beyond: the rest of the buffer).
    bool write (const juce::AudioSampleBuffer& b, int startSample = 0, int numSamples = -1) noexcept;

    // numSamples copies of value in every channel. Single values report the
    // display index after every 1025th write, blocks after each write.
    bool write (double value, int numSamples) noexcept;

    // Copies the ring into the target, oldest sample first for rings of
    // 4096 samples or more, with invalid and denormal values zeroed; returns
    // the samples written since the last read and resets that count. With a
    // write period one period is copied from the ring's start and 0 is
    // returned. 0 without copying when a resize holds the lock.
    int read (juce::AudioSampleBuffer& target);

    // Makes the target refer to a zeroed read storage of the ring's size
    // unless it has that size already.
    void setupReadBuffer (juce::AudioSampleBuffer& target);

    //==========================================================================
    // Writers show one period of a periodic signal by setting its length in
    // samples (limited to the ring's length when writing); -1 writes the
    // whole ring, as does a value that is not finite. Resets the write and
    // read positions.
    void setWritePeriod (double periodInSamples) noexcept;
    double getWritePeriod() const noexcept { return writePeriod.load (std::memory_order_relaxed); }

    // min(round(period), length), or the ring length without a period.
    int getVisibleLength() const noexcept;

    void setActive (bool shouldBeActive) noexcept { active.store (shouldBeActive, std::memory_order_relaxed); }
    bool isActive() const noexcept { return active.load (std::memory_order_relaxed); }

    void setSamplerate (double newSampleRate) noexcept { sampleRate.store (newSampleRate, std::memory_order_relaxed); }
    double getSamplerate() const noexcept { return sampleRate.load (std::memory_order_relaxed); }

    void setCurrentWriter (WriterBase* writer);
    WriterBase* getCurrentWriter() const;

    int getWriteIndex() const noexcept { return writeIndex.load (std::memory_order_acquire); }
    int getNumAvailable() const noexcept { return numAvailable.load (std::memory_order_acquire); }

    // The ring (guarded by the data lock).
    juce::AudioSampleBuffer& getWriteBuffer() noexcept { return internalBuffer; }
    const juce::AudioSampleBuffer& getWriteBuffer() const noexcept { return internalBuffer; }

    juce::AudioSampleBuffer& getReadBuffer() noexcept { return readBuffer; }
    const juce::AudioSampleBuffer& getReadBuffer() const noexcept { return readBuffer; }

    // The read storage as buffers that scripts can hold.
    juce::Array<juce::var> getReadBufferStorage() const;

    juce::CriticalSection& getWriterLock() const noexcept { return writerLock; }

    // The buffer's own handling of its events: ContentRedirected rebuilds
    // the read buffer; DisplayIndex and ContentChange read the ring into it
    // and let the property object transform it (when someone besides the
    // buffer holds it).
    void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var value) override;

private:
    // The registration of a write, a clear or a read: a try-read of the
    // data lock, or nothing when this thread holds the write side (or the
    // lock is disabled).
    struct ScopedWriteAccess
    {
        explicit ScopedWriteAccess (SpinReadWriteLock& l) noexcept;
        ~ScopedWriteAccess();

        bool canProceed() const noexcept { return ok; }

    private:
        SpinReadWriteLock& lock;
        bool held = false, ok = false;

        JUCE_DECLARE_NON_COPYABLE (ScopedWriteAccess)
    };

    // A ring channel for writers: unlike the buffer's write pointer it leaves
    // the buffer's clear mark alone (several registered writers may meet).
    float* ringChannel (int channel) const noexcept { return const_cast<float*> (internalBuffer.getReadPointer (channel)); }

    void resizeUnlocked (int numChannels, int numSamples);
    void sizeForPropertyObject (PropertyObject& p);
    void writeBlock (const float* const* data, int numChannels, int numSamples) noexcept;
    void writePeriodic (const float* const* data, int numChannels, int numSamples, double period) noexcept;
    void addAvailable (int numSamples) noexcept;

    mutable juce::CriticalSection writerLock;
    bool resizeGuard = false;
    std::atomic<int> propertyIndex { 0 };
    juce::WeakReference<WriterBase> currentWriter;
    mutable BusySpinLock propertyLock;
    PropertyObject::Ptr properties;
    std::atomic<double> sampleRate { -1.0 };
    std::atomic<bool> active { true };

    juce::AudioSampleBuffer readBuffer;
    std::array<float*, MaxReadChannels> readBufferChannels {};
    juce::Array<juce::var> readBufferStorage;

    std::atomic<bool> isBeingWritten { false };
    std::atomic<int> numAvailable { 0 };
    std::atomic<int> writeIndex { 0 };
    std::atomic<int> singleWriteCounter { 0 };
    std::atomic<double> writePeriod { -1.0 };
    std::atomic<double> readPosition { 0.0 };
    std::atomic<double> writePosition { 0.0 };
    juce::AudioSampleBuffer internalBuffer;

    // The ring's dimensions for the queries that take no lock (the size
    // fields of the ring itself change under the write side of the lock).
    std::atomic<int> ringChannels { 0 }, ringLength { 0 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (SimpleRingBuffer)
};

// The property object of the modulation plotter (class index 1000): stores
// "BufferLength" 65536 and "NumChannels" 1, keeps the ring at a power of two
// between 4096 and 131072 samples and one channel, and may transform the
// read buffer's first channel in place.
class ModPlotterPropertyObject : public SimpleRingBuffer::PropertyObject
{
public:
    using TransformFunction = std::function<void (float* data, int numSamples)>;

    explicit ModPlotterPropertyObject (SimpleRingBuffer::WriterBase* writer = nullptr);

    int getClassIndex() const override { return SimpleRingBuffer::ModPlotterIndex; }

    // "BufferLength": rounded up to a power of two (0 counts as one), then
    // limited to 4096 ... 131072; "NumChannels": always 1. True when the
    // value was already valid.
    bool validateInt (const juce::Identifier& id, int& value) const override;

    bool isModPlotter() const override { return true; }

    void transformReadBuffer (juce::AudioSampleBuffer& readBuffer) override;

    void setTransformFunction (const TransformFunction& f) { transformFunction = f; }

private:
    TransformFunction transformFunction;
};

} // namespace vantor
