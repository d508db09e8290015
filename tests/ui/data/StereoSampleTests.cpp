// The playable-sample lookup of audio-file views: a single file's channels,
// root and loop, the zones of a multi-sample file by key, velocity and
// round-robin group, and a busy file; after every lookup the file's read
// entry is given back.

#include "ui/data/StereoSample.h"
#include "frontend/events/VantorEvent.h"
#include "tests/support/files/AudioFileFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using namespace vantor;
using namespace vantor::test;

VantorEvent noteOn (int note, int velocity, int transpose = 0)
{
    VantorEvent e (VantorEvent::Type::NoteOn, (std::uint8_t) note, (std::uint8_t) velocity, 1);
    e.setTransposeAmount (transpose);
    return e;
}

// No reader is left on the file, and a loader on another thread gets the
// write side within 10 ms.
void expectReleased (AudioFile& f)
{
    // A reader left behind would keep the loader below spinning for ever.
    ASSERT_EQ (f.getDataLock().getNumReaders(), 0) << "a read entry was not released";

    std::chrono::steady_clock::duration waited {};
    std::thread loader ([&]
    {
        const auto start = std::chrono::steady_clock::now();
        const SpinReadWriteLock::ScopedWrite sl (f.getDataLock());
        waited = std::chrono::steady_clock::now() - start;
    });
    loader.join();
    EXPECT_LT (waited, std::chrono::milliseconds (10));
}

TEST (StereoSampleLookup, ASingleFileGivesTheNoteAsRootBothChannelsAndTheLoopRelativeToTheRange)
{
    struct Case
    {
        const char* name;
        int channels;
        juce::Range<int> range, loop;
        int loopStart, loopEnd;
    };

    // A file of 1000 samples.
    const Case cases[] = {
        { "no loop: the whole file", 1, { 0, 1000 }, {}, 0, 1000 },
        { "no loop in a range: the whole range", 2, { 100, 900 }, {}, 0, 800 },
        { "loop inside the range", 2, { 100, 900 }, { 200, 300 }, 100, 200 },
        { "loop start before the range start", 1, { 100, 900 }, { 50, 300 }, 0, 200 },
        { "loop end beyond the range end", 1, { 100, 900 }, { 500, 950 }, 400, 800 },
        { "loop at the range end: the whole range", 1, { 100, 900 }, { 900, 950 }, 0, 800 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto f = embeddedFile (indexRamp (c.channels, 1000), 48000.0);
        f->setRange (c.range);
        f->setLoopRange (c.loop);

        StereoSample s;
        s.roundRobinGroup = 3; // a single file has no groups
        EXPECT_EQ (ostrin::getStereoSample (ostrin::ExternalData (f.get()), s, noteOn (60, 90, 7)), 1);
        EXPECT_EQ (s.noteNumber, 67.0);
        EXPECT_EQ (s.rootNote, 67.0);
        EXPECT_EQ (s.velocity, 90);
        EXPECT_EQ (s.loopStart, c.loopStart);
        EXPECT_EQ (s.loopEnd, c.loopEnd);

        ASSERT_EQ (s.getNumSamples(), c.range.getLength());
        EXPECT_EQ (s.channels[1].size, c.range.getLength());
        EXPECT_FLOAT_EQ (s.channels[0][0], (float) c.range.getStart() / 1000.0f);

        // A mono file's one channel twice.
        if (c.channels == 1)
            EXPECT_EQ (s.channels[1].data, s.channels[0].data);
        else
            EXPECT_FLOAT_EQ (s.channels[1][0], (float) c.range.getStart() / 1000.0f + 0.5f);

        expectReleased (*f);
    }
}

TEST (StereoSampleLookup, AZoneMatchesByHalfOpenKeyAndVelocityRangesAndItsGroup)
{
    Zone low;
    low.keys = { 60, 72 };
    low.velocities = { 0, 64 };
    low.root = 60;
    low.samples = indexRamp (1, 100);
    low.loop = { 10, 20 };

    Zone loud = low;
    loud.velocities = { 64, 128 };
    loud.root = 61;
    loud.samples = indexRamp (2, 200);
    loud.loop = { 150, 400 }; // beyond the zone's samples

    Zone second;
    second.keys = { 72, 84 };
    second.root = 72;
    second.group = 2;
    second.samples = indexRamp (1, 300);

    auto f = zoneFile ({ low, loud, second });
    const ostrin::ExternalData view (f.get());
    ASSERT_EQ (view.isXYZ, 1);

    struct Case
    {
        int note, velocity, group, transpose;
        int result;
        double root;
        int numSamples, loopStart, loopEnd;
    };

    const Case cases[] = {
        { 60, 0, 1, 0, 1, 60, 100, 10, 20 },     // lower ends included
        { 71, 63, 1, 0, 1, 60, 100, 10, 20 },
        { 60, 64, 1, 0, 1, 61, 200, 150, 200 },  // velocity 64 is the loud zone's; its loop kept inside
        { 72, 100, 1, 0, 0, -1, 0, 0, 0 },       // group 1 has no zone at 72
        { 72, 100, 2, 0, 1, 72, 300, 0, 0 },
        { 84, 100, 2, 0, 0, -1, 0, 0, 0 },       // upper ends excluded
        { 59, 10, 1, 0, 0, -1, 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.note) + "/" + juce::String (c.velocity) + "/" + juce::String (c.group));

        StereoSample s;
        s.roundRobinGroup = c.group;
        EXPECT_EQ (ostrin::getStereoSample (view, s, noteOn (c.note, c.velocity, c.transpose)), c.result);
        EXPECT_EQ (s.rootNote, c.root);
        EXPECT_EQ (s.noteNumber, (double) (c.note + c.transpose));
        EXPECT_EQ (s.getNumSamples(), c.numSamples);

        if (c.result == 1)
        {
            EXPECT_EQ (s.loopStart, c.loopStart);
            EXPECT_EQ (s.loopEnd, c.loopEnd);
            EXPECT_EQ (s.channels[1].size, c.numSamples);

            if (c.numSamples == 200)
                EXPECT_FLOAT_EQ (s.channels[1][0], 0.5f);
            else
                EXPECT_EQ (s.channels[1].data, s.channels[0].data);
        }

        expectReleased (*f);
    }

    // A transposed note finds the zone of the note it became.
    StereoSample s;
    s.roundRobinGroup = 2;
    EXPECT_EQ (ostrin::getStereoSample (view, s, noteOn (59, 100, 13)), 1);
    EXPECT_EQ (s.rootNote, 72.0);
}

TEST (StereoSampleLookup, NoFileOrABusyFileGivesNothingAtOnce)
{
    StereoSample s;
    EXPECT_EQ (ostrin::getStereoSample (ostrin::ExternalData(), s, noteOn (64, 1)), 0);
    EXPECT_EQ (s.rootNote, -1.0);
    EXPECT_EQ (s.noteNumber, 64.0);

    auto f = embeddedFile (indexRamp (1, 100), 44100.0);
    const ostrin::ExternalData view (f.get());

    std::atomic<int> phase { 0 };
    std::thread writer ([&]
    {
        const SpinReadWriteLock::ScopedWrite sl (f->getDataLock());
        phase = 1;

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);

        while (phase.load() == 1 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    });

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);

    while (phase.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();

    ASSERT_EQ (phase.load(), 1) << "the writer never took the lock";

    StereoSample busy;
    EXPECT_EQ (ostrin::getStereoSample (view, busy, noteOn (70, 5, 2)), 0);
    EXPECT_EQ (busy.rootNote, -1.0);
    EXPECT_EQ (busy.noteNumber, 72.0);
    EXPECT_EQ (busy.velocity, 5);
    EXPECT_FALSE (busy.hasSamples());

    phase = 2;
    writer.join();
    expectReleased (*f);

    // The writer's own thread reads through its write scope.
    const SpinReadWriteLock::ScopedWrite sl (f->getDataLock());
    EXPECT_EQ (ostrin::getStereoSample (view, busy, noteOn (70, 5)), 1);
}

} // namespace
