/*
 * Keeps MIDI tracks in ticks of 1/960 quarter note together with their metre, loop and tempo, and
 * plays the current track through a cursor. Tracks come in from a MIDI file, a stored tree or an
 * event list and go out again in the same three forms; sample times are converted to ticks at that
 * border. The cursor is the index of the last played event, -1 for none, and
 * PlaybackScope::getNextEvent moves it while the scope holds the lock. Methods ending in Unlocked
 * expect the caller to hold that lock. New tracks are built outside the lock and then swapped in
 * under the write lock, while the id has a lock of its own.
 */
#include "core/tree/midi/VantorMidiSequence.h"

#include "core/compression/ValueTreeReader.h"
#include "core/compression/ZCompressor.h"
#include "core/tree/midi/MidiTimeConversions.h"

#include <zstd.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace vantor
{

namespace
{
// Property and child names of the stored form. Export and restore share them, so a changed string
// makes data stored earlier unreadable under that name.
const juce::Identifier midiFileId ("MidiFile");
const juce::Identifier idId ("ID");
const juce::Identifier dataId ("Data");
const juce::Identifier timeSignatureId ("TimeSignature");
const juce::Identifier numBarsId ("NumBars");
const juce::Identifier nominatorId ("Nominator");
const juce::Identifier denominatorId ("Denominator");
const juce::Identifier loopStartId ("LoopStart");
const juce::Identifier loopEndId ("LoopEnd");
const juce::Identifier tempoId ("Tempo");

// The limits stored numbers are kept within.
constexpr double maxMetre = 64.0;
// Also bounds the explicit length: setLengthInQuarters allows up to this many bars of 64/1.
constexpr double maxBars = 100000.0;
constexpr double minTempo = 1.0, maxTempo = 1000.0;

// The compressed "Data" bytes accepted (their expansion by
// maxExpandedBytes).
constexpr size_t maxDataBytes = (size_t) 16 << 20;

// The most bytes a stored sequence expands to: far more than any real
// sequence holds (millions of events), far less than the compressor's own
// limit, which a few kilobytes of hostile data could ask for twice over.
constexpr unsigned long long maxExpandedBytes = 16ull << 20;

// Bar counts calculated from a length pass through here, so they obey the same 0 to 100000 range
// as stored ones.
double keepBars (double bars) noexcept
{
    return ValueTreeReader::clampToDouble (bars, 0.0, maxBars, 0.0);
}

// A note-on with velocity 0 is not a note-on here; isNoteOffMessage counts it as a note-off, so a
// message is never both.
bool isNoteOnMessage (const juce::MidiMessage& m) noexcept
{
    return m.isNoteOn (false);
}

} // namespace

//==============================================================================
double VantorMidiSequence::TimeSignature::getNumQuarters() const noexcept
{
    // Two bars of 6/8 give 2 / 8 * 4 * 6 = 6 quarters. The denominator must not be 0;
    // restoreFromValueTree keeps it at 1 or more.
    return numBars.get() / denominator.get() * 4.0 * nominator.get();
}

double VantorMidiSequence::TimeSignature::calculateNumBars (double quarters, bool roundUp) noexcept
{
    if (roundUp)
        quarters = std::ceil (quarters);

    numBars = keepBars (quarters * denominator.get() * 0.25 / nominator.get());
    return numBars.get();
}

// The result is a fraction of the whole length, like the loop points. Two bars of 4/4 give 1 / 8 =
// 0.125, one quarter out of eight. Without bars there is no minimum, which also avoids a division
// by 0.
double VantorMidiSequence::TimeSignature::getMinimumLoopLength() const noexcept
{
    const auto bars = numBars.get();
    return bars > 0.0 ? 1.0 / (bars * denominator.get()) : 0.0;
}

// The start gives way to the end: with the end at 0.5 and a minimum length of 0.125, a requested
// 0.45 becomes 0.375. If the end itself lies closer to 0 than the minimum, the start stops at 0
// and the loop is shorter than the minimum.
void VantorMidiSequence::TimeSignature::setLoopStart (double x) noexcept
{
    x = ValueTreeReader::clampToDouble (x, 0.0, 1.0, loopStart.get());
    const auto end = loopEnd.get();
    const auto start = juce::jmax (0.0, juce::jmin (x, end - getMinimumLoopLength()));
    loopStart = start;

    if (end < start)
        loopEnd = start;
}

// Mirrors setLoopStart: the end is pushed away from the start but not beyond 1. With the start at
// 0.95 and a minimum of 0.125 it lands on 1, so the loop may be shorter than the minimum there.
void VantorMidiSequence::TimeSignature::setLoopEnd (double x) noexcept
{
    x = ValueTreeReader::clampToDouble (x, 0.0, 1.0, loopEnd.get());
    const auto start = loopStart.get();
    const auto end = juce::jmin (1.0, juce::jmax (x, start + getMinimumLoopLength()));
    loopEnd = end;

    if (start > end)
        loopStart = end;
}

// Copies the properties of the exported tree, so the JSON has the same names and values as the
// stored form, and a property added there appears here too.
juce::var VantorMidiSequence::TimeSignature::getAsJSON() const
{
    auto* obj = new juce::DynamicObject();
    const auto v = exportAsValueTree();

    for (int i = 0; i < v.getNumProperties(); ++i)
        obj->setProperty (v.getPropertyName (i), v.getProperty (v.getPropertyName (i)));

    // The object is reference counted; the returned var takes the first reference and thereby
    // ownership.
    return juce::var (obj);
}

juce::ValueTree VantorMidiSequence::TimeSignature::exportAsValueTree() const
{
    juce::ValueTree v (timeSignatureId);
    v.setProperty (numBarsId, numBars.get(), nullptr);
    v.setProperty (nominatorId, nominator.get(), nullptr);
    v.setProperty (denominatorId, denominator.get(), nullptr);
    v.setProperty (loopStartId, loopStart.get(), nullptr);
    v.setProperty (loopEndId, loopEnd.get(), nullptr);
    v.setProperty (tempoId, bpm.get(), nullptr);
    return v;
}

void VantorMidiSequence::TimeSignature::restoreFromValueTree (const juce::ValueTree& v)
{
    // Nominator and denominator are kept at 1 or more because the conversions between bars and
    // quarters divide by them.
    numBars = ValueTreeReader::toDouble (v.getProperty (numBarsId), 0.0, maxBars, 0.0);
    nominator = ValueTreeReader::toDouble (v.getProperty (nominatorId), 1.0, maxMetre, 4.0);
    denominator = ValueTreeReader::toDouble (v.getProperty (denominatorId), 1.0, maxMetre, 4.0);
    bpm = ValueTreeReader::toDouble (v.getProperty (tempoId), minTempo, maxTempo, 120.0);

    // Stored values outside the range fall back to their default.
    const auto start = ValueTreeReader::toDouble (v.getProperty (loopStartId), 0.0, 1.0, 0.0);
    const auto end = ValueTreeReader::toDouble (v.getProperty (loopEndId), 0.0, 1.0, 1.0);
    // A stored end before the start is moved up to it: 0.8 and 0.3 become 0.8 and 0.8. The minimum
    // loop length is not applied here.
    loopStart = start;
    loopEnd = juce::jmax (start, end);
}

//==============================================================================
VantorMidiSequence::VantorMidiSequence()
{
    lock.setEnabled (true);
}

VantorMidiSequence::~VantorMidiSequence() = default;

// The first source that is set wins: the explicit length (-1 means unset, 0 counts as set), then
// the bars of the metre, then the events. The caller holds the lock, since the tracks may
// otherwise be replaced during the read.
double VantorMidiSequence::getLengthInQuartersUnlocked() const noexcept
{
    if (explicitLength.get() != -1.0)
        return explicitLength.get();

    if (signature.numBars.get() != 0.0)
        return signature.getNumQuarters();

    if (tracks.isEmpty())
        return 0.0;

    // Event times are ticks, so an end time of 1920 gives 2 quarters.
    const auto* first = tracks.getFirst();
    return first->getNumEvents() > 0 ? first->getEndTime() / midiTicksPerQuarter : 0.0;
}

double VantorMidiSequence::getLengthInTicksUnlocked() const noexcept
{
    if (explicitLength.get() != -1.0)
        return explicitLength.get() * midiTicksPerQuarter;

    if (signature.numBars.get() != 0.0)
        return signature.getNumQuarters() * midiTicksPerQuarter;

    // With neither an explicit length nor bars, the track that ends last decides; tracks without
    // events are passed over.
    double latest = 0.0;

    for (const auto* t : tracks)
        if (t->getNumEvents() > 0)
            latest = juce::jmax (latest, t->getEndTime());

    return latest;
}

double VantorMidiSequence::getLengthInQuarters() const
{
    const SpinReadWriteLock::ScopedRead sl (lock);
    return getLengthInQuartersUnlocked();
}

double VantorMidiSequence::getLengthInTicks() const
{
    const SpinReadWriteLock::ScopedRead sl (lock);
    return getLengthInTicksUnlocked();
}

void VantorMidiSequence::setLengthInQuarters (double q)
{
    // The upper limit is the longest length the metre can express: 100000 bars of 64/1, or
    // 25,600,000 quarters.
    q = ValueTreeReader::clampToDouble (q, 0.0, maxBars * 4.0 * maxMetre, 0.0);
    explicitLength = q;
    // The bars follow the explicit length so that both describe the same span: 6 quarters in 6/8
    // give 6 * 8 * 0.25 / 6 = 2 bars. Bars may be fractional.
    signature.numBars = keepBars (q * signature.denominator.get() * 0.25 / signature.nominator.get());
}

void VantorMidiSequence::setLengthFromTimeSignature (const TimeSignature& s)
{
    // Through the stored form, so that every field is kept within its limits.
    signature.restoreFromValueTree (s.exportAsValueTree());
    // Runs after the signature is in place, as it reads the new metre. From here on the length is
    // explicit and no longer depends on the events.
    setLengthInQuarters (signature.getNumQuarters());
}

//==============================================================================
int VantorMidiSequence::getNumTracks() const
{
    const SpinReadWriteLock::ScopedRead sl (lock);
    return tracks.size();
}

// Counts the current track only, note-offs and controllers included.
int VantorMidiSequence::getNumEvents() const
{
    const SpinReadWriteLock::ScopedRead sl (lock);

    if (auto* t = getCurrentTrackUnlocked())
        return t->getNumEvents();

    return 0;
}

// An index outside the array yields null, so callers test the result before using it. They also
// hold the lock for as long as they use the track.
juce::MidiMessageSequence* VantorMidiSequence::getCurrentTrackUnlocked() const noexcept
{
    return tracks[getCurrentTrackIndex()];
}

// -1 stands for the current track; any other index without a track gives null. No lock is taken,
// and the pointer dangles once the track is swapped, trimmed or reloaded, so the caller has to
// rule that out.
const juce::MidiMessageSequence* VantorMidiSequence::getReadPointer (int track) const
{
    return track == -1 ? getCurrentTrackUnlocked() : tracks[track];
}

void VantorMidiSequence::createEmptyTrack()
{
    const SpinReadWriteLock::ScopedWrite sl (lock);
    tracks.add (new juce::MidiMessageSequence());
    // The new track becomes the current one, and the cursor of the previous track is dropped since
    // it has no meaning in an empty one.
    currentTrackIndex.store (tracks.size() - 1);
    lastPlayedIndex.store (-1);
}

// Carries the cursor over by time, as indices differ between tracks. If the old cursor event is at
// tick 960 and the new track has events at 0, 480 and 1200, the cursor becomes 2. A cursor of -1
// stays.
void VantorMidiSequence::moveCursor (const juce::MidiMessageSequence* from, const juce::MidiMessageSequence& to) noexcept
{
    const auto cursor = getLastPlayedIndex();

    if (cursor == -1)
        return;

    double t = 0.0;

    if (from != nullptr)
        if (auto* e = from->getEventPointer (cursor))
            t = e->message.getTimeStamp();

    int i = 0;

    while (i < to.getNumEvents() && to.getEventPointer (i)->message.getTimeStamp() < t)
        ++i;

    // When all events of the new track are earlier, this is one past the last index. Readers of
    // the cursor therefore have to cope with an index that has no event.
    lastPlayedIndex.store (i);
}

void VantorMidiSequence::setCurrentTrackIndexUnlocked (int index) noexcept
{
    // The unsigned comparison rejects negative indices too, as they turn into huge values. With no
    // tracks, every index is rejected.
    if ((unsigned) index >= (unsigned) tracks.size() || index == getCurrentTrackIndex())
        return;

    // Fetched before the index changes, because afterwards the same call returns the new track.
    const auto* old = getCurrentTrackUnlocked();
    currentTrackIndex.store (juce::jlimit (0, tracks.size() - 1, index));
    moveCursor (old, *getCurrentTrackUnlocked());
}

void VantorMidiSequence::setCurrentTrackIndex (int index)
{
    // A read lock is enough: only the index and the cursor change, while the array and its tracks
    // stay as they are.
    const SpinReadWriteLock::ScopedRead sl (lock);
    setCurrentTrackIndexUnlocked (index);
}

// Takes ownership of the track. A null track changes nothing, and with a negative current index
// the new track is simply freed.
void VantorMidiSequence::swapCurrentSequence (std::unique_ptr<juce::MidiMessageSequence> track)
{
    if (track == nullptr)
        return;

    const SpinReadWriteLock::ScopedWrite sl (lock);
    const auto index = getCurrentTrackIndex();

    if (index < 0)
        return;

    if (index < tracks.size())
    {
        // The cursor stays at its tick: an index into the old track would
        // point anywhere in the new one.
        if (tracks[index] != track.get())
        {
            // Has to come before the set call, which deletes the old track that moveCursor still
            // reads.
            moveCursor (tracks[index], *track);
            tracks.set (index, track.release(), true);
        }
    }
    else
    {
        // The index has no track yet, for example index 0 in an empty list, where the added track
        // becomes the current one.
        tracks.add (track.release());
    }
}

void VantorMidiSequence::trimInactiveTracks()
{
    const SpinReadWriteLock::ScopedWrite sl (lock);
    const auto index = getCurrentTrackIndex();

    if (auto* keep = tracks[index])
    {
        // Taken out without being deleted, so that clear() frees only the other tracks; then it
        // goes back in as the sole one.
        tracks.removeObject (keep, false);
        tracks.clear();
        tracks.add (keep);
    }
    else
    {
        tracks.clear();
    }

    // The kept track now sits at index 0, whatever its index was before, and playback starts over.
    currentTrackIndex.store (0);
    lastPlayedIndex.store (-1);
}

// The position is a fraction of the whole length. The cursor goes just before the first event at
// or after it, so that event is the next to play: 0.5 of 3840 ticks is 1920, and with events at 0,
// 960 and 1920 the cursor becomes 1. Position 0 gives -1.
void VantorMidiSequence::setPlaybackPositionUnlocked (double p) noexcept
{
    auto* track = getCurrentTrackUnlocked();

    if (track == nullptr || ! std::isfinite (p))
        return;

    const auto tick = p * getLengthInTicksUnlocked();
    int i = 0;

    while (i < track->getNumEvents() && track->getEventPointer (i)->message.getTimeStamp() < tick)
        ++i;

    lastPlayedIndex.store (i - 1);
}

void VantorMidiSequence::setPlaybackPosition (double p)
{
    const SpinReadWriteLock::ScopedRead sl (lock);
    setPlaybackPositionUnlocked (p);
}

double VantorMidiSequence::getLastPlayedNotePosition() const
{
    const SpinReadWriteLock::ScopedRead sl (lock);
    auto* track = getCurrentTrackUnlocked();
    const auto cursor = getLastPlayedIndex();
    const auto length = getLengthInQuartersUnlocked() * midiTicksPerQuarter;

    if (track == nullptr || cursor < 0 || length <= 0.0)
        return 0.0;

    // The cursor may lie past the last event after a track change; the event is then null and the
    // position 0.
    if (auto* e = track->getEventPointer (cursor))
        return e->message.getTimeStamp() / length;

    return 0.0;
}

juce::String VantorMidiSequence::getId() const
{
    const juce::SpinLock::ScopedLockType sl (idLock);
    return id;
}

void VantorMidiSequence::setId (const juce::String& newId)
{
    const juce::SpinLock::ScopedLockType sl (idLock);
    id = newId;
}

// The true makes a note-on with velocity 0 count as a note-off, as is usual in MIDI streams.
bool VantorMidiSequence::isNoteOffMessage (const juce::MidiMessage& m) noexcept
{
    return m.isNoteOff (true);
}

//==============================================================================
juce::MidiMessageSequence::MidiEventHolder* VantorMidiSequence::PlaybackScope::getNextEvent (juce::Range<double> range) noexcept
{
    if (! holdsLock())
        return nullptr;

    auto* track = sequence.getCurrentTrackUnlocked();

    if (track == nullptr)
        return nullptr;

    const auto numEvents = track->getNumEvents();
    auto n = sequence.getLastPlayedIndex() + 1;

    // Past the last event the search starts again at the first one. The cursor is reset even if
    // that event is not due yet.
    if (n >= numEvents)
    {
        sequence.lastPlayedIndex.store (-1, std::memory_order_relaxed);
        n = 0;
    }

    const auto length = sequence.getLengthInTicksUnlocked();
    const auto loopEndTick = sequence.signature.loopEnd.get() * length;
    const auto start = range.getStart(), end = range.getEnd();

    auto take = [this] (juce::MidiMessageSequence::MidiEventHolder* e, int index)
    {
        sequence.lastPlayedIndex.store (index, std::memory_order_relaxed);
        return e;
    };

    // The range reaches the loop end, so it covers two pieces: up to the loop end, and from the
    // loop start for the remainder. With a loop of 960 to 1920 and a range of 1900 to 1950, the
    // second piece runs from 960 to 990.
    if (start <= loopEndTick && loopEndTick < end)
    {
        const auto loopStartTick = sequence.signature.loopStart.get() * length;
        const auto wrapEnd = juce::jmax (end - loopEndTick + loopStartTick, loopStartTick);

        if (auto* e = track->getEventPointer (n))
        {
            const auto t = e->message.getTimeStamp();

            if ((t >= start && t < loopEndTick) || (t >= loopStartTick && t < wrapEnd))
                return take (e, n);

            // The next event is still inside the loop but in neither piece, so nothing is due and
            // the cursor stays.
            if (t < loopEndTick)
                return nullptr;
        }

        // The next event lies at or behind the loop end, so the first one from the loop start on
        // takes its place. Note-offs are passed over: one at the loop start may belong to a note
        // begun before it, and callers get a note's end from getMatchingNoteOffForCurrentEvent.
        for (int i = 0; i < numEvents; ++i)
        {
            auto* e = track->getEventPointer (i);
            const auto t = e->message.getTimeStamp();

            if (t < loopStartTick || isNoteOffMessage (e->message))
                continue;

            if (t < wrapEnd)
                return take (e, i);

            // Events are in time order, so if this one is behind the wrapped piece, the later ones
            // are too.
            return nullptr;
        }

        return nullptr;
    }

    // Without a loop end in the range only the next event is looked at; if it is not in the range,
    // the cursor does not move.
    if (auto* e = track->getEventPointer (n))
    {
        const auto t = e->message.getTimeStamp();

        if (t >= start && t < end)
            return take (e, n);
    }

    return nullptr;
}

// Refers to the cursor, so call it after getNextEvent and before anything else moves the cursor.
// Null also for events that are not paired, such as controllers.
juce::MidiMessageSequence::MidiEventHolder* VantorMidiSequence::PlaybackScope::getMatchingNoteOffForCurrentEvent() noexcept
{
    if (! holdsLock())
        return nullptr;

    if (auto* track = sequence.getCurrentTrackUnlocked())
        if (auto* e = track->getEventPointer (sequence.getLastPlayedIndex()))
            return e->noteOffObject;

    return nullptr;
}

// These last methods use the Unlocked variants because the scope already holds the lock. Without
// it the length reads as 0 and the setters do nothing.
double VantorMidiSequence::PlaybackScope::getLengthInTicks() const noexcept
{
    return holdsLock() ? sequence.getLengthInTicksUnlocked() : 0.0;
}

void VantorMidiSequence::PlaybackScope::setCurrentTrackIndex (int index) noexcept
{
    if (holdsLock())
        sequence.setCurrentTrackIndexUnlocked (index);
}

void VantorMidiSequence::PlaybackScope::setPlaybackPosition (double p) noexcept
{
    if (holdsLock())
        sequence.setPlaybackPositionUnlocked (p);
}

//==============================================================================
void VantorMidiSequence::loadFromMidiFile (const juce::MidiFile& file)
{
    // Tempo: the file's last tempo event (in the file's order).
    for (int t = 0; t < file.getNumTracks(); ++t)
    {
        const auto* track = file.getTrack (t);

        for (int i = 0; i < track->getNumEvents(); ++i)
        {
            const auto& m = track->getEventPointer (i)->message;

            if (m.isTempoMetaEvent())
            {
                const auto seconds = m.getTempoSecondsPerQuarterNote();

                // Half a second per quarter gives 60 / 0.5 = 120. The floor of 0.0001 avoids a
                // division by 0; such extreme tempos end at the limit of 1000.
                if (std::isfinite (seconds))
                    signature.bpm = juce::jlimit (minTempo, maxTempo, 60.0 / juce::jmax (seconds, 0.0001));
            }
        }
    }

    // Metre: the last time signature; one outside 1 ... 64 over 1 ... 64
    // (a nominator of 0, a denominator exponent above 6) reads as 4/4.
    double nominator = 4.0, denominator = 4.0;
    {
        juce::MidiMessageSequence signatures;
        file.findAllTimeSigEvents (signatures);

        if (signatures.getNumEvents() > 0)
        {
            const auto& m = signatures.getEventPointer (signatures.getNumEvents() - 1)->message;
            const auto* data = m.getMetaEventData();

            if (m.getMetaEventLength() >= 2)
            {
                // The first byte is the nominator, the second the power of two of the denominator:
                // 6 and 3 mean 6/8. An exponent above 6 is set to 128, which fails the test below,
                // and is never used for a shift.
                const auto n = (double) data[0];
                const auto exponent = (int) data[1];
                const auto d = exponent <= 6 ? (double) (1 << exponent) : maxMetre * 2.0;

                if (n >= 1.0 && n <= maxMetre && d <= maxMetre)
                {
                    nominator = n;
                    denominator = d;
                }
            }
        }
    }

    signature.nominator = nominator;
    signature.denominator = denominator;

    // A positive division is ticks per quarter, so 480 gives a scale of 2. Otherwise the times are
    // taken as 960ths already, which exportAsValueTree relies on.
    const auto division = (int) file.getTimeFormat();
    const auto scale = division > 0 ? midiTicksPerQuarter / (double) division : 1.0;

    // Rounds up to whole quarters, not whole bars: 3000 ticks are 3.125 quarters, counted as 4,
    // which is one bar of 4/4.
    auto barsForTicks = [&] (double ticks)
    {
        return keepBars (std::ceil (ticks / midiTicksPerQuarter) * denominator * 0.25 / nominator);
    };

    juce::OwnedArray<juce::MidiMessageSequence> kept;
    double bars = 0.0;

    for (int t = 0; t < file.getNumTracks(); ++t)
    {
        auto copy = std::make_unique<juce::MidiMessageSequence> (*file.getTrack (t));

        // Runs backwards so that a deletion does not shift the events still to be visited.
        for (int i = copy->getNumEvents(); --i >= 0;)
            if (copy->getEventPointer (i)->message.isSysEx())
                copy->deleteEvent (i, false);

        // Runs forwards, and the index advances only past events that stay, since a deletion moves
        // the next event to the same index.
        for (int i = 0; i < copy->getNumEvents();)
        {
            auto& m = copy->getEventPointer (i)->message;
            const auto tick = juce::jlimit (0.0, VantorMidiSequence::maxTick, scale * m.getTimeStamp());

            // Read before the meta events are removed below. The end marker can lie after the last
            // note, so silence at the end counts towards the length.
            if (m.isEndOfTrackMetaEvent())
                bars = barsForTicks (tick);

            if (m.isMetaEvent())
            {
                copy->deleteEvent (i, false);
                continue;
            }

            m.setTimeStamp (tick);
            ++i;
        }

        // A track that held nothing but meta or SysEx events is dropped, so track indices here can
        // differ from those in the file.
        if (copy->getNumEvents() == 0)
            continue;

        copy->updateMatchedPairs();
        kept.add (copy.release());
    }

    // No end marker, or one at tick 0: the last event of the kept tracks sets the length instead.
    if (bars == 0.0)
    {
        double latest = 0.0;

        for (const auto* t : kept)
            latest = juce::jmax (latest, t->getEndTime());

        bars = barsForTicks (latest);
    }

    signature.numBars = bars;

    // Only the swap happens under the lock. The old tracks are now in kept, which is destroyed
    // after the lock is released, so freeing them does not hold up readers.
    const SpinReadWriteLock::ScopedWrite sl (lock);
    tracks.swapWith (kept);
}

void VantorMidiSequence::setEvents (const juce::Array<VantorEvent>& events, double bpm, double sampleRate, int format)
{
    if (format == OwnFormat)
        format = getTimestampFormat();

    // A note-off takes the transposition of the note-on with its event id
    // (looked up once per id, not per pair).
    std::unordered_map<std::uint16_t, std::int8_t> transposeOfNote;

    // The first note-on with an id decides if the id occurs again. Amounts of 0 are left out, so
    // those note-offs keep their own value.
    for (const auto& e : events)
        if (e.getType() == VantorEvent::Type::NoteOn && e.getTransposeAmount() != 0)
            transposeOfNote.emplace (e.getEventId(), (std::int8_t) e.getTransposeAmount());

    // Takes and releases the read lock before the swap below asks for the write lock.
    const auto length = getLengthInTicks();
    auto track = std::make_unique<juce::MidiMessageSequence>();

    for (auto e : events)
    {
        if (e.getType() == VantorEvent::Type::Empty)
            continue;

        double tick = (double) e.getTimestamp();

        // At 120 bpm and 48000 Hz, 24000 samples become 960 ticks.
        if (format == Samples)
            tick = samplesToTicks (tick, bpm, sampleRate);

        // Events behind the end are moved onto it rather than dropped, so a note still gets its
        // note-off. A length of 0 means no limit.
        if (length != 0.0)
            tick = juce::jmin (tick, length);

        tick = juce::jlimit (0.0, maxTick, tick);

        // JUCE numbers MIDI channels from 1 to 16, so 0 would not give a valid message.
        if (e.getChannel() == 0)
            e.setChannel (1);

        if (e.getType() == VantorEvent::Type::NoteOff)
            if (const auto it = transposeOfNote.find (e.getEventId()); it != transposeOfNote.end())
                e.setTransposeAmount (it->second);

        auto m = e.toMidiMessage();

        if (m.getRawDataSize() > 0)
            track->addEvent (m, tick);
    }

    // Pairing looks for a note-off after its note-on, so the track has to be in time order first.
    track->sort();
    track->updateMatchedPairs();
    swapCurrentSequence (std::move (track));
}

juce::Array<VantorEvent> VantorMidiSequence::getEventList (double sampleRate, double bpm, TimestampFormat format) const
{
    juce::Array<VantorEvent> list;

    if (format == OwnFormat)
        format = getTimestampFormat() == Ticks ? Ticks : Samples;

    if (bpm == 0.0)
        bpm = 120.0;

    const SpinReadWriteLock::ScopedRead sl (lock);
    auto* track = getCurrentTrackUnlocked();

    if (track == nullptr)
        return list;

    // Events at or behind the end move to the last tick inside: with 3840 ticks, 3840 becomes
    // 3839. For a length of 0 this is -1, which is why toTimestamp accepts -1.
    const auto lastTick = getLengthInTicksUnlocked() - 1.0;

    auto toTimestamp = [&] (double tick) -> std::int64_t
    {
        if (format == Ticks)
            return (std::int64_t) juce::jlimit (-1.0, (double) VantorEvent::maxStoredTimestamp, tick);

        const auto samples = ticksToSamples (tick, bpm, sampleRate);
        return (std::int64_t) ValueTreeReader::clampToInt64 (samples, -1, (juce::int64) VantorEvent::maxStoredTimestamp, 0);
    };

    std::uint16_t eventId = 0;

    for (int i = 0; i < track->getNumEvents(); ++i)
    {
        const auto* holder = track->getEventPointer (i);
        const auto& m = holder->message;

        if (isNoteOnMessage (m) && holder->noteOffObject != nullptr)
        {
            // The note-on and its note-off share this id. It is used up even if the pair is
            // skipped below, and the 16-bit counter returns to 0 after 65536 notes.
            const auto id = eventId++;
            const auto onTick = juce::jmin (m.getTimeStamp(), lastTick);
            const auto offTick = juce::jmin (holder->noteOffObject->message.getTimeStamp(), lastTick);

            // Notes without duration are left out, including those that lie wholly behind the end,
            // as both times were moved to the last tick.
            if (onTick == offTick)
                continue;

            VantorEvent on (m), off (holder->noteOffObject->message);
            on.setEventId (id);
            off.setEventId (id);
            on.setTimestamp (toTimestamp (onTick));
            off.setTimestamp (toTimestamp (offTick));
            list.add (on);
            list.add (off);
        }
        else if (m.isController() || m.isPitchWheel())
        {
            VantorEvent e (m);
            e.setTimestamp (toTimestamp (juce::jmin (m.getTimeStamp(), lastTick)));
            list.add (e);
        }
    }

    // Each note-off was added right after its note-on, so overlapping notes are out of time order
    // until here.
    std::sort (list.begin(), list.end(), [] (const VantorEvent& a, const VantorEvent& b) { return a.getTimestamp() < b.getTimestamp(); });
    return list;
}

juce::RectangleList<float> VantorMidiSequence::getRectangleList (juce::Rectangle<float> targetBounds) const
{
    juce::RectangleList<float> list;

    const SpinReadWriteLock::ScopedRead sl (lock);
    const auto length = getLengthInTicksUnlocked();
    auto* track = getCurrentTrackUnlocked();

    if (length <= 0.0 || track == nullptr)
        return list;

    for (int i = 0; i < track->getNumEvents(); ++i)
    {
        const auto* holder = track->getEventPointer (i);
        const auto& m = holder->message;

        if (! isNoteOnMessage (m) || holder->noteOffObject == nullptr)
            continue;

        const auto x = m.getTimeStamp() / length;

        // Events are in time order, so the remaining notes start behind the end as well.
        if (x >= 1.0)
            break;

        const auto w = holder->noteOffObject->message.getTimeStamp() / length - x;

        if (w <= 0.0)
            continue;

        // The pitch range has 128 rows with the highest note on top: note 127 has y = 0, note 60
        // has y = 67 / 128.
        const auto y = (127.0 - m.getNoteNumber()) / 128.0;
        list.add ({ (float) x, (float) y, (float) w, 1.0f / 128.0f });
    }

    // The rectangles are in the range of a unit square until here. Only the size of the bounds is
    // applied, not their position; empty bounds leave the unit scale.
    if (targetBounds.getWidth() > 0.0f && targetBounds.getHeight() > 0.0f)
        list.transformAll (juce::AffineTransform::scale (targetBounds.getWidth(), targetBounds.getHeight()));

    return list;
}

// Writes the tracks and their end markers, not the tempo or metre. The ticks are copied unscaled,
// so a division of 960 keeps the note lengths.
juce::MidiFile VantorMidiSequence::createMidiFile (int division) const
{
    juce::MidiFile file;
    file.setTicksPerQuarterNote (division);
    const auto endTick = signature.getNumQuarters() * midiTicksPerQuarter;

    const SpinReadWriteLock::ScopedRead sl (lock);

    for (const auto* t : tracks)
    {
        juce::MidiMessageSequence copy (*t);
        // The marker sits at the length of the metre, or at the last event if that is later;
        // loadFromMidiFile derives the bars from it.
        copy.addEvent (juce::MidiMessage::endOfTrack().withTimeStamp (juce::jmax (endTick, copy.getEndTime())));
        copy.updateMatchedPairs();
        file.addTrack (copy);
    }

    return file;
}

juce::File VantorMidiSequence::writeToTempFile() const
{
    // The id names the file but never its folder.
    auto name = juce::File::createLegalFileName (getId()).removeCharacters ("/\\");

    // These names would stand for no file or for a folder.
    if (name.isEmpty() || name == "." || name == "..")
        name = "temp";

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    folder.createDirectory();

    // Picks an unused name, so an existing file of the same name is not overwritten.
    const auto target = folder.getNonexistentChildFile (name, ".mid", true);

    if (! target.isAChildOf (folder))
        return {};

    const auto file = createMidiFile ((int) midiTicksPerQuarter);
    juce::FileOutputStream out (target, 16384);

    // On failure the partly written file is removed and an empty File returned, which callers have
    // to check for.
    if (! out.openedOk() || ! file.writeTo (out, 1))
    {
        out.getFile().deleteFile();
        return {};
    }

    // Buffered bytes reach the disk only here, so a write error such as a full disk may show only
    // in the status afterwards.
    out.flush();

    if (out.getStatus().failed())
    {
        target.deleteFile();
        return {};
    }

    return target;
}

// Copies by way of the stored form: id, tracks, metre, loop and tempo carry over, but the current
// track index and the cursor do not.
VantorMidiSequence::Ptr VantorMidiSequence::clone() const
{
    Ptr copy (new VantorMidiSequence());
    copy->restoreFromValueTree (exportAsValueTree());
    return copy;
}

juce::ValueTree VantorMidiSequence::exportAsValueTree() const
{
    juce::ValueTree v (midiFileId);
    v.setProperty (idId, getId(), nullptr);
    v.addChild (signature.exportAsValueTree(), -1, nullptr);

    // The writer's default division (0xE728, negative): the ticks are read
    // back unchanged.
    juce::MidiFile file;
    {
        // The lock covers only the copying of the tracks; writing and compressing work on the
        // copy.
        const SpinReadWriteLock::ScopedRead sl (lock);

        for (const auto* t : tracks)
            file.addTrack (*t);
    }

    juce::MemoryOutputStream bytes;
    file.writeTo (bytes, 1);

    juce::MemoryBlock compressed;
    zstd::ZCompressor<zstd::NoDictionaryProvider<void>> compressor;

    // If compression fails the tree still carries the id and the metre, but no "Data".
    if (compressor.compress (bytes.getMemoryBlock(), compressed).wasOk())
        v.setProperty (dataId, compressed.toBase64Encoding(), nullptr);

    return v;
}

void VantorMidiSequence::restoreFromValueTree (const juce::ValueTree& v)
{
    const auto newId = v.getProperty (idId).toString();

    // A tree without an id leaves the present one in place.
    if (newId.isNotEmpty())
        setId (newId);

    juce::MemoryBlock compressed;

    if (ValueTreeReader::fromBase64 (v.getProperty (dataId).toString(), compressed, maxDataBytes))
    {
        juce::MemoryBlock bytes;
        zstd::ZCompressor<zstd::NoDictionaryProvider<void>> compressor;
        // The size stated in the frame header is checked before anything is expanded, so oversized
        // data is refused before it takes memory. A header that states no size is refused as well.
        // The tracks then stay as they were.
        const auto statedSize = ZSTD_getFrameContentSize (compressed.getData(), compressed.getSize());
        const auto sizeFits = statedSize != ZSTD_CONTENTSIZE_UNKNOWN && statedSize != ZSTD_CONTENTSIZE_ERROR
                              && statedSize <= maxExpandedBytes;

        if (sizeFits && compressor.expand (compressed, bytes).wasOk())
        {
            // The stream reads bytes in place without a copy, so the block has to outlive it.
            juce::MemoryInputStream in (bytes, false);
            juce::MidiFile file;

            // Bytes that are not a MIDI file leave the tracks empty.
            if (file.readFrom (in, false))
            {
                loadFromMidiFile (file);
            }
            else
            {
                const SpinReadWriteLock::ScopedWrite sl (lock);
                tracks.clear();
            }
        }
    }

    // Has to follow the loading of the file, which sets metre and bars from the MIDI data; the
    // stored signature replaces them and also brings back loop and tempo. Without a stored
    // signature the values from the file remain.
    const auto signatureTree = v.getChildWithName (timeSignatureId);

    if (signatureTree.isValid())
    {
        TimeSignature s;
        s.restoreFromValueTree (signatureTree);
        setLengthFromTimeSignature (s);
    }
}

} // namespace vantor
