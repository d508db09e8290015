/*
 * Checks the table of 24 note values and the conversions built on it. An index selects a name and
 * a factor in quarter notes, and the factor together with a tempo gives milliseconds, hertz or
 * samples. The last test goes the other way, from a time to the nearest index. Unknown input falls
 * back to a quarter and a tempo of 0 or less to 120 bpm, so callers get a usable length.
 */
#include "ui/infrastructure/audio/TempoSyncer.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantor
{
namespace
{

TEST (TempoSyncer, TableOfNoteValues)
{
    TempoSyncer::initTempoData();
    TempoSyncer::initTempoData(); // a second engine instance changes nothing

    struct Entry
    {
        const char* name;
        float factor;
    };

    // Factors count quarters. D is one and a half times the plain value and T two thirds of it:
    // "1/8" is 0.5, "1/8D" 0.75 and "1/8T" 1/3.
    const Entry expected[] = {
        { "8/1", 32.0f }, { "6/1", 24.0f }, { "4/1", 16.0f }, { "3/1", 12.0f }, { "2/1", 8.0f }, { "1/1", 4.0f },
        { "1/2D", 3.0f }, { "1/2", 2.0f }, { "1/2T", 4.0f / 3.0f }, { "1/4D", 1.5f }, { "1/4", 1.0f },
        { "1/4T", 2.0f / 3.0f }, { "1/8D", 0.75f }, { "1/8", 0.5f }, { "1/8T", 1.0f / 3.0f },
        { "1/16D", 0.375f }, { "1/16", 0.25f }, { "1/16T", 1.0f / 6.0f }, { "1/32D", 0.1875f },
        { "1/32", 0.125f }, { "1/32T", 1.0f / 12.0f }, { "1/64D", 0.09375f }, { "1/64", 0.0625f },
        { "1/64T", 1.0f / 24.0f },
    };

    const auto names = TempoSyncer::getTempoNames();
    ASSERT_EQ (names.size(), 24);

    for (int i = 0; i < 24; ++i)
    {
        EXPECT_EQ (names[i], expected[i].name);
        EXPECT_EQ (TempoSyncer::getTempoName (i), expected[i].name);
        EXPECT_EQ (TempoSyncer::getTempoFactor (i), expected[i].factor) << i;
        EXPECT_EQ (TempoSyncer::getTempoIndex (expected[i].name), i);
    }
}

TEST (TempoSyncer, UnknownIndexesAndNamesFallBackToAQuarter)
{
    for (const int index : { -1, 24, 30, 4095 })
    {
        EXPECT_EQ (TempoSyncer::getTempoFactor (index), 1.0f) << index;
        EXPECT_EQ (TempoSyncer::getTempoName (index), "Invalid") << index;
        EXPECT_EQ (TempoSyncer::getTempoInMilliSeconds (120.0, index), 500.0f) << index;
    }

    // Names must match exactly. "1/8T " with its trailing space is unknown and gives 10, the index
    // of "1/4".
    for (const char* name : { "1/8T ", "1/3", "", "quarter" })
        EXPECT_EQ (TempoSyncer::getTempoIndex (name), 10) << name;

    EXPECT_EQ (TempoSyncer::getTempoIndex ("1/8T"), 14);
}

TEST (TempoSyncer, Conversions)
{
    struct Case
    {
        double bpm;
        int index;
        float milliseconds, hertz, samplesAt44100;
    };

    // Index 16 at 120 bpm: 60000 / 120 * 0.25 = 125 ms, so 8 per second and 0.125 * 44100 = 5512.5
    // samples, with the fraction kept.
    const std::vector<Case> cases = {
        { 120.0, 10, 500.0f, 2.0f, 22050.0f },
        { 120.0, 16, 125.0f, 8.0f, 5512.5f },
        { 60.0, 5, 4000.0f, 0.25f, 176400.0f },
        { 90.0, 13, 1000.0f / 3.0f, 3.0f, 14700.0f },
        // Hosts without a tempo report 0: it counts as 120.
        { 0.0, 10, 500.0f, 2.0f, 22050.0f },
        { -10.0, 16, 125.0f, 8.0f, 5512.5f },
    };

    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ (TempoSyncer::getTempoInMilliSeconds (c.bpm, c.index), c.milliseconds) << c.bpm << " " << c.index;
        EXPECT_FLOAT_EQ (TempoSyncer::getTempoInHertz (c.bpm, c.index), c.hertz) << c.bpm << " " << c.index;
        EXPECT_FLOAT_EQ (TempoSyncer::getTempoInSamples (c.bpm, 44100.0, c.index), c.samplesAt44100) << c.bpm << " " << c.index;
        // The overload that takes a float factor instead of an int index must agree with it.
        EXPECT_FLOAT_EQ (TempoSyncer::getTempoInSamples (c.bpm, 44100.0, TempoSyncer::getTempoFactor (c.index)), c.samplesAt44100);
    }
}

TEST (TempoSyncer, IndexForTime)
{
    struct Case
    {
        double bpm, milliseconds;
        int index;
    };

    // The nearest length wins: 480 ms is 20 from "1/4" and 105 from "1/8D". 500000 ms is 484000
    // from the longest value, beyond the search range, so the quarter is returned.
    const std::vector<Case> cases = {
        { 120.0, 500.0, 10 },
        { 120.0, 480.0, 10 },
        { 120.0, 125.0, 16 },
        { 120.0, 16000.0, 0 },
        { 120.0, 1.0, 23 },      // shorter than everything: the shortest
        { 0.0, 500.0, 10 },      // 0 counts as 120
        { 60.0, 1000.0, 10 },
        { 120.0, 500000.0, 10 }, // nothing within 200000 ms
    };

    for (const auto& c : cases)
        EXPECT_EQ (TempoSyncer::getTempoIndexForTime (c.bpm, c.milliseconds), c.index) << c.bpm << " " << c.milliseconds;

    // On equal distance the lower index wins: 1/4 (500 ms) and 1/8D (375 ms)
    // lie 62.5 ms from 437.5 ms.
    EXPECT_EQ (TempoSyncer::getTempoIndexForTime (120.0, 437.5), 10);
}

} // namespace
} // namespace vantor
