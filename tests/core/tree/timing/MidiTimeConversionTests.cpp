#include "core/tree/midi/MidiTimeConversions.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

TEST (MidiTimeConversions, SamplesAndTicksAtATempo)
{
    struct Case
    {
        double samples, bpm, rate, ticks;
    };

    const Case cases[] = {
        { 44100.0, 120.0, 44100.0, 1920.0 }, // one second at 120 bpm: two quarters
        { 48000.0, 60.0, 48000.0, 960.0 },   // one quarter
        { 44100.0, 0.0, 44100.0, 1920.0 },   // a tempo of 0 counts as 120
        { 0.0, 90.0, 96000.0, 0.0 },
        { 1000.0, 123.0, 44100.0, 1000.0 * 960.0 / (60.0 / 123.0 * 44100.0) }, // nothing is rounded
        { 48000.0, -60.0, 48000.0, -960.0 }, // a negative tempo is used as it is
    };

    for (const auto& c : cases)
    {
        EXPECT_DOUBLE_EQ (samplesToTicks (c.samples, c.bpm, c.rate), c.ticks) << c.samples << " at " << c.bpm;
        EXPECT_DOUBLE_EQ (ticksToSamples (c.ticks, c.bpm, c.rate), c.samples) << c.ticks << " at " << c.bpm;
    }

    // The two are inverse to each other.
    for (double s : { 1.0, 333.3, 12345.0 })
        EXPECT_NEAR (ticksToSamples (samplesToTicks (s, 97.5, 44100.0), 97.5, 44100.0), s, 1.0e-9);
}

} // namespace
} // namespace vantor
