#pragma once

// TempoSyncer: the engine's table of 24 tempo-synced note values (eight whole
// notes down to a sixty-fourth triplet), each with its display name and its
// length in quarter notes, and the conversions between a note value, a tempo
// and a time in milliseconds, hertz or samples. A tempo that is not above 0
// counts as 120 beats per minute in every conversion; an index outside 0 ... 23
// reads the default entry "1/4".
//
// Threads: every lookup and conversion may be called from any thread (the
// audio thread included: nothing allocates but the name getters). The table
// is constant from start-up; initTempoData and setTempoValue write it and
// belong to start-up on the message thread.

#include <juce_core/juce_core.h>

namespace vantor
{

struct TempoSyncer
{
    static constexpr int numTempos = 24;
    static constexpr int defaultTempoIndex = 10; // "1/4"

    // Fills the table (once per process; later calls do nothing).
    static void initTempoData();

    // Replaces one entry; `name` keeps at most 5 characters.
    static void setTempoValue (int index, const char* name, float factor);

    // Length in quarter notes; the default entry for an index outside 0 ... 23.
    static float getTempoFactor (int index) noexcept;

    // The entry's name; "Invalid" for an index outside 0 ... 23.
    static juce::String getTempoName (int index);

    static juce::StringArray getTempoNames();

    // The index of the entry with exactly this name; 10 ("1/4") when none has it.
    static int getTempoIndex (const juce::String& name) noexcept;

    // 60 / bpm * factor * 1000.
    static float getTempoInMilliSeconds (double bpm, int index) noexcept;

    // 1 / (60 / bpm * factor).
    static float getTempoInHertz (double bpm, int index) noexcept;

    // 60 / bpm * factor * sampleRate.
    static float getTempoInSamples (double bpm, double sampleRate, int index) noexcept;
    static float getTempoInSamples (double bpm, double sampleRate, float tempoFactor) noexcept;

    // The index whose length at `bpm` lies closest to `milliseconds` (the lower
    // index on a tie); 10 when none lies within 200000 ms.
    static int getTempoIndexForTime (double bpm, double milliseconds) noexcept;

    // The tempo that conversions use: `bpm`, or 120 when it is not above 0.
    static double sanitiseTempo (double bpm) noexcept { return bpm > 0.0 ? bpm : 120.0; }

    // A tempo from outside (a host, a stored state): one above 0 is limited
    // to minTempo ... maxTempo, one not above 0 (no tempo) stays as it is,
    // and NaN or an infinity counts as no tempo (0).
    static constexpr double minTempo = 1.0;
    static constexpr double maxTempo = 1000.0;
    static double limitTempo (double bpm) noexcept;
};

} // namespace vantor
