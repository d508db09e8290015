#pragma once

// GlobalModulatorContainer ("GlobalModulatorContainer"): a sound generator
// that makes no sound. Its gain chain, renamed "Global Modulators" (mode 3,
// every modulator type admitted), runs ordinary modulators as a generator
// runs its chains, and the container keeps their values where modules
// anywhere in the tree read them (the global modulators,
// modules/modulators/GlobalModulators.h):
// - one entry per voice-start modulator: the value of the last note-on of
//   each note number (128 values, 0 until a note sets them);
// - one entry per time-variant modulator: the block's control-rate values
//   (value of sample s at index s / 8), 1.0 while it is bypassed;
// - one entry per envelope: 256 channels of control-rate values, one per
//   voice index.
// The lists follow the chain: every add, remove or move and every restore
// rebuilds them (values are dropped); a removed modulator leaves them before
// the chain lets go of it, and a modulator marked for deletion is no longer
// used. A module rendered before the container in a block reads the previous
// block's values.
//
// Cables: a modulator of the chain may push its value into global routing
// cables (connectToGlobalCable; a pair is held once): a voice-start modulator
// at each note-on (only its first cable), a time-variant modulator once per
// rendered slice, an envelope per voice block (the first value of the voice's
// block). Cable pairs are not stored with the module.
//
// The pitch and effect chains are disabled; voices are silent and end as
// soon as no envelope of the chain plays for them. No default envelope is
// added and voices start without one.
//
// Threads:
// - rendering, note-ons and the lookups (getVoiceStartValue,
//   getTimeVariantData, getEnvelopeData): the audio thread. Nothing there
//   allocates or waits: the cable lists are read under a non-blocking read
//   of the container's lock, and a slice whose read finds a writer skips its
//   cables.
// - connectToGlobalCable: any thread (scripts), under the write side.
// - refreshList (chain changes, restore) and prepareToPlay: the
//   tree-building thread; new lists are built outside and swapped in under
//   the audio lock when the module is live.

#include "core/tree/synth/ModulatorSynth.h"
#include "core/tree/synth/ModulatorSynthVoice.h"
#include "modules/generators/BasicGenerators.h"
#include "nodes/routing/GlobalRoutingManager.h"
#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"

#include <memory>

namespace vantor
{

class GlobalModulatorContainer;

class GlobalModulatorContainerSound : public AnyNoteSound {};

class GlobalModulatorContainerVoice : public ModulatorSynthVoice
{
public:
    using ModulatorSynthVoice::ModulatorSynthVoice;

    // Active with increment 1 and position 0; no sound.
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* sound, int pitchWheel) override;

    // Silence, then the envelopes' cables get this voice's first value.
    void calculateBlock (int startSample, int numSamples) override;

    // Stays while an envelope of the chain plays for this voice (unless its
    // kill fade has gone silent).
    void checkRelease() override;
};

class GlobalModulatorContainer : public ModulatorSynth,
                                 public Chain::Handler::Listener
{
public:
    using CablePtr = nodalis::routing::GlobalRoutingManager::Cable::Ptr;

    // The voices whose envelope values are kept.
    static constexpr int NumEnvelopeVoices = 256;

    static constexpr int NumNotes = 128;

    GlobalModulatorContainer (MainController* mc, const juce::String& id, int numVoices);
    ~GlobalModulatorContainer() override;

    static juce::Identifier getClassType() { return juce::Identifier ("GlobalModulatorContainer"); }
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override;
    juce::String getDescription() const override;

    bool requiresGainEnvelope() const override { return false; }
    void addDefaultEnvelope() override {}

    // The base's, then every kept buffer is resized to the block size
    // (content kept).
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    // The base's, then refreshList.
    void restoreFromValueTree (const juce::ValueTree& v) override;

    // The time-variant modulators render into their entries; their cables
    // get the modulator's last value.
    void preVoiceRendering (int startSample, int numSamples) override;

    // The base's, then each voice-start entry stores its modulator's value
    // for the voice under the event's note number.
    void preStartVoice (int voiceIndex, const VantorEvent& e) override;

    // Rebuilds the data lists from the chain (see the header comment).
    void refreshList();

    // The chain reports an add, remove, move or clear.
    void processorChanged (Chain::Handler::EventType t, Processor* p) override;

    //==========================================================================
    // Lookups by source modulator (audio thread).

    // The source's pending start value while it is not -1, else the value
    // kept for the note (1.0 for a note outside 0 ... 127); 1.0 for a source
    // without an entry.
    float getVoiceStartValue (const Processor* source, int noteNumber) const noexcept;

    // The source's control-rate values from the offset on; null for a source
    // without an entry, an unsized buffer or an offset outside it.
    const float* getTimeVariantData (const Processor* source, int offset) const noexcept;

    // The source's values for the voice from the offset on; null for a
    // source without an entry, a voice outside 0 ... 255 or an offset outside
    // the buffer.
    const float* getEnvelopeData (const Processor* source, int offset, int voiceIndex) const noexcept;

    //==========================================================================
    // Adds the pair (once) to the list of the modulator's kind, or removes
    // every matching pair from all lists.
    void connectToGlobalCable (Modulator* m, CablePtr cable, bool add);

    // The number of pairs held for voice-start, time-variant and envelope
    // modulators.
    int getNumCableConnections (int kind) const;

    // The first value of each envelope cable's modulator for the voice
    // block (voice -1: the modulator's last value); called by the voices.
    void sendEnvelopeValuesToCables (int voiceIndex, int startSample);

    // Whether an envelope of the chain still plays for the voice.
    bool isEnvelopePlaying (int voiceIndex) const noexcept;

    ModulatorChain* getGlobalModulatorChain() const noexcept { return getGainChain(); }

private:
    struct VoiceStartEntry
    {
        juce::WeakReference<Processor> modulator;
        float values[NumNotes] {};
    };

    struct TimeVariantEntry
    {
        juce::WeakReference<Processor> modulator;
        juce::AudioSampleBuffer buffer { 1, 0 };
        bool filledWhileBypassed = false;
    };

    struct EnvelopeEntry
    {
        juce::WeakReference<Processor> modulator;
        juce::AudioSampleBuffer buffer { NumEnvelopeVoices, 0 };
    };

    struct DataLists
    {
        juce::OwnedArray<VoiceStartEntry> voiceStart;
        juce::OwnedArray<TimeVariantEntry> timeVariant;
        juce::OwnedArray<EnvelopeEntry> envelopes;
    };

    struct CableConnection
    {
        juce::WeakReference<Processor> modulator;
        CablePtr cable;
    };

    enum CableListKind
    {
        VoiceStartCables = 0,
        TimeVariantCables,
        EnvelopeCables,
        numCableLists
    };

    // The entry of the list whose modulator is the source, or null.
    template <class Entry>
    static Entry* findEntry (const juce::OwnedArray<Entry>& list, const Processor* source) noexcept
    {
        for (auto* e : list)
            if (e->modulator.get() == source)
                return e;

        return nullptr;
    }

    // A buffer of the block size, zeroed (empty for a size of 0).
    static void sizeBuffer (juce::AudioSampleBuffer& b, int numSamples, bool keepContent);

    // The lists of the chain's modulators but the leaving one (none at all
    // with empty), swapped in under the audio lock when the module is live.
    void rebuildLists (const Processor* leaving, bool empty);

    // The chain's hook after each modulator saw an event.
    void sendVoiceStartValueToCable (Modulator* m, const VantorEvent& e);

    // The chain's hook after each envelope rendered a voice.
    void storeEnvelopeValues (int voiceIndex, EnvelopeModulator* env, const float* values, int startIndex, int numValues);

    std::unique_ptr<DataLists> lists;
    juce::Array<CableConnection> cableLists[numCableLists];
    mutable SpinReadWriteLock cableLock;

    JUCE_DECLARE_NON_COPYABLE (GlobalModulatorContainer)
};

} // namespace vantor
