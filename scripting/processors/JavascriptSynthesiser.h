#pragma once

// JavascriptSynthesiser ("ScriptSynth"): a sound generator whose voices are
// rendered by the polyphonic node network its script builds
// (Engine.createDspNetwork in onInit). The script has two callbacks, onInit
// and onControl ("number value"); everything audible is the network's, run
// once per voice and block and then shaped by the gain chain and the voice
// effects like any generator's voices.
//
// Voices: a started voice is marked pending; at its first block (or at the
// next event of its sub-block, so that a note-off right after its note-on
// finds it) it is listed in the active voice list, the network's state of
// that voice is reset and the network gets the note-on (ActiveVoiceList).
// Later events reach the voices they concern (ActiveVoiceList::sendEvent). A
// voice ends like any voice: when its gain envelopes stop playing it. A
// NodalisVoiceKiller in the gain chain plays each voice until the network
// resets it (an envelope's gate output driving a voice_manager); it counts
// as the gain chain's envelope. A reset voice leaves the list. Without a
// network voices render silence.
//
// Chains (child processors): 0 MIDI, 1 gain, 2 pitch, 3 effects (the
// generator's), 4 "Extra1" and 5 "Extra2" (gain-mode chains kept with the
// module, rendered per voice at the control rate; the network's "extra_mod"
// nodes read them through getExtraChainValue). Attributes: 0 ... 3 the generator's ("Gain",
// "Balance", "VoiceLimit", "KillFadeTime"), 4 + i parameter i of the
// current parameter handler (the network's root parameters while it
// forwards controls, else the interface's components).
//
// prepareToPlay prepares the generator; at a sample rate of -1 nothing
// more; with an active network it registers the first voice killer of the
// gain chain with the network and prepares the network at the generator's
// channel count; a node error that then silences the network goes to the
// console, once (DspNetwork::Holder::reportNetworkErrors). Every
// compilation prepares again with the stored rate.
//
// Value tree: the generator's, the content values, then the script state
// (with the networks).
//
// Threads: voices, events and rendering on the audio thread under the audio
// lock: the active network is read under a try of the network lock (a block
// that finds a writer renders silence for its voices and a pending voice
// start waits for the next block); nothing there allocates or waits.
// Parameters from any thread (a read that finds the networks busy answers
// 0, a write is dropped). prepare, restore and the compilation where the
// module tree is changed or compiled (never the audio thread).

#include "core/tree/synth/ModulatorSynth.h"
#include "core/tree/synth/ModulatorSynthVoice.h"
#include "scripting/processors/ActiveVoiceList.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace vantor
{

class NodalisVoiceKiller;

class JavascriptSynthesiser : public ModulatorSynth,
                              public ProcessorWithScriptingContent,
                              public JavascriptProcessor
{
public:
    enum Callback
    {
        onInit = 0,
        onControl,
        numCallbacks
    };

    enum ExtraChains
    {
        Extra1Chain = ModulatorSynth::numInternalChains,
        Extra2Chain,
        numScriptSynthChains
    };

    static constexpr juce::uint32 extraChainColour = 0xff888888;
    static constexpr int maxVoiceChannels = 16;

    class Voice : public ModulatorSynthVoice
    {
    public:
        explicit Voice (JavascriptSynthesiser* s);

        void calculateBlock (int startSample, int numSamples) override;
        void resetVoice() override;

        void setVoiceStartPending (bool pending) noexcept;
        bool isVoiceStartPending() const noexcept { return startPending; }

        // Lists the voice in the network's active voice list: the network
        // is reset for it and gets its start event. The caller holds the
        // network lock's read side.
        void startInNetwork (nodalis::DspNetwork& network);

    private:
        JavascriptSynthesiser& synth;
        bool startPending = false;
    };

    JavascriptSynthesiser (MainController* mc, const juce::String& id, int numVoices);
    ~JavascriptSynthesiser() override;

    static juce::Identifier getClassType() { return "ScriptSynth"; }
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override;
    juce::String getDescription() const override;
    juce::Path getSymbol() const override;

    //==========================================================================
    float getAttribute (int index) const override;
    void setInternalAttribute (int index, float newValue) override;
    juce::Identifier getIdentifierForParameterIndex (int index) const override;
    int getParameterIndexForIdentifier (const juce::Identifier& id) const override;
    int getNumParameters() const override;
    int getNumAttributes() const override { return getNumParameters(); }

    Processor* getChildProcessor (int index) override;
    const Processor* getChildProcessor (int index) const override;
    int getNumChildProcessors() const override { return numScriptSynthChains; }
    int getNumInternalChains() const override { return numScriptSynthChains; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    void distributeEvent (const VantorEvent& e) override;
    void preStartVoice (int voiceIndex, const VantorEvent& e) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    //==========================================================================
    bool isPolyphonic() const override { return true; }
    bool canHoldScriptNetworks() const override { return true; }

    void registerApiObjects() override;
    const SnippetDocument* getCallbackDocument (int index) const override;
    SnippetDocument* getCallbackDocument (int index) override;
    int getNumCallbackDocuments() const override { return numCallbacks; }

    // Prepares again with the stored rate and block size.
    void afterCompilation() override;

    // The first voice killer of the gain chain and below (null: none).
    NodalisVoiceKiller* findVoiceKiller() const;

    // The rendering voice's value of an extra chain (Extra1Chain or
    // Extra2Chain) at a sample of the block: the chain's control-rate value
    // at sampleIndex / 8 while the chain has values for the voice and the
    // sample lies inside the prepared block, else the chain's constant (1
    // for another chain index). Audio thread, inside the voice rendering.
    float getExtraChainValue (int chainIndex, int sampleIndex) noexcept;

    // The voices the network runs (audio thread; tests).
    const ActiveVoiceList& getActiveVoiceList() const noexcept { return voiceList; }

private:
    friend class Voice;

    // The voice killer found, handed to the holder (and so to the active
    // network).
    void registerVoiceKiller();

    ActiveVoiceList voiceList;
    juce::OwnedArray<SnippetDocument> documents;

    // Voices marked for their start in the network (audio thread).
    int numPendingStarts = 0;

    JUCE_DECLARE_NON_COPYABLE (JavascriptSynthesiser)
};

} // namespace vantor
