// The file player called as a network calls it: its three modes against a
// plain reference loop, the rate ratio of a file at another rate, the zone
// lookup of "MIDI", the gate, the parameter stores, a new file, the
// displayed position, both builds, the wrap of a voice held for hours and
// the values that are no numbers.

#include "nodes/generators/FilePlayer.h"
#include "tests/nodes/generators/GeneratorTestSupport.h"
#include "tests/support/files/AudioFileFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace nodalis
{
namespace
{

using namespace nodalis::test;
using namespace vantor::test;

constexpr double rate = 44100.0;

template <int NV>
struct Player
{
    using Type = core::file_player<NV>;

    Player()
    {
        node.createParameters (parameters);

        // The defaults, as the network applies them.
        for (auto& p : parameters)
            p.callback.call (p.defaultValue);
    }

    void set (int index, double value) { parameters.getReference (index).callback.call (value); }

    void load (AudioFile::Ptr f)
    {
        file = f;
        node.setExternalData (f != nullptr ? ostrin::ExternalData (f.get()) : ostrin::ExternalData(), 0);
    }

    void prepare (int blockSize = 512, nodalis::VoiceHandler* handler = nullptr)
    {
        node.prepare ({ rate, blockSize, 2, handler });
    }

    std::vector<float> render (int numChannels, int n, int channel = 0, float input = 0.0f)
    {
        SignalBlock b (numChannels, n, input);
        node.process (b.data);
        return { b[channel], b[channel] + n };
    }

    void noteOn (int note)
    {
        vantor::VantorEvent e (vantor::VantorEvent::Type::NoteOn, (std::uint8_t) note, 100, 1);
        node.handleEvent (e);
    }

    Type node;
    ParameterDataList parameters;
    AudioFile::Ptr file;
};

// Sample i of the index ramp read at position p with the loop (start s,
// length len), as a plain endless counter would.
float reference (double p, int s, int len)
{
    auto index = [&] (long long i) { return i < s ? i : s + (i - s) % len; };
    const auto i = (long long) p;
    const auto a = (float) index (i) / 1000.0f;
    const auto b = (float) index (i + 1) / 1000.0f;
    return a + (b - a) * (float) (p - (double) i);
}

TEST (FilePlayerNode, SignalInputScrubsTheFileAndClearsTheBlockWithoutOne)
{
    Player<1> p;
    p.set (core::file_player<1>::PlaybackMode, 1.0);
    p.prepare();

    // Without a file the block is cleared.
    EXPECT_EQ (p.render (2, 64, 0, 0.7f), std::vector<float> (64, 0.0f));

    p.load (embeddedFile (indexRamp (2, 1000), 44100.0));

    struct Case { float input; float left; };
    const Case cases[] = { { 1.0f, 0.999f }, { -0.5f, 0.0f }, { 0.0f, 0.0f }, { 0.5f, 0.5f }, { 0.2505f, 0.2505f }, { 40.0f, 0.999f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.input);
        const auto left = p.render (2, 16, 0, c.input);
        const auto right = p.render (2, 16, 1, c.input);
        EXPECT_NEAR (left[5], c.left, 1e-6f);
        EXPECT_NEAR (right[5], c.left + 0.5f, 1e-6f);
    }

    // The displayed position is the first input sample's.
    p.render (1, 8, 0, 0.25f);
    EXPECT_FLOAT_EQ (p.file->getUpdater().getLastDisplayIndex(), 250.0f);
}

TEST (FilePlayerNode, StaticPlaysUpToTheLoopEndAndThenRepeatsTheLoop)
{
    struct Case { const char* name; juce::Range<int> loop; int s, len; };
    const Case cases[] = { { "loop 20 ... 50", { 20, 50 }, 20, 30 }, { "no loop: the whole file", {}, 0, 100 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Player<1> p;
        p.prepare();
        auto f = embeddedFile (indexRamp (1, 100), 44100.0);
        f->setLoopRange (c.loop);
        p.load (f);

        // Added to the signal, on both channels.
        const auto left = p.render (2, 400, 0, 1.0f);

        for (int i = 0; i < 400; ++i)
            ASSERT_NEAR (left[(size_t) i], 1.0f + reference (i, c.s, c.len), 1e-6f) << i;
    }
}

TEST (FilePlayerNode, AFileAtAnotherRateAdvancesByItsRateRatio)
{
    Player<1> p;
    p.prepare();
    p.load (embeddedFile (indexRamp (1, 10000), 48000.0));
    EXPECT_DOUBLE_EQ (p.node.rateRatio.load(), 48000.0 / 44100.0);

    const auto out = p.render (1, 2000);

    for (int i = 0; i < 2000; ++i)
        ASSERT_NEAR (out[(size_t) i], (float) (i * 48000.0 / 44100.0) / 1000.0f, 2e-6f) << i;

    // FreqRatio scales it.
    p.set (core::file_player<1>::FreqRatio, 0.5);
    p.set (core::file_player<1>::Gate, 1.0);
    const auto half = p.render (1, 100);
    EXPECT_NEAR (half[10], (float) (10 * 0.5 * 48000.0 / 44100.0) / 1000.0f, 2e-6f);
}

TEST (FilePlayerNode, MidiModeRestartsEachNoteAtTheZoneRootOrAtTheRootFrequency)
{
    Zone z;
    z.keys = { 48, 84 };
    z.root = 60;
    z.samples = indexRamp (1, 5000);

    Player<1> p;
    p.set (core::file_player<1>::PlaybackMode, 2.0);
    p.prepare();
    p.load (zoneFile ({ z }));

    // No note yet: nothing plays.
    EXPECT_EQ (p.render (1, 32), std::vector<float> (32, 0.0f));

    struct Case { int note; double ratio; };
    const Case cases[] = {
        { 72, 2.0 },   // an octave above the root
        { 60, 1.0 },
        { 53, std::pow (2.0, -7.0 / 12.0) },
        { 93, 2.0 },   // no zone: 1760 Hz / 880 Hz RootFrequency
    };

    p.set (core::file_player<1>::RootFrequency, 880.0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.note);
        p.noteOn (c.note);

        if (c.note == 93)
        {
            // The record keeps the zone of the note before; the ratio is the
            // event's frequency over the root frequency.
            EXPECT_NEAR (p.node.state.get().phaseDelta, c.ratio, 1e-9);
            continue;
        }

        const auto out = p.render (1, 100);

        for (int i = 0; i < 100; ++i)
            ASSERT_NEAR (out[(size_t) i], (float) (i * c.ratio) / 1000.0f, 2e-6f) << i;
    }

    // A single file plays every note at its recorded pitch.
    p.load (embeddedFile (indexRamp (1, 1000), 44100.0));
    EXPECT_EQ (p.render (1, 16), std::vector<float> (16, 0.0f)); // waits for a note

    p.noteOn (90);
    EXPECT_NEAR (p.render (1, 16)[10], 0.010f, 1e-6f);
}

TEST (FilePlayerNode, TheGateStopsEveryVoiceAndRestartsThemAtTheRecordedPitchInEveryMode)
{
    Zone z;
    z.keys = { 0, 128 };
    z.root = 60;
    z.samples = indexRamp (1, 5000);

    Player<1> p;
    p.prepare();
    p.load (zoneFile ({ z }));
    p.set (core::file_player<1>::PlaybackMode, 2.0);
    p.noteOn (72);
    EXPECT_NEAR (p.render (1, 16)[10], 0.020f, 1e-6f);

    p.set (core::file_player<1>::Gate, 0.0);
    EXPECT_EQ (p.render (1, 16), std::vector<float> (16, 0.0f));

    p.set (core::file_player<1>::Gate, 1.0);
    const auto out = p.render (1, 16);
    EXPECT_NEAR (out[0], 0.0f, 1e-7f);
    EXPECT_NEAR (out[10], 0.010f, 1e-6f);
}

TEST (FilePlayerNode, OtherChannelCountsPassBitIdentical)
{
    Player<1> p;
    p.prepare();
    p.load (embeddedFile (indexRamp (2, 100), 44100.0));

    SignalBlock b (3, 64);

    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 64; ++i)
            b[c][i] = std::sin ((float) (i * (c + 1)));

    juce::AudioBuffer<float> before (b.buffer);
    p.node.process (b.data);

    for (int c = 0; c < 3; ++c)
        EXPECT_EQ (std::memcmp (b[c], before.getReadPointer (c), 64 * sizeof (float)), 0) << c;
}

TEST (FilePlayerNode, SettersStoreFiniteValuesWithinTheirLimits)
{
    Player<1> p;
    using P = core::file_player<1>;

    struct Case { double value; double stored; };
    const Case roots[] = { { 8000.0, 8000.0 }, { 10.0, 20.0 }, { 9000.0, 8000.0 }, { 300.0, 300.0 } };

    for (const auto& c : roots)
    {
        p.set (P::RootFrequency, c.value);
        EXPECT_EQ (p.node.rootFrequency.load(), c.stored) << c.value;
    }

    const double bad[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), 1e30, -1e30 };

    p.prepare();
    p.load (embeddedFile (indexRamp (2, 1000), 44100.0));

    for (int mode = 0; mode < 3; ++mode)
    {
        for (auto v : bad)
        {
            SCOPED_TRACE (juce::String (mode) + " / " + juce::String (v));
            p.set (P::PlaybackMode, (double) mode);

            for (int i = 0; i < P::numParameters; ++i)
                if (i != P::PlaybackMode)
                    p.set (i, v);

            p.set (P::PlaybackMode, v);
            p.noteOn (64);

            EXPECT_TRUE (std::isfinite (p.node.rootFrequency.load()));
            EXPECT_TRUE (std::isfinite (p.node.state.get().multiplier));
            EXPECT_TRUE (juce::isPositiveAndBelow (p.node.mode.load(), 3));

            for (auto x : p.render (2, 256, 0, 0.5f))
                ASSERT_TRUE (std::isfinite (x));

            EXPECT_TRUE (std::isfinite (p.node.state.get().phase));
        }
    }
}

TEST (FilePlayerNode, ANewFilePlaysAtOnceInStaticAndWaitsForANoteInMidi)
{
    Player<1> p;
    p.prepare();
    p.load (embeddedFile (indexRamp (1, 100), 44100.0));
    p.render (1, 50);

    // Static: the new file from its start.
    p.load (embeddedFile (generated (1, 100, [] (int, int i) { return 1.0f + (float) i; }), 44100.0));
    EXPECT_EQ (p.render (1, 3), std::vector<float> ({ 1.0f, 2.0f, 3.0f }));

    p.set (core::file_player<1>::PlaybackMode, 2.0);
    p.noteOn (64);
    EXPECT_NE (p.render (1, 3)[1], 0.0f);

    p.load (embeddedFile (indexRamp (1, 100), 44100.0));
    EXPECT_EQ (p.render (1, 3), std::vector<float> (3, 0.0f));

    // The gate alone does not play a record the new file cleared.
    p.set (core::file_player<1>::Gate, 1.0);
    EXPECT_EQ (p.render (1, 3), std::vector<float> (3, 0.0f));
    p.noteOn (64);
    EXPECT_NEAR (p.render (1, 3)[2], 0.002f, 1e-7f);

    // Without a file the block stays as it was.
    p.set (core::file_player<1>::PlaybackMode, 0.0);
    p.load (nullptr);
    EXPECT_EQ (p.render (1, 3, 0, 0.25f), std::vector<float> (3, 0.25f));
}

TEST (FilePlayerNode, FramesMoveTheDisplayedPositionOnEvery1025thCall)
{
    Player<1> p;
    p.prepare (1);
    p.load (embeddedFile (indexRamp (1, 100000), 44100.0));
    auto& updater = p.file->getUpdater();

    std::vector<int> moves;
    float last = updater.getLastDisplayIndex();

    for (int i = 1; i <= 3 * 1025; ++i)
    {
        std::array<float, 2> frame { 0.0f, 0.0f };
        p.node.processFrame (frame);
        ASSERT_NEAR (frame[0], (float) (i - 1) / 1000.0f, 1e-5f);
        ASSERT_EQ (frame[0], frame[1]);

        if (updater.getLastDisplayIndex() != last)
        {
            last = updater.getLastDisplayIndex();
            moves.push_back (i);
        }
    }

    EXPECT_EQ (moves, std::vector<int> ({ 1025, 2050, 3075 }));
    EXPECT_FLOAT_EQ (last, 3074.0f);

    // Mono frames and "Signal in" frames.
    std::array<float, 1> mono { 0.0f };
    p.node.processFrame (mono);
    EXPECT_NEAR (mono[0], 3.075f, 1e-5f);

    p.set (core::file_player<1>::PlaybackMode, 1.0);
    std::array<float, 2> scrub { 0.5f, 0.0f };
    p.node.processFrame (scrub);
    EXPECT_NEAR (scrub[0], 50.0f, 1e-4f);
    EXPECT_NEAR (scrub[1], 50.0f, 1e-4f);

    p.load (nullptr);
    scrub = { 0.5f, 0.5f };
    p.node.processFrame (scrub);
    EXPECT_EQ (scrub, (std::array<float, 2> { 0.0f, 0.0f }));
}

TEST (FilePlayerNode, TheTwoBuildsGiveTheSameSamplesForOneVoice)
{
    Zone z;
    z.keys = { 0, 128 };
    z.root = 60;
    z.samples = sineSamples (2, 20000, 300.0, 48000.0);
    z.sampleRate = 48000.0;
    auto f = zoneFile ({ z });

    Player<1> mono;
    Player<256> poly;
    nodalis::VoiceHandler handler (true);

    mono.set (0, 2.0);
    poly.set (0, 2.0);
    mono.prepare();
    poly.prepare (512, &handler);
    mono.load (f);
    poly.load (f);
    mono.set (3, 1.25);
    poly.set (3, 1.25);

    handler.voiceIndex = 17;
    mono.noteOn (67);
    poly.noteOn (67);

    for (int block = 0; block < 4; ++block)
        ASSERT_EQ (mono.render (2, 512, 1), poly.render (2, 512, 1)) << block;

    // The other voices stayed silent.
    handler.voiceIndex = 3;
    EXPECT_EQ (poly.render (2, 64), std::vector<float> (64, 0.0f));
}

TEST (FilePlayerNode, AVoiceHeldForHoursStaysInsideTheFileAndPlaysAsAnEndlessCounter)
{
    Player<1> p;
    p.prepare();
    auto f = embeddedFile (indexRamp (1, 3000), 44100.0);
    f->setLoopRange ({ 500, 1500 });
    p.load (f);

    // The first second against the unwrapped reference.
    const auto second = p.render (1, 44100);

    for (int i = 0; i < 44100; ++i)
        ASSERT_NEAR (second[(size_t) i], reference (i, 500, 1000), 1e-6f) << i;

    // 14 hours of counting at FreqRatio 100 in 8.5 minutes of samples
    // (the counter would pass 2^31 after 13.5 hours at ratio 1).
    p.set (core::file_player<1>::FreqRatio, 100.0);
    const auto steps = (long long) (14.0 * 3600.0 * 44100.0 / 100.0);
    auto& s = p.node.state.get();

    for (long long done = 0; done < steps; done += 4096)
    {
        p.render (1, 4096);
        ASSERT_LT (s.phase, 1500.0);
        ASSERT_GE (s.phase, 0.0);
    }

    // Back at ratio 1 the loop plays on from where the counter is.
    p.set (core::file_player<1>::FreqRatio, 1.0);
    const auto start = s.phase.load();
    const auto out = p.render (1, 2000);

    for (int i = 0; i < 2000; ++i)
        ASSERT_NEAR (out[(size_t) i], reference (start + i, 500, 1000), 1e-6f) << i;
}

// While the slot stores a new view (under the write side of the view lock,
// held here by another thread), a note-on and the reset routine write no
// record: one written then could point into the file being replaced after
// the hand-over has cleared the records.
TEST (FilePlayerNode, NoRecordIsWrittenWhileTheViewIsBeingReplaced)
{
    Zone z;
    z.keys = { 48, 84 };
    z.root = 60;
    z.samples = indexRamp (1, 5000);

    Player<1> p;
    p.set (core::file_player<1>::PlaybackMode, 2.0);
    p.prepare();
    p.load (zoneFile ({ z }));
    ASSERT_FALSE (p.node.sampleData[0].hasSamples());

    std::atomic<bool> held { false }, release { false };
    std::thread binder ([&]
    {
        const vantor::SpinReadWriteLock::ScopedWrite sl (p.node.viewLock);
        held = true;

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);

        while (! release.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    });

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);

    while (! held.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();

    ASSERT_TRUE (held.load()) << "the binding thread did not take the view's write side";

    p.set (core::file_player<1>::RootFrequency, 880.0);
    p.noteOn (72);
    EXPECT_FALSE (p.node.sampleData[0].hasSamples()) << "a note-on wrote a record";
    EXPECT_NEAR (p.node.state[0].phaseDelta, 523.2511306 / 880.0, 1e-6)
        << "the note plays at the root frequency's ratio";

    p.set (core::file_player<1>::PlaybackMode, 0.0); // the reset routine
    EXPECT_FALSE (p.node.sampleData[0].hasSamples()) << "the reset routine wrote a record";

    release = true;
    binder.join();

    // With the view free both write their record again.
    p.node.reset();
    EXPECT_TRUE (p.node.sampleData[0].hasSamples());
    EXPECT_DOUBLE_EQ (p.node.sampleData[0].rootNote, 60.0);

    p.set (core::file_player<1>::PlaybackMode, 2.0);
    p.node.sampleData[0].clear();
    p.noteOn (72);
    EXPECT_TRUE (p.node.sampleData[0].hasSamples());
    EXPECT_NEAR (p.node.state[0].phaseDelta, 2.0, 1e-9);
}

} // namespace
} // namespace nodalis
