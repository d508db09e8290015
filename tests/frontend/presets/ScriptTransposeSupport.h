#pragma once

// The script MIDI processor's test presets and their input, shared by the
// in-process test and the test bundle's end-to-end test.
//
// tools/data/test-script-transpose.json: the sine generator "Sine" (gain
// 0.5, a short AHDSR) whose MIDI chain holds the script MIDI processor
// "Transpose"; its onNoteOn ignores every note below velocity 20 and raises
// the others by 12 semitones. tools/data/test-script-transpose-deferred.json
// is the same with "Synth.deferCallbacks(true);" in onInit: the callbacks
// run read-only, so every note reaches the sine as it came.
//
// tools/data/midi/velocities.mid (written by tools/make_phrase_midi.py): notes
// 57, 60, 64 and 67 at velocities 10, 19, 20 and 100, each 250 ms long and
// 250 ms after the last one ended, from 0.25 s on (multiples of the engine's
// 8-sample raster at 48 kHz).

#include <juce_audio_basics/juce_audio_basics.h>

#include <ostream>
#include <vector>

namespace vantor::test
{

struct ScriptTransposePreset
{
    const char* file;
    bool deferred;
};

inline const ScriptTransposePreset scriptTransposePresets[] = {
    { "test-script-transpose.json", false },
    { "test-script-transpose-deferred.json", true },
};

inline std::ostream& operator<< (std::ostream& s, const ScriptTransposePreset& p) { return s << p.file; }

inline constexpr const char* velocitiesMidiFile = "midi/velocities.mid";

// A note-on: its number, velocity and sample.
struct PlayedNote
{
    int number = 0;
    int velocity = 0;
    int sample = 0;

    bool operator== (const PlayedNote& other) const
    {
        return number == other.number && velocity == other.velocity && sample == other.sample;
    }
};

inline std::ostream& operator<< (std::ostream& s, const PlayedNote& n)
{
    return s << "note " << n.number << " at velocity " << n.velocity << " from sample " << n.sample;
}

// What the preset's script makes of a note-on: nothing below velocity 20,
// else the note 12 semitones up; deferred, the note as it came.
inline bool scriptDropsNote (int velocity, bool deferred) { return ! deferred && velocity < 20; }
inline int scriptedNoteNumber (int number, bool deferred) { return deferred ? number : number + 12; }

// The note-ons of a sequence timestamped in samples.
inline std::vector<PlayedNote> noteOnsOf (const juce::MidiMessageSequence& seq)
{
    std::vector<PlayedNote> notes;

    for (const auto* e : seq)
        if (e->message.isNoteOn())
            notes.push_back ({ e->message.getNoteNumber(), e->message.getVelocity(), (int) e->message.getTimeStamp() });

    return notes;
}

// The note-ons that should reach the sound generator after the script.
inline std::vector<PlayedNote> scriptedNoteOns (const std::vector<PlayedNote>& input, bool deferred)
{
    std::vector<PlayedNote> result;

    for (const auto& n : input)
        if (! scriptDropsNote (n.velocity, deferred))
            result.push_back ({ scriptedNoteNumber (n.number, deferred), n.velocity, n.sample });

    return result;
}

} // namespace vantor::test
