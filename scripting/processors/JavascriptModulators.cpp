/*
 * Lets scripts, and for two of the three modules here DSP networks, produce modulation values. A
 * compilation registers the API objects and prepares the module again where it has anything to
 * prepare; events and voice starts then reach the network or the script callbacks, and block
 * calculation writes into the module's internal buffer. An active network goes before the script
 * when a block is rendered. Networks may be exchanged by another thread, so rendering and
 * parameter access only try the network lock and fall back to a neutral answer. Two modules keep
 * the result of the last callback, from which errors are reported.
 */
#include "scripting/processors/JavascriptModulators.h"

#include "core/tree/chains/ModuleTypeLists.h"
#include "core/tree/synth/ModulatorSynth.h"
#include "core/tree/synth/ModulatorSynthVoice.h"
#include "frontend/controller/MainController.h"
#include "scripting/api/ScriptingApiModules.h"
#include "scripting/api/ScriptingApiSynth.h"
#include "scripting/dsp/DspFactory.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "ui/data/VariantBuffer.h"

#include <cmath>

namespace vantor
{

namespace
{
using Type = VantorEvent::Type;

// f (handler) with the active (or fallback) network's parameter handler,
// else the content's, under a try of the network lock; whenBusy while
// another thread changes the networks.
template <class Function, class Result>
Result withNetworkOrContent (nodalis::DspNetwork::Holder& holder, ScriptParameterHandler& content, Function&& f, Result whenBusy)
{
    auto& lock = holder.getNetworkLock();
    const SpinReadWriteLock::ScopedTryRead sl (lock);

    // A thread that already holds the write side can't get the read side, yet nobody else can
    // change the networks meanwhile, so it goes on. All others give up at once instead of waiting,
    // which keeps the audio thread from blocking.
    if (! sl.holdsLock() && ! lock.isWriteLockedByCurrentThread())
        return whenBusy;

    // The same index can mean a different parameter once a network becomes active, because its
    // handler then answers in place of the content's.
    if (auto* n = holder.getActiveOrFallbackNetwork())
        return f (static_cast<ScriptParameterHandler&> (n->getParameterHandler()));

    return f (content);
}

// The network of a holder prepared for modulation values: the control rate,
// an eighth of the block and one channel.
void prepareModulationNetwork (nodalis::DspNetwork& n, double sampleRate, int samplesPerBlock)
{
    // At 48000 Hz and 512 samples the network is prepared for 6000 Hz and 64 values.
    n.prepareToPlay (sampleRate * 0.125, (double) (samplesPerBlock / 8));

    // processModulationNetwork hands over one channel, so the network has to be set up for the
    // same count.
    if (n.getCurrentSpecs().numChannels != 1)
        n.setNumChannels (1);
}

// Runs the active network over one channel of values (cleared first) when
// the network lock's read side is free (or this thread writes), for the
// voice when one is given (the root voice handler set to it for the run);
// true when a network was there (or the lock busy: the values stay
// cleared).
bool processModulationNetwork (nodalis::DspNetwork::Holder& holder, float* values, int numValues, int voiceIndex = -1)
{
    auto& lock = holder.getNetworkLock();
    const SpinReadWriteLock::ScopedTryRead sl (lock);

    if (! sl.holdsLock() && ! lock.isWriteLockedByCurrentThread())
    {
        // Returning true claims the values as output, so they must be cleared here; otherwise the
        // caller would use what an earlier block left behind.
        juce::FloatVectorOperations::clear (values, numValues);
        return true;
    }

    auto* n = holder.getActiveNetwork();

    // The values are still untouched at this point. Callers rely on that: one keeps them as they
    // are, the other lets its script callback work on them.
    if (n == nullptr)
        return false;

    // The network works in place, so this also gives it zeros as its input.
    juce::FloatVectorOperations::clear (values, numValues);

    // A network with errors isn't run, but it still counts as present: the block is zero and no
    // script callback steps in.
    if (n->getErrorList().hasErrors())
        return true;

    float* channels[1] = { values };
    nodalis::ProcessData d;
    d.channels = channels;
    d.numChannels = 1;
    d.numSamples = numValues;

    // The setter limits the network to one voice and ends with its scope, right after process. The
    // default index of -1 is for callers without voices, which process without a setter.
    if (auto* handler = n->getRootVoiceHandler(); handler != nullptr && voiceIndex >= 0)
    {
        const nodalis::VoiceHandler::ScopedVoiceSetter setter (*handler, voiceIndex);
        n->process (d);
    }
    else
    {
        n->process (d);
    }

    return true;
}

// True when the document at this index exists and is active. The array's operator gives a null
// pointer for an index out of range, so such an index simply answers false.
bool documentHasCode (const juce::OwnedArray<JavascriptProcessor::SnippetDocument>& documents, int index)
{
    auto* d = documents[index];
    return d != nullptr && d->isActive();
}
} // namespace

//==============================================================================
float ScriptedModulatorBase::sanitise (double v) noexcept
{
    // Both forms are tested, because a double can be finite and still too large for a float: 1e300
    // passes the first test, fails the second and becomes 0.
    const auto f = (float) v;
    return std::isfinite (v) && std::isfinite (f) ? f : 0.0f;
}

// Replaces infinities and NaN in place and leaves finite values alone, including those outside 0
// to 1.
void ScriptedModulatorBase::sanitise (float* values, int numValues) noexcept
{
    for (int i = 0; i < numValues; ++i)
        if (! std::isfinite (values[i]))
            values[i] = 0.0f;
}

// Called from registerApiObjects of each module here, so a compilation gets new objects. The owner
// is null when the parent processor isn't a ModulatorSynth.
void ScriptedModulatorBase::registerModulatorObjects (VantorJavascriptEngine& engine, ProcessorWithScriptingContent* content,
                                                      Modulator& m)
{
    auto* owner = dynamic_cast<ModulatorSynth*> (m.getParentProcessor (true));

    // The message object has to exist before the synth object, which takes a pointer to it. Both
    // are kept as members because event handling binds events and updates key states through them.
    messageObject = new ScriptingApi::Message (content);
    synthObject = new ScriptingApi::Synth (content, messageObject.get(), owner);

    // Engine, Console, Settings, FileSystem, Threads and Content are
    // registered by the compilation before these.
    engine.registerApiObject (messageObject.get());
    engine.registerApiObject (new ScriptingApi::ModulatorApi (m));
    engine.registerApiObject (synthObject);
}

//==============================================================================
// The envelope.
//
// Kept as it is meant: a note-off alone never ends a voice (without a
// network the voices play until the chain resets them).
JavascriptEnvelopeModulator::JavascriptEnvelopeModulator (MainController* mc, const juce::String& id, int numVoices,
                                                          Modulation::Mode m)
    : Modulation (m),
      EnvelopeModulator (mc, id, numVoices, m),
      ProcessorWithScriptingContent (mc),
      JavascriptProcessor (mc)
{
    // The position in this list is the callback index that getCallbackDocument looks up, so new
    // documents can't be put in between without moving the indices of those after them.
    documents.add (new SnippetDocument ("onInit"));
    documents.add (new SnippetDocument ("onControl", "number value"));

    makeContent();

    for (auto* state : { "contentShown", "onInitOpen", "onControlOpen", "externalPopupShown" })
        addEditorState (juce::Identifier (state));

    // stateOf and the loops over the states cast to ScriptEnvelopeState without a check, so the
    // states have to be created with exactly this type.
    createVoiceStates<ScriptEnvelopeState> (numVoices);

    // Every network built from now on reports its voice resets here.
    setVoiceKillerToUse (this);
}

// The order matters: the engine is released first, then the networks lose their reference to this
// module, and only then are they cleared. The voice list, which the reset path uses, is emptied
// after them.
JavascriptEnvelopeModulator::~JavascriptEnvelopeModulator()
{
    releaseEngine();

    // The networks reach the module as their resetter only under the
    // network lock: the references end under its write side.
    {
        // The scope gives the write lock back before clearAllNetworks is called.
        const SpinReadWriteLock::ScopedWrite sl (getNetworkLock());
        clearResetterReferences();
    }

    clearAllNetworks();
    voiceList.clear();
    masterReference.clear();
}

juce::String JavascriptEnvelopeModulator::getName() const { return ModuleTypeLists::getDisplayName (getClassType()); }
juce::String JavascriptEnvelopeModulator::getDescription() const { return ModuleTypeLists::getDescription (getClassType()); }
juce::Path JavascriptEnvelopeModulator::getSymbol() const { return JavascriptMidiProcessor::createScriptSymbol(); }

// Null for an index outside the states, such as -1 for no voice; callers test the pointer instead
// of the index.
JavascriptEnvelopeModulator::ScriptEnvelopeState* JavascriptEnvelopeModulator::stateOf (int voiceIndex) const noexcept
{
    return juce::isPositiveAndBelow (voiceIndex, states.size()) ? static_cast<ScriptEnvelopeState*> (states.getUnchecked (voiceIndex))
                                                                 : nullptr;
}

// Indices below numEnvelopeParameters belong to the envelope base. Higher ones are shifted down
// for the network's or content's handler, so numEnvelopeParameters + 2 asks it for parameter 2.
// The answer is 0 while another thread changes the networks. The const_cast is there because the
// helper takes the holder and the handler as non-const references.
float JavascriptEnvelopeModulator::getAttribute (int index) const
{
    if (index < numEnvelopeParameters)
        return EnvelopeModulator::getAttribute (index);

    auto* self = const_cast<JavascriptEnvelopeModulator*> (this);
    return withNetworkOrContent (*self, self->getContentParameterHandler(),
                                 [index] (ScriptParameterHandler& h) { return h.getParameter (index - numEnvelopeParameters); }, 0.0f);
}

// Uses the same index split as getAttribute. A call that meets another thread changing the
// networks sets nothing in the handler, and the caller isn't told.
void JavascriptEnvelopeModulator::setInternalAttribute (int index, float newValue)
{
    if (index < numEnvelopeParameters)
    {
        EnvelopeModulator::setInternalAttribute (index, newValue);
        return;
    }

    withNetworkOrContent (*this, getContentParameterHandler(), [index, newValue] (ScriptParameterHandler& h)
    {
        h.setParameter (index - numEnvelopeParameters, newValue);
        // The helper needs a result type, so the lambda returns a value that nobody reads.
        return true;
    }, false);
}

juce::Identifier JavascriptEnvelopeModulator::getIdentifierForParameterIndex (int index) const
{
    if (index < numEnvelopeParameters)
        return EnvelopeModulator::getIdentifierForParameterIndex (index);

    auto* self = const_cast<JavascriptEnvelopeModulator*> (this);
    return withNetworkOrContent (*self, self->getContentParameterHandler(), [index] (ScriptParameterHandler& h)
    {
        return h.getParameterId (index - numEnvelopeParameters);
    }, juce::Identifier());
}

// The inverse of getIdentifierForParameterIndex. The envelope's own identifiers are searched
// first, so they win over a script or network parameter of the same name.
int JavascriptEnvelopeModulator::getParameterIndexForIdentifier (const juce::Identifier& id) const
{
    const auto own = EnvelopeModulator::getParameterIndexForIdentifier (id);

    if (juce::isPositiveAndBelow (own, (int) numEnvelopeParameters))
        return own;

    auto* self = const_cast<JavascriptEnvelopeModulator*> (this);
    const auto i = withNetworkOrContent (*self, self->getContentParameterHandler(),
                                         [&id] (ScriptParameterHandler& h) { return h.getParameterIndexForIdentifier (id); }, -1);
    // Only a found index is shifted. Adding the offset to -1 would turn "not found" into the index
    // of the last envelope parameter.
    return i >= 0 ? i + numEnvelopeParameters : -1;
}

// While another thread changes the networks, only the envelope's own parameters are counted.
int JavascriptEnvelopeModulator::getNumParameters() const
{
    auto* self = const_cast<JavascriptEnvelopeModulator*> (this);
    return numEnvelopeParameters + withNetworkOrContent (*self, self->getContentParameterHandler(),
                                                         [] (ScriptParameterHandler& h) { return h.getNumParameters(); }, 0);
}

int JavascriptEnvelopeModulator::getNumAttributes() const
{
    // The handler that speaks for the module: the network's only while it
    // forwards the script's controls.
    auto* self = const_cast<JavascriptEnvelopeModulator*> (this);
    return numEnvelopeParameters + self->getNumCurrentParameters (&self->getContentParameterHandler());
}

//==============================================================================
void JavascriptEnvelopeModulator::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    EnvelopeModulator::prepareToPlay (sampleRate, samplesPerBlock);

    if (auto* n = getActiveNetwork())
    {
        // The network gets the reduced rate and block size, while the base class above was given
        // the full ones. Its errors are reported straight after, when preparing may have raised
        // some.
        prepareModulationNetwork (*n, sampleRate, samplesPerBlock);
        reportNetworkErrors();
    }
}

void JavascriptEnvelopeModulator::handleVantorEvent (const VantorEvent& e)
{
    EnvelopeModulator::handleVantorEvent (e);

    // No callback runs for events: the binding only serves Message calls
    // made meanwhile (none), and ends with this call.
    if (messageObject != nullptr)
        messageObject->clearCurrentEvent();

    // startVoice receives only a voice index, so the note-on is kept here for it. The event
    // therefore has to be handled before the voice it starts.
    if (e.getType() == Type::NoteOn)
        lastNoteOn = e;

    // An event that arrives while the networks are being changed isn't delivered to the network;
    // the note-on above is stored all the same.
    const SpinReadWriteLock::ScopedTryRead sl (getNetworkLock());

    if (! sl.holdsLock())
        return;

    if (auto* n = getActiveNetwork())
        voiceList.sendEvent (*n, *n->getRootVoiceHandler(), e);
}

// Marks the voice as playing, then hands it to the network together with the stored note-on. The
// flag is set before the lock is tried, so the voice counts as playing even when there is no
// network or the lock is busy. The returned start value is 0, and the actual values come from
// calculateBlock.
float JavascriptEnvelopeModulator::startVoice (int voiceIndex)
{
    if (auto* s = stateOf (voiceIndex))
        s->playing.store (true);

    const SpinReadWriteLock::ScopedTryRead sl (getNetworkLock());

    if (sl.holdsLock())
        if (auto* n = getActiveNetwork())
            voiceList.startVoice (*n, *n->getRootVoiceHandler(), voiceIndex, lastNoteOn);

    return 0.0f;
}

void JavascriptEnvelopeModulator::calculateBlock (int startIndex, int numValues)
{
    if (numValues <= 0 || internalBuffer.getNumChannels() == 0)
        return;

    // Without a network the values stay as they are; a block that meets a
    // writer changing the networks is silent.
    auto* values = internalBuffer.getWritePointer (0) + startIndex;

    // Unclipped, but never a value that is no number.
    if (processModulationNetwork (*this, values, numValues, getCurrentVoice()))
        sanitise (values, numValues);
}

// Reads only the flag set in startVoice and cleared in reset or handleVoiceReset. Neither a
// note-off nor the level of the envelope changes it. An index without a state answers false.
bool JavascriptEnvelopeModulator::isPlaying (int voiceIndex) const
{
    auto* s = stateOf (voiceIndex);
    return s != nullptr && s->playing.load();
}

// Takes the voice out of the list as well as clearing its flag, because events go to the network
// through that list and a later note may use the same index again.
void JavascriptEnvelopeModulator::reset (int voiceIndex)
{
    EnvelopeModulator::reset (voiceIndex);

    if (auto* s = stateOf (voiceIndex))
        s->playing.store (false);

    voiceList.removeVoice (voiceIndex);
}

// The networks call this through the resetter set in the constructor. With allVoices the index is
// ignored; otherwise one voice is ended as in reset, but without the base class's part.
void JavascriptEnvelopeModulator::handleVoiceReset (bool allVoices, int voiceIndex)
{
    if (allVoices)
    {
        for (auto* s : states)
            static_cast<ScriptEnvelopeState*> (s)->playing.store (false);

        // All voices may be asked for from any thread (a panel's panic): the
        // audio thread empties the list.
        voiceList.requestRemoveAll();
        return;
    }

    if (auto* s = stateOf (voiceIndex))
        s->playing.store (false);

    voiceList.removeVoice (voiceIndex);
}

// Counts the playing flags, with no need for the network lock. With the flags of voices 0 and 3
// set, the answer is 2.
int JavascriptEnvelopeModulator::countActiveVoices() const
{
    int n = 0;

    for (auto* s : states)
        n += static_cast<const ScriptEnvelopeState*> (s)->playing.load() ? 1 : 0;

    return n;
}

juce::ValueTree JavascriptEnvelopeModulator::exportAsValueTree() const
{
    auto v = EnvelopeModulator::exportAsValueTree();
    writeContentState (v);
    writeScriptState (v);
    return v;
}

// The script state is read before the content state, so the saved control values are applied on
// top of whatever reading the script sets up.
void JavascriptEnvelopeModulator::restoreFromValueTree (const juce::ValueTree& v)
{
    EnvelopeModulator::restoreFromValueTree (v);
    readScriptState (v);
    readContentState (v);
}

// The engine is dereferenced without a test, so this may only run once the engine has been
// created.
void JavascriptEnvelopeModulator::registerApiObjects()
{
    registerModulatorObjects (*scriptEngine, this, *this);
    scriptEngine->registerNativeObject ("Libraries", juce::var (new DspFactory::LibraryLoader (this)));
    scriptEngine->registerNativeObject ("Buffer", juce::var (new VariantBuffer::Factory()));
}

const JavascriptProcessor::SnippetDocument* JavascriptEnvelopeModulator::getCallbackDocument (int index) const
{
    return getDocumentAt (documents, index);
}

JavascriptProcessor::SnippetDocument* JavascriptEnvelopeModulator::getCallbackDocument (int index)
{
    return getDocumentAt (documents, index);
}

// Networks and scripts that are new after a compilation haven't been prepared yet, so the stored
// rate and block size are applied again without waiting for the next prepareToPlay from outside.
void JavascriptEnvelopeModulator::afterCompilation()
{
    prepareAgainAtStoredRate();
}

//==============================================================================
// The time-variant modulator.
//
// Kept as it is meant: an error in processBlock freezes the values until a
// later error-free callback or compilation.
JavascriptTimeVariantModulator::JavascriptTimeVariantModulator (MainController* mc, const juce::String& id, Modulation::Mode m)
    : Modulation (m),
      TimeVariantModulator (mc, id, m),
      ProcessorWithScriptingContent (mc),
      JavascriptProcessor (mc),
      bufferValue (new VariantBuffer (nullptr, 0))
{
    // hasCode and the callback constants use positions in this list, so the order here has to
    // match those constants. The second argument names the callback's parameters, separated by
    // spaces, in the order setCallbackParameter numbers them.
    documents.add (new SnippetDocument ("onInit"));
    documents.add (new SnippetDocument ("prepareToPlay", "sampleRate samplesPerBlock"));
    documents.add (new SnippetDocument ("processBlock", "buffer"));
    documents.add (new SnippetDocument ("onNoteOn"));
    documents.add (new SnippetDocument ("onNoteOff"));
    documents.add (new SnippetDocument ("onController"));
    documents.add (new SnippetDocument ("onControl", "number value"));

    makeContent();

    for (auto* state : { "contentShown", "onInitOpen", "prepareToPlayOpen", "processBlockOpen", "onNoteOnOpen", "onNoteOffOpen",
                         "onControllerOpen", "onControlOpen", "externalPopupShown" })
        addEditorState (juce::Identifier (state));
}

JavascriptTimeVariantModulator::~JavascriptTimeVariantModulator()
{
    releaseEngine();
    clearAllNetworks();
    masterReference.clear();
}

juce::String JavascriptTimeVariantModulator::getName() const { return ModuleTypeLists::getDisplayName (getClassType()); }
juce::String JavascriptTimeVariantModulator::getDescription() const { return ModuleTypeLists::getDescription (getClassType()); }
juce::Path JavascriptTimeVariantModulator::getSymbol() const { return JavascriptMidiProcessor::createScriptSymbol(); }

// This module puts no parameters of its own in front, so indices go to the handler unshifted,
// unlike in the envelope.
float JavascriptTimeVariantModulator::getAttribute (int index) const
{
    auto* self = const_cast<JavascriptTimeVariantModulator*> (this);
    return withNetworkOrContent (*self, self->getContentParameterHandler(), [index] (ScriptParameterHandler& h) { return h.getParameter (index); },
                                 0.0f);
}

void JavascriptTimeVariantModulator::setInternalAttribute (int index, float newValue)
{
    withNetworkOrContent (*this, getContentParameterHandler(), [index, newValue] (ScriptParameterHandler& h)
    {
        h.setParameter (index, newValue);
        return true;
    }, false);
}

juce::Identifier JavascriptTimeVariantModulator::getIdentifierForParameterIndex (int index) const
{
    auto* self = const_cast<JavascriptTimeVariantModulator*> (this);
    return withNetworkOrContent (*self, self->getContentParameterHandler(), [index] (ScriptParameterHandler& h) { return h.getParameterId (index); },
                                 juce::Identifier());
}

int JavascriptTimeVariantModulator::getParameterIndexForIdentifier (const juce::Identifier& id) const
{
    auto* self = const_cast<JavascriptTimeVariantModulator*> (this);
    return withNetworkOrContent (*self, self->getContentParameterHandler(),
                                 [&id] (ScriptParameterHandler& h) { return h.getParameterIndexForIdentifier (id); }, -1);
}

int JavascriptTimeVariantModulator::getNumParameters() const
{
    auto* self = const_cast<JavascriptTimeVariantModulator*> (this);
    return withNetworkOrContent (*self, self->getContentParameterHandler(), [] (ScriptParameterHandler& h) { return h.getNumParameters(); }, 0);
}

// Also guards the engine pointer: code that calls the engine after this test doesn't need to check
// it for null.
bool JavascriptTimeVariantModulator::hasCode (int callbackIndex) const
{
    return scriptEngine != nullptr && documentHasCode (documents, callbackIndex);
}

// Reports a failure but leaves lastResult as it is, since calculateBlock reads it to decide
// whether processBlock may run.
void JavascriptTimeVariantModulator::storeResult()
{
    if (lastResult.failed())
        callbackErrors.report (lastResult.getErrorMessage());
}

// Each run overwrites lastResult, also with success. If processBlock failed and the next onNoteOn
// runs without an error, the result is good again and the following block calls processBlock once
// more.
void JavascriptTimeVariantModulator::runCallback (int callbackIndex)
{
    if (! hasCode (callbackIndex))
        return;

    scriptEngine->executeCallback (callbackIndex, &lastResult);
    storeResult();
}

// Goes from the base class to the network to the script, so the script's prepareToPlay runs when
// the rest is ready.
void JavascriptTimeVariantModulator::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    TimeVariantModulator::prepareToPlay (sampleRate, samplesPerBlock);

    if (auto* n = getActiveNetwork())
    {
        prepareModulationNetwork (*n, sampleRate, samplesPerBlock);
        reportNetworkErrors();
    }

    // The buffer refers to nothing outside processBlock.
    if (auto* b = VariantBuffer::getBuffer (bufferValue))
        b->referToData (nullptr, 0);

    if (! hasCode (prepareToPlayCallback))
        return;

    // The script gets the full values, for example 48000 and 512, where the network was prepared
    // with 6000 and 64. Parameters have to be set before the callback runs.
    scriptEngine->setCallbackParameter (prepareToPlayCallback, 0, sampleRate);
    scriptEngine->setCallbackParameter (prepareToPlayCallback, 1, samplesPerBlock);
    runCallback (prepareToPlayCallback);
}

// False means that there is no active network and the values are untouched, so the script may
// render instead.
bool JavascriptTimeVariantModulator::renderNetwork (float* values, int numValues)
{
    if (! processModulationNetwork (*this, values, numValues))
        return false;

    // The finite test comes first because a comparison with NaN is false and jlimit would let it
    // through. So -0.5 becomes 0, 1.7 becomes 1, and infinity becomes 0 rather than 1.
    for (int i = 0; i < numValues; ++i)
        values[i] = std::isfinite (values[i]) ? juce::jlimit (0.0f, 1.0f, values[i]) : 0.0f;

    return true;
}

// Picks one source for the block: the network if there is one, else the script's processBlock,
// else the values stay as they were.
void JavascriptTimeVariantModulator::calculateBlock (int startIndex, int numValues)
{
    if (numValues <= 0 || internalBuffer.getNumChannels() == 0)
        return;

    // A buffer marked as clear may be treated as silence by later operations, so the mark is
    // removed even when the old values are kept.
    internalBuffer.setNotClear();
    auto* values = internalBuffer.getWritePointer (0) + startIndex;

    // This also covers a busy lock or a network with errors: the block is then zero and
    // processBlock isn't called.
    if (renderNetwork (values, numValues))
        return;

    // Leaving here keeps the previous values in the buffer, which is how they freeze after an
    // error.
    if (! hasCode (processBlockCallback) || lastResult.failed())
        return;

    auto* b = VariantBuffer::getBuffer (bufferValue);

    if (b == nullptr)
        return;

    // The buffer lends the script exactly these values, for this call only
    // (views the script made of it with Buffer.referTo included).
    b->referToData (values, numValues);
    scriptEngine->setCallbackParameter (processBlockCallback, 0, bufferValue);
    scriptEngine->executeCallback (processBlockCallback, &lastResult);
    // The pointer leads into the internal buffer and is withdrawn directly after the call, before
    // anything else is done with the result.
    b->referToData (nullptr, 0);

    // The factory is made in registerApiObjects, so it is null until a compilation has got that
    // far.
    if (bufferFactory != nullptr)
        bufferFactory->releaseViewsOf (values, numValues);

    // Script values are only freed of infinities and NaN, not limited to 0 to 1 as the network's
    // are: 1.7 stays 1.7.
    sanitise (values, numValues);
    storeResult();
}

// The network sees the event first, then the script. The inner scope gives the read lock back
// before any callback runs, so scripts don't execute under it.
void JavascriptTimeVariantModulator::handleVantorEvent (const VantorEvent& e)
{
    {
        const SpinReadWriteLock::ScopedTryRead sl (getNetworkLock());

        if (sl.holdsLock())
        {
            if (auto* n = getActiveNetwork())
            {
                // The network gets a copy it can change, since the event is const here; the script
                // below still sees the event as it came in.
                auto copy = e;
                n->handleEventWithReadLockHeld (copy);
            }
        }
    }

    if (messageObject == nullptr || scriptEngine == nullptr)
        return;

    // The binding lasts until this method returns, so Message calls in the callbacks below refer
    // to this event.
    const ScriptingApi::Message::ScopedBinding binding (*messageObject, e, true);

    // Done before the callbacks, so a script that asks for key states in onNoteOn already finds
    // this note included.
    if (synthObject != nullptr)
        synthObject->updateKeyState (e);

    switch (e.getType())
    {
        case Type::NoteOn:     runCallback (onNoteOn); break;
        case Type::NoteOff:    runCallback (onNoteOff); break;
        case Type::Controller: runCallback (onController); break;
        // Other event types run no callback, though the network and the key state have had them by
        // now.
        default:               break;
    }
}

juce::ValueTree JavascriptTimeVariantModulator::exportAsValueTree() const
{
    auto v = TimeVariantModulator::exportAsValueTree();
    writeContentState (v);
    writeScriptState (v);
    return v;
}

void JavascriptTimeVariantModulator::restoreFromValueTree (const juce::ValueTree& v)
{
    TimeVariantModulator::restoreFromValueTree (v);
    readScriptState (v);
    readContentState (v);
}

void JavascriptTimeVariantModulator::registerApiObjects()
{
    registerModulatorObjects (*scriptEngine, this, *this);
    scriptEngine->registerNativeObject ("Libraries", juce::var (new DspFactory::LibraryLoader (this)));
    // Kept as a member, unlike the envelope's factory, because calculateBlock has to release the
    // views the script made through it.
    bufferFactory = new BlockBufferFactory();
    scriptEngine->registerNativeObject ("Buffer", juce::var (bufferFactory.get()));
}

const JavascriptProcessor::SnippetDocument* JavascriptTimeVariantModulator::getCallbackDocument (int index) const
{
    return getDocumentAt (documents, index);
}

JavascriptProcessor::SnippetDocument* JavascriptTimeVariantModulator::getCallbackDocument (int index)
{
    return getDocumentAt (documents, index);
}

JavascriptProcessor::SnippetResult JavascriptTimeVariantModulator::runCompilation()
{
    // Audio rests while a compilation runs. The error is cleared first (the
    // prepare at the end of a good compilation runs prepareToPlay, which may
    // record a new one); a failed compilation leaves its own error, so
    // processBlock stays off and the values as they were.
    lastResult = juce::Result::ok();
    callbackErrors.restart();

    auto result = JavascriptProcessor::runCompilation();

    // Without this, lastResult would stay good after a failed compilation and calculateBlock
    // wouldn't know to hold processBlock back.
    if (result.r.failed())
        lastResult = result.r;

    return result;
}

void JavascriptTimeVariantModulator::afterCompilation()
{
    prepareAgainAtStoredRate();
}

//==============================================================================
// The voice-start modulator.
//
// Kept as it is meant: every note-off runs onVoiceStop with voiceIndex 0,
// whatever voice it ends; after an error in onVoiceStart the voice gets
// what the engine answers then (void, so 0).
JavascriptVoiceStartModulator::JavascriptVoiceStartModulator (MainController* mc, const juce::String& id, int numVoices,
                                                              Modulation::Mode m)
    : Modulation (m),
      VoiceStartModulator (mc, id, numVoices, m),
      ProcessorWithScriptingContent (mc),
      JavascriptProcessor (mc)
{
    // These positions are the callback indices used by hasCode and the engine calls below, so
    // their order has to match the constants.
    documents.add (new SnippetDocument ("onInit"));
    documents.add (new SnippetDocument ("onVoiceStart", "voiceIndex"));
    documents.add (new SnippetDocument ("onVoiceStop", "voiceIndex"));
    documents.add (new SnippetDocument ("onController"));
    documents.add (new SnippetDocument ("onControl", "number value"));

    makeContent();

    for (auto* state : { "contentShown", "onInitOpen", "onVoiceStartOpen", "onVoiceStopOpen", "onControllerOpen", "onControlOpen",
                         "externalPopupShown" })
        addEditorState (juce::Identifier (state));
}

JavascriptVoiceStartModulator::~JavascriptVoiceStartModulator()
{
    releaseEngine();
    masterReference.clear();
}

juce::String JavascriptVoiceStartModulator::getName() const { return ModuleTypeLists::getDisplayName (getClassType()); }
juce::String JavascriptVoiceStartModulator::getDescription() const { return ModuleTypeLists::getDescription (getClassType()); }
juce::Path JavascriptVoiceStartModulator::getSymbol() const { return JavascriptMidiProcessor::createScriptSymbol(); }

// Parameters are the content's alone here: no network is asked, and so no lock is tried.
float JavascriptVoiceStartModulator::getAttribute (int index) const
{
    return const_cast<JavascriptVoiceStartModulator*> (this)->getContentParameterHandler().getParameter (index);
}

void JavascriptVoiceStartModulator::setInternalAttribute (int index, float newValue)
{
    getContentParameterHandler().setParameter (index, newValue);
}

juce::Identifier JavascriptVoiceStartModulator::getIdentifierForParameterIndex (int index) const
{
    return const_cast<JavascriptVoiceStartModulator*> (this)->getContentParameterHandler().getParameterId (index);
}

int JavascriptVoiceStartModulator::getParameterIndexForIdentifier (const juce::Identifier& id) const
{
    return const_cast<JavascriptVoiceStartModulator*> (this)->getContentParameterHandler().getParameterIndexForIdentifier (id);
}

int JavascriptVoiceStartModulator::getNumParameters() const
{
    return const_cast<JavascriptVoiceStartModulator*> (this)->getContentParameterHandler().getNumParameters();
}

bool JavascriptVoiceStartModulator::hasCode (int callbackIndex) const
{
    return scriptEngine != nullptr && documentHasCode (documents, callbackIndex);
}

void JavascriptVoiceStartModulator::storeResult()
{
    if (lastResult.failed())
        callbackErrors.report (lastResult.getErrorMessage());
}

// Runs onVoiceStart and passes its return value on as the value of the new voice. The script's
// number is put in startValue, taken up by the base through a note-on made here, and finally
// returned by the base's startVoice. Without code in onVoiceStart the base answers alone.
float JavascriptVoiceStartModulator::startVoice (int voiceIndex)
{
    if (hasCode (onVoiceStart))
    {
        // The voice starts with the script's gain and pitch values neutral.
        if (auto* owner = synthObject != nullptr ? synthObject->getOwner() : nullptr; owner != nullptr && voiceIndex < owner->getNumVoices())
        {
            // Reset before the callback, not after it, so that gain or pitch values the script
            // sets in onVoiceStart aren't overwritten. A negative voice index is treated as voice
            // 0.
            if (auto* v = owner->getVoiceUnlocked (juce::jmax (0, voiceIndex)))
            {
                v->setScriptGainValue (1.0f);
                v->setScriptPitchValue (1.0f);
            }
        }

        scriptEngine->setCallbackParameter (onVoiceStart, 0, voiceIndex);
        const auto returned = scriptEngine->executeCallback (onVoiceStart, &lastResult);
        storeResult();

        // A number as it is; text, undefined and void become 0, and so does
        // a value that is no finite number.
        // It becomes the pending value through the base's calculation,
        // which answers it for this one call.
        startValue = sanitise ((double) returned);
        // The event goes to the base class's handler by its qualified name, so it passes by this
        // class's override: no script callback runs and the key state doesn't change.
        VantorEvent start (Type::NoteOn, 0, 0, 1);
        VoiceStartModulator::handleVantorEvent (start);
        // Set back once the base has taken the value, so it can't leak into a later calculation.
        startValue = 0.0f;
    }

    return VoiceStartModulator::startVoice (voiceIndex);
}

// Events aren't passed on to the base class; it gets only the note-on made in startVoice, so a
// real note-on can't replace the script's pending value. A note-on updates the key state here, but
// its callback runs later, from startVoice.
void JavascriptVoiceStartModulator::handleVantorEvent (const VantorEvent& e)
{
    if (messageObject == nullptr || scriptEngine == nullptr)
        return;

    const ScriptingApi::Message::ScopedBinding binding (*messageObject, e, true);

    if (synthObject != nullptr)
        synthObject->updateKeyState (e);

    if (e.getType() == Type::NoteOff && hasCode (onVoiceStop))
    {
        scriptEngine->setCallbackParameter (onVoiceStop, 0, 0);
        // The engine is called directly because the enclosing condition has already checked the
        // engine and the document.
        scriptEngine->executeCallback (onVoiceStop, &lastResult);
        storeResult();
    }
    else if (e.getType() == Type::Controller && hasCode (onController))
    {
        scriptEngine->executeCallback (onController, &lastResult);
        storeResult();
    }
}

juce::ValueTree JavascriptVoiceStartModulator::exportAsValueTree() const
{
    auto v = VoiceStartModulator::exportAsValueTree();
    writeContentState (v);
    writeScriptState (v);
    return v;
}

void JavascriptVoiceStartModulator::restoreFromValueTree (const juce::ValueTree& v)
{
    VoiceStartModulator::restoreFromValueTree (v);
    readScriptState (v);
    readContentState (v);
}

// Only the common modulator objects are registered; this module adds neither Libraries nor Buffer.
void JavascriptVoiceStartModulator::registerApiObjects()
{
    registerModulatorObjects (*scriptEngine, this, *this);
}

const JavascriptProcessor::SnippetDocument* JavascriptVoiceStartModulator::getCallbackDocument (int index) const
{
    return getDocumentAt (documents, index);
}

JavascriptProcessor::SnippetDocument* JavascriptVoiceStartModulator::getCallbackDocument (int index)
{
    return getDocumentAt (documents, index);
}

// Old errors are dropped before compiling. A failed compilation isn't copied into lastResult, as
// the time-variant modulator does, because here lastResult only feeds the error report and holds
// no callback back.
JavascriptProcessor::SnippetResult JavascriptVoiceStartModulator::runCompilation()
{
    lastResult = juce::Result::ok();
    callbackErrors.restart();
    return JavascriptProcessor::runCompilation();
}

} // namespace vantor
