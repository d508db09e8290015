// The ramp generators of the "core" library, ramp and clock_ramp, as the
// data-wrapped objects the library builds (their display ring buffer is the
// slot's own object), prepared at 44.1 kHz; clock_ramp fed by a tempo
// syncer in its voice handler as a network's host feeds it.

#include "nodes/generators/RampNodes.h"
#include "nodes/graph/DataWrapper.h"
#include "tests/nodes/generators/GeneratorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace nodalis;
using namespace nodalis::test;

namespace
{
// Drives two ramp generators sample by sample and compares the audio, the modulation value sent
// and the display with positions worked out from period, tempo and sample rate. Fixture builds a
// node, applies its declared defaults, prepares it and resets it; the tests then change parameters
// by name, render blocks and read the results back. The node keeps its position between blocks, so
// the order of the calls within a test is part of what is checked. The modulation value is used up
// by reading it, while the display can be read repeatedly. The last test builds the same nodes
// through the library's factory and checks flags, registry entries and parameter ranges.
constexpr double rate = 44100.0;
// Fed to parameters that must keep their earlier value when the input is not finite.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

template <int NV>
using Ramp = wrap::data<core::ramp<NV>, data::dynamic::displaybuffer>;

template <int NV>
using ClockRamp = wrap::data<core::clock_ramp<NV>, data::dynamic::displaybuffer>;

// Goes through the declared callback, the same way a value from outside reaches the node, instead
// of calling a setter. The first declaration with a matching id wins.
template <typename Node>
void setByName (Node& node, ParameterDataList& declarations, const juce::String& name, double v)
{
    for (const auto& d : declarations)
        if (d.getId() == name)
        {
            d.callback.call (v);
            return;
        }

    // A non-fatal failure: the test goes on with the parameter unset, so later mismatches in the
    // same run may stem from a misspelt name.
    ADD_FAILURE() << "no parameter " << name;
}

// A node, its declarations (defaults applied as a network applies them)
// and its voice handler carrying a syncer.
template <typename Node>
struct Fixture
{
    explicit Fixture (bool polyphonic = false) : handler (polyphonic), node (std::make_unique<Node>())
    {
        // Set before prepare, which receives the handler's address, so that the node can find the
        // syncer there.
        handler.tempoSyncer = &syncer;
        node->createParameters (declarations);

        // The defaults arrive before any sample rate is known. The "100 ms" case, which sets
        // nothing further, shows that the increment is still right once prepare has run.
        for (const auto& d : declarations)
            d.callback.call (d.defaultValue);

        // The 512 is no limit for the tests: block() passes 5000 or 9000 samples in one call.
        node->prepare ({ rate, 512, 2, &handler });
        node->reset();
    }

    void set (const juce::String& name, double v) { setByName (*node, declarations, name, v); }

    // One block of n samples on `channels` channels, filled with `fill`.
    juce::AudioBuffer<float> block (int n, int channels = 1, float fill = 0.0f)
    {
        // The node works in place, so the returned buffer holds the input fill plus whatever the
        // node added.
        SignalBlock b (channels, n, fill);
        node->process (b.data);
        return b.buffer;
    }

    // Takes the waiting modulation value, if there is one. An empty result means nothing was sent
    // since the previous call, so a test that needs the value twice has to keep the vector.
    std::vector<double> sent()
    {
        std::vector<double> v;
        double value = -1.0;

        if (node->handleModulation (value) > 0)
            v.push_back (value);

        return v;
    }

    // The -1 separates a missing display object from one that is present but has nothing
    // available.
    int displayed() const { return node->ringBuffer != nullptr ? node->ringBuffer->getNumAvailable() : -1; }

    // The newest value in the display.
    float lastDisplayed() const
    {
        auto& b = node->ringBuffer->getWriteBuffer();
        // The write index is the slot to be written next, so the newest value lies one before it.
        // Adding the size first keeps the left side of the modulo from going negative: with 1024
        // samples, index 0 gives 1023.
        const auto i = (node->ringBuffer->getWriteIndex() + b.getNumSamples() - 1) % b.getNumSamples();
        return b.getSample (0, i);
    }

    // Member order matters here: registry, syncer and handler are built before the node and
    // destroyed after it, so the pointers handed over in the constructor stay valid for the node's
    // whole life.
    NodeTypeRegistry::Holder registry;
    ostrin::Types::DllBoundaryTempoSyncer syncer;
    VoiceHandler handler;
    std::unique_ptr<Node> node;
    ParameterDataList declarations;
};

// The index of the first sample at or below the one before it (a wrap).
int firstWrap (const juce::AudioBuffer<float>& b, int channel = 0, int from = 1)
{
    // Compares with the predecessor, so `from` must be at least 1. To find a second wrap pass the
    // first one plus 1; passing the first itself would return it again.
    for (int i = from; i < b.getNumSamples(); ++i)
        if (b.getSample (channel, i) <= b.getSample (channel, i - 1))
            return i;

    return -1;
}

} // namespace

//==============================================================================
TEST (RampNodes, TheRampRisesByItsPeriodAndWrapsToTheLoopStart)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, double>> parameters;
        // The step per sample, 1 / (period in seconds * rate): 100 ms gives 1 / (0.1 * 44100) = 10
        // / 44100.
        double increment;
        int wrapAt;          // first sample past 1 (-1: none in the block)
        double afterWrap;    // the value there
    };

    // Sample i holds i steps, so sample 4410 stands at 1, which is not yet past the end, and the
    // wrap falls on sample 4411. At 50 ms the same count gives 2205 and 2206.
    const auto inc100 = 10.0 / 44100.0;

    // Zero, negative and non-finite periods leave the default 100 ms in place, whereas a tiny
    // positive one is accepted and raised to 0.01 ms.
    const Case cases[] = {
        { "100 ms", {}, inc100, 4411, 0.0 },
        { "100 ms, loop start 0.25", { { "LoopStart", 0.25 } }, inc100, 4411, 0.25 },
        { "0 ms ignored", { { "PeriodTime", 0.0 } }, inc100, 4411, 0.0 },
        { "-5 ms ignored", { { "PeriodTime", -5.0 } }, inc100, 4411, 0.0 },
        { "NaN ignored", { { "PeriodTime", notANumber } }, inc100, 4411, 0.0 },
        { "infinity ignored", { { "PeriodTime", std::numeric_limits<double>::infinity() } }, inc100, 4411, 0.0 },
        { "50 ms", { { "PeriodTime", 50.0 } }, 20.0 / 44100.0, 2206, 0.0 },
        { "0.001 ms runs at 0.01 ms", { { "PeriodTime", 0.001 } }, 1.0 / 0.00001 / 44100.0, 1, 0.0 },
        { "loop start NaN keeps 0", { { "LoopStart", notANumber } }, inc100, 4411, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new node for each case, so that an ignored value falls back to the default and not to
        // the previous case's setting.
        Fixture<Ramp<1>> f;

        for (const auto& [name, v] : c.parameters)
            f.set (name, v);

        EXPECT_DOUBLE_EQ (f.node->voiceData[0].increment.load(), c.increment);

        const auto out = f.block (5000);
        // The first sample is the position before any step. It is 0 even with a loop start of
        // 0.25, which applies from the first wrap on.
        EXPECT_EQ (out.getSample (0, 0), 0.0f);

        // Above 1 at every step: the loop start at every sample.
        if (c.wrapAt == 1)
        {
            // At 0.01 ms one step is about 2.27, so the position is past 1 right after sample 0
            // and wraps at each following sample to the loop start, here 0.
            EXPECT_EQ (out.getMagnitude (0, 0, 5000), 0.0f);
        }
        else
        {
            EXPECT_NEAR (out.getSample (0, 1), c.increment, 1.0e-7);
        }

        // The position reaches 1 after wrapAt - 1 steps: the wrap comes at the
        // next sample, or at that one when the summed steps end a rounding
        // error above 1.
        if (c.wrapAt > 1)
        {
            const auto wrap = firstWrap (out);
            EXPECT_TRUE (wrap == c.wrapAt || wrap == c.wrapAt - 1) << wrap;
            // With a wrap at 4411 the sample before it is about 1; with a wrap at 4410 it is one
            // step lower. The tolerance therefore includes a whole increment.
            EXPECT_NEAR (out.getSample (0, wrap - 1), 1.0, c.increment + 1.0e-6) << "the last sample before the wrap";
            EXPECT_NEAR (out.getSample (0, wrap), c.afterWrap, 1.0e-7);
            // In block rendering the loop start is output once and the next sample is already a
            // step higher; processFrame differs here.
            EXPECT_NEAR (out.getSample (0, wrap + 1), c.afterWrap + c.increment, 1.0e-6);
        }
    }
}

TEST (RampNodes, ALoopStartAboveOneIsOneAndTheRampThenStaysThere)
{
    Fixture<Ramp<1>> f;
    // Values above the range are clamped, not ignored: 1.5 is stored as 1.0.
    f.set ("LoopStart", 1.5);
    EXPECT_EQ (f.node->voiceData[0].loopStart.load(), 1.0);

    const auto out = f.block (9000);

    // From the first wrap on, the position is set to 1, the next step takes it above 1 and it
    // wraps to 1 again. Sample 4410 is left out because the summed steps may miss 1 by a rounding
    // error.
    for (int i = 4411; i < 9000; ++i)
        ASSERT_EQ (out.getSample (0, i), 1.0f) << "sample " << i;
}

TEST (RampNodes, EveryChannelGetsTheSameRampAddedAndTheNextBlockGoesOn)
{
    Fixture<Ramp<1>> f;
    // The non-zero fill tells adding from overwriting, and two channels would differ if the
    // position ran on from one channel to the next.
    const auto a = f.block (300, 2, 0.5f);

    for (int i = 0; i < 300; ++i)
    {
        ASSERT_EQ (a.getSample (0, i), a.getSample (1, i)) << "sample " << i;
        ASSERT_NEAR (a.getSample (0, i), 0.5 + i * 10.0 / 44100.0, 1.0e-6) << "sample " << i;
    }

    // It sends the position after the block's last sample, once.
    EXPECT_EQ (f.sent(), std::vector<double> { (double) (float) (300 * 10.0 / 44100.0) });
    // The call above has already taken the value, and no block was rendered since.
    EXPECT_TRUE (f.sent().empty());

    // The value sent was the position after sample 299, 300 * 10 / 44100 or about 0.068, which is
    // also where this block has to begin.
    const auto b = f.block (10);
    EXPECT_NEAR (b.getSample (0, 0), 300 * 10.0 / 44100.0, 1.0e-6);
}

TEST (RampNodes, TheGateRestartsAtZeroAndAClosedGateOnlyWritesTheDisplay)
{
    Fixture<Ramp<1>> f;
    // A loop start other than 0 is needed to tell a restart at 0 from a jump to the loop start.
    f.set ("LoopStart", 0.5);
    f.block (6000);
    // Empties the pending value of the open block; otherwise the check after the closed block
    // would find it.
    f.sent();

    // Closed: the signal stays, nothing is sent, the display still moves.
    f.set ("Gate", 0.0);
    const auto before = f.displayed();
    const auto closed = f.block (128, 2, 0.25f);
    EXPECT_EQ (closed.getMagnitude (0, 128), 0.25f);
    EXPECT_EQ (closed.getMagnitude (1, 0, 128), 0.25f);
    EXPECT_TRUE (f.sent().empty());
    // Rules out the -1 of a missing display, with which the comparison below would prove nothing.
    ASSERT_GE (before, 0);
    EXPECT_GT (f.displayed(), before);
    // The ramp had reached about 0.86 by then (0.5 plus 1589 steps), so the 0 comes from the
    // closed gate and not from the position.
    EXPECT_EQ (f.lastDisplayed(), 0.0f);

    // Reopened: from 0, not from the loop start. An unchanged gate keeps the
    // position.
    f.set ("Gate", 1.0);
    f.block (100);
    // 0.9 still counts as open, so there is no change of the gate and the ramp goes on after its
    // 100 samples, at about 0.023.
    f.set ("Gate", 0.9);
    const auto open = f.block (4);
    EXPECT_NEAR (open.getSample (0, 0), 100 * 10.0 / 44100.0, 1.0e-6);

    // Closing and reopening between two blocks is enough to restart; no block has to be rendered
    // while the gate is closed.
    f.set ("Gate", 0.0);
    f.set ("Gate", 1.0);
    EXPECT_EQ (f.block (4).getSample (0, 0), 0.0f);

    // The reset restarts as well.
    f.block (100);
    f.node->reset();
    EXPECT_EQ (f.block (4).getSample (0, 0), 0.0f);
}

TEST (RampNodes, FramesOutputTheLoopStartTwiceAtTheWrap)
{
    Fixture<Ramp<1>> f;
    f.set ("PeriodTime", 1.0); // 44.1 samples a cycle
    f.set ("LoopStart", 0.25);

    std::vector<float> values;

    // 60 frames contain one wrap: by the last frame the second cycle has climbed to about 0.54.
    for (int i = 0; i < 60; ++i)
    {
        std::array<float, 2> frame { 0.0f, 0.0f };
        f.node->processFrame (frame);
        ASSERT_EQ (frame[0], frame[1]);
        values.push_back (frame[0]);
    }

    const auto inc = 1.0 / 0.001 / 44100.0;
    // Frame 44 holds 44 * 0.02268 = 0.998. One more step would give 1.02, so frame 45 wraps.
    EXPECT_NEAR (values[44], 44 * inc, 1.0e-6);
    EXPECT_FLOAT_EQ (values[45], 0.25f);
    EXPECT_FLOAT_EQ (values[46], 0.25f);
    EXPECT_NEAR (values[47], 0.25 + inc, 1.0e-6);
    // In frame processing the value sent is the last one output; after a block it is the position
    // following the last sample.
    EXPECT_EQ (f.sent(), std::vector<double> { (double) values.back() });
    EXPECT_FLOAT_EQ (f.lastDisplayed(), values.back());
}

TEST (RampNodes, ThePolyphonicRampKeepsAPositionPerVoice)
{
    // The voice count of the node type and the handler's polyphonic flag go together. Setting
    // voiceIndex by hand stands for rendering inside that voice, and -1 for being outside of one.
    Fixture<Ramp<256>> f (true);

    f.handler.voiceIndex = 2;
    f.block (100);
    f.handler.voiceIndex = 5;
    f.block (10);
    f.handler.voiceIndex = -1;

    f.handler.voiceIndex = 2;
    // Voice 2 goes on after its own 100 samples; the 10 samples rendered for voice 5 have not
    // moved it.
    EXPECT_NEAR (f.block (1).getSample (0, 0), 100 * 10.0 / 44100.0, 1.0e-6);
    f.handler.voiceIndex = 5;
    EXPECT_NEAR (f.block (1).getSample (0, 0), 10 * 10.0 / 44100.0, 1.0e-6);
    f.handler.voiceIndex = 7;
    // Voice 7 has not rendered before, so it starts at 0.
    EXPECT_EQ (f.block (1).getSample (0, 0), 0.0f);
    f.handler.voiceIndex = -1;

    // A period set inside voice 5's rendering is voice 5's.
    f.handler.voiceIndex = 5;
    f.set ("PeriodTime", 50.0);
    f.handler.voiceIndex = -1;
    EXPECT_DOUBLE_EQ (f.node->voiceData[5].increment.load(), 20.0 / 44100.0);
    EXPECT_DOUBLE_EQ (f.node->voiceData[2].increment.load(), 10.0 / 44100.0);
}

//==============================================================================
TEST (RampNodes, TheClockRampRisesOverItsDivisionFromTheHostsPosition)
{
    struct Case
    {
        const char* what;
        double tempo, multiplier;
        double period; // samples at 120 bpm
    };

    // At 120 bpm a quarter lasts 0.5 s, or 22050 samples, and the other divisions scale from that:
    // a whole note is 88200, a sixteenth 5512.5. Index 40 lies past the last division, 23, and
    // still gives a quarter.
    const Case cases[] = {
        { "1/4", 10.0, 1.0, 22050 },
        { "1/1", 5.0, 1.0, 88200 },
        { "1/16", 16.0, 1.0, 5512.5 },
        { "1/8 x 2", 13.0, 2.0, 22050 },
        { "Multiplier 0 acts as 1", 10.0, 0.0, 22050 },
        { "Tempo 40 loops over a quarter", 40.0, 1.0, 22050 },
        { "Tempo NaN keeps 1/4", notANumber, 1.0, 22050 },
    };

    for (const auto& c : cases)
    {
        // Played from position 0 without a change of loop, both update modes must give the same
        // curve.
        for (auto continuous : { false, true })
        {
            SCOPED_TRACE (juce::String (c.what) + (continuous ? " continuous" : " synced"));
            Fixture<ClockRamp<1>> f;
            f.set ("AddToSignal", 1.0);
            f.set ("UpdateMode", continuous ? 0.0 : 1.0);
            f.set ("Tempo", c.tempo);
            f.set ("Multiplier", c.multiplier);
            f.syncer.onTransportChange (true, 0.0);

            // Two whole loops and ten samples more, so that both wraps fall inside the block.
            const auto n = (int) (c.period * 2) + 10;
            const auto out = f.block (n, 2, 0.0f);
            const auto slope = 1.0 / c.period;

            // The clock ramp steps before it outputs: sample 0 is already one slope up and sample
            // 1000 holds 1001 slopes, while the plain ramp starts at 0.
            EXPECT_NEAR (out.getSample (0, 0), slope, 1.0e-6);
            EXPECT_NEAR (out.getSample (0, 1000), 1001 * slope, 1.0e-5);
            EXPECT_EQ (out.getMagnitude (1, 0, n), 0.0f) << "channel 0 only";

            const auto wrap = firstWrap (out);
            // One sample of tolerance covers periods that are no whole number, such as 5512.5.
            EXPECT_NEAR (wrap, c.period, 1);
            EXPECT_NEAR (firstWrap (out, 0, wrap + 1), 2 * c.period, 1);
            EXPECT_FLOAT_EQ ((float) f.sent().at (0), out.getSample (0, n - 1));
        }
    }
}

TEST (RampNodes, TheClockRampKeepsExtremeTempiWithinTheHostsRange)
{
    struct Case
    {
        const char* what;
        double tempo;
        double bpm; // the tempo the increments follow
    };

    const Case cases[] = {
        { "0 counts as 120", 0.0, 120.0 },
        { "-5 counts as 120", -5.0, 120.0 },
        { "1e300 is held at 1000", 1.0e300, 1000.0 },
        { "1e-300 is held at 1", 1.0e-300, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Fixture<ClockRamp<1>> f;
        f.set ("AddToSignal", 1.0);
        f.syncer.onTransportChange (true, 0.5);

        // Past the syncer, as a direct call hands it over.
        f.node->tempoChanged (c.tempo);
        // 120 bpm gives 1 / 22050 per sample, 1000 bpm 1 / 2646 and 1 bpm 1 / 2646000.
        EXPECT_DOUBLE_EQ (f.node->getQuarterIncrement(), 1.0 / (60.0 / c.bpm * rate));

        // At 1000 bpm half a quarter remains, 1323 samples, so the wrap falls into the third of
        // these blocks and the range check covers it.
        for (int i = 0; i < 4; ++i)
        {
            const auto out = f.block (512);
            const auto sent = f.sent();
            ASSERT_EQ (sent.size(), 1u);
            EXPECT_TRUE (sent[0] >= 0.0 && sent[0] <= 1.0) << sent[0];
            EXPECT_TRUE (out.getMagnitude (0, 512) <= 1.0f);
        }
    }
}

TEST (RampNodes, ALoopChangeKeepsTheContinuousRampAndJumpsTheSyncedOne)
{
    for (auto continuous : { false, true })
    {
        SCOPED_TRACE (continuous ? "continuous" : "synced");
        Fixture<ClockRamp<1>> f;
        f.set ("AddToSignal", 1.0);
        f.set ("UpdateMode", continuous ? 0.0 : 1.0);
        f.syncer.onTransportChange (true, 0.0);

        // A quarter at 120 bpm is 22050 samples: 0.5 after 11025.
        const auto first = f.block (11025);
        EXPECT_NEAR (first.getSample (0, 11024), 0.5, 1.0e-4);

        // Half the tempo: both go on from where they are at half the slope
        // (the played time is counted in quarters).
        f.syncer.tempoChanged (60.0);
        const auto second = f.block (100);
        EXPECT_NEAR (second.getSample (0, 0), 0.5 + 1.0 / 44100.0, 1.0e-4);
        EXPECT_NEAR (second.getSample (0, 99) - second.getSample (0, 98), 1.0 / 44100.0, 1.0e-6);

        // A loop of "1/2": the continuous ramp keeps its value and halves
        // its slope again; the synced one jumps to the phase of the whole
        // time played (0.5 + 100 / 44100 quarters) in the longer loop.
        f.set ("Tempo", 7.0);
        // Kept as the reference for the continuous ramp, which must go on from this very value.
        const auto before = second.getSample (0, 99);
        const auto third = f.block (100);

        if (continuous)
        {
            // A half note at 60 bpm is 88200 samples, so one step is 0.5 / 44100. The ramp stays
            // near 0.502.
            EXPECT_NEAR (third.getSample (0, 0), before + 0.5 / 44100.0, 1.0e-5);
        }
        else
        {
            // 101 because the first sample is already one step on. Halved, since the loop holds
            // two quarters, this is about 0.251: a visible jump down from 0.502.
            EXPECT_NEAR (third.getSample (0, 0), (0.5 + 101.0 / 44100.0) * 0.5, 1.0e-5);
        }

        EXPECT_NEAR (third.getSample (0, 99) - third.getSample (0, 98), 0.5 / 44100.0, 1.0e-6);
    }
}

TEST (RampNodes, TheStoppedClockRampSendsItsInactiveValue)
{
    struct Case
    {
        const char* mode;
        double inactive;
        double expected; // -1: the last value played
    };

    const Case cases[] = {
        { "Current", 0.0, -1.0 },
        { "Zero", 1.0, 0.0 },
        { "One", 2.0, 1.0 },
        { "7 clamps to One", 7.0, 1.0 },
        { "NaN keeps Current", notANumber, -1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        Fixture<ClockRamp<1>> f;
        f.set ("AddToSignal", 1.0);
        f.set ("Inactive", c.inactive);
        f.syncer.onTransportChange (true, 0.0);
        const auto played = f.block (1000);
        const double last = played.getSample (0, 999);
        // The clock ramp sends its last output sample itself, so the comparison can be exact.
        EXPECT_EQ (f.sent(), std::vector<double> { last });

        // Stopping at a whole quarter would be phase 0; "Current" must hold the last value played
        // instead of following that position.
        f.syncer.onTransportChange (false, 3.0);
        const auto expected = c.expected < 0.0 ? last : c.expected;

        // The inactive value is sent anew after each block, whereas a plain ramp with its gate
        // closed sends nothing.
        for (int b = 0; b < 3; ++b)
        {
            // The fill shows that the inactive value is added to the signal, just as the running
            // ramp is.
            const auto stopped = f.block (64, 1, 0.125f);
            EXPECT_FLOAT_EQ (stopped.getSample (0, 63), (float) (0.125 + expected));
            EXPECT_EQ (f.sent(), std::vector<double> { expected }) << "after block " << b;
            EXPECT_FLOAT_EQ (f.lastDisplayed(), (float) expected);
        }
    }
}

TEST (RampNodes, TheClockRampWithoutAddToSignalLeavesTheAudioButSendsAndDisplays)
{
    Fixture<ClockRamp<256>> f (true);
    f.syncer.onTransportChange (true, 0.5);

    const auto before = f.displayed();
    const auto out = f.block (256, 2, 0.25f);
    EXPECT_EQ (out.getMagnitude (0, 256), 0.25f);
    // Peak and minimum both at 0.25 mean that the whole of channel 0 is unchanged.
    EXPECT_EQ (out.findMinMax (0, 0, 256).getStart(), 0.25f);

    // From half a quarter on.
    const auto expected = (float) (0.5 + 256.0 / 22050.0);
    // This takes the pending value, so the number itself is then read through getModValue, which
    // is still valid afterwards. It is about 0.512.
    ASSERT_EQ (f.sent().size(), 1u);
    EXPECT_NEAR (f.node->getModValue(), expected, 1.0e-5);
    EXPECT_GT (f.displayed(), before);
    EXPECT_NEAR (f.lastDisplayed(), expected, 1.0e-5);

    // A later prepare at another rate takes the rate into the ramp.
    f.node->prepare ({ 48000.0, 512, 2, &f.handler });
    EXPECT_DOUBLE_EQ (f.node->getQuarterIncrement(), 1.0 / (0.5 * 48000.0));
    // A second prepare with the same handler must not register the node with the syncer again.
    EXPECT_EQ (f.syncer.getNumItems(), 1);
}

TEST (RampNodes, TheLibraryBuildsBothRampsWithTheirSlotsAndFlags)
{
    NodeTypeRegistry::Holder registry;

    for (const auto* id : { "ramp", "clock_ramp" })
    {
        for (auto polyphonic : { true, false })
        {
            SCOPED_TRACE (juce::String (id) + (polyphonic ? " poly" : " mono"));
            LibraryNetwork net (polyphonic);
            auto n = net.create<core::Factory> (juce::String ("core.") + id);
            ASSERT_NE (n, nullptr);
            ASSERT_NE (dynamic_cast<InterpretedModNode*> (n.get()), nullptr);

            auto& o = opaqueNodeOf (n.get());
            EXPECT_EQ (o.description, core::coreNodeRow (id)->description);
            EXPECT_EQ (o.isPolyphonic(), polyphonic);
            EXPECT_TRUE (o.normalisedModulation);
            EXPECT_FALSE (o.processesEvents);
        }
    }

    for (const auto* id : { "ramp", "clock_ramp" })
    {
        for (const auto* property : core::coreNodeRow (id)->registry)
        {
            // The property list may contain null entries, which carry no name to look up.
            if (property != nullptr)
            {
                EXPECT_TRUE (NodeTypeRegistry::getNodeIds (property).contains (id)) << id << " " << property;
            }
        }
    }

    // A property that ramp lacks: without this the loop above would also pass if the lookup listed
    // all ids under any name.
    EXPECT_FALSE (NodeTypeRegistry::getNodeIds ("IsProcessingVantorEvent").contains ("ramp"));

    LibraryNetwork net (false);
    auto cr = net.create<core::Factory> ("core.clock_ramp");
    auto r = net.create<core::Factory> ("core.ramp");
    ASSERT_TRUE (cr != nullptr && r != nullptr);

    struct Declared
    {
        // Borrowed from cr and r above, which have to outlive the table.
        NodeBase* node;
        const char* name;
        double end, interval;
        float defaultValue;
        const char* firstName;
    };

    // For parameters with named values the end is the index of the last name, so Tempo runs from 0
    // to 23 and its default 10 is the quarter used throughout the clock ramp tests.
    const Declared declared[] = {
        { r.get(), "PeriodTime", 1000.0, 0.1, 100.0f, nullptr },
        { r.get(), "LoopStart", 1.0, 0.0, 0.0f, nullptr },
        { r.get(), "Gate", 1.0, 0.0, 1.0f, nullptr },
        { cr.get(), "Tempo", 23.0, 1.0, 10.0f, "8/1" },
        { cr.get(), "Multiplier", 16.0, 1.0, 1.0f, nullptr },
        { cr.get(), "AddToSignal", 1.0, 1.0, 0.0f, "No" },
        { cr.get(), "UpdateMode", 1.0, 1.0, 1.0f, "Continuous" },
        { cr.get(), "Inactive", 2.0, 1.0, 0.0f, "Current" },
    };

    for (const auto& d : declared)
    {
        SCOPED_TRACE (d.name);
        const auto* p = findDeclaration (opaqueNodeOf (d.node), d.name);
        // Fatal, since the pointer is dereferenced on the next lines.
        ASSERT_NE (p, nullptr);
        EXPECT_DOUBLE_EQ (p->toRange().rng.end, d.end);
        EXPECT_NEAR (p->toRange().rng.interval, d.interval, 1.0e-6);
        EXPECT_EQ (p->defaultValue, d.defaultValue);

        if (d.firstName != nullptr)
        {
            EXPECT_EQ (p->valueNames[0], d.firstName);
        }
    }
}
