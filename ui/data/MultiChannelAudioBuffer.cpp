/*
 * Loads audio content from a reference string and shares it with readers on other threads.
 * fromBase64String is the centre: it passes the load to an undo action, lets an XYZ provider parse
 * the text into zones, or asks the DataProvider for one sample. New content is built first, then
 * swapped in under the write side of dataLock and announced with a content-redirect event.
 * fullBlock holds the whole sample and rangeBlock a separate copy of currentRange, so the two
 * blocks and the range have to change together. Providers come from creation functions, the
 * buffer's own first and then those of a factory shared by all buffers.
 */
#include "ui/data/MultiChannelAudioBuffer.h"
#include "frontend/controller/ControlUndoManager.h"
#include "core/compression/ValueTreeReader.h"
#include "core/pools/PoolHelpers.h"

#include <limits>

namespace vantor
{

// The reference of content that came through loadFromEmbeddedData and has no file to name.
const juce::String MultiChannelAudioBuffer::InternalReference ("{INTERNAL}");

//==============================================================================
MultiChannelAudioBuffer::SampleReference::SampleReference (bool ok, const juce::String& referenceString)
    : r (ok ? juce::Result::ok() : juce::Result::fail (referenceString + " not found")),
      reference (referenceString)
{
}

MultiChannelAudioBuffer::SampleReference::~SampleReference() = default;

//==============================================================================
MultiChannelAudioBuffer::DataProvider::DataProvider() = default;

MultiChannelAudioBuffer::DataProvider::~DataProvider()
{
    masterReference.clear();
}

juce::File MultiChannelAudioBuffer::DataProvider::getRootDirectory()
{
    juce::String path;

    {
        // Only the text is copied under the spin lock; the File is built after it. An empty or
        // relative root gives an empty File.
        const SpinLock::ScopedLockType sl (rootLock);
        path = rootDirectory;
    }

    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

void MultiChannelAudioBuffer::DataProvider::setRootDirectory (const juce::File& newRoot)
{
    auto path = newRoot.getFullPathName();

    {
        const SpinLock::ScopedLockType sl (rootLock);
        // The old text moves into the local string and is freed after the lock is released, so the
        // spin lock covers no more than an exchange.
        std::swap (rootDirectory, path);
    }
}

MultiChannelAudioBuffer::SampleReference::Ptr MultiChannelAudioBuffer::DataProvider::createUnreadable (const juce::String& path, const juce::String& referenceString)
{
    // The name follows the last separator of either kind, so that references
    // written on another system name their file too.
    const auto name = path.substring (juce::jmax (path.lastIndexOfChar ('\\'), path.lastIndexOfChar ('/')) + 1);

    // The constructor's "not found" text is replaced by one that names the file: "drums/kick.wav"
    // has its last separator at 5, so the name starts at 6 and the message reads "kick.wav can't
    // be loaded". Without a separator the index is -1 and the whole path is the name.
    SampleReference::Ptr failed = new SampleReference (false, referenceString);
    failed->r = juce::Result::fail (name + " can't be loaded");
    return failed;
}

// Never answers null: a missing file, an unknown format or a refused size gives a sample with a
// failed result. The sample carries referenceString as passed in, not the file's path, and
// fromBase64String later stores that text as the buffer's reference.
MultiChannelAudioBuffer::SampleReference::Ptr MultiChannelAudioBuffer::DataProvider::loadAbsoluteFile (const juce::File& file, const juce::String& referenceString)
{
    std::unique_ptr<juce::AudioFormatReader> reader;

    // A folder opens as a stream too, and a decoder may wait forever for
    // its data: only files are read.
    if (auto stream = file.existsAsFile() ? file.createInputStream() : nullptr)
        reader.reset (formatManager.createReaderFor (std::move (stream)));

    // A size that the buffer cannot hold (or that the pools would refuse)
    // counts as unreadable.
    if (reader == nullptr || ! PoolHelpers::isDecodableSize (*reader))
        return createUnreadable (file.getFullPathName(), referenceString);

    SampleReference::Ptr s = new SampleReference (true, referenceString);
    s->r = juce::Result::ok();

    const auto numSamples = (int) reader->lengthInSamples;
    s->buffer.setSize ((int) reader->numChannels, numSamples);
    reader->read (&s->buffer, 0, numSamples, 0, true, true);
    PoolHelpers::sanitiseSamples (s->buffer);
    s->sampleRate = reader->sampleRate;
    return s;
}

//==============================================================================
MultiChannelAudioBuffer::XYZPool::XYZPool() = default;
MultiChannelAudioBuffer::XYZPool::~XYZPool() = default;

// Answers from the cache alone and reads no file. A miss gives a failed sample instead of null, so
// callers have to look at its result.
MultiChannelAudioBuffer::SampleReference::Ptr MultiChannelAudioBuffer::XYZPool::loadFile (const juce::String& referenceString)
{
    if (auto s = findCached (referenceString))
        return s;

    return new SampleReference (false, referenceString);
}

juce::String MultiChannelAudioBuffer::XYZPool::getAbsolutePath (const juce::String& referenceString)
{
    if (juce::File::isAbsolutePath (referenceString))
        return juce::File (referenceString).getFullPathName();

    return {};
}

MultiChannelAudioBuffer::SampleReference::Ptr MultiChannelAudioBuffer::XYZPool::findCached (const juce::String& referenceString) const
{
    const juce::ScopedLock sl (cacheLock);

    for (auto* s : cache)
        if (s->reference == referenceString)
            return s;

    return nullptr;
}

void MultiChannelAudioBuffer::XYZPool::addToCache (SampleReference::Ptr sample)
{
    if (sample == nullptr)
        return;

    const juce::ScopedLock sl (cacheLock);
    // Duplicates are told apart by object, not by reference text. Two samples with the same
    // reference can both be listed, and findCached then answers the one added first.
    cache.addIfNotAlreadyThere (sample.get());
}

void MultiChannelAudioBuffer::XYZPool::removeFromCache (SampleReference* sample)
{
    SampleReference::Ptr removed;

    {
        const juce::ScopedLock sl (cacheLock);
        const auto index = cache.indexOf (sample);

        if (index == -1)
            return;

        // The sample goes after the lock is released; the array shrinks its
        // storage when less than half of it is used.
        removed = cache.removeAndReturn (index);
    }
}

int MultiChannelAudioBuffer::XYZPool::getNumCached() const
{
    const juce::ScopedLock sl (cacheLock);
    return cache.size();
}

//==============================================================================
MultiChannelAudioBuffer::XYZProviderBase::XYZProviderBase (XYZPool* p)
    : pool (p)
{
}

MultiChannelAudioBuffer::XYZProviderBase::~XYZProviderBase() = default;

// There are three outcomes: a usable sample, null when there is no file provider or it answers
// null, and a thrown juce::String when the sample came back unusable. A provider's parse can let
// that string pass, as fromBase64String catches this type. Only usable samples enter the pool, so
// a failed file is tried again on the next call.
MultiChannelAudioBuffer::SampleReference::Ptr MultiChannelAudioBuffer::XYZProviderBase::loadFileCached (const juce::String& referenceString)
{
    if (pool != nullptr)
        if (auto s = pool->findCached (referenceString); s != nullptr && s->isUsable())
            return s;

    auto fileProvider = getFileProvider();

    if (fileProvider == nullptr)
        return nullptr;

    auto s = fileProvider->loadFile (referenceString);

    if (s == nullptr)
        return nullptr;

    if (! s->isUsable())
        throw s->r.getErrorMessage();

    if (pool != nullptr)
        pool->addToCache (s);

    return s;
}

void MultiChannelAudioBuffer::XYZProviderBase::removeFromPool (SampleReference* sample)
{
    if (pool != nullptr)
        pool->removeFromCache (sample);
}

juce::String MultiChannelAudioBuffer::XYZProviderBase::getReferencePrefix (const juce::Identifier& id)
{
    return "{XYZ::" + id.toString() + "}";
}

//==============================================================================
std::shared_ptr<MultiChannelAudioBuffer::XYZProviderFactory> MultiChannelAudioBuffer::XYZProviderFactory::getInstance()
{
    static SpinLock creationLock;
    static std::weak_ptr<XYZProviderFactory> instance;

    // The lock covers both the look-up and the creation, so two threads cannot end up with two
    // factories. The static pointer is weak: the factory lives as long as somebody holds it, and
    // its registrations go with the last holder.
    const SpinLock::ScopedLockType sl (creationLock);

    auto existing = instance.lock();

    if (existing == nullptr)
    {
        existing = std::make_shared<XYZProviderFactory>();
        instance = existing;
    }

    return existing;
}

bool MultiChannelAudioBuffer::XYZProviderFactory::registerProvider (const juce::Identifier& id, const XYZCreateFunction& f)
{
    if (! id.isValid() || ! f)
        return false;

    const juce::ScopedLock sl (lock);

    for (const auto& e : entries)
        if (e.first == id)
            return false;

    entries.add ({ id, f });
    return true;
}

juce::Array<juce::Identifier> MultiChannelAudioBuffer::XYZProviderFactory::getIds() const
{
    const juce::ScopedLock sl (lock);
    juce::Array<juce::Identifier> ids;

    for (const auto& e : entries)
        ids.add (e.first);

    return ids;
}

MultiChannelAudioBuffer::XYZProviderBase::Ptr MultiChannelAudioBuffer::XYZProviderFactory::create (const juce::Identifier& id) const
{
    // The function is copied under the lock and called after it, so a provider's constructor may
    // use the factory itself.
    XYZCreateFunction f;

    {
        const juce::ScopedLock sl (lock);

        for (const auto& e : entries)
            if (e.first == id)
                f = e.second;
    }

    return f ? XYZProviderBase::Ptr (f()) : nullptr;
}

//==============================================================================
void MultiChannelAudioBuffer::Listener::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var value)
{
    using EventType = ComplexDataUIUpdaterBase::EventType;

    switch (type)
    {
        case EventType::DisplayIndex:      sampleIndexChanged (ValueTreeReader::toInt (value, 0)); break;
        case EventType::ContentChange:     bufferWasModified(); break;
        // setRange posts this event as well as the loads, so bufferWasLoaded also follows a mere
        // change of range.
        case EventType::ContentRedirected: bufferWasLoaded(); break;
        case EventType::Idle:
        default:                           break;
    }
}

//==============================================================================
MultiChannelAudioBuffer::MultiChannelAudioBuffer()
    : xyzFactory (XYZProviderFactory::getInstance())
{
}

MultiChannelAudioBuffer::~MultiChannelAudioBuffer()
{
    masterReference.clear();
}

// Reads back what getReferencePrefix writes: "{XYZ::Multi}rest" is cut at the first "}" to
// "{XYZ::Multi", and the text after the last ":" is "Multi". Without a "}" the whole text is
// searched. An empty id, as in "{XYZ::}", gives the null Identifier, so the caller goes on to load
// the text as a plain reference.
juce::Identifier MultiChannelAudioBuffer::parseXYZId (const juce::String& reference)
{
    if (! reference.startsWith ("{XYZ::"))
        return {};

    auto head = reference.contains ("}") ? reference.upToFirstOccurrenceOf ("}", false, false) : reference;
    auto id = head.fromLastOccurrenceOf (":", false, false);

    return id.isNotEmpty() ? juce::Identifier (id) : juce::Identifier();
}

bool MultiChannelAudioBuffer::fromBase64String (const juce::String& b64)
{
    // UndoableBufferLoad calls this method again with useUndoManager off, which keeps the second
    // pass from creating another action. The action reads the old reference in its constructor, so
    // it has to be made before referenceString changes below.
    if (useUndoManager.load())
        if (auto* um = getUndoManager())
            return ControlUndoManager::perform (um, new UndoableBufferLoad (this, b64));

    {
        const SpinReadWriteLock::ScopedWrite sl (dataLock);

        // The same reference loads again when its last load failed (the
        // file may have been mended or installed since).
        if (b64 == referenceString && ! lastLoadFailed)
            return false;

        referenceString = b64;
        lastLoadFailed = false;
    }

    // An empty reference clears the zones but keeps the provider, so the slot stays in XYZ mode.
    if (b64.isEmpty() && isXYZ())
    {
        const SpinReadWriteLock::ScopedWrite sl (dataLock);
        xyzItems.clearQuick();
        internalUpdater.sendContentRedirectMessage();
        return true;
    }

    const auto id = parseXYZId (b64);

    if (id.isValid())
    {
        // Called before the write side is taken, because it does its own locking and runs the
        // creation function.
        setXYZProvider (id);

        const SpinReadWriteLock::ScopedWrite sl (dataLock);

        // Unknown or disabled: no provider, the zones and buffers stay.
        if (xyzProvider == nullptr)
            return false;

        // A failed load (a sample that cannot be read, a file that does not
        // parse) keeps the zones the slot had; its text is kept for callers.
        juce::Array<XYZItem> newItems;
        bool ok = false;

        try
        {
            ok = xyzProvider->parse (b64, newItems);
        }
        catch (const juce::String& error)
        {
            lastXYZError = error;
            lastLoadFailed = true;
            return false;
        }

        lastXYZError = {};
        // Only a thrown error keeps the former zones. A parse that answers false still replaces
        // them and posts the event, and the false is passed on to the caller.
        xyzItems.swapWith (newItems);
        internalUpdater.sendContentRedirectMessage();
        return ok;
    }

    DataProvider::Ptr currentProvider;
    XYZProviderBase::Ptr previousXYZ;

    {
        const SpinReadWriteLock::ScopedWrite sl (dataLock);
        // A plain reference ends XYZ mode. Moving the pointer out leaves xyzProvider null, and the
        // provider itself is released when the method returns, after the lock.
        previousXYZ = std::move (xyzProvider);
        currentProvider = provider;
    }

    if (currentProvider == nullptr)
        return false;

    // The file is read with no lock held, so readers keep using the old blocks meanwhile.
    auto sample = currentProvider->loadFile (b64);

    if (sample == nullptr)
    {
        SampleBlock::Ptr emptyFull (new SampleBlock()), emptyRange (new SampleBlock());

        const SpinReadWriteLock::ScopedWrite sl (dataLock);
        std::swap (fullBlock, emptyFull);
        std::swap (rangeBlock, emptyRange);
        currentRange = {};
        lastLoadFailed = true;
        internalUpdater.sendContentRedirectMessage();
        return false;
    }

    // A failed sample is installed as empty content; the requested reference
    // stays, so that a save still writes the user's file and not the error.
    const auto usable = sample->isUsable();

    // The copies are made before the write side is taken; the old blocks are
    // released after it (they live on while buffer objects hold them).
    SampleBlock::Ptr newFull (usable ? new SampleBlock (sample->buffer) : new SampleBlock());
    SampleBlock::Ptr newRange (new SampleBlock (copyRange (newFull->buffer, { 0, newFull->buffer.getNumSamples() })));

    const SpinReadWriteLock::ScopedWrite sl (dataLock);
    std::swap (fullBlock, newFull);

    if (usable)
        referenceString = sample->reference;
    else
        lastLoadFailed = true;

    // The order matters: the range is taken from the block just swapped in, and setLoopRange clips
    // the sample's loop to currentRange. Setting the loop first would clip it to the previous
    // sample's range. setLoopRange takes the write side again on this thread, so the lock has to
    // let its owner back in.
    currentRange = { 0, fullBlock->buffer.getNumSamples() };
    sampleRate.store (sample->sampleRate);
    setLoopRange (sample->loopRange);
    std::swap (rangeBlock, newRange);
    internalUpdater.sendContentRedirectMessage();
    return usable;
}

juce::String MultiChannelAudioBuffer::toBase64String() const
{
    const SpinReadWriteLock::ScopedRead sl (dataLock);
    return referenceString;
}

void MultiChannelAudioBuffer::setProvider (DataProvider::Ptr newProvider)
{
    const SpinReadWriteLock::ScopedWrite sl (dataLock);

    // The former provider moves into the parameter and is released after the lock.
    if (provider != newProvider)
        std::swap (provider, newProvider);
}

MultiChannelAudioBuffer::DataProvider::Ptr MultiChannelAudioBuffer::getProvider() const
{
    const SpinReadWriteLock::ScopedRead sl (dataLock);
    return provider;
}

//==============================================================================
juce::AudioSampleBuffer MultiChannelAudioBuffer::copyRange (const juce::AudioSampleBuffer& source, juce::Range<int> range)
{
    // The range is clipped to the source first. An empty result gives a buffer without channels,
    // not one with channels of length zero, so getChannelBuffer then answers an empty var for each
    // index.
    range = range.getIntersectionWith ({ 0, source.getNumSamples() });

    if (range.isEmpty())
        return {};

    juce::AudioSampleBuffer b (source.getNumChannels(), range.getLength());

    for (int c = 0; c < source.getNumChannels(); ++c)
        b.copyFrom (c, 0, source, c, range.getStart(), range.getLength());

    return b;
}

juce::AudioSampleBuffer MultiChannelAudioBuffer::createBufferForRange (juce::Range<int> range) const
{
    // Takes nothing on the thread that holds the write side.
    const SpinReadWriteLock::ScopedRead sl (dataLock);
    return copyRange (fullBlock->buffer, range);
}

void MultiChannelAudioBuffer::setRange (juce::Range<int> r)
{
    juce::Range<int> newRange;

    {
        const SpinReadWriteLock::ScopedRead sl (dataLock);

        const auto numSamples = fullBlock->buffer.getNumSamples();
        // Clips the request to the sample. With 1000 samples, 200..5000 becomes 200..1000, and
        // 1500..2000 becomes the empty range 1000..1000, as the last step pulls the start back to
        // the end. An unchanged range returns early and posts nothing. loopRange is left alone,
        // since its readers clip it themselves.
        const auto start = juce::jmax (0, r.getStart());
        const auto end = juce::jmin (numSamples, juce::jmax (start, r.getEnd()));
        newRange = { juce::jmin (start, end), end };

        if (newRange == currentRange)
            return;
    }

    // Copied before the write side is taken, so readers are not held up by the copy.
    SampleBlock::Ptr newBlock (new SampleBlock (createBufferForRange (newRange)));

    const SpinReadWriteLock::ScopedWrite sl (dataLock);
    currentRange = newRange;
    std::swap (rangeBlock, newBlock);
    internalUpdater.sendContentRedirectMessage();
}

void MultiChannelAudioBuffer::setLoopRange (juce::Range<int> r)
{
    const SpinReadWriteLock::ScopedWrite sl (dataLock);

    // Clips the loop to currentRange, here 100..500: a request of 50..800 is stored as 100..500,
    // while 600..700 collapses to 500..500. An empty loop is read back as the whole current range.
    // No event is posted.
    auto start = juce::jmax (currentRange.getStart(), r.getStart());
    const auto end = juce::jmin (juce::jmax (r.getEnd(), start), currentRange.getEnd());
    start = juce::jmin (start, end);

    loopRange = { start, end };
}

juce::Range<int> MultiChannelAudioBuffer::getCurrentRange() const
{
    const SpinReadWriteLock::ScopedRead sl (dataLock);
    return currentRange;
}

juce::Range<int> MultiChannelAudioBuffer::getTotalRange() const
{
    const SpinReadWriteLock::ScopedRead sl (dataLock);
    return { 0, juce::jmax (0, fullBlock->buffer.getNumSamples()) };
}

juce::Range<int> MultiChannelAudioBuffer::getLoopRange (bool subtractStart) const
{
    const SpinReadWriteLock::ScopedRead sl (dataLock);

    auto result = getLoopRangeWhileReading();

    // Turns positions in the full sample into positions in rangeBlock: with a current range of
    // 100..500, a loop of 200..300 becomes 100..200.
    if (subtractStart)
        result = { result.getStart() - currentRange.getStart(), juce::jmax (result.getStart(), result.getEnd()) - currentRange.getStart() };

    return result;
}

// Takes no lock, so the caller holds the read side. The stored loop is clipped again here because
// setRange may have moved the range since: a loop of 200..300 reads as 250..300 once the range is
// 250..400. An empty loop, or one that starts at or after the range's end, gives the whole range;
// one that lies wholly before the range gives an empty range at its start.
juce::Range<int> MultiChannelAudioBuffer::getLoopRangeWhileReading() const noexcept
{
    auto result = currentRange;

    if (! loopRange.isEmpty() && loopRange.getStart() < currentRange.getEnd())
    {
        const auto start = juce::jmax (loopRange.getStart(), currentRange.getStart());
        const auto end = juce::jmax (start, juce::jmin (loopRange.getEnd(), currentRange.getEnd()));
        result = { start, end };
    }

    return result;
}

double MultiChannelAudioBuffer::getSampleRate() const
{
    return sampleRate.load();
}

bool MultiChannelAudioBuffer::isEmpty() const
{
    const SpinReadWriteLock::ScopedRead sl (dataLock);
    return fullBlock->buffer.getNumChannels() == 0 || fullBlock->buffer.getNumSamples() == 0;
}

juce::var MultiChannelAudioBuffer::getChannelBuffer (int channelIndex, bool full)
{
    const SpinReadWriteLock::ScopedRead sl (dataLock);
    // The returned object points straight at the block's samples and is given the block as well,
    // since a later load or setRange swaps in another one. Writes through it change that block
    // only: rangeBlock is a copy, so they do not reach fullBlock.
    const auto& block = full ? fullBlock : rangeBlock;
    auto& b = block->buffer;

    if (! juce::isPositiveAndBelow (channelIndex, b.getNumChannels()))
        return {};

    // Other readers hold the read side too: the block's not-silent flag was
    // set when it was made, so the channel is taken without writing it.
    return juce::var (new VariantBuffer (const_cast<float*> (b.getReadPointer (channelIndex)), b.getNumSamples(), block.get()));
}

void MultiChannelAudioBuffer::loadFromEmbeddedData (const juce::AudioSampleBuffer& data, double newSampleRate)
{
    SampleBlock::Ptr newFull (new SampleBlock (data));
    SampleBlock::Ptr newRange (new SampleBlock (copyRange (data, { 0, data.getNumSamples() })));

    const SpinReadWriteLock::ScopedWrite sl (dataLock);
    referenceString = InternalReference;
    lastLoadFailed = false;
    // The swap comes before currentRange is set, as the new length is read from fullBlock.
    std::swap (fullBlock, newFull);
    sampleRate.store (newSampleRate);
    currentRange = { 0, fullBlock->buffer.getNumSamples() };
    std::swap (rangeBlock, newRange);
    internalUpdater.sendContentRedirectMessage();
}

//==============================================================================
void MultiChannelAudioBuffer::registerXYZProvider (const juce::Identifier& id, const XYZCreateFunction& f)
{
    // The result is ignored on purpose of the code below: an id already taken in the factory can
    // still enter the buffer's own list.
    xyzFactory->registerProvider (id, f);

    // The buffer's own function (the first for an id) wins over the
    // process-wide one, which may belong to another instance.
    if (! id.isValid() || ! f)
        return;

    const SpinReadWriteLock::ScopedWrite sl (dataLock);

    for (const auto& e : ownXYZProviders)
        if (e.first == id)
            return;

    ownXYZProviders.add ({ id, f });
}

juce::String MultiChannelAudioBuffer::getLastXYZError() const
{
    const SpinReadWriteLock::ScopedRead sl (dataLock);
    return lastXYZError;
}

void MultiChannelAudioBuffer::setDisabledXYZProviders (const juce::Array<juce::Identifier>& ids)
{
    const SpinReadWriteLock::ScopedWrite sl (dataLock);
    // Takes effect at the next selection; a provider already in use stays.
    disabledXYZProviders = ids;
}

juce::Array<juce::Identifier> MultiChannelAudioBuffer::getAvailableXYZProviders() const
{
    // The factory's list covers the buffer's own providers too, because registerXYZProvider hands
    // their ids to both.
    auto ids = xyzFactory->getIds();

    const SpinReadWriteLock::ScopedRead sl (dataLock);
    ids.removeValuesIn (disabledXYZProviders);
    return ids;
}

void MultiChannelAudioBuffer::setXYZProvider (const juce::Identifier& id)
{
    XYZProviderBase::Ptr newProvider;

    {
        const SpinReadWriteLock::ScopedRead sl (dataLock);

        // No provider is selected for an invalid id, the "Single Sample" entry or a disabled id.
        // An unknown id ends the same way, with newProvider still null, so the former provider
        // goes in that case too. Choosing the current id again keeps the provider and its state.
        const auto selectsNone = ! id.isValid() || id == juce::Identifier ("Single Sample") || disabledXYZProviders.contains (id);

        if (! selectsNone && xyzProvider != nullptr && xyzProvider->getId() == id)
            return;

        if (! selectsNone)
        {
            for (const auto& e : ownXYZProviders)
                if (e.first == id)
                    newProvider = e.second();

            if (newProvider == nullptr)
                newProvider = xyzFactory->create (id);
        }
    }

    // The read side was given back before this point, so the thread does not wait for itself. The
    // former provider leaves through newProvider and is released after the lock.
    const SpinReadWriteLock::ScopedWrite sl (dataLock);
    std::swap (xyzProvider, newProvider);
}

bool MultiChannelAudioBuffer::isXYZ() const
{
    const SpinReadWriteLock::ScopedRead sl (dataLock);
    return xyzProvider != nullptr;
}

juce::Identifier MultiChannelAudioBuffer::getCurrentXYZId() const
{
    const SpinReadWriteLock::ScopedRead sl (dataLock);
    return xyzProvider != nullptr ? xyzProvider->getId() : juce::Identifier();
}

// The counted pointer keeps the provider alive for the caller, even when another one is selected
// meanwhile.
MultiChannelAudioBuffer::XYZProviderBase::Ptr MultiChannelAudioBuffer::getCurrentXYZProvider() const
{
    const SpinReadWriteLock::ScopedRead sl (dataLock);
    return xyzProvider;
}

MultiChannelAudioBuffer::SampleReference::Ptr MultiChannelAudioBuffer::getFirstXYZSample() const
{
    const SpinReadWriteLock::ScopedRead sl (dataLock);
    return xyzItems.isEmpty() ? nullptr : xyzItems.getReference (0).data;
}

//==============================================================================
UndoableBufferLoad::UndoableBufferLoad (MultiChannelAudioBuffer* b, const juce::String& newReference)
    : buffer (b), newValue (newReference), oldValue (b->toBase64String())
{
}

// Answers true whatever the load returned, so a reference that fails to load still counts as a
// performed step.
bool UndoableBufferLoad::perform()
{
    load (newValue);
    return true;
}

bool UndoableBufferLoad::undo()
{
    load (oldValue);
    return true;
}

void UndoableBufferLoad::load (const juce::String& reference)
{
    // Switches undo off for the nested call, as fromBase64String would otherwise create a new
    // action instead of loading. The former value is put back rather than a plain true, so a
    // buffer that had undo off keeps it off.
    const auto previous = buffer->useUndoManager.exchange (false);
    buffer->fromBase64String (reference);
    buffer->useUndoManager.store (previous);
}

} // namespace vantor
