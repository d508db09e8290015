#pragma once

// HardcodedSwappableEffect: the shared part of the modules that run one
// compiled node network chosen by name (HardcodedMasterFX,
// HardcodedPolyphonicFX, HardcodedTimeVariantModulator). It is not a module
// itself: each of them derives from a module base and from this class.
//
// The networks come from a factory (nodalis::dll::FactoryBase) that lists
// them by identifier and fills an opaque node with one of them. The product
// compiles none in: the factory stays null, which lists no networks, so every
// name is unknown and a module never holds a network. Tests hand a module a
// factory of their own (setFactory); the product never does.
//
// Choosing (setEffect): the current name again changes nothing (true). An
// unknown name drops the network, the name becomes "" and the effect-change
// broadcaster sends ("", true, false); false. A listed name fills a new node
// outside the module lock: it connects to the run-time targets, the data
// objects it asks for are created where missing and bound to it (each one's
// content events bind it again), it is prepared with the module's rate and
// block size, its parameters get their defaults; only the exchange of the
// node and the parameter values happens under the write side of the module
// lock, and the old node is emptied and deleted after it. The module's
// parameters become the network's (attribute i is network parameter i,
// named after it); the broadcaster sends (name, data counts changed,
// has parameters). A factory that cannot fill the node leaves the module
// without a network, as an unknown name does.
//
// Data objects (tables, slider packs, audio files, filter data, display
// buffers) outlive network changes. Asking for an index beyond a kind's list
// appends exactly one new object and returns the last one (at most
// MaxNumDataObjects per kind; beyond that there is none). Filter data is
// never counted (getNumDataObjects answers 0 for it).
//
// Value tree (writeHardcodedData, restoreHardcodedData, called by the
// modules after their own parts): "Network" = the name, one property per
// network parameter (named after it, the slot value), and the children
// "Tables", "SliderPacks", "AudioFiles" with one "Table" / "SliderPack" /
// "AudioFile" child per object the network uses ("EmbeddedData"; an audio
// file also "MinValue" and "MaxValue", its range). A restore whose named
// network is not listed (in this product: every name but "") keeps the whole
// restored tree and exports exactly that tree again, so an instrument made
// with a network survives a product without it, until a network is loaded
// (by setEffect or a restore naming a listed one): from then on the module
// writes its state. Restored values go through
// the checked reader: parameter values finite and within the parameter's
// range (its default otherwise), ranges clamped, counts bounded. The
// module's own properties always win: a network parameter named like one
// of them (or "Network") is neither stored nor restored (it takes its
// default).
//
// Tempo: the module's tempo syncer is its one tempo listener of the main
// controller, registered from construction on (so it holds the current
// tempo, 120 without a controller); the network's nodes find it in the
// voice handler they are prepared with (VoiceHandler::tempoSyncer) and
// learn the current tempo when they register there.
//
// Threads: setEffect, swap, the restore, prepare, the data getters and
// setFactory on the thread that builds, loads or scripts the module (never
// the audio thread). Rendering, events, tail queries and the attribute
// setter on the audio thread (any thread for the setter): they take the
// read side of the module lock without waiting and do nothing while a swap
// holds the write side. No allocation on the audio path.

#include "core/tree/HotswappableProcessor.h"
#include "core/tree/ProcessorWithExternalData.h"
#include "frontend/controller/RuntimeTargets.h"
#include "nodes/core/DllBoundaryTempoSyncer.h"
#include "nodes/core/DllFactory.h"
#include "nodes/core/OpaqueNode.h"
#include "nodes/core/PerVoiceData.h"
#include "nodes/core/ProcessData.h"
#include "nodes/routing/GlobalRoutingManager.h"
#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"
#include "ui/infrastructure/messaging/LambdaBroadcaster.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace vantor
{

class MainController;
class Processor;
class VantorEvent;
class VantorEventBuffer;

class HardcodedSwappableEffect : public HotswappableProcessor,
                                 public ProcessorWithExternalData,
                                 public RuntimeTargetHolder
{
public:
    static constexpr int maxNumChannels = 16;

    HardcodedSwappableEffect (MainController* mc, bool isPolyphonic);
    ~HardcodedSwappableEffect() override;

    //==========================================================================
    // HotswappableProcessor.
    bool setEffect (const juce::String& name, bool synchronously) override;

    // Only with another network host of the same polyphony: exchanges the
    // kept trees with their write-from-state flags (a kept tree as its
    // network part: what the giving module's own tree lacks, which joins
    // the receiving module's own tree on export), names, parameter
    // identifiers, data objects, data bindings, parameter values and the
    // nodes, then prepares both modules again; the node exchange and the
    // preparation under the main controller's AudioLock (no block renders
    // meanwhile) and both write locks (this one first).
    bool swap (HotswappableProcessor* other) override;

    // The factory's identifiers in its order; none without a factory.
    juce::StringArray getModuleList() const override;

    Processor* getCurrentEffect() override;
    juce::String getCurrentEffectId() const override { return currentName; }

    // One object per network parameter: "text", "min", "max", "stepSize",
    // "middlePosition" (the value at the middle of the normalised range) and
    // "defaultValue"; an empty array without a network.
    juce::var getParameterProperties() const override;

    //==========================================================================
    // ProcessorWithExternalData.
    int getNumDataObjects (DataType t) const override;
    Table* getTable (int index) override;
    SliderPackData* getSliderPack (int index) override;
    MultiChannelAudioBuffer* getAudioFile (int index) override;
    FilterDataObject* getFilterData (int index) override;
    SimpleRingBuffer* getDisplayBuffer (int index) override;

    //==========================================================================
    // RuntimeTargetHolder: the node connects to (or lets go of) the main
    // controller's run-time targets; nothing without a network.
    void connectRuntimeTargets() override;
    void disconnectRuntimeTargets() override;

    //==========================================================================
    // The routed channel list from the module's routing matrix (the
    // destination of each source channel, in order, when it has one below
    // the destination count); true when a network is loaded and processes
    // that many channels.
    virtual bool checkHardcodedChannels();

    // Runs the network on the block (the caller holds the read side).
    virtual void processNetwork (nodalis::ProcessData& d);

    // Finds the event-data store of the controller's global routing
    // manager; prepares and resets the node with the module's rate, block
    // size and channel count when both are above 0. Always succeeds.
    virtual juce::Result prepareOpaqueNode (nodalis::OpaqueNode* n);

    //==========================================================================
    // The factory of compiled networks; the product never sets one.
    void setFactory (std::unique_ptr<nodalis::dll::FactoryBase> newFactory);
    nodalis::dll::FactoryBase* getFactory() const noexcept { return factory.get(); }

    bool hasNetwork() const;
    bool doesChannelCountMatch() const noexcept { return channelCountMatches; }
    int getNumRoutedChannels() const noexcept { return numChannels; }
    int getRoutedChannel (int i) const noexcept { return juce::isPositiveAndBelow (i, numChannels) ? channelIndexes[i] : -1; }
    int getNumParameterSlots() const noexcept { return parameterValues.size(); }
    bool isWritingFromState() const noexcept { return writeFromState; }

    // The lock whose write side a network change holds (tests hold it to
    // see the audio thread pass without waiting).
    SpinReadWriteLock& getModuleLock() const noexcept { return moduleLock; }

    nodalis::VoiceHandler& getPolyHandler() noexcept { return polyHandler; }
    ostrin::Types::DllBoundaryTempoSyncer& getTempoSyncer() noexcept { return tempoSyncer; }

    // The global routing manager's event-data store, found at the last
    // preparation (null before).
    nodalis::routing::GlobalRoutingManager::EventData* getEventData() const noexcept { return eventData; }

    // (network name, complex data changed, has parameters), asynchronous.
    LambdaBroadcaster<juce::String, bool, bool> effectUpdater;

    // The error text of the last network preparation ("" for success).
    LambdaBroadcaster<juce::String> prepareResultBroadcaster;

protected:
    // The module's list of parameter identifiers (attribute index order).
    virtual juce::Array<juce::Identifier>& getParameterIdentifierList() = 0;

    void restoreHardcodedData (const juce::ValueTree& v);
    juce::ValueTree writeHardcodedData (juce::ValueTree v) const;

    // The module's own tree (its base's export) without the network part:
    // the module's exportAsValueTree is writeHardcodedData of it.
    virtual juce::ValueTree exportModuleTree() const = 0;

    // Slot index (when it has one), then the network parameter at that list
    // position. The module's setInternalAttribute.
    void setHardcodedAttribute (int index, float newValue);

    // Slot index, 0 beyond the slots. The module's getAttribute.
    float getHardcodedAttribute (int index) const;

    static juce::Path getHardcodedSymbol();

    // The preparation of prepareOpaqueNode with the given rate and block
    // size (the modulator passes its control rate).
    juce::Result prepareNode (nodalis::OpaqueNode* n, double sampleRate, int blockSize);

    // Hands a copy of the event to the network (the audio thread's read of
    // the module lock; nothing without a network or while a swap holds it).
    void handleHardcodedEvent (const VantorEvent& e);

    // The routed channel list again, under the write side of the module
    // lock (the modules' routing-matrix change).
    void updateRoutedChannels();

    // The network's tail flag; false without a network.
    bool hasHardcodedTail() const;

    // The network's suspend-on-silence flag; true without a network.
    bool isHardcodedSuspendedOnSilence() const;

    // Runs the network over the routed channels of buffer [start, start +
    // count) with the events of the buffer (when given); false (buffer
    // untouched) without a network or when the routing does not match. The
    // buffer channel of each network channel comes from bufferChannels (its
    // maxNumChannels entries; the routed list when null). The caller holds
    // the read side of the module lock.
    bool processHardcoded (juce::AudioSampleBuffer& buffer, VantorEventBuffer* events, int startSample, int numSamples,
                           const int* bufferChannels = nullptr);

    // The owning module (this object viewed as its module).
    Processor& asProcessor() const;

    // The read side of the module lock for the audio thread: never waits;
    // holds nothing while a swap holds the write side.
    struct ScopedAudioRead
    {
        explicit ScopedAudioRead (const HardcodedSwappableEffect& e) noexcept
            : sl (e.moduleLock), ok (sl.holdsLock() || e.moduleLock.isWriteLockedByCurrentThread()) {}

        bool holdsLock() const noexcept { return ok; }

    private:
        SpinReadWriteLock::ScopedTryRead sl;
        bool ok;
    };

    mutable SpinReadWriteLock moduleLock;
    std::unique_ptr<nodalis::OpaqueNode> opaqueNode;
    bool channelCountMatches = false;
    int channelIndexes[maxNumChannels] = {};
    int numChannels = 0;
    nodalis::VoiceHandler polyHandler;

private:
    class DataWithListener;

    template <class T>
    T* getOrAppend (juce::ReferenceCountedArray<T>& list, DataType t, int index);

    bool takeLinkedObject (DataType t, ostrin::ExternalDataHolder& other, int otherIndex, int& myIndex,
                           ComplexDataUIBase::Ptr& replaced) override;

    // Empties and deletes a node that left the module (after the lock).
    void releaseNode (std::unique_ptr<nodalis::OpaqueNode> n);

    // Before a swap: a whole kept tree shrinks to its network part.
    void keepOnlyNetworkPart();

    MainController* const mainController;
    ostrin::Types::DllBoundaryTempoSyncer tempoSyncer;
    nodalis::routing::GlobalRoutingManager::Ptr routingManager;
    nodalis::routing::GlobalRoutingManager::EventData* eventData = nullptr;

    juce::OwnedArray<DataWithListener> dataListeners;
    ObjectLists lists;

    juce::ValueTree storedTree;
    bool writeFromState = true;
    bool storedTreeIsNetworkPart = false; // the kept tree came with a swap
    juce::String currentName { "No network" };
    juce::Array<float> parameterValues;

    std::unique_ptr<nodalis::dll::FactoryBase> factory;

    JUCE_DECLARE_NON_COPYABLE (HardcodedSwappableEffect)
};

} // namespace vantor
