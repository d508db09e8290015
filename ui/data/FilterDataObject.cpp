/*
 * Keeps a packed list of curve sources, entries[0] up to numUsed, with the coefficients each one
 * reported last, all guarded by dataLock. A changed source, a new source or a new rate copies no
 * coefficients: it only posts a display-index event. When that event is delivered,
 * onComplexDataEvent pulls fresh values from the live sources into the list, where getCoefficients
 * reads them.
 */
#include "ui/data/FilterDataObject.h"

#include <cmath>

namespace vantor
{

// Only exact zeros count as empty: -0.0f compares equal to zero, while a NaN does not and makes
// the record non-empty.
bool FilterDataObject::CoefficientData::isEmpty() const noexcept
{
    for (auto c : coefficients)
        if (c != 0.0f)
            return false;

    return true;
}

FilterDataObject::Broadcaster::Broadcaster()
{
    // Creates the weak-reference anchor now, so that adding the source from
    // the audio thread allocates nothing.
    const juce::WeakReference<Broadcaster> anchor (this);
    juce::ignoreUnused (anchor);
}

FilterDataObject::Broadcaster::~Broadcaster()
{
    masterReference.clear();
}

//==============================================================================
FilterDataObject::FilterDataObject()
{
    getUpdater().addEventListener (this);
}

FilterDataObject::~FilterDataObject()
{
    getUpdater().removeEventListener (this);

    for (int i = 0; i < numUsed; ++i)
        entries[i] = {};

    masterReference.clear();
}

// Takes no lock, so the caller must hold dataLock. An entry whose source has died reads as null,
// so a null argument would match it; the public methods turn null away first.
int FilterDataObject::findSource (const Broadcaster* source) const
{
    for (int i = 0; i < numUsed; ++i)
        if (entries[i].source.get() == source)
            return i;

    return -1;
}

bool FilterDataObject::addBroadcaster (Broadcaster* source, ComplexDataUIBase* obj)
{
    auto* fd = dynamic_cast<FilterDataObject*> (obj);

    if (fd == nullptr || source == nullptr)
        return false;

    int newIndex;

    {
        const SpinReadWriteLock::ScopedWrite sl (fd->dataLock);

        if (fd->findSource (source) >= 0)
            return false;

        newIndex = fd->numUsed;
        // With 255 sources listed this writes to entries[255], the spare slot behind the list:
        // numUsed stays 255, so no loop reaches the slot and the next add overwrites it.
        fd->entries[newIndex] = { source, {} };
        fd->numUsed = juce::jmin (fd->numUsed + 1, MaxNumSources);
    }

    fd->sendDisplayIndexMessage ((float) newIndex);
    return true;
}

bool FilterDataObject::removeBroadcaster (Broadcaster* source, ComplexDataUIBase* obj)
{
    auto* fd = dynamic_cast<FilterDataObject*> (obj);

    if (fd == nullptr || source == nullptr)
        return false;

    const SpinReadWriteLock::ScopedWrite sl (fd->dataLock);
    const int index = fd->findSource (source);

    if (index < 0)
        return false;

    const int last = fd->numUsed - 1;
    // The last entry moves into the gap to keep the list packed: with three sources, removing
    // index 0 puts entry 2 there and leaves two. A position handed out earlier can therefore name
    // another source.
    fd->entries[index] = fd->entries[last];
    fd->entries[last] = {};
    fd->numUsed = last;
    return true;
}

int FilterDataObject::getNumCoefficients() const
{
    const SpinReadWriteLock::ScopedRead sl (dataLock);
    return numUsed;
}

FilterDataObject::CoefficientData FilterDataObject::getCoefficients (int index) const
{
    const SpinReadWriteLock::ScopedRead sl (dataLock);

    if (juce::isPositiveAndBelow (index, numUsed))
        return entries[index].coefficients;

    return {};
}

int FilterDataObject::indexOf (const Broadcaster* source) const
{
    const SpinReadWriteLock::ScopedRead sl (dataLock);
    return source != nullptr ? findSource (source) : -1;
}

bool FilterDataObject::notifySourceChanged (const Broadcaster* source) noexcept
{
    if (source == nullptr)
        return false;

    int index = -1;

    {
        const SpinReadWriteLock::ScopedTryRead sl (dataLock);

        // A failed entry is harmless only where nobody else can be moving
        // entries: the lock is off, or this thread is the writer.
        if (! sl.holdsLock() && dataLock.isEnabled() && ! dataLock.isWriteLockedByCurrentThread())
            return false;

        index = findSource (source);
    }

    if (index < 0)
        return false;

    sendDisplayIndexMessage ((float) index);
    return true;
}

void FilterDataObject::setSampleRate (double newSampleRate) noexcept
{
    const double current = sampleRate.load();

    if (newSampleRate == current)
        return;

    sampleRate.store (newSampleRate);
    sendDisplayIndexMessage ((float) newSampleRate);
}

void FilterDataObject::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var)
{
    if (type != ComplexDataUIUpdaterBase::EventType::DisplayIndex)
        return;

    // The write side is held while the sources are asked, so a source that calls
    // notifySourceChanged from getCurveCoefficients gets through as the writing thread. An entry
    // with a dead source keeps its last coefficients.
    const SpinReadWriteLock::ScopedWrite sl (dataLock);

    for (int i = 0; i < numUsed; ++i)
        if (auto* source = entries[i].source.get())
            entries[i].coefficients = source->getCurveCoefficients();
}

} // namespace vantor
