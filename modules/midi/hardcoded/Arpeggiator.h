#pragma once

// Arpeggiator ("Arpeggiator"), a built-in MIDI script
// (HardcodedScriptProcessor.h): the keys held on its input channel play back
// as a sequence of up to 128 steps at a tempo-synced step length. Each step
// has a semitone offset, a velocity and a length (percent of the step) in
// three slider packs that are the module's own slider packs 0, 1 and 2. The
// sequence walks a pool of the held keys over 0 ... |OctaveRange| octaves
// (up or down) in one of six directions (Up, Down, Up-Down, Down-Up, Random,
// Chords), with a stride through the steps, a periodic step reset, shuffle,
// ties of full-length steps, hold (latch), sorted keys, separate input and
// output channels and MPE input, whose per-channel timbre (CC 74), pitch
// bend and pressure go with each played note (three events inserted before
// it into the generator's event buffer).
//
// The first accepted key plays the first step at once and starts the
// module's timer (Synth.startTimer: one of the generator's four timer
// slots); each timer event plays the next step. Releasing the last key
// (Hold off), all-notes-off, a Bypass or Reset change, a channel change, an
// MPE mode change and re-activating the module reset: sounding notes end,
// the timer stops and the step and pool positions rewind. The step length
// is the tempo table's entry of "SpeedKnob" (TempoSyncer; values above 23
// read entry 10, a value that is no number reads entry 10) at the host
// tempo (120 when it is not above 0), at least 40 ms.
//
// Parameters: sixteen names (Bypass, Reset, NumSteps, StepReset, Stride,
// SortKeys, Tempo, Direction, OctaveRange, Shuffle, CurrentStep,
// EnableTieNotes, InputChannel, OutputChannel, MPEStartChannel, Hold),
// registered once; parameter i is the i-th named component (the panel, the
// packs, MPEEndChannel and the labels have no parameter). Component values
// are used as whole numbers within their component's range; a step reads
// the packs' values within their ranges (-24 ... 24, 1 ... 127, 0 ... 100).
//
// Threads: the note, controller, timer and all-notes-off callbacks on the
// audio thread own the key lists, pools, note ids and step state (no lock;
// the lists hold 200 entries in place, so playing never allocates; the
// packs are read with their non-waiting copy, so a resize on another thread
// never holds the audio thread). onControl and the MPE and bypass listeners
// store their values in atomics; off the audio thread a change that would
// touch the audio state (a reset, clearing the keys, releasing latched
// keys, a new step index or direction) becomes an atomic request that the
// audio thread carries out at the start of its next callback, before it
// reads the lists; on the audio thread it acts at once. The engine
// all-notes-off of a reset is a lock-free request and goes out at once.
// onInit, which a restore runs on its own thread, reaches what the steps
// read only through atomics and the packs' and components' own locks.
// The interface work of a step count change (the packs' slider counts,
// CurrentValue's range) runs on the message thread when the change comes
// from an audio thread. Listeners are removed in the destructor.

#include "frontend/presets/MidiControllerAutomationHandler.h"
#include "modules/midi/hardcoded/HardcodedScriptProcessor.h"
#include "ui/data/SliderPackData.h"
#include "ui/infrastructure/dispatch/DispatchSourceOwner.h"
#include "ui/infrastructure/messaging/PooledUIUpdater.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace vantor
{

class Arpeggiator : public HardcodedScriptProcessor,
                    public MidiControllerAutomationHandler::MPEData::Listener,
                    public dispatch::ListenerOwner,
                    public Processor::BypassListener
{
public:
    Arpeggiator (MainController* mc, const juce::String& id, ModulatorSynth* parent);
    ~Arpeggiator() override;

    static juce::Identifier getClassType() { return "Arpeggiator"; }
    juce::Identifier getType() const override { return getClassType(); }

    static constexpr int maxSteps = 128;
    static constexpr int reservedEntries = 200;
    static constexpr double minimumStepSeconds = 0.04;

    // Content indexes of the components.
    enum ComponentIndex
    {
        BypassButton = 0, ResetButton, NumStepSlider, StepReset, StepSkipSlider, SortKeysButton, SpeedKnob,
        SequenceComboBox, OctaveRange, Shuffle, CurrentValue, EnableTie, PackBackground, SemiToneSliderPack,
        VelocitySliderPack, LengthSliderPack, ChannelSelector, OutputChannelSelector, MPEStartChannel,
        MPEEndChannel, Hold, numComponentsBeforeLabels
    };

    // The sixteen parameters address the named components.
    static constexpr int numParameters = 16;
    static int componentForParameter (int parameterIndex) noexcept;

    int getNumParameters() const override { return parameterNames.size(); }
    juce::Identifier getIdentifierForParameterIndex (int index) const override { return Processor::getIdentifierForParameterIndex (index); }
    int getParameterIndexForIdentifier (const juce::Identifier& id) const override { return Processor::getParameterIndexForIdentifier (id); }
    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void setInternalAttribute (int index, float newValue) override;

    // MPE listener: the mode is stored, then the module resets.
    void enabledStateChanged (bool isEnabled) override;
    void connectionChanged (Processor*, bool) override {}
    void stateRestored() override {}

    // Own bypass: re-activation clears the keys and resets.
    void bypassStateChanged (Processor* p, bool bypassed) override;

    //==========================================================================
    // What the tests read (the audio thread's state: read between blocks).
    int getStepIndex() const noexcept { return stepIndex; }
    int getNumHeldKeys() const noexcept { return keyList.size(); }
    int getNumStepPoolEntries() const noexcept { return stepPool.size(); }
    int getStepPoolNote (int index) const noexcept { return juce::isPositiveAndBelow (index, stepPool.size()) ? stepPool.getUnchecked (index).note : -1; }
    bool isSequenceRunning() const noexcept { return isRunning; }
    double getStepSeconds() const noexcept { return stepSeconds; }
    int getNoteLengthSamples() const noexcept { return noteLengthSamples; }
    int getMinNoteOffDelay() const noexcept { return minNoteOffDelay.load(); }
    int getNumOpenNotes() const noexcept { return openNoteIds.size(); }
    int getChannelTimbre (int channel) const noexcept;
    int getChannelPitchBend (int channel) const noexcept;
    int getChannelPressure (int channel) const noexcept;
    void setRandomSeed (juce::int64 seed) { random.setSeed (seed); }

    // The step length for a "SpeedKnob" value at a host tempo (seconds, at
    // least 0.04).
    static double stepLengthSeconds (double hostTempo, int speedIndex) noexcept;

protected:
    void onInit() override;
    void onNoteOn() override;
    void onNoteOff() override;
    void onController() override;
    void onTimer (int timestamp) override;
    void onControl (ScriptComponent* component, const juce::var& value) override;
    void onAllNotesOff() override;

private:
    struct NoteRecord
    {
        std::uint8_t note = 0, channel = 0;
    };

    // A list with room for reservedEntries items in place: it never
    // allocates, and an item beyond the room is dropped.
    template <class T>
    class FixedList
    {
    public:
        int size() const noexcept { return numUsed; }
        bool isEmpty() const noexcept { return numUsed == 0; }
        static constexpr int capacity() noexcept { return reservedEntries; }
        const T& getUnchecked (int i) const noexcept { return items[(size_t) i]; }
        const T* begin() const noexcept { return items.data(); }
        const T* end() const noexcept { return items.data() + numUsed; }
        void clearQuick() noexcept { numUsed = 0; }

        void add (T item) noexcept
        {
            if (numUsed < reservedEntries)
                items[(size_t) numUsed++] = item;
        }

        void insert (int index, T item) noexcept
        {
            if (numUsed >= reservedEntries)
                return;

            index = juce::jlimit (0, numUsed, index);

            for (int i = numUsed; i > index; --i)
                items[(size_t) i] = items[(size_t) i - 1];

            items[(size_t) index] = item;
            ++numUsed;
        }

        void remove (int index) noexcept
        {
            if (! juce::isPositiveAndBelow (index, numUsed))
                return;

            for (int i = index; i < numUsed - 1; ++i)
                items[(size_t) i] = items[(size_t) i + 1];

            --numUsed;
        }

    private:
        std::array<T, reservedEntries> items {};
        int numUsed = 0;
    };

    using RecordList = FixedList<NoteRecord>;

    // Requests from a thread other than the audio thread.
    enum Request : std::uint32_t
    {
        ClearKeys = 1u << 0,
        ReleaseLatched = 1u << 1,
        ResetKeepingNotes = 1u << 2,
        ResetStoppingNotes = 1u << 3,
        NewDirection = 1u << 4,
        NewStepIndex = 1u << 5
    };

    void request (std::uint32_t requests);
    void carryOutRequests();

    void step();
    void readPacks();
    float packValue (int pack, int index) const noexcept;
    void showStepIndex (int index) noexcept;
    std::pair<std::uint16_t, std::uint16_t> playStepNotes();
    int playRecord (NoteRecord record);
    void stopOpenNotes();
    void reset (bool sendAllNotesOff, bool stopNotes);
    void rewindPool();
    void applyDirection (int mode);
    void releaseLatchedKeys();
    void clearKeys();
    void resizeSteps (int numSteps);

    bool acceptsChannel (int channel) const noexcept;

    static int indexOfNote (const RecordList& list, std::uint8_t note) noexcept;
    static void removeNote (RecordList& list, std::uint8_t note) noexcept;
    static void insertSorted (RecordList& list, NoteRecord r) noexcept;

    ScriptComponent* component (int index) const noexcept;

    struct StepCountListener : public PooledUIUpdater::Listener
    {
        explicit StepCountListener (Arpeggiator& o) : owner (o) {}
        void handlePooledMessage (PooledUIUpdater::Broadcaster*) override { owner.resizeSteps (owner.numSteps.load()); }
        Arpeggiator& owner;
    };

    //==========================================================================
    // The audio thread's state.
    RecordList keyList, sortedKeyList, latchedKeys, stepPool, sortedStepPool;
    FixedList<int> openNoteIds;
    FixedList<std::uint16_t> chordLateIds;
    std::pair<std::uint16_t, std::uint16_t> stepNoteIds { 0, 0 };

    int stepIndex = 0, poolIndex = 0, poolDirection = 1, stepResetCounter = 0;
    bool isRunning = false, tieOpen = false, shufflePhase = false;
    double stepSeconds = 1.0;
    NoteRecord currentNote;
    int currentVelocity = 0, noteLengthSamples = 0, soundingStepOffset = 0;
    double lastChordTime = 0.0;
    juce::Random random;

    std::array<std::uint8_t, 16> channelTimbre {};
    std::array<std::uint16_t, 16> channelPitchBend {};
    std::array<std::uint8_t, 16> channelPressure {};

    // The packs' values as the last step read them (a pack that a resize
    // holds keeps its earlier copy).
    std::array<std::array<float, maxSteps>, 3> packValues {};
    std::array<int, 3> packSizes {};

    //==========================================================================
    // What onControl and the listeners set.
    std::atomic<bool> bypassOn { false }, sortKeys { false }, tieOn { true }, holdOn { false }, mpeEnabled { false },
        consumeInput { true };
    std::atomic<int> numSteps { 4 }, stepResetValue { 0 }, stride { 1 }, speedIndex { 16 }, directionMode { 1 },
        octaveRange { 0 }, inputChannel { 0 }, outputChannel { 0 }, mpeStart { 2 }, mpeEnd { 16 }, requestedStepIndex { 0 };
    std::atomic<bool> randomMode { false };
    std::atomic<double> shuffleAmount { 0.0 };
    // Set by onInit (also on a restore's thread) and each note-on.
    std::atomic<int> minNoteOffDelay { 0 };
    std::atomic<std::uint32_t> pendingRequests { 0 };

    std::array<SliderPackData::Ptr, 3> packs;
    ScriptingApi::Content::ComponentPtr currentValueComponent;

    StepCountListener stepCountListener { *this };
    PooledUIUpdater::Broadcaster stepCountBroadcaster;

    JUCE_DECLARE_NON_COPYABLE (Arpeggiator)
};

} // namespace vantor
