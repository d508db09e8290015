/*
 * Plays MIDI sequences into the event buffer of each audio block and records incoming events into
 * the selected sequence. preprocessBuffer calls renderPlayback, which turns a block's samples into
 * a tick range, emits the events in it and moves the position on; catchUpBuffer does the same for
 * a start made inside the block. Recorded events go from the audio thread through recordQueue to
 * the overdub timer, whose flushOverdub merges them with an EditAction. The position is kept
 * twice: currentPosition as a fraction of the sequence length, with -1 for idle, and tickPosition
 * as a running tick count. The audio thread only tries sequenceLock and a sequence's
 * PlaybackScope, and skips the work when a writer holds them.
 */
#include "modules/midi/MidiPlayer.h"
#include "frontend/controller/ControlUndoManager.h"

#include "core/compression/ValueTreeReader.h"
#include "core/files/ExpansionResolver.h"
#include "core/files/FileHandlerBase.h"
#include "core/pools/PoolCollection.h"
#include "core/pools/SharedPool.h"
#include "core/tree/chains/ModuleTypeLists.h"
#include "core/tree/midi/MidiProcessorChain.h"
#include "core/tree/midi/MidiTimeConversions.h"
#include "frontend/controller/MainController.h"
#include "frontend/presets/MidiControllerAutomationHandler.h"
#include "frontend/threads/KillStateHandler.h"
#include "ui/infrastructure/audio/EventIdHandler.h"
#include "ui/infrastructure/audio/TempoSyncer.h"

#include <cmath>

namespace vantor
{

namespace
{
// These are the keys of the stored state, written by exportAsValueTree and read by
// restoreFromValueTree. A renamed key makes states stored before it load that value's default.
const juce::Identifier currentSequenceId ("CurrentSequence");
const juce::Identifier currentTrackId ("CurrentTrack");
const juce::Identifier loopEnabledId ("LoopEnabled");
const juce::Identifier playbackSpeedId ("PlaybackSpeed");
const juce::Identifier midiFilesId ("MidiFiles");
const juce::Identifier fileNameId ("FileName");

// The slot of the "other" change sender that tells of play-state and
// sequence selection changes.
constexpr int playbackSlot = 4;

// Notes begun this close before the end of a loop pass count as played at
// the start of the next one.
constexpr double closingMargin = 192.0;

// Folds a position into one pass of the sequence: 1.25 becomes 0.25. The sign is kept by fmod, so
// the idle position -1 reads as zero, and a value that is not finite also gives 0.
double fraction (double x) noexcept
{
    if (! std::isfinite (x))
        return 0.0;

    return std::fmod (x, 1.0);
}

// The time-signature event of a saved track.
juce::MidiMessage createTimeSignatureEvent (const VantorMidiSequence::TimeSignature& s)
{
    // A MIDI file stores the denominator as a power of two. For 8 the loop stops at exponent 3,
    // because 1 << 3 is 8; a denominator of 6 also ends at 3, and the limit of 6 stands for 64.
    int exponent = 0;

    while ((1 << exponent) < (int) s.denominator.get() && exponent < 6)
        ++exponent;

    const std::uint8_t data[] = { 0xFF, 0x58, 0x04, (std::uint8_t) juce::jlimit (1, 64, (int) s.nominator.get()),
                                  (std::uint8_t) exponent, 1, 96 };
    return juce::MidiMessage (data, (int) sizeof (data), 0.0);
}

// Builds a track without notes that fills a gap before the saved track. The end marker gives it
// the sequence's length; its times count 960 ticks per quarter, so a file with another division
// needs it passed through inFileTicks.
juce::MidiMessageSequence createFillerTrack (const VantorMidiSequence::TimeSignature& s, double lengthInTicks)
{
    juce::MidiMessageSequence filler;
    filler.addEvent (juce::MidiMessage::pitchWheel (1, 8192));
    filler.addEvent (createTimeSignatureEvent (s));
    filler.addEvent (juce::MidiMessage::endOfTrack().withTimeStamp (lengthInTicks));
    return filler;
}

// A track of 960 ticks per quarter in the ticks of a file's division.
juce::MidiMessageSequence inFileTicks (const juce::MidiMessageSequence& track, const juce::MidiFile& file)
{
    juce::MidiMessageSequence scaled (track);
    const auto division = (int) file.getTimeFormat();

    // In a file of 480 ticks per quarter, tick 1920 becomes 1920 * 480 / 960 = 960. A division of
    // zero or below (JUCE gives SMPTE time formats as negative numbers) has no ticks per quarter,
    // so the times stay as they are.
    if (division > 0 && division != (int) midiTicksPerQuarter)
        for (auto* e : scaled)
            e->message.setTimeStamp (e->message.getTimeStamp() * division / midiTicksPerQuarter);

    return scaled;
}

// Writes the file into a temporary sibling of the target and moves it over
// the target, so that a failed write leaves the old file as it was.
bool writeMidiFileSafely (const juce::MidiFile& file, const juce::File& target)
{
    if (! target.getParentDirectory().createDirectory().wasOk())
        return false;

    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);

    {
        // The stream lives in its own block so that the file is closed before it is moved; some
        // platforms refuse to move a file that is still open.
        juce::FileOutputStream out (temp.getFile());

        if (! out.openedOk() || ! file.writeTo (out, 1))
            return false;

        // The stream buffers its writes, so a full disk may show only here. The status is
        // therefore read after the flush.
        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    return temp.overwriteTargetFileWithTemporary();
}

} // namespace

//==============================================================================
class MidiPlayer::EditAction : public juce::UndoableAction
{
public:
    // Takes everything undo needs at construction, before perform changes the sequence: the old
    // events and the time signature with its loop range.
    EditAction (MidiPlayer& p, const juce::Array<VantorEvent>& events, double sr, double tempo, int number, int format)
        : player (&p), newEvents (events), sampleRate (sr), bpm (tempo), sequenceNumber (number), timestampFormat (format)
    {
        // The number is fixed now, so a later undo reaches the same sequence even when another one
        // is selected by then. Numbers count from 1; without a selection this gives 0, for which
        // no sequence is found and perform returns false.
        if (sequenceNumber == -1)
            sequenceNumber = (int) p.getAttribute (CurrentSequence);

        if (auto s = p.getSequenceWithIndex (sequenceNumber))
        {
            // The old events are read in the unit in which undo hands them back to setEvents.
            // OwnFormat stands for the format the sequence has at this moment.
            const auto resolved = timestampFormat == VantorMidiSequence::OwnFormat ? s->getTimestampFormat() : timestampFormat;
            oldEvents = s->getEventList (sampleRate, bpm, resolved == VantorMidiSequence::Ticks ? VantorMidiSequence::Ticks
                                                                                                 : VantorMidiSequence::Samples);
            signature = s->getTimeSignature();
        }
    }

    bool perform() override { return writeEvents (newEvents); }
    bool undo() override { return writeEvents (oldEvents); }

private:
    // Shared by perform and undo, which differ only in the list they write. It returns false when
    // the player or the sequence is gone.
    bool writeEvents (const juce::Array<VantorEvent>& events)
    {
        auto* p = player.get();

        if (p == nullptr)
            return false;

        auto target = p->getSequenceWithIndex (sequenceNumber);

        if (target == nullptr)
            return false;

        target->setEvents (events, bpm, sampleRate, timestampFormat);

        // The signature taken at construction is put back after the events, so an edit leaves the
        // metre, the loop range and the length as they were, whatever the new events span.
        auto* s = target->getTimeSignaturePtr();
        s->nominator = signature.nominator.get();
        s->denominator = signature.denominator.get();
        s->bpm = signature.bpm.get();
        s->loopStart = signature.loopStart.get();
        s->loopEnd = signature.loopEnd.get();
        target->setLengthInQuarters (signature.getNumQuarters());

        // Only the current sequence drives the position and the listeners; an edit to another one
        // needs neither.
        if (target == p->getCurrentSequence())
        {
            p->updatePositionInCurrentSequence();
            p->sendSequenceUpdateMessage (dispatch::sendNotificationAsync);
        }

        return true;
    }

    VantorMidiSequence::TimeSignature signature;
    // The undo manager may keep the action longer than the player lives, hence the weak reference.
    juce::WeakReference<MidiPlayer> player;
    juce::Array<VantorEvent> newEvents, oldEvents;
    // Both directions convert with the rate and tempo of construction. Reading the old events with
    // one tempo and writing them with another would shift notes given in samples.
    double sampleRate, bpm;
    int sequenceNumber, timestampFormat;
};

//==============================================================================
MidiPlayer::Updater::Updater (MidiPlayer& p)
    : SimpleTimer (p.getMainController()->getGlobalUIUpdater(), false), player (p)
{
}

// The mark is cleared only after handleSequenceChange returned true; otherwise the next tick
// delivers again.
void MidiPlayer::Updater::timerCallback()
{
    if (dirty.load() && handleSequenceChange (player.getCurrentSequence(), dispatch::sendNotificationSync))
        dirty.store (false);
}

// An asynchronous call only sets the mark and ignores the sequence passed in, which makes it
// usable from the audio thread. A synchronous one calls the listeners here, on the calling thread;
// a null sequence reaches them as sequencesCleared.
bool MidiPlayer::Updater::handleSequenceChange (VantorMidiSequence::Ptr sequence, dispatch::DispatchType n)
{
    if (n == dispatch::sendNotificationAsync || n == dispatch::sendNotificationAsyncHiPriority)
    {
        // The tick delivers the sequence that is current then: a later change
        // replaces an earlier one, and the audio thread holds no reference.
        dirty.store (true);
        return true;
    }

    return player.sequenceListeners.forEach ([&sequence] (SequenceListener& l)
    {
        if (sequence != nullptr)
            l.sequenceLoaded (sequence);
        else
            l.sequencesCleared();
    });
}

MidiPlayer::OverdubUpdater::OverdubUpdater (MidiPlayer& p)
    : SimpleTimer (p.getMainController()->getGlobalUIUpdater(), false), player (p)
{
}

void MidiPlayer::OverdubUpdater::timerCallback()
{
    // The mark is cleared before the flush, so a block recorded while the flush runs sets it again
    // and the next tick picks it up. The -1 means that no loop pass ends here: notes still held
    // stay pending.
    if (dirty.exchange (false))
        player.flushOverdub (-1.0);
}

//==============================================================================
MidiPlayer::MidiPlayer (MainController* mc, const juce::String& id)
    : MidiProcessor (mc, id), updater (*this), overdubUpdater (*this)
{
    for (auto* name : { "CurrentPosition", "CurrentSequence", "CurrentTrack", "LoopEnabled", "LoopStart", "LoopEnd", "PlaybackSpeed" })
        addParameterName (juce::Identifier (name));

    updateParameterSlots (numSpecialParameters);
    sequenceLock.setEnabled (true);

    // The overdub timer runs for the player's life (a start or stop from the
    // audio thread would allocate); it acts only when a recorded block marked
    // it.
    updater.start();
    overdubUpdater.start();

    mc->addTempoListener (this);
}

MidiPlayer::~MidiPlayer()
{
    // The order matters: first the player leaves those who call it, then the timers that read the
    // sequences stop, and only then are the sequences released.
    stopBeingFollowed (getMainController());

    getMainController()->removeTempoListener (this);

    // setSyncToMasterClock registers the listener only while the sync is on, so it is removed
    // under the same condition.
    if (syncToMasterClock.load())
        getMainController()->removeMusicalUpdateListener (this);

    updater.stop();
    overdubUpdater.stop();

    {
        const SpinReadWriteLock::ScopedWrite sl (sequenceLock);
        sequences.clear();
        loadedFiles.clear();
    }
}

juce::String MidiPlayer::getName() const { return ModuleTypeLists::getDisplayName (getClassType()); }
juce::String MidiPlayer::getDescription() const { return ModuleTypeLists::getDescription (getClassType()); }

double MidiPlayer::getGlobalPlaybackRatio() const noexcept
{
    return getMainController()->getGlobalMidiPlaybackRatio();
}

// A tempo that is zero, negative or not finite counts as 120 BPM, so the conversions between ticks
// and samples get a usable number.
double MidiPlayer::getTempoOrDefault() const noexcept
{
    const auto bpm = getMainController()->getBpm();
    return bpm > 0.0 && std::isfinite (bpm) ? bpm : 120.0;
}

//==============================================================================
float MidiPlayer::getAttribute (int index) const
{
    // Sequence and track are kept as indices from 0 with -1 for none, but seen from outside they
    // count from 1 with 0 for none: index 2 reads as 3. Without a current sequence the loop reads
    // as the whole length, 0 to 1.
    switch (index)
    {
        case CurrentPosition: return (float) getPlaybackPosition();
        case CurrentSequence: return (float) (currentSequenceIndex.load() + 1);
        case CurrentTrack: return (float) (currentTrackIndex.load() + 1);
        case LoopEnabled: return loopEnabled.load() ? 1.0f : 0.0f;
        case LoopStart:
            if (auto s = getCurrentSequence())
                return (float) s->getTimeSignaturePtr()->loopStart.get();
            return 0.0f;
        case LoopEnd:
            if (auto s = getCurrentSequence())
                return (float) s->getTimeSignaturePtr()->loopEnd.get();
            return 1.0f;
        case PlaybackSpeed: return (float) playbackSpeed.load();
        default: return 0.0f;
    }
}

void MidiPlayer::setInternalAttribute (int index, float newValue)
{
    // Host automation and scripts may send anything.
    if (! std::isfinite (newValue))
        return;

    const auto value = (double) newValue;

    // On the audio thread the sequence-related parameters take a path that never waits. It also
    // returns true when it drops the change, so the blocking code below is not entered.
    // LoopEnabled and PlaybackSpeed return false there and run below, where they touch only
    // atomics.
    if (MainController::KillStateHandler::isAudioThread (getMainController()) && setSequenceAttributeOnAudioThread (index, value))
        return;

    switch (index)
    {
        case CurrentPosition:
        {
            if (auto s = getCurrentSequence())
            {
                const auto* sig = s->getTimeSignaturePtr();
                // The upper limit is raised to the loop start where the loop end lies below it,
                // because jlimit needs its limits in order.
                const auto v = juce::jlimit (sig->loopStart.get(), juce::jmax (sig->loopStart.get(), sig->loopEnd.get()), value);
                // The value is a fraction of the whole length: 0.5 in a sequence of 4 quarters is
                // 4 * 960 * 0.5 = 1920 ticks. The call below derives currentPosition from it.
                tickPosition.store (s->getLengthInQuarters() * midiTicksPerQuarter * v);
                updatePositionInCurrentSequence();
            }
            break;
        }
        case CurrentSequence:
        {
            // Held as a counted reference, so the old sequence is still alive when its loop range
            // is compared further down.
            const auto previous = getCurrentSequence();
            // Value 1 selects index 0, and 0 or less selects nothing (-1). A number beyond the
            // list selects the last sequence: 5 with three sequences gives index 2. In an empty
            // list the result is -1 as well.
            auto i = ValueTreeReader::clampToInt (value - 1.0, -2, std::numeric_limits<int>::max(), -1);
            setCurrentSequenceIndex (i >= -1 ? juce::jmin (i, getNumSequences() - 1) : -1);
            updatePositionInCurrentSequence();

            const auto now = getCurrentSequence();
            sendSelectionChange (previous.get(), now.get());
            break;
        }
        case CurrentTrack:
        {
            // Track numbers count from 1; 0 and negative values select the first track. The index
            // is stored in the player too, because renderPlayback hands it to the sequence again
            // in each block it renders.
            const auto track = juce::jmax (0, ValueTreeReader::clampToInt (value - 1.0, 0, std::numeric_limits<int>::max(), 0));
            currentTrackIndex.store (track);

            if (auto s = getCurrentSequence())
                s->setCurrentTrackIndex (track);
            break;
        }
        case LoopEnabled: loopEnabled.store (value > 0.5); break;
        case LoopStart:
        case LoopEnd:
        {
            if (auto s = getCurrentSequence())
            {
                const auto v = juce::jlimit (0.0, 1.0, value);

                if (index == LoopStart)
                    s->getTimeSignaturePtr()->setLoopStart (v);
                else
                    s->getTimeSignaturePtr()->setLoopEnd (v);

                // The position is worked out anew from tickPosition, since the loop range it is
                // folded into has just changed.
                updatePositionInCurrentSequence();
            }
            break;
        }
        case PlaybackSpeed:
            // The lower limit keeps the speed above zero: renderPlayback divides by the speed
            // factor to place events in the block.
            if (value != playbackSpeed.load())
                playbackSpeed.store (juce::jlimit (0.01, 16.0, value));
            break;
        default: break;
    }
}

// Announces the loop range of the newly selected sequence as parameter changes, but only for the
// ends that differ. The selection must already be made, as setAttribute writes to the current
// sequence. Either pointer may be null; it then counts as the loop 0 to 1, as in getAttribute.
void MidiPlayer::sendSelectionChange (VantorMidiSequence* previous, VantorMidiSequence* now)
{
    auto loopOf = [] (VantorMidiSequence* s, bool end) {
        return s == nullptr ? (end ? 1.0 : 0.0) : (end ? s->getTimeSignaturePtr()->loopEnd.get() : s->getTimeSignaturePtr()->loopStart.get());
    };

    if (loopOf (previous, true) != loopOf (now, true))
        setAttribute (LoopEnd, (float) loopOf (now, true), dispatch::sendNotificationAsync);

    if (loopOf (previous, false) != loopOf (now, false))
        setAttribute (LoopStart, (float) loopOf (now, false), dispatch::sendNotificationAsync);

    sendSequenceUpdateMessage (dispatch::sendNotificationAsync);
}

// Returns false only for parameters it does not handle. True means done or dropped, and in both
// cases the caller must not go on to the blocking path.
bool MidiPlayer::setSequenceAttributeOnAudioThread (int index, double value) noexcept
{
    if (index != CurrentPosition && index != CurrentSequence && index != CurrentTrack && index != LoopStart && index != LoopEnd)
        return false;

    // A learned controller sets these inside the block: the list and the
    // sequence are only tried (a change that finds either being written is
    // dropped), and no reference to a sequence is taken or dropped.
    const SpinReadWriteLock::ScopedTryRead sl (sequenceLock);

    // A thread that already holds the write lock cannot get the read lock, but may read the list
    // all the same.
    if (! sl.holdsLock() && ! sequenceLock.isWriteLockedByCurrentThread())
        return true;

    if (index == CurrentSequence)
    {
        // A plain pointer is enough here: the list cannot be changed by another thread while the
        // lock is held, and a counted reference might free the sequence on the audio thread.
        auto* previous = getCurrentSequenceUnlocked();
        const auto i = ValueTreeReader::clampToInt (value - 1.0, -2, std::numeric_limits<int>::max(), -1);
        currentSequenceIndex.store (i >= -1 ? juce::jmin (i, sequences.size() - 1) : -1);
        auto* now = getCurrentSequenceUnlocked();
        updatePositionInCurrentSequence();
        sendSelectionChange (previous, now);
        return true;
    }

    // Stored before the sequence itself is tried, so a track change that finds it being edited
    // still takes effect in the next rendered block.
    if (index == CurrentTrack)
        currentTrackIndex.store (juce::jmax (0, ValueTreeReader::clampToInt (value - 1.0, 0, std::numeric_limits<int>::max(), 0)));

    auto* s = getCurrentSequenceUnlocked();

    if (s == nullptr)
        return true;

    VantorMidiSequence::PlaybackScope scope (*s);

    if (! scope.holdsLock())
        return true;

    auto* sig = s->getTimeSignaturePtr();

    switch (index)
    {
        case CurrentPosition:
            tickPosition.store (scope.getLengthInTicks()
                                * juce::jlimit (sig->loopStart.get(), juce::jmax (sig->loopStart.get(), sig->loopEnd.get()), value));
            break;
        // A track change does not move the position, so the update at the end is skipped.
        case CurrentTrack: scope.setCurrentTrackIndex (currentTrackIndex.load()); return true;
        case LoopStart: sig->setLoopStart (juce::jlimit (0.0, 1.0, value)); break;
        case LoopEnd: sig->setLoopEnd (juce::jlimit (0.0, 1.0, value)); break;
        default: break;
    }

    // The scope opened above is passed on; updatePositionInCurrentSequence would try to open a
    // second one on the same sequence.
    updatePositionUnlocked (*s, scope);
    return true;
}

void MidiPlayer::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    MidiProcessor::prepareToPlay (sampleRate, samplesPerBlock);
    // ticksPerSample depends on the sample rate, and tempoChanged leaves it alone while no rate is
    // known. This call sets it once the rate is there and again when the rate changes.
    tempoChanged (getTempoOrDefault());
}

//==============================================================================
bool MidiPlayer::getCurrentSequenceInfo (SequenceInfo& info) const
{
    // Returns false, with info untouched, when there is no sequence or when the list or the
    // sequence is being written at this moment. A caller should keep its earlier values then.
    const SpinReadWriteLock::ScopedTryRead sl (sequenceLock);

    if (! sl.holdsLock())
        return false;

    auto* s = getCurrentSequenceUnlocked();

    if (s == nullptr)
        return false;

    VantorMidiSequence::PlaybackScope scope (*s);

    if (! scope.holdsLock())
        return false;

    const auto* sig = s->getTimeSignaturePtr();
    info.numerator = sig->nominator.get();
    info.denominator = sig->denominator.get();
    info.lengthInQuarters = scope.getLengthInTicks() / midiTicksPerQuarter;
    return true;
}

double MidiPlayer::getPlaybackPosition() const
{
    // currentPosition may run past 1 in the last block, and it is -1 when idle; both are folded
    // into one pass for the outside.
    return fraction (currentPosition.load());
}

//==============================================================================
VantorMidiSequence* MidiPlayer::getCurrentSequenceUnlocked() const noexcept
{
    // The caller must hold sequenceLock, and the pointer is good only as long as it does. An index
    // outside the list, such as -1 for no selection, gives null through JUCE's checked operator.
    return sequences[currentSequenceIndex.load()].get();
}

VantorMidiSequence::Ptr MidiPlayer::getCurrentSequence() const
{
    // The counted reference is made while the lock is held, so the sequence stays alive for the
    // caller after the list has let it go.
    const SpinReadWriteLock::ScopedRead sl (sequenceLock);
    return getCurrentSequenceUnlocked();
}

VantorMidiSequence::Ptr MidiPlayer::getSequenceWithIndex (int number) const
{
    // -1 means the current sequence; other numbers count from 1, so 0 and numbers beyond the list
    // give null.
    if (number == -1)
        return getCurrentSequence();

    const SpinReadWriteLock::ScopedRead sl (sequenceLock);
    return sequences[number - 1];
}

int MidiPlayer::getNumSequences() const
{
    const SpinReadWriteLock::ScopedRead sl (sequenceLock);
    return sequences.size();
}

void MidiPlayer::setCurrentSequenceIndex (int index)
{
    const SpinReadWriteLock::ScopedWrite sl (sequenceLock);
    currentSequenceIndex.store (index);
}

// A caller that loaded the sequence from a file must append its reference to loadedFiles first.
// This method only pads the shorter list, so a reference added afterwards would belong to the next
// sequence.
void MidiPlayer::addSequence (VantorMidiSequence::Ptr newSequence, bool select)
{
    if (newSequence == nullptr)
        return;

    {
        const SpinReadWriteLock::ScopedWrite sl (sequenceLock);
        sequences.add (newSequence);

        // The loaded-file list stays parallel to the sequences: a sequence
        // that was not loaded from a file has an empty entry.
        while (loadedFiles.size() < sequences.size())
            loadedFiles.add (PoolReference());

        if (select)
            currentSequenceIndex.store (sequences.size() - 1);
    }

    // Both messages go out after the lock is released, because listeners may read the sequence
    // list.
    if (select)
        sendOtherChangeMessage (playbackSlot, dispatch::sendNotificationAsync);

    sendSequenceUpdateMessage (dispatch::sendNotificationAsync);
}

void MidiPlayer::clearSequences (bool notify)
{
    {
        // List, selection and file references are cleared under one lock, so no reader finds an
        // index or a reference that belongs to a removed sequence.
        const SpinReadWriteLock::ScopedWrite sl (sequenceLock);
        sequences.clear();
        currentSequenceIndex.store (-1);
        loadedFiles.clear();
    }

    if (notify)
        updater.handleSequenceChange (nullptr, dispatch::sendNotificationSync);
}

void MidiPlayer::sendSequenceUpdateMessage (dispatch::DispatchType n)
{
    // An asynchronous update ignores the sequence, so null is passed. This spares the audio thread
    // a wait for the lock and a counted reference.
    updater.handleSequenceChange (n == dispatch::sendNotificationAsync ? nullptr : getCurrentSequence(), n);
}

void MidiPlayer::addSequenceListener (SequenceListener* l) { sequenceListeners.add (l); }
void MidiPlayer::removeSequenceListener (SequenceListener* l) { sequenceListeners.remove (l); }
void MidiPlayer::addPlaybackListener (PlaybackListener* l) { playbackListeners.add (l); }
void MidiPlayer::removePlaybackListener (PlaybackListener* l) { playbackListeners.remove (l); }
void MidiPlayer::addEventRecordProcessor (EventRecordProcessor* p) { recordProcessors.add (p); }
void MidiPlayer::removeEventRecordProcessor (EventRecordProcessor* p) { recordProcessors.remove (p); }

void MidiPlayer::sendPlaybackChange (int timestamp)
{
    // The state is read once, so each listener of this round gets the same one even if a listener
    // starts or stops the player.
    const auto state = playState.load();
    playbackListeners.forEach ([=] (PlaybackListener& l) { l.playbackChanged (timestamp, state); });
}

//==============================================================================
bool MidiPlayer::play (int timestamp)
{
    sendOtherChangeMessage (playbackSlot, dispatch::sendNotificationAsync);

    {
        // Only a try, as this may run on the audio thread: while another thread writes the list,
        // the start fails with false instead of waiting.
        const SpinReadWriteLock::ScopedTryRead sl (sequenceLock);
        auto* s = sl.holdsLock() || sequenceLock.isWriteLockedByCurrentThread() ? getCurrentSequenceUnlocked() : nullptr;

        if (s == nullptr)
            return false;

        // A switch from recording to playing goes on from where it is; a start from any other
        // state begins at zero. The offset keeps the samples of the block before the start event
        // free of notes.
        const auto restarts = playState.load() != Record;

        if (restarts)
        {
            currentPosition.store (0.0);
            s->resetPlayback();
            startOffset.store (timestamp);
            tickPosition.store (0.0);
        }

        playState.store (Play);

        // Started on the audio thread, from an event of the block being
        // processed (a note callback): the chain asks for the rest of this
        // block once its events went through (catchUpBuffer), so the first
        // notes sound at the event's sample, not a block later. A switch
        // from recording keeps the position this block's playback already
        // moved on: nothing is left to catch up.
        if (restarts && MainController::KillStateHandler::isAudioThread (getMainController()))
            startedDuringBlock.store (true);
    }

    // The listeners hear of it after the sequence list is let go: they may
    // change it.
    sendPlaybackChange (timestamp);
    return true;
}

bool MidiPlayer::stop (int timestamp)
{
    sendOtherChangeMessage (playbackSlot, dispatch::sendNotificationAsync);

    {
        const SpinReadWriteLock::ScopedTryRead sl (sequenceLock);
        auto* s = sl.holdsLock() || sequenceLock.isWriteLockedByCurrentThread() ? getCurrentSequenceUnlocked() : nullptr;

        if (s == nullptr)
            return false;

        // Playback may end between a pedal-down and its release in the track. The release is only
        // requested here; preprocessBuffer sends it with the next block.
        storeSustainRelease();
        s->resetPlayback();
        playState.store (Stop);
        startOffset.store (timestamp);
        // -1 marks the player as idle, and renderPlayback returns on it before it touches a lock.
        currentPosition.store (-1.0);
    }

    sendPlaybackChange (timestamp);
    return true;
}

bool MidiPlayer::record (int timestamp)
{
    sendOtherChangeMessage (playbackSlot, dispatch::sendNotificationAsync);

    {
        const SpinReadWriteLock::ScopedTryRead sl (sequenceLock);
        auto* s = sl.holdsLock() || sequenceLock.isWriteLockedByCurrentThread() ? getCurrentSequenceUnlocked() : nullptr;

        if (s == nullptr)
            return false;

        // Recording that begins while playing keeps the position (overdubbing into the running
        // pass); only a start from Stop goes back to zero.
        if (playState.load() == Stop)
        {
            currentPosition.store (0.0);
            tickPosition.store (0.0);
            s->resetPlayback();
        }

        playState.store (Record);
        startOffset.store (timestamp);
    }

    sendPlaybackChange (timestamp);
    // Comes after the state is set: updatePositionUnlocked would put the position to 0 while the
    // state is still Stop.
    updatePositionInCurrentSequence();
    return false;
}

bool MidiPlayer::playWithMasterClock (int timestamp)
{
    // With the clock sync on, the transport decides about starts (onGridChange), so the request is
    // refused. A running recording is the exception: it can still be switched to playing.
    if (syncToMasterClock.load() && playState.load() != Record)
        return false;

    return play (timestamp);
}

bool MidiPlayer::stopWithMasterClock (int timestamp)
{
    // With the sync on, a stop only withdraws an armed recording; playback itself ends in
    // onTransportChange.
    if (syncToMasterClock.load())
    {
        recordOnNextStart.store (false);
        return false;
    }

    return stop (timestamp);
}

bool MidiPlayer::recordWithMasterClock (int timestamp)
{
    // From Stop with the sync on, recording is only armed. onGridChange takes the flag at the
    // first grid event of the transport and calls record then.
    if (syncToMasterClock.load() && playState.load() == Stop)
    {
        recordOnNextStart.store (true);
        return false;
    }

    return record (timestamp);
}

void MidiPlayer::setSyncToMasterClock (bool shouldSync)
{
    // The exchange makes sure that the listener is added or removed once per real change, and not
    // again when the same value is set twice.
    if (syncToMasterClock.exchange (shouldSync) != shouldSync)
    {
        if (shouldSync)
            getMainController()->addMusicalUpdateListener (this);
        else
            getMainController()->removeMusicalUpdateListener (this);
    }

    // The player is stopped in both directions, so it does not run on with the timing of the
    // former source.
    stop (0);
}

// Leaves a request for preprocessBuffer, which only tests the mask for being non-zero.
void MidiPlayer::storeSustainRelease() noexcept
{
    // The values themselves belong to the audio thread: it clears them when
    // it sends the release.
    sustainReleaseMask.store (0x10000u);
}

//==============================================================================
void MidiPlayer::updatePositionUnlocked (VantorMidiSequence& s, VantorMidiSequence::PlaybackScope& scope) noexcept
{
    // The caller holds sequenceLock and an open scope of this sequence. While stopped the position
    // becomes 0 instead of -1, so the next renderPlayback passes its first check, reaches its Stop
    // branch and sets the player idle again.
    if (playState.load() == Stop)
    {
        currentPosition.store (0.0);
    }
    else
    {
        const auto length = scope.getLengthInTicks();
        const auto* sig = s.getTimeSignaturePtr();
        const auto loopLength = (sig->loopEnd.get() - sig->loopStart.get()) * length;

        // Folds the running tick count into the loop. With 3840 ticks and a loop from 0.25 to 0.75
        // (1920 ticks), tick 2400 gives 480 into the loop, plus 960 is 1440, a position of 0.375.
        // An empty loop or length would divide by zero and gives 0.
        if (loopLength > 0.0 && std::isfinite (tickPosition.load()))
            currentPosition.store ((std::fmod (tickPosition.load(), loopLength) + sig->loopStart.get() * length) / length);
        else
            currentPosition.store (0.0);
    }

    scope.setPlaybackPosition (currentPosition.load());
}

void MidiPlayer::updatePositionInCurrentSequence()
{
    const SpinReadWriteLock::ScopedTryRead sl (sequenceLock);

    // The update is dropped when another thread is writing the list. The same happens below when
    // the sequence is being edited; tickPosition keeps the new value for a later update.
    if (! sl.holdsLock() && ! sequenceLock.isWriteLockedByCurrentThread())
        return;

    if (auto* s = getCurrentSequenceUnlocked())
    {
        VantorMidiSequence::PlaybackScope scope (*s);

        if (scope.holdsLock())
            updatePositionUnlocked (*s, scope);
    }
}

void MidiPlayer::setPositionInTicks (double ticks)
{
    if (! std::isfinite (ticks))
        return;

    tickPosition.store (ticks);
    updatePositionInCurrentSequence();
}

void MidiPlayer::tempoChanged (double newTempo)
{
    // A host may report no tempo at all; playback then runs at 120 BPM.
    if (newTempo == 0.0 || ! std::isfinite (newTempo))
        newTempo = 120.0;

    const auto sr = getSampleRate();

    // At 120 BPM and 48000 Hz a quarter has 24000 samples, so one sample is 960 / 24000 = 0.04
    // ticks. Without a sample rate the old value stays until prepareToPlay.
    if (sr > 0.0)
        ticksPerSample.store (samplesToTicks (1.0, newTempo, sr));
}

void MidiPlayer::onTransportChange (bool isPlaying, double)
{
    // Only the stop is handled here. The start waits for the first grid event, whose timestamp
    // gives the exact sample in the block.
    if (syncToMasterClock.load() && ! isPlaying)
        stop (0);
}

void MidiPlayer::onResync (double ppqPosition)
{
    // The host's position counts quarters: quarter 4 at a speed factor of 2 is tick 4 * 2 * 960 =
    // 7680, which the update folds into the loop.
    setPositionInTicks (getSpeedFactor() * ppqPosition * midiTicksPerQuarter);
}

void MidiPlayer::onGridChange (int gridIndex, std::uint16_t timestamp, bool firstGridEventInPlayback)
{
    // Only the first grid event after a transport start matters; from then on renderPlayback moves
    // the position by itself.
    if (! syncToMasterClock.load() || ! firstGridEventInPlayback)
        return;

    if (playState.load() == Stop)
    {
        // The exchange uses up the armed flag, so one request starts one recording.
        if (recordOnNextStart.exchange (false))
            record (timestamp);
        else
            play (timestamp);
    }

    // The transport began in the middle of the song. This must follow play or record, which reset
    // the tick position. On a grid of half a quarter, index 6 at speed 1 is 0.5 * 6 * 960 = 2880
    // ticks.
    if (gridIndex != 0)
    {
        const auto gridQuarters = (double) TempoSyncer::getTempoFactor (getMainController()->getMasterClock().getClockGrid());
        setPositionInTicks (gridQuarters * gridIndex * midiTicksPerQuarter * playbackSpeed.load());
    }
}

//==============================================================================
void MidiPlayer::preprocessBuffer (VantorEventBuffer& buffer, int numSamples)
{
    // A stop's sustain release: controller 64 off on every channel whose
    // pedal the player left down.
    if (sustainReleaseMask.exchange (0) != 0 && anySustain)
    {
        for (int c = 0; c < 16; ++c)
        {
            if (sustainValues[(size_t) c] != 0)
            {
                // Channel 16 is kept in slot 0 (channel & 15 in renderPlayback), so slot 0 is
                // turned back into 16 here; the other slots equal their channel number.
                VantorEvent off (VantorEvent::Type::Controller, 64, 0, (std::uint8_t) (c == 0 ? 16 : c));
                // Marked as artificial, so processEvent does not record the player's own event.
                off.setArtificial();
                buffer.addEvent (off);
            }
        }

        sustainValues.fill (0);
        anySustain = false;
    }

    // This block's playback covers a start made before it.
    startedDuringBlock.store (false);
    renderPlayback (buffer, numSamples);
}

// Renders the rest of a block in which play was called on the audio thread; startOffset holds the
// sample of that call. The exchange lets this happen once per start. True means that there are
// late events to pass on.
bool MidiPlayer::catchUpBuffer (VantorEventBuffer& lateEvents, int numSamples)
{
    if (! startedDuringBlock.exchange (false))
        return false;

    renderPlayback (lateEvents, numSamples);
    return ! lateEvents.isEmpty();
}

void MidiPlayer::renderPlayback (VantorEventBuffer& buffer, int numSamples)
{
    // A position that is not finite would spread into each later calculation, so the player goes
    // idle instead.
    if (! std::isfinite (currentPosition.load()))
        currentPosition.store (-1.0);

    if (currentSequenceIndex.load() < 0 || currentPosition.load() == -1.0)
        return;

    const SpinReadWriteLock::ScopedTryRead listLock (sequenceLock);

    if (! listLock.holdsLock())
        return;

    auto* s = getCurrentSequenceUnlocked();
    const auto recording = playState.load() == Record;

    // The end of a single pass: the position went beyond the loop end in an earlier block, and
    // neither looping nor recording carries it on.
    if (s != nullptr && currentPosition.load() > s->getTimeSignaturePtr()->loopEnd.get() && ! loopEnabled.load() && ! recording)
    {
        if (syncToMasterClock.load())
        {
            // With the clock sync on, the player stays silent in its play state until the
            // transport stops. Stopping here would let the next first grid event be the only sign
            // of a new start.
            recordOnNextStart.store (false);
            return;
        }

        // stop sets the state and tells the listeners; the Stop branch below then ends this block
        // without playing.
        stop (0);
    }

    if (s == nullptr)
        return;

    if (playState.load() == Stop)
    {
        s->resetPlayback();
        startOffset.store (0);
        currentPosition.store (-1.0);
        return;
    }

    VantorMidiSequence::PlaybackScope scope (*s);

    if (! scope.holdsLock())
    {
        // An edit holds the sequence: nothing plays in this block, but the
        // position moves on as it would.
        const auto cached = cachedLengthInTicks.load();
        const auto skipped = getSpeedFactor() * ticksPerSample.load() * (double) (numSamples - juce::jlimit (0, numSamples, startOffset.load()));

        // cachedLengthInTicks comes from the last block that could open the scope; before the
        // first such block it gives no step to take. Both forms of the position must move by the
        // same amount.
        if (cached > 0.0 && std::isfinite (skipped))
        {
            currentPosition.store (currentPosition.load() + skipped / cached);
            tickPosition.store (tickPosition.load() + skipped);
        }

        startOffset.store (0);
        return;
    }

    // Set again in each block, which also brings in a track change made while the sequence could
    // not be opened.
    scope.setCurrentTrackIndex (currentTrackIndex.load());

    const auto* sig = s->getTimeSignaturePtr();
    const auto loopStart = sig->loopStart.get(), loopEnd = sig->loopEnd.get();

    // The loop may have been moved away from the running position; it is then folded into the new
    // range before anything is read.
    if (currentPosition.load() < loopStart || currentPosition.load() > loopEnd)
        updatePositionUnlocked (*s, scope);

    const auto speed = getSpeedFactor();
    const auto offset = juce::jlimit (0, numSamples, startOffset.load());
    // Only the samples after the start offset count. With 512 samples, an offset of 128, speed 1
    // and 0.04 ticks per sample, the block covers 384 * 0.04 = 15.36 ticks.
    const auto delta = speed * ticksPerSample.load() * (double) (numSamples - offset);
    const auto lengthInTicks = scope.getLengthInTicks();
    cachedLengthInTicks.store (lengthInTicks);

    if (lengthInTicks <= 0.0 || ! std::isfinite (delta))
        return;

    const auto o = getPlaybackPosition() * lengthInTicks;
    // Without looping the range ends with the sequence. With looping it may reach past the end,
    // and events from the start of the loop are then placed by sampleOffsetFor.
    const auto e = (loopEnabled.load() || o + delta < lengthInTicks) ? o + delta : lengthInTicks;
    const juce::Range<double> range (o, juce::jmax (e, o));
    const auto loopLengthTicks = (loopEnd - loopStart) * lengthInTicks;
    const auto samplesPerTick = ticksToSamples (1.0, getTempoOrDefault(), getSampleRate());
    // Each track plays on its own channel: track index 2 on channel 3. No selected track (-1)
    // gives channel 1, and tracks beyond the sixteenth share channel 16.
    const auto channel = juce::jlimit (1, 16, currentTrackIndex.load() + 1);

    auto sampleOffsetFor = [&] (double tick) {
        auto w = tick - o;

        // A tick before the range start belongs to the next pass. With o = 3830 and a loop of 3840
        // ticks, tick 5 gives -3825 + 3840 = 15 ticks ahead, which is 375 samples at 25 samples
        // per tick and speed 1.
        if (w < 0.0)
            w += loopLengthTicks;

        // A note-off far away (huge ticks, a tiny speed) saturates at the
        // latest timestamp an event holds instead of overflowing.
        const auto samples = ValueTreeReader::clampToInt64 (samplesPerTick * (w / speed), 0, (juce::int64) VantorEvent::maxStoredTimestamp,
                                                            (juce::int64) VantorEvent::maxStoredTimestamp);
        return (std::int64_t) offset + (std::int64_t) samples;
    };

    // A range longer than a short loop meets the same events again and could go on without end.
    // The first 16 events of the block are remembered, and the loop below ends when one of them
    // comes back.
    std::array<const void*, 16> played {};
    int numPlayed = 0;
    auto& idHandler = getMainController()->getEventIdHandler();

    while (auto* holder = scope.getNextEvent (range))
    {
        bool repeated = false;

        for (int i = 0; i < juce::jmin (numPlayed, (int) played.size()); ++i)
            repeated = repeated || played[(size_t) i] == holder;

        if (repeated)
            break;

        if (numPlayed < (int) played.size())
            played[(size_t) numPlayed] = holder;

        ++numPlayed;

        const auto& m = holder->message;
        VantorEvent ev (m);
        ev.setTimestamp (sampleOffsetFor (m.getTimeStamp()));
        // Playback is marked as artificial; processEvent skips such events, so an overdub does not
        // record what is already in the sequence.
        ev.setArtificial();
        ev.setChannel (channel);

        if (m.isController())
        {
            if (m.getControllerNumber() == 64)
            {
                // The pedal state is noted before automation may consume the controller, so stop
                // can release it later. The flag is then worked out from all slots, as another
                // channel may still hold its pedal.
                sustainValues[(size_t) (channel & 15)] = (std::uint8_t) m.getControllerValue();
                anySustain = false;

                for (auto v : sustainValues)
                    anySustain = anySustain || v != 0;
            }

            // A controller that the automation handler takes is not passed on to the sound
            // generators as well.
            if (! automationConsumesControllers.load() || ! getMainController()->getMidiControlAutomationHandler().applyControllerEvent (ev))
                buffer.addEvent (ev);
        }
        else if (m.isPitchWheel())
        {
            buffer.addEvent (ev);
        }
        else if (m.isNoteOn (false) && ! isBypassed())
        {
            // The note-on is registered first, so that getEventIdForNoteOff below finds the id the
            // note-off has to carry.
            idHandler.storeArtificialNoteOn (ev);
            buffer.addEvent (ev);

            // The note-off is sent together with its note-on, not when the range reaches it:
            // note-offs met in this loop match no branch. A stop or a change of sequence in
            // between therefore leaves no note hanging.
            if (auto* offHolder = scope.getMatchingNoteOffForCurrentEvent())
            {
                VantorEvent off (offHolder->message);
                off.setArtificial();
                off.setChannel (channel);
                off.setEventId (idHandler.getEventIdForNoteOff (off));
                off.setTransposeAmount (ev.getTransposeAmount());
                const auto offOffset = sampleOffsetFor (offHolder->message.getTimeStamp());
                off.setTimestamp (offOffset);

                // In a block of 512 samples, a note-off at 300 goes out now, while one at 600
                // waits in the future buffer.
                if (offOffset < numSamples)
                    buffer.addEvent (off);
                else
                    addEventToFutureBuffer (off);
            }
        }
    }

    startOffset.store (0);

    // A block whose range crossed the loop end continues from the loop start
    // at once (the position and the range's wrap agree exactly, so no event
    // at the loop start plays twice).
    const auto loopEndTick = loopEnd * lengthInTicks;
    const auto wrapped = (loopEnabled.load() || recording) && loopLengthTicks > 0.0
                         && range.getStart() <= loopEndTick && loopEndTick < range.getEnd();
    // With a range from 3830 to 3845 and a loop of the whole 3840 ticks, the next block starts at
    // tick 5. Without a wrap the position may pass the loop end, which the next block takes as the
    // end of playback.
    const auto newTick = wrapped ? range.getEnd() - loopLengthTicks : o + delta;

    currentPosition.store (newTick / lengthInTicks);
    // This count is not wrapped; updatePositionUnlocked folds it into the loop where it is needed.
    tickPosition.store (tickPosition.load() + delta);

    if (recording)
    {
        // The end of a loop pass travels with the recorded events, so the
        // merge ends the notes held then at the pass's end.
        if (wrapped)
            pushRecordedItem ({ VantorEvent(), loopEndTick - 1.0 });

        overdubUpdater.dirty.store (true);
    }
}

void MidiPlayer::processEvent (VantorEvent& e)
{
    if (isBypassed())
        return;

    if (e.getType() == VantorEvent::Type::AllNotesOff)
    {
        // With the clock sync on, the transport keeps control: an all-notes-off only withdraws an
        // armed recording.
        if (syncToMasterClock.load())
            recordOnNextStart.store (false);
        else
            stop (e.getTimestamp());

        return;
    }

    // Artificial events are left out because they include the player's own playback.
    if (playState.load() != Record || e.isArtificial() || e.isIgnored())
        return;

    recordEvent (e);
}

void MidiPlayer::recordEvent (const VantorEvent& e) noexcept
{
    const SpinReadWriteLock::ScopedTryRead listLock (sequenceLock);

    if (! listLock.holdsLock())
        return;

    auto* s = getCurrentSequenceUnlocked();

    if (s == nullptr)
        return;

    // The length noted by renderPlayback avoids opening the sequence for each event; the scope is
    // needed only before a first rendered block.
    auto lengthInTicks = cachedLengthInTicks.load();

    if (lengthInTicks <= 0.0)
    {
        VantorMidiSequence::PlaybackScope scope (*s);
        lengthInTicks = scope.getLengthInTicks();
    }

    const auto tick = samplesToTicks ((double) e.getTimestamp(), getTempoOrDefault(), getSampleRate())
                      + getPlaybackPosition() * lengthInTicks;

    VantorEvent copy (e);
    copy.setTimestamp ((std::int64_t) ValueTreeReader::clampToInt64 (tick, 0, (juce::int64) VantorEvent::maxStoredTimestamp, 0));
    // The recorded event takes the channel of the current track, by the same rule renderPlayback
    // uses to play it.
    copy.setChannel (juce::jlimit (1, 16, currentTrackIndex.load() + 1));

    // The processors work on the copy: they may change or ignore what is recorded, while the event
    // that sounds stays as it was played.
    recordProcessors.forEach ([&copy] (EventRecordProcessor& p) { p.processRecordedEvent (copy); });

    // A note-off is recorded even when a processor ignored it; without it the note-on already
    // queued would stay open until the pass ends.
    if (copy.getType() == VantorEvent::Type::NoteOff)
        copy.ignoreEvent (false);
    else if (copy.isIgnored())
        return;

    pushRecordedItem ({ copy, -1.0 });
}

void MidiPlayer::pushRecordedItem (const RecordedItem& item) noexcept
{
    // With a full queue both block sizes are 0 and the item is dropped, since the audio thread can
    // neither wait nor allocate. Otherwise the one slot lies in either the first or the second
    // block.
    const auto scope = recordQueue.write (1);

    if (scope.blockSize1 > 0)
        recordItems[(size_t) scope.startIndex1] = item;
    else if (scope.blockSize2 > 0)
        recordItems[(size_t) scope.startIndex2] = item;
}

//==============================================================================
void MidiPlayer::addPendingNote (const PendingNote& n)
{
    // A pair that is already pending is not added again, so it cannot end up in the sequence
    // twice.
    for (int i = 0; i < numPendingNotes; ++i)
        if (pendingNotes[(size_t) i].on == n.on && pendingNotes[(size_t) i].off == n.off)
            return;

    pendingNotes[(size_t) numPendingNotes] = n;

    // The count stops at stackSize - 1. Further notes then overwrite the slot just past the
    // counted ones and are not merged.
    if (numPendingNotes < stackSize - 1)
        ++numPendingNotes;
}

void MidiPlayer::addPendingEvent (const VantorEvent& e)
{
    pendingEvents[(size_t) numPendingEvents] = e;

    if (numPendingEvents < stackSize - 1)
        ++numPendingEvents;
}

// Ends the notes still held when a loop pass ends at tick c; notes that already have their
// note-off are left alone.
void MidiPlayer::closePendingNotes (double c)
{
    for (int i = 0; i < numPendingNotes; ++i)
    {
        auto& n = pendingNotes[(size_t) i];

        if (n.off.getType() != VantorEvent::Type::Empty)
            continue;

        // With c = 3839 the border is 3647. A note begun at 3700 was meant for the next downbeat:
        // it moves to tick 0 and stays open for its real note-off. One begun at 3000 gets a
        // note-off at 3839.
        if ((double) n.on.getTimestamp() > c - closingMargin)
        {
            n.on.setTimestamp (0);
            continue;
        }

        VantorEvent off (VantorEvent::Type::NoteOff, (std::uint8_t) n.on.getNoteNumber(), 0, (std::uint8_t) n.on.getChannel());
        // The made note-off copies id and transposition from its note-on, so the two stay a
        // matching pair.
        off.setEventId (n.on.getEventId());
        off.setTransposeAmount (n.on.getTransposeAmount());
        off.setTimestamp ((std::int64_t) c);
        n.off = off;
    }
}

// Moves the queued items into the pending lists, in the order in which they were recorded. The
// order counts, because a pass-end marker must meet the notes held at that moment and none that
// came later.
void MidiPlayer::drainRecordQueue()
{
    const auto scope = recordQueue.read (recordQueue.getNumReady());

    auto handle = [this] (const RecordedItem& item)
    {
        const auto& e = item.event;

        // An empty event carries no music: it is the marker renderPlayback pushes at the end of a
        // pass, with the tick at which held notes end.
        if (e.getType() == VantorEvent::Type::Empty)
        {
            if (item.closingTick >= 0.0)
                closePendingNotes (item.closingTick);
            return;
        }

        if (e.getType() == VantorEvent::Type::NoteOn)
        {
            addPendingNote ({ e, VantorEvent() });
        }
        else if (e.getType() == VantorEvent::Type::NoteOff)
        {
            for (int i = 0; i < numPendingNotes; ++i)
            {
                auto& n = pendingNotes[(size_t) i];

                // Pairs by event id, not by note number, so two overlapping notes on the same key
                // keep their own ends. A note-off without an open partner is dropped.
                if (n.on.getEventId() == e.getEventId() && n.off.getType() == VantorEvent::Type::Empty)
                {
                    n.off = e;
                    break;
                }
            }
        }
        else
        {
            addPendingEvent (e);
        }
    };

    // The queue is a ring, so what is ready may lie in two pieces; the first one holds the older
    // items.
    for (int i = 0; i < scope.blockSize1; ++i)
        handle (recordItems[(size_t) (scope.startIndex1 + i)]);

    for (int i = 0; i < scope.blockSize2; ++i)
        handle (recordItems[(size_t) (scope.startIndex2 + i)]);
}

void MidiPlayer::discardPendingRecording()
{
    // The queue is emptied first; otherwise items still in it would turn up in the next flush.
    drainRecordQueue();
    numPendingNotes = 0;
    numPendingEvents = 0;
}

// Merges the finished part of a recording into the current sequence. A closing tick of 0 or more
// first ends the notes still held; a negative one leaves them pending.
void MidiPlayer::flushOverdub (double closingTick)
{
    drainRecordQueue();

    if (closingTick >= 0.0)
        closePendingNotes (closingTick);

    if (numPendingNotes == 0 && numPendingEvents == 0)
        return;

    auto s = getCurrentSequence();

    if (s == nullptr)
        return;

    // Ticks do not depend on tempo or sample rate, so the existing events pass through the merge
    // without being converted to samples.
    auto list = s->getEventList (getSampleRate(), getTempoOrDefault(), VantorMidiSequence::Ticks);
    bool appended = numPendingEvents > 0;

    for (int i = 0; i < numPendingEvents; ++i)
        list.add (pendingEvents[(size_t) i]);

    numPendingEvents = 0;

    for (int i = 0; i < numPendingNotes;)
    {
        const auto& n = pendingNotes[(size_t) i];

        // A note still held cannot be written without its end; it waits for a later flush.
        if (n.off.getType() == VantorEvent::Type::Empty)
        {
            ++i;
            continue;
        }

        list.add (n.on);
        list.add (n.off);
        appended = true;

        // The last pending note fills the gap. The index is not advanced, as the note now in this
        // slot has not been looked at yet.
        pendingNotes[(size_t) i] = pendingNotes[(size_t) (numPendingNotes - 1)];
        --numPendingNotes;
    }

    // Nothing is written when only held notes are pending, which keeps empty steps out of the undo
    // history.
    if (appended)
        applyEdit (list, VantorMidiSequence::Ticks, -1);
}

//==============================================================================
bool MidiPlayer::applyEdit (const juce::Array<VantorEvent>& events, int timestampFormat, int sequenceNumber)
{
    auto action = std::make_unique<EditAction> (*this, events, getSampleRate(), getTempoOrDefault(), sequenceNumber, timestampFormat);

    // The undo manager takes over the action. Without one the edit is done directly and the action
    // is deleted at the end of this method, so it cannot be undone.
    if (undoManager != nullptr)
        return ControlUndoManager::perform (undoManager, action.release());

    return action->perform();
}

//==============================================================================
bool MidiPlayer::loadFileFromPool (const PoolReference& reference, juce::MidiFile& target, bool dropAfterwards, bool fromDisk)
{
    FileHandlerBase* handler = nullptr;

    // A reference that belongs to an expansion is looked up in that expansion's pool, and any
    // other in the project's.
    if (auto* resolver = getMainController()->getExpansionResolver())
        handler = resolver->getExpansionForWildcardReference (reference.getReferenceString());

    if (handler == nullptr)
        handler = getMainController()->getProjectHandler();

    auto* pools = handler != nullptr ? handler->getPoolCollection() : nullptr;

    if (pools == nullptr)
        return false;

    auto& pool = pools->getMidiFilePool();
    auto handle = pool.loadFromReference (reference, fromDisk ? PoolBase::ReloadKeep : PoolBase::FindOrLoad);
    bool ok = false;

    if (auto* data = handle.getData())
    {
        // The caller gets its own copy of the file, so it does not matter if the pool entry is
        // dropped below.
        target = data->getValue();
        ok = true;
    }

    if (dropAfterwards && reference.isValid() && ! reference.getFile().isDirectory())
        pool.dropIfUnreferenced (handle);

    return ok;
}

bool MidiPlayer::loadMidiFile (const PoolReference& reference)
{
    juce::MidiFile file;

    if (! loadFileFromPool (reference, file, true, false))
        return false;

    VantorMidiSequence::Ptr s (new VantorMidiSequence());
    // The file is parsed before any lock is taken, so playback goes on meanwhile.
    s->loadFromMidiFile (file);

    {
        const SpinReadWriteLock::ScopedWrite sl (sequenceLock);
        // The reference comes before its sequence: addSequence finds the two lists equally long
        // and pads nothing.
        loadedFiles.add (reference);
    }

    addSequence (s, true);
    return true;
}

void MidiPlayer::resetCurrentSequence()
{
    PoolReference reference;

    {
        const SpinReadWriteLock::ScopedRead sl (sequenceLock);

        if (getCurrentSequenceUnlocked() == nullptr)
            return;

        // Copied under the lock, as the list may change once it is released. A sequence that came
        // from no file has an empty reference here.
        reference = loadedFiles[currentSequenceIndex.load()];
    }

    juce::MidiFile file;

    if (! loadFileFromPool (reference, file, false, false))
        return;

    VantorMidiSequence temp;
    temp.loadFromMidiFile (file);
    // The file's events go through applyEdit, so a reset can be undone like an edit when an undo
    // manager is set. The action keeps the present time signature and loop range.
    applyEdit (temp.getEventList (getSampleRate(), getTempoOrDefault(), VantorMidiSequence::Samples), VantorMidiSequence::Samples);
}

bool MidiPlayer::saveAsMidiFile (const juce::String& referenceText, int trackIndex)
{
    auto s = getCurrentSequence();

    if (s == nullptr || trackIndex < 0)
        return false;

    const auto sourceTrack = currentTrackIndex.load() == -1 ? s->getCurrentTrackIndex() : currentTrackIndex.load();
    const auto signature = s->getTimeSignature();
    const auto length = s->getLengthInTicks();
    juce::MidiMessageSequence copy;

    {
        // The sequence's lock is held only while the track is copied; building and writing the
        // file need just the copy.
        const SpinReadWriteLock::ScopedRead sl (s->getLock());
        const auto* track = s->getReadPointer (sourceTrack);

        if (track == nullptr)
            return false;

        copy = *track;
    }

    copy.addEvent (createTimeSignatureEvent (signature));
    copy.addEvent (juce::MidiMessage::endOfTrack().withTimeStamp (length));
    copy.sort();
    copy.updateMatchedPairs();

    const PoolReference reference (getMainController(), referenceText, FileHandlerBase::MidiFiles);
    const auto target = reference.getFile();

    if (target == juce::File() || target.isDirectory())
        return false;

    juce::MidiFile result;

    if (target.existsAsFile())
    {
        juce::MidiFile existing;

        // Read anew from disk, not from the pool, because the tracks that are not replaced are
        // written back as the file holds them now.
        if (! loadFileFromPool (reference, existing, false, true))
            return false;

        if (trackIndex < existing.getNumTracks())
        {
            // The replaced track must use the file's division.
            result.setTicksPerQuarterNote (existing.getTimeFormat() > 0 ? existing.getTimeFormat() : (int) midiTicksPerQuarter);

            // With track index 1 in a file of three tracks, tracks 0 and 2 are taken over and
            // track 1 becomes the scaled copy.
            for (int i = 0; i < existing.getNumTracks(); ++i)
                result.addTrack (i != trackIndex ? *existing.getTrack (i) : inFileTicks (copy, result));
        }
        else
        {
            result = existing;

            if (result.getTimeFormat() <= 0)
                result.setTicksPerQuarterNote ((int) midiTicksPerQuarter);

            // The added tracks use the file's division as well.
            while (result.getNumTracks() < trackIndex)
                result.addTrack (inFileTicks (createFillerTrack (signature, length), result));

            // In a file with one track and track index 3, the loop above added fillers as tracks 1
            // and 2, so the copy lands at index 3.
            result.addTrack (inFileTicks (copy, result));
        }
    }
    else
    {
        result.setTicksPerQuarterNote ((int) midiTicksPerQuarter);

        // A new file gets fillers up to the wanted index as well; its division is 960, so no
        // scaling is needed.
        for (int i = 0; i < trackIndex; ++i)
            result.addTrack (createFillerTrack (signature, length));

        result.addTrack (copy);
    }

    if (! writeMidiFileSafely (result, target))
        return false;

    // The pool reads the file anew.
    FileHandlerBase* handler = nullptr;

    if (auto* resolver = getMainController()->getExpansionResolver())
        handler = resolver->getExpansionForWildcardReference (referenceText);

    // The pool is chosen as in loadFileFromPool, so the entry refreshed is the one later loads
    // will find.
    if (handler == nullptr)
        handler = getMainController()->getProjectHandler();

    if (auto* pools = handler != nullptr ? handler->getPoolCollection() : nullptr)
        pools->getMidiFilePool().loadFromReference (reference, PoolBase::ReloadKeep);

    return true;
}

//==============================================================================
juce::ValueTree MidiPlayer::exportAsValueTree() const
{
    auto v = MidiProcessor::exportAsValueTree();
    // Sequence and track are stored as parameter values, counted from 1 with 0 for none, which
    // restoreFromValueTree passes back unchanged.
    v.setProperty (currentSequenceId, (double) getAttribute (CurrentSequence), nullptr);
    v.setProperty (currentTrackId, (double) getAttribute (CurrentTrack), nullptr);
    v.setProperty (loopEnabledId, (double) getAttribute (LoopEnabled), nullptr);
    v.setProperty (playbackSpeedId, (double) getAttribute (PlaybackSpeed), nullptr);

    juce::ValueTree files (midiFilesId);
    {
        const SpinReadWriteLock::ScopedRead sl (sequenceLock);

        // The order of the children is the order of the list, and the stored sequence number
        // relies on it.
        for (int i = 0; i < sequences.size(); ++i)
        {
            auto child = sequences[i]->exportAsValueTree();
            const auto ref = loadedFiles[i];
            child.setProperty (fileNameId, ref.isValid() ? ref.getReferenceString() : juce::String(), nullptr);
            files.addChild (child, -1, nullptr);
        }
    }

    v.addChild (files, -1, nullptr);
    return v;
}

void MidiPlayer::restoreFromValueTree (const juce::ValueTree& v)
{
    MidiProcessor::restoreFromValueTree (v);
    // The listeners are not told here, since the list is filled again right away; addSequence
    // announces the new sequences.
    clearSequences (false);

    for (const auto& child : v.getChildWithName (midiFilesId))
    {
        VantorMidiSequence::Ptr s (new VantorMidiSequence());
        s->restoreFromValueTree (child);

        {
            const SpinReadWriteLock::ScopedWrite sl (sequenceLock);
            const auto name = child.getProperty (fileNameId).toString();
            // An entry is added for a sequence without a file too, and before addSequence, so both
            // lists keep the same order.
            loadedFiles.add (name.isNotEmpty() ? PoolReference (getMainController(), name, FileHandlerBase::MidiFiles) : PoolReference());
        }

        addSequence (s, false);
    }

    // The selection comes after the sequences, because its number is limited to those in the list.
    // A missing number selects nothing.
    setInternalAttribute (CurrentSequence, ValueTreeReader::toFloat (v.getProperty (currentSequenceId), 0.0f));
    setInternalAttribute (CurrentTrack, ValueTreeReader::toFloat (v.getProperty (currentTrackId), 0.0f));
    setInternalAttribute (LoopEnabled, ValueTreeReader::toFloat (v.getProperty (loopEnabledId), 0.0f));
    // A missing speed counts as 1; a default of 0 would be raised to the lowest speed, 0.01.
    setInternalAttribute (PlaybackSpeed, ValueTreeReader::toFloat (v.getProperty (playbackSpeedId), 1.0f));
}

} // namespace vantor
