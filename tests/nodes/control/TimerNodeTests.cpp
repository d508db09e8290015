// The timer of the "control" library: as a plain object counting blocks of
// a voice handler the test moves between voices, and inside networks that
// prepare it, re-send its parameters and drive a multiplier with it.

#include "nodes/control/TimerNode.h"
#include "tests/nodes/envelope/EnvelopeTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace nodalis;
using namespace nodalis::test;
using nodalis::control::ostrin_timer;

namespace
{
template <int NV>
struct TimerProbe
{
    using Node = control::timer<NV, ostrin_timer>;

    explicit TimerProbe (double sampleRate = 44100.0, int blockSize = 512) : node (std::make_unique<Node>())
    {
        node->createParameters (declarations);
        node->prepare ({ sampleRate, blockSize, 1, &handler });
    }

    void set (const juce::String& name, double v)
    {
        for (const auto& d : declarations)
            if (d.getId() == name)
            {
                d.callback.call (v);
                return;
            }

        ADD_FAILURE() << "no parameter " << name;
    }

    void mode (const char* text) { node->tType.setMode ("Value", juce::String (text)); }

    // One block (or frame) in the voice (-1: none renders), then the
    // modulation query of that voice: the value sent, or nothing.
    std::vector<double> block (int numSamples = 512, int voice = -1, bool asFrame = false)
    {
        handler.voiceIndex = voice;

        if (asFrame)
        {
            std::array<float, 2> f {};
            node->processFrame (f);
        }
        else
        {
            float samples[512] = {};
            float* channels[1] = { samples };
            ProcessData d;
            d.channels = channels;
            d.numChannels = 1;
            d.numSamples = numSamples;
            node->process (d);
        }

        auto sent = query();
        handler.voiceIndex = -1;
        return sent;
    }

    std::vector<double> query()
    {
        double v = -1.0;

        if (node->handleModulation (v) > 0)
            return { v };

        return {};
    }

    // The numbers (from 1) of the blocks that sent a value, over n blocks.
    std::vector<int> ticks (int numBlocks, int blockSize = 512)
    {
        std::vector<int> result;

        for (int i = 1; i <= numBlocks; ++i)
            if (! block (blockSize).empty())
                result.push_back (i);

        return result;
    }

    NodeTypeRegistry::Holder registry;
    VoiceHandler handler { NV > 1 };
    std::unique_ptr<Node> node;
    ParameterDataList declarations;
};

const std::vector<double> nothing;
} // namespace

//==============================================================================
TEST (TimerNode, TicksCountSamplesOfTheBlocksAt44100)
{
    struct Case
    {
        const char* what;
        double intervalMs;
        int expectedSamples;
        int numBlocks;
        std::vector<int> tickBlocks;
    };

    std::vector<int> everyBlock;

    for (int i = 1; i <= 5; ++i)
        everyBlock.push_back (i);

    const Case cases[] = {
        // 22050 / 512 = 43.07: the 44th block; the next 22050 samples after
        // the first (overshoot carried): 44100 / 512 = 86.13.
        { "500 ms", 500.0, 22050, 130, { 44, 87, 130 } },
        { "0.01 ms rounds to 0 samples", 0.01, 0, 5, everyBlock },
        // 220.5 samples round to the even 220, shorter than a block.
        { "5 ms, shorter than a block", 5.0, 220, 5, everyBlock },
        { "1 ms", 1.0, 44, 5, everyBlock },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TimerProbe<1> p;
        p.set ("Interval", c.intervalMs);
        EXPECT_EQ (p.node->t.get().samplesBetweenTicks.load(), c.expectedSamples);

        p.set ("Active", 1.0);
        EXPECT_EQ (p.query(), std::vector<double> { 1.0 }) << "switching on sends at once";
        EXPECT_EQ (p.ticks (c.numBlocks), c.tickBlocks);

        // An interval within a block keeps no growing deficit (the count
        // would overflow after hours at an interval of 0).
        EXPECT_GE (p.node->t.get().samplesLeft.load(), 0);
    }

    // Frames count one sample each: 44 frames at 1 ms.
    TimerProbe<1> frames;
    frames.set ("Interval", 1.0);
    frames.set ("Active", 1.0);
    frames.query();
    std::vector<int> frameTicks;

    for (int i = 1; i <= 88; ++i)
        if (! frames.block (1, -1, true).empty())
            frameTicks.push_back (i);

    EXPECT_EQ (frameTicks, (std::vector<int> { 44, 88 }));
}

TEST (TimerNode, ActiveSendsOnceWhenItChangesAndStopsTheTicks)
{
    TimerProbe<1> p;
    p.set ("Interval", 0.0);
    EXPECT_TRUE (p.ticks (3).empty()) << "a new timer is inactive";

    p.set ("Active", 1.0);
    EXPECT_EQ (p.query(), std::vector<double> { 1.0 });
    p.set ("Active", 1.0);
    EXPECT_EQ (p.query(), nothing) << "already active";

    EXPECT_EQ (p.ticks (2).size(), 2u);
    p.set ("Active", 0.0);
    EXPECT_EQ (p.query(), std::vector<double> { 1.0 }) << "switching off sends one value";
    EXPECT_TRUE (p.ticks (5).empty());

    // Non-finite values change nothing; an interval is kept in its range.
    p.set ("Active", std::numeric_limits<double>::quiet_NaN());
    p.set ("Interval", std::numeric_limits<double>::infinity());
    EXPECT_EQ (p.query(), nothing);
    EXPECT_EQ (p.node->t.get().samplesBetweenTicks.load(), 0);
    p.set ("Interval", 1.0e12);
    EXPECT_EQ (p.node->t.get().samplesBetweenTicks.load(), 88200);
    p.set ("Interval", -5.0);
    EXPECT_EQ (p.node->t.get().samplesBetweenTicks.load(), 0);
}

TEST (TimerNode, ModesProduceTheirValues)
{
    struct Case
    {
        const char* mode;
        std::vector<double> resetAndTicks; // the reset's value, then three ticks
    };

    const Case cases[] = {
        { "Ping", { 1.0, 1.0, 1.0, 1.0 } },
        { "Toggle", { 1.0, 0.0, 1.0, 0.0 } },
        { "Custom", { 0.0, 0.0, 0.0, 0.0 } },
        { "NoSuchMode", { 0.0, 0.0, 0.0, 0.0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        TimerProbe<1> p;
        p.set ("Interval", 0.0);
        p.set ("Active", 1.0);
        p.mode (c.mode);
        p.query();

        p.node->reset();
        std::vector<double> sent = p.query();

        for (int i = 0; i < 3; ++i)
            for (auto v : p.block())
                sent.push_back (v);

        EXPECT_EQ (sent, c.resetAndTicks);
    }

    // "Custom" is the mode an expression would serve; the logic says what
    // its source is without one.
    const ostrin_timer logic;
    const OptionalOstrinSource& source = logic;
    EXPECT_EQ (source.getClassId(), juce::Identifier ("timer"));
    EXPECT_EQ (source.getEmptyText(), juce::String());
    EXPECT_TRUE (source.isOptional());
    EXPECT_EQ (source.code, nullptr);
    const auto tester = source.createTester();
    ASSERT_NE (tester, nullptr);
    EXPECT_NE (dynamic_cast<OptionalOstrinSource::Tester<OptionalOstrinSource::DummyCallbackHandler>*> (tester.get()), nullptr);
    EXPECT_EQ (tester->getCode(), juce::String());

    // A toggling timer's reset starts from 0 again.
    TimerProbe<1> toggle;
    toggle.mode ("Toggle");
    toggle.set ("Interval", 0.0);
    toggle.set ("Active", 1.0);
    toggle.query();
    EXPECT_EQ (toggle.node->tType.getToggleState (0), 1.0);
    toggle.node->reset();
    EXPECT_EQ (toggle.query(), std::vector<double> { 1.0 });

    // Random: values in [0, 1) that differ, and the generator advances also
    // on an "Active" that switches nothing.
    TimerProbe<1> r;
    r.mode ("Random");
    r.set ("Interval", 0.0);
    r.set ("Active", 1.0);
    std::vector<double> values = r.query();

    for (int i = 0; i < 50; ++i)
        for (auto v : r.block())
            values.push_back (v);

    ASSERT_EQ (values.size(), 51u);

    for (auto v : values)
    {
        EXPECT_GE (v, 0.0);
        EXPECT_LT (v, 1.0);
    }

    EXPECT_NE (values[0], values[1]);
    const auto before = r.node->tType.getLastValue();
    r.set ("Active", 1.0);
    EXPECT_EQ (r.query(), nothing);
    EXPECT_NE (r.node->tType.getLastValue(), before) << "the generator advanced";
}

TEST (TimerNode, PolyphonicVoicesKeepTheirOwnRecordsAndToggleStates)
{
    TimerProbe<256> p;
    p.set ("Interval", 1.0); // 44 samples
    p.set ("Active", 1.0);   // outside the rendering: every voice

    for (int v : { 1, 2, 3 })
        EXPECT_EQ (p.block (10, v), std::vector<double> { 1.0 }) << "voice " << v << " was switched on";

    // Voice 3 runs 40 more samples and ticks at 44; voices 1 and 2 stay at
    // 10 counted samples.
    EXPECT_EQ (p.block (30, 3), nothing);
    EXPECT_EQ (p.block (10, 3), std::vector<double> { 1.0 });
    EXPECT_EQ (p.node->t[1].samplesLeft.load(), 34);
    EXPECT_EQ (p.node->t[2].samplesLeft.load(), 34);
    EXPECT_EQ (p.node->t[3].samplesLeft.load(), 44 - 50 + 44);

    // "Toggle" inside one voice flips that voice's state only.
    p.mode ("Toggle");
    EXPECT_EQ (p.block (44, 3), std::vector<double> { 1.0 });
    EXPECT_EQ (p.node->tType.getToggleState (3), 1.0);
    EXPECT_EQ (p.node->tType.getToggleState (1), 0.0);
    p.block (44, 1);
    EXPECT_EQ (p.node->tType.getToggleState (1), 1.0);

    // Outside the rendering, an "Active" change flips every state, and a
    // change of "Mode" to "Toggle" clears all 256 of them.
    p.set ("Active", 1.0);

    for (int v = 0; v < 256; ++v)
        EXPECT_EQ (p.node->tType.getToggleState (v), v == 1 || v == 3 ? 0.0 : 1.0) << v;

    p.mode ("Toggle");

    for (int v = 0; v < 256; ++v)
        ASSERT_EQ (p.node->tType.getToggleState (v), 0.0) << v;
}

//==============================================================================
// A one-channel network: the timer drives math.mul's "Value" over a signal
// of ones, so the output shows what it sent.
TEST (TimerNode, InANetworkItTogglesAMultiplierAndConvertsIntervalsWithThePreparedRate)
{
    EnvelopeNetwork net ({ node ("t", "control.timer"), node ("mul", "math.mul") }, false, 1, 44100.0, 512);
    auto* t = net["t"];
    ASSERT_NE (t, nullptr);
    EXPECT_NE (dynamic_cast<InterpretedModNode*> (t), nullptr);
    EXPECT_FALSE (t->isPolyphonic());
    EXPECT_EQ (t->getNodeDescription(), juce::String ("Create a periodic modulation signal if active"));

    for (auto* property : { "IsPolyphonic", "HasModeTemplateArgument", "TemplateArgumentIsPolyphonic", "IsOptionalOstrinNode" })
        EXPECT_TRUE (NodeTypeRegistry::hasProperty ("timer", property)) << property;

    using MonoTimer = control::timer<1, ostrin_timer>;
    auto& timer = net.object<MonoTimer> ("t");
    EXPECT_EQ (timer.t.get().samplesBetweenTicks.load(), 22050) << "the default 500 ms";

    timer.tType.mode.storeValue ("Toggle", nullptr);
    EXPECT_EQ (timer.tType.getModeIndex(), ostrin_timer::Toggle);

    net.setValue ("t", "Interval", 100.0);
    t->addModulationConnection ({}, net["mul"]->getParameterFromName ("Value"));
    net->prepareToPlay (44100.0, 512);

    // 100 ms = 4410 samples: full level after the reset, then silence, full ...
    const auto out = net.process (44100);
    int edges = 0;

    for (int i = 1; i < (int) out.size(); ++i)
    {
        if (out[(size_t) i] != out[(size_t) i - 1])
        {
            ++edges;
            const int expectedEdge = edges * 4410;
            EXPECT_LE (std::abs (i - expectedEdge), 512) << "edge " << edges << " at " << i;
        }
    }

    // The tenth tick falls into the block that holds the 44100th sample.
    EXPECT_EQ (out[0], 1.0f);
    EXPECT_EQ (edges, 10);

    // An interval set before prepare is converted again with the new rate.
    EnvelopeNetwork fast ({ node ("t", "control.timer") }, false, 1, 44100.0, 512);
    fast.setValue ("t", "Interval", 500.0);
    fast->prepareToPlay (48000.0, 512);
    EXPECT_EQ (fast.object<MonoTimer> ("t").t.get().samplesBetweenTicks.load(), 24000);

    // A polyphonic network builds the 256-voice timer.
    EnvelopeNetwork poly ({ node ("t", "control.timer") }, true);
    EXPECT_TRUE (poly["t"]->isPolyphonic());
}
