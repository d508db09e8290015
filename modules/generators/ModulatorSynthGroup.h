#pragma once

// ModulatorSynthGroup ("SynthGroup", "Synthesiser Group"): a sound generator
// that plays up to eight child generators as one instrument. Each group voice
// starts voices in its children (one per unison voice and collected sound),
// renders those child voices itself, mixes them with each child's gain and
// balance, passes the group's pitch modulation down and applies the group's
// gain modulation and voice effects on top. The children never render on
// their own; only polyphonic effects are allowed in their effect chains.
//
// Parameters beside the four of every generator: 4 "EnableFM", 5
// "CarrierIndex", 6 "ModulatorIndex" (child numbers counted from 1; -1 or 0
// is none), 7 "UnisonoVoiceAmount" (1 ... 256; the voice limit becomes
// 256 / U and the two unison chains are bypassed at U = 1), 8
// "UnisonoDetune" (semitones at the outer unison voices), 9
// "UnisonoSpread" (1: the outer unison voices fully left and right), 10
// "ForceMono" (not stored), 11 "KillSecondVoices" (at most the two latest
// voices of a key sound).
//
// Child modules: 0 ... 3 the chains of every generator, 4 "Detune Mod", 5
// "Spread Mod" (gain-mode chains at control rate, multiplying detune and
// spread), 6 + i child i (child number c is index c + 5).
//
// FM: with "EnableFM" on and carrier and modulator naming two different
// existing children, the modulator's voice renders first and
// F = 1 + output x modulator gain, limited to 1e-8 ... 1000, multiplies the
// carrier's pitch per sample; only these two children play then. The FM
// state is checked on the sample-loading thread after the voices were killed
// (a setter on an audio thread hands the check to the message thread first).
//
// Unison: unison voice u of U sits at g = u / (U - 1) x 2 - 1; it plays
// 2^(g x detune / 12) times the pitch at gain 1 / sqrt U, panned by
// g x spread; every child voice started with U > 1 gets a random start
// offset of 0 ... 440 samples.
//
// A group voice keeps its child voices in 16 slot lists of 8 (voice of
// unison voice u of group voice v in list (u + U x v) mod 16); a full list
// takes no further child voice, which is then not started.
//
// Adding a child: a ninth is refused; effects that are not polyphonic are
// removed (message window "Removed non-polyphonic FX"); a sampler child with
// another voice amount is asked about ("Different Voice Amount detected",
// OK resizes it, Cancel refuses the child). The question is asked only on
// the message thread: elsewhere it answers OK at once.
//
// Threads: rendering, note handling and the voice lists on the audio thread
// under the audio lock; the handler on the tree-building thread (it takes
// the iterator and audio locks while live); parameters from any thread.

#include "core/tree/chains/Chain.h"
#include "core/tree/synth/ModulatorSynth.h"
#include "core/tree/synth/ModulatorSynthVoice.h"
#include "ui/infrastructure/lockfree/LockfreeAsyncUpdater.h"

#include <array>
#include <atomic>
#include <vector>

namespace vantor
{

class ModulatorSynthGroup;

//==============================================================================
class ModulatorSynthGroupSound : public ModulatorSynthSound
{
public:
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
    bool appliesToVelocity (int) override { return true; }
};

//==============================================================================
class ModulatorSynthGroupVoice : public ModulatorSynthVoice
{
public:
    static constexpr int numSlotLists = 16;
    static constexpr int slotListSize = 8;
    static constexpr int maxChildVoiceIndex = 256;
    static constexpr int maxChildren = 8;

    // A child voice this group voice started: k is its child-voice index
    // (unison voice u of group voice v: u + U x v).
    struct ChildVoice
    {
        ModulatorSynthVoice* voice = nullptr;
        ModulatorSynth* child = nullptr;
        int k = 0;
        int eventId = 0;
        bool isModulator = false;
    };

    struct SlotList
    {
        std::array<ChildVoice, slotListSize> items;
        int count = 0;

        bool isFull() const noexcept { return count >= slotListSize; }
        void removeAt (int i) noexcept;
    };

    struct ChildEntry
    {
        ModulatorSynth* child = nullptr;
        bool enabled = false;
    };

    explicit ModulatorSynthGroupVoice (ModulatorSynthGroup* group);

    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* sound, int pitchWheel) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void calculateBlock (int startSample, int numSamples) override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void resetVoice() override;
    void checkRelease() override;

    // Called by the group when a child comes or goes (under the audio lock).
    void addChildEntry (ModulatorSynth* child) noexcept;
    void removeChildEntry (ModulatorSynth* child) noexcept;

    // Resets every child voice of every slot list and empties them.
    void resetChildVoices() noexcept;

    // Marks every child voice as being killed.
    void killChildVoices() noexcept;

    // Starts the voices of one child for child-voice index k; false when the
    // group had to reset its voices (this one included).
    bool startChildVoices (ModulatorSynth* child, int k, bool isModulator);

    // The child voices held, the FM modulator's included.
    int getNumChildVoices() const noexcept;

    // The child voices of the slot list (tests and meters).
    const SlotList& getSlotList (int index) const noexcept { return slots[(size_t) (index & (numSlotLists - 1))]; }

    int getUnisonCount() const noexcept { return unisonCount; }
    bool isFmNote() const noexcept { return fmNote; }

    // The unison factors of child-voice index k for U voices.
    struct UnisonValues
    {
        float detune = 1.0f, gain = 1.0f, left = 1.0f, right = 1.0f;
    };

    static UnisonValues calculateUnisonValues (int k, int U, double detune, float spread, float detuneMod, float spreadMod) noexcept;

private:
    ModulatorSynthGroup& getGroup() const noexcept;

    // The child voice's modulation for the sub-block with the group's pitch
    // merged in and its uptime delta scaled (the unison detune included).
    void prepareChildVoice (ModulatorSynth* child, ModulatorSynthVoice* v, int startSample, int numSamples, float detune);

    // Renders the child voices of child c in slot k into the voice buffer;
    // with fm set, its values scale the pitch per sample.
    void renderChild (ModulatorSynth* c, int k, int startSample, int numSamples, const float* fm);

    // False when nothing could be rendered (the end test is skipped then).
    bool renderFm (int startSample, int numSamples);

    bool shouldPlay (const ChildEntry& e) const noexcept;

    std::array<SlotList, numSlotLists> slots;
    std::array<ChildEntry, maxChildren> childList;
    int numChildEntries = 0;
    int numStarted = 0;
    int unisonCount = 1;
    bool fmNote = false;
    float detuneModValue = 1.0f, spreadModValue = 1.0f;
    std::vector<float> fmSignal, pitchScratch;
    juce::Random random;
};

//==============================================================================
class ModulatorSynthGroup : public ModulatorSynth,
                            public Chain
{
public:
    enum SpecialParameters
    {
        EnableFM = ModulatorSynth::numModulatorSynthParameters,
        CarrierIndex,
        ModulatorIndex,
        UnisonoVoiceAmount,
        UnisonoDetune,
        UnisonoSpread,
        ForceMono,
        KillSecondVoices,
        numSynthGroupParameters
    };

    enum InternalChains
    {
        DetuneModulation = ModulatorSynth::numInternalChains,
        SpreadModulation,
        numGroupInternalChains
    };

    enum GroupModulationEntries
    {
        DetuneEntry = 2,
        SpreadEntry = 3
    };

    static constexpr int maxChildren = ModulatorSynthGroupVoice::maxChildren;
    static constexpr int maxUnisonVoices = 256;

    struct Documentation : public ModulatorSynth::Documentation
    {
        Documentation();
    };

    class ModulatorSynthGroupHandler : public Chain::Handler
    {
    public:
        explicit ModulatorSynthGroupHandler (ModulatorSynthGroup& g) : group (g) {}

        void add (Processor* newProcessor, Processor* siblingToInsertBefore) override;
        void remove (Processor* processorToBeRemoved, bool deleteProcessor = true) override;
        Processor* getProcessor (int index) override;
        const Processor* getProcessor (int index) const override;
        int getNumProcessors() const override;
        void clear() override;

    private:
        ModulatorSynthGroup& group;
    };

    ModulatorSynthGroup (MainController* mc, const juce::String& id, int numVoices);
    ~ModulatorSynthGroup() override;

    static juce::Identifier getClassType() { return juce::Identifier ("SynthGroup"); }
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override;
    juce::String getDescription() const override;

    //==========================================================================
    // Module.
    std::unique_ptr<ProcessorDocumentation> createDocumentation() const override;
    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void setInternalAttribute (int index, float newValue) override;
    Processor* getChildProcessor (int index) override;
    const Processor* getChildProcessor (int index) const override;
    int getNumChildProcessors() const override { return numGroupInternalChains + children.size(); }
    int getNumInternalChains() const override { return numGroupInternalChains; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    //==========================================================================
    // Generator.
    int getNumActiveVoices() const override;
    void preVoiceRendering (int startSample, int numSamples) override;
    void distributeEvent (const VantorEvent& e) override;
    void resetAllVoices() override;
    void killAllVoices() override;
    int collectSoundsToBeStarted (const VantorEvent& noteOn) override;
    void clearInternalBuffer() override;
    void handleRetriggeredNote (ModulatorSynthVoice* voice) override;
    bool checkVoiceLimit (int numVoicesToStart) override;

    // A group voice lives without a gain envelope (until its children end or
    // it is killed).
    bool requiresGainEnvelope() const override { return false; }

    //==========================================================================
    // Chain.
    Processor* getParentProcessor() override { return this; }
    const Processor* getParentProcessor() const override { return this; }
    using Processor::getParentProcessor;
    Chain::Handler* getHandler() override { return &handler; }
    const Chain::Handler* getHandler() const override { return &handler; }

    //==========================================================================
    int getNumChildren() const noexcept { return children.size(); }

    // Child number c (counted from 1), or null.
    ModulatorSynth* getChildByNumber (int c) const noexcept { return c >= 1 ? children[c - 1] : nullptr; }

    bool isFmValid() const noexcept { return fmValid.load(); }
    bool isCarrierSampler() const noexcept { return carrierIsSampler.load(); }
    int getCarrierNumber() const noexcept { return carrierIndex.load(); }
    int getModulatorNumber() const noexcept { return modulatorIndex.load(); }
    int getUnisonVoiceAmount() const noexcept { return unisonVoices.load(); }
    double getUnisonDetune() const noexcept { return unisonDetune.load(); }
    float getUnisonSpread() const noexcept { return unisonSpread.load(); }
    bool isForcingMono() const noexcept { return forceMono.load(); }

    // The number of voices child c needs for the current note (the note-on
    // table); 0 for a child without an entry.
    int getNumVoicesNeeded (const ModulatorSynth* child) const noexcept;

    // The FM state from the settings (under the audio lock).
    void checkFmState();

private:
    friend class ModulatorSynthGroupVoice;

    // Whether child number c is a sampler (under the audio lock off the
    // audio thread).
    bool isChildASampler (int c);

    // Hands the FM check to the sample-loading thread after a voice kill; on
    // an audio thread the message thread is asked to do that first.
    void scheduleFmCheck();

    // Takes an FM check from an audio thread to the message thread: the
    // trigger only sets a flag. It is its own timer, not the interface's
    // pooled updates, which rest while no editor is open (host automation
    // switches FM then too).
    struct FmCheckRelay : public LockfreeAsyncUpdater
    {
        explicit FmCheckRelay (ModulatorSynthGroup& g) : group (g) {}
        void handleAsyncUpdate() override;
        ModulatorSynthGroup& group;
    };

    struct NoteOnEntry
    {
        ModulatorSynth* child = nullptr;
        int numVoices = 0;
    };

    ModulatorSynthGroupHandler handler;
    juce::Array<ModulatorSynth*> children;
    std::array<NoteOnEntry, maxChildren> noteOnTable;
    int numNoteOnEntries = 0;

    std::atomic<bool> enableFm { false };
    std::atomic<int> carrierIndex { -1 };
    std::atomic<int> modulatorIndex { -1 };
    std::atomic<int> unisonVoices { 1 };
    std::atomic<double> unisonDetune { 0.0 };
    std::atomic<float> unisonSpread { 1.0f };
    std::atomic<bool> forceMono { false };
    std::atomic<bool> killSecondVoices { true };
    std::atomic<bool> fmValid { false };
    std::atomic<bool> carrierIsSampler { false };

    FmCheckRelay fmCheckRelay { *this };

    JUCE_DECLARE_NON_COPYABLE (ModulatorSynthGroup)
};

} // namespace vantor
