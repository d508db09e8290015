#pragma once

// ModulatorSynth: the base of every sound generator of the module tree (the
// plain generators, the sampler, the scripted synthesiser, the group and the
// containers). It joins a juce::Synthesiser (voices, sounds, pedals), a module
// and a routable processor with its routing matrix, and owns four fixed child
// chains:
//   0 "Midi Processor"   the MIDI processor chain
//   1 "GainModulation"   gain modulation (a buffered chain, GainMode)
//   2 "PitchModulation"  pitch modulation (a buffered chain, PitchMode)
//   3 "FX"               the effect chain
// Subclasses may add further buffered chains before they finalise (the last
// step of every generator constructor is finaliseModulationChains).
//
// One block (renderNextBlockWithModulators):
//   1. the block's events are prepared (copied, run through the MIDI
//      processor chain and put on the 8-sample raster);
//   2. the block is rendered in sub-blocks split at the event timestamps;
//      each event is handled between two sub-blocks, events at or beyond the
//      block's end after the last one. A sub-block is: the monophonic
//      modulation and the voice effects' per-block modulation, every active
//      voice (each runs its voice effects on its own buffer and adds into the
//      internal buffer), the monophonic gain modulation on the summed voices,
//      then every effect's per-block step (the monophonic effects process
//      here);
//   3. the master effects process the internal buffer;
//   4. each internal channel j is added into the output channel that the
//      routing matrix connects it to, times gain x balance gain (left gain
//      for even j, right gain for odd j);
//   5. the matrix meters and the output peaks (second and fourth display
//      values: gain x balance gain x peak of channels 0 and 1).
//
// Parameters: 0 "Gain" (0.25 at construction, default 1.0), 1 "Balance"
// (-1 ... 1; beyond that fully one-sided; left gain cos (p) x sqrt 2, right
// gain sin (p) x sqrt 2 with p = (b + 1) x pi / 4, both 1.0 at 0), 2
// "VoiceLimit" (2 ... 256; the effective limit is the limit up to 8, above
// that max (8, limit x factor) where the factor follows the global voice
// amount setting: 2 -> 0.5, 4 -> 0.25, 8 -> 0.125, otherwise 1; 0.25 on the
// mobile plug-in-extension device types), 3 "KillFadeTime" (ms; a killed
// voice falls to -60 dB in that time).
//
// Bypass: the render-bypassed flag follows the bypass state only once the
// voices are gone (the thread guard's killVoicesAndCall); bypassing fades the
// master effects out, leaving bypass restores them.
//
// Value tree: the "Processor" tree, the "RoutingMatrix" child, then "Gain",
// "Balance", "VoiceLimit", "KillFadeTime" (doubles) and "IconColour" (ARGB
// in lower-case hex). A missing property restores as 0 (a missing
// "IconColour" as the highlight colour), a stored "Gain" within 0 ... 1 and
// "Balance" within -1 ... 1; the module part is restored last.
//
// The voice side (ModulatorSynthVoice.h: starting, rendering, killing and
// resetting voices, the voice limit, the library's voice stealing) and the
// event side (preparing and handling the block's events, the four timers,
// transport events, volume and pitch fades) are defined in their own source
// files.
//
// Timers: four per generator (indexes 0 ... 3). A timer is free while its
// interval is 0 and produces TimerEvents (channel = its index, artificial)
// while its interval is positive and its next-call time is not 0. Times are
// seconds on the controller's uptime clock; events land on the 8-sample
// raster inside the block in which they fall due.
//
// Transport (the root chain only): the controller's play-head data object
// ("isPlaying", "ppqPosition") gives MidiStart / MidiStop when the playing
// state changes and, with a clock grid set (2^index steps per quarter note;
// 4095 = none), a SongPosition event at the sample where the grid boundary
// falls inside the block (number = offset & 0x7F, value = (offset >> 7) &
// 0x7F, timestamp = offset).
//
// Uniform voice handler: a generator below a container that installed one
// keeps a weak reference to the container's table; a note-on the table knows
// takes the voice at the table's index, a note-on that collects more than one
// sound starts no voice, and voice starts and resets are counted there.
//
// Threads:
// - rendering, event handling, note handling and the voice lists: the audio
//   thread (or an export thread), under the block processing's lock; nothing
//   there allocates or waits (killAllVoices and resetAllVoices only try the
//   audio lock there).
// - parameters (gain, balance, kill fade time, voice limit): any thread
//   (atomic stores, read by the audio thread at its next block or note-on).
// - timer setters and queries, setClockGrid: any thread (scripts call them
//   from their own thread); intervals and next-call times are atomic.
// - prepareToPlay, deleteAllVoices, the channel-count hooks: the thread that
//   builds or changes the tree, under the audio lock.
// - construction, finalising, export and restore: the tree-building thread.

#include "core/tree/modulation/BufferedChain.h"
#include "core/tree/effects/EffectProcessorChain.h"
#include "core/tree/Processor.h"
#include "core/tree/routing/RoutingMatrix.h"
#include "frontend/events/VantorEventBuffer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace vantor
{

class MidiProcessorChain;
class ModulatorSynthVoice;
class UniformVoiceHandler;

//==============================================================================
// The base of every generator's sounds.
class ModulatorSynthSound : public juce::SynthesiserSound
{
public:
    ~ModulatorSynthSound() override = default;

    bool appliesToNote (int midiNoteNumber) override = 0;
    bool appliesToChannel (int midiChannel) override = 0;

    // velocity 0 ... 127
    virtual bool appliesToVelocity (int velocity) = 0;

    bool appliesToMessage (int channel, int note, int velocity)
    {
        return appliesToChannel (channel) && appliesToNote (note) && appliesToVelocity (velocity);
    }

    using Ptr = juce::ReferenceCountedObjectPtr<ModulatorSynthSound>;
};

//==============================================================================
class ModulatorSynth : public juce::Synthesiser,
                       public Processor,
                       public RoutableProcessor
{
public:
    enum Parameters
    {
        Gain = 0,
        Balance,
        VoiceLimit,
        KillFadeTime,
        numModulatorSynthParameters
    };

    // The child indexes of the four fixed chains (and the bits of the
    // disabled-chain mask).
    enum InternalChains
    {
        MidiProcessorChainIndex = 0,
        GainModulationIndex,
        PitchModulationIndex,
        EffectChainIndex,
        numInternalChains
    };

    // The places of the gain and pitch chains in the collection of buffered
    // chains.
    enum ModulationEntries
    {
        GainEntry = 0,
        PitchEntry = 1
    };

    enum EditorStates
    {
        OverviewFolded = Processor::numEditorStates,
        MidiProcessorShown,
        GainModulationShown,
        PitchModulationShown,
        EffectChainShown,
        numModulatorSynthEditorStates
    };

    // The highlight colour: the default icon colour (and the module colour of
    // colour schemes other than 0 and 1).
    static constexpr juce::uint32 highlightColour = 0xff90ffb1;

    static constexpr int maxVoiceListSize = 256;

    static constexpr int numTimers = 4;

    // The clock grid index that switches the grid off.
    static constexpr int noClockGrid = 4095;

    //==========================================================================
    // A fixed list of 256 pointers with a count. insert adds a pointer that
    // is not in it yet at the count; the count grows to at most 255, so a
    // further insert overwrites slot 255 without counting it. remove moves
    // the last counted entry into the freed place.
    template <class T>
    class FixedList
    {
    public:
        FixedList() noexcept { items.fill (nullptr); }

        void insert (T* item) noexcept
        {
            if (item == nullptr || contains (item))
                return;

            items[(size_t) count] = item;

            if (count < maxVoiceListSize - 1)
                ++count;
        }

        // The sounds-to-start rule: appends, and when 255 are counted
        // replaces the last counted entry.
        void addReplacingLast (T* item) noexcept
        {
            if (count < maxVoiceListSize - 1)
                items[(size_t) count++] = item;
            else
                items[(size_t) count - 1] = item;
        }

        void remove (const T* item) noexcept
        {
            for (int i = 0; i < count; ++i)
            {
                if (items[(size_t) i] == item)
                {
                    items[(size_t) i] = items[(size_t) count - 1];
                    items[(size_t) count - 1] = nullptr;
                    --count;
                    return;
                }
            }
        }

        bool contains (const T* item) const noexcept
        {
            for (int i = 0; i < count; ++i)
                if (items[(size_t) i] == item)
                    return true;

            return false;
        }

        // Keeps the first n entries.
        void truncate (int n) noexcept
        {
            n = juce::jlimit (0, count, n);

            for (int i = n; i < count; ++i)
                items[(size_t) i] = nullptr;

            count = n;
        }

        void clear() noexcept
        {
            for (int i = 0; i < count; ++i)
                items[(size_t) i] = nullptr;

            count = 0;
        }

        int size() const noexcept { return count; }
        bool isEmpty() const noexcept { return count == 0; }
        T* operator[] (int index) const noexcept { return juce::isPositiveAndBelow (index, maxVoiceListSize) ? items[(size_t) index] : nullptr; }

    private:
        std::array<T*, maxVoiceListSize> items;
        int count = 0;
    };

    using SoundList = FixedList<ModulatorSynthSound>;
    using VoiceList = FixedList<ModulatorSynthVoice>;

    //==========================================================================
    // Fills the list with the sounds a note-on starts (the sampler installs
    // its own).
    class SoundCollectorBase
    {
    public:
        virtual ~SoundCollectorBase() = default;
        virtual void collectSounds (const VantorEvent& noteOn, SoundList& soundsToStart) = 0;
    };

    // The help text of every sound generator: its four parameters and four
    // chains.
    struct Documentation : public ProcessorDocumentation
    {
        Documentation();
    };

    //==========================================================================
    ModulatorSynth (MainController* mc, const juce::String& id, int numVoices);
    ~ModulatorSynth() override;

    using Processor::getSampleRate;

    // The last step of every generator constructor (see the .cpp).
    void finaliseModulationChains();

    bool isFinalised() const noexcept { return finalised; }

    //==========================================================================
    // juce::Synthesiser: a note-on built from channel, note and velocity
    // goes through noteOnForEvent.
    void noteOn (int midiChannel, int midiNoteNumber, float velocity) override;

    // juce::Synthesiser's all-notes-off and pedals without its voice lock:
    // they run on the audio thread, where the voices only change under the
    // audio lock the rendering holds. The sustain pedals are kept here; a
    // voice started while its channel's pedal is down is sustained.
    void allNotesOff (int midiChannel, bool allowTailOff) override;
    void handleSustainPedal (int midiChannel, bool isDown) override;

    // juce::Synthesiser's rate change (which ends every note first) with the
    // voices that play nothing left out of the notes it ends: a voice that
    // was reset has no note, envelope or tail to end.
    void setCurrentPlaybackSampleRate (double newRate) override;
    void handleSostenutoPedal (int midiChannel, bool isDown) override;

    //==========================================================================
    // Generator operations.

    // Active voices minus the voices pending removal.
    virtual int getNumActiveVoices() const;

    // One block (see the header comment). The output buffer's sample count
    // is the block length (at most the prepared block size).
    virtual void renderNextBlockWithModulators (juce::AudioSampleBuffer& outputBuffer, const VantorEventBuffer& inputEvents);

    // The monophonic modulation of every buffered chain and the voice
    // effects' per-block modulation for a sub-block.
    virtual void preVoiceRendering (int startSample, int numSamples);

    // Stores the output peaks as the second and fourth display values;
    // returns the gain.
    virtual float calculateOutputPeaks (int numSamples);

    // Every buffered chain, then (unless the effect chain is bypassed) every
    // active effect sees the event.
    virtual void distributeEvent (const VantorEvent& e);

    // The voice becomes the last started voice; every buffered chain and the
    // effect chain start it.
    virtual void preStartVoice (int voiceIndex, const VantorEvent& e);

    // Resets every voice at once, empties the voice lists and finishes the
    // effect tails.
    virtual void resetAllVoices();

    // Every active voice fades out (a grouped generator asks its group); the
    // master effects fade out.
    virtual void killAllVoices();

    // False while render-bypassed; otherwise whether a voice sounds or the
    // effect tail countdown runs.
    virtual bool hasActiveVoicesOrTail();

    virtual void setVoiceLimit (int limit);

    virtual bool soundCanBePlayed (ModulatorSynthSound* sound, int channel, int note, float velocity);

    // Fills the sounds-to-start list; returns its count.
    virtual int collectSoundsToBeStarted (const VantorEvent& noteOn);

    // Releases the voices that the note-on with the same event id started.
    virtual void noteOffForEvent (const VantorEvent& noteOff);

    // A "DefaultEnvelope" in the gain chain when it holds no envelope (not
    // for containers; the internal chains of its modulators are no
    // envelopes here).
    virtual void addDefaultEnvelope();

    virtual void clearInternalBuffer();

    // A voice on the same key started by another event: killed while
    // kill-retriggered-notes is on.
    virtual void handleRetriggeredNote (ModulatorSynthVoice* voice);

    // Makes room for numVoicesToStart voices; true when a voice was killed.
    virtual bool checkVoiceLimit (int numVoicesToStart);

    // Whether voices start only with an active polyphonic gain envelope.
    virtual bool requiresGainEnvelope() const { return true; }

    // A plain generator keeps a weak reference to the handler when enabled
    // (none otherwise); containers install and pass on their own.
    virtual void setUniformVoiceHandler (bool enabled, UniformVoiceHandler* handler);

    UniformVoiceHandler* getUniformVoiceHandler() const noexcept;

    // The library's stealing (used when a free voice is searched with
    // stealing allowed): a voice already being killed, else the oldest
    // usable voice on that note, else the oldest unprotected releasing voice,
    // the oldest unprotected voice whose key is up, the oldest unprotected
    // voice, the top note, the low note (the lowest and highest held notes
    // are protected).
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int midiChannel, int midiNoteNumber) const override;

    //==========================================================================
    // Events (the event side).
    void prepareBlockEvents (const VantorEventBuffer& inputEvents, int numSamples);
    void handleVantorEvent (const VantorEvent& e);
    void noteOnForEvent (const VantorEvent& noteOn);

    // The first free timer (interval 0), or -1 when all four are taken.
    int getFreeTimerSlot() const noexcept;

    // The interval in seconds; 0 for an index outside 0 ... 3.
    double getTimerInterval (int index) const noexcept;

    // Interval and next-call time become 0: the slot is free again.
    void stopSynthTimer (int index) noexcept;

    // Starts (or restarts) a timer: its first call falls `seconds` after the
    // given sample of the current block. Below 0.004 seconds the timer stops
    // calling but keeps its interval (its slot stays taken).
    void setTimerInterval (int index, double seconds, int timestampInBlock = 0) noexcept;

    // The next-call time in seconds of uptime (0: not calling).
    double getNextTimerCallTime (int index) const noexcept;

    bool isTimerDue (int index, int numSamples) const noexcept;
    void addTimerEvents (int index, int numSamples) noexcept;

    // 2^index grid steps per quarter note; noClockGrid switches it off.
    void setClockGrid (int index) noexcept { clockGrid.store (index, std::memory_order_relaxed); }
    int getClockGrid() const noexcept { return clockGrid.load (std::memory_order_relaxed); }
    int getLastClockGridIndex() const noexcept { return lastClockGridIndex; }

    // The root chain's transport events for a block (see the header comment).
    void addTransportEvents (int numSamples);

    bool isTransportPlaying() const noexcept { return transportPlaying; }

    // The controller's uptime (seconds, advanced by every block) and tempo
    // (120 while it has none).
    double getControllerUptime() const noexcept;
    double getControllerBpm() const noexcept;

    //==========================================================================
    // Voices (the voice side).
    void renderActiveVoices (int startSample, int numSamples);
    void postVoiceRendering (int startSample, int numSamples);
    void removePendingVoices();
    void calculateModulationValuesForVoice (ModulatorSynthVoice* voice, int startSample, int numSamples);
    ModulatorSynthVoice* getFreeVoiceForEvent (const VantorEvent& noteOn);
    void startVoiceForEvent (ModulatorSynthVoice* voice, ModulatorSynthSound* sound, const VantorEvent& noteOn);

    // Kills (or, without fadeOut, resets) the oldest voice and the voices
    // started by the same event; returns how many.
    int killLastVoice (bool fadeOut);
    int killVoiceAndSiblings (ModulatorSynthVoice* voice, bool fadeOut);

    // Every voice playing that note, on any MIDI channel, gets its kill flag
    // (a choke of drums played on channel 10 reaches them too).
    void killVoicesWithNote (int noteNumber);

    // Store a value in the voice's scale values. A negative index acts on
    // voice 0; an index at or above the voice count does nothing.
    void setScaleValueForVoice (int voiceIndex, float value) noexcept;
    void setScaleValueForVoice (int voiceIndex, double value) noexcept;

    // Under the audio lock (when live): empties the voice lists and deletes
    // every voice.
    void deleteAllVoices();

protected:
    // The tree-building thread, holding juce::Synthesiser::lock (and the
    // audio lock when live): lists a new voice as juce::Synthesiser::addVoice
    // does (it takes the rate), without taking the voice list's lock and the
    // steal lock once more per voice. The steal list that addVoice sizes is
    // never used here (findVoiceToSteal is this class's own). The caller
    // reserves the list's room first (voices.ensureStorageAllocated), so
    // that a whole set of voices is listed with one take of the lock.
    void addVoiceWhileLocked (ModulatorSynthVoice* voice);

public:

    //==========================================================================
    // Module.
    juce::Component* createEditor() override { return nullptr; }
    std::unique_ptr<ProcessorDocumentation> createDocumentation() const override;
    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;

    // Gain 0 ... 1 (linear) and Balance -1 ... 1, the ranges a stored state
    // restores them in.
    std::optional<juce::Range<double>> getAttributeRange (int index) const override;
    void setInternalAttribute (int index, float newValue) override;
    Processor* getChildProcessor (int index) override;
    const Processor* getChildProcessor (int index) const override;
    int getNumChildProcessors() const override { return numInternalChains; }
    int getNumInternalChains() const override { return numInternalChains; }
    juce::Colour getColour() const override;

    // See the header comment.
    void setBypassed (bool shouldBeBypassed, DispatchType n = dispatch::sendNotification) override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    // RoutableProcessor: a new source count resizes the internal buffer and
    // both counts of every routable effect; a new destination count only the
    // effects'.
    void numSourceChannelsChanged() override;
    void numDestinationChannelsChanged() override;

    //==========================================================================
    // Plain state.
    float getGain() const noexcept { return gain.load (std::memory_order_relaxed); }

    // 0: left balance gain, 1: right balance gain.
    float getBalance (int channel) const noexcept;

    void setBalance (float newBalance);
    void setKillFadeTime (float milliseconds);
    float getKillFadeTime() const noexcept { return killFadeTime.load (std::memory_order_relaxed); }

    // The factor a killed voice multiplies its gain with per sample (each
    // voice reads it here as it fades).
    float getKillFadeFactor() const noexcept { return killFadeFactor.load(); }

    int getVoiceLimit() const noexcept { return voiceLimit.load (std::memory_order_relaxed); }
    int getEffectiveVoiceLimit() const noexcept { return effectiveVoiceLimit.load (std::memory_order_relaxed); }

    // Effective limit + voices pending removal - active voices.
    int getNumFreeVoices() const;

    void setIconColour (juce::Colour c);
    juce::Colour getIconColour() const noexcept { return juce::Colour (iconColour.load (std::memory_order_relaxed)); }

    ModulatorSynthVoice* getLastStartedVoice() const noexcept { return lastStartedVoice; }
    bool isLastStartedVoice (const ModulatorSynthVoice* v) const noexcept { return v == lastStartedVoice; }

    juce::AudioSampleBuffer& getInternalBuffer() noexcept { return internalBuffer; }
    VantorEventBuffer& getEventBuffer() noexcept { return eventBuffer; }

    void setKillRetriggeredNote (bool shouldKill) noexcept { killRetriggeredNotes.store (shouldKill); }
    bool isKillingRetriggeredNotes() const noexcept { return killRetriggeredNotes.load(); }

    // Per-sample pitch factors of the rendering voice (the scratch values
    // when they were written from outside), null when constant.
    const float* getVoicePitchValues();
    void setVoicePitchValues (const float* values, int startSample, int numSamples);

    float getConstantPitchModValue() const noexcept;
    float getConstantGainModValue() const noexcept;
    const float* getVoiceGainValues();

    // Joins a group: the own MIDI chain is no longer used, the effect chain
    // accepts only polyphonic effects, the gain chain includes the
    // monophonic values per voice.
    void setGroup (ModulatorSynth* owningGroup);
    bool isInGroup() const noexcept { return group != nullptr; }
    ModulatorSynth* getGroup() const noexcept { return group; }

    void disableChain (int chainIndex, bool shouldBeDisabled) noexcept;
    bool isChainDisabled (int chainIndex) const noexcept;

    void setRenderBypassed (bool shouldBeBypassed) noexcept { renderBypassed.store (shouldBeBypassed); }
    bool isRenderBypassed() const noexcept { return renderBypassed.load(); }

    void setSoundCollector (std::unique_ptr<SoundCollectorBase> collector) { soundCollector = std::move (collector); }
    // Exchanges the installed collector with the given one, so the caller
    // frees the old one outside its lock.
    void swapSoundCollector (std::unique_ptr<SoundCollectorBase>& collector) noexcept { std::swap (soundCollector, collector); }

    float getMidiActivity() const noexcept { return midiActivity.load (std::memory_order_relaxed); }

    //==========================================================================
    // The chains.
    MidiProcessorChain* getMidiProcessorChain() const noexcept { return midiProcessorChain.get(); }
    ModulatorChain* getGainChain() const noexcept { return gainChain; }
    ModulatorChain* getPitchChain() const noexcept { return pitchChain; }
    EffectProcessorChain* getEffectChain() const noexcept { return effectChain.get(); }
    ModulatorChain::Collection& getModulationChains() noexcept { return modChains; }
    const ModulatorChain::Collection& getModulationChains() const noexcept { return modChains; }

    const VoiceList& getActiveVoices() const noexcept { return activeVoices; }
    const VoiceList& getVoicesPendingRemoval() const noexcept { return pendingRemoval; }
    const SoundList& getSoundsToStart() const noexcept { return soundsToStart; }

    bool isGainEnvelopeRequired() const noexcept { return gainEnvelopeRequired; }

    // The voice at that index of the voice array (no lock: the array changes
    // only under the audio lock, while nothing renders), or null.
    ModulatorSynthVoice* getVoiceUnlocked (int index) const noexcept;

protected:
    // Forgets the last started voice (the thread that starts voices).
    void forgetLastStartedVoice() noexcept { lastStartedVoice = nullptr; }

    // Called on the copy of the incoming events before anything is added to
    // them (the root chain applies its MIDI channel filter here).
    virtual void filterIncomingEvents (VantorEventBuffer&) {}

    // Adds each source channel j into the output channel the routing matrix
    // connects it to, times gain x balance gain (left for even j, right for
    // odd j).
    void addToOutput (const juce::AudioSampleBuffer& source, juce::AudioSampleBuffer& outputBuffer, int numSamples);

    ModulatorChain::Collection modChains;

private:
    friend class ModulatorSynthVoice;

    // The voice is reset: it leaves the active list at the next voice pass.
    void addToPendingRemoval (ModulatorSynthVoice* v) noexcept;

    // A voice was reset: the uniform voice handler forgets it.
    void voiceWasReset (int voiceIndex) noexcept;

    // The voice the uniform voice handler assigned to the note-on; null when
    // it has none.
    ModulatorSynthVoice* getVoiceFromUniformHandler (const VantorEvent& noteOn) const noexcept;

    // Applies a volume or pitch fade event to the voices its note started.
    void handleVolumeFade (const VantorEvent& e);
    void handlePitchFade (const VantorEvent& e);

    // The first voice among the candidates (released ones, or all) that the
    // kill pass of killLastVoice picks; null when none. skipBusy passes over
    // voices that stay busy when ended (ending one frees no voice for the
    // note: ModulatorSynthVoice::staysBusyWhenEnded).
    ModulatorSynthVoice* findVoiceToKill (bool onlyReleased, bool skipKilled, bool skipBusy) const noexcept;
    ModulatorSynthVoice* findFirstKilledVoice (bool onlyReleased, bool skipBusy) const noexcept;

    void renderSubBlock (int startSample, int numSamples);

    // Both channel counts of every routable effect follow the generator's
    // source channels (under the audio lock the caller holds).
    void resizeEffectMatrices (int numChannels);

    // Gives the internal buffer a new channel count at the prepared block
    // size (the caller holds the audio lock or the module is not live).
    void setNumInternalChannels (int numChannels);

    // Grows a generator's or voice's buffer to the block size (on the mobile
    // plug-in-extension device types it takes exactly that size); a resized
    // buffer is cleared.
    static void resizeForBlock (juce::AudioSampleBuffer& b, int samplesPerBlock, const MainController* mc);

    std::unique_ptr<SoundCollectorBase> soundCollector;
    VantorEventBuffer eventBuffer;
    juce::AudioSampleBuffer internalBuffer { 2, 0 };
    ModulatorChain* gainChain = nullptr;
    ModulatorChain* pitchChain = nullptr;
    std::unique_ptr<MidiProcessorChain> midiProcessorChain;
    std::unique_ptr<EffectProcessorChain> effectChain;
    std::atomic<std::uint32_t> disabledChains { 0 };
    VoiceList activeVoices;
    SoundList soundsToStart;
    VoiceList pendingRemoval;
    bool finalised = false;
    ModulatorSynthVoice* lastStartedVoice = nullptr;
    bool gainEnvelopeRequired = true;
    std::atomic<juce::uint32> iconColour { highlightColour };
    std::atomic<int> voiceLimit { -1 };
    std::atomic<int> effectiveVoiceLimit { -1 };
    bool pitchValuesWritten = false;
    std::atomic<bool> killRetriggeredNotes { true };
    ModulatorSynth* group = nullptr;
    std::atomic<float> midiActivity { 0.0f };
    juce::WeakReference<UniformVoiceHandler> uniformVoiceHandler;
    std::atomic<int> clockGrid { noClockGrid };
    int lastClockGridIndex = 0;
    std::atomic<double> timerIntervals[numTimers];
    std::atomic<double> nextTimerCallTimes[numTimers];
    std::atomic<bool> timersUsed { false };
    bool transportPlaying = false;
    std::uint32_t sustainPedalsDown = 0; // one bit per MIDI channel (audio thread)
    // On while setCurrentPlaybackSampleRate ends the notes (set by the
    // thread that prepares; read by allNotesOff).
    std::atomic<bool> endingNotesForRateChange { false };
    std::atomic<float> gain { 0.25f };
    std::atomic<float> balance { 0.0f };
    std::atomic<float> leftBalanceGain { 1.0f };
    std::atomic<float> rightBalanceGain { 1.0f };
    std::atomic<float> killFadeTime { 20.0f };
    std::atomic<float> killFadeFactor { 0.0f };
    std::atomic<bool> renderBypassed { false };

    JUCE_DECLARE_NON_COPYABLE (ModulatorSynth)
};

} // namespace vantor
