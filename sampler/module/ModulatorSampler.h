#pragma once

// ModulatorSampler: the sound generator that plays mapped samples streamed
// from disk. It is a ModulatorSynth whose sounds are the
// ModulatorSamplerSounds of its SampleMap, with two more chains ("Sample
// Start", voice-start modulators only, and "Group Fade"), eight crossfade
// tables, up to eight mic-position channels and the round-robin group state
// that picks the sounds of a note-on.
//
// Structure (voices, channels, sounds, preload buffers) changes through the
// deferred-call rule of SamplerSoundOwner: at once on the sample-loading
// thread while the module is not live (or that thread kind owns the
// SampleLock), otherwise after its voices were killed, on that thread. The
// audio thread never changes the sound list.
//
// The sound list: the synth's sound array, changed under the controller's
// SampleLock and the write side of the sound lock. getNumSounds and
// getSamplerSound take a small list lock as well, so the message thread may
// read while the loading thread adds or removes sounds; the audio thread
// reads the array without a lock (it never renders while the list changes:
// voices are killed and audio is held first).
//
// The group state (current group, mask, pending per-event states) is
// written and read on the audio thread (scripts' note callbacks run there
// too); the active-group count that the voice limit depends on is mirrored
// in an atomic for the other threads.
//
// Threads: construction, state, parameters from the message, script or
// loading thread (parameters also from the audio thread through
// automation); note handling on the audio thread; see each call.

#include "core/tree/synth/ModulatorSynth.h"
#include "core/tree/ProcessorWithExternalData.h"
#include "frontend/processor/NonRealtimeProcessor.h"
#include "sampler/sound/ModulatorSamplerSound.h"
#include "sampler/sound/SampleMap.h"
#include "sampler/sound/SamplerSoundOwner.h"
#include "sampler/module/SamplerEnvelopeFilter.h"
#include "sampler/module/TimestretchOptions.h"
#include "nodes/core/StretchTempoSyncer.h"
#include "ui/lookandfeel/TempoListener.h"
#include "sampler/streaming/StreamingSamplerVoice.h"
#include "ui/data/Table.h"
#include "ui/infrastructure/messaging/SuspendableTimer.h"
#include "ui/infrastructure/lockfree/SpinLock.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace vantor
{

class PoolReference;

class ModulatorSampler : public ModulatorSynth,
                         public LookupTableProcessor,
                         public SamplerSoundOwner,
                         public NonRealtimeProcessor,
                         public SuspendableTimer::Manager
{
public:
    enum Parameters
    {
        PreloadSize = ModulatorSynth::numModulatorSynthParameters,
        BufferSize,
        VoiceAmount,
        RRGroupAmount,
        SamplerRepeatMode,
        PitchTracking,
        OneShot,
        CrossfadeGroups,
        Purged,
        Reversed,
        UseStaticMatrix,
        LowPassEnvelopeOrder,
        Timestretching,
        numModulatorSamplerParameters
    };

    enum InternalChains
    {
        SampleStartModulation = ModulatorSynth::numInternalChains,
        CrossFadeModulation,
        numModulatorSamplerChains
    };

    enum EditorStates
    {
        SampleStartChainShown = ModulatorSynth::numModulatorSynthEditorStates,
        SettingsShown,
        WaveformShown,
        MapPanelShown,
        TableShown,
        MidiSelectActive,
        CrossfadeTableShown,
        BigSampleMap,
        ChannelShown,
        numModulatorSamplerEditorStates
    };

    enum RepeatMode
    {
        KillRetriggered = 0,
        ReleaseRetriggered,
        KeepAll,
        KillOlderDuplicates
    };

    static constexpr int maxVoiceAmount = 256;
    static constexpr int maxChannels = 8;
    // The largest BufferSize, in samples per streaming buffer. Every
    // streaming voice (one per mic position of a voice) holds two of them
    // in two float channels: 1 MB a streaming voice, 256 MB for the most
    // voices of one mic position (twice that in the slow disk mode). A
    // larger stored value is lowered to it before any buffer is sized.
    static constexpr int maxBufferSize = 65536;
    static constexpr int numCrossfadeTables = 8;
    static constexpr int maxPendingGroupStates = 63;

    // One mic position: its name suffix (swapped atomically), whether it
    // plays and its level.
    struct ChannelData
    {
        void setSuffix (const juce::String& s);
        juce::String getSuffix() const;

        juce::ValueTree exportAsValueTree() const;
        void restoreFromValueTree (const juce::ValueTree& v);

        std::atomic<bool> enabled { true };
        std::atomic<float> level { 1.0f };

    private:
        std::shared_ptr<const juce::String> suffix = std::make_shared<const juce::String>();
    };

    // The mask state: which groups play. With singleGroup only the current
    // group (1-based) plays, else every group whose bit (the group number)
    // is set.
    struct GroupState
    {
        std::uint64_t mask = 0;
        bool singleGroup = true;
        std::uint8_t activeCount = 0;
        std::uint8_t currentGroup = 1;
    };

    struct Documentation : public ProcessorDocumentation
    {
        Documentation();
    };

    // The sound collector of a sampler sorted by group: one list of sounds
    // per round-robin group (list g - 1 holds the sounds whose RRGroup
    // property is g), so a note-on only asks the sounds of the current group.
    // The lists are rebuilt on the message thread (at construction and when
    // the map, its sounds or a sound's RRGroup change) and swapped in under
    // the write side of its lock; collection on the audio thread takes the
    // read side. Construction and destruction on the message thread.
    class GroupedRoundRobinCollector : public ModulatorSynth::SoundCollectorBase,
                                      public SampleMap::Listener,
                                      private juce::AsyncUpdater
    {
    public:
        explicit GroupedRoundRobinCollector (ModulatorSampler& sampler);
        ~GroupedRoundRobinCollector() override;

        // Audio thread: the sounds of the current group that can play the
        // note (without its transpose amount); at most 255.
        void collectSounds (const VantorEvent& noteOn, ModulatorSynth::SoundList& soundsToStart) override;

        void onMapChanged (const PoolReference&) override { triggerAsyncUpdate(); }
        void onSampleProperty (ModulatorSamplerSound*, const juce::Identifier& id, const juce::var&) override;
        void onSoundsChanged() override { triggerAsyncUpdate(); }

        // Message thread: builds the lists now.
        void rebuild();

        // Any thread (read lock): the number of lists and a list's size.
        int getNumGroups() const;
        int getNumSoundsInGroup (int group) const;

    private:
        void handleAsyncUpdate() override { rebuild(); }

        using GroupLists = std::vector<std::vector<ModulatorSamplerSound::Ptr>>;

        juce::WeakReference<ModulatorSampler> sampler;
        juce::WeakReference<SampleMap> map;
        mutable SpinReadWriteLock lock;
        GroupLists groups;

        JUCE_DECLARE_NON_COPYABLE (GroupedRoundRobinCollector)
    };

    // Runs the purging of mic positions on the message thread: every sound
    // that is not purged as a whole has each mic sample purged whose channel
    // record is disabled (and the others unpurged), then the preloads are
    // refreshed. While the sound pool is busy the update is tried again every
    // 100 ms. Trigger from any thread; destroyed with its sampler.
    class AsyncPurger : public juce::AsyncUpdater,
                        private juce::Timer
    {
    public:
        explicit AsyncPurger (ModulatorSampler& sampler);
        ~AsyncPurger() override;

        void handleAsyncUpdate() override;

    private:
        void timerCallback() override;

        ModulatorSampler& sampler;

        JUCE_DECLARE_NON_COPYABLE (AsyncPurger)
    };

    // Raises the sampler's loading flag for its lifetime (loading or message
    // thread). At its end the flag takes its earlier value; when that was
    // off (the outermost scope), the memory usage is refreshed, a sampler
    // change is announced and the sample map announces a sound change. Safe
    // when the sampler is deleted before the scope ends.
    class ScopedLoadingState
    {
    public:
        explicit ScopedLoadingState (ModulatorSampler& sampler);
        ~ScopedLoadingState();

    private:
        juce::WeakReference<ModulatorSampler> sampler;
        bool previous = false;

        JUCE_DECLARE_NON_COPYABLE (ScopedLoadingState)
    };

    ModulatorSampler (MainController* mc, const juce::String& id, int numVoices);
    ~ModulatorSampler() override;

    // Message thread: stops the sample map's update timer while the plug-in
    // is suspended and restarts it (when it was running) on resumption.
    void suspendStateChanged (bool shouldBeSuspended) override;

    // Message or loading thread (reads the file): the sample properties
    // ("Metadata" tree) of an audio file with "FileName" set to the file's
    // reference (relative to "{PROJECT_FOLDER}" inside the project's samples
    // folder); an invalid tree when the path is not absolute or no format of
    // the project's sample pool reads the file.
    juce::ValueTree parseSampleFile (const juce::String& path);

    // The sample reference of a file as parseSampleFile writes it (any
    // thread but the audio thread).
    juce::String createSampleReference (const juce::File& file);

    //==========================================================================
    // Processor
    juce::Identifier getType() const override { return "StreamingSampler"; }
    juce::String getName() const override { return "Sampler"; }
    juce::String getDescription() const override { return "The main sampler class of Vantor."; }
    std::unique_ptr<ProcessorDocumentation> createDocumentation() const override;

    float getAttribute (int index) const override;
    void setInternalAttribute (int index, float newValue) override;

    Processor* getChildProcessor (int index) override;
    const Processor* getChildProcessor (int index) const override;
    int getNumChildProcessors() const override { return numModulatorSamplerChains; }
    int getNumInternalChains() const override { return numModulatorSamplerChains; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    //==========================================================================
    // ModulatorSynth: voices and notes (audio thread except setVoiceLimit).
    int getNumActiveVoices() const override;
    void setVoiceLimit (int limit) override;
    void renderNextBlockWithModulators (juce::AudioSampleBuffer& outputBuffer, const VantorEventBuffer& inputEvents) override;
    void distributeEvent (const VantorEvent& e) override;
    void preStartVoice (int voiceIndex, const VantorEvent& e) override;
    bool soundCanBePlayed (ModulatorSynthSound* sound, int channel, int note, float velocity) override;
    void noteOffForEvent (const VantorEvent& noteOff) override;
    void handleRetriggeredNote (ModulatorSynthVoice* voice) override;

    //==========================================================================
    // SamplerSoundOwner
    Processor& getSamplerModule() override { return *this; }
    int getNumSounds() const override;
    ModulatorSamplerSound* getSamplerSound (int index) const override;
    void addSamplerSound (ModulatorSamplerSound* sound) override;
    void deleteSound (ModulatorSamplerSound* sound) override;
    SpinReadWriteLock& getSoundLock() const override { return soundLock; }
    int getRRGroupAmount() const override { return rrGroupAmount.load(); }
    int getPreloadSize() const override;
    bool isReversed() const override { return reversed.load(); }
    bool isPurged() const override { return purged.load(); }
    bool isLoadingSampleMap() const override { return loading; }
    void refreshReleaseStartFlag() override;
    void deleteAllSounds() override;
    void prepareForSampleMap (const juce::ValueTree& tree) override;
    void sampleMapWasBuilt() override;
    void sendSampleMapChangeMessage() override;

    // Message or loading thread: replaces the low-pass envelope filter bank
    // by a new one (one active stage), prepared when a sample rate is known.
    // The replaced bank is kept until the sampler's voices were killed (the
    // deferred-call rule frees it then), so a voice that still reads it
    // stays valid.
    void createEnvelopeFilter() override;
    // Any thread except the audio thread: the banks held (the current one
    // and those replaced but not yet freed).
    int getNumKeptEnvelopeFilters() const;
    // Any thread; null until a sound made its low-pass table.
    SamplerEnvelopeFilter* getEnvelopeFilter() const noexcept { return envelopeFilter.load (std::memory_order_acquire); }

    // The thread that starts voices: forgets the last started voice, zeroes
    // the note's velocity entry, hides the display position and announces a
    // sampler change.
    void clearLastStartedVoice (int note);

    //==========================================================================
    // Structure (message, script or loading thread; deferred-call rule).

    // min (n, 256) voices; lowers VoiceLimit to it when it is above. The
    // voices are made again, and every module of the sampler's tree gets
    // per-voice states for a larger count (made before the audio lock, put
    // in place under it with the voices); a smaller count keeps them. When
    // one module cannot have the memory, none grows and the count stays as
    // it was (a console error says so).
    void setVoiceAmount (int n);
    int getSamplerVoiceAmount() const noexcept { return voiceAmount.load(); }
    void setNumChannels (int n);
    int getNumMicPositions() const noexcept { return numChannels.load(); }
    // Channel count and suffixes from a list of names (nothing for none).
    void setNumMicPositions (const juce::StringArray& suffixes);
    ChannelData& getChannelData (int index) { return channels[(size_t) juce::jlimit (0, maxChannels - 1, index)]; }
    void setRRGroupAmount (int n);
    void updateRRGroupAmountFromSounds();
    void refreshVoiceLimit();
    int getSoftVoiceLimit() const noexcept { return softVoiceLimit.load(); }

    // (deleteAllSounds: resets every voice, then drops every sound under
    // the SampleLock.)
    // Removes the sound at the index (ignored outside the list).
    void deleteSoundAt (int index);
    // With the sound lock's write side: every sound and the map's tree go.
    void clearSampleMap();
    // Runs SampleMap::load with the tree (deferred-call rule).
    void loadEmbeddedSampleMap (const juce::ValueTree& tree);
    // Loads the map of the reference from the pool; nothing when it is the
    // loaded one. Under the sound lock's write side.
    void loadSampleMap (const PoolReference& reference);

    // Loads the current reference again through the deferred-call rule;
    // nothing for a map built from a tree or an absolute file that is gone.
    void reloadCurrentSampleMap();
    // A monolith map that found no monolith when it was built (its samples
    // were missing) is built again, from its pool reference or else from its
    // own tree, through the deferred-call rule; true when a rebuild was
    // asked for. Any other map is left as it is. Message or loading thread.
    bool reloadMapMissingItsMonolith();
    // f at once, unless loading work for this sampler is queued: then after
    // it, on the sample-loading thread.
    void callNowOrAfterPendingJobs (std::function<void (ModulatorSampler&)> f);
    void nonRealtimeModeChanged (bool isNonRealtime) override;
    // Any thread: whether deferred loading work for this sampler is queued.
    bool hasPendingSampleJobs() const;

    // Any thread: the position the sample display shows (-1: none).
    void setCurrentSamplePosition (double position) noexcept { samplePosition.store (position); }
    double getCurrentSamplePosition() const noexcept { return samplePosition.load(); }

    // The display values of the last started voice, written by the audio
    // thread when it starts a voice: its sound (an identity to compare
    // with, never to read through; null while no voice was started or after
    // it ended) and where its start lies inside the sound's SampleStartMod
    // range (0 ... 1, 0 for an empty range). A new sound announces a sampler
    // change (slot 4). Read from any thread.
    void setLastStartedSound (const ModulatorSamplerSound* sound, double sampleStartPosition) noexcept;
    const ModulatorSamplerSound* getLastStartedSound() const noexcept { return lastStartedSound.load(); }
    double getSampleStartDisplayPosition() const noexcept { return sampleStartDisplay.load(); }

    // Message thread: the sound of the map that the last started voice
    // plays, found by identity in the sound list (null when there is none
    // or it has left the map meanwhile).
    ModulatorSamplerSound::Ptr findLastStartedSound() const;

    // Any thread but the audio thread: the sound at the index, its
    // reference taken under the list lock (null outside the list).
    ModulatorSamplerSound::Ptr getSamplerSoundPtr (int index) const;

    //==========================================================================
    // Purging (message, script or loading thread).

    // The Purged parameter: 0 playing, 1 purged, 2 lazy loading (others are
    // clamped). Leaving lazy loading always runs the purge step, so that
    // every preload is loaded again (or freed).
    void setPurgeMode (int mode);
    // Nothing when the flag has that value already; otherwise the debug log
    // hears of it. Asynchronously (deferred-call rule): the flag, every
    // sound, then the preloads and the memory usage. Synchronously: the flag
    // and the sounds only, under the sound lock's read side.
    void setPurged (bool shouldBePurged, bool asynchronous);
    // Nothing when unchanged. With refresh (deferred-call rule): the
    // preloads, the voices' lazy-load jobs and the memory usage.
    void setLazyLoading (bool shouldLoadLazily, bool refresh);
    bool isLazyLoading() const noexcept { return lazyLoad.load(); }
    // Enables or disables a mic position (0 ... 7; nothing when unchanged)
    // and lets the async purger free or load its samples.
    void setMicPositionEnabled (int index, bool shouldBeEnabled);
    AsyncPurger& getAsyncPurger() noexcept { return *asyncPurger; }

    // Moves the display position while a sound preview plays
    // (SamplerSoundPreview.h).
    class SoundPreviewFollower;
    SoundPreviewFollower& getSoundPreviewFollower() noexcept { return *soundPreviewFollower; }

    void setPreloadMultiplier (int m);
    int getPreloadMultiplier() const noexcept { return preloadMultiplier.load(); }
    // The preload run for every sound; false when stopped or a sample failed.
    bool preloadAllSounds();
    void refreshPreloadSizes();
    bool isPreloadPending() const noexcept { return preloadPending.load(); }
    // Makes the monolith samples' decoder states ahead for an offline render
    // (off the audio thread: prepareToPlay and the preloads call it while the
    // host renders offline, an export renderer before it renders). A switch to offline that reaches the sampler
    // only on the audio thread makes nothing there: a sample without its
    // state then streams through the loading thread, as in real time.
    void prepareOfflineReads();
    // The same for one mic sample just preloaded, when the host renders
    // offline (the loading thread, where sounds are loaded).
    void prepareOfflineReadsWhileOffline (StreamingSamplerSound& s);
    // Sizes the shared voice buffers (unless fastMode; under the audio lock
    // while on air: not from the audio thread) and sums what the samples
    // hold.
    void refreshMemoryUsage (bool fastMode = false);
    juce::int64 getMemoryUsage() const noexcept { return memoryUsage.load(); }
    void refreshStreamingBuffers();
    int getStreamingBufferSize() const noexcept { return bufferSize.load() * preloadMultiplier.load(); }
    vlac::VlacSampleBuffer& getTemporaryVoiceBuffer() noexcept { return temporaryVoiceBuffer; }
    juce::AudioSampleBuffer& getStretchScratchBuffer() noexcept { return stretchScratchBuffer; }
    // The streaming voices' conversion scratch, shared by all of them (they
    // render one after the other on the audio thread).
    StreamingSamplerVoice::ConversionScratch& getConversionScratch() noexcept { return conversionScratch; }

    // The voices' render buffers and pitch steps: one block for all voices
    // instead of two allocations per voice. Each voice index has its part:
    // getVoiceChannelsPerPart() channels of getVoiceSamplesPerPart() samples,
    // then that many samples + 8 of pitch steps. Its samples are not zeroed
    // (a voice clears or writes its block's range before anything reads it).
    // Message or loading thread under the audio lock (prepareToPlay and
    // createVoices hold it around the block and the voices' prepare):
    // prepareVoiceBlock grows the block for that many voices of blocks of up
    // to blockSize (it never shrinks); a grown block moves, so every voice
    // is prepared again after it (the two callers do that). The block the
    // voices used until then is returned: its owner frees it once no voice
    // points into it (after the voices were prepared again).
    juce::HeapBlock<float> prepareVoiceBlock (int numVoices, int channelsPerVoice, int blockSize);
    // The start of a voice's part, or null when the block has none of that
    // shape (the voice then uses storage of its own).
    float* getVoiceBlockPart (int voiceIndex, int channelsPerVoice, int samplesPerBlock) const noexcept;
    int getVoiceSamplesPerPart() const noexcept { return voicePartSamples; }
    int getVoiceChannelsPerPart() const noexcept { return voicePartChannels; }
    // The channels a voice of this sampler renders (two per mic position).
    int getChannelsPerVoice() const noexcept { return numChannels.load() > 1 ? 2 * numChannels.load() : 2; }
    bool isUsingFloatBuffers() const noexcept { return ! sampleMap->isMonolith(); }

    SampleMap* getSampleMap() const noexcept { return sampleMap.get(); }
    Table* getCrossfadeTable (int index) const;

    //==========================================================================
    // Groups (audio thread, script callbacks).
    bool setActiveGroup (int group, int eventId = -1);
    bool setMultiGroupIndex (int group, bool enabled, int eventId = -1);
    int getCurrentRRGroup() const noexcept { return groupState.currentGroup; }
    // The group of the first per-event entry whose event id has the low 16
    // bits of eventId; the current group for -1 or when none has.
    int getActiveGroupForEventId (int eventId) const noexcept;
    void setRoundRobinEnabled (bool shouldAdvance) noexcept { autoAdvance.store (shouldAdvance); }
    bool isRoundRobinEnabled() const noexcept { return autoAdvance.load(); }
    const GroupState& getGroupState() const noexcept { return groupState; }
    int getGroupForLastNoteOn() const noexcept { return lastNoteOnGroup; }
    int getVelocityOfNote (int note) const noexcept { return noteVelocities[(size_t) juce::jlimit (0, 127, note)]; }
    // Mask bit i of groups 0 ... 63 set unless list[i] is -1; the active
    // count becomes count. With an event id the change goes to that event.
    bool setMultiGroupIndexFromList (const int* list, int numEntries, int count, int eventId = -1);
    // Group -1: the current group. A gain that is no normal finite number
    // counts as 0; groups outside the list are ignored. Switches the group
    // gains on.
    void setRRGroupVolume (int group, float linearGain);
    // The constant gain factor of a voice. With crossfaded groups: the
    // crossfade value of the last crossfade calculation while the "Group
    // Fade" chain is on and holds modulators, else 1. Otherwise the group
    // gain of the current group while group gains are on (0 for a group
    // without an entry), else 1.
    float getGroupGain() const noexcept;

    // Audio thread. Crossfade table `index` at the input clamped to 0 ... 1
    // (posting the input as the table's display position); 0 when the
    // table is missing.
    float getCrossfadeTableValue (int index, float input) const;
    // The group fade of one voice and block for the group index (group - 1):
    // in multi-group mode the index is taken modulo the active-group count
    // (unchanged while that count is 0); only indexes 0 ... 7 have a table.
    // A block whose "Group Fade" values move gets them through the table at
    // audio rate (returned, indexed by sample; the crossfade value becomes
    // 1); otherwise the table's value at the block's first value becomes the
    // crossfade value and the voice's stored chain value, and null is
    // returned.
    const float* calculateCrossfadeModulation (int voiceIndex, int startSample, int numSamples, int groupIndex);
    float getCrossfadeValue() const noexcept { return crossfadeValue; }
    // Whether any sound applies to the note (message or script thread).
    bool isNoteNumberMapped (int note) const;
    void refreshRRMap();
    int getRRGroupsForMessage (int note, int velocity) const noexcept { return rrMap.getHighestGroup (note, velocity); }

    //==========================================================================
    // Time stretch.

    // Message, script or loading thread: copies the options and applies them
    // to the tempo records and every voice (deferred-call rule).
    void setTimestretchOptions (const TimestretchOptions& options);
    TimestretchOptions getTimestretchOptions() const;
    // Any thread: r clamped to 0.0625 ... 2 (not finite: ignored).
    void setTimestretchRatio (double r) noexcept;
    // 1 while stretching is off; tempo-synced: min (2, host tempo / the
    // sample tempo of the first voice record with one (only the record of
    // the voice being started or rendered while there is one), or the
    // stored ratio when no record has a tempo; otherwise the stored ratio.
    double getTimestretchRatio() const noexcept;
    bool isTempoSynced() const noexcept { return tempoSynced.load(); }
    // Audio thread: the ratio with the tempo records pointed at the voice.
    double getTimestretchRatioForVoice (int voiceIndex) noexcept;

    // Follows the host tempo while the mode is TempoSynced: one entry per
    // voice (the entry of the voice being started or asked for while the
    // voice handler names one, all entries otherwise).
    using TempoSyncer = nodalis::core::stretch_tempo_syncer<maxVoiceAmount>;

    // The tempo of one voice's sample (audio thread).
    const TempoSyncer::Entry& getVoiceTempo (int voiceIndex) const noexcept { return tempoSyncer.getEntry (voiceIndex); }
    void setHostTempo (double bpm) noexcept { tempoSyncer.tempoChanged (bpm); }

    // Message thread: installs a GroupedRoundRobinCollector as the sound
    // collector (or removes it) under the audio lock; nothing when the state
    // is unchanged.
    void setSortByRRGroup (bool shouldSort);
    GroupedRoundRobinCollector* getGroupedCollector() const noexcept { return groupedCollector; }

    bool isOneShot() const noexcept { return oneShot.load(); }
    bool hasReleaseStart() const noexcept { return releaseStartFlag.load(); }

private:
    // The thread kinds that may run a structural change at once besides the
    // loading thread (the script thread for voices and embedded maps).
    bool callStructural (std::function<void()> f, bool allowScriptThread);
    void setGroupState (const GroupState& s) noexcept;
    const float* applyConstantCrossfade (ModulatorChain::BufferedChain& chain, int voiceIndex, int tableIndex, float input);
    // The state of a new per-event entry (the slot after the last when the
    // list is full, then not counted).
    GroupState* appendPendingState (int eventId, int currentGroup) noexcept;
    void createVoices();
    // Gives every voice the streaming buffer size and the lazy-load setting
    // (reset first, unless they were just made).
    void applyStreamingBufferSettings (bool resetVoices);
    bool preloadSound (StreamingSamplerSound* s, int size);

public:
    // Any thread but the audio thread: one text of the controller's debug
    // logger (purging, failed preloads; DebugLogger::logMessage).
    void logToDebugLog (const juce::String& message);

private:

    // Places of the two chains in the synth's buffered chains.
    static constexpr int sampleStartEntry = 2;
    static constexpr int crossFadeEntry = 3;

    std::unique_ptr<SampleMap> sampleMap;
    std::unique_ptr<AsyncPurger> asyncPurger;
    std::unique_ptr<SoundPreviewFollower> soundPreviewFollower;
    // The installed collector (owned by the synth), null when not sorting.
    GroupedRoundRobinCollector* groupedCollector = nullptr;

    mutable SpinReadWriteLock soundLock;
    // Guards the sound array for readers off the audio thread.
    mutable SpinLock soundListLock;

    ModulatorChain* sampleStartChain = nullptr;
    ModulatorChain* crossFadeChain = nullptr;

    std::array<ChannelData, maxChannels> channels;
    std::atomic<int> numChannels { 1 };

    std::atomic<int> preloadSize { 8192 };
    std::atomic<int> bufferSize { 4096 };
    std::atomic<int> voiceAmount { 0 };
    std::atomic<int> softVoiceLimit { 2 };
    std::atomic<int> rrGroupAmount { 1 };
    std::atomic<int> repeatMode { KillOlderDuplicates };
    std::atomic<bool> pitchTracking { true };
    std::atomic<bool> oneShot { false };
    std::atomic<bool> crossfadeGroups { false };
    std::atomic<bool> purged { false };
    std::atomic<bool> lazyLoad { false };
    std::atomic<bool> reversed { false };
    std::atomic<bool> useStaticMatrix { false };
    std::atomic<int> lowPassOrder { 0 };
    std::atomic<SamplerEnvelopeFilter*> envelopeFilter { nullptr };
    std::atomic<bool> preloadErrorShown { false };
    // The banks made and not yet freed; guarded by envelopeFilterLock (the
    // message and the loading thread both make banks). Never touched by the
    // audio thread, which reads only envelopeFilter.
    juce::CriticalSection envelopeFilterLock;
    std::vector<std::unique_ptr<SamplerEnvelopeFilter>> envelopeFilters;
    void dropEnvelopeFilters();
    void dropRetiredEnvelopeFilters();
    std::atomic<int> preloadMultiplier { 1 };
    std::atomic<bool> preloadPending { false };
    std::atomic<juce::int64> memoryUsage { 0 };
    std::atomic<bool> releaseStartFlag { false };
    bool loading = false;
    bool deleting = false;

    // Group state (audio thread).
    GroupState groupState;
    std::atomic<int> activeGroupCount { 0 };
    std::atomic<bool> autoAdvance { true };
    struct PendingGroupState
    {
        int eventId = -1;
        GroupState state;
    };
    std::array<PendingGroupState, maxPendingGroupStates + 1> pendingStates;
    int numPendingStates = 0;
    int lastNoteOnGroup = 1;
    std::array<std::uint8_t, 128> noteVelocities {};
    ModulatorSamplerSound::RoundRobinMap rrMap;
    std::array<float, 128> groupGains;
    // The last group fade value (audio thread).
    float crossfadeValue = 1.0f;

    void applyTimestretchOptions();
    void startTimestretch (int voiceIndex);

    // Time stretch: the options' fields (the engine name swapped whole), the
    // stored ratio and the per-voice tempo records.
    std::atomic<int> stretchMode { 0 };
    std::atomic<double> stretchTonality { 0.0 };
    std::atomic<bool> stretchSkipLatency { false };
    std::atomic<double> stretchQuarters { 0.0 };
    std::shared_ptr<const juce::Identifier> stretchEngine = std::make_shared<const juce::Identifier>();
    std::atomic<double> stretchRatio { 1.0 };
    std::atomic<bool> tempoSynced { false };
    std::atomic<double> samplePosition { -1.0 };
    std::atomic<const ModulatorSamplerSound*> lastStartedSound { nullptr };
    std::atomic<double> sampleStartDisplay { 0.0 };
    // Its handler's voice is the one being started or asked for (-1: none).
    nodalis::VoiceHandler tempoVoices { true };
    TempoSyncer tempoSyncer;
    std::atomic<bool> useGroupGains { false };

    // Shared voice buffers, sized by refreshMemoryUsage.
    vlac::VlacSampleBuffer temporaryVoiceBuffer { true, 2, 0 };
    juce::AudioSampleBuffer stretchScratchBuffer { 2, 0 };
    StreamingSamplerVoice::ConversionScratch conversionScratch;

    // See prepareVoiceBlock.
    juce::HeapBlock<float> voiceBlock;
    int voiceParts = 0;
    int voicePartChannels = 0;
    int voicePartSamples = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ModulatorSampler)
    JUCE_DECLARE_NON_COPYABLE (ModulatorSampler)
};

} // namespace vantor
