#include "nodes/graph/DynamicData.h"
#include "core/compression/ValueTreeReader.h"
#include "core/pools/PooledAudioFileDataProvider.h"
#include "frontend/controller/MainController.h"
#include "nodes/network/DspNetwork.h"
#include "nodes/network/NodeBase.h"
#include "sampler/xyz/XYZSampleMapProvider.h"

namespace nodalis
{
namespace data
{
namespace
{

// "-1" (the mark of a new slot) reads as the empty text.
juce::String embeddedText (const juce::var& v)
{
    auto text = v.toString();
    return text == "-1" ? juce::String() : text;
}

bool isMessageThreadOrNone()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm == nullptr || mm->isThisTheMessageThread();
}

} // namespace

namespace pimpl
{

dynamic_base::dynamic_base (data::base& t, DataType type, int number)
    : target (t), dataType (type), slotNumber (number)
{
}

dynamic_base::~dynamic_base()
{
    if (auto* holder = forcedUpdateHolder.get())
        holder->removeForcedUpdateListener (this);

    masterReference.clear();

    // No event may reach the slot while its bases go.
    if (currentData != nullptr)
        currentData->getUpdater().removeEventListener (this);
}

NodeBase* dynamic_base::getParentNode() const
{
    return parentNode.get();
}

vantor::MainController* dynamic_base::getMainController() const
{
    if (auto* node = parentNode.get())
        if (auto* network = node->getRootNetwork())
            return network->getMainController();

    return nullptr;
}

int dynamic_base::getIndex() const
{
    if (! slotTree.isValid())
        return 0;

    return vantor::ValueTreeReader::toInt (slotTree.getProperty (ids::Index), 0);
}

void dynamic_base::initialise (NodeBase* node)
{
    parentNode = node;

    // The weak-reference master is made here, on the editing thread, before
    // any other thread posts a call through it.
    juce::WeakReference<dynamic_base> self (this);
    juce::ignoreUnused (self);

    if (node == nullptr)
        return;

    auto* network = node->getRootNetwork();

    if (network != nullptr)
    {
        if (auto* fu = dynamic_cast<ostrin::ExternalDataHolderWithForcedUpdate*> (network->getExternalDataHolder()))
        {
            forcedUpdateHolder = fu;
            fu->addForcedUpdateListener (this);
        }
    }

    auto* um = node->getUndoManager();
    auto nodeTree = node->getValueTree();
    auto complexData = nodeTree.getOrCreateChildWithName (ids::ComplexData, um);
    auto list = complexData.getOrCreateChildWithName (ostrin::ExternalData::typeName (dataType, true), um);

    if (slotNumber >= 0)
    {
        const juce::Identifier childType (ostrin::ExternalData::typeName (dataType));

        while (list.getNumChildren() <= slotNumber)
        {
            juce::ValueTree child (childType);
            child.setProperty (ids::Index, -1, nullptr);
            child.setProperty (ids::EmbeddedData, -1, nullptr);
            list.appendChild (child, um);
        }
    }

    slotTree = list.getChild (slotNumber);

    propertyListener.setCallback (slotTree, { ids::Index, ids::EmbeddedData }, vantor::valuetree::NotificationMode::Synchronous,
                                  [this] (juce::Identifier id, juce::var value) { updateData (id, value); });

    auto* internal = getInternalData();

    if (auto* mc = getMainController())
        if (internal->getGlobalUIUpdater() == nullptr)
            internal->setGlobalUIUpdater (mc->getGlobalUIUpdater());

    internal->getUpdater().addEventListener (this);

    setCurrentData (resolve (getIndex()));
    sendDataToNode();
}

void dynamic_base::updateData (const juce::Identifier& id, const juce::var& value)
{
    if (id == ids::Index)
    {
        bindToIndex (vantor::ValueTreeReader::toInt (value, 0), false);
    }
    else if (id == ids::EmbeddedData)
    {
        // The slot's own write of its object's text: the object holds that
        // text or, when the write was posted from another thread, a newer
        // one, which loading the text would undo.
        if (getIndex() == -1 && ! writingTree)
        {
            const auto newText = embeddedText (value);
            auto* internal = getInternalData();

            if (newText != embeddedText (internal->toBase64String()))
                internal->fromBase64String (newText);
        }
    }
    else
    {
        return;
    }

    if (auto* holder = forcedUpdateHolder.get())
        holder->sendForceUpdateMessage (this, dataType, getIndex());
}

vantor::ComplexDataUIBase* dynamic_base::resolve (int index)
{
    vantor::ComplexDataUIBase* found = nullptr;

    if (index != -1)
    {
        if (auto* node = parentNode.get())
        {
            if (auto* network = node->getRootNetwork())
            {
                if (auto* holder = network->getExternalDataHolder())
                {
                    // At most one past the module's objects: a stored index
                    // never makes a growing module create a list up to it.
                    const auto count = holder->getNumDataObjects (dataType);

                    if (index >= 0 && index <= count)
                        found = holder->getComplexBaseType (dataType, index);
                }
            }
        }
    }

    return found != nullptr ? found : getInternalData();
}

void dynamic_base::setCurrentData (vantor::ComplexDataUIBase* newData)
{
    auto* internal = getInternalData();

    if (currentData != nullptr && currentData.get() != internal)
        currentData->getUpdater().removeEventListener (this);

    currentData = newData;

    if (currentData != nullptr)
        currentData->getUpdater().addEventListener (this);
}

void dynamic_base::bindToIndex (int index, bool force)
{
    auto* newData = resolve (index);

    if (newData == currentData.get() && ! force)
        return;

    setCurrentData (newData);
    sendDataToNode();
}

void dynamic_base::sendDataToNode()
{
    if (currentData == nullptr)
        return;

    auto* mc = getMainController();

    if (mc != nullptr && currentData->getGlobalUIUpdater() == nullptr)
        currentData->setGlobalUIUpdater (mc->getGlobalUIUpdater());

    currentData->setUndoManager (mc != nullptr ? mc->getControlUndoManager() : nullptr);

    const ostrin::ExternalData record (currentData.get());

    {
        const vantor::SpinReadWriteLock::ScopedWrite sl (currentData->getDataLock());
        dynamic::updateRingBufferProperties (target, record, slotNumber);
    }

    sourceListeners.setNewSource (currentData.get());
}

void dynamic_base::onComplexDataEvent (EventType t, juce::var)
{
    if (t != EventType::ContentChange && t != EventType::ContentRedirected)
        return;

    if (currentData.get() == getInternalData() && parentNode.get() != nullptr && slotTree.isValid())
        writeEmbeddedData (getInternalData()->toBase64String());

    sendDataToNode();
}

void dynamic_base::writeEmbeddedData (const juce::String& text)
{
    writeToSlotTree ({ { ids::EmbeddedData, text } }, false);
}

void dynamic_base::writeToSlotTree (const juce::NamedValueSet& values, bool withDataUndo)
{
    // The network's undo manager, or the bound object's (the controller's
    // undo of data edits).
    auto write = [withDataUndo] (dynamic_base& slot, const juce::NamedValueSet& v)
    {
        auto* node = slot.parentNode.get();

        if (node == nullptr || ! slot.slotTree.isValid())
            return;

        auto* um = withDataUndo ? (slot.currentData != nullptr ? slot.currentData->getUndoManager() : nullptr)
                                : node->getUndoManager();

        const juce::ScopedValueSetter<bool> svs (slot.writingTree, true);

        for (const auto& entry : v)
        {
            // "-1" and the empty text are one content: an undo back to a
            // new slot's -1 is not followed by a write of "" (which would
            // end the redo).
            if (entry.name == ids::EmbeddedData
                && embeddedText (slot.slotTree.getProperty (entry.name)) == embeddedText (entry.value))
                continue;

            slot.slotTree.setProperty (entry.name, entry.value, um);
        }
    };

    if (isMessageThreadOrNone())
    {
        write (*this, values);
        return;
    }

    // The tree belongs to the message thread: the write goes there.
    juce::MessageManager::callAsync ([weakSlot = juce::WeakReference<dynamic_base> (this), values, write]
    {
        if (auto* slot = weakSlot.get())
            write (*slot, values);
    });
}

void dynamic_base::forceRebuild (DataType t, int)
{
    const auto index = getIndex();

    if (index != -1 && t == dataType)
        bindToIndex (index, false);
}

int dynamic_base::getNumDataObjects (DataType t) const
{
    return t == dataType ? 1 : 0;
}

vantor::Table* dynamic_base::getTable (int)
{
    return dynamic_cast<vantor::Table*> (currentData.get());
}

vantor::SliderPackData* dynamic_base::getSliderPack (int)
{
    return dynamic_cast<vantor::SliderPackData*> (currentData.get());
}

vantor::MultiChannelAudioBuffer* dynamic_base::getAudioFile (int)
{
    return dynamic_cast<vantor::MultiChannelAudioBuffer*> (currentData.get());
}

vantor::FilterDataObject* dynamic_base::getFilterData (int)
{
    return dynamic_cast<vantor::FilterDataObject*> (currentData.get());
}

vantor::SimpleRingBuffer* dynamic_base::getDisplayBuffer (int)
{
    return dynamic_cast<vantor::SimpleRingBuffer*> (currentData.get());
}

//==============================================================================
template <class T>
dynamicT<T>::dynamicT (data::base& t, int number)
    : dynamic_base (t, dataTypeOf<T>(), number), internalData (new T())
{
    setCurrentData (internalData.get());
    sendDataToNode();
}

template <class T>
dynamicT<T>::~dynamicT()
{
    // The event registrations go before the embedded object may.
    if (currentData != nullptr)
        currentData->getUpdater().removeEventListener (this);

    internalData->getUpdater().removeEventListener (this);
    currentData = nullptr;
}

template class dynamicT<vantor::SampleLookupTable>;
template class dynamicT<vantor::SliderPackData>;
template class dynamicT<vantor::MultiChannelAudioBuffer>;
template class dynamicT<vantor::FilterDataObject>;
template class dynamicT<vantor::SimpleRingBuffer>;

} // namespace pimpl

//==============================================================================
namespace dynamic
{

void updateRingBufferProperties (data::base& target, const ostrin::ExternalData& d, int slotNumber)
{
    target.setExternalData (d, slotNumber);

    if (auto* rb = dynamic_cast<vantor::SimpleRingBuffer*> (d.obj))
        rb->refreshPropertyObject();
}

//==============================================================================
displaybuffer::displaybuffer (data::base& t, int number) : dynamicT (t, number)
{
}

displaybuffer::~displaybuffer()
{
    masterReference.clear();
}

void displaybuffer::initialise (NodeBase* node)
{
    dynamicT::initialise (node);

    juce::Array<juce::Identifier> names;

    if (auto* rb = dynamic_cast<vantor::SimpleRingBuffer*> (currentData.get()))
        if (auto po = rb->getPropertyObject())
            names = po->getPropertyList();

    // An empty list would watch every property.
    if (! names.isEmpty() && slotTree.isValid())
        ringPropertyListener.setCallback (slotTree, names, vantor::valuetree::NotificationMode::Synchronous,
                                          [this] (juce::Identifier id, juce::var value) { updateRingBufferProperty (id, value); });
}

void displaybuffer::updateRingBufferProperty (const juce::Identifier& id, const juce::var& value)
{
    if (auto* rb = dynamic_cast<vantor::SimpleRingBuffer*> (currentData.get()))
        if (auto po = rb->getPropertyObject())
            po->setProperty (id, value);
}

//==============================================================================
sliderpack::sliderpack (data::base& t, int number) : dynamicT (t, number)
{
    internalData->setNumSliders (DefaultNumSliders);
}

sliderpack::~sliderpack() = default;

void sliderpack::initialise (NodeBase* node)
{
    dynamicT::initialise (node);

    if (slotTree.isValid())
        numSlidersListener.setCallback (slotTree, { ids::NumParameters }, vantor::valuetree::NotificationMode::Synchronous,
                                        [this] (juce::Identifier id, juce::var value) { updateNumSliders (id, value); });
}

void sliderpack::updateNumSliders (const juce::Identifier&, const juce::var& value)
{
    // Counts below 1 (a missing property) change nothing; the pack bounds
    // the count from above.
    if (auto* sp = dynamic_cast<vantor::SliderPackData*> (currentData.get()))
        sp->setNumSliders (vantor::ValueTreeReader::toInt (value, 0));
}

//==============================================================================
audiofile::audiofile (data::base& t, int number) : dynamicT (t, number)
{
    sourceListeners.addSourceListener (this);
}

audiofile::~audiofile()
{
    sourceListeners.removeSourceListener (this);
}

void audiofile::initialise (NodeBase* node)
{
    parentNode = node;

    if (auto* mc = getMainController())
        internalData->setProvider (new vantor::PooledAudioFileDataProvider (mc));

    // The multi-sample providers of sample maps and SFZ files.
    vantor::XYZSampleMapProvider::registerProviders (*internalData, getMainController());

    dynamicT::initialise (node);

    rangeMirroring = true;

    if (slotTree.isValid())
        rangeListener.setCallback (slotTree, { ids::MinValue, ids::MaxValue }, vantor::valuetree::NotificationMode::Synchronous,
                                   [this] (juce::Identifier id, juce::var value) { updateRange (id, value); });
}

void audiofile::updateRange (const juce::Identifier&, const juce::var&)
{
    // Both ends are written before the pair is read.
    if (writingTree)
        return;

    if (auto* buffer = dynamic_cast<vantor::MultiChannelAudioBuffer*> (currentData.get()))
    {
        const auto a = vantor::ValueTreeReader::toInt (slotTree.getProperty (ids::MinValue), 0);
        const auto b = juce::jmax (a, vantor::ValueTreeReader::toInt (slotTree.getProperty (ids::MaxValue), 0));

        if (a != b)
            buffer->setRange ({ a, b });
    }
}

void audiofile::sourceHasChanged (vantor::ComplexDataUIBase*, vantor::ComplexDataUIBase* newSource)
{
    if (! rangeMirroring || ! slotTree.isValid())
        return;

    if (auto* buffer = dynamic_cast<vantor::MultiChannelAudioBuffer*> (newSource))
    {
        const auto range = buffer->getCurrentRange();

        juce::NamedValueSet values;
        values.set (ids::MinValue, range.getStart());
        values.set (ids::MaxValue, range.getEnd());

        writeToSlotTree (values, true);
    }
}

void audiofile::onComplexDataEvent (EventType t, juce::var value)
{
    dynamicT::onComplexDataEvent (t, value);

    if (t != EventType::DisplayIndex)
        sourceHasChanged (nullptr, currentData.get());
}

} // namespace dynamic
} // namespace data
} // namespace nodalis
