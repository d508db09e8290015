#pragma once

// MidiPlayer ("MidiPlayer"): a MIDI processor that plays the current track
// of its current MIDI sequence (core/tree/midi/VantorMidiSequence.h) into its
// generator's event buffer, sample-exact at the host tempo times its own
// speed times the main controller's global MIDI playback ratio. It loops a
// range of the sequence (kept in each sequence's time signature), can follow
// the master clock (the clock's first grid event starts it, the host's stop
// stops it), overdubs the notes that reach it while it records, applies
// undoable edits, loads MIDI files from the pools and saves tracks into
// them.
//
// Attributes: 0 "CurrentPosition", 1 "CurrentSequence" (one-based, 0 none),
// 2 "CurrentTrack" (one-based), 3 "LoopEnabled", 4 "LoopStart", 5 "LoopEnd",
// 6 "PlaybackSpeed" (0.01 ... 16). A value that is not finite changes
// nothing.
//
// Recording: the audio thread hands every recorded event (and the end of
// each loop pass) through a fixed lock-free queue to the message thread,
// whose overdub timer pairs note-ons with their note-offs in the pending
// stacks (256 slots each, the last one overwritten when full) and merges
// completed notes into the current track as an edit. A note held at the end
// of a loop pass ends there. The audio thread never waits for a merge; when
// the queue is full an event is lost.
//
// Threads:
// - preprocessBuffer, catchUpBuffer, processEvent and the tempo callbacks:
//   the audio thread. They take the sequence list and the sequence only through
//   non-waiting reads (a block that finds either being written plays
//   nothing and moves on) and never allocate.
// - play, stop, record (and their master-clock forms), the attributes: any
//   thread; a sustain release of stop reaches the next block. A play from
//   an event of the block being processed (a script's note callback) starts
//   at that event's sample in the same block. On an audio
//   thread (a learned controller) the attributes only try the sequence
//   list and the sequence: a change that finds either being written is
//   dropped.
// - sequence list changes, edits, undo, loading and saving files, export
//   and restore: the message thread (or a script or loading thread that
//   owns the tree); they lock the sequence list and the sequences.
// - listeners: playback listeners synchronously on the thread that changes
//   the state; sequence listeners on the message thread. Listeners register
//   and leave from any thread, also from inside a callback of the same list
//   (an addition then takes effect when that walk ends, or with a later
//   change when another thread walks the list then; a removed listener is
//   not called again).

#include "core/tree/midi/MidiProcessor.h"
#include "core/tree/midi/VantorMidiSequence.h"
#include "core/pools/PoolReference.h"
#include "scripting/processors/MidiPlayerView.h"
#include "ui/infrastructure/lockfree/CalloutList.h"
#include "ui/infrastructure/messaging/PooledUIUpdater.h"
#include "ui/lookandfeel/TempoListener.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>

namespace vantor
{

class MidiPlayer : public MidiProcessor,
                   public TempoListener,
                   public MidiPlayerView
{
public:
    enum SpecialParameters
    {
        CurrentPosition = 0,
        CurrentSequence,
        CurrentTrack,
        LoopEnabled,
        LoopStart,
        LoopEnd,
        PlaybackSpeed,
        numSpecialParameters
    };

    enum PlayState
    {
        Stop = 0,
        Play,
        Record
    };

    class PlaybackListener
    {
    public:
        virtual ~PlaybackListener() { masterReference.clear(); }
        virtual void playbackChanged (int timestamp, int newPlayState) = 0;

    private:
        friend class juce::WeakReference<PlaybackListener>;
        juce::WeakReference<PlaybackListener>::Master masterReference;
    };

    class SequenceListener
    {
    public:
        virtual ~SequenceListener() { masterReference.clear(); }
        virtual void sequenceLoaded (VantorMidiSequence::Ptr newSequence) = 0;
        virtual void sequencesCleared() = 0;

    private:
        friend class juce::WeakReference<SequenceListener>;
        juce::WeakReference<SequenceListener>::Master masterReference;
    };

    // Sees every recorded event (audio thread) before it is stored; it may
    // change it or mark it ignored, which keeps it out of the recording
    // (note-offs excepted).
    class EventRecordProcessor
    {
    public:
        virtual ~EventRecordProcessor() { masterReference.clear(); }
        virtual void processRecordedEvent (VantorEvent& e) = 0;

    private:
        friend class juce::WeakReference<EventRecordProcessor>;
        juce::WeakReference<EventRecordProcessor>::Master masterReference;
    };

    MidiPlayer (MainController* mc, const juce::String& id);
    ~MidiPlayer() override;

    static juce::Identifier getClassType() { return juce::Identifier ("MidiPlayer"); }
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override;
    juce::String getDescription() const override;

    float getAttribute (int index) const override;
    void setInternalAttribute (int index, float newValue) override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    bool isProcessingWholeBuffer() const override { return true; }
    void preprocessBuffer (VantorEventBuffer& buffer, int numSamples) override;
    bool catchUpBuffer (VantorEventBuffer& lateEvents, int numSamples) override;
    void processEvent (VantorEvent& e) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    //==========================================================================
    // MidiPlayerView
    bool getCurrentSequenceInfo (SequenceInfo& info) const override;
    double getPlaybackPosition() const override;
    int getPlayState() const override { return playState.load(); }

    //==========================================================================
    // Transport. play and stop answer whether they acted; record always
    // answers false.
    bool play (int timestamp);
    bool stop (int timestamp);
    bool record (int timestamp);
    bool playWithMasterClock (int timestamp);
    bool stopWithMasterClock (int timestamp);
    bool recordWithMasterClock (int timestamp);

    void setSyncToMasterClock (bool shouldSync);
    bool isSyncedToMasterClock() const noexcept { return syncToMasterClock.load(); }

    void setAutomationHandlerConsumesControllerEvents (bool shouldConsume) noexcept { automationConsumesControllers.store (shouldConsume); }

    void updatePositionInCurrentSequence();
    void setPositionInTicks (double ticks);
    double getPositionInTicks() const noexcept { return tickPosition.load(); }

    // TempoListener
    void tempoChanged (double newTempo) override;
    void onTransportChange (bool isPlaying, double ppqPosition) override;
    void onResync (double ppqPosition) override;
    void onGridChange (int gridIndex, std::uint16_t timestamp, bool firstGridEventInPlayback) override;

    //==========================================================================
    // Sequences.
    VantorMidiSequence::Ptr getCurrentSequence() const;

    // One-based; -1 gives the current sequence.
    VantorMidiSequence::Ptr getSequenceWithIndex (int number) const;
    int getNumSequences() const;

    void addSequence (VantorMidiSequence::Ptr newSequence, bool select = true);
    void clearSequences (bool notify = true);

    // The current sequence to the sequence listeners: asynchronously (the
    // next updater tick) or at once.
    void sendSequenceUpdateMessage (dispatch::DispatchType n);

    void addSequenceListener (SequenceListener* l);
    void removeSequenceListener (SequenceListener* l);
    void addPlaybackListener (PlaybackListener* l);
    void removePlaybackListener (PlaybackListener* l);
    void addEventRecordProcessor (EventRecordProcessor* p);
    void removeEventRecordProcessor (EventRecordProcessor* p);

    //==========================================================================
    // Edits and files.

    // Replaces the sequence's current track with the events, undoably when
    // an undo manager is in use; false when the sequence is gone.
    bool applyEdit (const juce::Array<VantorEvent>& events, int timestampFormat, int sequenceNumber = -1);

    void setExternalUndoManager (juce::UndoManager* manager) noexcept { undoManager = manager; }
    juce::UndoManager* getUndoManager() const noexcept { return undoManager; }

    // Loads the file through the pools and adds it as a new, selected
    // sequence; false when the pool has no MIDI file for it.
    bool loadMidiFile (const PoolReference& reference);

    void resetCurrentSequence();

    // Writes the current track into the file as its track `trackIndex`.
    // An existing file is replaced through a temporary sibling: a failed
    // write leaves it as it was and answers false.
    bool saveAsMidiFile (const juce::String& referenceText, int trackIndex);

    const juce::Array<PoolReference>& getLoadedFiles() const noexcept { return loadedFiles; }

    // Merges the recorded notes and events into the current sequence
    // (message thread); a closing tick of 0 or more ends every held note
    // there, as the end of a loop pass does.
    void flushOverdub (double closingTick);

    int getNumPendingNotes() const noexcept { return numPendingNotes; }

    // Drops what was recorded and not yet merged (the queued items, the
    // pending notes and events), so that a later merge brings none of it
    // back (message thread).
    void discardPendingRecording();

    double getGlobalPlaybackRatio() const noexcept;

    class EditAction;

private:
    struct Updater : public PooledUIUpdater::SimpleTimer
    {
        Updater (MidiPlayer& p);
        ~Updater() override { detachFromUpdater(); }
        void timerCallback() override;
        bool handleSequenceChange (VantorMidiSequence::Ptr sequence, dispatch::DispatchType n);

        MidiPlayer& player;
        std::atomic<bool> dirty { false };
    };

    struct OverdubUpdater : public PooledUIUpdater::SimpleTimer
    {
        OverdubUpdater (MidiPlayer& p);
        ~OverdubUpdater() override { detachFromUpdater(); }
        void timerCallback() override;

        MidiPlayer& player;
        std::atomic<bool> dirty { false };
    };

    // What the audio thread hands to the merge: an event, or the end of a
    // loop pass with its closing tick.
    struct RecordedItem
    {
        VantorEvent event;
        double closingTick = -1.0;
    };

    static constexpr int recordQueueSize = 2048;
    static constexpr int stackSize = 256;

    struct PendingNote
    {
        VantorEvent on, off;
    };

    // Audio thread: queues one item (lost when the queue is full).
    void pushRecordedItem (const RecordedItem& item) noexcept;
    void recordEvent (const VantorEvent& e) noexcept;

    // Message thread: moves the queued items into the pending stacks.
    void drainRecordQueue();
    void closePendingNotes (double closingTick);
    void addPendingNote (const PendingNote& n);
    void addPendingEvent (const VantorEvent& e);

    VantorMidiSequence* getCurrentSequenceUnlocked() const noexcept;
    void setCurrentSequenceIndex (int index);
    // The attributes that reach the sequences, set on an audio thread
    // without waiting; false for the others.
    bool setSequenceAttributeOnAudioThread (int index, double value) noexcept;
    // The loop bounds of a newly selected sequence and the sequence change,
    // sent asynchronously.
    void sendSelectionChange (VantorMidiSequence* previous, VantorMidiSequence* now);
    void sendPlaybackChange (int timestamp);
    void storeSustainRelease() noexcept;
    // The block's playback from the current position (and start offset).
    void renderPlayback (VantorEventBuffer& buffer, int numSamples);
    void updatePositionUnlocked (VantorMidiSequence& s, VantorMidiSequence::PlaybackScope& scope) noexcept;
    double getTempoOrDefault() const noexcept;
    double getSpeedFactor() const noexcept { return getGlobalPlaybackRatio() * playbackSpeed.load(); }

    // Loads a MIDI file from the pool the reference belongs to (found or
    // loaded, or read anew from its file).
    bool loadFileFromPool (const PoolReference& reference, juce::MidiFile& target, bool dropAfterwards, bool fromDisk);

    std::atomic<int> playState { Stop };
    std::atomic<double> tickPosition { 0.0 };
    std::atomic<double> currentPosition { -1.0 };
    std::atomic<int> currentSequenceIndex { -1 };
    std::atomic<int> currentTrackIndex { 0 };
    std::atomic<bool> loopEnabled { true };
    std::atomic<int> startOffset { 0 };
    // Set by a play on the audio thread after this block's playback ran.
    std::atomic<bool> startedDuringBlock { false };
    std::atomic<double> ticksPerSample { 0.0 };
    // The current sequence's length as the last block read it (recording
    // uses it without locking the sequence).
    std::atomic<double> cachedLengthInTicks { 0.0 };
    std::atomic<double> playbackSpeed { 1.0 };
    std::atomic<bool> syncToMasterClock { false };
    std::atomic<bool> recordOnNextStart { false };
    std::atomic<bool> automationConsumesControllers { false };

    // Sustain: the controller-64 values the player sent (audio thread) and
    // the channels whose pedal a stop releases at the next block.
    std::array<std::uint8_t, 16> sustainValues {};
    bool anySustain = false;
    std::atomic<std::uint32_t> sustainReleaseMask { 0 };

    mutable SpinReadWriteLock sequenceLock;
    VantorMidiSequence::List sequences;
    juce::Array<PoolReference> loadedFiles;

    // A listener may register or remove listeners from inside its own
    // callback (a script object made or dropped there).
    CalloutList<SequenceListener> sequenceListeners;
    CalloutList<PlaybackListener> playbackListeners;
    CalloutList<EventRecordProcessor> recordProcessors;

    // Audio thread -> message thread.
    juce::AbstractFifo recordQueue { recordQueueSize };
    std::array<RecordedItem, recordQueueSize> recordItems;

    // Message thread only.
    std::array<PendingNote, stackSize> pendingNotes;
    int numPendingNotes = 0;
    std::array<VantorEvent, stackSize> pendingEvents;
    int numPendingEvents = 0;

    juce::UndoManager* undoManager = nullptr;

    Updater updater;
    OverdubUpdater overdubUpdater;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MidiPlayer)
};

} // namespace vantor
