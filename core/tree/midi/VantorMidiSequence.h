#pragma once

// VantorMidiSequence: the MIDI content a MIDI player plays, records into and
// edits. One or more tracks of MIDI messages at 960 ticks per quarter note
// (note-ons matched with their note-offs), a time signature that carries the
// tempo and the loop range (normalised to the sequence's length), an
// optional explicit length, the current track and a playback cursor.
// Reference counted: the player's list, script objects and panels share it.
//
// Lengths: the explicit length when set (not -1); else, with bars, bars /
// denominator x 4 x nominator quarters; else the last event of the first
// track (in quarters) or, for getLengthInTicks, the latest last event of all
// tracks.
//
// Stored forms: "MidiFile" trees ("ID", child "TimeSignature", "Data": the
// Base64 text of a zstd-compressed standard MIDI file holding all tracks).
// Trees, imported files and their numbers are untrusted: the metre is kept
// within 1 ... 64 over 1 ... 64, the tempo within 1 ... 1000 BPM, the bars
// within 0 ... 100000 and the loop within 0 ... 1, so that every length stays
// finite. With 0 bars the loop has no minimum length.
//
// Threads:
// - the track list, the current track and the cursor are guarded by the
//   sequence's read-write spin lock: edits, imports and restores replace
//   them under the write side (message, script or loading thread), lengths,
//   lists and rectangles read them under the read side.
// - the audio thread reads only through a PlaybackScope, which tries the
//   read side once (it never waits) and, when it holds it, hands out the
//   next events, their note-offs and the length in ticks.
// - the time signature's fields are atomics: any thread reads and sets them.
// - writeToTempFile, exportAsValueTree, restoreFromValueTree, clone: not the
//   audio thread (they allocate and do I/O).

#include "frontend/events/VantorEvent.h"
#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <memory>

namespace vantor
{

class VantorMidiSequence : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<VantorMidiSequence>;
    using List = juce::ReferenceCountedArray<VantorMidiSequence>;

    // Timestamp formats of the event lists.
    enum TimestampFormat
    {
        Samples = 0,
        Ticks = 1,
        OwnFormat = 2
    };

    // A double that any thread reads and sets (relaxed), copied by value.
    struct SharedDouble
    {
        SharedDouble (double v = 0.0) noexcept : value (v) {}
        SharedDouble (const SharedDouble& other) noexcept : value (other.get()) {}
        SharedDouble& operator= (const SharedDouble& other) noexcept { set (other.get()); return *this; }
        SharedDouble& operator= (double v) noexcept { set (v); return *this; }
        operator double() const noexcept { return get(); }
        double get() const noexcept { return value.load (std::memory_order_relaxed); }
        void set (double v) noexcept { value.store (v, std::memory_order_relaxed); }

    private:
        std::atomic<double> value;
    };

    // Bars, metre, tempo and the normalised loop range.
    struct TimeSignature
    {
        SharedDouble numBars { 0.0 };
        SharedDouble nominator { 4.0 };
        SharedDouble denominator { 4.0 };
        SharedDouble bpm { 120.0 };
        SharedDouble loopStart { 0.0 };
        SharedDouble loopEnd { 1.0 };

        // bars / denominator x 4 x nominator.
        double getNumQuarters() const noexcept;

        // Bars for these quarters (rounded up first with the flag); stored
        // and returned.
        double calculateNumBars (double quarters, bool roundUp) noexcept;

        // Keep start <= end and, with bars, at least 1 / (bars x
        // denominator) between them; the value is clamped to 0 ... 1.
        void setLoopStart (double x) noexcept;
        void setLoopEnd (double x) noexcept;

        juce::var getAsJSON() const;

        juce::ValueTree exportAsValueTree() const;

        // Missing or unusable values take their defaults (see the header).
        void restoreFromValueTree (const juce::ValueTree& v);

        // The loop's minimum length (0 without bars).
        double getMinimumLoopLength() const noexcept;
    };

    VantorMidiSequence();
    ~VantorMidiSequence() override;

    //==========================================================================
    // Length and metre (read lock).
    double getLengthInQuarters() const;
    double getLengthInTicks() const;

    // Explicit length = q (a value that is not finite or below 0 is taken as
    // 0); bars follow from it.
    void setLengthInQuarters (double q);

    // Copies the signature (kept within the stored limits) and makes its
    // length explicit.
    void setLengthFromTimeSignature (const TimeSignature& signature);

    TimeSignature getTimeSignature() const { return signature; }
    TimeSignature* getTimeSignaturePtr() noexcept { return &signature; }

    //==========================================================================
    // Tracks and cursor.
    int getNumTracks() const;
    int getNumEvents() const;

    // The track (the current one for -1); null when out of range. The
    // caller holds the lock (or owns the sequence alone).
    const juce::MidiMessageSequence* getReadPointer (int track = -1) const;

    void createEmptyTrack();
    void setCurrentTrackIndex (int index);
    int getCurrentTrackIndex() const noexcept { return currentTrackIndex.load (std::memory_order_relaxed); }

    // Replaces the current track with this one (appends it when the current
    // index is past the end); the cursor keeps its tick.
    void swapCurrentSequence (std::unique_ptr<juce::MidiMessageSequence> track);

    void trimInactiveTracks();

    void resetPlayback() noexcept { lastPlayedIndex.store (-1, std::memory_order_relaxed); }
    void setPlaybackPosition (double normalisedPosition);
    int getLastPlayedIndex() const noexcept { return lastPlayedIndex.load (std::memory_order_relaxed); }

    double getLastPlayedNotePosition() const;

    juce::String getId() const;
    void setId (const juce::String& newId);

    //==========================================================================
    // What the audio thread reads: one try of the read side for the scope's
    // life. Without the lock every call answers nothing.
    class PlaybackScope
    {
    public:
        explicit PlaybackScope (VantorMidiSequence& s) noexcept : sequence (s), lock (s.lock) {}

        bool holdsLock() const noexcept { return lock.holdsLock() || ! sequence.lock.isEnabled() || sequence.lock.isWriteLockedByCurrentThread(); }

        // The next event to play in [start, end) ticks, or null (see the
        // implementation for the loop wrap).
        juce::MidiMessageSequence::MidiEventHolder* getNextEvent (juce::Range<double> tickRange) noexcept;

        // The note-off matched to the event last handed out, or null.
        juce::MidiMessageSequence::MidiEventHolder* getMatchingNoteOffForCurrentEvent() noexcept;

        double getLengthInTicks() const noexcept;

        // Sets the current track (as setCurrentTrackIndex, under this scope).
        void setCurrentTrackIndex (int index) noexcept;

        // The cursor before the first event at or after the position.
        void setPlaybackPosition (double normalisedPosition) noexcept;

    private:
        VantorMidiSequence& sequence;
        SpinReadWriteLock::ScopedTryRead lock;
    };

    //==========================================================================
    // Conversion and files.

    // The latest tick an event keeps: the longest delta a MIDI file (and so
    // the stored form) can write.
    static constexpr double maxTick = (double) 0x0FFFFFFF;

    // Replaces the tracks with the file's, at 960 ticks per quarter (ticks
    // kept within 0 ... maxTick); sets tempo, metre and bars.
    void loadFromMidiFile (const juce::MidiFile& file);

    // The current track as engine events sorted by timestamp (the sort is
    // not stable).
    juce::Array<VantorEvent> getEventList (double sampleRate, double bpm, TimestampFormat format = OwnFormat) const;

    // Replaces the current track with the events (appended when the current
    // index is past the end), then sorts and matches them: timestamps in the
    // format given (OwnFormat: the sequence's own), samples turned into
    // ticks at the tempo and rate, held within the length (when it is not 0)
    // and 0 ... maxTick; channel 0 written as 1; a note-off taking the
    // transposition of the note-on with its event id; empty events skipped.
    void setEvents (const juce::Array<VantorEvent>& events, double bpm, double sampleRate, int format = OwnFormat);

    // One rectangle per note of the current track, scaled into the bounds
    // when they have an area.
    juce::RectangleList<float> getRectangleList (juce::Rectangle<float> targetBounds) const;

    // All tracks as a new ".mid" file in the temporary folder, named after
    // the id (made a legal file name) or "temp"; the caller deletes it. An
    // invalid file when it could not be written.
    juce::File writeToTempFile() const;

    // All tracks as a standard MIDI file with the given division (their
    // end-of-track at the bars' length).
    juce::MidiFile createMidiFile (int division) const;

    int getTimestampFormat() const noexcept { return timestampFormat.load (std::memory_order_relaxed); }
    void setTimestampFormat (int format) noexcept { timestampFormat.store (format, std::memory_order_relaxed); }

    Ptr clone() const;

    juce::ValueTree exportAsValueTree() const;
    void restoreFromValueTree (const juce::ValueTree& v);

    SpinReadWriteLock& getLock() noexcept { return lock; }

    // Whether the message is a note-off (0x8n, or 0x9n with velocity 0).
    static bool isNoteOffMessage (const juce::MidiMessage& m) noexcept;

private:
    double getLengthInQuartersUnlocked() const noexcept;
    double getLengthInTicksUnlocked() const noexcept;
    juce::MidiMessageSequence* getCurrentTrackUnlocked() const noexcept;
    void setCurrentTrackIndexUnlocked (int index) noexcept;
    // Puts the cursor on the first event of `to` at or after the tick of the
    // event it marks in `from` (a cursor of -1 stays).
    void moveCursor (const juce::MidiMessageSequence* from, const juce::MidiMessageSequence& to) noexcept;
    void setPlaybackPositionUnlocked (double normalisedPosition) noexcept;

    std::atomic<int> timestampFormat { 0 };
    TimeSignature signature;
    mutable SpinReadWriteLock lock;

    juce::SpinLock idLock;
    juce::String id;

    juce::OwnedArray<juce::MidiMessageSequence> tracks;
    std::atomic<int> currentTrackIndex { 0 };
    std::atomic<int> lastPlayedIndex { -1 };
    SharedDouble explicitLength { -1.0 };

    JUCE_DECLARE_NON_COPYABLE (VantorMidiSequence)
};

} // namespace vantor
