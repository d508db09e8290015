/*
 * Keeps one process-wide table of note lengths in quarter notes and derives times, frequencies and
 * sample counts from it. Each conversion multiplies the length of a quarter, taken from the
 * sanitised tempo, by the factor that entryFor finds for the index. setTempoValue writes the table
 * without a lock, so it must not run while other threads look values up.
 */
#include "ui/infrastructure/audio/TempoSyncer.h"

#include "core/compression/ValueTreeReader.h"

#include <cmath>
#include <limits>
#include <mutex>

namespace vantor
{

namespace
{
struct TempoEntry
{
    // Five characters and the terminating zero: "1/16D" just fits.
    char name[6];
    float factor;
};

// D entries are 1.5 times and T entries two thirds of the plain value: 1/8 is 0.5, 1/8D 0.75 and
// 1/8T a third. Callers address entries by position, and defaultTempoIndex relies on "1/4"
// standing at 10.
constexpr TempoEntry defaultEntries[TempoSyncer::numTempos] = {
    { "8/1", 32.0f },     { "6/1", 24.0f },     { "4/1", 16.0f },       { "3/1", 12.0f },
    { "2/1", 8.0f },      { "1/1", 4.0f },      { "1/2D", 3.0f },       { "1/2", 2.0f },
    { "1/2T", 4.0f / 3.0f }, { "1/4D", 1.5f },  { "1/4", 1.0f },        { "1/4T", 2.0f / 3.0f },
    { "1/8D", 0.75f },    { "1/8", 0.5f },      { "1/8T", 1.0f / 3.0f }, { "1/16D", 0.375f },
    { "1/16", 0.25f },    { "1/16T", 1.0f / 6.0f }, { "1/32D", 0.1875f }, { "1/32", 0.125f },
    { "1/32T", 1.0f / 12.0f }, { "1/64D", 0.09375f }, { "1/64", 0.0625f }, { "1/64T", 1.0f / 24.0f }
};

// Starts out with the defaults (constant initialisation), so lookups made
// before any engine instance exists already see the full table.
TempoEntry entries[TempoSyncer::numTempos] = {
    defaultEntries[0],  defaultEntries[1],  defaultEntries[2],  defaultEntries[3],
    defaultEntries[4],  defaultEntries[5],  defaultEntries[6],  defaultEntries[7],
    defaultEntries[8],  defaultEntries[9],  defaultEntries[10], defaultEntries[11],
    defaultEntries[12], defaultEntries[13], defaultEntries[14], defaultEntries[15],
    defaultEntries[16], defaultEntries[17], defaultEntries[18], defaultEntries[19],
    defaultEntries[20], defaultEntries[21], defaultEntries[22], defaultEntries[23]
};

bool isValidIndex (int index) noexcept
{
    return index >= 0 && index < TempoSyncer::numTempos;
}

const TempoEntry& entryFor (int index) noexcept
{
    // The fallback keeps outside indices from reading past the table. MasterClock's index 24
    // therefore yields factor 1.
    return entries[isValidIndex (index) ? index : TempoSyncer::defaultTempoIndex];
}

double secondsPerQuarter (double bpm) noexcept
{
    return 60.0 / TempoSyncer::sanitiseTempo (bpm);
}
} // namespace

void TempoSyncer::initTempoData()
{
    static std::once_flag filled;

    // Running once matters: a repeated fill would overwrite entries replaced through setTempoValue
    // in the meantime.
    std::call_once (filled, []
    {
        for (int i = 0; i < numTempos; ++i)
            setTempoValue (i, defaultEntries[i].name, defaultEntries[i].factor);
    });
}

void TempoSyncer::setTempoValue (int index, const char* name, float factor)
{
    if (! isValidIndex (index) || name == nullptr)
        return;

    auto& e = entries[index];
    size_t i = 0;

    for (; i < sizeof (e.name) - 1 && name[i] != 0; ++i)
        e.name[i] = name[i];

    // Zeroing the rest ends the string and removes what a longer earlier name left behind.
    for (; i < sizeof (e.name); ++i)
        e.name[i] = 0;

    e.factor = factor;
}

float TempoSyncer::getTempoFactor (int index) noexcept
{
    return entryFor (index).factor;
}

juce::String TempoSyncer::getTempoName (int index)
{
    return isValidIndex (index) ? juce::String (entries[index].name) : juce::String ("Invalid");
}

juce::StringArray TempoSyncer::getTempoNames()
{
    juce::StringArray names;

    for (int i = 0; i < numTempos; ++i)
        names.add (entries[i].name);

    return names;
}

int TempoSyncer::getTempoIndex (const juce::String& name) noexcept
{
    for (int i = 0; i < numTempos; ++i)
        if (name == entries[i].name)
            return i;

    return defaultTempoIndex;
}

float TempoSyncer::getTempoInMilliSeconds (double bpm, int index) noexcept
{
    return (float) (secondsPerQuarter (bpm) * getTempoFactor (index) * 1000.0);
}

float TempoSyncer::getTempoInHertz (double bpm, int index) noexcept
{
    // At 120 bpm a 1/8 lasts 0.25 s, which gives 4 Hz.
    return (float) (1.0 / (secondsPerQuarter (bpm) * getTempoFactor (index)));
}

float TempoSyncer::getTempoInSamples (double bpm, double sampleRate, int index) noexcept
{
    return getTempoInSamples (bpm, sampleRate, getTempoFactor (index));
}

float TempoSyncer::getTempoInSamples (double bpm, double sampleRate, float tempoFactor) noexcept
{
    return (float) (secondsPerQuarter (bpm) * tempoFactor * sampleRate);
}

double TempoSyncer::limitTempo (double bpm) noexcept
{
    if (! std::isfinite (bpm))
        return 0.0;

    // 0.5 becomes 1 and 2000 becomes 1000, while -5 passes through and is read as 120 by
    // sanitiseTempo later.
    return bpm > 0.0 ? juce::jlimit (minTempo, maxTempo, bpm) : bpm;
}

int TempoSyncer::getTempoIndexForTime (double bpm, double milliseconds) noexcept
{
    // A time that is no number lies close to no index.
    const auto target = ValueTreeReader::clampToFloat (milliseconds, std::numeric_limits<float>::quiet_NaN());
    float bestDistance = 200000.0f;
    int bestIndex = defaultTempoIndex;

    for (int i = 0; i < numTempos; ++i)
    {
        const auto distance = std::abs (getTempoInMilliSeconds (bpm, i) - target);

        // At 120 bpm, 260 ms is 10 away from 1/8 (250 ms) and about 73 from 1/4T, so the result is
        // 13. A NaN distance fails this comparison for every entry, which leaves the default
        // index.
        if (distance < bestDistance)
        {
            bestDistance = distance;
            bestIndex = i;
        }
    }

    return bestIndex;
}

} // namespace vantor
