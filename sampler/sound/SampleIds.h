#pragma once

// The property names of a sample map: the "sample" children's sample
// properties and the root's map properties. Each is a value-tree identifier
// whose text is its name.
//
// Threads: constants and getAllIds, any thread.

#include <juce_data_structures/juce_data_structures.h>

namespace vantor::SampleIds
{

#define VANTOR_SAMPLE_ID(name) inline const juce::Identifier name { #name };

// Tree types.
inline const juce::Identifier samplemap { "samplemap" };
inline const juce::Identifier sample { "sample" };
inline const juce::Identifier Metadata { "Metadata" };

// Sample properties.
VANTOR_SAMPLE_ID (ID)
VANTOR_SAMPLE_ID (FileName)
VANTOR_SAMPLE_ID (Root)
VANTOR_SAMPLE_ID (HiKey)
VANTOR_SAMPLE_ID (LoKey)
VANTOR_SAMPLE_ID (HiVel)
VANTOR_SAMPLE_ID (LoVel)
VANTOR_SAMPLE_ID (RRGroup)
VANTOR_SAMPLE_ID (Volume)
VANTOR_SAMPLE_ID (Pan)
VANTOR_SAMPLE_ID (Pitch)
VANTOR_SAMPLE_ID (SampleStart)
VANTOR_SAMPLE_ID (SampleEnd)
VANTOR_SAMPLE_ID (SampleStartMod)
VANTOR_SAMPLE_ID (LoopEnabled)
VANTOR_SAMPLE_ID (LoopStart)
VANTOR_SAMPLE_ID (LoopEnd)
VANTOR_SAMPLE_ID (LoopXFade)
VANTOR_SAMPLE_ID (ReleaseStart)
VANTOR_SAMPLE_ID (UpperVelocityXFade)
VANTOR_SAMPLE_ID (LowerVelocityXFade)
VANTOR_SAMPLE_ID (SampleState)
VANTOR_SAMPLE_ID (Normalized)
VANTOR_SAMPLE_ID (NormalizedPeak)
VANTOR_SAMPLE_ID (Reversed)
VANTOR_SAMPLE_ID (NumQuarters)
VANTOR_SAMPLE_ID (GainTable)
VANTOR_SAMPLE_ID (PitchTable)
VANTOR_SAMPLE_ID (LowPassTable)
VANTOR_SAMPLE_ID (Duplicate)

// Map properties.
VANTOR_SAMPLE_ID (SaveMode)
VANTOR_SAMPLE_ID (RRGroupAmount)
VANTOR_SAMPLE_ID (MicPositions)
VANTOR_SAMPLE_ID (CrossfadeGamma)

#undef VANTOR_SAMPLE_ID

// The engine's full list of sample property identifiers, the list that
// property indexes elsewhere count in (25 entries): ID, FileName, Root,
// HiKey, LoKey, LoVel, HiVel, RRGroup, Volume, Pan, Normalized, Pitch,
// SampleStart, SampleEnd, SampleStartMod, LoopStart, LoopEnd, LoopXFade,
// LoopEnabled, ReleaseStart (19), LowerVelocityXFade, UpperVelocityXFade,
// SampleState, Reversed, NumQuarters (24). NormalizedPeak and the three
// table properties are not in it. Built once (thread-safe initialisation)
// and handed out as a copy; any thread.
inline juce::Array<juce::Identifier> getAllIds()
{
    static const juce::Array<juce::Identifier> ids { ID, FileName, Root, HiKey, LoKey, LoVel, HiVel, RRGroup, Volume,
                                                     Pan, Normalized, Pitch, SampleStart, SampleEnd, SampleStartMod,
                                                     LoopStart, LoopEnd, LoopXFade, LoopEnabled, ReleaseStart,
                                                     LowerVelocityXFade, UpperVelocityXFade, SampleState, Reversed,
                                                     NumQuarters };
    return ids;
}

} // namespace vantor::SampleIds
