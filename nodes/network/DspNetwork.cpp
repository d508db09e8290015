/*
 * Builds a tree of audio nodes from a stored ValueTree, keeps the list of nodes and their IDs, and
 * runs the root (or its frozen counterpart) on audio blocks and events. The constructor registers
 * factories, creates the root from the tree and then installs the listeners that keep order and
 * errors up to date. Processing starts once prepareToPlay has succeeded; it takes the process lock
 * for reading, while a repeated preparation and mode switches take it for writing. An error in
 * errorList silences blocks and events. New nodes join the network's own list unless a
 * ScopedNodeHolderRedirect sends them to another holder.
 */
#include "nodes/network/DspNetwork.h"
#include "nodes/network/NodeProfiler.h"
#include "nodes/network/NetworkIds.h"
#include "nodes/network/NodeContainer.h"
#include "nodes/network/NodeProperty.h"
#include "nodes/network/FaustManager.h"
#include "nodes/network/NetworkSelection.h"
#include "nodes/network/project/ProjectNodeHolder.h"
#include "nodes/core/DllFactory.h"
#include "nodes/routing/DynamicCable.h"
#include "nodes/routing/LocalCable.h"
#include "scripting/dsp/DspFactory.h"
#include "core/compression/ValueTreeReader.h"
#include "frontend/controller/MainController.h"
#include "frontend/events/VantorEventBuffer.h"
#include "frontend/threads/KillStateHandler.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

#include <cmath>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace nodalis
{

namespace ids = PropertyIds;

static_assert (DspNetwork::maxTreeDepth + 64 == vantor::ValueTreeReader::maxDepth,
               "a network's saved tree leaves 64 of the reader's levels to what holds it");

namespace
{
// Guards messageWindow, which the networks of the process share and may read from different
// threads.
std::mutex messageWindowLock;
DspNetwork::MessageWindow messageWindow;

vantor::MainController* controllerOf (vantor::ProcessorWithScriptingContent* owner)
{
    return owner != nullptr ? owner->getScriptMainController() : nullptr;
}

// The decimal digits at the end of the id (at most nine of them), and the
// text before them.
int getTrailingNumber (const juce::String& id, juce::String& stem)
{
    int numDigits = 0;

    // Nine digits at most keep the number below the limit of int. "gain12" gives 12 with the stem
    // "gain"; "gain" gives 0 with the whole ID as the stem.
    while (numDigits < 9 && numDigits < id.length() && juce::CharacterFunctions::isDigit (id[id.length() - 1 - numDigits]))
        ++numDigits;

    stem = id.dropLastCharacters (numDigits);
    return numDigits > 0 ? id.getLastCharacters (numDigits).getIntValue() : 0;
}
} // namespace

//==============================================================================
DspNetwork::DspNetwork (vantor::ProcessorWithScriptingContent* owner, juce::ValueTree networkTree, bool isPoly,
                        ostrin::ExternalDataHolder* externalData, Holder* holder)
    : ConstScriptingObject (owner, 0),
      ControlledObject (controllerOf (owner)),
      parentHolder (holder != nullptr ? holder : dynamic_cast<Holder*> (owner)),
      hasParentHolder (parentHolder != nullptr),
      polyphonic (isPoly),
      voiceHandler (isPoly),
      data (networkTree)
{
    voiceHandler.tempoSyncer = &tempoSyncer;
    projectNodeHolder = std::make_unique<ProjectNodeHolder> (*this);
    selection = std::make_unique<Selection>();
    selectionUpdater = std::make_unique<SelectionUpdater> (*this);
    faustManager = std::make_unique<FaustManager> (owner);

    // The controller hands the current tempo and transport over at once.
    if (auto* mc = getMainController())
        mc->addTempoListener (&tempoSyncer);

    // The defaults are written without the undo manager, so opening a network leaves no undo steps
    // for them, and before the two values below are bound to the tree.
    for (const auto& id : { ids::AllowCompilation, ids::CompileChannelAmount, ids::HasTail, ids::SuspendOnSilence })
        if (! data.hasProperty (id))
            data.setProperty (id, PropertyDefaults::getDefault (id), nullptr);

    if (! data.hasProperty (ids::AllowPolyphonic))
        data.setProperty (ids::AllowPolyphonic, polyphonic, nullptr);

    hasTailValue.referTo (data, ids::HasTail, &undoManager, true);
    suspendOnSilenceValue.referTo (data, ids::SuspendOnSilence, &undoManager, false);

    if (! data.hasProperty (ids::Version))
        data.setProperty (ids::Version, "0.0.0", nullptr);

    externalDataHolder = externalData != nullptr ? externalData : dynamic_cast<ostrin::ExternalDataHolder*> (owner);

    registerScriptMethods();
    libraryLoader = new vantor::DspFactory::LibraryLoader (owner);
    localCableManager = new routing::LocalCableManager();

    // The order matters: createFromValueTree takes the first factory that returns a node for a
    // path.
    for (auto* f : std::initializer_list<NodeFactory*> { new NodeContainerFactory (this), new core::Factory (this),
                                                         new math::Factory (this), new envelope::Factory (this),
                                                         new routing::Factory (this), new analyse::Factory (this),
                                                         new fx::Factory (this), new control::Factory (this),
                                                         new dynamics::Factory (this), new filters::Factory (this),
                                                         new jdsp::Factory (this) })
        registerOwnedFactory (f);

    if (auto* h = parentHolder.get())
    {
        // Registered last: the lookup of the compiled node below reads factories.getLast() under
        // the same condition of a holder.
        registerOwnedFactory (new vantor::FrontendHostFactory (this));
        lockToUse = &h->getNetworkLock();
    }

    const auto rootTree = data.getChildWithName (ids::Node);

    if (rootTree.isValid())
    {
        // While the tree is being built root is still null, and getNonExistentId then returns IDs
        // unchanged, so the stored nodes keep theirs.
        setRootNode (createFromValueTree (true, rootTree, true));

        if (root == nullptr)
            showCreationError (creationErrorText (data[ids::ID].toString(), rootTree[ids::FactoryPath].toString()));
    }

    // A compiled node of the network's own ID: frozen mode from the start
    // (once the root is there, whose values it takes).
    if (auto* library = vantor::FrontendHostFactory::getHostFactory(); library != nullptr && parentHolder != nullptr)
    {
        if (factories.getLast()->getModuleList().contains ("project." + data[ids::ID].toString()))
        {
            projectNodeHolder->init (*library);
            projectNodeHolder->setEnabled (true);
        }
    }

    // The name the root is measured against. It is taken once, so a later change of the root's ID
    // is compared with the ID the network was opened with.
    networkId = data[ids::ID].toString();

    // Renaming the root adds an error, and process() does nothing while the list has one, so the
    // network stays silent until the old name is back.
    rootIdListener.setCallback (rootTree, { ids::ID }, vantor::valuetree::NotificationMode::Synchronous,
                                [this] (juce::Identifier, juce::var newId)
                                {
                                    if (root == nullptr)
                                        return;

                                    if (newId.toString() != networkId)
                                        errorList.addError (root.get(), { 2, 0, 0 },
                                                            "ID mismatch between DSP network file and root container.  \n"
                                                            "> Rename the root container back to `"
                                                                + networkId + "` in order to clear this error.");
                                    else
                                        errorList.removeError (root.get(), 2);
                                });

    setUndoEnabled (undoEnabled);

    using vantor::valuetree::NotificationMode;
    nodeRemovalListener.setTypesToWatch ({ ids::Node });
    nodeOrderListener.setTypesToWatch ({ ids::Node });

    // Leaving the tree doesn't take a node off the node list, so it can still be found by its tree
    // here. Its error is cleared because it would otherwise go on silencing the network.
    nodeRemovalListener.setCallback (data, NotificationMode::Synchronous, [this] (juce::ValueTree child, bool wasAdded)
    {
        if (! wasAdded)
            if (auto* n = getNodeForValueTree (child, false))
                errorList.removeError (n, 27);
    });

    // Setting the callback reports every stored node as added: the order is
    // built once after that, not once per node.
    {
        const juce::ScopedValueSetter<bool> restoring (buildingFromTree, true);
        nodeOrderListener.setCallback (data, NotificationMode::Synchronous, [this] (juce::ValueTree child, bool wasAdded)
        {
            if (buildingFromTree || (wasAdded && keepsNodeOrderAfterAppend (child)))
                return;

            rebuildNodeOrder();
        });
    }

    rebuildNodeOrder();
    // Cables whose target was made after their source have queued a retry; with the whole tree in
    // place they can resolve now.
    runDeferredInitFunctions();
}

DspNetwork::~DspNetwork()
{
    // The controller was given a pointer to tempoSyncer, a member, so that is taken back before
    // anything is torn down.
    if (auto* mc = getMainController())
        mc->removeTempoListener (&tempoSyncer);

    postedCallGuard->clear();

    // The updater goes on the message thread (see NetworkSelection.h).
    SelectionUpdater::release (std::move (selectionUpdater));
    stopTimer();
    root = nullptr;
    // The index refers to nodes by plain pointers in its member set, so it is dropped before the
    // list that keeps them alive.
    invalidateIdIndex();
    nodes.clear();
    factoryReferences.clear();
    currentNodeHolder = nullptr;
    // Comes last so that nodes and their cables, which reach the network through weak references,
    // still find it while they go.
    masterReference.clear();
}

//==============================================================================
juce::String DspNetwork::getId() const
{
    return data[ids::ID].toString();
}

juce::UndoManager* DspNetwork::getUndoManager (bool returnIfPending)
{
    if (! undoEnabled)
        return nullptr;

    // During an undo or redo the result is null unless the caller asks for it: changes that
    // listeners make in reaction are then written without being recorded as new steps.
    if (returnIfPending || ! undoManager.isPerformingUndoRedo())
        return &undoManager;

    return nullptr;
}

void DspNetwork::setUndoEnabled (bool shouldBeEnabled)
{
    undoEnabled = shouldBeEnabled;

    // At intervals of 1500 ms the timer opens a new transaction, so edits made between two ticks
    // are undone together.
    if (undoEnabled)
        startTimer (1500);
    else
        stopTimer();
}

void DspNetwork::timerCallback()
{
    undoManager.beginNewTransaction();
}

void DspNetwork::addPostInitFunction (std::function<bool()> f)
{
    // A function that returns false is kept and tried again at the next run; true drops it.
    postInitFunctions.push_back (std::move (f));
}

void DspNetwork::runDeferredInitFunctions()
{
    // A function may queue further ones (or run the queue again): the run
    // works on the functions queued when it starts.
    std::vector<std::function<bool()>> current;
    current.swap (postInitFunctions);

    std::vector<std::function<bool()>> kept;

    for (auto& f : current)
        if (! f())
            kept.push_back (std::move (f));

    // Unfinished functions go before those queued during the run. With A returning false, and B
    // returning true after queuing C, the queue ends as A, C.
    kept.insert (kept.end(), std::make_move_iterator (postInitFunctions.begin()), std::make_move_iterator (postInitFunctions.end()));
    postInitFunctions.swap (kept);
}

NodeBase::Holder* DspNetwork::getCurrentHolder()
{
    if (auto* h = currentNodeHolder.get())
        return h;

    return this;
}

void DspNetwork::registerOwnedFactory (NodeFactory* f)
{
    factories.add (f);
    factoryReferences.add (f);
}

DspNetwork::Holder* DspNetwork::getParentHolder() const noexcept
{
    return parentHolder.get();
}

vantor::SpinReadWriteLock& DspNetwork::getProcessLock() noexcept
{
    // lockToUse points at the holder's lock once there was a holder; when the holder is gone that
    // lock can't be relied on, so the network's own is used. The weak parentHolder is null both
    // then and when there was none, which is why hasParentHolder remembers the difference.
    if (hasParentHolder && parentHolder == nullptr)
        return processLock;

    return *lockToUse;
}

void DspNetwork::setNumChannels (int numChannels)
{
    const auto newCount = juce::jlimit (0, 256, numChannels);

    // Returning early keeps an unchanged count from preparing the whole network again under the
    // write lock. The count is limited first: 300 becomes 256, and repeating it is no change.
    if (newCount == currentSpecs.numChannels)
        return;

    currentSpecs.numChannels = newCount;
    prepareToPlay (currentSpecs.sampleRate, currentSpecs.blockSize);
}

void DspNetwork::prepareToPlay (double sampleRate, double blockSize)
{
    if (hasParentHolder && parentHolder == nullptr)
        return;

    runDeferredInitFunctions();

    // Written as a negation so that NaN, for which the comparison is false, is refused as well;
    // infinity needs the second test.
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return;

    std::optional<vantor::SpinReadWriteLock::ScopedWrite> sl;

    // Until initialised is set, process() returns before it touches the root, so the first
    // preparation needs no lock.
    if (initialised)
        sl.emplace (getProcessLock());

    preparedSampleRate = sampleRate;
    currentSpecs.sampleRate = sampleRate;
    // Truncated toward zero (511.9 prepares for 511).
    currentSpecs.blockSize = vantor::ValueTreeReader::clampToInt (std::floor (blockSize), 0, 1 << 16, 0);

    // The rate and size are stored by now, so setNumChannels can finish the preparation once the
    // channel count is known.
    if (currentSpecs.numChannels == 0)
        return;

    if (root == nullptr)
    {
        initialised.store (true, std::memory_order_release);
        return;
    }

    currentSpecs.voiceHandler = parentNetwork != nullptr ? getRootVoiceHandler() : &voiceHandler;
    errorList.removeError (root.get(), 27);

    // What the root was prepared for bounds the blocks it gets.
    preparedNumChannels = currentSpecs.numChannels;
    preparedBlockSize = currentSpecs.blockSize;

    // What a node throws while it prepares silences the root; it never
    // reaches the module's (or the host's) preparation.
    try
    {
        if (isFrozenNodeActive())
        {
            projectNodeHolder->prepare (currentSpecs);
        }
        else
        {
            root->prepare (currentSpecs);
            // Functions queued while the nodes prepared run before reset(), so that what they set
            // up is reset too.
            runDeferredInitFunctions();
            root->reset();
        }
    }
    catch (const Error& e)
    {
        // initialised keeps its value: a first preparation that fails leaves it false, and after
        // an earlier success the error list is what stops process().
        errorList.addError (root.get(), e);
        return;
    }
    catch (...)
    {
        errorList.addError (root.get(), { 8, 0, 0 });
        return;
    }

    // Release pairs with the acquire load in process(): an audio thread that sees true also sees
    // the specs and the prepared root.
    initialised.store (true, std::memory_order_release);
}

bool DspNetwork::isProcessingOnCurrentThread() const noexcept
{
    return ScopedThreadMark::isCurrentThread (processingThread);
}

bool DspNetwork::isRealtimeCaller() const noexcept
{
    return isProcessingOnCurrentThread() || vantor::MainController::KillStateHandler::isAudioThread (getMainController());
}

void DspNetwork::process (ProcessData& data)
{
    if (! initialised.load (std::memory_order_acquire) || errorList.hasErrors() || (hasParentHolder && parentHolder == nullptr))
        return;

    auto& lock = getProcessLock();
    // The audio thread doesn't wait: while another thread holds the write lock, the block is left
    // as it is. A thread that has the write lock itself goes on, as no other thread can change the
    // root meanwhile.
    vantor::SpinReadWriteLock::ScopedTryRead sl (lock);

    if (! sl.holdsLock() && ! lock.isWriteLockedByCurrentThread())
        return;

    // The root is prepared for these limits, so a larger block is skipped: after a preparation for
    // 2 channels and 512 samples, a block of 1024 samples is refused and one of 256 runs.
    if (root == nullptr || data.numChannels > preparedNumChannels || data.numSamples > preparedBlockSize)
        return;

    const ScopedThreadMark processing (processingThread);

    if (isFrozenNodeActive())
        projectNodeHolder->process (data);
    else
        root->process (data);
}

void DspNetwork::process (juce::AudioBuffer<float>& buffer, vantor::VantorEventBuffer& events)
{
    ProcessData d;
    d.channels = const_cast<float**> (buffer.getArrayOfWritePointers());
    d.numChannels = buffer.getNumChannels();
    d.numSamples = buffer.getNumSamples();
    d.events = events.begin();
    d.numEvents = events.getNumUsed();
    buffer.setNotClear();
    process (d);
}

void DspNetwork::reset()
{
    if (hasParentHolder && parentHolder == nullptr)
        return;

    auto& lock = getProcessLock();

    auto resetRoot = [this]
    {
        if (isFrozenNodeActive())
            projectNodeHolder->reset();
        else if (root != nullptr)
            root->reset();
    };

    // The message thread may wait for the block in progress; other threads just try, and skip the
    // reset when the lock is busy.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        vantor::SpinReadWriteLock::ScopedWrite sl (lock);
        resetRoot();
        return;
    }

    vantor::SpinReadWriteLock::ScopedTryWrite sl (lock);

    if (sl.canWrite())
        resetRoot();
}

void DspNetwork::resetWithReadLockHeld()
{
    // Takes no lock itself: the caller must hold it for as long as the call lasts. Unlike reset()
    // it does nothing until the network is prepared, or while it has errors.
    if (! initialised.load (std::memory_order_acquire) || errorList.hasErrors() || (hasParentHolder && parentHolder == nullptr))
        return;

    if (isFrozenNodeActive())
        projectNodeHolder->reset();
    else if (root != nullptr)
        root->reset();
}

void DspNetwork::handleEvent (vantor::VantorEvent& e)
{
    if (! initialised.load (std::memory_order_acquire) || errorList.hasErrors() || (hasParentHolder && parentHolder == nullptr))
        return;

    auto& lock = getProcessLock();
    vantor::SpinReadWriteLock::ScopedTryRead sl (lock);

    if ((sl.holdsLock() || lock.isWriteLockedByCurrentThread()) && root != nullptr)
    {
        const ScopedThreadMark processing (processingThread);

        if (isFrozenNodeActive())
            projectNodeHolder->handleEvent (e);
        else
            root->handleEvent (e);
    }
}

void DspNetwork::handleEventWithReadLockHeld (vantor::VantorEvent& e)
{
    if (! initialised.load (std::memory_order_acquire) || errorList.hasErrors() || (hasParentHolder && parentHolder == nullptr))
        return;

    if (root != nullptr)
    {
        const ScopedThreadMark processing (processingThread);

        if (isFrozenNodeActive())
            projectNodeHolder->handleEvent (e);
        else
            root->handleEvent (e);
    }
}

vantor::ScriptParameterHandler& DspNetwork::getCurrentParameterHandler() noexcept
{
    if (isFrozenNodeActive())
        return *projectNodeHolder;

    return parameterHandler;
}

bool DspNetwork::isFrozenNodeActive() const noexcept
{
    // Dereferenced without a check, by the audio path too, so the constructor has to create the
    // holder before it runs anything that asks for the mode.
    return projectNodeHolder->isEnabled();
}

void DspNetwork::setUseFrozenNode (bool shouldBeEnabled)
{
    if (shouldBeEnabled == isFrozenNodeActive())
        return;

    {
        // Blocks see the switch between two of them.
        std::optional<vantor::SpinReadWriteLock::ScopedWrite> sl;

        if (initialised)
            sl.emplace (getProcessLock());

        projectNodeHolder->setEnabled (shouldBeEnabled);
    }

    // Outside the scope above, because reset() takes the write lock itself.
    reset();
}

void DspNetwork::setVoiceKillerToUse (ostrin::Types::VoiceResetter* resetter)
{
    if (polyphonic)
        getRootVoiceHandler()->voiceResetter = resetter;
}

VoiceHandler* DspNetwork::getRootVoiceHandler()
{
    auto* n = this;

    while (auto* p = n->getParentNetwork())
        n = p;

    return &n->voiceHandler;
}

void DspNetwork::setMessageWindow (MessageWindow window)
{
    const std::lock_guard<std::mutex> sl (messageWindowLock);
    messageWindow = std::move (window);
}

void DspNetwork::showCreationError (const juce::String& text)
{
    // Any thread: a preset's script builds its network on the script thread,
    // a host restores its state on the message thread or another one.
    MessageWindow w;

    {
        // Copied under the lock and called outside it: the window may block for long or call
        // setMessageWindow(), which would wait for the same non-recursive mutex.
        const std::lock_guard<std::mutex> sl (messageWindowLock);
        w = messageWindow;
    }

    if (w)
        w ("Error", text, 3);
    else if (auto* mc = getMainController())
        mc->writeToConsole (text, 1);
}

//==============================================================================
NodeBase* DspNetwork::createFromValueTree (bool createPolyIfAvailable, juce::ValueTree nodeTree, bool forceCreation)
{
    if (! nodeTree.isValid())
        return nullptr;

    const auto poly = createPolyIfAvailable && polyphonic;
    const auto id = nodeTree[ids::ID].toString();

    if (! forceCreation)
        if (auto* existing = dynamic_cast<NodeBase*> (get (id).getObject()))
            return existing;

    // Children are made before their parent: when the container's factory runs, it can find them
    // through getNodeForValueTree(). A child that can't be made is reported and left out, and the
    // parent is built without it.
    for (auto child : nodeTree.getChildWithName (ids::Nodes))
    {
        auto* childNode = createFromValueTree (poly, child, forceCreation);

        if (childNode == nullptr)
        {
            showCreationError (creationErrorText (id, child[ids::FactoryPath].toString()));
            continue;
        }

        if (auto* redirect = currentNodeHolder.get())
            redirect->getNodeList().addIfNotAlreadyThere (childNode);
    }

    NodeBase::Ptr newNode;

    for (auto& f : factoryReferences)
    {
        if (auto* factory = f.get())
        {
            factory->setNetworkToUse (this);
            newNode = factory->createNode (nodeTree, poly);

            if (newNode != nullptr)
                break;
        }
    }

    if (newNode == nullptr)
        return nullptr;

    // A node added to a network that has already been prepared is prepared here, since the next
    // prepareToPlay() may not come soon. An Error it throws is kept in the list rather than passed
    // to the caller.
    if (preparedSampleRate > 0.0)
    {
        errorList.removeError (newNode.get(), 27);

        try
        {
            newNode->prepare (currentSpecs);
        }
        catch (const Error& e)
        {
            errorList.addError (newNode.get(), e);
        }
    }

    if (auto* redirect = currentNodeHolder.get())
    {
        redirect->getNodeList().addIfNotAlreadyThere (newNode.get());
    }
    else
    {
        // The unique ID is settled before the node joins the list; once listed, the node would
        // find itself under its ID and be renamed. Nodes sent to another holder keep the ID they
        // have.
        juce::StringArray unused;
        newNode->setNodeProperty (ids::ID, getNonExistentId (newNode->getId(), unused));

        // A node the factory has just made is in no list yet.
        nodes.add (newNode.get());
        noteNodeAppended (newNode.get());
    }

    return newNode.get();
}

juce::String DspNetwork::getNonExistentId (juce::String id, juce::StringArray& usedIds)
{
    if (root == nullptr)
    {
        usedIds.add (id);
        return id;
    }

    if (get (id).isVoid())
        return id;

    juce::String stem;
    auto number = getTrailingNumber (id, stem);

    // "osc0" also gives number 0, so the whole ID becomes the stem and the search starts at
    // "osc01".
    if (number == 0)
        stem = id;

    // Numbers known to be taken are skipped (only while the own list is
    // searched and no other ids are reserved: then every step of the
    // search is a taken id of the list).
    const bool hinted = getCurrentHolder() == this && usedIds.isEmpty();
    bool fromTaken = false;

    if (hinted)
    {
        // The numbers belong to the index: one that no longer knows the
        // list is made again first.
        if (idIndex.indexedSize != nodes.size())
            rebuildIdIndex();

        const auto it = idIndex.takenNumbers.find (stem);
        const auto taken = it != idIndex.takenNumbers.end() ? it->second : 0;

        // With "gain" and "gain1" to "gain5" listed, the first request for "gain" tries 1 to 6,
        // returns "gain6" and stores 5; the next one starts behind 5.
        if (number <= taken)
        {
            number = taken;
            fromTaken = true;
        }
    }

    juce::String candidate;

    do
    {
        candidate = stem + juce::String (++number);
    } while (! get (candidate).isVoid() || usedIds.contains (candidate));

    // Stored only after a search that began at the known number. With 5 known, a search from
    // "gain9" says nothing about 6 to 8, which may be free.
    if (hinted && fromTaken && idIndex.indexedSize >= 0)
        idIndex.takenNumbers[stem] = number - 1;

    usedIds.add (candidate);
    return candidate;
}

juce::String DspNetwork::creationErrorText (const juce::String& parentId, const juce::String& path)
{
    return "Error at node `" + parentId + "`:  \n> Can't create node with factory path `" + path + "`";
}

juce::var DspNetwork::create (const juce::String& path, juce::String id)
{
    return createNode (path, std::move (id), getId());
}

juce::var DspNetwork::createNode (const juce::String& path, juce::String id, const juce::String& parentId)
{
    // A known ID returns its node whatever the path. An empty ID finds nothing and gets one made
    // from the path below, such as "gain" from "core.gain".
    if (auto existing = get (id); ! existing.isVoid())
        return existing;

    juce::ValueTree nodeTree (ids::Node);

    if (id.isEmpty())
    {
        const auto stem = path.containsChar ('.') ? path.fromFirstOccurrenceOf (".", false, false) : path;
        juce::StringArray unused;
        id = getNonExistentId (stem, unused);
    }

    nodeTree.setProperty (ids::ID, id, nullptr);
    nodeTree.setProperty (ids::FactoryPath, path, nullptr);

    if (auto* n = createFromValueTree (polyphonic, nodeTree, false))
        return juce::var (n);

    showCreationError (creationErrorText (parentId, path));
    return {};
}

juce::var DspNetwork::createAndAdd (const juce::String& path, juce::String id, const juce::var& parent)
{
    if (id.isEmpty())
    {
        juce::StringArray unused;
        id = getNonExistentId (path.containsChar ('.') ? path.fromFirstOccurrenceOf (".", false, false) : path, unused);
    }

    // The error names the container the node was meant for.
    auto parentId = getId();

    if (auto* p = dynamic_cast<NodeBase*> (parent.getObject()))
        parentId = p->getId();
    else if (parent.isString() && parent.toString().isNotEmpty())
        parentId = parent.toString();

    auto result = createNode (path, id, parentId);

    // Without a parent the node stays in the list outside the tree, where getListOfUnusedNodeIds()
    // reports it. For an ID already in use the result is the existing node, and that one is moved
    // to the parent.
    if (auto* n = dynamic_cast<NodeBase*> (result.getObject()); n != nullptr && ! parent.isVoid() && ! parent.isUndefined())
        n->setParent (parent, -1);

    return result;
}

juce::var DspNetwork::createFromJSON (const juce::var& description, const juce::var& parent)
{
    if (description.getDynamicObject() == nullptr)
        return false;

    auto result = createAndAdd (description.getProperty (ids::FactoryPath, {}).toString(),
                                description.getProperty (ids::ID, {}).toString(), parent);

    if (dynamic_cast<NodeBase*> (result.getObject()) == nullptr)
        return {};

    // Works down the description with the new node as the parent. The first child that fails ends
    // the call with a void result; nodes made up to then stay.
    if (auto* children = description.getProperty (ids::Nodes, {}).getArray())
        for (const auto& c : *children)
            if (dynamic_cast<NodeBase*> (createFromJSON (c, result).getObject()) == nullptr)
                return {};

    return result;
}

juce::var DspNetwork::get (const juce::var& idOrNode)
{
    if (auto* n = dynamic_cast<NodeBase*> (idOrNode.getObject()))
        return juce::var (n);

    const auto text = idOrNode.isObject() ? juce::String() : idOrNode.toString();

    if (text.isEmpty())
        return {};

    // The network's own ID stands for the root, whatever ID the root has at the time.
    if (text == getId())
        return root != nullptr ? juce::var (root.get()) : juce::var();

    if (getCurrentHolder() == this)
    {
        auto* n = findListedNode (text);
        return n != nullptr ? juce::var (n) : juce::var();
    }

    for (auto* n : getCurrentHolder()->getNodeList())
        if (n->getId() == text)
            return juce::var (n);

    return {};
}

NodeBase* DspNetwork::findListedNode (const juce::String& id)
{
    // The list size reveals additions and removals; changes that keep the size must invalidate the
    // index themselves, as the sort in rebuildNodeOrder() does.
    if (idIndex.indexedSize != nodes.size())
        rebuildIdIndex();

    for (int attempt = 0; attempt < 2; ++attempt)
    {
        const auto it = idIndex.firstOf.find (id);

        if (it == idIndex.firstOf.end())
            return nullptr;

        // A node renamed without telling (none should be) makes the index
        // again.
        if (auto* n = it->second.get(); n != nullptr && n->getId() == id)
            return n;

        rebuildIdIndex();
    }

    return nullptr;
}

void DspNetwork::rebuildIdIndex()
{
    idIndex.firstOf.clear();
    idIndex.members.clear();
    // Forgotten with the rest: a removed or renamed node may have freed one of these numbers.
    idIndex.takenNumbers.clear();

    for (auto* n : nodes)
    {
        idIndex.members.insert (n);
        idIndex.firstOf.emplace (n->getId(), NodeBase::WeakPtr (n));
    }

    idIndex.indexedSize = nodes.size();
}

void DspNetwork::noteNodeAppended (NodeBase* node)
{
    // The index knew the list up to this node: the node joins it (an id
    // listed before keeps its first node).
    if (idIndex.indexedSize != nodes.size() - 1 || nodes.getLast().get() != node)
    {
        invalidateIdIndex();
        return;
    }

    // With 7 nodes indexed and this one the eighth, it is added in place, which saves a full
    // rebuild per node while a large tree is built. takenNumbers stays valid, since a new node
    // frees no number.
    idIndex.members.insert (node);
    idIndex.firstOf.emplace (node->getId(), NodeBase::WeakPtr (node));
    idIndex.indexedSize = nodes.size();
}

void DspNetwork::nodeIdChanged (const NodeBase* node)
{
    if (idIndex.indexedSize >= 0 && idIndex.members.count (node) > 0)
        invalidateIdIndex();
}

NodeBase* DspNetwork::getNodeForId (const juce::String& id)
{
    return dynamic_cast<NodeBase*> (get (id).getObject());
}

NodeBase* DspNetwork::getNodeForValueTree (const juce::ValueTree& tree, bool createIfMissing)
{
    if (! tree.isValid())
        return nullptr;

    // One node per tree. The search starts where the last one ended: a
    // container built from a stored tree asks for its children in order,
    // and they were made in that order just before it.
    const auto& list = getCurrentHolder()->getNodeList();
    const auto size = list.size();
    const auto start = juce::isPositiveAndBelow (treeLookupHint, size) ? treeLookupHint : 0;

    for (int k = 0; k < size; ++k)
    {
        // Wraps around once: with 5 nodes and a hint of 3 the order is 3, 4, 0, 1, 2. A hint
        // beyond the list, left by a longer one, starts at 0.
        const auto i = (start + k) % size;

        if (list.getUnchecked (i)->hasValueTree (tree))
        {
            treeLookupHint = i;
            return list.getUnchecked (i).get();
        }
    }

    // Even with createIfMissing a node is made only while a redirect is active; in the network's
    // own list a missing one gives null.
    if (createIfMissing && currentNodeHolder.get() != nullptr)
        return createFromValueTree (polyphonic, tree, true);

    return nullptr;
}

//==============================================================================
juce::ValueTree DspNetwork::prepareTreeForPaste (const juce::ValueTree& nodeTree, juce::StringPairArray& changes,
                                                 bool updateConnections)
{
    auto copy = nodeTree.createCopy();

    vantor::valuetree::forEach (copy, vantor::valuetree::IterationKind::ParentFirst, [] (juce::ValueTree& t)
    {
        if (t.hasProperty (ids::Automated) && (bool) t[ids::Automated])
            t.removeProperty (ids::Automated, nullptr);

        return false;
    });

    juce::StringArray usedIds;

    // The IDs in the network and those handed out for earlier pastes in changes are both reserved.
    // Once filled, usedIds also turns off the number hint in getNonExistentId().
    for (auto* n : nodes)
        usedIds.add (n->getId());

    usedIds.addArray (changes.getAllValues());

    vantor::valuetree::forEach (copy, vantor::valuetree::IterationKind::ParentFirst, [&] (juce::ValueTree& t)
    {
        if (t.getType() != ids::Node)
            return false;

        const auto oldId = t[ids::ID].toString();

        if (getNodeForId (oldId) != nullptr)
        {
            // A copy of "gain1" gets "gain2" if that is free, and the pair goes into changes for
            // the connections below and for the caller.
            const auto newId = getNonExistentId (oldId, usedIds);
            changes.set (oldId, newId);
            t.setProperty (ids::ID, newId, nullptr);
        }

        return false;
    });

    // A second pass, because a connection can come before the node it names, whose new ID isn't
    // known until the walk gets there.
    if (updateConnections)
        for (int i = 0; i < changes.size(); ++i)
            updateIdsInValueTree (copy, changes.getAllKeys()[i], changes.getAllValues()[i]);

    return copy;
}

void DspNetwork::updateIdsInValueTree (juce::ValueTree tree, const juce::String& oldId, const juce::String& newId)
{
    auto* um = getUndoManager();

    vantor::valuetree::forEach (tree, vantor::valuetree::IterationKind::ParentFirst, [&] (juce::ValueTree& t)
    {
        const auto type = t.getType();

        if (type == ids::Property && t[ids::ID].toString() == "Connection")
        {
            // A send lists its receives; other nodes name one target.
            const auto text = t[ids::Value].toString();
            const auto isSend = t.getParent().getParent()[ids::FactoryPath].toString() == "routing.send";
            const auto renamed = isSend ? cable::dynamic::renameInConnectionText (text, oldId, newId)
                                        : (text == oldId ? newId : text);

            if (renamed != text)
                t.setProperty (ids::Value, renamed, um);
        }

        // These kinds name a node by NodeId; comparing the whole text keeps "gain1" from matching
        // "gain10".
        if ((type == ids::Connection || type == ids::ModulationTarget || type == ids::SwitchTarget)
            && t[ids::NodeId].toString() == oldId)
            t.setProperty (ids::NodeId, newId, um);

        return false;
    });
}

//==============================================================================
bool DspNetwork::isInSignalPath (const NodeBase* node) const
{
    if (root == nullptr || node == nullptr)
        return false;

    if (node == root.get())
        return true;

    return node->getValueTree().isAChildOf (root->getValueTree());
}

bool DspNetwork::deleteIfUnused (const juce::String& id)
{
    for (int i = 0; i < nodes.size(); ++i)
    {
        if (nodes[i]->getId() == id && ! isInSignalPath (nodes[i].get()))
        {
            // Done before the removal, which may destroy the node, because the index holds its
            // plain pointer.
            invalidateIdIndex();
            nodes.remove (i);
            return true;
        }
    }

    return false;
}

juce::StringArray DspNetwork::getListOfUsedNodeIds() const
{
    juce::StringArray list;

    for (auto* n : nodes)
        if (isInSignalPath (n))
            list.add (n->getId());

    return list;
}

juce::Array<NodeBase::WeakPtr> DspNetwork::getListOfUnconnectedNodes() const
{
    juce::Array<NodeBase::WeakPtr> list;

    // A node inside an unused container has a parent and isn't listed here, and it isn't in
    // getListOfUsedNodeIds() either.
    for (auto* n : nodes)
        if (! n->getValueTree().getParent().isValid())
            list.add (n);

    return list;
}

juce::StringArray DspNetwork::getListOfUnusedNodeIds() const
{
    juce::StringArray list;

    for (auto& n : getListOfUnconnectedNodes())
        if (auto* node = n.get())
            list.add (node->getId());

    return list;
}

juce::Array<NodeBase::WeakPtr> DspNetwork::getListOfNodesWithPath (const QualifiedId& path, bool includeUnused) const
{
    juce::Array<NodeBase::WeakPtr> list;

    for (auto* n : nodes)
        if (n->getPath() == path && (includeUnused || isInSignalPath (n)))
            list.add (n);

    return list;
}

juce::StringArray DspNetwork::getListOfAllAvailableModuleIds()
{
    juce::StringArray list;

    for (auto& f : factoryReferences)
    {
        if (auto* factory = f.get())
        {
            factory->setNetworkToUse (this);
            list.addArray (factory->getModuleList());
        }
    }

    return list;
}

juce::StringArray DspNetwork::getFactoryIds() const
{
    juce::StringArray list;

    for (auto& f : factoryReferences)
        if (auto* factory = f.get(); factory != nullptr && factory->monoNodes.size() > 0)
            list.add (factory->getId().toString());

    return list;
}

juce::StringArray DspNetwork::getLibraryIds() const
{
    juce::StringArray list;

    for (auto& f : factoryReferences)
        if (auto* factory = f.get())
            list.add (factory->getId().toString());

    return list;
}

juce::Array<juce::WeakReference<Parameter>> DspNetwork::getListOfProbedParameters() const
{
    juce::Array<juce::WeakReference<Parameter>> list;

    for (auto* n : nodes)
        for (auto* p : *n)
            if (p->probed)
                list.add (p);

    return list;
}

void DspNetwork::checkMidiChains (NodeBase* node)
{
    bool eventsAllowed = polyphonic;

    for (auto* p = node != nullptr ? node->getParentNode() : nullptr; p != nullptr; p = p->getParentNode())
    {
        const auto path = p->getValueTree()[ids::FactoryPath].toString();

        // Throws at once at any level above the node, so a no_midi container wins over a midichain
        // inside or outside it. That is why the loop runs on to the top after a midichain was
        // found.
        if (path.contains ("no_midi"))
            Error::throwError (1);

        if (path.contains ("midichain"))
            eventsAllowed = true;
    }

    if (! eventsAllowed)
        Error::throwError (1);
}

bool DspNetwork::keepsNodeOrderAfterAppend (const juce::ValueTree& child)
{
    // True means the sorted list is still right and rebuildNodeOrder() can be skipped, which
    // matters when nodes are appended one by one.
    if (root == nullptr || nodes.isEmpty())
        return false;

    // The node made last, holding no nodes of its own.
    auto* added = nodes.getLast().get();

    // A container is made after its children, so one that brings nodes along isn't in tree order
    // and needs the sort.
    if (added == nullptr || added->getValueTree() != child || child.getChildWithName (ids::Nodes).getNumChildren() > 0)
        return false;

    // The last child of every list up to the root: the last node in tree
    // order, where the sorted list has it already.
    const auto rootTree = root->getValueTree();
    auto t = child;

    // Climbs two levels per step, from a node to its list and on to the container. A tree that
    // isn't under the root runs out of parents and gives false.
    while (t != rootTree)
    {
        const auto list = t.getParent();

        if (! list.isValid() || list.getChild (list.getNumChildren() - 1) != t)
            return false;

        t = list.getParent();

        if (! t.isValid())
            return false;
    }

    static const QualifiedId voiceEnders[] = { QualifiedId ("envelope::voice_manager"), QualifiedId ("envelope::silent_killer") };

    // Only set to true: an added node can't take a voice ender away. A removal goes through
    // rebuildNodeOrder(), which works the flag out afresh.
    for (const auto& type : voiceEnders)
        if (added->getPath() == type)
            endsVoices.store (true, std::memory_order_relaxed);

    return true;
}

void DspNetwork::rebuildNodeOrder()
{
    NodeBase::List reference;

    if (root != nullptr)
    {
        reference.add (root.get());

        if (auto* c = dynamic_cast<NodeContainer*> (root.get()))
            reference.addArray (c->getChildNodesRecursive());
    }

    // Each node's position in tree order, looked up in constant time; nodes
    // outside the tree (-1) go first, in the order they had.
    std::unordered_map<const NodeBase*, int> positions;
    positions.reserve ((size_t) reference.size());

    for (int i = 0; i < reference.size(); ++i)
        positions.emplace (reference.getUnchecked (i).get(), i);

    const auto positionOf = [&positions] (const NodeBase* n)
    {
        const auto found = positions.find (n);
        return found != positions.end() ? found->second : -1;
    };

    struct NodeListOrderComparator
    {
        const decltype (positionOf)& position;

        int compareElements (NodeBase* a, NodeBase* b) const
        {
            const auto ia = position (a), ib = position (b);
            return ia < ib ? -1 : (ib < ia ? 1 : 0);
        }
    };

    NodeListOrderComparator comparator { positionOf };
    // The sort is stable. With the tree root, A, B and the list B, X, root, A, where X is outside
    // the tree, the result is X, root, A, B.
    nodes.sort (comparator, true);
    // The size is unchanged, so the index would not notice the new order, which decides between
    // nodes of the same ID.
    invalidateIdIndex();

    // The node types that end the rendered voice through the voice
    // handler's resetter.
    static const QualifiedId voiceEnders[] = { QualifiedId ("envelope::voice_manager"), QualifiedId ("envelope::silent_killer") };
    bool ends = false;

    for (auto* n : reference)
        for (const auto& type : voiceEnders)
            ends = ends || n->getPath() == type;

    endsVoices.store (ends, std::memory_order_relaxed);
}

//==============================================================================
void DspNetwork::assign (int, juce::var)
{
    if (composesMisuseTexts())
        dropMisuseText ("Can't assign to this expression");
}

juce::var DspNetwork::getValueAt (int index) const
{
    if (juce::isPositiveAndBelow (index, nodes.size()))
        return juce::var (nodes.getUnchecked (index).get());

    return juce::var (static_cast<juce::ReferenceCountedObject*> (nullptr));
}

int DspNetwork::getIndexFor (const juce::var& subscript) const
{
    if (subscript.isString())
    {
        // IDs go first, so a node named like a number is found by name. Other subscripts are read
        // as an index, with the fallback -1 lying outside the range of getValueAt().
        const auto text = subscript.toString();

        for (int i = 0; i < nodes.size(); ++i)
            if (nodes.getUnchecked (i)->getId() == text)
                return i;
    }

    return vantor::ValueTreeReader::toInt (subscript, -1);
}

//==============================================================================
DspNetwork::ScopedNodeHolderRedirect::ScopedNodeHolderRedirect (DspNetwork* n, NodeBase::Holder* holder)
    : network (n)
{
    if (n == nullptr)
        return;

    // Kept so that redirects nest: the destructor puts the outer one back, so they must end in
    // reverse order.
    previous = n->currentNodeHolder;
    // The network itself is stored as null, since createFromValueTree() and getNodeForValueTree()
    // take a non-null holder as a redirect.
    n->currentNodeHolder = holder == static_cast<NodeBase::Holder*> (n) ? nullptr : holder;
}

DspNetwork::ScopedNodeHolderRedirect::~ScopedNodeHolderRedirect()
{
    if (auto* n = network.get())
        n->currentNodeHolder = previous;
}

} // namespace nodalis
