/*
 * Carries one network node for a module: loads it by name through the factory, hands it its data
 * objects, prepares it and runs audio, events and parameter changes through it. setEffect builds
 * and prepares a new node aside, then exchanges it under the module lock together with its
 * parameter values, so that rendering sees either the old pair or the new one. The processing and
 * attribute methods rely on what that exchange left behind: the node, the values, the routed
 * channel list and the flag that says whether the channel counts match. The last part stores and
 * restores all this as value trees, and keeps a tree aside when its network cannot be loaded.
 */
#include "modules/hardcoded/HardcodedSwappableEffect.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/Processor.h"
#include "core/tree/routing/RoutingMatrix.h"
#include "frontend/controller/MainController.h"
#include "frontend/events/VantorEventBuffer.h"
#include "frontend/threads/LockHelpers.h"

namespace vantor
{

//==============================================================================
// Binds one data object to the node: at once, and again on every content
// event of the object (a new content, a redirected buffer).
class HardcodedSwappableEffect::DataWithListener : public ComplexDataUIUpdaterBase::EventListener
{
public:
    // The object may be null, for instance when the list of its kind is full; the listener then
    // does nothing for its whole life. Otherwise the constructor already binds, so the node has
    // its data before it is prepared.
    DataWithListener (MainController* mc, ComplexDataUIBase* object, int slotIndex, nodalis::OpaqueNode* n)
        : node (n), index (slotIndex), data (object)
    {
        if (data == nullptr)
            return;

        // An updater the object already has is kept, since the object may be shared with another
        // holder that set it.
        if (mc != nullptr && data->getGlobalUIUpdater() == nullptr)
            data->setGlobalUIUpdater (mc->getGlobalUIUpdater());

        data->getUpdater().addEventListener (this);
        bind();
    }

    ~DataWithListener() override
    {
        // The data object is reference counted and can outlive this listener, so the listener has
        // to leave the updater's list before it goes.
        if (data != nullptr)
            data->getUpdater().removeEventListener (this);
    }

    void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var) override
    {
        // Other events, such as a moved display position, leave the content where it is and need
        // no new binding.
        if (t == ComplexDataUIUpdaterBase::EventType::ContentChange || t == ComplexDataUIUpdaterBase::EventType::ContentRedirected)
            bind();
    }

    // Under the object's write lock, so that the audio thread never reads
    // half a block through the node.
    void bind()
    {
        if (node == nullptr || data == nullptr)
            return;

        const SpinReadWriteLock::ScopedWrite sl (data->getDataLock());
        node->setExternalData (ostrin::ExternalData (data.get()), index);

        // Only display buffers have such a property object. It is refreshed after the node got the
        // data and still under the data lock.
        if (auto* ring = dynamic_cast<SimpleRingBuffer*> (data.get()))
            ring->refreshPropertyObject();
    }

private:
    // A plain pointer that does not own the node. Listeners therefore have to be cleared before
    // their node is released, and travel with it in a swap.
    nodalis::OpaqueNode* const node;
    const int index;
    ComplexDataUIBase::Ptr data;

    JUCE_DECLARE_NON_COPYABLE (DataWithListener)
};

//==============================================================================
HardcodedSwappableEffect::HardcodedSwappableEffect (MainController* mc, bool isPolyphonic)
    : ProcessorWithExternalData (mc),
      polyHandler (isPolyphonic),
      mainController (mc)
{
    // The nodes receive polyHandler as the voice handler of their prepare specs and reach the
    // tempo through this pointer, so it is set before anything can be prepared.
    polyHandler.tempoSyncer = &tempoSyncer;

    if (mainController != nullptr)
        mainController->addTempoListener (&tempoSyncer);
}

HardcodedSwappableEffect::~HardcodedSwappableEffect()
{
    // The order of the teardown matters: no more tempo calls, then no more data events into the
    // node, then the runtime targets let go of it, and only then is it released. The factory goes
    // last because releaseNode needs it to take the node down.
    if (mainController != nullptr)
        mainController->removeTempoListener (&tempoSyncer);

    dataListeners.clear();

    if (opaqueNode != nullptr && mainController != nullptr)
        opaqueNode->connectToRuntimeTargets (*mainController, false);

    releaseNode (std::move (opaqueNode));
    factory.reset();
}

Processor& HardcodedSwappableEffect::asProcessor() const
{
    // A cross cast to the other base of the concrete module class. It finds nothing while this
    // class's own constructor or destructor runs, so neither may call this method.
    auto* p = dynamic_cast<const Processor*> (this);
    jassert (p != nullptr);
    return *const_cast<Processor*> (p);
}

Processor* HardcodedSwappableEffect::getCurrentEffect()
{
    return &asProcessor();
}

void HardcodedSwappableEffect::setFactory (std::unique_ptr<nodalis::dll::FactoryBase> newFactory)
{
    // Belongs before the first network is loaded: releaseNode hands a node to the factory held at
    // that moment, which has to be the one that built it.
    factory = std::move (newFactory);
}

bool HardcodedSwappableEffect::hasNetwork() const
{
    const SpinReadWriteLock::ScopedRead sl (moduleLock);
    return opaqueNode != nullptr;
}

// Takes ownership, so the caller's pointer is empty afterwards; null is accepted. setEffect calls
// it after leaving the module lock, so that the rendering never waits for a node to be torn down.
void HardcodedSwappableEffect::releaseNode (std::unique_ptr<nodalis::OpaqueNode> n)
{
    if (n == nullptr)
        return;

    // The factory takes down what it set up inside the node while the node's memory still exists.
    if (factory != nullptr)
        factory->deinitOpaqueNode (n.get());

    n.reset();
}

//==============================================================================
juce::StringArray HardcodedSwappableEffect::getModuleList() const
{
    // The position in this list is the factory's node index, which setEffect relies on, so no
    // entry may be skipped or sorted. Without a factory the list is empty, which
    // restoreHardcodedData takes as a product without networks.
    juce::StringArray ids;

    if (factory != nullptr)
        for (int i = 0; i < factory->getNumNodes(); ++i)
            ids.add (factory->getId (i));

    return ids;
}

bool HardcodedSwappableEffect::setEffect (const juce::String& name, bool)
{
    // Asking for the loaded network again keeps the node and its current values. An empty name
    // without a network also ends here and returns true.
    if (name == currentName)
        return true;

    if (opaqueNode != nullptr && mainController != nullptr)
        opaqueNode->connectToRuntimeTargets (*mainController, false);

    // The lookup gives -1 for an empty or unknown name, or without a factory. An index that was
    // found therefore implies a factory, and the call below needs no check for null.
    const auto index = getModuleList().indexOf (name);

    // The listeners point at the old node, which is about to go. It stays in place and can still
    // render until the exchange further down.
    dataListeners.clear();

    std::unique_ptr<nodalis::OpaqueNode> newNode;

    if (index != -1)
    {
        newNode = std::make_unique<nodalis::OpaqueNode>();

        if (! factory->initOpaqueNode (newNode.get(), index, polyHandler.enabled != 0))
        {
            // A listed network that cannot be built: the module ends
            // without one, as for an unknown name.
            releaseNode (std::move (newNode));
        }
    }

    auto& module = asProcessor();
    std::unique_ptr<nodalis::OpaqueNode> old;

    if (newNode == nullptr)
    {
        // Unloading: the empty arrays trade places with the live ones, so under the lock only
        // pointers move and the old storage is freed when the locals go out of scope.
        currentName = {};
        juce::Array<float> noValues;
        juce::Array<juce::Identifier> noIds;

        {
            const SpinReadWriteLock::ScopedWrite sl (moduleLock);
            old = std::move (opaqueNode);
            parameterValues.swapWith (noValues);
            channelCountMatches = false;
        }

        getParameterIdentifierList().swapWith (noIds);
        module.updateParameterSlots (0);
        // An empty name tells listeners that no network is loaded.
        effectUpdater.sendMessage (juce::sendNotificationAsync, juce::String(), true, false);
        releaseNode (std::move (old));
        return false;
    }

    currentName = name;

    // The new node is connected, given its data, prepared and set to its defaults before it is
    // published. All of that can take its time, because the rendering does not know this node yet.
    if (mainController != nullptr)
        newNode->connectToRuntimeTargets (*mainController, true);

    bool complexDataChanged = false;

    for (int k = 0; k < (int) DataType::numDataTypes; ++k)
    {
        const auto t = (DataType) k;
        // Limited to the number of objects a list can hold; getOrAppend gives null beyond it.
        const auto n = juce::jlimit (0, MaxNumDataObjects, newNode->getNumDataObjects (k));

        // Compared before the loop below asks for the objects, as the getters may append missing
        // ones and change the count. For filters the count is always 0, so a network with one
        // filter slot compares 1 with 0 and reports a change.
        complexDataChanged = complexDataChanged || n != getNumDataObjects (t);

        for (int i = 0; i < n; ++i)
            dataListeners.add (new DataWithListener (mainController, getComplexBaseType (t, i), i, newNode.get()));
    }

    // A virtual call, so a module can choose its own rate and block size. The result is only
    // broadcast: the network is installed whatever it says.
    const auto prepared = prepareOpaqueNode (newNode.get());
    prepareResultBroadcaster.sendMessage (juce::sendNotificationAsync, prepared.getErrorMessage());

    const auto& parameters = newNode->getParameters();
    const auto numSlots = newNode->getNumParameters();

    // Everything that allocates happens before the lock.
    juce::Array<float> values;
    // Values are kept by parameter index, one per slot, and a slot without a parameter stays at 0.
    // With four slots and parameters at the indexes 0 and 2, the array becomes default, 0,
    // default, 0.
    values.insertMultiple (0, 0.0f, numSlots);

    juce::Array<juce::Identifier> ids;

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& p = parameters.getReference (i);
        // Sends the default into the node itself, so that the node and the value array start out
        // equal.
        p.callback.call ((double) p.defaultValue);

        if (juce::isPositiveAndBelow (p.index, numSlots))
            values.set (p.index, p.defaultValue);

        // A juce::Identifier must not be empty, so a parameter without a name is called after its
        // place in the list, for example "Parameter3" for the fourth.
        const auto text = p.getId();
        ids.add (juce::Identifier (text.isNotEmpty() ? text : "Parameter" + juce::String (i)));
    }

    {
        // Node, values and channel flag change in one locked step; otherwise the rendering could
        // index the old values with the new node's parameters. The channel check comes after the
        // node has moved in, because it compares with that node's channel count. Afterwards
        // `values` holds the old array, which is freed outside the lock.
        const SpinReadWriteLock::ScopedWrite sl (moduleLock);
        old = std::move (opaqueNode);
        opaqueNode = std::move (newNode);
        parameterValues.swapWith (values);
        channelCountMatches = checkHardcodedChannels();
    }

    getParameterIdentifierList().swapWith (ids);
    module.updateParameterSlots (numSlots);

    // A kept tree stood for the network it named: the loaded one replaces it.
    storedTree = {};
    // From here on the module's tree is written from the live state again.
    storedTreeIsNetworkPart = false;
    writeFromState = true;

    effectUpdater.sendMessage (juce::sendNotificationAsync, currentName, complexDataChanged, numSlots > 0);

    // No tempo hand-over here: the syncer follows the main controller from
    // construction on, and the new network's nodes got its current values
    // when they registered with it in their preparation. A tempo read here
    // and sent afterwards could overtake a change that the audio thread
    // delivered meanwhile and leave the syncer one value behind.

    releaseNode (std::move (old));
    return true;
}

// Exchanges the networks of two modules with their data, values, names and kept trees, while
// routing and module properties stay where they are. It refuses a null or foreign module, and a
// pair of which only one is polyphonic, since a node is built for one of the two forms.
bool HardcodedSwappableEffect::swap (HotswappableProcessor* other)
{
    auto* o = dynamic_cast<HardcodedSwappableEffect*> (other);

    if (o == nullptr || o->polyHandler.enabled != polyHandler.enabled)
        return false;

    // Has to return before the locks below, which would otherwise be taken twice on the same
    // object.
    if (o == this)
        return true;

    // A kept tree goes with the network choice it holds, as its network
    // part only: the module that receives it writes its own properties and
    // children and adds the kept rest.
    for (auto* e : { this, o })
        e->keepOnlyNetworkPart();

    std::swap (storedTree, o->storedTree);
    std::swap (writeFromState, o->writeFromState);
    std::swap (storedTreeIsNetworkPart, o->storedTreeIsNetworkPart);
    std::swap (currentName, o->currentName);
    getParameterIdentifierList().swapWith (o->getParameterIdentifierList());

    {
        // Both slot locks are held together, so that nobody finds one module with the other's
        // tables but still its own slider packs.
        const SpinReadWriteLock::ScopedWrite a (getSlotLock());
        const SpinReadWriteLock::ScopedWrite b (o->getSlotLock());

        lists.tables.swapWith (o->lists.tables);
        lists.sliderPacks.swapWith (o->lists.sliderPacks);
        lists.audioFiles.swapWith (o->lists.audioFiles);
        lists.filters.swapWith (o->lists.filters);
        lists.displayBuffers.swapWith (o->lists.displayBuffers);
    }

    // The listeners follow the node they point to and the data objects they hold. The node's
    // address does not change when its owner does, so nothing has to be bound again.
    dataListeners.swapWith (o->dataListeners);

    {
        // The module bases render outside the module lock and are prepared
        // only while no block runs: the rendering holds the AudioLock (a
        // block that finds it taken renders silence).
        const LockHelpers::ScopedCheckedLock audioLock (mainController, LockHelpers::Type::AudioLock);
        // The last argument takes this lock only when the modules have different controllers; with
        // a shared controller the lock above already covers both.
        const LockHelpers::ScopedCheckedLock otherAudioLock (o->mainController, LockHelpers::Type::AudioLock,
                                                             o->mainController != mainController);

        {
            const SpinReadWriteLock::ScopedWrite a (moduleLock);
            const SpinReadWriteLock::ScopedWrite b (o->moduleLock);

            std::swap (opaqueNode, o->opaqueNode);
            parameterValues.swapWith (o->parameterValues);

            // The channel lists stay with their modules; whether they match
            // depends on the node that came.
            channelCountMatches = checkHardcodedChannels();
            o->channelCountMatches = o->checkHardcodedChannels();
        }

        {
            const SpinReadWriteLock::ScopedWrite a (moduleLock);
            const SpinReadWriteLock::ScopedWrite b (o->moduleLock);

            for (auto* e : { this, o })
            {
                auto& p = e->asProcessor();

                // Each node arrives prepared for the other module's rate, block size and channels,
                // so both modules prepare again. A module that has no rate or block size yet is
                // left to its own first prepareToPlay.
                if (p.getSampleRate() > 0.0 && p.getLargestBlockSize() > 0)
                    p.prepareToPlay (p.getSampleRate(), p.getLargestBlockSize());
            }
        }
    }

    for (auto* e : { this, o })
    {
        // The slot counts follow the values that arrived. The message always reports changed data,
        // as the whole lists have changed hands.
        e->asProcessor().updateParameterSlots (e->parameterValues.size());
        e->effectUpdater.sendMessage (juce::sendNotificationAsync, e->currentName, true, e->parameterValues.size() > 0);
    }

    return true;
}

juce::var HardcodedSwappableEffect::getParameterProperties() const
{
    juce::Array<juce::var> list;

    // Held over the whole loop, because the parameter list belongs to the node and would go with
    // it. Without a network the result is an empty list.
    const SpinReadWriteLock::ScopedRead sl (moduleLock);

    if (opaqueNode != nullptr)
    {
        for (const auto& p : opaqueNode->getParameters())
        {
            auto* o = new juce::DynamicObject();
            o->setProperty ("text", p.getId());
            o->setProperty ("min", (double) p.min);
            o->setProperty ("max", (double) p.max);
            o->setProperty ("stepSize", (double) p.interval);
            // The value halfway along the control's travel: 60 for a linear range from 20 to 100,
            // another one when the range is skewed.
            o->setProperty ("middlePosition", p.toRange().convertFrom0to1 (0.5, false));
            o->setProperty ("defaultValue", (double) p.defaultValue);
            list.add (juce::var (o));
        }
    }

    return juce::var (list);
}

//==============================================================================
int HardcodedSwappableEffect::getNumDataObjects (DataType t) const
{
    // Filter data is handed to the network but never counted.
    return t == DataType::Filter ? 0 : lists.size (t);
}

// Returns the object at the index, or appends one when the index lies beyond the list. With two
// objects, index 5 creates the third and returns that one, so slots are to be asked for in
// ascending order. Null means that the list is full or that no object of the right type could be
// made.
template <class T>
T* HardcodedSwappableEffect::getOrAppend (juce::ReferenceCountedArray<T>& list, DataType t, int index)
{
    if (juce::isPositiveAndBelow (index, list.size()))
        return list.getObjectPointerUnchecked (index);

    // One new object for any index beyond the list, up to the bound.
    if (list.size() >= MaxNumDataObjects)
        return nullptr;

    typename T::Ptr object (dynamic_cast<T*> (createExternalData (t).get()));

    if (object == nullptr)
        return nullptr;

    // Grown before the lock is taken, so that the add below does not allocate while readers wait.
    list.ensureStorageAllocated (list.size() + 1);

    const SpinReadWriteLock::ScopedWrite sl (getSlotLock());
    list.add (object.get());
    return list.getLast().get();
}

// These getters are not plain reads: each may create an object and take the slot lock, so they do
// not belong in the rendering.
Table* HardcodedSwappableEffect::getTable (int index) { return getOrAppend (lists.tables, DataType::Table, index); }
SliderPackData* HardcodedSwappableEffect::getSliderPack (int index) { return getOrAppend (lists.sliderPacks, DataType::SliderPack, index); }
MultiChannelAudioBuffer* HardcodedSwappableEffect::getAudioFile (int index) { return getOrAppend (lists.audioFiles, DataType::AudioFile, index); }
FilterDataObject* HardcodedSwappableEffect::getFilterData (int index) { return getOrAppend (lists.filters, DataType::Filter, index); }
SimpleRingBuffer* HardcodedSwappableEffect::getDisplayBuffer (int index) { return getOrAppend (lists.displayBuffers, DataType::DisplayBuffer, index); }

bool HardcodedSwappableEffect::takeLinkedObject (DataType t, ostrin::ExternalDataHolder& other, int otherIndex, int& myIndex,
                                                 ComplexDataUIBase::Ptr& replaced)
{
    return lists.replaceWithLinked (t, other, otherIndex, myIndex, getSlotLock(), replaced);
}

//==============================================================================
void HardcodedSwappableEffect::connectRuntimeTargets()
{
    // For the node that is already loaded; a new one is connected by setEffect. Without a network
    // neither this method nor its counterpart does anything.
    if (opaqueNode != nullptr && mainController != nullptr)
        opaqueNode->connectToRuntimeTargets (*mainController, true);
}

void HardcodedSwappableEffect::disconnectRuntimeTargets()
{
    if (opaqueNode != nullptr && mainController != nullptr)
        opaqueNode->connectToRuntimeTargets (*mainController, false);
}

//==============================================================================
bool HardcodedSwappableEffect::checkHardcodedChannels()
{
    // Rebuilds the routed channel list from nothing and returns whether its length fits the node.
    // It writes members that the rendering reads, so callers hold the module lock for writing.
    std::fill (std::begin (channelIndexes), std::end (channelIndexes), 0);
    numChannels = 0;

    // A module without a routing matrix ends with no channels here and has to override this check
    // to run a network.
    if (auto* routable = dynamic_cast<RoutableProcessor*> (&asProcessor()))
    {
        const auto& matrix = routable->getMatrix();
        const auto numDestinations = matrix.getNumDestinationChannels();

        for (int i = 0; i < matrix.getNumSourceChannels() && numChannels < maxNumChannels; ++i)
        {
            const auto d = matrix.getConnectionForSourceChannel (i);

            // Unconnected sources and destinations outside the matrix are skipped, and the rest
            // close up. With four destinations and the connections 2, -1, 3, -1 the list becomes
            // 2, 3 and numChannels is 2.
            if (d != -1 && d < numDestinations)
                channelIndexes[numChannels++] = d;
        }
    }

    return opaqueNode != nullptr && numChannels == opaqueNode->numChannels;
}

void HardcodedSwappableEffect::processNetwork (nodalis::ProcessData& d)
{
    // Reached only through processHardcoded, which has made sure that there is a node. Overrides
    // can wrap this call with work of their own, as the polyphonic effect does.
    opaqueNode->process (d);
}

juce::Result HardcodedSwappableEffect::prepareOpaqueNode (nodalis::OpaqueNode* n)
{
    const auto& module = asProcessor();
    return prepareNode (n, module.getSampleRate(), module.getLargestBlockSize());
}

juce::Result HardcodedSwappableEffect::prepareNode (nodalis::OpaqueNode* n, double sampleRate, int blockSize)
{
    // Looked up again at every prepare, even when the specs below turn out incomplete, so that
    // both pointers are current. eventData is null when there is no manager.
    routingManager = nodalis::routing::GlobalRoutingManager::getExisting (mainController);
    eventData = routingManager != nullptr ? &routingManager->eventData : nullptr;

    // A module that was not prepared yet has no rate or block size. The node then stays
    // unprepared, the result is still ok, and the module's next prepare catches up.
    if (n != nullptr && sampleRate > 0.0 && blockSize > 0)
    {
        nodalis::PrepareSpecs specs;
        specs.sampleRate = sampleRate;
        specs.blockSize = blockSize;
        // The count from the last channel check, not the node's own number.
        specs.numChannels = numChannels;
        specs.voiceHandler = &polyHandler;

        // Prepare, then reset.
        n->prepare (specs);
    }

    return juce::Result::ok();
}

// Runs the node in place on the given range. Returns false with the audio untouched when anything
// does not fit, so the caller can decide what is heard instead. It takes no lock: the caller keeps
// the node from being exchanged meanwhile.
bool HardcodedSwappableEffect::processHardcoded (juce::AudioSampleBuffer& buffer, VantorEventBuffer* events, int startSample, int numSamples,
                                                 const int* bufferChannels)
{
    if (opaqueNode == nullptr || ! channelCountMatches || numSamples <= 0)
        return false;

    // Start 500 with 20 samples in a buffer of 512 would end at 520 and is turned down.
    if (startSample < 0 || startSample + numSamples > buffer.getNumSamples())
        return false;

    // By default the routed channels are used. A caller with a smaller view of the buffer passes
    // its own indexes, for example 0 and 1 when the routing says 2 and 3; the array needs
    // numChannels entries.
    const auto* indexes = bufferChannels != nullptr ? bufferChannels : channelIndexes;
    float* channels[maxNumChannels] = {};

    for (int i = 0; i < numChannels; ++i)
    {
        // Checked for every channel before the node runs, so a bad index never leaves a block half
        // processed.
        if (! juce::isPositiveAndBelow (indexes[i], buffer.getNumChannels()))
            return false;

        channels[i] = buffer.getWritePointer (indexes[i], startSample);
    }

    nodalis::ProcessData d;
    d.channels = channels;
    d.numChannels = numChannels;
    d.numSamples = numSamples;

    if (events != nullptr)
    {
        d.events = events->begin();
        d.numEvents = events->getNumUsed();
    }

    processNetwork (d);
    return true;
}

//==============================================================================
void HardcodedSwappableEffect::setHardcodedAttribute (int index, float newValue)
{
    // Does not wait: while the network is being exchanged the lock is not obtained and the change
    // is dropped. Indexes without a slot are ignored as well.
    const ScopedAudioRead sl (*this);

    if (! sl.holdsLock() || ! juce::isPositiveAndBelow (index, parameterValues.size()))
        return;

    // Stored before the node is told, and also for a slot that has no parameter behind it.
    parameterValues.set (index, newValue);

    if (opaqueNode == nullptr || index >= opaqueNode->getNumParameters())
        return;

    const auto& parameters = opaqueNode->getParameters();

    if (juce::isPositiveAndBelow (index, parameters.size()))
        parameters.getReference (index).callback.call ((double) newValue);
}

float HardcodedSwappableEffect::getHardcodedAttribute (int index) const
{
    const ScopedAudioRead sl (*this);

    // The 0 returned here looks the same as a stored 0, so callers cannot tell from it that the
    // index was invalid or the network was being exchanged.
    if (! sl.holdsLock() || ! juce::isPositiveAndBelow (index, parameterValues.size()))
        return 0.0f;

    return parameterValues[index];
}

void HardcodedSwappableEffect::handleHardcodedEvent (const VantorEvent& e)
{
    const ScopedAudioRead sl (*this);

    if (sl.holdsLock() && opaqueNode != nullptr)
    {
        // The node gets an event of its own that it may alter; the caller's stays as it was for
        // the modules that follow.
        auto copy = e;
        opaqueNode->handleEvent (copy);
    }
}

void HardcodedSwappableEffect::updateRoutedChannels()
{
    // Only the list and the flag are renewed; the node is not prepared again. If a two-channel
    // network is left with one connection, 1 does not equal 2 and processHardcoded returns false
    // until the routing fits again.
    const SpinReadWriteLock::ScopedWrite sl (moduleLock);
    channelCountMatches = checkHardcodedChannels();
}

bool HardcodedSwappableEffect::hasHardcodedTail() const
{
    const ScopedAudioRead sl (*this);
    return sl.holdsLock() && opaqueNode != nullptr && opaqueNode->hasTail;
}

bool HardcodedSwappableEffect::isHardcodedSuspendedOnSilence() const
{
    const ScopedAudioRead sl (*this);

    // Without a network there is nothing that could sound on its own, so suspending is allowed.
    // The same answer is given while the lock cannot be obtained.
    if (! sl.holdsLock() || opaqueNode == nullptr)
        return true;

    return opaqueNode->canBeSuspended;
}

juce::Path HardcodedSwappableEffect::getHardcodedSymbol()
{
    // A chip in JUCE's stored path form: even-odd winding, a body with
    // chamfered corners and a notch, three pins on either side.
    static const unsigned char pathData[] = {
    0x7a, 0x6d, 0x00, 0x00, 0xd0, 0x41, 0x00, 0x00, 0x20, 0x41, 0x6c, 0x00, 0x00, 0x94, 0x42, 0x00,
    0x00, 0x20, 0x41, 0x6c, 0x00, 0x00, 0xa0, 0x42, 0x00, 0x00, 0x80, 0x41, 0x6c, 0x00, 0x00, 0xa0,
    0x42, 0x00, 0x00, 0xa8, 0x42, 0x6c, 0x00, 0x00, 0x94, 0x42, 0x00, 0x00, 0xb4, 0x42, 0x6c, 0x00,
    0x00, 0xd0, 0x41, 0x00, 0x00, 0xb4, 0x42, 0x6c, 0x00, 0x00, 0xa0, 0x41, 0x00, 0x00, 0xa8, 0x42,
    0x6c, 0x00, 0x00, 0xa0, 0x41, 0x00, 0x00, 0x80, 0x41, 0x63, 0x6d, 0x00, 0x00, 0x28, 0x42, 0x00,
    0x00, 0x20, 0x41, 0x6c, 0x00, 0x00, 0x68, 0x42, 0x00, 0x00, 0x20, 0x41, 0x6c, 0x00, 0x00, 0x68,
    0x42, 0x00, 0x00, 0x80, 0x41, 0x6c, 0x00, 0x00, 0x28, 0x42, 0x00, 0x00, 0x80, 0x41, 0x63, 0x6d,
    0x00, 0x00, 0xc0, 0x40, 0x00, 0x00, 0xc0, 0x41, 0x6c, 0x00, 0x00, 0x90, 0x41, 0x00, 0x00, 0xc0,
    0x41, 0x6c, 0x00, 0x00, 0x90, 0x41, 0x00, 0x00, 0xf0, 0x41, 0x6c, 0x00, 0x00, 0xc0, 0x40, 0x00,
    0x00, 0xf0, 0x41, 0x63, 0x6d, 0x00, 0x00, 0xa4, 0x42, 0x00, 0x00, 0xc0, 0x41, 0x6c, 0x00, 0x00,
    0xbc, 0x42, 0x00, 0x00, 0xc0, 0x41, 0x6c, 0x00, 0x00, 0xbc, 0x42, 0x00, 0x00, 0xf0, 0x41, 0x6c,
    0x00, 0x00, 0xa4, 0x42, 0x00, 0x00, 0xf0, 0x41, 0x63, 0x6d, 0x00, 0x00, 0xc0, 0x40, 0x00, 0x00,
    0x40, 0x42, 0x6c, 0x00, 0x00, 0x90, 0x41, 0x00, 0x00, 0x40, 0x42, 0x6c, 0x00, 0x00, 0x90, 0x41,
    0x00, 0x00, 0x58, 0x42, 0x6c, 0x00, 0x00, 0xc0, 0x40, 0x00, 0x00, 0x58, 0x42, 0x63, 0x6d, 0x00,
    0x00, 0xa4, 0x42, 0x00, 0x00, 0x40, 0x42, 0x6c, 0x00, 0x00, 0xbc, 0x42, 0x00, 0x00, 0x40, 0x42,
    0x6c, 0x00, 0x00, 0xbc, 0x42, 0x00, 0x00, 0x58, 0x42, 0x6c, 0x00, 0x00, 0xa4, 0x42, 0x00, 0x00,
    0x58, 0x42, 0x63, 0x6d, 0x00, 0x00, 0xc0, 0x40, 0x00, 0x00, 0x90, 0x42, 0x6c, 0x00, 0x00, 0x90,
    0x41, 0x00, 0x00, 0x90, 0x42, 0x6c, 0x00, 0x00, 0x90, 0x41, 0x00, 0x00, 0x9c, 0x42, 0x6c, 0x00,
    0x00, 0xc0, 0x40, 0x00, 0x00, 0x9c, 0x42, 0x63, 0x6d, 0x00, 0x00, 0xa4, 0x42, 0x00, 0x00, 0x90,
    0x42, 0x6c, 0x00, 0x00, 0xbc, 0x42, 0x00, 0x00, 0x90, 0x42, 0x6c, 0x00, 0x00, 0xbc, 0x42, 0x00,
    0x00, 0x9c, 0x42, 0x6c, 0x00, 0x00, 0xa4, 0x42, 0x00, 0x00, 0x9c, 0x42, 0x63,
    };

    juce::Path p;
    // The stream reads the static bytes directly, without a copy; the path takes its own points
    // from it.
    juce::MemoryInputStream in (pathData, sizeof (pathData), false);
    p.loadPathFromStream (in);
    return p;
}

//==============================================================================
namespace
{

// The stored kinds and their child names.
struct StoredKind
{
    ostrin::ExternalData::DataType type;
    const char* plural;
    const char* single;
};

// Writing and restoring both walk this table, so a renamed entry would no longer find the data in
// trees stored before. Filters and display buffers are not listed and thus not stored.
constexpr StoredKind storedKinds[] = {
    { ostrin::ExternalData::DataType::Table, "Tables", "Table" },
    { ostrin::ExternalData::DataType::SliderPack, "SliderPacks", "SliderPack" },
    { ostrin::ExternalData::DataType::AudioFile, "AudioFiles", "AudioFile" },
};

const juce::Identifier networkId ("Network");
const juce::Identifier embeddedDataId ("EmbeddedData");
const juce::Identifier minValueId ("MinValue");
const juce::Identifier maxValueId ("MaxValue");

// Copies into `to` every property and child (by type) of `from` that `own`
// lacks: the module's own tree always wins.
void copyWhatIsNotIn (const juce::ValueTree& from, const juce::ValueTree& own, juce::ValueTree& to)
{
    // `own` and `to` may be the same tree, as in writeHardcodedData. What has been added then
    // counts as own, so of several children of one type only the first is taken over.
    for (int i = 0; i < from.getNumProperties(); ++i)
    {
        const auto name = from.getPropertyName (i);

        if (! own.hasProperty (name))
            to.setProperty (name, from[name], nullptr);
    }

    // A value tree can have only one parent, so the child is copied instead of being moved out of
    // `from`.
    for (const auto& child : from)
        if (! own.getChildWithName (child.getType()).isValid())
            to.appendChild (child.createCopy(), nullptr);
}

} // namespace

void HardcodedSwappableEffect::keepOnlyNetworkPart()
{
    // Nothing to do when the live state is written anyway, or when the tree was already reduced by
    // an earlier swap.
    if (writeFromState || storedTreeIsNetworkPart)
        return;

    juce::ValueTree part (storedTree.getType());
    // The module's own export decides what is dropped. A modulator's tree with "Intensity" and
    // "Network" keeps only "Network", as the modulator writes "Intensity" itself.
    copyWhatIsNotIn (storedTree, exportModuleTree(), part);
    storedTree = part;
    storedTreeIsNetworkPart = true;
}

juce::ValueTree HardcodedSwappableEffect::writeHardcodedData (juce::ValueTree v) const
{
    if (! writeFromState)
    {
        // A tree whose network this product lacks goes back as it came;
        // the network part of one that came with a swap joins the module's
        // own tree.
        if (! storedTreeIsNetworkPart)
            return storedTree.createCopy();

        copyWhatIsNotIn (storedTree, v, v);
        return v;
    }

    // Written even when the name is empty, so that restoring the tree unloads a network.
    v.setProperty (networkId, currentName, nullptr);

    // Keeps the node and the values together while they are read; from here to the end both have
    // to belong to the same network.
    const SpinReadWriteLock::ScopedRead sl (moduleLock);

    if (opaqueNode == nullptr)
        return v;

    // A parameter named like one of the module's own properties (or
    // "Network", or an earlier parameter) is not stored: the property stays
    // as it is.
    for (const auto& p : opaqueNode->getParameters())
        if (juce::isPositiveAndBelow (p.index, parameterValues.size()) && p.getId().isNotEmpty()
            && ! v.hasProperty (juce::Identifier (p.getId())))
            v.setProperty (juce::Identifier (p.getId()), (double) parameterValues[p.index], nullptr);

    // The getter is not const because it may append. The count below never exceeds the list, so
    // nothing is created while saving.
    auto* self = const_cast<HardcodedSwappableEffect*> (this);

    for (const auto& kind : storedKinds)
    {
        juce::ValueTree plural (kind.plural);
        const auto n = juce::jmin (opaqueNode->getNumDataObjects ((int) kind.type), lists.size (kind.type));

        for (int i = 0; i < n; ++i)
        {
            auto* object = self->getComplexBaseType (kind.type, i);

            if (object == nullptr)
                continue;

            juce::ValueTree child (kind.single);
            child.setProperty (embeddedDataId, object->toBase64String(), nullptr);

            if (auto* audio = dynamic_cast<MultiChannelAudioBuffer*> (object))
            {
                // The range is stored next to the content, as restoring sets it in a separate
                // step.
                const auto range = audio->getCurrentRange();
                child.setProperty (minValueId, range.getStart(), nullptr);
                child.setProperty (maxValueId, range.getEnd(), nullptr);
            }

            plural.addChild (child, -1, nullptr);
        }

        // A kind without objects leaves no child behind. Restoring then finds an invalid tree with
        // no children and skips the kind.
        if (plural.getNumChildren() > 0)
            v.addChild (plural, -1, nullptr);
    }

    return v;
}

void HardcodedSwappableEffect::restoreHardcodedData (const juce::ValueTree& v)
{
    // A copy, so that later changes to the caller's tree do not reach the kept one.
    storedTree = v.createCopy();
    storedTreeIsNetworkPart = false;

    const auto name = ValueTreeReader::toText (v.getProperty (networkId));

    if (getModuleList().isEmpty() && name.isNotEmpty())
    {
        // The network is not in this product: keep the tree whole.
        writeFromState = false;
        return;
    }

    // Three outcomes are possible. A loaded network or an empty name means that the tree is
    // written from the live state from now on. A name missing from a list that does have entries
    // leaves no node, and the copy taken above is handed back when saving.
    setEffect (name, false);

    // Also when the module had the network already (setEffect then changes
    // nothing).
    writeFromState = opaqueNode != nullptr || name.isEmpty();

    if (opaqueNode == nullptr)
        return;

    for (const auto& kind : storedKinds)
    {
        const auto plural = v.getChildWithName (kind.plural);
        // Limits a tree with too many children to what a list can hold.
        const auto n = juce::jmin (plural.getNumChildren(), MaxNumDataObjects);

        for (int k = 0; k < n; ++k)
        {
            const auto child = plural.getChild (k);
            auto* object = getComplexBaseType (kind.type, k);

            if (object == nullptr)
                continue;

            // The content comes first, because the range below refers to samples of that content.
            object->fromBase64String (ValueTreeReader::toText (child.getProperty (embeddedDataId)));

            if (auto* audio = dynamic_cast<MultiChannelAudioBuffer*> (object))
            {
                const auto lo = ValueTreeReader::toInt (child.getProperty (minValueId), 0, std::numeric_limits<int>::max(), 0);
                // A missing end falls back to the start, and an end before the start is raised to
                // it: 100 and 40 give the empty range from 100 to 100.
                const auto hi = ValueTreeReader::toInt (child.getProperty (maxValueId), 0, std::numeric_limits<int>::max(), lo);
                audio->setRange ({ lo, juce::jmax (lo, hi) });
            }
        }
    }

    // A copy: the setters run while the list stays with the node.
    nodalis::ParameterDataList parameters;
    opaqueNode->fillParameterList (parameters);

    // A parameter named like one of the module's own properties was never
    // stored (the property is the module's): it takes its default.
    auto own = exportModuleTree();
    // Only the presence of the name counts, not its value. It reserves "Network" in the same way
    // as when writing, so a parameter of that name is not fed the network's name.
    own.setProperty (networkId, {}, nullptr);

    for (const auto& p : parameters)
    {
        // jlimit needs its bounds in order, and a parameter may run backwards: a minimum of 1 and
        // a maximum of 0 become 0 and 1.
        const auto lo = juce::jmin (p.min, p.max);
        const auto hi = juce::jmax (p.min, p.max);
        const auto fallback = juce::jlimit (lo, hi, p.defaultValue);
        const auto stored = p.getId().isNotEmpty() && ! own.hasProperty (juce::Identifier (p.getId()));
        const auto value = stored ? ValueTreeReader::toFloat (v.getProperty (juce::Identifier (p.getId())), lo, hi, fallback) : fallback;
        // Goes through the normal setter, so that the value array and the node both receive the
        // value. Every parameter is set, including those without a stored value, which clears what
        // an already loaded network had before.
        setHardcodedAttribute (p.index, value);
    }
}

} // namespace vantor
