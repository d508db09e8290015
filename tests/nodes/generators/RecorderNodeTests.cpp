// The recorder with its pooled timer pumped by hand: the buffer built after
// a prepare, a whole take handed to the slot, the State transitions, the
// channel counts it records, the empty take before the first resize, the
// slot kept to single files, the stored lengths and a slot without a UI
// updater.

#include "nodes/generators/Recorder.h"
#include "nodes/graph/DataWrapper.h"
#include "tests/nodes/generators/GeneratorTestSupport.h"
#include "tests/support/files/AudioFileFixtures.h"
#include "tests/support/counting/HeapCounting.h"

#include <gtest/gtest.h>

#include <limits>

namespace nodalis
{
namespace
{

using namespace nodalis::test;
using namespace vantor::test;

// Runs a recorder through takes in which the audio side fills a buffer and a timer tick, called by
// hand, does the resizing and hands full takes to the file slot. The struct owns updater, node and
// parameters, and render() feeds a running counter as signal so that a recorded sample tells when
// it was played. A typical test prepares, sets a length, ticks to get the buffer, sets State to 1,
// renders until the take is full and ticks again. Checks made before and after a tick separate
// what the audio side does from what waits for the timer.
struct Recorder
{
    // Passing false leaves the slot without an updater. The parameters get their defaults either
    // way, before any prepare.
    explicit Recorder (bool withUpdater = true)
    {
        node.createParameters (parameters);

        for (auto& p : parameters)
            p.callback.call (p.defaultValue);

        if (withUpdater)
        {
            // As a network's slot binds to its module's objects.
            file().setGlobalUIUpdater (&updater);
            node.setExternalData (ostrin::ExternalData (&file()), 0);
        }
    }

    // The slot's own object, which is also what the constructor passes back in as external data,
    // so takes handed over can be read here.
    vantor::MultiChannelAudioBuffer& file() { return node.slot.getInternalObject(); }
    void set (int index, double v) { parameters.getReference (index).callback.call (v); }
    // Stands for one run of the UI timer. Until it is called, a new length or a full take stays
    // pending.
    void tick() { updater.timerCallback(); }

    // Renders n samples of the counter (sample k of the run is k + 1, the
    // right channel negated); checks that they pass unchanged.
    void render (int numChannels, int n, int blockSize = 512)
    {
        for (int done = 0; done < n; done += blockSize)
        {
            // The last block may be shorter: 48100 samples in blocks of 512 end with one of 484.
            const auto num = juce::jmin (blockSize, n - done);
            SignalBlock b (numChannels, num);

            // Dividing by 65536 is exact in float for counters this small, so the tests can
            // compare recorded samples with EXPECT_EQ.
            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < num; ++i)
                    b[c][i] = (float) (counter + i + 1) * (c == 1 ? -1.0f : 1.0f) / 65536.0f;

            // Copied before the counted scope opens, because the copy allocates memory itself.
            const juce::AudioBuffer<float> before (b.buffer);

            {
                // The scope encloses process alone, so audioHeapCalls holds heap operations of the
                // audio path and none of the test's own.
                ScopedCounting counting;
                const auto calls = getHeapOperationCount();
                node.process (b.data);
                audioHeapCalls += getHeapOperationCount() - calls;
            }

            // Runs on over all render calls, including those in which nothing is recorded;
            // expected values have to include such samples.
            counter += num;

            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < num; ++i)
                    ASSERT_EQ (b[c][i], before.getSample (c, i));
        }
    }

    // Declared before the node and so destroyed after it, as the node's slot holds a pointer to
    // it.
    vantor::PooledUIUpdater updater;
    wrap::data<core::recorder, data::dynamic::audiofile> node;
    ParameterDataList parameters;
    int counter = 0;
    int audioHeapCalls = 0;
};

TEST (RecorderNode, ALengthBuildsTheBufferAtTheTickAndAFullTakeReachesTheSlot)
{
    Recorder r;
    r.node.prepare ({ 48000.0, 512, 2, nullptr });
    r.set (core::recorder::RecordingLength, 1000.0);
    // Setting a length merely asks for the buffer; nothing is allocated before the tick.
    EXPECT_EQ (r.node.getRecordBuffer().getNumSamples(), 0);

    r.tick();
    ASSERT_EQ (r.node.getRecordBuffer().getNumChannels(), 2);
    ASSERT_EQ (r.node.getRecordBuffer().getNumSamples(), 48000);

    r.set (core::recorder::State, 1.0);

    // 100 samples more than fit, so the take fills up in the middle of a block.
    r.render (2, 48000 + 100);
    EXPECT_EQ (r.audioHeapCalls, 0) << "the audio thread called the heap";

    // Full at the 48000th sample: the rest of the block is not recorded.
    EXPECT_EQ (r.node.getState(), core::recorder::Full);
    EXPECT_EQ (r.file().toBase64String(), "");

    r.tick();
    EXPECT_EQ (r.node.getState(), core::recorder::Idle);
    EXPECT_EQ (r.file().toBase64String(), "{INTERNAL}");
    EXPECT_EQ (r.file().getCurrentRange(), juce::Range<int> (0, 48000));
    EXPECT_EQ (r.file().getSampleRate(), 48000.0);

    const auto& b = r.file().getBuffer();
    ASSERT_EQ (b.getNumSamples(), 48000);
    ASSERT_EQ (b.getNumChannels(), 2);

    // The odd step of 997 lands at a different offset of the 512-sample blocks each time, so a
    // block written to the wrong place would show.
    for (int i = 0; i < 48000; i += 997)
    {
        EXPECT_EQ (b.getSample (0, i), (float) (i + 1) / 65536.0f) << i;
        EXPECT_EQ (b.getSample (1, i), -(float) (i + 1) / 65536.0f) << i;
    }

    // The parameter still reads 1, but the next take needs State again.
    r.render (2, 1000);
    EXPECT_EQ (r.node.getRecordPosition(), 0);
    // Recording starts at a change of State to 1, so it has to go through 0 first.
    r.set (core::recorder::State, 0.0);
    r.set (core::recorder::State, 1.0);
    r.render (2, 10);
    EXPECT_EQ (r.node.getRecordPosition(), 10);
}

TEST (RecorderNode, StateRestartsAtZeroAndStopsWithoutHandOver)
{
    Recorder r;
    r.node.prepare ({ 44100.0, 256, 2, nullptr });
    // 100 ms are 4410 samples, so the 300 rendered below cannot fill the take.
    r.set (core::recorder::RecordingLength, 100.0);
    r.tick();

    r.set (core::recorder::State, 1.0);
    r.render (2, 300, 100);
    EXPECT_EQ (r.node.getRecordPosition(), 300);

    r.set (core::recorder::State, 0.0);
    // Switching off discards the take at once, without waiting for a tick.
    EXPECT_EQ (r.node.getRecordPosition(), 0);
    r.render (2, 300, 100);
    EXPECT_EQ (r.node.getRecordPosition(), 0);
    r.tick();
    EXPECT_EQ (r.file().toBase64String(), "") << "a stopped take is not handed over";

    r.set (core::recorder::State, 1.0);
    EXPECT_EQ (r.node.getRecordPosition(), 0);
    r.render (2, 50);
    EXPECT_EQ (r.node.getRecordPosition(), 50);

    // A reset starts the take again.
    r.node.reset();
    EXPECT_EQ (r.node.getRecordPosition(), 0);
}

TEST (RecorderNode, ALengthChangeWhileATakeWaitsHandsTheTakeOverFirst)
{
    Recorder r;
    // At 1000 Hz one millisecond is one sample, so the lengths below read as sample counts.
    r.node.prepare ({ 1000.0, 64, 2, nullptr });
    r.set (core::recorder::RecordingLength, 100.0);
    r.tick();
    r.set (core::recorder::State, 1.0);
    r.render (2, 100);
    ASSERT_EQ (r.node.getState(), core::recorder::Full);

    // Resize and hand-over in one tick; then a resize that finds a full take.
    r.set (core::recorder::RecordingLength, 50.0);
    // The tick has both a full take and a new length pending. The take must go out first, since
    // building the 50-sample buffer replaces the one it lies in.
    r.tick();
    ASSERT_EQ (r.file().getBuffer().getNumSamples(), 100);
    EXPECT_EQ (r.file().getBuffer().getSample (0, 99), 100.0f / 65536.0f) << "the take was lost to the resize";
    EXPECT_EQ (r.node.getRecordBuffer().getNumSamples(), 50);

    r.set (core::recorder::State, 0.0);
    r.set (core::recorder::State, 1.0);
    r.render (2, 50);
    ASSERT_EQ (r.node.getState(), core::recorder::Full);
    r.set (core::recorder::RecordingLength, 20.0);
    // Called directly, without the hand-over a tick would do first, the resize refuses and keeps
    // the 50 samples while the take is full.
    EXPECT_FALSE (r.node.resizeBuffer());
    EXPECT_EQ (r.node.getRecordBuffer().getNumSamples(), 50);
    r.tick();
    EXPECT_EQ (r.file().getBuffer().getNumSamples(), 50);
    EXPECT_EQ (r.node.getRecordBuffer().getNumSamples(), 20);
}

TEST (RecorderNode, MonoAndFramesRecordOtherChannelCountsPassUntouched)
{
    Recorder r;
    r.node.prepare ({ 1000.0, 64, 1, nullptr });
    r.set (core::recorder::RecordingLength, 100.0); // 100 samples
    r.tick();
    ASSERT_EQ (r.node.getRecordBuffer().getNumSamples(), 100);
    r.set (core::recorder::State, 1.0);

    // These 128 samples pass through unrecorded but still advance the counter.
    r.render (3, 64);
    r.render (16, 64);
    EXPECT_EQ (r.node.getRecordPosition(), 0) << "3 and 16 channels record nothing";

    r.render (1, 50);
    EXPECT_EQ (r.node.getRecordPosition(), 50);

    // The frames continue the take begun by the block and fill its second half with the plain
    // values 0 to 49.
    for (int i = 0; i < 50; ++i)
    {
        std::array<float, 1> frame { (float) i };
        r.node.processFrame (frame);
        EXPECT_EQ (frame[0], (float) i);
    }

    EXPECT_EQ (r.node.getState(), core::recorder::Full);
    r.tick();
    ASSERT_EQ (r.file().getBuffer().getNumSamples(), 100);
    // Index 49 is the last block sample: 128 skipped plus 50 recorded, so counter 178.
    EXPECT_EQ (r.file().getBuffer().getSample (0, 49), (float) (128 + 50) / 65536.0f);
    EXPECT_EQ (r.file().getBuffer().getSample (0, 99), 49.0f);
}

TEST (RecorderNode, BeforeTheFirstResizeATakeIsEmptyAndCompletesAtOnce)
{
    Recorder r;
    r.set (core::recorder::State, 1.0);
    // With no length set and no tick, the buffer has no room, so a single sample is enough to make
    // the take full.
    r.render (2, 1);
    EXPECT_EQ (r.node.getState(), core::recorder::Full);
    EXPECT_EQ (r.node.getRecordPosition(), 0);

    r.tick();
    EXPECT_EQ (r.node.getState(), core::recorder::Idle);
    EXPECT_EQ (r.file().toBase64String(), "{INTERNAL}");
    // The empty take is handed over like any other and leaves the slot with a range of length 0.
    EXPECT_EQ (r.file().getCurrentRange().getLength(), 0);
}

TEST (RecorderNode, TheSlotOffersSingleFilesOnly)
{
    Recorder r;
    // The providers create nothing; the test is about which names the slot lists.
    auto none = [] () -> vantor::MultiChannelAudioBuffer::XYZProviderBase* { return nullptr; };
    r.file().registerXYZProvider ("SampleMap", none);
    r.file().registerXYZProvider ("SFZ", none);
    r.file().registerXYZProvider ("TestZones", none);

    const auto available = r.file().getAvailableXYZProviders();
    EXPECT_FALSE (available.contains ("SampleMap"));
    EXPECT_FALSE (available.contains ("SFZ"));
    // Shows that the two others are left out by name and that registering providers works on this
    // slot.
    EXPECT_TRUE (available.contains ("TestZones"));
}

TEST (RecorderNode, LengthsAreStoredFiniteWithinTheirRange)
{
    struct Case { double value; double stored; };

    // Out-of-range values go to the nearer end, 0 or 2000 ms, but infinity counts as invalid like
    // NaN and gives 0, not 2000.
    for (const auto c : { Case { 500.0, 500.0 }, Case { std::numeric_limits<double>::quiet_NaN(), 0.0 },
                          Case { -5.0, 0.0 }, Case { 1.0e9, 2000.0 },
                          Case { std::numeric_limits<double>::infinity(), 0.0 } })
    {
        Recorder r;
        r.node.prepare ({ 48000.0, 512, 2, nullptr });
        r.set (core::recorder::RecordingLength, c.value);
        EXPECT_EQ (r.node.getRecordingLength(), c.stored) << c.value;
        r.tick();
        // 48 samples per millisecond: 500 ms give 24000, the upper limit of 2000 ms gives 96000,
        // and 0 leaves the buffer empty.
        EXPECT_EQ (r.node.getRecordBuffer().getNumSamples(), (int) (c.stored * 48.0)) << c.value;
    }

    // The value names stand in their stored order; 1 records.
    Recorder r;
    const auto& state = r.parameters.getReference (core::recorder::State);
    EXPECT_EQ (state.valueNames, juce::StringArray ({ "On", "Off" }));
    // Any value is reduced to on or off, and 0.6 counts as on.
    r.set (core::recorder::State, 0.6);
    EXPECT_EQ (r.node.getState(), core::recorder::Recording);
}

TEST (RecorderNode, WithoutAUIUpdaterNothingIsResizedOrHandedOver)
{
    Recorder r (false);
    EXPECT_EQ (r.node.getInternalUpdater(), nullptr);
    r.node.prepare ({ 48000.0, 512, 2, nullptr });
    r.set (core::recorder::RecordingLength, 10.0);
    // Runs the struct's updater, which this slot was never given, so the pending length stays
    // pending.
    r.tick();
    EXPECT_EQ (r.node.getRecordBuffer().getNumSamples(), 0);

    r.set (core::recorder::State, 1.0);
    r.render (2, 10);
    // The audio side needs no updater: it completes the empty take by itself, and the take then
    // stays full because nothing collects it.
    EXPECT_EQ (r.node.getState(), core::recorder::Full);
    r.tick();
    EXPECT_EQ (r.node.getState(), core::recorder::Full);
    EXPECT_EQ (r.file().toBase64String(), "");
}

} // namespace
} // namespace nodalis
