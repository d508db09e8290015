#pragma once

// TimestretchOptions: how the sampler stretches its samples in time. The
// mode (0 "Disabled", 1 "VoiceStart", 2 "TimeVariant", 3 "TempoSynced"), the
// tonality (0 ... 1), whether the stretcher skips its latency, the number
// of quarters a tempo-synced sample lasts (0: from its length and the host
// tempo) and the name of the preferred stretch engine.
//
// Stored as a tree "TimestretchOptions" with the properties "Mode" (the
// mode's name), "Tonality", "SkipLatency", "NumQuarters" and
// "PreferredEngine". Restoring a tree of another type resets every field;
// stored numbers go through the checked conversions and an unknown mode name
// reads as "Disabled".
//
// Threads: a plain value; its owner says who may read and write it.

#include "core/tree/Processor.h"

#include <juce_data_structures/juce_data_structures.h>

namespace vantor
{

struct TimestretchOptions : public RestorableObject
{
    enum class Mode
    {
        Disabled = 0,
        VoiceStart,
        TimeVariant,
        TempoSynced,
        numModes
    };

    static juce::String getModeName (Mode m);
    // Disabled for a name that names no mode.
    static Mode getModeFromName (const juce::String& name);

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    bool operator== (const TimestretchOptions& other) const noexcept;

    Mode mode = Mode::Disabled;
    double tonality = 0.0;
    bool skipLatency = false;
    double numQuarters = 0.0;
    juce::Identifier preferredEngine;
};

} // namespace vantor
