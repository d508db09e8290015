// The granulator called as a network calls it, with a seeded generator:
// its grain timing, a grain's envelope, the grain pool, the held notes
// with the sustain pedal, grain windows inside a short file, Pitch changes
// that leave sounding grains alone, and values that are no numbers.

#include "nodes/generators/Granulator.h"
#include "tests/nodes/generators/GeneratorTestSupport.h"
#include "tests/support/files/AudioFileFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace nodalis
{
namespace
{

using namespace nodalis::test;
using namespace vantor::test;
using G = core::granulator;
using vantor::VantorEvent;

// Owns one granulator together with the parameter list and the file it plays, so a test can drive
// it through setters and events and read the node's own fields between renders.
struct Grains
{
    Grains()
    {
        // The loop below runs over the list that this call fills, so the order matters. Calling
        // each callback with its default puts the node into the state the tests start from.
        node.createParameters (parameters);

        for (auto& p : parameters)
            p.callback.call (p.defaultValue);

        // The fixed seed makes the random choices repeat from run to run, so the comparisons below
        // see the same grains each time.
        node.setRandomSeed (1234);
        node.prepare ({ 44100.0, 512, 2, nullptr });
    }

    void set (int index, double value) { parameters.getReference (index).callback.call (value); }

    void load (AudioFile::Ptr f)
    {
        // The node is handed a plain pointer, so the fixture keeps its own reference to the file
        // while the grains read from it.
        file = f;
        node.setExternalData (ostrin::ExternalData (f.get()), 0);
    }

    // Sends one event on channel 1. The id is set separately from the note number, and a test
    // passes the same pair to noteOn and noteOff so that the release finds its note.
    void event (VantorEvent::Type t, int number, int value, int id)
    {
        VantorEvent e (t, (std::uint8_t) number, (std::uint8_t) value, 1);
        e.setEventId ((std::uint16_t) id);
        node.handleEvent (e);
    }

    void noteOn (int note, int id) { event (VantorEvent::Type::NoteOn, note, 100, id); }
    void noteOff (int note, int id) { event (VantorEvent::Type::NoteOff, note, 0, id); }
    // Controller 64 is the MIDI sustain pedal; the value says whether it is down or up.
    void pedal (int value) { event (VantorEvent::Type::Controller, 64, value, 0); }

    // Left channel of n rendered frames (in blocks of up to 512).
    std::vector<float> render (int n)
    {
        std::vector<float> out;

        while (n > 0)
        {
            const auto count = juce::jmin (n, 512);
            // Each block starts at zero, so what is copied out comes from the node alone. The node
            // keeps its state between calls, so calling render (1) repeatedly steps through the
            // same cloud one frame at a time.
            SignalBlock b (2, count);
            node.process (b.data);
            out.insert (out.end(), b[0], b[0] + count);
            n -= count;
        }

        return out;
    }

    G node;
    ParameterDataList parameters;
    AudioFile::Ptr file;
};

// The largest absolute value, or 0 for an empty vector. A result of exactly 0 therefore proves
// silence.
float peak (const std::vector<float>& v)
{
    float p = 0.0f;

    for (auto x : v)
        p = juce::jmax (p, std::abs (x));

    return p;
}

TEST (GranulatorNode, GrainTimingFollowsSizeDensityAndPitchAndTheSettersKeepTheirLimits)
{
    Grains g;
    // 80 ms at 44100 Hz are 3528 samples, and the default spacing is half of that, 1764.
    EXPECT_EQ (g.node.grainLength.load(), 3528.0);
    EXPECT_EQ (g.node.grainSpacing.load(), 1764);
    EXPECT_NEAR (g.node.outputGain.load(), std::pow (0.5, 0.3), 1e-6);
    EXPECT_NEAR (g.node.outputGain.load(), 0.812, 1e-3);

    g.set (G::GrainSize, 20.0);
    g.set (G::Density, 0.99);
    EXPECT_EQ (g.node.grainSpacing.load(), 400);

    // Each case gives a value and what the setter must keep of it: 10 is raised to 20, 900 is
    // lowered to 800, and 80.7 loses its fraction. The Pitch case comes last because the check
    // after the loop relies on Pitch still being 2.
    struct Case { int index; double value, stored; };
    const Case cases[] = { { G::GrainSize, 10.0, 20.0 }, { G::GrainSize, 900.0, 800.0 }, { G::GrainSize, 80.7, 80.0 },
                           { G::Density, 1.0, 0.99 }, { G::Detune, 2.0, 1.0 }, { G::Position, 1.5, 1.0 },
                           { G::Pitch, 2.0, 2.0 } };

    for (const auto& c : cases)
    {
        g.set (c.index, c.value);
        const double stored = c.index == G::GrainSize ? (double) g.node.grainSize.load()
                              : c.index == G::Density ? g.node.density.load()
                              : c.index == G::Detune  ? g.node.detune.load()
                              : c.index == G::Position ? g.node.position.load()
                                                       : g.node.pitch.load();
        EXPECT_EQ (stored, c.stored) << c.index << " " << c.value;
    }

    // Pitch 2 halves the spacing of GrainSize 80 at density 0.
    g.set (G::GrainSize, 80.0);
    g.set (G::Density, 0.0);
    EXPECT_EQ (g.node.grainSpacing.load(), 882);
}

TEST (GranulatorNode, AGrainRisesOverAQuarterOfItsWindowHoldsFallsAndIsSquared)
{
    Grains g;
    // A file of ones takes the sample values out of the result, leaving just the envelope and the
    // output gain to compare.
    g.load (embeddedFile (generated (2, 20000, [] (int, int) { return 1.0f; }), 44100.0));
    g.noteOn (64, 1);

    // The first grain is due after one spacing.
    auto out = g.render (1764);
    EXPECT_EQ (peak (out), 0.0f);
    EXPECT_EQ (g.node.getNumActiveGrains(), 0);

    // A reference into the pool, so every read below sees the grain as the last rendered frame
    // left it.
    const auto& grain = g.node.grains[0];
    const int n = 3528, r = n / 4;
    std::vector<float> envelope, output;

    // One frame per call lets the envelope be read after every step. The grain starts in the first
    // of these frames, so k counts from its start.
    for (int k = 0; k < n; ++k)
    {
        output.push_back (g.render (1)[0]);
        envelope.push_back (grain.envelope);

        if (k == 0)
        {
            EXPECT_EQ (grain.rampLength, r);
            EXPECT_EQ (grain.channels[0].size, n);
            EXPECT_EQ (grain.gain, 1.0f);
            // Note 64 plays at the file's own speed, hence an increment of exactly 1.
            EXPECT_EQ (grain.increment, 1.0);
        }
    }

    const auto gain = g.node.outputGain.load();

    // The ramp is 3528 / 4 = 882 samples long: the envelope is 1 / 882 after the first frame and
    // reaches 1 at k = 881.
    for (int k = 0; k < r; ++k)
        ASSERT_NEAR (envelope[(size_t) k], juce::jmin (1.0f, (float) (k + 1) / (float) r), 1e-4f) << k;

    // The hold is checked for k = 882 to 2644 and the fall from k = 2646. The sample between them
    // is left out, so the exact turning point is not fixed by this test.
    for (int k = r; k < n - r - 1; ++k)
        ASSERT_EQ (envelope[(size_t) k], 1.0f) << k;

    for (int k = n - r; k < n - 1; ++k)
        ASSERT_LT (envelope[(size_t) k], envelope[(size_t) k - 1]) << k;

    EXPECT_EQ (grain.state, G::Grain::Idle);

    // Until the second grain starts (at least 85 % of a spacing later) the
    // output is the first grain's squared envelope.
    for (int k = 1; k < 1400; ++k)
        ASSERT_NEAR (output[(size_t) k], envelope[(size_t) k - 1] * envelope[(size_t) k - 1] * gain, 1e-5f) << k;
}

TEST (GranulatorNode, ADueGrainIsSkippedWhileAll128Sound)
{
    Grains g;
    auto f = embeddedFile (generated (2, 100000, [] (int, int) { return 0.1f; }), 44100.0);
    g.load (f);

    // Fills the whole pool by hand with grains in their hold phase. The tiny increment and the
    // long window keep them from ending during the render, so no slot becomes free.
    for (auto& grain : g.node.grains)
    {
        grain.state = G::Grain::Sustain;
        grain.envelope = 1.0f;
        grain.position = 5.0;
        grain.increment = 0.001;
        grain.rampLength = 10;
        grain.channels[0] = grain.channels[1] = ostrin::block (f->getDataPtrs()[0], 100000);
    }

    g.noteOn (64, 1);
    g.render (5000);

    EXPECT_EQ (g.node.getNumActiveGrains(), 128);
    EXPECT_GT (g.node.nextGrainTime, 1764); // grains were due ...

    // 5000 frames at 0.001 move each grain from 5 to 10. A slot taken over by a new grain would
    // show another position.
    for (const auto& grain : g.node.grains)
        ASSERT_NEAR (grain.position, 10.0, 1e-6); // ... and none restarted
}

TEST (GranulatorNode, HeldNotesCountSevenAndTheUncountedSlotTakesNoPartInSelection)
{
    Grains g;
    g.load (embeddedFile (generated (2, 100000, [] (int, int) { return 0.5f; }), 44100.0));
    g.set (G::GrainSize, 20.0);
    g.set (G::Density, 0.99);

    for (int i = 0; i < 7; ++i)
        g.noteOn (60 + i, i + 1);

    // Both notes come after the seven counted ones and land in the extra slot 7, where the second
    // replaces the first. The count stays at 7.
    g.noteOn (100, 8);
    g.noteOn (101, 9);
    EXPECT_EQ (g.node.getNumHeldNotes(), 7);
    EXPECT_EQ (g.node.getHeldNote (7).getEventId(), 9);

    // The increments the counted notes may give, relative to note 64: note 60 gives about 0.794
    // and note 66 about 1.122. Note 101 would give about 8.48, so a grain started from the extra
    // slot cannot be mistaken for one of these.
    std::set<double> counted;

    for (int i = 0; i < 7; ++i)
        counted.insert (std::pow (2.0, (60 + i - 64) / 12.0));

    int started = 0;

    for (int k = 0; k < 40000; ++k)
    {
        std::vector<double> before;

        // Idle slots are marked with -1, so a slot that was negative before the frame and is not
        // idle after it has just started a grain.
        for (const auto& grain : g.node.grains)
            before.push_back (grain.state == G::Grain::Idle ? -1.0 : grain.position);

        g.render (1);

        for (size_t i = 0; i < g.node.grains.size(); ++i)
        {
            const auto& grain = g.node.grains[i];

            if (before[i] < 0.0 && grain.state != G::Grain::Idle)
            {
                ++started;
                bool known = false;

                for (auto inc : counted)
                    known = known || std::abs (grain.increment - inc) < 1e-9;

                ASSERT_TRUE (known) << grain.increment;
            }
        }
    }

    // 40000 frames at a spacing of 400 leave room for about 100 grains. The lower bound makes sure
    // the check inside the loop really ran.
    EXPECT_GT (started, 50);

    // A note-off of the uncounted slot only clears it.
    g.noteOff (101, 9);
    EXPECT_EQ (g.node.getNumHeldNotes(), 7);
    EXPECT_EQ (g.node.getHeldNote (7).getType(), VantorEvent::Type::Empty);

    // A counted one moves the last counted note into its slot.
    g.noteOff (62, 3);
    EXPECT_EQ (g.node.getNumHeldNotes(), 6);
    EXPECT_EQ (g.node.getHeldNote (2).getEventId(), 7);
    EXPECT_EQ (g.node.getHeldNote (6).getType(), VantorEvent::Type::Empty);

    // The moved note still counts, and its own note-off lowers the count once.
    g.noteOff (66, 7);
    EXPECT_EQ (g.node.getNumHeldNotes(), 5);
    g.noteOff (66, 7);
    EXPECT_EQ (g.node.getNumHeldNotes(), 5);
}

TEST (GranulatorNode, ThePedalKeepsNoteOffsOnceAndAppliesThemWhenItGoesUp)
{
    Grains g;
    g.noteOn (60, 1);
    g.noteOn (62, 2);
    g.pedal (127);
    // While the pedal is down the note stays held and its note-off is stored. The repeated one
    // adds no second entry, and one for a note that is not held is dropped, leaving a single
    // stored note-off.
    g.noteOff (60, 1);
    g.noteOff (60, 1);
    g.noteOff (70, 30); // not held
    EXPECT_EQ (g.node.getNumHeldNotes(), 2);
    EXPECT_EQ (g.node.getNumSustainedNoteOffs(), 1);

    g.pedal (64); // 64 is up
    EXPECT_EQ (g.node.getNumHeldNotes(), 1);
    EXPECT_EQ (g.node.getHeldNote (0).getEventId(), 2);
    EXPECT_EQ (g.node.getNumSustainedNoteOffs(), 0);

    // Without the pedal a note-off acts at once.
    g.noteOff (62, 2);
    EXPECT_EQ (g.node.getNumHeldNotes(), 0);
}

TEST (GranulatorNode, AllNotesOffStopsNewGrainsAndLetsSoundingOnesFinish)
{
    Grains g;
    g.load (embeddedFile (generated (2, 50000, [] (int, int) { return 0.5f; }), 44100.0));
    g.noteOn (64, 1);
    g.render (4000);
    const auto sounding = g.node.getNumActiveGrains();
    EXPECT_GT (sounding, 0);

    g.event (VantorEvent::Type::AllNotesOff, 0, 0, 0);
    EXPECT_EQ (g.node.getNumHeldNotes(), 0);

    // One frame is enough to show that the sounding grains were not cut: the output is not zero
    // and their number is unchanged.
    const auto next = g.render (1);
    EXPECT_NE (next[0], 0.0f);
    EXPECT_EQ (g.node.getNumActiveGrains(), sounding);

    // 3600 frames exceed the full grain length of 3528, so every grain that was sounding has
    // ended. The 2000 frames after that exceed one spacing, so a new grain would have been heard.
    g.render (3600);
    EXPECT_EQ (g.node.getNumActiveGrains(), 0);
    EXPECT_EQ (peak (g.render (2000)), 0.0f);
}

TEST (GranulatorNode, MonoBlocksAndMonoFramesPassUnchanged)
{
    Grains g;
    g.load (embeddedFile (generated (2, 50000, [] (int, int) { return 0.5f; }), 44100.0));
    g.noteOn (64, 1);

    // 5000 frames are well past the first spacing of 1764, so grains would be due if mono were
    // played.
    SignalBlock mono (1, 5000, 0.25f);
    g.node.process (mono.data);

    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ (mono[0][i], 0.25f);

    std::array<float, 1> frame { 0.25f };

    for (int i = 0; i < 5000; ++i)
        g.node.processFrame (frame);

    EXPECT_EQ (frame[0], 0.25f);

    // Stereo frames play.
    float sum = 0.0f;

    for (int i = 0; i < 5000; ++i)
    {
        std::array<float, 2> stereo { 0.0f, 0.0f };
        g.node.processFrame (stereo);
        // Absolute values keep positive and negative samples from cancelling in the sum.
        sum += std::abs (stereo[0]);
    }

    EXPECT_GT (sum, 0.0f);
}

TEST (GranulatorNode, GrainWindowsStayInsideAShortFileWhateverPositionAndSpread)
{
    for (auto position : { 0.0, 0.5, 1.0 })
    {
        SCOPED_TRACE (position);
        Grains g;
        auto f = embeddedFile (generated (2, 1000, [] (int, int i) { return (float) i; }), 44100.0);
        g.load (f);
        // 800 ms are 35280 samples, far more than the 1000 in the file, so the window has to be
        // shortened to fit at each of the three positions.
        g.set (G::GrainSize, 800.0);
        g.set (G::Spread, 3.0);
        g.set (G::Density, 0.99);
        g.set (G::Position, position);
        g.noteOn (64, 1);

        const float* begin = f->getDataPtrs()[0];
        int checked = 0;

        for (int k = 0; k < 60000; ++k)
        {
            g.render (1);

            for (const auto& grain : g.node.grains)
            {
                if (grain.state == G::Grain::Idle)
                    continue;

                // The window is checked as pointers into the file's first channel: it starts no
                // earlier than the data, holds at least 4 samples and ends no later than sample
                // 1000.
                ASSERT_GE (grain.channels[0].data, begin);
                ASSERT_GE (grain.channels[0].size, 4);
                ASSERT_LE (grain.channels[0].data + grain.channels[0].size, begin + 1000);
                ++checked;
            }
        }

        // Without this, a run in which no grain ever started would pass.
        EXPECT_GT (checked, 0);
    }
}

TEST (GranulatorNode, APitchChangeReachesOnlyGrainsStartedAfterIt)
{
    // Renders 200 blocks and returns their peak, either with Pitch fixed at 2 or switched between
    // 1 and 2 before each block.
    auto renderWith = [] (bool modulated, std::vector<G::Grain>* sounding)
    {
        Grains g;
        g.load (embeddedFile (sineSamples (2, 100000, 440.0, 44100.0), 44100.0));
        g.set (G::Pitch, 2.0);
        g.noteOn (64, 1);

        float p = 0.0f;

        for (int block = 0; block < 200; ++block)
        {
            if (modulated)
            {
                // The copy is taken right before the setter and compared right after it, with no
                // rendering between, so a difference could come from the setter alone.
                std::vector<G::Grain> before (g.node.grains.begin(), g.node.grains.end());
                g.set (G::Pitch, block % 2 == 0 ? 1.0 : 2.0);

                for (size_t i = 0; i < before.size(); ++i)
                {
                    // EXPECT is used here because the ASSERT macros return without a value, which
                    // a lambda returning a float does not allow.
                    EXPECT_EQ (g.node.grains[i].gain, before[i].gain);
                    EXPECT_EQ (g.node.grains[i].increment, before[i].increment);
                }

                // Keeps the first copy made while grains were active, as proof that the comparison
                // covered sounding grains and not just an idle pool.
                if (sounding != nullptr && sounding->empty() && g.node.getNumActiveGrains() > 0)
                    *sounding = before;
            }

            p = juce::jmax (p, peak (g.render (512)));
        }

        return p;
    };

    std::vector<G::Grain> sounding;
    const auto modulated = renderWith (true, &sounding);
    const auto constant = renderWith (false, nullptr);
    EXPECT_FALSE (sounding.empty());
    // The constant peak is the divisor in the next check, so it must not be zero. 6 dB allows the
    // two peaks to differ by a factor of about 2.
    EXPECT_GT (constant, 0.0f);
    EXPECT_LT (std::abs (juce::Decibels::gainToDecibels (modulated / constant)), 6.0f);
}

TEST (GranulatorNode, ValuesThatAreNoNumbersOrHugeGiveFiniteStoresAndOutput)
{
    const double bad[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), 1e30, -1e30 };

    for (auto v : bad)
    {
        SCOPED_TRACE (v);
        Grains g;
        g.load (embeddedFile (sineSamples (2, 20000, 440.0, 44100.0), 44100.0));
        g.noteOn (64, 1);

        // The note is already held and every parameter takes the same bad value, so the render
        // below starts its grains from whatever the setters stored.
        for (int i = 0; i < G::numParameters; ++i)
            g.set (i, v);

        // The casts give the list a single element type, which a braced range needs.
        for (auto x : { g.node.grainLength.load(), (double) g.node.outputGain.load(), g.node.pitch.load(), g.node.density.load(),
                        g.node.detune.load(), (double) g.node.spread.load(), g.node.position.load() })
            EXPECT_TRUE (std::isfinite (x));

        for (auto x : g.render (20000))
            ASSERT_TRUE (std::isfinite (x));
    }
}

TEST (GranulatorNode, TheSameSeedGivesTheSameCloud)
{
    // Each call builds a new fixture with the same seed, so nothing carries over from one run to
    // the next.
    auto render = []
    {
        Grains g;
        g.load (embeddedFile (sineSamples (2, 50000, 440.0, 44100.0), 44100.0));
        g.set (G::Spread, 0.7);
        g.set (G::Detune, 0.3);
        g.set (G::Density, 0.5);
        g.noteOn (64, 1);
        g.noteOn (67, 2);
        return g.render (20000);
    };

    const auto a = render();
    // The comparison is exact, sample by sample. The peak check after it rules out two silent runs
    // that would also be equal.
    EXPECT_EQ (a, render());
    EXPECT_GT (peak (a), 0.0f);
}

} // namespace
} // namespace nodalis
