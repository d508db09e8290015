#pragma once

// MidiPlayerView: what other modules read of a MIDI player (the metronome
// follows one): its play state, its playback position and the time
// signature and length of its current sequence. A MIDI player module
// implements it beside its module base; a module that does not is no
// player. Holders keep a weak reference to it (the module may go).
//
// Threads: every call may come from the audio thread: the implementation
// reads the current sequence under its own read lock and never allocates,
// blocks or does I/O.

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

    virtual ~MidiPlayerView() = default;

    // False when no sequence is selected (info stays as it is).
    virtual bool getCurrentSequenceInfo (SequenceInfo& info) const = 0;

    // The playback position normalised to 0 ... 1 over the current sequence.
    virtual double getPlaybackPosition() const = 0;

    // 0 stopped, 1 playing, 2 recording.
    virtual int getPlayState() const = 0;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (MidiPlayerView)
};

} // namespace vantor
