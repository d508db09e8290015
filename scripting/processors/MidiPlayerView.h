#pragma once

// MidiPlayerView: what other modules read of a MIDI player (the metronome
// follows one): its play state, its playback position and the time
// signature and length of its current sequence. A MIDI player module
// implements it beside its module base; a module that does not is no
// player. Holders keep a weak reference to it (the module may go): they
// set it under the audio lock, and the player empties it under that lock
// first thing in its destructor (stopBeingFollowed), so a block that
// renders either finds the player whole or finds none.
//
// Threads: every call may come from the audio thread: the implementation
// reads the current sequence under its own read lock and never allocates,
// blocks or does I/O.

#include "frontend/threads/LockHelpers.h"

#include <juce_core/juce_core.h>

namespace vantor
{

class MidiPlayerView
{
public:
    // The current sequence's time signature and length.
    struct SequenceInfo
    {
        double numerator = 4.0;
        double denominator = 4.0;
        double lengthInQuarters = 0.0;
    };

    // A player that did not call stopBeingFollowed is a fault: its
    // followers are emptied only now, after its own state has gone.
    virtual ~MidiPlayerView()
    {
        jassert (stoppedBeingFollowed);

        if (! stoppedBeingFollowed)
            masterReference.clear();
    }

    // False when no sequence is selected (info stays as it is).
    virtual bool getCurrentSequenceInfo (SequenceInfo& info) const = 0;

    // The playback position normalised to 0 ... 1 over the current sequence.
    virtual double getPlaybackPosition() const = 0;

    // 0 stopped, 1 playing, 2 recording.
    virtual int getPlayState() const = 0;

protected:
    // What a player calls first in its destructor (before any of its state
    // goes): every block renders under the audio lock, so once this has
    // taken it no follower is inside a call above, and every reference held
    // to this player is empty from then on.
    void stopBeingFollowed (MainController* mc)
    {
        const LockHelpers::ScopedCheckedLock sl (mc, LockHelpers::Type::AudioLock, mc != nullptr);
        masterReference.clear();
        stoppedBeingFollowed = true;
    }

private:
    // Emptied once, under the audio lock (JUCE's declaration helper would
    // empty it again, without the lock, when this base goes).
    friend class juce::WeakReference<MidiPlayerView>;
    juce::WeakReference<MidiPlayerView>::Master masterReference;
    bool stoppedBeingFollowed = false;
};

} // namespace vantor
