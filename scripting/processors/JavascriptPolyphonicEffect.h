#pragma once

// JavascriptPolyphonicEffect ("PolyScriptFX"): a voice effect whose
// processing is the polyphonic node network its script builds. The script
// has two callbacks, onInit and onControl ("number value", as the other
// script modules); the network runs once per voice of the generator on that
// voice's buffer and gets the notes that belong to the voice.
//
// Voices: a voice start lists the voice, resets the network's state of that
// voice and hands it the note-on (ActiveVoiceList); later events reach the
// voices they concern (note-offs by event id, all-notes-off as one note-off
// per voice, controllers by channel, others to every voice). The module is
// its networks' voice resetter: a voice the network ends leaves the list, as
// does a voice the generator resets. When the network holds a node that
// resets voices (a voice_manager or silent_killer), the effect reports its
// tail as active while a voice is listed, which keeps the generator's voice
// alive after its own envelopes ended, until the network ends it; a network
// without one never keeps a voice: it ends with its generator and leaves
// the list then (a network whose voices ring on ends them with a
// silent_killer).
//
// Silence: while the network suspends on silence, a voice whose output was
// silent for more than 500 ms of blocks is skipped while its input is
// silent and processed again as soon as it is not. Without a network the
// effect may suspend on silence, has no tail and leaves the audio as it is.
//
// Parameters: the active (or fallback) network's root parameters while it
// forwards controls, else the interface's components.
//
// Value tree: the effect's, the content values, then the script state (with
// the networks).
//
// Threads: voices, events and rendering on the audio thread: the active
// network is read under a try of the network lock (a block that finds a
// writer passes unchanged and a voice start then lists nothing); nothing
// there allocates or waits. Parameters from any thread. prepare, restore
// and the compilation where the module tree is changed or compiled.

#include "core/tree/effects/VoiceEffectProcessor.h"
#include "scripting/processors/ActiveVoiceList.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace vantor
{

class JavascriptPolyphonicEffect : public VoiceEffectProcessor,
                                   public ProcessorWithScriptingContent,
                                   public JavascriptProcessor,
                                   public ostrin::Types::VoiceResetter
{
public:
    enum Callback
    {
        onInit = 0,
        onControl,
        numCallbacks
    };

    static constexpr int maxVoiceChannels = 16;

    JavascriptPolyphonicEffect (MainController* mc, const juce::String& id, int numVoices);
    ~JavascriptPolyphonicEffect() override;

    static juce::Identifier getClassType() { return "PolyScriptFX"; }
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override;
    juce::String getDescription() const override;
    juce::Path getSymbol() const override;
    juce::Component* createEditor() override { return nullptr; }

    // No child modules.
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
    bool hasTail() const override;
    bool isSuspendedOnSilence() const override;

    void handleVantorEvent (const VantorEvent& e) override;
    void renderVoice (int voiceIndex, juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;
    void applyEffect (int, juce::AudioSampleBuffer&, int, int) override {}
    void startVoice (int voiceIndex, const VantorEvent& e) override;
    void reset (int voiceIndex) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    //==========================================================================
    void handleVoiceReset (bool allVoices, int voiceIndex) override;
    int countActiveVoices() const override { return voiceList.getNumActiveVoices(); }
    bool getStateFlag() const override { return hasTail(); }

    //==========================================================================
    bool isPolyphonic() const override { return true; }
    bool canHoldScriptNetworks() const override { return true; }

    void registerApiObjects() override;
    const SnippetDocument* getCallbackDocument (int index) const override;
    SnippetDocument* getCallbackDocument (int index) override;
    int getNumCallbackDocuments() const override { return numCallbacks; }

    // Prepares again with the stored rate and block size.
    void afterCompilation() override;

    const ActiveVoiceList& getActiveVoiceList() const noexcept { return voiceList; }

private:
    // f (the active network) under a try of the network lock; whenBusy
    // while another thread changes the networks (also without a network,
    // f gets null).
    template <class Function, class Result>
    Result withActiveNetwork (Function&& f, Result whenBusy) const;

    ActiveVoiceList voiceList;
    juce::OwnedArray<SnippetDocument> documents;

    JUCE_DECLARE_NON_COPYABLE (JavascriptPolyphonicEffect)
};

} // namespace vantor
