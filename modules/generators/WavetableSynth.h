#pragma once

// WavetableSynth ("WavetableSynth"): plays the sounds of a wavetable bank
// (modules/generators/WavetableBank.h). A sound is a run of equally long
// single-cycle tables (one or two channels); a voice reads the current table
// at the note's pitch and blends the two neighbouring tables at the table
// index, 0 ... 1 across the tables.
//
// Attributes after the four of every generator: 4 "HqMode" (cubic instead of
// linear reading, default on), 5 "LoadedBankIndex" (1-based bank number,
// default -1; a change kills the voices and loads the bank on the
// sample-loading thread), 6 "TableIndexValue" (0 ... 1, default 1; reaches
// the table index through an 80 ms ramp), 7 "RefreshMipmap" (a voice
// re-chooses its sound from its pitch after every block). Stored as "HqMode",
// "LoadedBankIndex", "TableIndexValue" and "RefreshMipMap".
//
// Extra chains: 4 "Table Index" (gain: scales the index), 5 "Table Index
// Bipolar" (bipolar: added to the ramped index first), both read at control
// rate.
//
// Table index t = clamp ((ramp + bipolar) x scale, 0, 1), mirrored (1 - t)
// for a reversed bank. Tables lo = floor (t (amount - 1)) and lo + 1 are
// blended by the fraction.
//
// A sound whose tables are empty (no "data", "amount" below 1 or above the
// sample count) applies to no note. The read position is kept in double and
// wrapped into the table at every block end, so a held note keeps its pitch
// and waveform however long it lasts.
//
// Threads: as every generator (ModulatorSynth.h). The sounds change only on
// the sample-loading thread after the voices were killed (under the audio
// lock and the synthesiser's lock); a bank index set on an audio thread goes
// to the message thread first. The table-index ramp belongs to the audio
// thread; its target is an atomic. The display on the message thread: it
// reads the sound the last started voice plays from an atomic that voice
// sets at each block, and takes it only while the sounds still hold it.
// The displayed table index is the 0 ... 1 position before the mirroring
// of a reversed bank (the last started voice's at each block, the set
// value while no voice plays); the waterfall reads it with a counted copy
// of a sound, taken under the lock the bank load swaps the sounds under,
// and gets none while a load is under way.

#include "core/tree/synth/ModulatorSynth.h"
#include "core/tree/synth/ModulatorSynthVoice.h"
#include "nodes/containers/SoftBypass.h"
#include "ui/infrastructure/lockfree/LockfreeAsyncUpdater.h"
#include "ui/views/displays/WaveformComponent.h"

#include <atomic>
#include <bitset>

namespace vantor
{

class WavetableSound : public ModulatorSynthSound
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<WavetableSound>;

    // Builds the sound from one child of a bank tree.
    explicit WavetableSound (const juce::ValueTree& soundTree);

    // Only a sound with tables applies to its notes.
    bool appliesToNote (int note) override;
    bool appliesToChannel (int) override { return true; }
    bool appliesToVelocity (int) override { return true; }

    // The playback rate; recomputes the pitch ratio. Returns the root
    // frequency.
    double setSampleRate (double playbackRate);

    bool isUsable() const noexcept { return tableSize > 0; }
    bool isStereo() const noexcept { return stereo; }
    float getReversed() const noexcept { return reversed; }
    int getAmount() const noexcept { return amount; }
    int getTableSize() const noexcept { return tableSize; }
    int getRootNote() const noexcept { return rootNote; }
    double getStoredSampleRate() const noexcept { return storedSampleRate; }
    bool isDynamicPhase() const noexcept { return dynamicPhase; }
    double getPitchRatio() const noexcept { return pitchRatio; }
    double getLowestFrequency() const noexcept { return lowestFrequency; }
    double getHighestFrequency() const noexcept { return highestFrequency; }
    float getTablePeak (int table) const noexcept { return juce::isPositiveAndBelow (table, peaks.size()) ? peaks[table] : 0.0f; }
    float getMaxPeak() const noexcept { return maxPeak; }
    float getNormalisationGain() const noexcept { return 1.0f; }

    // The first sample of a table of a channel (channel 1 of a mono sound is
    // channel 0).
    const float* getTable (int channel, int table) const noexcept;
    const juce::AudioBuffer<float>& getTables() const noexcept { return tables; }

    static double frequencyOfNote (double note) noexcept { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }

private:
    juce::AudioBuffer<float> tables;
    bool stereo = false;
    float reversed = 0.0f;
    int amount = 64;
    int tableSize = 0;
    int rootNote = 0;
    double storedSampleRate = 48000.0;
    bool dynamicPhase = false;
    std::bitset<128> notes;
    double lowestFrequency = 0.0, highestFrequency = 0.0;
    double playbackRate = 44100.0;
    double pitchRatio = 1.0;
    juce::Array<float> peaks;
    float maxPeak = 0.0f;
};

class WavetableSynth;

class WavetableSynthVoice : public ModulatorSynthVoice
{
public:
    explicit WavetableSynthVoice (ModulatorSynth* owner);

    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* sound, int pitchWheel) override;
    void calculateBlock (int startSample, int numSamples) override;
    void resetVoice() override;

    // Chooses the sound for the note's frequency times the pitch factor (or
    // takes the given one); a new sound keeps the relative phase.
    void updateSound (double pitchFactor, WavetableSound* given);

    // The synthesiser's modes, read at every block.
    bool isHqMode() const noexcept;
    bool isRefreshingMipmap() const noexcept;

    WavetableSound* getCurrentSound() const noexcept { return currentSound; }
    double getReadPosition() const noexcept { return uptime; }

private:
    WavetableSynth& synth() const noexcept;

    WavetableSound* currentSound = nullptr;
    int tableSize = 0;
    int noteNumber = 0;
    double noteFrequency = 0.0;
    double storedIncrement = 0.0;
};

class WavetableSynth : public ModulatorSynth,
                       public WaveformComponent::Broadcaster
{
public:
    enum SpecialParameters
    {
        HqMode = ModulatorSynth::numModulatorSynthParameters,
        LoadedBankIndex,
        TableIndexValue,
        RefreshMipmap,
        numWavetableSynthParameters
    };

    enum ExtraChains
    {
        TableIndexChain = ModulatorSynth::numInternalChains,
        TableIndexBipolarChain,
        numWavetableSynthChains
    };

    static constexpr juce::uint32 chainColour = 0xff4d54b3;
    static constexpr int rampMilliseconds = 80;

    WavetableSynth (MainController* mc, const juce::String& id, int numVoices);
    ~WavetableSynth() override;

    static juce::Identifier getClassType() { return juce::Identifier ("WavetableSynth"); }
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override;
    juce::String getDescription() const override;

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void setInternalAttribute (int index, float value) override;

    Processor* getChildProcessor (int index) override;
    const Processor* getChildProcessor (int index) const override;
    int getNumChildProcessors() const override { return numWavetableSynthChains; }
    int getNumInternalChains() const override { return numWavetableSynthChains; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    void getWaveformTableValues (int displayIndex, const float** tableValues, int& numValues, float& normalizeValue) override;

    //==========================================================================
    // Loads the stored bank (sample-loading thread, voices killed).
    void loadBank();

    // Replaces every sound by those of the bank tree's children.
    void loadSoundsFromTree (const juce::ValueTree& bankTree);

    juce::StringArray getBankNames();

    // The table index for a sample of the block (one ramp step); the chain
    // values are those the rendering voice set with setChainValues.
    float getTableIndexValue (int sampleIndex) noexcept;

    // The rendering voice's chain values for the block (audio thread).
    void setChainValues (const float* scale, float scaleConstant, const float* bipolar, float bipolarConstant, bool bipolarActive) noexcept;

    // A note-on: the ramp jumps to its target (audio thread).
    void jumpTableIndexToTarget() noexcept;

    // The last started voice's sound, for the display (audio thread).
    void setShownSound (WavetableSound* s) noexcept { shownSound.store (s, std::memory_order_relaxed); }

    // "HqMode" and "RefreshMipmap" as the voices read them (any thread).
    bool isHqMode() const noexcept { return hqMode.load (std::memory_order_relaxed); }
    bool isRefreshingMipmap() const noexcept { return refreshMipmap.load (std::memory_order_relaxed); }

    // The shown position, 0 ... 1 before the mirroring (any thread).
    float getDisplayTableIndex() const noexcept { return displayIndex.load (std::memory_order_relaxed); }
    void setDisplayTableIndex (float v) noexcept { displayIndex.store (v, std::memory_order_relaxed); }
    float getReversed() const noexcept { return reversed.load (std::memory_order_relaxed); }
    int getNumRampSteps() const noexcept { return ramp.numSteps; }
    int getNumLoads() const noexcept { return numLoads.load(); }

    // The sound at that index without a lock or reference count (the audio
    // thread; the sounds change only while no voice renders).
    WavetableSound* getSoundUnchecked (int index) const noexcept;

    // The sound at that index (under the synthesiser's lock), or null.
    WavetableSound::Ptr getWavetableSound (int index) const;

    // The same for a display: none while a bank load is under way (any
    // thread but the audio thread).
    WavetableSound::Ptr getWavetableSoundForDisplay (int index) const;

    // Whether a bank load is building or swapping the sounds.
    bool isLoadingBank() const noexcept { return numLoadsUnderWay.load() > 0; }

    // The number of sounds (under the synthesiser's lock; 0 while a load is
    // under way).
    int getNumSoundsForDisplay() const;

private:
    struct BankIndexRelay : public LockfreeAsyncUpdater
    {
        explicit BankIndexRelay (WavetableSynth& s) : synth (s) {}
        void handleAsyncUpdate() override;
        WavetableSynth& synth;
    };

    void scheduleBankLoad();

    std::atomic<bool> hqMode { true }, refreshMipmap { false };
    std::atomic<int> bankIndex { 0 };
    std::atomic<float> target { 1.0f };
    std::atomic<float> displayIndex { 1.0f };
    std::atomic<float> reversed { 0.0f };
    std::atomic<int> numLoads { 0 };
    std::atomic<int> numLoadsUnderWay { 0 };

    // The table-index ramp (audio thread; set up at prepare).
    nodalis::bypass::LinearRamp ramp { 1.0f, 1.0f };

    // The rendering voice's chain values.
    const float* scaleValues = nullptr;
    const float* bipolarValues = nullptr;
    float scaleConstant = 1.0f, bipolarConstant = 0.0f;
    bool bipolarActive = false;

    WavetableSound::Ptr displayedSound;

    // The sound of the last started voice (set on the audio thread, read by
    // the display; null before a voice rendered and after a bank load).
    std::atomic<WavetableSound*> shownSound { nullptr };
    BankIndexRelay bankRelay { *this };
};

} // namespace vantor
