/*
 * Holds one channel of float samples that scripts index, edit and pass around, in memory that a
 * buffer allocates itself, shares with another buffer or borrows from outside. Re-pointing goes
 * through referToStorage or useExternal, which set the JUCE buffer and size together, while
 * storage or externalOwner keeps the memory alive and referencedBuffer holds the viewed buffer.
 * Views share samples, so a write through one shows in the others. Ranged scans first pass their
 * arguments through resolveRange, and errors meant for a script are thrown as juce::String. The
 * constructors install the script methods, and the Factory hands out views from a fixed pool.
 */
#include "ui/data/VariantBuffer.h"
#include "core/compression/ValueTreeReader.h"
#include "nodes/analysis/PitchDetector.h"
#include "ui/infrastructure/audio/FloatSanitizers.h"

#include <cmath>

namespace vantor
{

// One block of samples, shared by the buffer that made it and every buffer
// that refers to it; the sample area is rounded up to a multiple of four
// floats.
struct VariantBuffer::Storage : public juce::ReferenceCountedObject
{
    // Rounded in size_t (a count near the int limit must not wrap); a block
    // that cannot be had throws std::bad_alloc instead of leaving a null one.
    explicit Storage (int numSamples) : data (((size_t) numSamples + 3) & ~(size_t) 3) {}

    // For 5 samples (5 + 3) & ~3 gives 8 floats. The memory is not zeroed here, so whoever makes a
    // block must clear or fill it.
    juce::HeapBlock<float, true> data;
};

namespace
{

// A script argument as an int; an argument the script left out gives the fallback, so the optional
// parameters need no check of their own.
int argInt (const juce::var::NativeFunctionArgs& a, int index, int fallback)
{
    return index < a.numArguments ? ValueTreeReader::toInt (a.arguments[index], fallback) : fallback;
}

} // namespace

//==============================================================================
VariantBuffer::VariantBuffer (int numSamples)
{
    // Zero and negative counts leave the buffer empty, without a block or a channel.
    if (numSamples > 0)
    {
        referToStorage (new Storage (numSamples), 0, numSamples);
        // The new block holds undefined values until this clear, which also sets JUCE's cleared
        // flag that toCharString, trim and getPeakRange ask for.
        buffer.clear();
    }

    addMethods();
}

// Borrows the memory without holding anything: the caller must keep it alive for as long as this
// buffer, or a view of it, uses it.
VariantBuffer::VariantBuffer (float* externalData, int numSamples)
{
    useExternal (externalData, numSamples);
    addMethods();
}

// As above, but holds owner for as long as the buffer shows the data. With null data there is
// nothing to keep alive, so the owner is let go at once.
VariantBuffer::VariantBuffer (float* externalData, int numSamples, juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> owner)
    : externalOwner (externalData != nullptr ? std::move (owner) : nullptr)
{
    useExternal (externalData, numSamples);
    addMethods();
}

VariantBuffer::~VariantBuffer()
{
    // JUCE's weak references to this object read null from here on, before any member is
    // destroyed.
    masterReference.clear();
}

// Null for a var that holds no object or an object of another class, so callers can test the
// result instead of the var.
VariantBuffer* VariantBuffer::getBuffer (const juce::var& v)
{
    return dynamic_cast<VariantBuffer*> (v.getDynamicObject());
}

// Null for an empty buffer, so callers test size before they use it. JUCE also drops its cleared
// flag when a write pointer is taken: code that depends on hasBeenCleared has to ask before
// calling this.
float* VariantBuffer::getWritePointer()
{
    return (buffer.getNumChannels() > 0 && size > 0) ? buffer.getWritePointer (0) : nullptr;
}

const float* VariantBuffer::getReadPointer() const
{
    return (buffer.getNumChannels() > 0 && size > 0) ? buffer.getReadPointer (0) : nullptr;
}

// The range offset to offset + numSamples must lie inside the block; nothing here checks it. JUCE
// copies the channel pointer, so the address of a local is enough.
void VariantBuffer::referToStorage (juce::ReferenceCountedObjectPtr<Storage> s, int offset, int numSamples)
{
    float* channel = s->data.get() + offset;
    buffer.setNotClear();
    buffer.setDataToReferTo (&channel, 1, numSamples);
    size = numSamples;
    // Last, because this may release the previous block: by now the buffer points into the new
    // one.
    storage = std::move (s);
}

// Sets only the JUCE buffer and size. The members that keep memory alive (storage, externalOwner,
// referencedBuffer) are left to the caller, which is why the constructor's owner survives this
// call.
void VariantBuffer::useExternal (float* data, int numSamples)
{
    if (data == nullptr || numSamples < 0)
    {
        buffer = juce::AudioBuffer<float>();
        size = 0;
    }
    else
    {
        // The cleared flag described the previous memory; left set, it would make the new samples
        // count as silence.
        buffer.setNotClear();
        buffer.setDataToReferTo (&data, 1, numSamples);
        size = numSamples;
    }
}

// Like the constructor without an owner: the data is not held here, so the caller keeps it alive.
// Null data or a negative count empties the buffer.
void VariantBuffer::referToData (float* externalData, int numSamples)
{
    // The previous block and buffer are released after the switch.
    auto previousStorage = std::move (storage);
    auto previousBuffer = std::move (referencedBuffer);
    auto previousOwner = std::move (externalOwner);
    useExternal (externalData, numSamples);
}

void VariantBuffer::referTo (Ptr other, int offset, int numSamples)
{
    if (other == nullptr)
    {
        referToData (nullptr, 0);
        return;
    }

    // A buffer viewing itself would hold a reference to itself in referencedBuffer and never be
    // freed.
    if (other.get() == this)
        return;

    // The offset is limited first, then the count to what is left behind it. With 100 samples in
    // other and offset 30, a count of -1 or 90 both give 70.
    offset = juce::jlimit (0, other->size, offset);
    const int remaining = other->size - offset;
    numSamples = numSamples < 0 ? remaining : juce::jmin (numSamples, remaining);

    // These locals keep the old memory alive until the function returns, so it is not freed while
    // buffer still points to it.
    auto previousStorage = std::move (storage);
    auto previousBuffer = std::move (referencedBuffer);
    auto previousOwner = std::move (externalOwner);

    // The write pointer is taken on purpose even though nothing is written here: it drops other's
    // cleared flag. Otherwise samples written later through this view would still be read as
    // silence by other.
    if (auto* otherData = other->getWritePointer())
    {
        // other may itself be a view that starts inside its block, so the offset is counted from
        // the start of the block: other at sample 100 and offset 20 give 120.
        if (other->storage != nullptr)
            referToStorage (other->storage, (int) (otherData - other->storage->data.get()) + offset, numSamples);
        else
        {
            // The block other's floats live in is held here too: other may be
            // re-pointed while this view still shows them.
            useExternal (otherData + offset, numSamples);
            externalOwner = other->externalOwner;
        }
    }
    else
    {
        useExternal (nullptr, 0);
    }

    referencedBuffer = std::move (other);
}

//==============================================================================
float& VariantBuffer::operator[] (int index)
{
    if (! juce::isPositiveAndBelow (index, size))
        throw getDescription() + " Error: Invalid sample index: " + juce::String (index);

    return getWritePointer()[index];
}

juce::var VariantBuffer::getSample (int index) const
{
    if (! juce::isPositiveAndBelow (index, size))
        throw getDescription() + " Error: Invalid get sample index: " + juce::String (index);

    return (double) getReadPointer()[index];
}

// An index outside the buffer throws before anything is written; the stored value is the sanitised
// one.
void VariantBuffer::setSample (int index, float value)
{
    if (! juce::isPositiveAndBelow (index, size))
        throw getDescription() + " Error: Invalid set sample index: " + juce::String (index);

    getWritePointer()[index] = FloatSanitizers::sanitizeFloatNumber (value);
}

juce::String VariantBuffer::getDescription() const
{
    juce::String s ("Buffer (size: " + juce::String (size) + ")");

    // An empty buffer gives only its size. Max is the largest absolute value, not the largest
    // signed one.
    if (size > 0)
        s << ", Max: " << juce::String (getMagnitude(), 3) << ", RMS: " << juce::String (getRMSLevel(), 3);

    return s;
}

//==============================================================================
void VariantBuffer::checkOtherSize (const VariantBuffer& other, int countForError) const
{
    // A longer other is accepted and its extra samples are ignored. countForError appears only in
    // the message and plays no part in the test.
    if (other.size < size)
        throw "second buffer too small: " + juce::String (countForError);
}

void VariantBuffer::multiplyWith (const VariantBuffer& other)
{
    checkOtherSize (other, other.size);

    if (size > 0)
        juce::FloatVectorOperations::multiply (getWritePointer(), other.getReadPointer(), size);
}

void VariantBuffer::subtract (const VariantBuffer& other)
{
    checkOtherSize (other, size);

    if (size > 0)
        juce::FloatVectorOperations::subtract (getWritePointer(), other.getReadPointer(), size);
}

void VariantBuffer::add (const VariantBuffer& other)
{
    // Takes the length from the JUCE buffer, which referToStorage and useExternal set to the same
    // value as size.
    const int length = buffer.getNumSamples();

    if (other.buffer.getNumSamples() < length)
        throw "second buffer too small: " + juce::String (length);

    if (length > 0 && buffer.getNumChannels() > 0)
        juce::FloatVectorOperations::add (buffer.getWritePointer (0), other.buffer.getReadPointer (0), length);
}

void VariantBuffer::copyFrom (const VariantBuffer& source)
{
    checkOtherSize (source, size);

    if (size > 0)
    {
        juce::FloatVectorOperations::copy (getWritePointer(), source.getReadPointer(), size);
        FloatSanitizers::sanitizeArray (getWritePointer(), size);
    }
}

void VariantBuffer::copyTo (VariantBuffer& destination) const
{
    if (destination.size < size)
        throw "destination buffer too small: " + juce::String (size);

    if (size > 0)
    {
        juce::FloatVectorOperations::copy (destination.getWritePointer(), getReadPointer(), size);
        // Sanitises the whole destination, so samples beyond the copied ones can change too if
        // they were not valid numbers.
        FloatSanitizers::sanitizeArray (destination.getWritePointer(), destination.size);
    }
}

void VariantBuffer::multiply (float value)
{
    FloatSanitizers::sanitizeFloatNumber (value);

    // Nothing to do for a factor of 1, an empty buffer or one known to be silent. The flag is
    // asked before getWritePointer below, which would drop it.
    if (value == 1.0f || size == 0 || buffer.hasBeenCleared())
        return;

    // Cleared rather than multiplied, because infinity or NaN times 0 gives NaN and would stay in
    // the buffer.
    if (value == 0.0f)
        juce::FloatVectorOperations::clear (getWritePointer(), size);
    else
        juce::FloatVectorOperations::multiply (getWritePointer(), value, size);
}

void VariantBuffer::add (float value)
{
    FloatSanitizers::sanitizeFloatNumber (value);

    if (size > 0)
        juce::FloatVectorOperations::add (getWritePointer(), value, size);
}

void VariantBuffer::subtract (float value)
{
    add (-FloatSanitizers::sanitizeFloatNumber (value));
}

void VariantBuffer::fill (float value)
{
    fillUnsanitised (FloatSanitizers::sanitizeFloatNumber (value));
}

// Stores the value untouched, NaN and infinity included; fill is the sanitising way in.
void VariantBuffer::fillUnsanitised (float value)
{
    if (size > 0)
        juce::FloatVectorOperations::fill (getWritePointer(), value, size);
}

//==============================================================================
juce::Range<int> VariantBuffer::resolveRange (int startSample, int numSamples) const
{
    // The count is limited first and has priority: the start then moves back until the count fits.
    // With size 100, start 90 and count 20 give 80 to 100, and a count of 100 or more always
    // starts at 0. A negative count gives an empty range.
    const int num = juce::jlimit (0, size, numSamples);
    const int start = juce::jlimit (0, size - num, startSample);
    return { start, start + num };
}

void VariantBuffer::normalise (juce::var gainInDecibels)
{
    // Without a usable level the target peak is full scale. Decibels above 0 are limited to 1.0 as
    // well, so -20 gives 0.1 and +6 gives 1.0.
    double target = 1.0;

    if (! gainInDecibels.isVoid())
    {
        const double db = (double) gainInDecibels;

        if (! std::isnan (db))
            target = juce::jlimit (0.0, 1.0, std::pow (10.0, db / 20.0));
    }

    if (size == 0)
        return;

    const double magnitude = getMagnitude();
    // With a peak of 0.25 and a target of 1.0 the gain is 4. A silent buffer has no peak to divide
    // by; its zeros stay zeros under any finite gain.
    const auto gain = (float) (magnitude > 0.0 ? target / magnitude : target);
    juce::FloatVectorOperations::multiply (getWritePointer(), gain, size);
}

// Draws the buffer as text, two characters per block: the block's extreme value is scaled to
// 0..84, the first character holds the whole part and the second the fraction in 84ths. An empty
// buffer gives an empty text.
juce::String VariantBuffer::toCharString (int numChars, juce::var range) const
{
    numChars = juce::jmax (1, numChars);

    float lo = 0.0f, hi = 1.0f;

    // Only an array of exactly two numbers replaces the default range 0..1; anything else is
    // ignored without an error.
    if (auto* r = range.getArray(); r != nullptr && r->size() == 2)
    {
        const auto& a = r->getReference (0);
        const auto& b = r->getReference (1);

        if ((a.isDouble() || a.isInt() || a.isInt64()) && (b.isDouble() || b.isInt() || b.isInt64()))
        {
            lo = ValueTreeReader::toFloat (a, 0.0f);
            hi = ValueTreeReader::toFloat (b, 1.0f);
        }
    }

    // The division rounds down, so the text can hold more blocks than asked for: 10 samples and 4
    // characters give blocks of 2 and therefore 5 pairs.
    const int blockSize = juce::jmax (1, size / numChars);
    const bool silent = buffer.hasBeenCleared();
    const float* data = getReadPointer();

    // Maps 0..84 to the codes 40..125 and leaves out 92, the backslash, which would start an
    // escape sequence in a quoted string: 51 gives 91 and 52 gives 93.
    auto toChar = [] (int k) { return (juce::juce_wchar) (40 + k < 92 ? 40 + k : 41 + k); };

    juce::String result;
    result.preallocateBytes ((size_t) (2 * (size / blockSize + 1)));

    for (int i = 0; i < size; i += blockSize)
    {
        const int length = juce::jmin (blockSize, size - i);
        juce::Range<float> minMax;

        if (! silent)
            minMax = juce::FloatVectorOperations::findMinAndMax (data + i, length);

        // The extreme keeps its sign: a block between -0.6 and 0.5 gives -0.6, which is then
        // limited to the range. The limits are sorted because a script may pass them in falling
        // order, which turns the scale round.
        float v = std::abs (minMax.getStart()) > minMax.getEnd() ? minMax.getStart() : minMax.getEnd();
        v = juce::jlimit (juce::jmin (lo, hi), juce::jmax (lo, hi), v);

        // Equal ends of the range give the lowest value for every block.
        float f = hi != lo ? (v - lo) / (hi - lo) * 84.0f : 0.0f;

        // Written as a negated test so that NaN is caught too; converting NaN to an int below
        // would be undefined.
        if (! (f >= 0.0f))
            f = 0.0f;

        f = juce::jmin (f, 84.0f);

        // With the range 0..1 a value of 0.3 gives 25.2: whole is 25 (code 65, 'A') and 0.2 * 84 =
        // 16.8 becomes 16 (code 56, '8'), so the block reads "A8". A value of 1 gives 84 and 0.
        const int whole = (int) f;
        const int fraction = juce::jlimit (0, 84, (int) ((f - (float) whole) * 84.0f));

        result += juce::String::charToString (toChar (whole));
        result += juce::String::charToString (toChar (fraction));
    }

    return result;
}

double VariantBuffer::detectPitch (double sampleRate, int startSample, int numSamples) const
{
    const auto r = resolveRange (startSample, numSamples);
    return PitchDetector::detectPitch (buffer, r.getStart(), r.getLength(), sampleRate);
}

// The result counts from the start of the buffer, not of the range. An empty range gives its
// limited start, which may equal size and is then no valid sample index.
int VariantBuffer::indexOfPeak (int startSample, int numSamples) const
{
    const auto r = resolveRange (startSample, numSamples);

    if (r.isEmpty())
        return r.getStart();

    const float* data = getReadPointer() + r.getStart();
    int best = 0;
    float bestValue = std::abs (data[0]);

    for (int i = 1; i < r.getLength(); ++i)
    {
        // Strictly greater, so the first of several equal peaks wins.
        if (std::abs (data[i]) > bestValue)
        {
            bestValue = std::abs (data[i]);
            best = i;
        }
    }

    return r.getStart() + best;
}

// The prefix marks the text for fromBase64, which refuses texts without it. JUCE writes each float
// as four little-endian bytes.
juce::String VariantBuffer::toBase64() const
{
    juce::MemoryOutputStream out;

    for (int i = 0; i < size; ++i)
        out.writeFloat (getReadPointer()[i]);

    return "Buffer" + out.getMemoryBlock().toBase64Encoding();
}

// False means the text was refused and the buffer is unchanged; a text with too many samples
// throws instead. All checks and the decoding come before the first change to the buffer.
bool VariantBuffer::fromBase64 (const juce::String& b64)
{
    if (! b64.startsWith ("Buffer"))
        return false;

    juce::MemoryBlock mb;

    // The size is checked before anything is decoded: a text stating more
    // than the largest buffer is refused without reserving its bytes.
    const auto text = b64.substring (6);
    const auto numBytes = ValueTreeReader::getBase64Size (text);

    if (numBytes < 0)
        return false;

    if (numBytes / 4 > MaxBase64Samples)
        throw juce::String ("Too big");

    // The extra 3 bytes match the rounded-down division above: a text of MaxBase64Samples floats
    // plus up to 3 stray bytes passes both tests, and the stray bytes are dropped by the division
    // below.
    if (! ValueTreeReader::fromBase64 (text, mb, (size_t) MaxBase64Samples * 4 + 3))
        return false;

    const int n = (int) (mb.getSize() / 4);

    // With the same length the samples are written in place, so views and borrowed memory receive
    // them. With another length this buffer moves to a block of its own, and earlier views keep
    // showing the old one.
    if (n != buffer.getNumSamples() || buffer.getNumChannels() != 1)
    {
        auto previousStorage = std::move (storage);
        auto previousBuffer = std::move (referencedBuffer);
        auto previousOwner = std::move (externalOwner);

        if (n > 0)
            referToStorage (new Storage (n), 0, n);
        else
            useExternal (nullptr, 0);
    }

    size = n;

    if (n > 0)
    {
        juce::MemoryInputStream in (mb, false);
        float* data = getWritePointer();

        for (int i = 0; i < n; ++i)
            data[i] = in.readFloat();

        FloatSanitizers::sanitizeArray (data, n);
    }

    return true;
}

// An empty range gives 0 without asking JUCE.
double VariantBuffer::getMagnitude (int startSample, int numSamples) const
{
    const auto r = resolveRange (startSample, numSamples);
    return r.isEmpty() ? 0.0 : (double) buffer.getMagnitude (0, r.getStart(), r.getLength());
}

double VariantBuffer::getRMSLevel (int startSample, int numSamples) const
{
    const auto r = resolveRange (startSample, numSamples);
    return r.isEmpty() ? 0.0 : (double) buffer.getRMSLevel (0, r.getStart(), r.getLength());
}

// The result is a copy with its own block, so later edits do not reach this buffer, unlike with
// referTo.
VariantBuffer::Ptr VariantBuffer::trim (int trimFromStart, int trimFromEnd) const
{
    if (size == 0)
        return new VariantBuffer (0);

    // The start cut leaves at least one sample; the end cut may take all
    // that remains (an empty copy).
    trimFromStart = juce::jlimit (0, size - 1, trimFromStart);
    // Limited by what the start cut left: with size 100, cuts of 30 and 80 become 30 and 70, which
    // leaves a length of 0.
    trimFromEnd = juce::jlimit (0, size - trimFromStart, trimFromEnd);

    const int length = size - trimFromStart - trimFromEnd;
    Ptr copy = new VariantBuffer (length);

    // A cleared source needs no copying, since the constructor has already zeroed the new block.
    if (length > 0 && ! buffer.hasBeenCleared())
        juce::FloatVectorOperations::copy (copy->getWritePointer(), getReadPointer() + trimFromStart, length);

    return copy;
}

// Returns the pair lowest, highest with their signs; a cleared buffer or an empty range gives two
// zeros.
juce::Array<juce::var> VariantBuffer::getPeakRange (int startSample, int numSamples) const
{
    const auto r = resolveRange (startSample, numSamples);

    if (buffer.hasBeenCleared() || r.isEmpty())
        return { 0.0, 0.0 };

    const auto minMax = juce::FloatVectorOperations::findMinAndMax (getReadPointer() + r.getStart(), r.getLength());
    return { (double) minMax.getStart(), (double) minMax.getEnd() };
}

//==============================================================================
void VariantBuffer::addMethods()
{
    // Every buffer has the same methods (none holds its buffer: each finds it
    // through thisObject), made once per process and copied: a product
    // instance makes a pool of buffers, and defining each method by its name
    // searched JUCE's string pool every time.
    static const juce::NamedValueSet methods = []
    {
        const juce::DynamicObject::Ptr holder (new juce::DynamicObject());
        auto& o = *holder;

        using Args = juce::var::NativeFunctionArgs;

        // The buffer is looked up at each call from the object the method was called on. Capturing
        // a buffer instead would tie the shared methods to that one buffer.
        auto onBuffer = [] (const Args& a) { return getBuffer (a.thisObject); };

        o.setMethod ("normalise", [onBuffer] (const Args& a) -> juce::var
        {
            if (auto* b = onBuffer (a))
                b->normalise (a.numArguments > 0 ? a.arguments[0] : juce::var());

            return 0;
        });

        o.setMethod ("toCharString", [onBuffer] (const Args& a) -> juce::var
        {
            // Without arguments numChars is the sample count, which means one pair of characters
            // for each sample.
            if (auto* b = onBuffer (a))
                return b->toCharString (argInt (a, 0, b->getNumSamples()), a.numArguments > 1 ? a.arguments[1] : juce::var());

            return {};
        });

        o.setMethod ("detectPitch", [onBuffer] (const Args& a) -> juce::var
        {
            if (auto* b = onBuffer (a))
            {
                if (a.numArguments == 0)
                    throw juce::String ("samplerate expected as first argument");

                return b->detectPitch ((double) a.arguments[0], argInt (a, 1, 0), argInt (a, 2, AllSamples));
            }

            return 0;
        });

        o.setMethod ("toBase64", [onBuffer] (const Args& a) -> juce::var
        {
            if (auto* b = onBuffer (a))
                return b->toBase64();

            return 0;
        });

        o.setMethod ("fromBase64", [onBuffer] (const Args& a) -> juce::var
        {
            if (auto* b = onBuffer (a))
            {
                if (a.numArguments == 0)
                    throw juce::String ("expected string");

                return b->fromBase64 (a.arguments[0].toString());
            }

            return 0;
        });

        o.setMethod ("trim", [onBuffer] (const Args& a) -> juce::var
        {
            // The var takes its own reference while the temporary pointer from trim still lives,
            // so the copy is not freed in between.
            if (auto* b = onBuffer (a))
                return juce::var (b->trim (argInt (a, 0, 0), argInt (a, 1, 0)).get());

            return {};
        });

        // The methods that take a range (startSample, numSamples).
        auto addRangeMethod = [&o] (const char* name, std::function<juce::var (VariantBuffer&, int, int)> f, juce::var fallback)
        {
            o.setMethod (name, [f, fallback] (const Args& a) -> juce::var
            {
                if (auto* b = getBuffer (a.thisObject))
                    return f (*b, argInt (a, 0, 0), argInt (a, 1, AllSamples));

                return fallback;
            });
        };

        addRangeMethod ("indexOfPeak", [] (VariantBuffer& b, int s, int n) { return b.indexOfPeak (s, n); }, 0);
        addRangeMethod ("getMagnitude", [] (VariantBuffer& b, int s, int n) { return b.getMagnitude (s, n); }, 0);
        addRangeMethod ("getRMSLevel", [] (VariantBuffer& b, int s, int n) { return b.getRMSLevel (s, n); }, 0);
        // The fallback is a pair too, so a script can index the result in either case.
        addRangeMethod ("getPeakRange", [] (VariantBuffer& b, int s, int n) { return b.getPeakRange (s, n); },
                        juce::Array<juce::var> { 0, 0 });

        return o.getProperties();
    }();

    auto& properties = getProperties();

    if (properties.isEmpty())
    {
        properties = methods;
        return;
    }

    // Properties the object already has under other names stay; only those with a method's name
    // are replaced.
    for (const auto& m : methods)
        properties.set (m.name, m.value);
}

//==============================================================================
VariantBuffer::Factory::Factory()
{
    // Pool buffers start empty and hold no sample memory until referTo points them at some.
    for (int i = 0; i < PoolSize; ++i)
        pool.add (new VariantBuffer (0));

    using Args = juce::var::NativeFunctionArgs;

    setMethod ("create", [] (const Args& a) -> juce::var
    {
        // Any other number of arguments than one gives an empty buffer. Created buffers are new
        // objects and do not use up the pool.
        return juce::var (create (a.numArguments == 1 ? ValueTreeReader::toInt (a.arguments[0], 0) : 0).get());
    });

    setMethod ("referTo", [] (const Args& a) -> juce::var
    {
        // The factory is found through the call's object as well, so the method holds no pointer
        // to it.
        auto* factory = dynamic_cast<Factory*> (a.thisObject.getDynamicObject());

        if (factory == nullptr)
            throw juce::String ("Factory Object is wrong");

        auto* other = a.numArguments > 0 ? getBuffer (a.arguments[0]) : nullptr;

        if (other == nullptr)
            throw juce::String ("Referenced object is not a buffer");

        return juce::var (factory->referTo (other, argInt (a, 1, 0), argInt (a, 2, -1), a.numArguments).get());
    });
}

VariantBuffer::Factory::~Factory() = default;

VariantBuffer::Ptr VariantBuffer::Factory::create (int numSamples)
{
    return new VariantBuffer (numSamples);
}

VariantBuffer::Ptr VariantBuffer::Factory::getFreeBuffer() const
{
    for (auto* b : pool)
        if (b->getReferenceCount() == 1)
            return b;

    return nullptr;
}

int VariantBuffer::Factory::getNumFreeBuffers() const
{
    int n = 0;

    for (auto* b : pool)
        n += b->getReferenceCount() == 1 ? 1 : 0;

    return n;
}

// A pool buffer that was given back still refers to its last data; that memory is released only
// when the buffer is pointed elsewhere here.
VariantBuffer::Ptr VariantBuffer::Factory::referTo (VariantBuffer::Ptr other, int offset, int numSamples, int numArguments)
{
    auto b = getFreeBuffer();

    if (b == nullptr)
        throw juce::String ("Buffer stack size reached!");

    // numArguments counts the buffer itself, so 2 means buffer and offset. The count -1 stands for
    // everything after the offset.
    switch (numArguments)
    {
        case 1:  b->referTo (other, 0, -1); break;
        case 2:  b->referTo (other, offset, -1); break;
        case 3:  b->referTo (other, offset, numSamples); break;
        default: break;
    }

    return b;
}

} // namespace vantor
