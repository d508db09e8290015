#pragma once

// ModulatorSamplerSound: one mapped sample of the sampler. It answers a key
// and velocity zone and a round-robin group, and carries the sample's gain,
// pan, pitch offset, normalisation, loop and range settings and up to three
// envelope tables (gain, pitch, low-pass). The audio lies in one
// StreamingSamplerSound per mic position, taken from the sound pool of the
// sample map's file handler (shared with other sounds of the same reference
// text and the same range settings while the pool allows it: each zone
// plays its own start, end and loop of a file; see getRangeKey).
//
// The sound's "sample" tree in the sample map is the only stored form of its
// settings. Edits go through the tree (setSampleProperty, clamped and
// undoable); the sample map hands every changed property back
// (applyPropertyChange) and the sound refreshes its cached values. The nine
// sample-range properties (isForwardedProperty) go to the mic samples
// instead (applySampleRangeChange), after the sampler's voices were killed.
// A mic sample is shared, so an edited range reaches the other sounds that
// share it until their map loads again (the sample then carries the edited
// range's key: later zones of that range share it, others get their own).
//
// Property reads (getSampleProperty) use the defaults of an absent attribute;
// every number read from the tree goes through the checked conversions, so a
// stored text, NaN or huge value never reaches an integer cast. The sound
// takes stored note, velocity, group and velocity-fade numbers as 0 ... 127,
// a volume of at most 18 dB and a pitch within 100 cents either way (the
// ranges edits keep), so no stored value makes a gain or factor infinite;
// volume, pan and pitch play with their decimals.
//
// Threads:
//   - construction, applyPropertyChange, the setters and the property
//     operations on the message thread or the thread that loads the sample
//     map (loading, script); forwarded properties reach the mic samples on
//     the sample-loading thread (or at once during construction).
//   - the audio thread reads, without a lock: appliesToNote/Velocity, the
//     gain, pitch factor, balance and normalisation gains, the round-robin
//     group, the velocity fade gain, the root note, the quarter count and
//     the envelope-table pointers, all atomics (a table switched off is
//     freed only after the voices were killed).
//   - the sound dies on the message or loading thread. The jobs it queues
//     for the loading thread (whole-sample preloads, freeing switched-off
//     tables, range changes) never read a sound that is being destroyed:
//     the first two hold only what they work on and do nothing once the
//     sound died, a range change holds the sound itself until it ran (or
//     was dropped: its sampler was removed meanwhile).

#include "core/tree/synth/ModulatorSynth.h"
#include "frontend/controller/ControlledObject.h"
#include "sampler/sound/SampleIds.h"
#include "sampler/streaming/StreamingSamplerSound.h"
#include "ui/data/Table.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vantor
{

class SampleMap;
class SamplerSoundOwner;
class ModulatorSamplerSoundPool;

class ModulatorSamplerSound : public ModulatorSynthSound,
                              public ControlledObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ModulatorSamplerSound>;

    enum EnvelopeType
    {
        GainEnvelope = 0,
        PitchEnvelope,
        LowPassEnvelope,
        numEnvelopeTypes
    };

    // A curve drawn over the length of the sample file, stored as the table
    // text of the sound's GainTable, PitchTable or LowPassTable property (the
    // default diagonal exports as the empty text, which removes the table),
    // and its lookup: one value per 32 samples of the first mic sample's
    // file (lookup[k] is the curve at file position 32 k, the curve's x axis
    // spanning the whole file), already in the curve's unit for a table
    // value v:
    //   gain      2 v (0.5 is unity)              "-6.0dB" (floored at -100)
    //   pitch     2^((2 v - 1) / 12)              "100 ct"
    //   low-pass  (1 - (1 - v)^0.2) x 20000 Hz    "20.0 kHz" above 1000 Hz,
    //                                             else "800 Hz"
    // A file under 64 samples (fewer than 3 values) holds the curve's value
    // at 0 throughout.
    //
    // Edits of the table write its text back to the property at once (an
    // undo step) and rebuild the lookup 200 ms after the last edit; the
    // lookup is also built at construction. SampleStart and SampleEnd are
    // taken at every rebuild.
    //
    // Threads: construction and destruction on the message or loading
    // thread; edits, the rebuild timer and rebuilds on the message thread
    // (or an editing thread for synchronous table events); lookUpValue on
    // the audio thread: no lock is waited for (a rebuild under way gives
    // the neutral value), nothing is allocated; applyToBuffer on any other thread (it
    // waits for a running rebuild and allocates).
    class EnvelopeTable : public ComplexDataUIUpdaterBase::EventListener
    {
    public:
        static constexpr int samplesPerValue = 32;
        static constexpr int rebuildDelayMs = 200;

        EnvelopeTable (ModulatorSamplerSound& sound, EnvelopeType type, const juce::String& text);
        ~EnvelopeTable() override;

        EnvelopeType getType() const noexcept { return type; }
        SampleLookupTable& getTable() noexcept { return *table; }

        // (SampleStart, SampleEnd) of the sound at the last rebuild.
        juce::Range<int> getSampleRange() const noexcept { return sampleRange; }
        int getNumElements() const noexcept { return numElements; }

        // Every event but a display-index change: the table's text goes to
        // the property (when it differs) and the rebuild is (re)scheduled.
        void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType eventType, juce::var value) override;

        void rebuildLookup();
        bool isRebuildPending() const;
        // No delayed rebuild runs any more (a table switched off).
        void cancelRebuild();

        // The lookup value at a voice position (source samples from the
        // sample start): loops of the first mic sample fold the position
        // back into the loop; beyond the file the last value, before it the
        // first. While a rebuild on another thread runs (or without a
        // lookup) the neutral value of the type: 1.0 for gain and pitch,
        // 20000 Hz (open) for the low-pass.
        float lookUpValue (double position) noexcept;
        float getNeutralValue() const noexcept;

        // Applies the whole curve to a buffer whose first sample is the file
        // position startOffset: gain in 32-sample ramps (buffers of up to 32
        // samples pass unchanged), pitch by resampling a two-channel buffer
        // (its length changes), low-pass through an envelope filter bank in
        // 32-sample steps.
        void applyToBuffer (juce::AudioSampleBuffer& buffer, int startOffset);

        // A table value in the curve's unit, and its text.
        static float convertValue (EnvelopeType type, float tableValue) noexcept;
        static juce::String getValueText (EnvelopeType type, float tableValue);

        // The lock rebuilds write the lookup under (readers on other threads
        // do not wait for it).
        SpinReadWriteLock& getLookupLock() noexcept { return lookupLock; }

    private:
        struct RebuildTimer;

        float readValue (double position) const noexcept;
        void applyGain (juce::AudioSampleBuffer& buffer, int firstIndex) const;
        void applyPitch (juce::AudioSampleBuffer& buffer, int firstIndex) const;
        void applyLowPass (juce::AudioSampleBuffer& buffer, int firstIndex) const;
        float valueAt (juce::int64 index) const noexcept;

        ModulatorSamplerSound& sound;
        const EnvelopeType type;
        SampleLookupTable::Ptr table;
        juce::Range<int> sampleRange;
        std::unique_ptr<float[]> lookup;
        int numElements = 0;
        mutable SpinReadWriteLock lookupLock;
        std::shared_ptr<RebuildTimer> rebuildTimer;

        JUCE_DECLARE_NON_COPYABLE (EnvelopeTable)
    };

    // Builds one mic sample per mic position (one per child of the tree, or
    // one for the tree itself) and applies every property of the tree; each
    // mic sample then loads its preload once. A monolith map passes its
    // monolith; a map that knows the tree's index among its children passes
    // it (-1: the sound looks it up).
    ModulatorSamplerSound (SampleMap& owner, const juce::ValueTree& data, VlacMonolithInfo::Ptr monolith, int indexInMap = -1);
    ~ModulatorSamplerSound() override;

    //==========================================================================
    bool appliesToNote (int midiNoteNumber) override;
    bool appliesToChannel (int) override { return true; }
    bool appliesToVelocity (int velocity) override;

    //==========================================================================
    // Applies one property value that the tree holds.
    void applyPropertyChange (const juce::Identifier& id, const juce::var& value);
    // Applies a sample-range property to every mic sample (positions and
    // lengths clamped to the mic sample's file).
    void applySampleRangeChange (const juce::Identifier& id, int value);
    // SampleStart, SampleEnd, LoopStart, LoopEnabled, SampleStartMod,
    // LoopEnd, LoopXFade, SampleState and ReleaseStart.
    static bool isForwardedProperty (const juce::Identifier& id);

    //==========================================================================
    // Property access (see the top).
    juce::var getSampleProperty (const juce::Identifier& id) const;
    juce::var getDefaultValue (const juce::Identifier& id) const;
    // The attribute as an int; an absent SampleEnd is the file length, an
    // absent LoopEnd the SampleEnd, everything else 0.
    int getPropertyAsInt (const juce::Identifier& id) const;
    // Writes the value clamped to its range (table texts unclamped); a
    // SampleStart or SampleEnd first moves the properties it would cross.
    // Each write is its own undo step when useUndo is set, unless
    // ownUndoStep is off: then it joins the transaction under way (an edit
    // of several properties undone as one).
    void setSampleProperty (const juce::Identifier& id, const juce::var& value, bool useUndo, bool ownUndoStep = true);
    // The range a write clamps to ((0, 0) without mic samples).
    juce::Range<int> getValueRange (const juce::Identifier& id) const;
    juce::String getSamplePropertyAsText (const juce::Identifier& id) const;

    // Changes the selection by an ECMAScript pattern searched in the sounds'
    // file names: a bare pattern replaces the selection, "add:" adds to it,
    // "sub:" removes from it, "a&b" adds the sounds that every piece
    // matches. An invalid pattern selects nothing. The counted form is the
    // scripts' selection, which keeps its sounds alive past a map reload.
    // False when a search stopped at the calling thread's deadline: the set
    // is then left as it was.
    static bool selectSoundsByFileNamePattern (const juce::String& wildcard, const SamplerSoundOwner& sampler,
                                               juce::SelectedItemSet<ModulatorSamplerSound*>& set);
    static bool selectSoundsByFileNamePattern (const juce::String& wildcard, const SamplerSoundOwner& sampler,
                                               juce::SelectedItemSet<Ptr>& set);

    //==========================================================================
    int getIndexInSampleMap() const;
    int getNumMicSamples() const noexcept { return soundArray.size(); }
    StreamingSamplerSound* getMicSample (int micIndex) const { return soundArray[micIndex].get(); }
    juce::ValueTree getData() const noexcept { return data; }
    SampleMap* getSampleMap() const noexcept { return owner.get(); }

    int getRoundRobinGroup() const noexcept { return rrGroup.load(); }
    float getLinearGain() const noexcept { return gain.load(); }
    double getPitchFactor() const noexcept { return pitchFactor.load(); }
    float getChannelBalanceGain (bool right) const noexcept { return right ? rightBalanceGain.load() : leftBalanceGain.load(); }
    // The normalisation gain while normalised and computed, else 1.
    float getNormalizationGain() const noexcept;
    bool isNormalized() const noexcept { return normalised.load(); }
    double getNumQuarters() const noexcept { return numQuarters.load(); }
    int getRootNote() const noexcept { return rootNote.load(); }

    // [LoVel, HiVel + 1) and [LoKey, HiKey + 1).
    juce::Range<int> getVelocitySpan() const;
    juce::Range<int> getKeySpan() const;
    // The cross-fade gain of a velocity 0 ... 127.
    float getVelocityFadeGain (int velocity) const noexcept;

    // 2^((HiKey - Root) / 12); 1 without mic samples.
    double getHighestPitchRatio() const;
    // The ratio is above 8: streaming cannot keep up.
    bool needsWholeSamplePreload() const { return getHighestPitchRatio() > 8.0; }

    void setRoundRobinGroupCount (int maxGroup);
    void setPurged (bool shouldBePurged);
    void setMicPositionPurged (int micIndex, bool shouldBePurged);
    void setPlayReversed (bool shouldBeReversed);
    bool isPurged() const noexcept { return purged.load(); }
    bool isReversed() const noexcept { return reversed; }
    bool isMultiMicSound() const noexcept { return isMultiMic; }
    bool allFilesExistNow() const noexcept { return allFilesExist.load(); }
    // Checks every mic sample's file again.
    void recheckSampleFiles();

    void calculateNormalizationGain();

    // A reader of a mic position's audio (caller owns it), null without mic
    // samples or when the file cannot be read.
    std::unique_ptr<juce::AudioFormatReader> openMicReader (int micIndex) const;

    // Applies one setting of the sound to a two-channel preview buffer whose
    // first sample is the file position startOffset (the preview of a sound,
    // SamplerSoundPreview.h): Normalized, Volume, Pan, the GainTable,
    // PitchTable and LowPassTable curves (EnvelopeTable::applyToBuffer, when
    // the sound has that table) and LoopEnabled (the loop repeated up to
    // three seconds at the controller's rate, when the loop is not empty and
    // the buffer starts before it); other ids leave the buffer alone. Any
    // thread but the audio thread.
    static void applyPreviewProperty (juce::AudioSampleBuffer& buffer, ModulatorSamplerSound& sound, const juce::Identifier& id, int startOffset);

    // Any thread, the audio thread included: whether a mic sample that is
    // not purged has no preload data (or a lazy load of the sound is under
    // way, which may be filling a buffer already sized).
    bool hasEnabledMicWithoutPreload() const;
    bool hasEnabledMicWithPreload() const;

    // Marks a lazy load of the sound's preloads for its lifetime (the
    // sample-loading thread, while voices may start the sound).
    class ScopedLazyLoad
    {
    public:
        explicit ScopedLazyLoad (ModulatorSamplerSound& s) : sound (s) { sound.lazyLoadsRunning.fetch_add (1); }
        ~ScopedLazyLoad() { sound.lazyLoadsRunning.fetch_sub (1); }

    private:
        ModulatorSamplerSound& sound;

        JUCE_DECLARE_NON_COPYABLE (ScopedLazyLoad)
    };

    // Any thread, the audio thread included. A table that is switched off
    // stays allocated until the sampler's voices were killed (or the sound
    // dies), so a voice that read the pointer before never reads freed
    // memory.
    EnvelopeTable* getEnvelope (EnvelopeType type) const noexcept { return envelopes[(size_t) type].load (std::memory_order_acquire); }

    // Set by the sampler before it drops all sounds: queued range updates
    // leave the sound alone.
    void setDeletePending() noexcept { beingDeleted.store (true); }
    bool isDeletePending() const noexcept { return beingDeleted.load(); }

    // The 128 x 128 grid of the highest round-robin group per note (row)
    // and velocity (column).
    struct RoundRobinMap
    {
        void clear() { std::fill (cells.begin(), cells.end(), (uint8_t) 0); }
        // -1 outside 0 ... 127.
        int getHighestGroup (int note, int velocity) const noexcept;
        void raise (int note, int velocity, int group) noexcept;

        std::array<uint8_t, 128 * 128> cells {};
    };

    void addToRoundRobinMap (RoundRobinMap& map) const;

    // "C" for 0, else the magnitude and " R" or " L".
    static juce::String getBalanceText (int balance);

private:
    friend class juce::WeakReference<ModulatorSamplerSound>;

    void attachMicSample (juce::ValueTree sampleData, const VlacMonolithInfo::Ptr& monolith, int indexInMap);
    // applyPropertyChange for a property already told by its code (the
    // property kinds of the .cpp; 0 for one the sound only stores).
    void applyProperty (int code, const juce::Identifier& id, const juce::var& value);
    // The text of the zone's range settings (rangeValues, "-" for one the
    // tree does not hold): the mic samples carry it, and the pool shares a
    // sample only between zones whose texts are equal.
    juce::String getRangeKey() const;
    static int getRangeIndex (const juce::Identifier& id);
    void preloadWholeSampleForHighPitch();
    void adjustDependentRanges (const juce::Identifier& id, int n, bool useUndo, bool ownUndoStep);
    // Root, HiKey, LoKey, HiVel, LoVel, RRGroup and both velocity fades:
    // ints of 0 ... 127.
    static bool isMidiProperty (const juce::Identifier& id);
    // The property clamped to 0 ... 127 as an int (key, velocity, group ids).
    int getMidiProperty (const juce::Identifier& id, int fallback) const;
    int getFirstFileLength() const;
    // The same, read from the file (its readers opened and closed again)
    // while it is not known yet.
    int readFirstFileLength() const;
    ModulatorSamplerSoundPool* getPool() const;
    SamplerSoundOwner* getOwnerSampler() const;

    juce::WeakReference<SampleMap> owner;
    juce::ValueTree data;
    juce::UndoManager* undoManager = nullptr;
    // Owned: published with a release store, taken back with an exchange.
    std::array<std::atomic<EnvelopeTable*>, numEnvelopeTypes> envelopes {};
    // Tables switched off while voices may still read them: freed after the
    // voices were killed, or with the sound. Shared with the queued job that
    // frees them, which may run while the sound dies on another thread.
    struct RetiredEnvelopes
    {
        std::mutex lock;
        std::vector<std::unique_ptr<EnvelopeTable>> tables;
    };

    // The flag and the list live in one block (one allocation per sound);
    // each pointer below keeps the whole block.
    struct SharedState
    {
        std::atomic<bool> alive { true };
        RetiredEnvelopes retired;
    };

    static std::shared_ptr<SharedState> makeSharedState();
    std::shared_ptr<SharedState> sharedState = makeSharedState();

    std::shared_ptr<RetiredEnvelopes> retired { sharedState, &sharedState->retired };
    void retireEnvelope (std::unique_ptr<EnvelopeTable> table);
    // Cleared first by the destructor; shared with the jobs queued for the
    // loading thread, which then do nothing.
    std::shared_ptr<std::atomic<bool>> alive { sharedState, &sharedState->alive };

    // What the audio thread reads is atomic: the thread that applies a tree
    // change writes it while voices play.
    std::atomic<float> normalizationGain { -1.0f };
    std::atomic<bool> normalised { false };
    std::atomic<bool> purged { false };
    bool reversed = false;
    std::atomic<double> numQuarters { 0.0 };
    std::atomic<int> upperVelocityXFade { 0 };
    std::atomic<int> lowerVelocityXFade { 0 };
    std::atomic<int> rrGroup { 1 };
    // Read by voices when they start, written when the tree changes.
    std::atomic<int> rootNote { 0 };
    // The tree's HiKey and Root as MIDI numbers (127 and 0 while absent),
    // kept as they are applied: getHighestPitchRatio reads them (the memory
    // walk asks every sound) instead of searching the tree.
    std::atomic<int> treeHiKey { 127 };
    std::atomic<int> treeRoot { 0 };
    int maxRRGroup = 1;
    // A span of MIDI numbers in one atomic word (lowest << 8 | highest, -1
    // while empty), so that a reader sees both ends of the same edit.
    class MidiSpan
    {
    public:
        bool contains (int v) const noexcept;
        // Both ends, -1 while empty.
        void getEnds (int& lowest, int& highest) const noexcept;
        // [from, to], from clamped to 0 ... 127 and to at most 127; empty
        // when to < from.
        void set (int from, int to) noexcept;

    private:
        std::atomic<int> packed { -1 };
    };

    MidiSpan velocityRange;
    MidiSpan keyRange;
    std::atomic<float> gain { 1.0f };
    std::atomic<double> pitchFactor { 1.0 };
    std::atomic<float> leftBalanceGain { 1.0f };
    std::atomic<float> rightBalanceGain { 1.0f };
    juce::BigInteger purgedChannels;
    std::atomic<bool> allFilesExist { true };
    bool isMultiMic = false;
    std::atomic<bool> beingDeleted { false };
    std::atomic<int> lazyLoadsRunning { 0 };
    juce::ReferenceCountedArray<StreamingSamplerSound> soundArray;
    juce::WeakReference<StreamingSamplerSound> firstSound;
    bool asyncPropertyChanges = true;
    // Set once the constructor applied the tree: later range changes refresh
    // the mic samples' range keys.
    bool constructed = false;

    // The range settings as the tree held them when they were applied
    // (SampleStart, SampleEnd, SampleStartMod, LoopEnabled, LoopStart,
    // LoopEnd, LoopXFade, ReleaseStart); filled from the tree before the mic
    // samples are attached, then by applySampleRangeChange (which runs on
    // the loading thread, where the tree is not read).
    std::array<std::optional<int>, 8> rangeValues;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ModulatorSamplerSound)
    JUCE_DECLARE_NON_COPYABLE (ModulatorSamplerSound)
};

} // namespace vantor
