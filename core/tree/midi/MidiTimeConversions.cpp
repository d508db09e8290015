#include "core/tree/midi/MidiTimeConversions.h"

#include "ui/infrastructure/audio/TempoSyncer.h"

namespace vantor
{

namespace
{

// The samples of one quarter note.
double samplesPerQuarter (double beatsPerMinute, double sampleRate) noexcept
{
    if (beatsPerMinute == 0.0)
        beatsPerMinute = 120.0;

    // The table is filled once per process; later calls only check that.
    TempoSyncer::initTempoData();
    const auto quarterFactor = (double) TempoSyncer::getTempoFactor (TempoSyncer::defaultTempoIndex);

    return 60.0 / beatsPerMinute * quarterFactor * sampleRate;
}

} // namespace

double samplesToTicks (double samples, double beatsPerMinute, double sampleRate) noexcept
{
    return samples * midiTicksPerQuarter / samplesPerQuarter (beatsPerMinute, sampleRate);
}

double ticksToSamples (double ticks, double beatsPerMinute, double sampleRate) noexcept
{
    return samplesPerQuarter (beatsPerMinute, sampleRate) * ticks / midiTicksPerQuarter;
}

} // namespace vantor
