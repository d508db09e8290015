// The stretch player called as a network calls it: plain resampling against
// the file (sample by sample and Catmull-Rom), the channel counts it leaves
// alone, the gate, the stored parameters, the pitch reaching the engine on
// the audio thread only, ClockSync's speed and the file's measured tempo,
// the bounds of its reads over long runs with short files, restarts, the
// carry of the input count, a file bound before the first prepare, the
// engine reset under the holder's lock, and the registration with the
// network's tempo syncer over the node's life.

#include "nodes/generators/StretchPlayer.h"
#include "nodes/graph/DataWrapper.h"
#include "tests/nodes/generators/GeneratorTestSupport.h"
#include "tests/support/files/AudioFileFixtures.h"
#include "tests/support/counting/HeapCounting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>

namespace nodalis
{
namespace
{

using namespace nodalis::test;
using namespace vantor::test;

using Node = wrap::data<core::stretch_player<1>, data::dynamic::audiofile>;
using P = core::stretch_player<1>;

// Plays the part of the network around one node: values go in through the declared callbacks and
// audio through process(). The callbacks act on the node, so the list is declared after it and is
// destroyed before it.
struct Player
{
    Player()
    {
        node.createParameters (parameters);

        // The defaults are sent by hand, since declaring a parameter and applying its value are
        // separate steps here. Stretching is on after this, so a test of plain resampling has to
        // switch Enable off.
        for (auto& p : parameters)
            p.callback.call (p.defaultValue);
    }

    // The index is both the parameter's constant in P and its place in the list, so this works
    // only while the node declares its parameters in that order.
    void set (int index, double v) { parameters.getReference (index).callback.call (v); }
    vantor::MultiChannelAudioBuffer& file() { return node.slot.getInternalObject(); }
    void load (const juce::AudioSampleBuffer& b, double rate) { file().loadFromEmbeddedData (b, rate); }
    // The node is always prepared for two channels. Without a handler it runs with no voice
    // handler and therefore with no network tempo syncer.
    void prepare (double rate, int blockSize = 512, VoiceHandler* handler = nullptr) { node.prepare ({ rate, blockSize, 2, handler }); }

    // n samples of both channels, rendered in blocks.
    juce::AudioSampleBuffer render (int n, int blockSize = 512, float input = 0.0f)
    {
        juce::AudioSampleBuffer out (2, n);

        for (int done = 0; done < n; done += blockSize)
        {
            // The last block is shorter when n is no multiple of blockSize: 600 samples in blocks
            // of 512 are rendered as 512 and 88.
            const auto num = juce::jmin (blockSize, n - done);
            // The block is filled with the input value first, so a node that leaves the block
            // alone returns exactly that value. It is allocated before the counting starts, which
            // keeps the test's own allocation out of the count.
            SignalBlock b (2, num, input);

            {
                ScopedCounting counting;
                const auto calls = getHeapOperationCount();
                node.process (b.data);
                // Only the difference around process() is added, so the total covers each render
                // since the player was made and not the copying below.
                audioHeapCalls += getHeapOperationCount() - calls;
            }

            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, done, b[c], num);
        }

        return out;
    }

    Node node;
    ParameterDataList parameters;
    int audioHeapCalls = 0;
};

// Catmull-Rom in double, as a plain reference.
double catmullRom (const float* s, int n, double x)
{
    const auto i = (long long) std::floor (x);
    // The fraction lies in 0 ... 1 without reaching 1, because floor() rounds down for negative
    // positions too.
    const auto t = x - (double) i;
    // The double modulo wraps neighbours on both sides of the loop. In C++ -1 % 777 is -1; adding
    // 777 and taking the remainder again gives 776, the last sample.
    auto at = [&] (long long k) { return (double) s[((k % n) + n) % n]; };
    const double p0 = at (i - 1), p1 = at (i), p2 = at (i + 1), p3 = at (i + 2);
    const double a = -0.5 * p0 + 1.5 * p1 - 1.5 * p2 + 0.5 * p3;
    const double b = p0 - 2.5 * p1 + 2.0 * p2 - 0.5 * p3;
    const double c = -0.5 * p0 + 0.5 * p2;
    // At t = 0 this is exactly p1, so whole positions return the file's own samples. At t = 0.5
    // the weights are -0.0625, 0.5625, 0.5625 and -0.0625.
    return ((a * t + b) * t + c) * t + p1;
}

juce::AudioSampleBuffer noiseFile (int numChannels, int n)
{
    // The fixed seed makes each call start the same sequence, so a file of the same size has the
    // same content in every run. The values lie in -1 ... 1 and depend on the order of the calls,
    // not on the indices.
    juce::Random r (7);
    return generated (numChannels, n, [&] (int, int) { return r.nextFloat() * 2.0f - 1.0f; });
}

//==============================================================================
TEST (StretchPlayerNode, WithoutStretchingAFileAtTheSameRateLoopsSampleBySample)
{
    Player p;
    p.set (P::Enable, 0.0);
    const auto f = noiseFile (2, 1000);
    p.load (f, 44100.0);
    p.prepare (44100.0);

    // Three passes over the 1000 samples. With blocks of 512 the loop points fall inside blocks:
    // the second block plays samples 512 to 999 and then goes on from 0.
    const auto out = p.render (3000);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 3000; ++i)
            ASSERT_EQ (out.getSample (c, i), f.getSample (c, i % 1000)) << c << " " << i;

    EXPECT_EQ (p.audioHeapCalls, 0);
}

TEST (StretchPlayerNode, WithoutStretchingAFileAtHalfTheRateIsReadByCatmullRom)
{
    Player p;
    p.set (P::Enable, 0.0);
    const auto f = noiseFile (2, 777);
    p.load (f, 24000.0);
    p.prepare (48000.0, 100);
    // 24000 / 48000: each output sample moves half a file sample on. Even outputs hit whole
    // positions, odd ones lie midway between two samples.
    EXPECT_EQ (p.node.getRateRatio(), 0.5);

    // 3000 outputs cover 1500 file samples, so the run crosses the end of the 777 samples once, at
    // output 1554, and the interpolation has to take its neighbours from both ends there.
    const auto out = p.render (3000, 100);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 3000; ++i)
            ASSERT_NEAR (out.getSample (c, i), catmullRom (f.getReadPointer (c), 777, std::fmod (i * 0.5, 777.0)), 1.0e-6)
                << c << " " << i;
}

TEST (StretchPlayerNode, OtherChannelCountsAndMonoFiles)
{
    Player p;
    p.set (P::Enable, 0.0);
    const auto f = noiseFile (1, 500);
    p.load (f, 44100.0);
    p.prepare (44100.0);

    // The node was prepared for two channels; blocks with any of these counts must come back as
    // they went in.
    for (const auto numChannels : { 1, 3, 16 })
    {
        SignalBlock b (numChannels, 64, 0.25f);
        p.node.process (b.data);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ (b[c][i], 0.25f) << numChannels;
    }

    // A mono file plays its channel on both sides.
    const auto out = p.render (600);

    // Starting at file sample 0 also shows that the three skipped blocks above did not move the
    // position.
    for (int i = 0; i < 600; ++i)
    {
        ASSERT_EQ (out.getSample (0, i), f.getSample (0, i % 500));
        ASSERT_EQ (out.getSample (1, i), f.getSample (0, i % 500));
    }
}

TEST (StretchPlayerNode, GateOffFreezesAndGateOnSeeksToTheStart)
{
    Player p;
    p.set (P::Enable, 0.0);
    const auto f = noiseFile (2, 1000);
    p.load (f, 44100.0);
    p.prepare (44100.0);

    p.render (300, 100);
    EXPECT_EQ (p.node.getPosition(), 300.0);

    p.set (P::Gate, 0.0);
    // The input of 0.5 comes back, so a closed gate neither writes silence nor adds to the block,
    // and the position stays at 300.
    const auto frozen = p.render (200, 100, 0.5f);

    for (int i = 0; i < 200; ++i)
        ASSERT_EQ (frozen.getSample (0, i), 0.5f);

    EXPECT_EQ (p.node.getPosition(), 300.0);

    p.set (P::Gate, 1.0);
    const auto out = p.render (10);
    EXPECT_EQ (out.getSample (0, 0), f.getSample (0, 0));
    // The reopened gate starts at 0 and ten samples are played from there; resuming would have
    // given 310.
    EXPECT_EQ (p.node.getPosition(), 10.0);
}

TEST (StretchPlayerNode, ParametersAreStoredWithinTheirLimits)
{
    struct Case { int index; double value; double stored; };
    const double nan = std::numeric_limits<double>::quiet_NaN();

    Player p;

    // The order of the cases matters: each NaN follows a valid value of the same parameter (1.5
    // and 7.0) and has to leave that value in place. Numbers out of range are clamped instead, to
    // 0.5 ... 2 and -24 ... 24.
    for (const auto c : { Case { P::TimeRatio, 3.0, 2.0 }, Case { P::TimeRatio, 0.1, 0.5 }, Case { P::TimeRatio, 1.5, 1.5 },
                          Case { P::TimeRatio, nan, 1.5 }, Case { P::Pitch, 30.0, 24.0 }, Case { P::Pitch, -30.0, -24.0 },
                          Case { P::Pitch, 7.0, 7.0 }, Case { P::Pitch, nan, 7.0 } })
    {
        p.set (c.index, c.value);
        const auto stored = c.index == P::TimeRatio ? p.node.getTimeRatio() : p.node.getPitch();
        EXPECT_EQ (stored, c.stored) << c.index << " " << c.value;
    }
}

// An engine that notes the thread of its calls and whether its holder's
// lock was held then.
struct RecordingEngine : public vantor::timestretch_engine_base
{
    juce::Identifier getEngineId() const override { return "recording"; }

    void process (const float* const* inputs, int numIn, float* const* outputs, int numOut) override
    {
        // The sum of the input samples handed over tells how far the node moved through the file,
        // which the tests compare with the speed they asked for.
        consumed += numIn;

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < numOut; ++i)
                outputs[c][i] = numIn > 0 ? inputs[c][(i * numIn) / numOut] : 0.0f;
    }

    void reset() override
    {
        ++numResets;

        // Another thread cannot enter the holder's lock now.
        if (lock != nullptr)
        {
            bool entered = true;
            // The attempt needs a second thread because a juce::CriticalSection is re-entrant: the
            // thread that holds it would get in again. The join makes the result readable here,
            // and one successful entry turns resetUnderLock off for good.
            std::thread t ([&] { entered = lock->tryEnter(); if (entered) lock->exit(); });
            t.join();
            resetUnderLock = resetUnderLock && ! entered;
        }
    }

    void prepareToPlay (int, double) override {}
    void configure (int, int) override {}
    void setTransposeSemitones (double s, double) override { transposeThread = std::this_thread::get_id(); semitones = s; }
    // Factors are converted to semitones (2 gives 12), so a test reads the same unit whichever of
    // the two setters the holder calls.
    void setTransposeFactor (double f, double) override { transposeThread = std::this_thread::get_id(); semitones = 12.0 * std::log2 (f); }
    void setEnableOutput (bool) override {}
    double getLatency (double) const override { return 0.0; }

    // Not owned. While it is null, resets are counted but the lock is not examined.
    juce::CriticalSection* lock = nullptr;
    std::thread::id transposeThread;
    double semitones = 0.0;
    double consumed = 0.0;
    int numResets = 0;
    bool resetUnderLock = true;
};

RecordingEngine& installRecordingEngine (Player& p)
{
    auto& holder = p.node.voice.holder;
    RecordingEngine* made = nullptr;

    // The creator answers only to its own id and returns an empty pointer for others. It notes the
    // raw pointer before ownership passes to the caller, so the returned reference lasts only as
    // long as the holder keeps this engine.
    holder.addCreator ([&made] (const juce::Identifier& id) -> std::unique_ptr<vantor::timestretch_engine_base>
    {
        if (id != juce::Identifier ("recording"))
            return {};

        auto e = std::make_unique<RecordingEngine>();
        made = e.get();
        return e;
    });

    // Switching off and then on with the id makes the holder build the engine through the creator,
    // which has to happen before made is dereferenced below.
    holder.setEnabled (false);
    holder.setEnabled (true, "recording");
    return *made;
}

TEST (StretchPlayerNode, APitchChangeReachesTheEngineOnTheAudioThreadOnly)
{
    Player p;
    auto& engine = installRecordingEngine (p);
    p.load (noiseFile (2, 2000), 44100.0);
    p.prepare (44100.0);

    std::thread audio ([&] { p.render (512); });
    // The id is taken before the join, since a joined std::thread reports the empty id.
    const auto audioId = audio.get_id();
    audio.join();
    EXPECT_EQ (engine.transposeThread, audioId);

    // The empty id stands for "no call yet", so any transpose call made by the setter on this
    // thread would show in the next check.
    engine.transposeThread = {};
    p.set (P::Pitch, 12.0);
    EXPECT_EQ (engine.transposeThread, std::thread::id()) << "the setter called the engine";

    std::thread audio2 ([&] { p.render (512); });
    const auto audioId2 = audio2.get_id();
    audio2.join();
    EXPECT_EQ (engine.transposeThread, audioId2);
    EXPECT_NEAR (engine.semitones, 12.0, 1.0e-9);

    // A file at another rate keeps its pitch: the rate ratio is folded in.
    p.load (noiseFile (2, 2000), 88200.0);
    p.render (512);
    // A file at 88200 Hz played at 44100 Hz has a rate ratio of 2, which is 12 semitones; with the
    // pitch of 12 the engine gets 24.
    EXPECT_NEAR (engine.semitones, 24.0, 1.0e-9);
}

TEST (StretchPlayerNode, ClockSyncFollowsTheHostTempoUpToTwiceTheFilesTempo)
{
    struct Case { double seconds; double beats; double bpm; };

    for (const auto c : { Case { 4.0, 8.0, 120.0 }, Case { 3.0, 8.0, 160.0 }, Case { 1.0, 2.0, 120.0 } })
    {
        Player p;
        // At 1000 Hz a file has 1000 samples per second of length. The tempo follows from the
        // quarters: 8 quarters in 3 seconds are 8 x 60 / 3 = 160 BPM.
        p.load (noiseFile (2, (int) (c.seconds * 1000.0)), 1000.0);
        EXPECT_EQ (p.node.syncer.getEntry (0).numQuarters.load(), c.beats) << c.seconds;
        EXPECT_NEAR (p.node.syncer.getEntry (0).sourceBpm.load(), c.bpm, 1.0e-9) << c.seconds;
    }

    Player p;
    p.load (noiseFile (2, 4000), 1000.0); // 2 bars at 120
    p.set (P::TimeRatio, 0.75);
    EXPECT_EQ (p.node.getSpeed(), 0.75);

    p.set (P::ClockSync, 1.0);
    p.node.syncer.tempoChanged (140.0);
    EXPECT_NEAR (p.node.getSpeed(), 140.0 / 120.0, 1.0e-12);
    p.node.syncer.tempoChanged (300.0);
    // 300 / 120 would be 2.5; the synced speed is held at 2, the same upper limit as TimeRatio
    // has.
    EXPECT_EQ (p.node.getSpeed(), 2.0);

    p.set (P::ClockSync, 0.0);
    // The ratio set before the sync was kept while the clock decided the speed.
    EXPECT_EQ (p.node.getSpeed(), 0.75);
}

TEST (StretchPlayerNode, LongRunsWithShortFilesStayInsideTheFileAndTheBuffers)
{
    struct Case { const char* name; int fileLength; double fileRate; bool clockSync; };

    // Each block reads more than the whole file: at speed 2 a block of 512 takes 1024 samples, so
    // a file of 300 wraps more than three times and the double-rate one takes 2048.
    for (const auto c : { Case { "ratio 2", 300, 44100.0, false }, Case { "clock cap", 300, 44100.0, true },
                          Case { "double-rate file", 300, 88200.0, true }, Case { "one sample", 1, 44100.0, false } })
    {
        SCOPED_TRACE (c.name);
        Player p;
        auto& engine = installRecordingEngine (p);
        p.load (noiseFile (2, c.fileLength), c.fileRate);
        p.prepare (44100.0);
        p.set (P::TimeRatio, 2.0);

        if (c.clockSync)
        {
            p.set (P::ClockSync, 1.0);
            // A tempo far above the file's drives the synced speed to its cap, which the assertion
            // below confirms before the long run starts.
            p.node.syncer.tempoChanged (1000.0);
            p.node.syncer.onTransportChange (true, 0.0);
        }

        ASSERT_EQ (p.node.getSpeed(), 2.0);
        p.render (512); // the first block may restart
        // The node's count and the engine's are cleared together, so the total covers just the
        // 1000 blocks that follow.
        p.node.consumedInput = 0.0;
        engine.consumed = 0.0;

        for (int i = 0; i < 1000; ++i)
        {
            p.render (512);
            ASSERT_GE (p.node.getPosition(), 0.0);
            ASSERT_LT (p.node.getPosition(), (double) c.fileLength);
        }

        const auto expected = 1000.0 * 512.0 * (c.fileRate / 44100.0) * 2.0;
        // 1024000 samples at the processing rate and 2048000 for the double-rate file. The
        // tolerance is one sample for the whole run, so an error repeated in each block would
        // fail.
        EXPECT_NEAR (engine.consumed, expected, 1.0);
        EXPECT_EQ (p.audioHeapCalls, 0);
    }
}

TEST (StretchPlayerNode, TheCarryKeepsTheInputCountOnTheRatio)
{
    // Blocks whose length times the rate ratio is no whole number too: the
    // file's time follows the ratio, not the rounded block.
    struct Case { double fileRate; int blockSize; double timeRatio; };

    // In the last case a block needs 3 x 0.5 x 0.5 = 0.75 file samples. The engine takes whole
    // samples, so the remainder must be carried from block to block for 1000 blocks to take 750.
    for (const auto c : { Case { 44100.0, 100, 1.37 }, Case { 48000.0, 100, 1.0 }, Case { 48000.0, 16, 1.37 },
                          Case { 22050.0, 3, 0.5 } })
    {
        SCOPED_TRACE (juce::String (c.fileRate) + " " + juce::String (c.blockSize) + " " + juce::String (c.timeRatio));
        Player p;
        auto& engine = installRecordingEngine (p);
        p.load (noiseFile (2, 5000), c.fileRate);
        p.prepare (44100.0, c.blockSize);
        p.set (P::TimeRatio, c.timeRatio);
        // The first block is left out of the measurement. Only the engine's sum is cleared after
        // it; the node's carry goes on, and the tolerance of one sample covers it.
        p.render (c.blockSize, c.blockSize);
        engine.consumed = 0.0;

        p.render (c.blockSize * 1000, c.blockSize);
        EXPECT_NEAR (engine.consumed, 1000.0 * c.blockSize * c.fileRate / 44100.0 * c.timeRatio, 1.0);
    }
}

TEST (StretchPlayerNode, AFileRateFarAboveTheProcessingRateIsNotStretched)
{
    // A header's rate 1000 times the processing rate: no work buffer of a
    // thousand blocks; stretching leaves the block alone, resampling plays.
    Player p;
    installRecordingEngine (p);
    const auto f = noiseFile (2, 5000);
    p.load (f, 44100.0 * 1000.0);
    p.prepare (44100.0, 512);
    EXPECT_EQ (p.node.getRateRatio(), 1000.0);
    EXPECT_EQ (p.node.getWorkBufferSize(), 0);

    const auto stretched = p.render (1024, 512, 0.25f);
    EXPECT_EQ (stretched.getMagnitude (0, 1024), 0.25f);
    EXPECT_EQ (stretched.getMagnitude (1, 1024), 0.25f);
    // The magnitude limits channel 0 from above and this minimum from below, so its samples all
    // still hold the input.
    EXPECT_EQ (stretched.findMinMax (0, 0, 1024).getStart(), 0.25f);

    p.set (P::Enable, 0.0);
    const auto resampled = p.render (512, 512, 0.25f);
    EXPECT_NE (resampled.findMinMax (0, 0, 512), juce::Range<float> (0.25f, 0.25f));
    EXPECT_EQ (p.audioHeapCalls, 0);

    // At a usable ratio the buffer is there again.
    p.load (f, 88200.0);
    // Loading alone sizes the buffer again, from the block size and rate of the earlier prepare:
    // 1024 x 4 x 2 = 8192.
    EXPECT_EQ (p.node.getWorkBufferSize(), (int) std::ceil (512.0 * 2.0) * 4 * 2);
}

TEST (StretchPlayerNode, ARestartOnTransportStartStaysInsideAShortFile)
{
    Player p;
    installRecordingEngine (p);
    p.load (noiseFile (2, 1000), 44100.0);
    p.prepare (44100.0);
    p.set (P::ClockSync, 1.0);

    for (int i = 0; i < 5; ++i)
    {
        p.node.syncer.onTransportChange (false, 0.0);
        p.render (512);
        // Each round starts the transport a quarter of a beat later, from 0 to 1, so the restart
        // is tried from several places in the 1000 samples.
        p.node.syncer.onTransportChange (true, 0.25 * i);
        p.render (512);
        ASSERT_GE (p.node.getPosition(), 0.0);
        ASSERT_LT (p.node.getPosition(), 1000.0);
    }
}

TEST (StretchPlayerNode, AFileBoundBeforeThePrepareIsConfiguredByIt)
{
    Player p;
    auto& engine = installRecordingEngine (p);
    p.load (noiseFile (2, 2000), 48000.0);
    EXPECT_EQ (p.node.getWorkBufferSize(), 0);

    p.prepare (44100.0, 256);
    EXPECT_EQ (p.node.getRateRatio(), 48000.0 / 44100.0);
    // 256 x 48000 / 44100 is 278.6, rounded up to 279, which gives 279 x 4 x 2 = 2232.
    EXPECT_EQ (p.node.getWorkBufferSize(), (int) std::ceil (256.0 * 48000.0 / 44100.0) * 4 * 2);

    const auto out = p.render (256, 256);
    EXPECT_GT (engine.consumed, 0.0);
    EXPECT_NE (out.getMagnitude (0, 256), 0.0f);

    // A new file resets the engine under the holder's lock.
    engine.lock = &p.node.voice.holder.getLock();
    // The prepare may have reset the engine already, so the new file is judged by the increase and
    // not by the count itself.
    const auto resets = engine.numResets;
    p.load (noiseFile (1, 100), 48000.0);
    EXPECT_GT (engine.numResets, resets);
    EXPECT_TRUE (engine.resetUnderLock);
    EXPECT_EQ (p.node.getPosition(), 0.0);

    // The slot offers single files only.
    auto none = [] () -> vantor::MultiChannelAudioBuffer::XYZProviderBase* { return nullptr; };
    // Providers registered afterwards must not widen the choice: the list stays empty for both
    // names.
    p.file().registerXYZProvider ("SampleMap", none);
    p.file().registerXYZProvider ("SFZ", none);
    EXPECT_TRUE (p.file().getAvailableXYZProviders().isEmpty());
}

TEST (StretchPlayerNode, TheNodeLeavesTheNetworksTempoSyncerWhenItGoes)
{
    // Declared outside the inner scope, so the syncer outlives the player and can be asked for its
    // items after the node has gone.
    ostrin::Types::DllBoundaryTempoSyncer syncer;
    VoiceHandler handler;
    handler.tempoSyncer = &syncer;

    {
        Player p;
        p.prepare (44100.0, 512, &handler);
        // Preparing again with the same handler must not register the node a second time, or it
        // would be told of each tempo change twice.
        p.prepare (44100.0, 512, &handler);
        EXPECT_EQ (syncer.getNumItems(), 1);
        syncer.tempoChanged (133.0);
        EXPECT_EQ (p.node.syncer.getBpm(), 133.0);

        // Another network's syncer: the node moves there.
        ostrin::Types::DllBoundaryTempoSyncer other;
        VoiceHandler otherHandler;
        otherHandler.tempoSyncer = &other;
        p.prepare (44100.0, 512, &otherHandler);
        EXPECT_EQ (syncer.getNumItems(), 0);
        EXPECT_EQ (other.getNumItems(), 1);
        // The second syncer is destroyed before the player, being declared after it. Moving back
        // first takes the node out of it while it still exists.
        p.prepare (44100.0, 512, &handler);
        EXPECT_EQ (other.getNumItems(), 0);
    }

    EXPECT_EQ (syncer.getNumItems(), 0);
    // A node left in the list would be called here after its destruction.
    syncer.tempoChanged (150.0);

    // Each node is prepared and destroyed within one round, so registrations that were not undone
    // would add up to 300.
    for (int i = 0; i < 300; ++i)
    {
        auto n = std::make_unique<Node>();
        n->prepare ({ 44100.0, 512, 2, &handler });
    }

    EXPECT_EQ (syncer.getNumItems(), 0);
    syncer.tempoChanged (90.0);
}

} // namespace
} // namespace nodalis
