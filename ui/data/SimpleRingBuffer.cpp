/*
 * Keeps a ring of float samples that writers fill and displays look at through a straightened
 * copy. A write stores samples as relaxed atomics, advances the write index and the available
 * count, and sends a display message; the event handler answers by copying the ring into the read
 * buffer, oldest sample first for long rings, and lets the property object transform that copy
 * before it is drawn. The property object also decides which lengths and channel counts are
 * allowed. Writers, readers and clear just try the read side of dataLock and give up when refused,
 * while a resize takes the write side, so storage is not reallocated under them.
 */
#include "ui/data/SimpleRingBuffer.h"
#include "core/compression/ValueTreeReader.h"
#include "nodes/analyse/AnalyserNodes.h"
#include "nodes/envelope/EnvelopeState.h"
#include "nodes/generators/OscillatorDisplay.h"
#include "ui/data/RelaxedFloat.h"
#include "ui/infrastructure/audio/FloatSanitizers.h"
#include "ui/views/displays/RingBufferComponentBase.h"

#include <cmath>
#include <limits>

namespace vantor
{

namespace
{
const juce::Identifier bufferLengthId ("BufferLength");
const juce::Identifier numChannelsId ("NumChannels");

// Ring samples are stored and loaded as relaxed atomic words (a read may
// overlap a write).
void fillRelaxed (float* target, float value, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        relaxed::store (target[i], value);
}

// The target belongs to the reader alone, so plain stores are enough there; just the ring side
// needs atomic loads.
void loadRelaxed (float* target, const float* source, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        target[i] = relaxed::load (source[i]);
}
} // namespace

//==============================================================================
SimpleRingBuffer::WriterBase::~WriterBase()
{
    // Weak references to this writer, such as the ring's current writer, read null from here on.
    masterReference.clear();
}

//==============================================================================
SimpleRingBuffer::PropertyObject::PropertyObject (WriterBase* w)
    : writer (w)
{
}

SimpleRingBuffer::PropertyObject::~PropertyObject() = default;

RingBufferComponentBase* SimpleRingBuffer::PropertyObject::createComponent()
{
    return new ModPlotter();
}

// Corrects value in place and returns true if it needed no correction. A false result still leaves
// a usable number for the two size ids: a length of 300 becomes 512 and returns false. Unknown ids
// return false with the value untouched.
bool SimpleRingBuffer::PropertyObject::validateInt (const juce::Identifier& id, int& value) const
{
    if (id == bufferLengthId)
    {
        const auto corrected = juce::jlimit (512, 131072, value);
        const auto wasValid = corrected == value;
        value = corrected;
        return wasValid;
    }

    if (id == numChannelsId)
    {
        const auto corrected = juce::jlimit (1, 2, value);
        const auto wasValid = corrected == value;
        value = corrected;
        return wasValid;
    }

    return false;
}

void SimpleRingBuffer::PropertyObject::initialiseRingBuffer (SimpleRingBuffer* b)
{
    // Until this call the object has no ring: setProperty then just stores values, and createPath
    // returns an empty path.
    buffer = b;
}

juce::var SimpleRingBuffer::PropertyObject::getProperty (const juce::Identifier& id) const
{
    // With a ring attached, the two size ids report the ring's real size and not the stored value.
    // Under the mod plotter rules, setting a length of 5000 stores 5000, but reading it back gives
    // 8192.
    if (auto* b = buffer.get())
    {
        if (id == bufferLengthId)
            return b->ringLength.load (std::memory_order_acquire);

        if (id == numChannelsId)
            return b->ringChannels.load (std::memory_order_acquire);
    }

    return properties[id];
}

void SimpleRingBuffer::PropertyObject::setProperty (const juce::Identifier& id, const juce::var& newValue)
{
    // Stored before the ring is looked up, so a value set before attachment still puts its id into
    // getPropertyList, which sizeForPropertyObject consults.
    properties.set (id, newValue);

    auto* b = buffer.get();

    if (b == nullptr)
        return;

    const auto value = ValueTreeReader::toInt (newValue, 0);

    // Zero and negative values stay stored but cause no resize.
    if (value <= 0)
        return;

    // Each branch passes the ring's current other dimension along. setRingBufferSize validates
    // both again, so the ring may end up with a size other than the one asked for.
    if (id == bufferLengthId)
        b->setRingBufferSize (b->ringChannels.load (std::memory_order_acquire), value, true);
    else if (id == numChannelsId)
        b->setRingBufferSize (value, b->ringLength.load (std::memory_order_acquire), true);
}

juce::Array<juce::Identifier> SimpleRingBuffer::PropertyObject::getPropertyList() const
{
    juce::Array<juce::Identifier> ids;

    // Lists ids that have been set. A size id that was never set is absent here, even though
    // getProperty can answer it from the ring.
    for (const auto& nv : properties)
        ids.add (nv.name);

    return ids;
}

// Builds a peak outline of read buffer channel 0: one point per group of samples, starting and
// ending on a baseline, then stretched to the target bounds. The path is empty without a ring,
// without samples or for an empty sample range.
juce::Path SimpleRingBuffer::PropertyObject::createPath (juce::Range<int> sampleRange, juce::Range<float> valueRange,
                                                          juce::Rectangle<float> targetBounds, double startValue) const
{
    juce::Path p;
    auto* b = buffer.get();

    if (b == nullptr)
        return p;

    const auto& rb = b->getReadBuffer();

    if (rb.getNumChannels() == 0 || rb.getNumSamples() == 0)
        return p;

    // The range contributes its length, capped at the read buffer; drawing begins at sample 0.
    const auto n = juce::jmin (sampleRange.getLength(), rb.getNumSamples());
    const auto width = (int) targetBounds.getWidth();

    if (n <= 0)
        return p;

    // At least one sample per point. 44100 samples over 500 pixels give groups of 88; a width
    // below one pixel puts all samples into a single group.
    const auto samplesPerPixel = juce::jmax (1, width > 0 ? juce::roundToInt ((double) n / (double) width) : n);
    const auto start = valueRange.getStart();
    const auto end = valueRange.getEnd();

    // These two bare points draw nothing but stretch the path's bounds over the value range.
    // Without them the scaling below would blow a quiet signal up to full height.
    p.startNewSubPath (0.0f, start);
    p.startNewSubPath (0.0f, end);

    // Path y grows downwards, so values are subtracted from the range end. For a range of 0 to 1,
    // a startValue of 0 gives y = 1, the bottom edge, and 1 gives y = 0, the top.
    const auto y0 = (float) (end - (end - start) * startValue);
    p.startNewSubPath (0.0f, y0);

    const auto* data = rb.getReadPointer (0);

    for (int i = 0; i < n; i += samplesPerPixel)
    {
        const auto num = juce::jmin (samplesPerPixel, n - i);
        auto range = juce::FloatVectorOperations::findMinAndMax (data + i, num);

        auto minValue = range.getStart();
        auto maxValue = range.getEnd();
        FloatSanitizers::sanitizeFloatNumber (minValue);
        FloatSanitizers::sanitizeFloatNumber (maxValue);

        // Keeps the extreme farther from zero so that a short peak survives the reduction: -0.8
        // and 0.3 give -0.8. On a tie the maximum wins.
        const auto value = std::abs (minValue) > std::abs (maxValue) ? minValue : maxValue;
        p.lineTo ((float) i, end - juce::jlimit (start, end, value));
    }

    p.lineTo ((float) n, y0);

    const auto bounds = p.getBounds();

    // Scaling divides by the width and height of the bounds, so a path without extent, as from an
    // empty value range, is left unscaled.
    if (bounds.getWidth() > 0.0f && bounds.getHeight() > 0.0f)
        p.scaleToFit (targetBounds.getX(), targetBounds.getY(), targetBounds.getWidth(), targetBounds.getHeight(), false);

    return p;
}

//==============================================================================
ModPlotterPropertyObject::ModPlotterPropertyObject (SimpleRingBuffer::WriterBase* w)
    : PropertyObject (w)
{
    // No ring is attached during construction, so these calls store the values and list both ids
    // without resizing anything.
    setProperty (bufferLengthId, 65536);
    setProperty (numChannelsId, 1);
}

bool ModPlotterPropertyObject::validateInt (const juce::Identifier& id, int& value) const
{
    if (id == bufferLengthId)
    {
        // Rounds up to a power of two within 4096 to 131072: 5000 becomes 8192 and returns false,
        // while 8192 passes unchanged. The cap at 2^30 keeps nextPowerOfTwo inside the int range,
        // and zero or negative input ends at 4096.
        const auto original = value;
        auto corrected = original <= 0 ? 0 : juce::nextPowerOfTwo (juce::jmin (original, 1 << 30));
        corrected = juce::jlimit (4096, 131072, corrected);
        value = corrected;
        return corrected == original;
    }

    if (id == numChannelsId)
    {
        const auto wasValid = value == 1;
        value = 1;
        return wasValid;
    }

    return false;
}

void ModPlotterPropertyObject::transformReadBuffer (juce::AudioSampleBuffer& readBuffer)
{
    // Works on the reader's copy, never on the ring, so the function can rewrite samples without
    // disturbing writers.
    if (! transformFunction || readBuffer.getNumChannels() == 0)
        return;

    // Writing through the pointer marks the buffer as not clear.
    transformFunction (readBuffer.getWritePointer (0), readBuffer.getNumSamples());
}

//==============================================================================
SimpleRingBuffer::PropertyObject::Ptr SimpleRingBuffer::createPropertyObject (int classIndex, WriterBase* writer)
{
    // An index without a case gives null; refreshPropertyObject then falls back to a plain
    // PropertyObject.
    switch (classIndex)
    {
        case ModPlotterIndex: return new ModPlotterPropertyObject (writer);
        case nodalis::envelope::pimpl::simple_ar_base::PropertyClassIndex:
            return new nodalis::envelope::pimpl::simple_ar_base::PropertyObject (writer);
        case nodalis::envelope::pimpl::ahdsr_base::PropertyClassIndex:
            return new nodalis::envelope::pimpl::ahdsr_base::AhdsrRingBufferProperties (writer);
        case nodalis::analyse::Helpers::FFT::PropertyIndex:
            return new nodalis::analyse::Helpers::FFT (writer);
        case nodalis::analyse::Helpers::Oscilloscope::PropertyIndex:
        {
            PropertyObject::Ptr p (new nodalis::analyse::Helpers::Oscilloscope (writer));
            p->setProperty (bufferLengthId, 8192);
            p->setProperty (numChannelsId, 1);
            return p;
        }
        case nodalis::analyse::Helpers::GonioMeter::PropertyIndex:
            return new nodalis::analyse::Helpers::GonioMeter (writer);
        case OscillatorDisplayProvider::PropertyClassIndex:
            return new OscillatorDisplayProvider::OscillatorDisplayObject (writer);
        default:              return nullptr;
    }
}

//==============================================================================
SimpleRingBuffer::ScopedWriteAccess::ScopedWriteAccess (SpinReadWriteLock& l) noexcept
    : lock (l)
{
    // A thread that already holds the write lock goes ahead without the read lock, so calls nested
    // inside its own resize are not refused. held stays false, which keeps the destructor from
    // releasing a lock that was not taken.
    if (! lock.isEnabled() || lock.isWriteLockedByCurrentThread())
    {
        ok = true;
        return;
    }

    // One try, no waiting: during a resize the caller drops its work. Readers and writers share
    // this side of the lock, so it keeps resizes out but does not keep a read and a write apart;
    // the atomic samples and isBeingWritten deal with that.
    held = lock.tryEnterRead();
    ok = held;
}

SimpleRingBuffer::ScopedWriteAccess::~ScopedWriteAccess()
{
    if (held)
        lock.exitRead();
}

//==============================================================================
SimpleRingBuffer::SimpleRingBuffer()
{
    getUpdater().addEventListener (this);
    setPropertyObject (new PropertyObject());
}

SimpleRingBuffer::~SimpleRingBuffer()
{
    // Stops events before the members go; clearing the master reference then makes a property
    // object that outlives the ring find no buffer.
    getUpdater().removeEventListener (this);
    masterReference.clear();
}

//==============================================================================
void SimpleRingBuffer::setPropertyObject (PropertyObject* newObject)
{
    if (newObject == nullptr)
        return;

    // Holds a reference for the whole call. newObject is used after the lock is released, when
    // another thread may already have replaced it in properties.
    PropertyObject::Ptr keep (newObject);
    PropertyObject::Ptr previous;

    {
        const BusySpinLock::ScopedLockType sl (propertyLock);

        if (properties.get() == newObject)
            return;

        previous = properties;
        properties = keep;
    }

    // The previous object goes outside the spin lock.
    previous = nullptr;

    // The object must know its ring before it is sized, because a resize can send events that
    // reach the object.
    newObject->initialiseRingBuffer (this);
    sizeForPropertyObject (*newObject);
    internalUpdater.sendDisplayIndexMessage (0.0f);
    // Needed even after sizing: when the size stays the same, setRingBufferSize returns early and
    // the samples written for the previous object would remain.
    clear();
}

void SimpleRingBuffer::sizeForPropertyObject (PropertyObject& p)
{
    auto numChannels = ringChannels.load (std::memory_order_acquire);
    auto numSamples = ringLength.load (std::memory_order_acquire);
    const auto ids = p.getPropertyList();
    auto listed = false;

    if (numSamples == 0 && ids.contains (bufferLengthId))
    {
        numSamples = ValueTreeReader::toInt (p.getProperty (bufferLengthId), 0);
        listed = true;
    }

    if (numChannels == 0 && ids.contains (numChannelsId))
    {
        numChannels = ValueTreeReader::toInt (p.getProperty (numChannelsId), 0);
        listed = true;
    }

    // A ring that has a size already always takes the new object's rules:
    // an object that rejects both dimensions (the envelope displays want
    // 9 or 1024 samples of one channel) would otherwise leave a stereo ring
    // of another length that it cannot draw.
    const auto sized = numChannels > 0 && numSamples > 0;

    // A validateInt call that returns true ends the evaluation, so the length may still be
    // uncorrected here; setRingBufferSize validates both values again. For an unsized ring and a
    // plain object that lists nothing, 0 channels and 0 samples both fail validation, so the ring
    // stays empty.
    if (p.validateInt (numChannelsId, numChannels) || p.validateInt (bufferLengthId, numSamples) || listed || sized)
        setRingBufferSize (numChannels, numSamples, true);
}

void SimpleRingBuffer::refreshPropertyObject()
{
    const auto current = getPropertyObject();
    const auto currentIndex = current != nullptr ? current->getClassIndex() : 0;
    const auto wanted = propertyIndex.load();

    // An object of the wanted class is kept together with its properties; a replacement starts
    // from its class defaults.
    if (current != nullptr && currentIndex == wanted)
        return;

    auto* writer = getCurrentWriter();
    auto newObject = createPropertyObject (wanted, writer);

    if (newObject == nullptr)
        newObject = new PropertyObject (writer);

    setPropertyObject (newObject.get());
}

SimpleRingBuffer::PropertyObject::Ptr SimpleRingBuffer::getPropertyObject() const
{
    // The returned pointer is counted, so the object stays alive for the caller even if it is
    // replaced right after the lock is released.
    const BusySpinLock::ScopedLockType sl (propertyLock);
    return properties;
}

juce::var SimpleRingBuffer::getProperty (const juce::Identifier& id) const
{
    if (auto p = getPropertyObject())
        return p->getProperty (id);

    return {};
}

void SimpleRingBuffer::setProperty (const juce::Identifier& id, const juce::var& newValue)
{
    if (auto p = getPropertyObject())
        p->setProperty (id, newValue);
}

juce::Array<juce::Identifier> SimpleRingBuffer::getIdentifiers() const
{
    if (auto p = getPropertyObject())
        return p->getPropertyList();

    return {};
}

bool SimpleRingBuffer::validateLength (int& numSamples) const
{
    if (auto p = getPropertyObject())
        return p->validateInt (bufferLengthId, numSamples);

    return false;
}

bool SimpleRingBuffer::validateChannels (int& numChannels) const
{
    if (auto p = getPropertyObject())
        return p->validateInt (numChannelsId, numChannels);

    return false;
}

//==============================================================================
void SimpleRingBuffer::setRingBufferSize (int numChannels, int numSamples, bool acquireLock)
{
    // The return values are not needed, since the numbers are corrected in place. Without a
    // property object they pass through to the clamps below.
    validateLength (numSamples);
    validateChannels (numChannels);

    // A property object may allow more channels than a read buffer shows.
    numChannels = juce::jlimit (0, MaxReadChannels, numChannels);
    numSamples = juce::jmax (0, numSamples);

    {
        // A registered reader does not hold up the writers.
        const SpinReadWriteLock::ScopedRead sl (dataLock);

        // An unchanged size returns before the write lock, which keeps the samples and does not
        // hold up writers.
        if (internalBuffer.getNumChannels() == numChannels && internalBuffer.getNumSamples() == numSamples)
            return;
    }

    if (acquireLock)
    {
        // Waits for a resize on another thread to end, then for running
        // writes: no reallocation ever happens under a running writer.
        const SpinReadWriteLock::ScopedWrite sl (dataLock);
        resizeUnlocked (numChannels, numSamples);
    }
    else
    {
        // Without acquireLock, the caller is responsible for keeping readers and writers out.
        resizeUnlocked (numChannels, numSamples);
    }
}

void SimpleRingBuffer::resizeUnlocked (int numChannels, int numSamples)
{
    // A resize that waited for another one may find the size already set.
    if (internalBuffer.getNumChannels() == numChannels && internalBuffer.getNumSamples() == numSamples)
        return;

    internalBuffer.setSize (numChannels, numSamples);
    // These atomics mirror the buffer's dimensions so that getters on other threads need neither
    // the lock nor the buffer itself.
    ringChannels.store (numChannels, std::memory_order_release);
    ringLength.store (numSamples, std::memory_order_release);

    // Zeroed through the write pointers, which leaves the buffer marked as
    // not clear: writers then never touch that mark.
    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::clear (internalBuffer.getWritePointer (c), numSamples);
    // Old positions may lie beyond the new end: an index of 7000 would write outside a ring of
    // 4096 samples.
    numAvailable.store (0, std::memory_order_release);
    writeIndex.store (0, std::memory_order_release);
    singleWriteCounter.store (0, std::memory_order_relaxed);

    // Takes writerLock while dataLock may be held for writing. The display path takes them in the
    // opposite order but merely tries dataLock, so the two cannot block each other for good.
    setupReadBuffer (readBuffer);

    // A listener may answer the message with another resize. The guard lets that nested resize
    // happen without sending a second message from inside the first.
    if (! resizeGuard)
    {
        resizeGuard = true;
        internalUpdater.sendContentRedirectMessage();
        resizeGuard = false;
    }
}

void SimpleRingBuffer::clear()
{
    const ScopedWriteAccess access (dataLock);

    // A refused clear is skipped. The resize that blocked it zeroes the samples and counters
    // itself.
    if (! access.canProceed())
        return;

    for (int c = 0; c < internalBuffer.getNumChannels(); ++c)
        fillRelaxed (ringChannel (c), 0.0f, internalBuffer.getNumSamples());

    numAvailable.store (0, std::memory_order_release);
    writeIndex.store (0, std::memory_order_release);
    singleWriteCounter.store (0, std::memory_order_relaxed);
}

//==============================================================================
void SimpleRingBuffer::addAvailable (int numSamples) noexcept
{
    // Saturates instead of wrapping when nobody reads for a long time.
    auto current = numAvailable.load (std::memory_order_relaxed);

    // The limit is tested by subtraction so that the test cannot overflow: at 10 below the
    // maximum, adding 64 gives the maximum. A failed exchange reloads current, so a reader's reset
    // to zero in between is respected.
    while (! numAvailable.compare_exchange_weak (current,
                                                 current > std::numeric_limits<int>::max() - numSamples ? std::numeric_limits<int>::max() : current + numSamples,
                                                 std::memory_order_acq_rel, std::memory_order_relaxed))
    {
    }
}

bool SimpleRingBuffer::write (const float* const* data, int numChannels, int numSamples) noexcept
{
    const ScopedWriteAccess access (dataLock);

    // False means that nothing was written; the block is dropped and not kept for later.
    if (! access.canProceed() || data == nullptr || numSamples <= 0)
        return false;

    const auto length = internalBuffer.getNumSamples();

    if (length == 0)
        return false;

    // Makes read() wait for this write to end. Every path after this point must clear the flag, or
    // readers would spin forever.
    isBeingWritten.store (true, std::memory_order_release);

    // Surplus input channels are ignored, and ring channels without input keep their old samples.
    const auto channels = juce::jmin (internalBuffer.getNumChannels(), numChannels);
    const auto period = writePeriod.load (std::memory_order_relaxed);

    if (period == -1.0)
    {
        writeBlock (data, channels, numSamples);
        addAvailable (numSamples);
    }
    else
    {
        // Periodic writes do not raise the available count; they redraw one cycle at the start of
        // the ring.
        writePeriodic (data, channels, numSamples, period);
    }

    // Cleared before the message goes out: a listener that reads on this same thread would
    // otherwise wait for its own write.
    isBeingWritten.store (false, std::memory_order_release);
    internalUpdater.sendDisplayIndexMessage ((float) numAvailable.load (std::memory_order_acquire));
    return true;
}

void SimpleRingBuffer::writeBlock (const float* const* data, int channels, int numSamples) noexcept
{
    const auto length = internalBuffer.getNumSamples();
    const auto wi = writeIndex.load (std::memory_order_acquire);

    if (numSamples >= length)
    {
        // The ring holds the newest length samples, ending at the new index.
        const auto newIndex = (int) (((juce::int64) wi + numSamples) % length);
        // With length 8, index 3 and 20 samples, the new index is 23 % 8 = 7 and the offset is 12.
        // Slot 7 gets sample 12 and slots 0 to 6 get samples 13 to 19, so the oldest kept sample
        // sits at the new index.
        const auto offset = numSamples - length;
        const auto firstPart = length - newIndex;

        for (int c = 0; c < channels; ++c)
        {
            auto* ring = ringChannel (c);
            relaxed::copy (ring + newIndex, data[c] + offset, firstPart);
            relaxed::copy (ring, data[c] + offset + firstPart, newIndex);
        }

        writeIndex.store (newIndex, std::memory_order_release);
        return;
    }

    // With length 8, index 6 and 5 samples, two go to slots 6 and 7 and three to slots 0 to 2; the
    // next index is 3.
    const auto beforeWrap = juce::jmin (numSamples, length - wi);
    const auto afterWrap = numSamples - beforeWrap;

    for (int c = 0; c < channels; ++c)
    {
        auto* ring = ringChannel (c);
        relaxed::copy (ring + wi, data[c], beforeWrap);
        relaxed::copy (ring, data[c] + beforeWrap, afterWrap);
    }

    // Stored after the samples with release order, so a reader that loads this index also sees the
    // samples before it.
    writeIndex.store ((wi + numSamples) % length, std::memory_order_release);
}

void SimpleRingBuffer::writePeriodic (const float* const* data, int channels, int numSamples, double period) noexcept
{
    const auto length = internalBuffer.getNumSamples();

    // A period never exceeds the ring.
    const auto l = juce::jlimit (1.0, (double) length, period);
    // A chunk is no longer than the whole part of the period, so it wraps at most once and its
    // wrapped part fits the ring.
    const auto chunkLength = juce::jmax (1, (int) l);
    auto remaining = numSamples;
    auto position = writePosition.load (std::memory_order_relaxed);

    while (remaining > 0)
    {
        const auto chunk = juce::jmin (remaining, chunkLength);
        const auto start = juce::jlimit (0, length, juce::roundToInt (position));
        auto beforeWrap = position >= l ? 0 : (int) juce::jmin ((double) chunk, l - position);
        // start is rounded while the count is truncated; this clamp keeps both together inside the
        // ring.
        beforeWrap = juce::jlimit (0, length - start, beforeWrap);
        const auto afterWrap = chunk - beforeWrap;

        for (int c = 0; c < channels; ++c)
        {
            auto* ring = ringChannel (c);
            relaxed::copy (ring + start, data[c], beforeWrap);
            relaxed::copy (ring, data[c] + beforeWrap, afterWrap);
        }

        // The fraction is carried along so that a non-integer period does not drift. With a period
        // of 100.5 and chunks of 100, the position goes from 0 to 100 and then to 99.5.
        position = std::fmod (position + chunk, l);
        remaining -= chunk;
    }

    writePosition.store (position, std::memory_order_relaxed);
}

bool SimpleRingBuffer::write (const juce::AudioSampleBuffer& b, int startSample, int numSamples) noexcept
{
    if (! juce::isPositiveAndBelow (startSample, b.getNumSamples()))
        return false;

    const auto rest = b.getNumSamples() - startSample;
    // A negative count means everything from startSample on; a count that is too large is cut at
    // the end of the source.
    numSamples = numSamples < 0 ? rest : juce::jmin (numSamples, rest);

    std::array<const float*, MaxReadChannels> pointers {};
    const auto numChannels = juce::jmin (MaxReadChannels, b.getNumChannels());

    for (int c = 0; c < numChannels; ++c)
        pointers[(size_t) c] = b.getReadPointer (c, startSample);

    return write (pointers.data(), numChannels, numSamples);
}

// Writes one constant to all ring channels at the write index, whatever the write period. The
// single-sample case has its own path because it can run once per sample, where a message per call
// would be too many.
bool SimpleRingBuffer::write (double value, int numSamples) noexcept
{
    const ScopedWriteAccess access (dataLock);

    if (! access.canProceed() || numSamples <= 0)
        return false;

    const auto length = internalBuffer.getNumSamples();

    if (length == 0)
        return false;

    const auto v = (float) value;
    isBeingWritten.store (true, std::memory_order_release);

    const auto wi = writeIndex.load (std::memory_order_acquire);

    if (numSamples == 1)
    {
        for (int c = 0; c < internalBuffer.getNumChannels(); ++c)
            relaxed::store (ringChannel (c)[wi], v);

        writeIndex.store (wi + 1 == length ? 0 : wi + 1, std::memory_order_release);
        addAvailable (1);
        isBeingWritten.store (false, std::memory_order_release);

        // Reports after every 1025th single write.
        const auto counter = singleWriteCounter.load (std::memory_order_relaxed);

        if (counter > 1023)
        {
            internalUpdater.sendDisplayIndexMessage ((float) numAvailable.load (std::memory_order_acquire));
            singleWriteCounter.store (0, std::memory_order_relaxed);
        }
        else
        {
            singleWriteCounter.store (counter + 1, std::memory_order_relaxed);
        }

        return true;
    }

    for (int c = 0; c < internalBuffer.getNumChannels(); ++c)
    {
        auto* ring = ringChannel (c);

        // A run at least as long as the ring overwrites every slot, so the start position no
        // longer matters; the index still advances below.
        if (numSamples >= length)
        {
            fillRelaxed (ring, v, length);
        }
        else
        {
            const auto beforeWrap = juce::jmin (numSamples, length - wi);
            fillRelaxed (ring + wi, v, beforeWrap);
            fillRelaxed (ring, v, numSamples - beforeWrap);
        }
    }

    writeIndex.store ((int) (((juce::int64) wi + numSamples) % length), std::memory_order_release);
    addAvailable (numSamples);
    isBeingWritten.store (false, std::memory_order_release);
    internalUpdater.sendDisplayIndexMessage ((float) numAvailable.load (std::memory_order_acquire));
    return true;
}

//==============================================================================
int SimpleRingBuffer::read (juce::AudioSampleBuffer& target)
{
    // When a resize holds the lock, the target keeps its previous content and 0 is returned.
    const ScopedWriteAccess access (dataLock);

    if (! access.canProceed())
        return 0;

    // Waits for a write already under way. One that starts later may still overlap the copy, which
    // the atomic loads allow for.
    while (isBeingWritten.load (std::memory_order_acquire))
        spin::pause();

    const auto length = internalBuffer.getNumSamples();
    const auto channels = juce::jmin (internalBuffer.getNumChannels(), target.getNumChannels());
    const auto targetLength = target.getNumSamples();
    const auto period = writePeriod.load (std::memory_order_relaxed);

    if (length == 0)
        return numAvailable.exchange (0, std::memory_order_acq_rel);

    if (period != -1.0)
    {
        const auto l = juce::jlimit (1.0, (double) length, period);
        // A periodic writer keeps its cycle at the start of the ring, so the copy begins at slot 0
        // without reordering. Target samples beyond the period are left as they were.
        const auto num = juce::jmin (juce::roundToInt (l), length, targetLength);

        for (int c = 0; c < channels; ++c)
        {
            auto* t = target.getWritePointer (c);
            loadRelaxed (t, internalBuffer.getReadPointer (c), num);
            FloatSanitizers::sanitizeArray (t, num);
        }

        readPosition.store (std::fmod (readPosition.load (std::memory_order_relaxed) + l, (double) length), std::memory_order_relaxed);
        return 0;
    }

    // Rings shorter than 4096 samples are copied as they lie. Longer ones are unrolled: with
    // length 8192 and index 3000, slots 3000 to 8191 come first and slots 0 to 2999 follow, so
    // time runs left to right. A shorter target loses the newest samples.
    const auto wi = length >= 4096 ? writeIndex.load (std::memory_order_acquire) : 0;
    const auto oldestPart = juce::jmin (length - wi, targetLength);
    const auto newestPart = juce::jmin (wi, targetLength - oldestPart);

    for (int c = 0; c < channels; ++c)
    {
        auto* t = target.getWritePointer (c);
        const auto* ring = internalBuffer.getReadPointer (c);

        loadRelaxed (t, ring + wi, oldestPart);
        loadRelaxed (t + oldestPart, ring, newestPart);
        FloatSanitizers::sanitizeArray (t, oldestPart + newestPart);
    }

    // Fetching and zeroing in one step means that samples added by a writer at that moment count
    // either now or in the next read, never twice.
    return numAvailable.exchange (0, std::memory_order_acq_rel);
}

void SimpleRingBuffer::setupReadBuffer (juce::AudioSampleBuffer& target)
{
    const juce::ScopedLock sl (writerLock);

    const auto numChannels = juce::jmin (MaxReadChannels, internalBuffer.getNumChannels());
    const auto numSamples = internalBuffer.getNumSamples();

    // With a matching size the storage stays, so the redirect event that follows a resize does not
    // allocate a second time.
    if (target.getNumChannels() == numChannels && target.getNumSamples() == numSamples)
        return;

    juce::Array<juce::var> newStorage;

    if (numChannels == 0 || numSamples == 0)
    {
        target.setSize (0, 0);
        readBufferChannels.fill (nullptr);
        readBufferStorage.swapWith (newStorage);
        return;
    }

    for (int c = 0; c < numChannels; ++c)
    {
        // The samples live in a reference-counted buffer inside a var, so whoever took a copy of
        // the storage list keeps the old samples alive after a resize.
        auto* b = new VariantBuffer (numSamples);
        newStorage.add (juce::var (b));
        readBufferChannels[(size_t) c] = b->getSampleData();
    }

    for (int c = numChannels; c < MaxReadChannels; ++c)
        readBufferChannels[(size_t) c] = nullptr;

    // The target refers to the new storage before the old one goes.
    target.setDataToReferTo (readBufferChannels.data(), numChannels, numSamples);
    readBufferStorage.swapWith (newStorage);
}

juce::Array<juce::var> SimpleRingBuffer::getReadBufferStorage() const
{
    // Copies the list of references, not the samples: the caller shares its buffers with the read
    // buffer and sees later updates until the next resize.
    const juce::ScopedLock sl (writerLock);
    return readBufferStorage;
}

//==============================================================================
void SimpleRingBuffer::setWritePeriod (double periodInSamples) noexcept
{
    // The period becomes a sample count when writing: only finite values.
    writePeriod.store (std::isfinite (periodInSamples) ? periodInSamples : -1.0, std::memory_order_relaxed);
    // Both positions restart so that the first cycle of the new period begins at slot 0.
    writePosition.store (0.0, std::memory_order_relaxed);
    readPosition.store (0.0, std::memory_order_relaxed);
}

int SimpleRingBuffer::getVisibleLength() const noexcept
{
    const auto length = ringLength.load (std::memory_order_acquire);
    const auto period = writePeriod.load (std::memory_order_relaxed);

    if (period == -1.0)
        return length;

    // A period of 441.4 in a ring of 8192 shows 441 samples, and one longer than the ring shows
    // the whole ring.
    return juce::jmin (juce::roundToInt (juce::jlimit (0.0, (double) length, period)), length);
}

void SimpleRingBuffer::setCurrentWriter (WriterBase* writer)
{
    // propertyLock guards the writer reference as well as the property object.
    const BusySpinLock::ScopedLockType sl (propertyLock);
    currentWriter = writer;
}

SimpleRingBuffer::WriterBase* SimpleRingBuffer::getCurrentWriter() const
{
    const BusySpinLock::ScopedLockType sl (propertyLock);
    return currentWriter.get();
}

//==============================================================================
void SimpleRingBuffer::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var)
{
    using EventType = ComplexDataUIUpdaterBase::EventType;

    if (type == EventType::ContentRedirected)
    {
        // Just the storage is matched to the new size here; samples arrive with the next display
        // or content event.
        setupReadBuffer (readBuffer);
        return;
    }

    if (type == EventType::DisplayIndex || type == EventType::ContentChange)
    {
        // Held across both the copy and the transform, so that setupReadBuffer cannot exchange the
        // storage halfway through.
        const juce::ScopedLock sl (writerLock);
        read (readBuffer);

        // The transform is run when more than one reference to the ring exists; with a single
        // owner the read buffer keeps the untransformed samples.
        if (getReferenceCount() > 1)
            if (auto p = getPropertyObject())
                p->transformReadBuffer (readBuffer);
    }
}

} // namespace vantor
