#include "core/tree/ProcessorWithExternalData.h"
#include "core/compression/ValueTreeReader.h"
#include "core/files/ExpansionResolver.h"
#include "core/pools/PoolCollection.h"
#include "core/pools/PooledAudioFileDataProvider.h"
#include "core/tree/Processor.h"
#include "frontend/controller/MainController.h"
#include "sampler/xyz/XYZSampleMapProvider.h"

#include <algorithm>

namespace vantor
{

namespace
{
using DataType = ProcessorWithExternalData::DataType;

// The kinds a module can hold, in their stored order.
constexpr DataType storedKinds[] = { DataType::Table, DataType::SliderPack, DataType::AudioFile, DataType::Filter, DataType::DisplayBuffer };

bool isIndexInList (int index, int size) noexcept
{
    return juce::isPositiveAndBelow (index, size);
}
} // namespace

//==============================================================================
ProcessorWithExternalData::ProcessorWithExternalData (MainController* mc)
    : dataController (mc)
{
}

ProcessorWithExternalData::~ProcessorWithExternalData()
{
    masterReference.clear();
}

juce::String ProcessorWithExternalData::getDataTypePluralName (DataType t)
{
    return std::find (std::begin (storedKinds), std::end (storedKinds), t) != std::end (storedKinds)
               ? ostrin::ExternalData::typeName (t, true)
               : juce::String();
}

juce::Identifier ProcessorWithExternalData::getNumDataObjectsPropertyId (DataType t)
{
    return getDataTypePluralName (t).isNotEmpty() ? ostrin::ExternalData::countIdentifier (t) : juce::Identifier();
}

ComplexDataUIBase::Ptr ProcessorWithExternalData::createExternalData (DataType t)
{
    auto object = ostrin::ExternalData::create (t);

    if (object == nullptr || dataController == nullptr)
        return object;

    if (auto* audioFile = dynamic_cast<MultiChannelAudioBuffer*> (object.get()))
    {
        audioFile->setProvider (new PooledAudioFileDataProvider (dataController));
        XYZSampleMapProvider::registerProviders (*audioFile, dataController);
    }

    // Only the first updater counts; the object's updater guards it.
    object->setGlobalUIUpdater (dataController->getGlobalUIUpdater());
    object->setUndoManager (dataController->getControlUndoManager());
    return object;
}

void ProcessorWithExternalData::linkTo (DataType t, ostrin::ExternalDataHolder& other, int otherIndex, int myIndex)
{
    // The slot the object went to: the link names the slot that holds it.
    auto slot = myIndex;

    // Released at the end, on this thread: the audio thread never drops the
    // last reference of an object.
    ComplexDataUIBase::Ptr replaced;

    if (! takeLinkedObject (t, other, otherIndex, slot, replaced))
        return;

    juce::Random r;
    r.setSeedRandomly();
    const auto id = (juce::uint32) r.nextInt();

    if (auto* otherModule = dynamic_cast<ProcessorWithExternalData*> (&other))
    {
        otherModule->links.add ({ t, otherIndex, id });
        links.add ({ t, slot, id });
    }

    onLinkChanged (t, slot);
}

bool ProcessorWithExternalData::removeDataObject (DataType, int)
{
    return true;
}

FilterDataObject* ProcessorWithExternalData::getFilterData (int)
{
    return nullptr;
}

void ProcessorWithExternalData::onLinkChanged (DataType, int)
{
}

juce::uint32 ProcessorWithExternalData::getLinkId (DataType t, int index) const
{
    // The latest link of the slot counts.
    for (int i = links.size(); --i >= 0;)
        if (links.getReference (i).type == t && links.getReference (i).index == index)
            return links.getReference (i).id;

    return 0;
}

//==============================================================================
namespace
{
// Puts the object into slot index at or beyond the list's end (the slots
// between stay empty). The list's storage never moves under a reader: a
// larger copy is made outside the lock and swapped in under the write side
// of the slot lock, and the old storage is freed after it, outside again.
template <class T>
void appendSlot (juce::ReferenceCountedArray<T>& list, int index, T* object, SpinReadWriteLock& slotLock)
{
    jassert (index >= list.size());

    juce::ReferenceCountedArray<T> larger;
    larger.ensureStorageAllocated (index + 1);

    // One by one: the list's own addArray does not allow empty slots.
    for (int i = 0; i < list.size(); ++i)
        larger.add (list.getObjectPointerUnchecked (i));

    while (larger.size() < index)
        larger.add (nullptr);

    larger.add (object);

    SpinReadWriteLock::ScopedWrite sl (slotLock);
    list.swapWith (larger);
}

// Replaces slot myIndex of the list with other's object of the same kind
// under the write side of the slot lock (the replaced object moves into
// replaced); false when the slot is outside the list or other has no such
// object.
template <class T, class Getter>
bool replaceSlot (juce::ReferenceCountedArray<T>& list, int myIndex, Getter&& getFromOther,
                  SpinReadWriteLock& slotLock, ComplexDataUIBase::Ptr& replaced)
{
    if (! isIndexInList (myIndex, list.size()))
        return false;

    typename T::Ptr object (getFromOther());

    if (object == nullptr)
        return false;

    replaced = list.getObjectPointerUnchecked (myIndex);

    SpinReadWriteLock::ScopedWrite sl (slotLock);
    list.set (myIndex, object.get());
    return true;
}
} // namespace

int ProcessorWithExternalData::ObjectLists::size (DataType t) const
{
    switch (t)
    {
        case DataType::Table:         return tables.size();
        case DataType::SliderPack:    return sliderPacks.size();
        case DataType::AudioFile:     return audioFiles.size();
        case DataType::Filter:        return filters.size();
        case DataType::DisplayBuffer: return displayBuffers.size();
        case DataType::numDataTypes:
        case DataType::ConstantLookup:
        default:                      return 0;
    }
}

bool ProcessorWithExternalData::ObjectLists::replaceWithLinked (DataType t, ostrin::ExternalDataHolder& other, int otherIndex, int myIndex,
                                                                 SpinReadWriteLock& slotLock, ComplexDataUIBase::Ptr& replaced)
{
    switch (t)
    {
        case DataType::Table:         return replaceSlot (tables, myIndex, [&] { return other.getTable (otherIndex); }, slotLock, replaced);
        case DataType::SliderPack:    return replaceSlot (sliderPacks, myIndex, [&] { return other.getSliderPack (otherIndex); }, slotLock, replaced);
        case DataType::AudioFile:     return replaceSlot (audioFiles, myIndex, [&] { return other.getAudioFile (otherIndex); }, slotLock, replaced);
        case DataType::Filter:        return replaceSlot (filters, myIndex, [&] { return other.getFilterData (otherIndex); }, slotLock, replaced);
        case DataType::DisplayBuffer: return replaceSlot (displayBuffers, myIndex, [&] { return other.getDisplayBuffer (otherIndex); }, slotLock, replaced);
        case DataType::numDataTypes:
        case DataType::ConstantLookup:
        default:                      return false;
    }
}

//==============================================================================
ProcessorWithStaticExternalData::ProcessorWithStaticExternalData (MainController* mc, int numTables, int numSliderPacks)
    : ProcessorWithExternalData (mc)
{
    for (int i = 0; i < numTables; ++i)
        lists.tables.add (dynamic_cast<Table*> (createExternalData (DataType::Table).get()));

    for (int i = 0; i < numSliderPacks; ++i)
        lists.sliderPacks.add (dynamic_cast<SliderPackData*> (createExternalData (DataType::SliderPack).get()));

    lists.displayBuffers.add (dynamic_cast<SimpleRingBuffer*> (createExternalData (DataType::DisplayBuffer).get()));
}

ProcessorWithStaticExternalData::~ProcessorWithStaticExternalData() = default;

int ProcessorWithStaticExternalData::getNumDataObjects (DataType t) const
{
    return lists.size (t);
}

Table* ProcessorWithStaticExternalData::getTable (int index)
{
    return lists.tables.getObjectPointer (index);
}

SliderPackData* ProcessorWithStaticExternalData::getSliderPack (int index)
{
    return lists.sliderPacks.getObjectPointer (index);
}

MultiChannelAudioBuffer* ProcessorWithStaticExternalData::getAudioFile (int index)
{
    return lists.audioFiles.getObjectPointer (index);
}

SimpleRingBuffer* ProcessorWithStaticExternalData::getDisplayBuffer (int index)
{
    return lists.displayBuffers.getObjectPointer (index);
}

bool ProcessorWithStaticExternalData::takeLinkedObject (DataType t, ostrin::ExternalDataHolder& other, int otherIndex, int& myIndex,
                                                        ComplexDataUIBase::Ptr& replaced)
{
    return lists.replaceWithLinked (t, other, otherIndex, myIndex, getSlotLock(), replaced);
}

//==============================================================================
ProcessorWithSingleStaticExternalData::ProcessorWithSingleStaticExternalData (MainController* mc, DataType t, int count)
    : ProcessorWithExternalData (mc), dataType (t)
{
    for (int i = 0; i < count; ++i)
        if (auto object = createExternalData (t))
            objects.add (object.get());
}

ProcessorWithSingleStaticExternalData::~ProcessorWithSingleStaticExternalData() = default;

int ProcessorWithSingleStaticExternalData::getNumDataObjects (DataType t) const
{
    return t == dataType ? objects.size() : 0;
}

template <class T>
T* ProcessorWithSingleStaticExternalData::getTyped (DataType t, int index) const
{
    if (t != dataType)
        return nullptr;

    return static_cast<T*> (objects.getObjectPointer (index));
}

Table* ProcessorWithSingleStaticExternalData::getTable (int index)
{
    return getTyped<Table> (DataType::Table, index);
}

SliderPackData* ProcessorWithSingleStaticExternalData::getSliderPack (int index)
{
    return getTyped<SliderPackData> (DataType::SliderPack, index);
}

MultiChannelAudioBuffer* ProcessorWithSingleStaticExternalData::getAudioFile (int index)
{
    return getTyped<MultiChannelAudioBuffer> (DataType::AudioFile, index);
}

FilterDataObject* ProcessorWithSingleStaticExternalData::getFilterData (int index)
{
    return getTyped<FilterDataObject> (DataType::Filter, index);
}

SimpleRingBuffer* ProcessorWithSingleStaticExternalData::getDisplayBuffer (int index)
{
    return getTyped<SimpleRingBuffer> (DataType::DisplayBuffer, index);
}

bool ProcessorWithSingleStaticExternalData::takeLinkedObject (DataType t, ostrin::ExternalDataHolder& other, int otherIndex, int& myIndex,
                                                              ComplexDataUIBase::Ptr& replaced)
{
    if (t != dataType || ! isIndexInList (otherIndex, other.getNumDataObjects (dataType)) || myIndex < 0)
        return false;

    ComplexDataUIBase::Ptr object (other.getComplexBaseType (dataType, otherIndex));

    if (object == nullptr)
        return false;

    if (myIndex < objects.size())
    {
        replaced = objects.getObjectPointerUnchecked (myIndex);

        SpinReadWriteLock::ScopedWrite sl (getSlotLock());
        objects.set (myIndex, object.get());
    }
    else if (objects.size() < MaxNumDataObjects)
    {
        myIndex = objects.size();
        appendSlot (objects, myIndex, object.get(), getSlotLock());
    }
    else
    {
        return false;
    }

    return true;
}

//==============================================================================
ProcessorWithDynamicExternalData::ProcessorWithDynamicExternalData (MainController* mc)
    : ProcessorWithExternalData (mc)
{
}

ProcessorWithDynamicExternalData::~ProcessorWithDynamicExternalData()
{
    masterReference.clear();
}

template <class T>
T* ProcessorWithDynamicExternalData::getOrCreate (juce::ReferenceCountedArray<T>& list, DataType t, int index)
{
    if (index < 0 || index >= MaxNumDataObjects)
        return nullptr;

    if (auto* existing = list.getObjectPointer (index))
        return existing;

    typename T::Ptr object (dynamic_cast<T*> (createExternalData (t).get()));

    if (index >= list.size())
    {
        appendSlot (list, index, object.get(), getSlotLock());
        return object.get();
    }

    // Replaces an empty slot.
    SpinReadWriteLock::ScopedWrite sl (getSlotLock());
    list.set (index, object.get());
    return object.get();
}

int ProcessorWithDynamicExternalData::getNumDataObjects (DataType t) const
{
    return lists.size (t);
}

Table* ProcessorWithDynamicExternalData::getTable (int index)
{
    return getOrCreate (lists.tables, DataType::Table, index);
}

SliderPackData* ProcessorWithDynamicExternalData::getSliderPack (int index)
{
    return getOrCreate (lists.sliderPacks, DataType::SliderPack, index);
}

MultiChannelAudioBuffer* ProcessorWithDynamicExternalData::getAudioFile (int index)
{
    return getOrCreate (lists.audioFiles, DataType::AudioFile, index);
}

FilterDataObject* ProcessorWithDynamicExternalData::getFilterData (int index)
{
    return getOrCreate (lists.filters, DataType::Filter, index);
}

SimpleRingBuffer* ProcessorWithDynamicExternalData::getDisplayBuffer (int index)
{
    return getOrCreate (lists.displayBuffers, DataType::DisplayBuffer, index);
}

bool ProcessorWithDynamicExternalData::takeLinkedObject (DataType t, ostrin::ExternalDataHolder& other, int otherIndex, int& myIndex,
                                                         ComplexDataUIBase::Ptr& replaced)
{
    return lists.replaceWithLinked (t, other, otherIndex, myIndex, getSlotLock(), replaced);
}

template <class T>
bool ProcessorWithDynamicExternalData::store (juce::ReferenceCountedArray<T>& list, int index, ComplexDataUIBase* object)
{
    typename T::Ptr typed (dynamic_cast<T*> (object));

    if (typed == nullptr || index < 0)
        return false;

    typename T::Ptr replaced;

    if (index < list.size())
    {
        replaced = list.getObjectPointer (index);

        SpinReadWriteLock::ScopedWrite sl (getSlotLock());
        list.set (index, typed.get());
        return true;
    }

    if (list.size() >= MaxNumDataObjects)
        return false;

    appendSlot (list, list.size(), typed.get(), getSlotLock());
    return true;
}

bool ProcessorWithDynamicExternalData::storeDataObject (DataType t, int index, ComplexDataUIBase* object)
{
    switch (t)
    {
        case DataType::Table:         return store (lists.tables, index, object);
        case DataType::SliderPack:    return store (lists.sliderPacks, index, object);
        case DataType::AudioFile:     return store (lists.audioFiles, index, object);
        case DataType::Filter:        return store (lists.filters, index, object);
        case DataType::DisplayBuffer: return store (lists.displayBuffers, index, object);
        default:                      return false;
    }
}

void ProcessorWithDynamicExternalData::saveComplexDataTypeAmounts (juce::ValueTree& v) const
{
    for (auto t : storedKinds)
    {
        const auto num = getNumDataObjects (t);

        if (num > 0)
            v.setProperty (getNumDataObjectsPropertyId (t), num, nullptr);
    }
}

void ProcessorWithDynamicExternalData::restoreComplexDataTypes (const juce::ValueTree& v)
{
    for (auto t : storedKinds)
    {
        const auto num = juce::jlimit (0, MaxNumDataObjects, ValueTreeReader::toInt (v.getProperty (getNumDataObjectsPropertyId (t)), 0));

        for (int i = 0; i < num; ++i)
            getComplexBaseType (t, i);
    }
}

//==============================================================================
LookupTableProcessor::LookupTableProcessor (MainController* mc, int numTables)
    : ProcessorWithSingleStaticExternalData (mc, DataType::Table, numTables),
      defaultYConverter (Table::toPercentText)
{
    handOutConverters();
}

LookupTableProcessor::~LookupTableProcessor()
{
    masterReference.clear();
}

void LookupTableProcessor::addYValueConverter (const ValueTextConverter& f, Processor* p)
{
    if (p != nullptr && p == dynamic_cast<Processor*> (this))
    {
        defaultYConverter = f;
    }
    else
    {
        removeDeadConverters (p);
        yConverters.add ({ f, p });
    }

    handOutConverters();
}

void LookupTableProcessor::refreshYConverters()
{
    removeDeadConverters (nullptr);
    handOutConverters();
}

void LookupTableProcessor::removeDeadConverters (Processor* alsoRemove)
{
    for (int i = yConverters.size(); --i >= 0;)
    {
        auto* module = yConverters.getReference (i).p.get();

        if (module == nullptr || module == alsoRemove)
            yConverters.remove (i);
    }
}

void LookupTableProcessor::handOutConverters()
{
    if (getDataType() != DataType::Table)
        return;

    const auto& converter = yConverters.size() == 1 ? yConverters.getReference (0).f : defaultYConverter;

    for (int i = 0; i < getNumDataObjects (DataType::Table); ++i)
        if (auto* t = getTable (i))
            t->setYTextConverter (converter);
}

//==============================================================================
SliderPackProcessor::SliderPackProcessor (MainController* mc, int numSliderPacks)
    : ProcessorWithSingleStaticExternalData (mc, DataType::SliderPack, numSliderPacks)
{
}

SliderPackProcessor::~SliderPackProcessor() = default;

//==============================================================================
AudioSampleProcessor::AudioSampleProcessor (MainController* mc)
    : ProcessorWithSingleStaticExternalData (mc, DataType::AudioFile, 1)
{
    if (mc == nullptr)
        return;

    FileHandlerBase* handler = nullptr;

    if (auto* resolver = mc->getExpansionResolver())
        handler = resolver->getCurrentExpansion();

    if (handler == nullptr)
        handler = mc->getProjectHandler();

    if (handler != nullptr && handler->getPoolCollection() != nullptr)
    {
        auto* pool = &handler->getPoolCollection()->getAudioSampleBufferPool();
        currentPool = pool;
        pool->addListener (this);
    }
}

AudioSampleProcessor::~AudioSampleProcessor()
{
    if (auto* pool = currentPool.get())
        pool->removeListener (this);
}

MultiChannelAudioBuffer& AudioSampleProcessor::getAudioFileBuffer()
{
    return *getAudioFile (0);
}

const MultiChannelAudioBuffer& AudioSampleProcessor::getAudioFileBuffer() const
{
    return *const_cast<AudioSampleProcessor*> (this)->getAudioFile (0);
}

const juce::AudioSampleBuffer& AudioSampleProcessor::getAudioSampleBuffer() const
{
    return getAudioFileBuffer().getBuffer();
}

double AudioSampleProcessor::getSampleRate() const
{
    return getAudioFileBuffer().getSampleRate();
}

void AudioSampleProcessor::setLoadedFile (const juce::String& reference)
{
    getAudioFileBuffer().fromBase64String (reference);
}

void AudioSampleProcessor::saveToValueTree (juce::ValueTree& v) const
{
    const auto& buffer = getAudioFileBuffer();
    const auto range = buffer.getCurrentRange();

    v.setProperty ("FileName", buffer.toBase64String(), nullptr);
    v.setProperty ("min", range.getStart(), nullptr);
    v.setProperty ("max", range.getEnd(), nullptr);

    // The buffer's loop clipped to the played range (an empty loop, or one
    // starting at or after the range's end: the whole range).
    const auto loop = buffer.getLoopRange (false);
    v.setProperty ("loopStart", loop.getStart(), nullptr);
    v.setProperty ("loopEnd", loop.getEnd(), nullptr);
}

void AudioSampleProcessor::restoreFromValueTree (const juce::ValueTree& v)
{
    auto& buffer = getAudioFileBuffer();

    buffer.fromBase64String (v.getProperty ("FileName", juce::String()).toString());

    const auto maxValue = ValueTreeReader::toInt (v.getProperty ("max"), 0);
    const auto minValue = ValueTreeReader::toInt (v.getProperty ("min"), 0);
    buffer.setRange ({ minValue, juce::jmax (minValue, maxValue) });

    const auto loopEnd = ValueTreeReader::toInt (v.getProperty ("loopEnd"), 0);
    const auto loopStart = ValueTreeReader::toInt (v.getProperty ("loopStart"), 0);
    buffer.setLoopRange ({ loopStart, juce::jmax (loopStart, loopEnd) });
}

void AudioSampleProcessor::poolEntryReloaded (PoolReference ref)
{
    auto& buffer = getAudioFileBuffer();
    const auto current = buffer.toBase64String();

    if (current.isEmpty())
        return;

    auto* mc = getDataMainController();
    const PoolReference held (mc, current, FileHandlerBase::AudioFiles);

    if (held != ref)
        return;

    buffer.fromBase64String ({});
    buffer.fromBase64String (current);
}

} // namespace vantor
