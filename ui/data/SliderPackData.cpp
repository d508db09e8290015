/*
 * Keeps an array of slider values in a reference-counted buffer that several threads can read and
 * edit at once. Reading or writing single values takes only the read side of dataLock together
 * with relaxed atomic accesses, while exchanging the buffer or its preallocated storage takes the
 * write side. Change messages leave through the updater after the lock is released, and Listener
 * turns them into callbacks. Undoable edits take a detour through SliderPackAction, which calls
 * the same setters again with undo off. Texts and script arrays first become a finished buffer,
 * which swapBuffer then installs.
 */
#include "ui/data/SliderPackData.h"
#include "frontend/controller/ControlUndoManager.h"
#include "core/compression/ValueTreeReader.h"
#include "ui/data/RelaxedFloat.h"
#include "ui/infrastructure/audio/FloatSanitizers.h"

namespace vantor
{

namespace
{

// Strings, arrays and objects fail this test. The callers then store 0 but keep the place: [0.5,
// "x", 1.0] gives three values with 0 in the middle.
bool isNumber (const juce::var& v)
{
    return v.isInt() || v.isInt64() || v.isDouble() || v.isBool();
}

juce::String encodeFloats (const float* values, int count)
{
    juce::MemoryOutputStream out;

    for (int i = 0; i < count; ++i)
        out.writeFloat (values[i]);

    // JUCE's own form starts with the byte count and a dot, so 16 floats give a text beginning
    // with "64."; a standard Base64 decoder does not read it.
    return out.getMemoryBlock().toBase64Encoding();
}

// The floats of a text (none when it does not decode); values that are not
// normal numbers become 0.
juce::Array<float> decodeFloats (const juce::String& b64)
{
    juce::Array<float> values;
    juce::MemoryBlock mb;

    if (ValueTreeReader::fromBase64 (b64, mb, SliderPackData::MaxTextBytes))
    {
        juce::MemoryInputStream in (mb, false);
        // Only whole floats count: 10 decoded bytes give 2 values and the last 2 bytes are
        // ignored.
        const int n = (int) (mb.getSize() / 4);
        values.ensureStorageAllocated (n);

        for (int i = 0; i < n; ++i)
            values.add (in.readFloat());

        FloatSanitizers::sanitizeArray (values.getRawDataPointer(), n);
    }

    return values;
}

VariantBuffer::Ptr makeBuffer (const juce::Array<float>& values)
{
    VariantBuffer::Ptr b = new VariantBuffer (values.size());

    if (! values.isEmpty())
        juce::FloatVectorOperations::copy (b->getWritePointer(), values.getRawDataPointer(), values.size());

    return b;
}

} // namespace

//==============================================================================
SliderPackData::Listener::~Listener()
{
    // The weak reference turns null when the pack is deleted, so a listener that outlives its pack
    // has nothing to unregister from.
    if (auto* p = connectedPack.get())
        p->removeListener (this);
}

void SliderPackData::Listener::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var value)
{
    // This is null once the pack has gone. It is handed on as it is, so the callbacks must cope
    // with a null pack.
    auto* pack = connectedPack.get();

    switch (type)
    {
        case ComplexDataUIUpdaterBase::EventType::DisplayIndex:
            // The updater repeats its last display index after every other
            // event, 1 before any index was told: that one is no index.
            if (pack == nullptr || pack->getUpdater().hasDisplayIndex())
                displayedIndexChanged (pack, ValueTreeReader::toInt (value, 0));

            break;

        case ComplexDataUIUpdaterBase::EventType::ContentChange:     sliderPackChanged (pack, (int) value); break;
        case ComplexDataUIUpdaterBase::EventType::ContentRedirected: sliderAmountChanged (pack); break;
        case ComplexDataUIUpdaterBase::EventType::Idle:
        default:                                                     break;
    }
}

//==============================================================================
SliderPackData::SliderPackAction::SliderPackAction (SliderPackData* data, int index, float oldV, float newV, juce::NotificationType n)
    : pack (data), sliderIndex (index), oldValue (oldV), newValue (newV), notification (n), singleValue (true)
{
}

SliderPackData::SliderPackAction::SliderPackAction (SliderPackData* data, const juce::Array<float>& values, juce::NotificationType n)
    : pack (data), notification (n), singleValue (false), newValues (values)
{
    // The old values are captured here, before perform overwrites them, so the action has to be
    // built just before it runs. Undo later writes back as many of them as the pack then has
    // sliders; it does not restore a slider count.
    if (data != nullptr)
        data->writeToFloatArray (oldValues);
}

bool SliderPackData::SliderPackAction::perform()
{
    return apply (true);
}

bool SliderPackData::SliderPackAction::undo()
{
    return apply (false);
}

// Both directions use the pack's setters with undo off. With undo on, performing an action would
// create another action, without end. A deleted pack makes the action fail instead of being
// touched.
bool SliderPackData::SliderPackAction::apply (bool useNewValues)
{
    auto* p = pack.get();

    if (p == nullptr)
        return false;

    if (singleValue)
        return p->setValue (sliderIndex, useNewValues ? newValue : oldValue, notification, false);

    return p->setFromFloatArray (useNewValues ? newValues : oldValues, notification, false);
}

//==============================================================================
SliderPackData::SliderPackData()
{
    // No buffer exists yet, so the count reads as 0 and all 16 values are filled from
    // defaultValue, which is 1.0 at this point.
    setNumSliders (16);
    setUndoManager (nullptr);
}

SliderPackData::~SliderPackData()
{
    // From here on the weak references in listeners and undo actions read as null, before the
    // members they would use are destroyed.
    masterReference.clear();
}

int SliderPackData::getNumSliders() const
{
    const SpinReadWriteLock::ScopedRead sl (dataLock);
    return dataBuffer != nullptr ? dataBuffer->getNumSamples() : 0;
}

float SliderPackData::getValue (int index) const
{
    const SpinReadWriteLock::ScopedRead sl (dataLock);

    if (dataBuffer != nullptr && juce::isPositiveAndBelow (index, dataBuffer->getNumSamples()))
    {
        // The buffer object and the audio buffer inside it each state a length. If the inner one
        // is shorter, an error text is thrown instead of reading past its end; the scoped lock is
        // released on the way out.
        if (index >= dataBuffer->getAudioBuffer().getNumSamples())
            throw dataBuffer->getDescription() + " Error: Invalid get sample index: " + juce::String (index);

        return relaxed::load (dataBuffer->getReadPointer()[index]);
    }

    return defaultValue.load();
}

bool SliderPackData::setValue (int index, float value, juce::NotificationType n, bool useUndo)
{
    // Without an undo manager the call falls through to the plain write below. The old value is
    // read now, so that undo returns to what the slider held before this edit.
    if (useUndo)
        if (auto* um = getUndoManager())
            return ControlUndoManager::perform (um, new SliderPackAction (this, index, getValue (index), value, n));

    {
        // The read side is enough for a write, as it only has to keep the buffer from being
        // exchanged; the atomic store deals with other threads using the same slider. The block
        // ends before the message is sent, so a listener called synchronously can take the lock
        // itself.
        const SpinReadWriteLock::ScopedRead sl (dataLock);

        if (dataBuffer != nullptr && juce::isPositiveAndBelow (index, dataBuffer->getNumSamples()))
            relaxed::store (dataBuffer->getSampleData()[index], FloatSanitizers::sanitizeFloatNumber (value));
    }

    getUpdater().sendContentChangeMessage (n, index);
    return true;
}

bool SliderPackData::setFromFloatArray (const juce::Array<float>& values, juce::NotificationType n, bool useUndo)
{
    if (useUndo)
        if (auto* um = getUndoManager())
            return ControlUndoManager::perform (um, new SliderPackAction (this, values, n));

    // A lambda without captures converts to the plain ValueSource pointer, and the array travels
    // as the context. getUnchecked stays in range because setFromValues stops at the smaller of
    // the two counts.
    setFromValues (
        values.size(), [] (const void* c, int i) { return static_cast<const juce::Array<float>*> (c)->getUnchecked (i); }, &values, n);
    return true;
}

void SliderPackData::setFromValues (int numValues, ValueSource valueAt, const void* context, juce::NotificationType n)
{
    {
        const SpinReadWriteLock::ScopedRead sl (dataLock);

        if (dataBuffer != nullptr)
        {
            // With 16 sliders, 4 values change the first four and leave twelve alone, and 20
            // values lose their last four. valueAt runs inside the lock, so it must not start
            // anything that needs the write side.
            const int num = juce::jmin (dataBuffer->getNumSamples(), numValues);
            float* data = dataBuffer->getSampleData();

            for (int i = 0; i < num; ++i)
            {
                float v = valueAt (context, i);
                relaxed::store (data[i], FloatSanitizers::sanitizeFloatNumber (v));
            }
        }
    }

    getUpdater().sendContentChangeMessage (n, -1);
}

void SliderPackData::writeToFloatArray (juce::Array<float>& target) const
{
    const SpinReadWriteLock::ScopedRead sl (dataLock);

    if (dataBuffer == nullptr)
        return;

    const int num = dataBuffer->getNumSamples();
    const float* data = dataBuffer->getReadPointer();
    target.ensureStorageAllocated (target.size() + num);

    for (int i = 0; i < num; ++i)
        target.add (relaxed::load (data[i]));
}

int SliderPackData::tryCopyValues (float* dest, int numValues) const noexcept
{
    const SpinReadWriteLock::ScopedTryRead sl (dataLock);

    // A failed try means "busy" only while the lock is enabled. With the lock disabled nothing has
    // to be held and the copy goes ahead.
    if (! sl.holdsLock() && dataLock.isEnabled())
        return -1;

    if (dataBuffer == nullptr || dest == nullptr)
        return 0;

    // A negative numValues is limited to 0 and returns 0, which stays distinct from the -1 of a
    // busy pack.
    const int num = juce::jlimit (0, dataBuffer->getNumSamples(), numValues);
    const float* data = dataBuffer->getReadPointer();

    for (int i = 0; i < num; ++i)
        dest[i] = relaxed::load (data[i]);

    return num;
}

bool SliderPackData::trySetValue (int index, float value, juce::NotificationType n) noexcept
{
    {
        const SpinReadWriteLock::ScopedTryRead sl (dataLock);

        if (! sl.holdsLock() && dataLock.isEnabled())
            return false;

        if (dataBuffer != nullptr && juce::isPositiveAndBelow (index, dataBuffer->getNumSamples()))
            relaxed::store (dataBuffer->getSampleData()[index], FloatSanitizers::sanitizeFloatNumber (value));
    }

    // The message also goes out when the index was outside and nothing was stored. True only says
    // that the lock did not stand in the way.
    getUpdater().sendContentChangeMessage (n, index);
    return true;
}

float* SliderPackData::getCachedData()
{
    const SpinReadWriteLock::ScopedRead sl (dataLock);
    return dataBuffer != nullptr ? dataBuffer->getSampleData() : nullptr;
}

// The var shares the buffer by reference count and copies nothing. Its holder sees later edits in
// place until a swap gives the pack another buffer.
juce::var SliderPackData::getDataArray() const
{
    const SpinReadWriteLock::ScopedRead sl (dataLock);
    return juce::var (dataBuffer.get());
}

//==============================================================================
void SliderPackData::redirectToPreallocated (int numValues)
{
    // Callers hold the write side of dataLock. The buffer object itself stays and only its target
    // and length change, so whoever shares it follows the resize.
    if (dataBuffer == nullptr)
        dataBuffer = new VariantBuffer (0);

    dataBuffer->referTo (preallocatedData, 0, numValues);
}

void SliderPackData::sendPreallocatedRedirect()
{
    if (juce::MessageManager::existsAndIsLockedByCurrentThread())
        getUpdater().sendContentRedirectMessage();
    else
        getUpdater().sendMessage (EventType::ContentRedirected, {}, juce::sendNotificationAsync, true);
}

void SliderPackData::setNumSliders (int count)
{
    // The limit is applied before the comparison, so a pack that is already at the maximum treats
    // a larger request as unchanged and sends nothing.
    count = juce::jmin (count, MaxNumSliders);

    if (count <= 0 || count == getNumSliders())
        return;

    if (preallocatedLength.load() > 0)
    {
        bool redirected = false;

        {
            // The mode is checked again under the lock: another thread may
            // just have dropped the preallocated storage.
            const SpinReadWriteLock::ScopedWrite sl (dataLock);

            if (preallocatedLength.load() > 0 && preallocatedData != nullptr)
            {
                // With a length of 128, a count of 32 exposes the first 32 stored values. Growing
                // to 64 afterwards uncovers whatever the storage holds at 32 to 63, not the
                // default value.
                redirectToPreallocated (juce::jmin (preallocatedLength.load(), count));
                redirected = true;
            }
        }

        if (redirected)
        {
            sendPreallocatedRedirect();
            return;
        }
    }

    juce::Array<float> values;
    writeToFloatArray (values);
    // Going from 16 to 20 keeps all values and appends four defaults; going from 16 to 8 keeps the
    // first eight and loses the rest.
    values.resize (juce::jmin (values.size(), count));

    while (values.size() < count)
        values.add (defaultValue.load());

    auto newBuffer = makeBuffer (values);
    swapBuffer (newBuffer, true);
}

void SliderPackData::swapBuffer (VariantBuffer::Ptr& otherBuffer, bool notify)
{
    bool redirected = false;

    {
        // The preallocated storage is only touched under the lock, where no
        // other thread can replace or drop it.
        const SpinReadWriteLock::ScopedWrite sl (dataLock);

        if (preallocatedLength.load() > 0 && preallocatedData != nullptr)
        {
            // A buffer of 200 values and a length of 128 give 128 copied values. A null or empty
            // buffer gives 0, which leaves the pack without sliders.
            const int num = juce::jmin (otherBuffer != nullptr ? otherBuffer->getNumSamples() : 0, preallocatedLength.load());

            if (num > 0)
                relaxed::copy (preallocatedData->getSampleData(), otherBuffer->getReadPointer(), num);

            redirectToPreallocated (num);
            redirected = true;
        }
        else
        {
            // Values are written in place from now on, without the flag.
            if (otherBuffer != nullptr)
                otherBuffer->getAudioBuffer().setNotClear();

            std::swap (dataBuffer, otherBuffer);
        }
    }

    if (notify)
    {
        if (redirected)
            sendPreallocatedRedirect();
        else
            getUpdater().sendContentRedirectMessage();
    }

    // The buffer the caller now holds is let go only after the lock is released and the listeners
    // have been told, so freeing it does not keep other threads waiting.
    otherBuffer = nullptr;
}

void SliderPackData::swapData (const juce::var& data)
{
    if (auto* elements = data.getArray())
    {
        juce::Array<float> values;

        for (const auto& e : *elements)
            values.add (isNumber (e) ? ValueTreeReader::toFloat (e, 0.0f) : 0.0f);

        FloatSanitizers::sanitizeArray (values.getRawDataPointer(), values.size());

        auto newBuffer = makeBuffer (values);
        swapBuffer (newBuffer, false);
    }
    else if (auto* b = VariantBuffer::getBuffer (data))
    {
        // Without a preallocated length this very buffer becomes the pack's storage, so edits made
        // through the pack and through other holders of the buffer meet in the same values.
        VariantBuffer::Ptr newBuffer (b);
        swapBuffer (newBuffer, false);
    }
}

void SliderPackData::setUsePreallocatedLength (int length)
{
    if (length == preallocatedLength)
        return;

    if (length <= 0)
    {
        juce::Array<float> values;
        writeToFloatArray (values);

        auto newBuffer = makeBuffer (values);
        VariantBuffer::Ptr previousStorage;

        {
            // The buffer keeps referring to (and holding) the storage until
            // the swap below replaces it.
            const SpinReadWriteLock::ScopedWrite sl (dataLock);
            // With the length at 0, swapBuffer below takes its plain branch and installs
            // newBuffer. Left above 0, with storage in place, it would copy the values back into
            // that storage.
            preallocatedLength = 0;
            std::swap (previousStorage, preallocatedData);
        }

        swapBuffer (newBuffer, true);
        return;
    }

    juce::Array<float> values;
    writeToFloatArray (values);

    VariantBuffer::Ptr newStorage = new VariantBuffer (length);
    // 16 values moved into a length of 128 stay 16 sliders, with 112 zeros in reserve. A length of
    // 8 cuts the pack to 8 sliders.
    const int num = juce::jmin (values.size(), length);

    if (num > 0)
        juce::FloatVectorOperations::copy (newStorage->getWritePointer(), values.getRawDataPointer(), num);

    {
        const SpinReadWriteLock::ScopedWrite sl (dataLock);
        // The swap comes before the redirection, which points the buffer at whatever
        // preallocatedData holds at that moment.
        std::swap (preallocatedData, newStorage);
        preallocatedLength = length;
        redirectToPreallocated (num);
    }

    // The previous storage (now in newStorage) goes only after the
    // redirection has reached the views: a node's view still points into it
    // until then, and a reader may take the free lock meanwhile.
    getUpdater().sendContentRedirectMessage();
    newStorage = nullptr;
}

void SliderPackData::setRange (double minimum, double maximum, double step)
{
    rangeMinimum.store (minimum);
    // Reversed bounds collapse to a single point: 5 and 2 are stored as 5 to 5.
    rangeMaximum.store (juce::jmax (minimum, maximum));
    stepSize.store (step);
}

juce::Range<double> SliderPackData::getRange() const
{
    return { rangeMinimum.load(), rangeMaximum.load() };
}

double SliderPackData::getStepSize() const
{
    return stepSize.load();
}

void SliderPackData::setDisplayedIndex (int index) noexcept
{
    nextIndexToDisplay.store (index);
    getUpdater().sendDisplayIndexMessage ((float) index);
}

void SliderPackData::addListener (Listener* l)
{
    if (l == nullptr)
        return;

    // The pack is set before the listener enters the list, since an event may arrive as soon as it
    // is in there. A listener remembers one pack, the last it was added to, and its destructor
    // unregisters from that one.
    l->connectedPack = this;
    getUpdater().addEventListener (l);
}

void SliderPackData::removeListener (Listener* l)
{
    if (l == nullptr)
        return;

    // Out of the list first: that waits for a delivery running on another
    // thread, which reads the listener's pack.
    getUpdater().removeEventListener (l);
    l->connectedPack = nullptr;
}

//==============================================================================
juce::String SliderPackData::toBase64String() const
{
    juce::Array<float> values;
    writeToFloatArray (values);
    return encodeFloats (values.getRawDataPointer(), values.size());
}

bool SliderPackData::fromBase64String (const juce::String& b64)
{
    if (b64.isNotEmpty())
    {
        const auto values = decodeFloats (b64);

        // Without a decoded value the present sliders stay. The result then still reports true for
        // them, so true does not mean that the text was accepted.
        if (! values.isEmpty())
        {
            auto newBuffer = makeBuffer (values);
            swapBuffer (newBuffer, true);
        }
    }

    return getNumSliders() > 0;
}

juce::String SliderPackData::arrayToBase64 (const juce::var& array)
{
    juce::Array<float> values;

    // Anything but an array is encoded as an empty list.
    if (auto* elements = array.getArray())
        for (const auto& e : *elements)
            values.add (isNumber (e) ? ValueTreeReader::toFloat (e, 0.0f) : 0.0f);

    return encodeFloats (values.getRawDataPointer(), values.size());
}

juce::var SliderPackData::base64ToArray (const juce::String& b64)
{
    juce::Array<juce::var> list;

    // Widening to double shows the float's rounding: a stored 0.1 comes back as about
    // 0.1000000015.
    for (auto v : decodeFloats (b64))
        list.add ((double) v);

    return list;
}

} // namespace vantor
