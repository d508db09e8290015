#pragma once

// JavascriptMasterEffect ("ScriptFX"): a master effect whose processing is
// the node network its script builds (Engine.createDspNetwork) or, without
// an active network, the script's processBlock callback on the block's
// channels. It holds the module's networks (DspNetwork::Holder, through
// JavascriptProcessor) and may build them for its script.
//
// Callbacks (indexes as getCallbackDocument): 0 onInit, 1 prepareToPlay
// ("sampleRate blockSize"), 2 processBlock ("channels"), 3 onControl
// ("number value"). Script objects: Engine, Console, Settings, FileSystem,
// Threads and the native "Content" and "Buffer".
//
// Channels: every source channel of the routing matrix that is connected to
// a destination gets one of 16 pooled script buffers; `channels` is the
// array of them, each referring to the block's samples during the callback
// (nothing is copied). When the callback ends they refer to nothing (length
// 0) again, as does every view of them the script made with Buffer.referTo
// (BlockBufferFactory): a buffer kept in a variable never reaches a block
// that is over. With exactly two connected channels the master
// effect's own rendering runs (soft-bypass ramps, silence suspension);
// with any other count the effect renders those channels itself, without
// ramps. Every network of the module follows the connected channel count
// (a new count prepares it again).
//
// prepareToPlay prepares the active network and runs the prepareToPlay
// callback; the compilation prepares again when it is done, so a new
// script gets the callback at once. An error of prepareToPlay or
// processBlock stays until the next compilation: meanwhile neither runs and
// blocks pass unchanged; its located text reaches the console
// (ScriptErrorReporter: handed over without a lock or a heap call). A node
// error that silences the active network after a preparation goes to the
// console, once (DspNetwork::Holder::reportNetworkErrors, as in the other
// network hosts). Un-bypassing, and the end of a soft-bypass
// fade-out, reset the active network. Without a network it has no tail and
// never suspends on silence. Parameters: the active (or fallback)
// network's root parameters while it forwards its controls to parameters
// (DspNetwork::Holder::getCurrentParameterHandler), else the interface's
// components.
//
// Value tree: the master effect's (with the routing matrix), the content
// values, then the script state (the networks before the script).
//
// Threads: rendering on the audio thread under the audio lock: nothing
// allocates or waits there (the channel lists are fixed arrays swapped
// under a spin lock that the audio thread only tries, the active network
// read under a try of the network lock; a block that finds either busy
// passes unchanged), apart from what the script itself does. Parameters
// are read and written from any thread under a try of the network lock: a
// read that finds it busy answers 0 (no parameter), a write is dropped. Routing
// changes, prepare and the compilation on the threads that change the
// module tree or compile (never the audio thread).

#include "modules/effects/ChildlessMasterEffect.h"
#include "scripting/processors/BlockBufferFactory.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "scripting/processors/ScriptErrorReporter.h"
#include "ui/infrastructure/lockfree/LockfreeAsyncUpdater.h"
#include "ui/infrastructure/lockfree/SpinLock.h"

#include <atomic>

namespace vantor
{

class JavascriptMasterEffect : public ChildlessMasterEffect,
                               public ProcessorWithScriptingContent,
                               public JavascriptProcessor
{
public:
    enum Callback
    {
        onInit = 0,
        prepareToPlayCallback,
        processBlockCallback,
        onControl,
        numCallbacks
    };

    static constexpr int numPooledChannels = 16;

    JavascriptMasterEffect (MainController* mc, const juce::String& id);
    ~JavascriptMasterEffect() override;

    static juce::Identifier getClassType() { return "ScriptFX"; }
    juce::Identifier getType() const override { return getClassType(); }
    juce::Path getSymbol() const override;

    //==========================================================================
    // Parameters (see the header comment).
    float getAttribute (int index) const override;
    void setInternalAttribute (int index, float newValue) override;
    juce::Identifier getIdentifierForParameterIndex (int index) const override;
    int getParameterIndexForIdentifier (const juce::Identifier& id) const override;
    int getNumParameters() const override;

    //==========================================================================
    // Effect.
    void setBypassed (bool shouldBeBypassed, DispatchType n = dispatch::sendNotification) override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    bool hasTail() const override;
    bool isSuspendedOnSilence() const override;

    // The end of a soft-bypass fade-out (the rendering): the message thread
    // resets the active network at its next tick.
    void clearTail() override;

    void applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;
    void renderWholeBuffer (juce::AudioSampleBuffer& buffer) override;

    // The routing matrix changed: the channel lists are rebuilt.
    void connectionChanged() override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    //==========================================================================
    // Script side.
    void registerApiObjects() override;
    const SnippetDocument* getCallbackDocument (int index) const override;
    SnippetDocument* getCallbackDocument (int index) override;
    int getNumCallbackDocuments() const override { return numCallbacks; }
    bool canHoldScriptNetworks() const override { return true; }

    // The compilation clears the callbacks' error.
    SnippetResult runCompilation() override;

    // Prepares again with the stored rate and block size.
    void afterCompilation() override;

    // The outcome of the last prepareToPlay or processBlock callback.
    juce::Result getLastResult() const;

    // The buffer channels the script's buffers stand for, in order.
    juce::Array<int> getChannelIndexes() const;

private:
    // Rebuilds the channel lists from the routing matrix (see the header
    // comment). Not on the audio thread.
    void rebuildChannelLists();

    // Runs processBlock on the listed channels of the buffer (channel k of
    // the list: buffer channel indexes[k]).
    void runProcessBlock (juce::AudioSampleBuffer& buffer, const int* indexes, int numIndexes, int numSamples);

    // Channel k of the list is buffer channel indexes[k]. The active
    // network processes them (true; also when the networks are being
    // changed: the block passes); false without one.
    bool renderThroughNetwork (juce::AudioSampleBuffer& buffer, const int* indexes, int numIndexes, int numSamples);

    // The network, else the processBlock callback, on the listed channels.
    void renderChannels (juce::AudioSampleBuffer& buffer, const int* indexes, int numIndexes, int numSamples);

    bool canRunCallback (int index) const;

    // Resets the active network under the network lock (see setBypassed).
    void resetActiveNetwork();

    struct NetworkResetter : public LockfreeAsyncUpdater
    {
        explicit NetworkResetter (JavascriptMasterEffect& o) : owner (o) {}
        void handleAsyncUpdate() override;
        JavascriptMasterEffect& owner;
    };

    NetworkResetter networkResetter { *this };

    // The callbacks' errors on their way to the console.
    ScriptErrorReporter callbackErrors { *this };

    juce::OwnedArray<SnippetDocument> documents;

    // The pooled buffers (made once) and the lists that the audio thread
    // reads under a try of channelLock.
    juce::var channelBufferPool[numPooledChannels];
    int channelIndexes[numPooledChannels] = {};
    int numChannelIndexes = 0;
    juce::var channelsVar;
    SpinLock channelLock;

    // The "Buffer" object of the current compilation: its views of the
    // lent channels end with each processBlock call.
    BlockBufferFactory::Ptr bufferFactory;

    // Written by the thread that runs a callback (the audio thread or the
    // preparing one, which never run at once); read by tests.
    juce::Result lastResult { juce::Result::ok() };
    std::atomic<bool> callbackFailed { false };

    JUCE_DECLARE_NON_COPYABLE (JavascriptMasterEffect)
};

} // namespace vantor
