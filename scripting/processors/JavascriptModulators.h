#pragma once

// The scripted modulators: modulators of any modulator chain whose values a
// script computes.
//
// JavascriptEnvelopeModulator ("ScriptEnvelopeModulator"): a polyphonic
// envelope whose per-voice values come from the polyphonic node network its
// onInit builds (Engine.createDspNetwork), run once per voice and block at
// the control rate and used unclipped. Callbacks: 0 onInit, 1 onControl
// ("number value"). It is its networks' voice resetter: a voice plays from
// its start until a node of the network resets it (a voice_manager driven
// by an envelope's gate, a silent_killer) or the chain resets it; a
// note-off alone never ends a voice, and without a network every started
// voice plays until the chain resets it (its values then stay as the
// chain's buffer holds them). A starting voice is listed in the active
// voice list and the network gets the last note-on the module received,
// not the event being handled at that moment. Attributes: 0 "Monophonic",
// 1 "Retrigger" (above 0.5 is on), 2 + i the active (or fallback) network's
// root parameter i, else content component i; the attribute count is 2 +
// the current parameter handler's count (the network's only while it
// forwards the script's controls).
//
// JavascriptTimeVariantModulator ("ScriptTimeVariantModulator"): one stream
// of values for all voices, from the monophonic network the script builds
// (clipped to 0 ... 1) or, without a network, from the "processBlock"
// callback, which writes its `buffer` in place (unclipped). Callbacks: 0
// onInit, 1 prepareToPlay ("sampleRate samplesPerBlock", the audio rate and
// block size), 2 processBlock ("buffer"), 3 onNoteOn, 4 onNoteOff, 5
// onController, 6 onControl ("number value"). The buffer refers to the
// chain's values only while processBlock runs, with exactly the values of
// that call; before and after it has no samples (its length is 0, an
// index into it is the callback's located error and changes nothing), so
// a script that keeps it, or a view Buffer.referTo made of it, writes
// nothing anywhere. An error of any callback stays in the last result;
// while it does,
// processBlock is skipped and the values stay as they were, until a
// compilation or an error-free run of prepareToPlay, onNoteOn, onNoteOff or
// onController (a callback without code leaves the result alone).
// Attributes: the active (or fallback) network's root parameters, else the
// content's components.
//
// JavascriptVoiceStartModulator ("ScriptVoiceStartModulator"): one value per
// voice, what "onVoiceStart" ("voiceIndex") returns for the starting voice
// (a number, unclipped; anything else gives 0; after an error the value the
// engine answers, void, so 0). The starting voice's script gain and pitch
// values are set back to 1 first. Without code in onVoiceStart a voice gets
// the pending value (1 before any run, then the last value, -1 after a
// one-shot use). Callbacks: 0 onInit, 1 onVoiceStart, 2 onVoiceStop
// ("voiceIndex"), 3 onController, 4 onControl ("number value"). Every
// note-off runs onVoiceStop with voiceIndex 0, whatever voice it ends; a
// note-on runs no callback (the voice start does). Attributes: the
// content's components.
//
// All three: a value that is no finite number (0/0, 1/0) becomes 0, so one
// bad value cannot silence the generator for good. Script objects: Engine,
// Console, Settings, FileSystem, Threads, Content (made by the
// compilation), then Message, Modulator and Synth (the generator above the
// module); the envelope and the time-variant modulator add "Libraries" and
// "Buffer". Callback errors reach the console as the module's errors
// (ScriptErrorReporter). Value trees: the modulator's ("Intensity",
// "Bipolar"; the envelope's "Monophonic" and "Retrigger"), the content
// values, then the script state (networks before the script); a restore
// reads them in the order modulator, script, content.
//
// Networks are prepared at the control rate (an eighth of the rate) with an
// eighth of the block size and one channel.
//
// Threads: rendering, voice starts and stops, events and the network's
// voice resets on the audio thread under the audio lock. The networks are
// read there under a try of the network lock: a block that meets a writer
// zeroes its values. Script callbacks there run under the engine's rules
// for callbacks on the audio thread (a budget of one block; errors located,
// never thrown out). Parameters from any thread (a read that finds the
// networks busy answers 0, a write is dropped). prepareToPlay, restore and
// compilation while the module does not render (never the audio thread).

#include "core/tree/modulation/EnvelopeModulator.h"
#include "core/tree/modulation/TimeVariantModulator.h"
#include "core/tree/modulation/VoiceStartModulator.h"
#include "nodes/core/PerVoiceData.h"
#include "scripting/api/ScriptingApiMessage.h"
#include "scripting/processors/ActiveVoiceList.h"
#include "scripting/processors/BlockBufferFactory.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "scripting/processors/ScriptErrorReporter.h"

#include <atomic>

namespace vantor
{

namespace ScriptingApi
{
class Synth;
}

class ModulatorSynth;

//==============================================================================
// What the three share: the Message and Synth objects of the current
// compilation and the Modulator object.
class ScriptedModulatorBase
{
public:
    // The value a script hands over: a finite number as it is, else 0.
    static float sanitise (double v) noexcept;

    // Replaces every value that is no finite number with 0.
    static void sanitise (float* values, int numValues) noexcept;

protected:
    // Registers Message, Modulator and Synth with the engine (the owner
    // synth: the nearest generator above the module).
    void registerModulatorObjects (VantorJavascriptEngine& engine, ProcessorWithScriptingContent* content, Modulator& m);

    ScriptingApi::Message::Ptr messageObject;

    // Kept alive by the engine's object list.
    ScriptingApi::Synth* synthObject = nullptr;
};

//==============================================================================
class JavascriptEnvelopeModulator : public EnvelopeModulator,
                                    public ProcessorWithScriptingContent,
                                    public JavascriptProcessor,
                                    public ostrin::Types::VoiceResetter,
                                    private ScriptedModulatorBase
{
public:
    enum Callback
    {
        onInit = 0,
        onControl,
        numCallbacks
    };

    struct ScriptEnvelopeState : public ModulatorState
    {
        explicit ScriptEnvelopeState (int voice) : ModulatorState (voice) {}

        std::atomic<bool> playing { false };
    };

    JavascriptEnvelopeModulator (MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m);
    ~JavascriptEnvelopeModulator() override;

    static juce::Identifier getClassType() { return "ScriptEnvelopeModulator"; }
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override;
    juce::String getDescription() const override;
    juce::Path getSymbol() const override;
    juce::Component* createEditor() override { return nullptr; }

    Processor* getChildProcessor (int) override { return nullptr; }
    const Processor* getChildProcessor (int) const override { return nullptr; }
    int getNumChildProcessors() const override { return 0; }
    int getNumInternalChains() const override { return 0; }

    //==========================================================================
    float getAttribute (int index) const override;
    void setInternalAttribute (int index, float newValue) override;
    juce::Identifier getIdentifierForParameterIndex (int index) const override;
    int getParameterIndexForIdentifier (const juce::Identifier& id) const override;
    int getNumParameters() const override;
    int getNumAttributes() const override;

    //==========================================================================
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void handleVantorEvent (const VantorEvent& e) override;
    float startVoice (int voiceIndex) override;
    void stopVoice (int) override {}
    void calculateBlock (int startIndex, int numValues) override;
    bool isPlaying (int voiceIndex) const override;
    void reset (int voiceIndex) override;
    ModulatorState* createSubclassedState (int voiceIndex) const override { return new ScriptEnvelopeState (voiceIndex); }

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    //==========================================================================
    // The voice resetter (the networks' voice resets, on the audio thread).
    void handleVoiceReset (bool allVoices, int voiceIndex) override;
    int countActiveVoices() const override;
    bool getStateFlag() const override { return true; }

    //==========================================================================
    bool isPolyphonic() const override { return true; }
    bool canHoldScriptNetworks() const override { return true; }

    void registerApiObjects() override;
    const SnippetDocument* getCallbackDocument (int index) const override;
    SnippetDocument* getCallbackDocument (int index) override;
    int getNumCallbackDocuments() const override { return numCallbacks; }
    void afterCompilation() override;

    // Audio thread; tests.
    const ActiveVoiceList& getActiveVoiceList() const noexcept { return voiceList; }
    const VantorEvent& getLastNoteOn() const noexcept { return lastNoteOn; }

private:
    ScriptEnvelopeState* stateOf (int voiceIndex) const noexcept;

    VantorEvent lastNoteOn;
    ActiveVoiceList voiceList;
    juce::OwnedArray<SnippetDocument> documents;

    JUCE_DECLARE_WEAK_REFERENCEABLE (JavascriptEnvelopeModulator)
    JUCE_DECLARE_NON_COPYABLE (JavascriptEnvelopeModulator)
};

//==============================================================================
class JavascriptTimeVariantModulator : public TimeVariantModulator,
                                       public ProcessorWithScriptingContent,
                                       public JavascriptProcessor,
                                       private ScriptedModulatorBase
{
public:
    enum Callback
    {
        onInit = 0,
        prepareToPlayCallback,
        processBlockCallback,
        onNoteOn,
        onNoteOff,
        onController,
        onControl,
        numCallbacks
    };

    JavascriptTimeVariantModulator (MainController* mc, const juce::String& id, Modulation::Mode m);
    ~JavascriptTimeVariantModulator() override;

    static juce::Identifier getClassType() { return "ScriptTimeVariantModulator"; }
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override;
    juce::String getDescription() const override;
    juce::Path getSymbol() const override;
    juce::Component* createEditor() override { return nullptr; }

    Processor* getChildProcessor (int) override { return nullptr; }
    const Processor* getChildProcessor (int) const override { return nullptr; }
    int getNumChildProcessors() const override { return 0; }
    int getNumInternalChains() const override { return 0; }

    //==========================================================================
    float getAttribute (int index) const override;
    void setInternalAttribute (int index, float newValue) override;
    juce::Identifier getIdentifierForParameterIndex (int index) const override;
    int getParameterIndexForIdentifier (const juce::Identifier& id) const override;
    int getNumParameters() const override;

    //==========================================================================
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void handleVantorEvent (const VantorEvent& e) override;
    void calculateBlock (int startIndex, int numValues) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    //==========================================================================
    bool canHoldScriptNetworks() const override { return true; }

    void registerApiObjects() override;
    const SnippetDocument* getCallbackDocument (int index) const override;
    SnippetDocument* getCallbackDocument (int index) override;
    int getNumCallbackDocuments() const override { return numCallbacks; }

    // The compilation clears the callbacks' error.
    SnippetResult runCompilation() override;

    // Prepares again with the stored rate and block size (which runs the new
    // script's prepareToPlay).
    void afterCompilation() override;

    // The outcome of the last callback run (the thread that ran it; tests).
    juce::Result getLastResult() const { return lastResult; }

    // The buffer processBlock receives (tests: what a kept reference sees).
    const juce::var& getBufferValue() const noexcept { return bufferValue; }

private:
    bool hasCode (int callbackIndex) const;

    // Runs the callback when it holds code; its outcome becomes the result.
    void runCallback (int callbackIndex);
    void storeResult();

    // The network path of calculateBlock; false without an active network.
    bool renderNetwork (float* values, int numValues);

    juce::var bufferValue;

    // The "Buffer" object of the current compilation: its views of the
    // block buffer end with each processBlock call.
    juce::ReferenceCountedObjectPtr<BlockBufferFactory> bufferFactory;

    juce::OwnedArray<SnippetDocument> documents;
    ScriptErrorReporter callbackErrors { *this };

    // Written by the thread that runs a callback (the audio thread, or the
    // preparing one while the module does not render).
    juce::Result lastResult { juce::Result::ok() };

    JUCE_DECLARE_WEAK_REFERENCEABLE (JavascriptTimeVariantModulator)
    JUCE_DECLARE_NON_COPYABLE (JavascriptTimeVariantModulator)
};

//==============================================================================
class JavascriptVoiceStartModulator : public VoiceStartModulator,
                                      public ProcessorWithScriptingContent,
                                      public JavascriptProcessor,
                                      private ScriptedModulatorBase
{
public:
    enum Callback
    {
        onInit = 0,
        onVoiceStart,
        onVoiceStop,
        onController,
        onControl,
        numCallbacks
    };

    JavascriptVoiceStartModulator (MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m);
    ~JavascriptVoiceStartModulator() override;

    static juce::Identifier getClassType() { return "ScriptVoiceStartModulator"; }
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override;
    juce::String getDescription() const override;
    juce::Path getSymbol() const override;
    juce::Component* createEditor() override { return nullptr; }

    Processor* getChildProcessor (int) override { return nullptr; }
    const Processor* getChildProcessor (int) const override { return nullptr; }
    int getNumChildProcessors() const override { return 0; }
    int getNumInternalChains() const override { return 0; }

    //==========================================================================
    float getAttribute (int index) const override;
    void setInternalAttribute (int index, float newValue) override;
    juce::Identifier getIdentifierForParameterIndex (int index) const override;
    int getParameterIndexForIdentifier (const juce::Identifier& id) const override;
    int getNumParameters() const override;

    //==========================================================================
    // 0, except inside startVoice, where it hands the script's value to the
    // base as the pending value.
    float calculateVoiceStartValue (const VantorEvent&) override { return startValue; }
    void handleVantorEvent (const VantorEvent& e) override;
    float startVoice (int voiceIndex) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    //==========================================================================
    bool isPolyphonic() const override { return false; }

    void registerApiObjects() override;
    const SnippetDocument* getCallbackDocument (int index) const override;
    SnippetDocument* getCallbackDocument (int index) override;
    int getNumCallbackDocuments() const override { return numCallbacks; }

    SnippetResult runCompilation() override;

    juce::Result getLastResult() const { return lastResult; }

private:
    bool hasCode (int callbackIndex) const;
    void storeResult();

    juce::OwnedArray<SnippetDocument> documents;
    ScriptErrorReporter callbackErrors { *this };
    juce::Result lastResult { juce::Result::ok() };
    float startValue = 0.0f;

    JUCE_DECLARE_WEAK_REFERENCEABLE (JavascriptVoiceStartModulator)
    JUCE_DECLARE_NON_COPYABLE (JavascriptVoiceStartModulator)
};

} // namespace vantor
