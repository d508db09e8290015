#pragma once

// ScriptingObjects::ScriptedMidiPlayer: the script object "MidiPlayer", a
// script's handle on one MIDI player module (modules/midi/MidiPlayer.h),
// held weakly through MidiPlayerBaseType. Synth.getMidiPlayer (id) makes one
// (with no player when the id names none), as do a MIDI processor
// reference's asMidiPlayer and the Builder's get for a player module.
//
// 44 methods, in this order: getPlaybackPosition, setPlaybackPosition,
// getNoteRectangleList, connectToPanel, setRepaintOnPositionChange,
// getEventList, getEventListFromSequence, flushMessageList,
// flushMessageListToSequence, reset, undo, redo, play, 
// convertEventListToNoteRectangles, stop, record, setFile, saveAsMidiFile,
// getMidiFileList, setTrack, setSequence, isEmpty, create, getNumTracks,
// getNumSequences, getPlayState, getTimeSignature, setTimeSignature,
// getTimeSignatureFromSequence, setTimeSignatureToSequence,
// setSyncToMasterClock, setUseTimestampInTicks, getTicksPerQuarter (960),
// getLastPlayedNotePosition, setAutomationHandlerConsumesControllerEvents,
// setSequenceCallback, asMidiProcessor, setGlobalPlaybackRatio,
// setPlaybackCallback, setRecordEventCallback, setUseGlobalUndoManager,
// connectToMetronome, isSequenceEmpty, clearAllSequences.
//
// Without a player (none given, or the module deleted) every method gives
// its neutral result (false, 0, [] or undefined; getPlayState 0) and
// registers nothing; getMidiFileList still lists the project's MIDI pool.
// Sequence indexes are one-based, -1 the current sequence. Numbers that the
// player's arithmetic feeds on are checked: a time signature (create,
// setTimeSignature...) needs a finite nominator and denominator above 0 and
// finite bars (above 0 for setTimeSignature...), else nothing changes; the
// global playback ratio takes only finite values above 0; a playback
// position of NaN sets 0, the infinities clamp.
//
// Event lists hand timestamps in samples (at the player's rate and the
// host tempo, 120 when there is none) or in ticks (setUseTimestampInTicks);
// a flushed list is one edit of the player (undoable with an undo manager,
// setUseGlobalUndoManager). Note rectangles are the sequence's, scaled into
// the bounds' size (their x and y not added).
//
// Callbacks:
// - sequence callback (setSequenceCallback; any other value keeps the old
//   one): queued on the script thread pool once when set and at each
//   sequence load, edit, selection and clear; a clear also repaints the
//   connected panel.
// - playback callback (setPlaybackCallback (f, synchronous); a non-callable
//   removes it): f (timestamp, playState) at once on the thread that
//   changed the state, or (asynchronous) from the pooled UI updater's tick,
//   once per tick with the latest values, which the changing thread stores
//   in one atomic word.
// - record callback (setRecordEventCallback; a non-callable keeps the old
//   one): runs synchronously on the audio thread for every recorded event
//   with one reused MessageHolder; the event is recorded as the function
//   left it. A replaced processor leaves the player's list (whose removal
//   waits for an audio thread walking it; the audio thread only tries the
//   list and never waits) before it is deleted.
//
// Inside a synchronous playback callback (which the player calls under its
// listener list's read scope) setPlaybackCallback, and inside a record
// function (called under the sequence and processor lists' read scopes)
// setRecordEventCallback, create, setFile, clearAllSequences,
// flushMessageList..., reset, undo and redo raise a script error: their
// write scope would wait for the calling thread itself.
//
// Repainting (connectToPanel, setRepaintOnPositionChange): a pooled UI
// updater timer on the message thread compares the playback position with
// the last one it saw and repaints the panel when it moved. The flag and
// the position are atomics, the panel is read under a small lock.
//
// Threads: the methods on the thread that runs the calling script (script
// thread, message thread, or the audio thread for a MIDI callback that is
// not deferred: play, stop and record take the current event's timestamp
// there). The sequence listener calls come from the message thread; their
// script calls are queued, so the script function runs on the script
// thread where the object is released.

#include "modules/midi/MidiPlayerBaseType.h"
#include "scripting/objects/ScriptingBaseObjects.h"
#include "scripting/objects/WeakCallbackHolder.h"
#include "ui/infrastructure/messaging/PooledUIUpdater.h"

#include <atomic>
#include <memory>

namespace vantor
{
namespace ScriptingObjects
{

class ScriptingMessageHolder;

class ScriptedMidiPlayer : public MidiPlayerBaseType,
                           public ConstScriptingObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptedMidiPlayer>;

    // player may be null.
    ScriptedMidiPlayer (ProcessorWithScriptingContent* owner, MidiPlayer* player);
    ~ScriptedMidiPlayer() override;

    static juce::Identifier getStaticObjectName()
    {
        static const juce::Identifier name ("MidiPlayer");
        return name;
    }

    juce::Identifier getObjectName() const override { return getStaticObjectName(); }

    // The playback position with two decimals, empty without a sequence.
    juce::String getValueText() const override;

    bool objectExists() const override { return getPlayer() != nullptr; }
    bool objectDeleted() const override { return getPlayer() == nullptr; }

    // SequenceListener (message thread)
    void sequenceLoaded (VantorMidiSequence::Ptr newSequence) override;
    void sequencesCleared() override;

    //==========================================================================
    double getPlaybackPosition() const;
    void setPlaybackPosition (double newPosition);
    juce::var getNoteRectangleList (const juce::var& targetBounds) const;
    void connectToPanel (const juce::var& panel);
    void setRepaintOnPositionChange (bool shouldRepaintPanel);
    juce::var getEventList() const { return getEventListFromSequence (-1); }
    juce::var getEventListFromSequence (int sequenceIndexOneBased) const;
    void flushMessageList (const juce::var& messageList);
    void flushMessageListToSequence (const juce::var& messageList, int sequenceIndexOneBased);
    void reset();
    void undo();
    void redo();
    bool play (int timestamp);
    juce::var convertEventListToNoteRectangles (const juce::var& eventList, const juce::var& targetBounds) const;
    bool stop (int timestamp);
    bool record (int timestamp);
    bool setFile (const juce::var& fileName, bool clearExistingSequences, bool selectNewSequence);
    bool saveAsMidiFile (const juce::var& file, int trackIndex);
    juce::var getMidiFileList() const;
    void setTrack (int trackIndex);
    void setSequence (int sequenceIndex);
    bool isEmpty() const { return getCurrentSequence() == nullptr; }
    void create (double nominator, double denominator, double barLength);
    int getNumTracks() const;
    int getNumSequences() const;
    int getPlayState() const;
    juce::var getTimeSignature() const { return getTimeSignatureFromSequence (-1); }
    bool setTimeSignature (const juce::var& timeSignatureObject) { return setTimeSignatureToSequence (-1, timeSignatureObject); }
    juce::var getTimeSignatureFromSequence (int index) const;
    bool setTimeSignatureToSequence (int index, const juce::var& timeSignatureObject);
    void setSyncToMasterClock (bool shouldSyncToMasterClock);
    void setUseTimestampInTicks (bool shouldUseTicksAsTimestamps) noexcept { useTicks.store (shouldUseTicksAsTimestamps); }
    static int getTicksPerQuarter() noexcept { return 960; }
    juce::var getLastPlayedNotePosition() const;
    void setAutomationHandlerConsumesControllerEvents (bool shouldBeEnabled);
    void setSequenceCallback (const juce::var& updateFunction);
    juce::var asMidiProcessor();
    void setGlobalPlaybackRatio (double globalRatio);
    void setPlaybackCallback (const juce::var& playbackCallback, const juce::var& synchronous);
    void setRecordEventCallback (const juce::var& recordEventCallback);
    void setUseGlobalUndoManager (bool shouldUseGlobalUndoManager);
    void connectToMetronome (const juce::var& metronome);
    bool isSequenceEmpty (int indexOneBased) const;
    void clearAllSequences();

    //==========================================================================
    // For tests: whether the repaint timer is asked to run, and how often it
    // was started.
    bool isRepaintTimerRunning() const noexcept { return repaintTimer.isStartRequested(); }
    int getNumRepaintTimerStarts() const noexcept { return numRepaintTimerStarts.load(); }

private:
    class PlaybackUpdater;
    class ScriptEventRecordProcessor;

    struct RepaintTimer : public PooledUIUpdater::SimpleTimer
    {
        RepaintTimer (ScriptedMidiPlayer& p);
        ~RepaintTimer() override { detachFromUpdater(); }
        void detach() { detachFromUpdater(); }
        void timerCallback() override;
        ScriptedMidiPlayer& parent;
    };

    VantorMidiSequence::Ptr getCurrentSequence() const;
    VantorMidiSequence::Ptr getSequence (int indexOneBased) const;
    double getTempoOrDefault() const;
    int getTimestampFormat() const noexcept { return useTicks.load() ? VantorMidiSequence::Ticks : VantorMidiSequence::Samples; }

    // Queues one call of the sequence callback on the script thread pool.
    void callSequenceCallback();
    void repaintPanel();

    std::unique_ptr<ScriptEventRecordProcessor> recordEventProcessor;
    std::unique_ptr<PlaybackUpdater> playbackUpdater;

    juce::CriticalSection callbackLock;
    WeakCallbackHolder updateCallback;

    std::atomic<bool> useTicks { false };
    std::atomic<bool> repaintOnPlaybackChange { false };
    std::atomic<double> lastPlaybackPosition { 0.0 };
    std::atomic<int> numRepaintTimerStarts { 0 };

    juce::SpinLock panelLock;
    juce::WeakReference<ConstScriptingObject> connectedPanel;

    RepaintTimer repaintTimer;

    JUCE_DECLARE_NON_COPYABLE (ScriptedMidiPlayer)
};

} // namespace ScriptingObjects
} // namespace vantor
