// The AHDSR graph: the nine values it reads, the outline's sections, the
// limits that keep it a number, the highlighted stage and its marker, and
// its render (compared with tests/ui/editors/images at the in-process
// tolerance: per channel within 8, at most 0.5 % of the pixels outside).

#include "ui/views/displays/AhdsrGraph.h"

#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/views/displays/RingBufferDisplayTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

#include <array>
#include <cmath>

namespace vantor::test
{
namespace
{

// A property object that keeps whatever size it is given.
struct AnySize : public SimpleRingBuffer::PropertyObject
{
    bool validateInt (const juce::Identifier&, int&) const override { return true; }
};

// attack, attack level, hold, decay, sustain, release, attack curve, 2 unused
using Values = std::array<float, 9>;

constexpr Values defaults { 100.0f, 0.0f, 50.0f, 300.0f, -6.0f, 500.0f, 0.5f, 0.0f, 0.0f };

struct GraphFixture
{
    explicit GraphFixture (int width = 206, int height = 106, int numValues = 9)
    {
        buffer = makeDisplayBuffer (new AnySize(), 1, numValues);
        graph.setSize (width, height);
        graph.setComplexDataUIBase (buffer.get());
    }

    void setValues (const Values& v)
    {
        fillReadBuffer (*buffer, [&v] (int, int i) { return i < (int) v.size() ? v[(size_t) i] : 0.0f; });
        graph.refresh();
    }

    SimpleRingBuffer::Ptr buffer;
    AhdsrGraph graph;
};

struct RecordingAhdsrLaf : public juce::LookAndFeel_V4,
                           public AhdsrGraph::LookAndFeelMethods
{
    void drawAhdsrBackground (juce::Graphics&, AhdsrGraph&) override { calls.add ("background"); }

    void drawAhdsrPath (juce::Graphics&, AhdsrGraph&, const juce::Path& p, bool isActive) override
    {
        calls.add (isActive ? "active" : "path");

        if (isActive)
            activePath = p;
    }

    void drawAhdsrBall (juce::Graphics&, AhdsrGraph&, juce::Point<float> p) override
    {
        calls.add ("ball");
        ball = p;
    }

    juce::StringArray calls;
    juce::Path activePath;
    juce::Point<float> ball;
};

juce::StringArray paintCalls (AhdsrGraph& graph, RecordingAhdsrLaf& laf)
{
    graph.setLookAndFeel (&laf);
    juce::Image image (juce::Image::ARGB, graph.getWidth(), graph.getHeight(), true);
    juce::Graphics g (image);
    graph.paint (g);
    graph.setLookAndFeel (nullptr);
    return laf.calls;
}

bool allPointsFinite (const juce::Path& p)
{
    juce::Path::Iterator it (p);

    while (it.next())
        for (auto v : { it.x1, it.y1, it.x2, it.y2, it.x3, it.y3 })
            if (! std::isfinite (v))
                return false;

    return true;
}

//==============================================================================
TEST (AhdsrGraph, ReadsExactlyNineValuesAndRebuildsOnlyOnAChange)
{
    GraphFixture f;
    f.setValues (defaults);
    EXPECT_EQ (f.graph.getValue (AhdsrGraph::AttackTime), 100.0f);
    EXPECT_EQ (f.graph.getValue (AhdsrGraph::SustainLevel), -6.0f);

    const auto outline = f.graph.getEnvelopePath().toString();
    const auto builds = f.graph.getNumPathRebuilds();

    // The same values again: a repaint, no rebuild.
    f.setValues (defaults);
    EXPECT_EQ (f.graph.getNumPathRebuilds(), builds);

    // Buffers of 8 and 10 samples change nothing.
    for (int n : { 8, 10 })
    {
        auto other = makeDisplayBuffer (new AnySize(), 1, n);
        fillReadBuffer (*other, [] (int, int) { return 1000.0f; });
        f.graph.setComplexDataUIBase (other.get());
        EXPECT_EQ (f.graph.getNumPathRebuilds(), builds) << n;
        EXPECT_EQ (f.graph.getEnvelopePath().toString(), outline) << n;
        EXPECT_EQ (f.graph.getValue (AhdsrGraph::AttackTime), 100.0f) << n;
    }

    // A changed value rebuilds.
    f.graph.setComplexDataUIBase (f.buffer.get());
    auto v = defaults;
    v[AhdsrGraph::ReleaseTime] = 800.0f;
    f.setValues (v);
    EXPECT_EQ (f.graph.getNumPathRebuilds(), builds + 1);
    EXPECT_NE (f.graph.getEnvelopePath().toString(), outline);
}

TEST (AhdsrGraph, SectionsFollowTheValues)
{
    // 206 x 106: g = 200 (the attack's room m = 40), f = 100.
    GraphFixture f;

    // Sustain at 0 dB wins over an attack level of -100 dB: the peak at the top.
    auto v = defaults;
    v[AhdsrGraph::SustainLevel] = 0.0f;
    v[AhdsrGraph::AttackLevel] = -100.0f;
    f.setValues (v);
    EXPECT_FLOAT_EQ (f.graph.getAttackPath().getBounds().getY(), 3.0f);
    EXPECT_FLOAT_EQ (f.graph.getHoldPath().getBounds().getY(), 3.0f);

    // Full-scale attack: a 40 pixel section.
    v = defaults;
    v[AhdsrGraph::AttackTime] = 20000.0f;
    f.setValues (v);
    EXPECT_FLOAT_EQ (f.graph.getAttackPath().getBounds().getWidth(), 40.0f);

    // A decay longer than the room ends at 80 % of the width; the release
    // starts there.
    v[AhdsrGraph::DecayTime] = 20000.0f;
    v[AhdsrGraph::HoldTime] = 20000.0f;
    f.setValues (v);
    EXPECT_FLOAT_EQ (f.graph.getDecayPath().getBounds().getRight(), 160.0f);
    EXPECT_FLOAT_EQ (f.graph.getReleasePath().getBounds().getX(), 160.0f);

    // A zero-length decay sits between the hold's end and the release.
    v = defaults;
    v[AhdsrGraph::DecayTime] = 0.0f;
    f.setValues (v);
    EXPECT_FLOAT_EQ (f.graph.getDecayPath().getBounds().getX(), f.graph.getHoldPath().getBounds().getRight());
}

TEST (AhdsrGraph, ValuesOutsideTheirRangeGiveAFinitePath)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    for (const auto& v : { Values { 100.0f, 6.0f, 50.0f, 300.0f, 6.0f, 500.0f, 0.5f, 0, 0 },
                           Values { nan, nan, nan, nan, nan, nan, nan, 0, 0 },
                           Values { -inf, inf, 1.0e9f, -5.0f, -inf, inf, 7.0f, 0, 0 } })
    {
        GraphFixture f;
        f.setValues (v);

        for (const auto* p : { &f.graph.getEnvelopePath(), &f.graph.getAttackPath(), &f.graph.getHoldPath(),
                               &f.graph.getDecayPath(), &f.graph.getReleasePath() })
        {
            EXPECT_TRUE (allPointsFinite (*p));
            EXPECT_FALSE (p->isEmpty());
        }

        for (int i = 0; i < AhdsrGraph::NumUsedValues; ++i)
            EXPECT_TRUE (std::isfinite (f.graph.getValue (i))) << i;
    }

    EXPECT_EQ (AhdsrGraph::limitValue (AhdsrGraph::AttackLevel, 6.0f), 0.0f);
    EXPECT_EQ (AhdsrGraph::limitValue (AhdsrGraph::SustainLevel, -200.0f), -100.0f);
    EXPECT_EQ (AhdsrGraph::limitValue (AhdsrGraph::DecayTime, 40000.0f), 20000.0f);
    EXPECT_EQ (AhdsrGraph::limitValue (AhdsrGraph::AttackCurve, nan), 0.0f);
}

TEST (AhdsrGraph, TheStageIsHighlightedAndTheMarkerFollowsIt)
{
    GraphFixture f;
    f.setValues (defaults);

    // No stage: before the first position, -1 (idle), 4 (no section).
    for (float position : { -99.0f, -1.0f, 4.0f, 4.5f, 6.0f })
    {
        if (position != -99.0f)
            f.graph.setBallPosition (position);

        RecordingAhdsrLaf laf;
        EXPECT_EQ (paintCalls (f.graph, laf).joinIntoString (","), "background,path") << position;
    }

    EXPECT_EQ (f.graph.getCurrentState(), 6);

    // A display index far beyond any stage (any number may be posted as a
    // buffer's display index) shows none and reads as no stage, not as a
    // wrapped integer.
    for (float position : { 3.0e9f, 1.0e30f, std::numeric_limits<float>::max() })
    {
        f.graph.setBallPosition (position);
        EXPECT_EQ (f.graph.getCurrentState(), -1) << position;

        RecordingAhdsrLaf laf;
        EXPECT_EQ (paintCalls (f.graph, laf).joinIntoString (","), "background,path") << position;
    }

    struct Case
    {
        float position;
        const juce::Path* section;
    };

    for (const auto& c : { Case { 0.25f, &f.graph.getAttackPath() }, Case { 1.5f, &f.graph.getHoldPath() },
                           Case { 2.5f, &f.graph.getDecayPath() }, Case { 3.0f, &f.graph.getReleasePath() },
                           Case { 5.75f, &f.graph.getReleasePath() } })
    {
        // The position arrives as the buffer's display index.
        f.graph.handleBufferEvent (ComplexDataUIUpdaterBase::EventType::DisplayIndex, c.position);
        EXPECT_EQ (f.graph.getCurrentState(), (int) c.position);

        RecordingAhdsrLaf laf;
        EXPECT_EQ (paintCalls (f.graph, laf).joinIntoString (","), "background,path,active,ball") << c.position;
        EXPECT_EQ (laf.activePath.toString(), c.section->toString()) << c.position;

        // Across the section by its share, on the outline.
        const auto bounds = c.section->getBounds();
        const auto share = c.position - std::floor (c.position);
        EXPECT_NEAR (laf.ball.x, bounds.getX() + share * bounds.getWidth(), 1.0e-3) << c.position;
        EXPECT_GT (laf.ball.y, 0.0f) << c.position;
        EXPECT_LT (laf.ball.y, (float) f.graph.getHeight() - 3.0f) << c.position;
    }

    // Any other event reads the buffer again.
    auto v = defaults;
    v[AhdsrGraph::AttackTime] = 10.0f;
    fillReadBuffer (*f.buffer, [&v] (int, int i) { return v[(size_t) i]; });
    f.graph.handleBufferEvent (ComplexDataUIUpdaterBase::EventType::ContentChange, 0);
    EXPECT_EQ (f.graph.getValue (AhdsrGraph::AttackTime), 10.0f);
}

TEST (AhdsrGraph, RendersTheEnvelopeWithTheMarkerInTheDecay)
{
    GraphFixture f (300, 120);
    f.setValues (defaults);
    f.graph.setBallPosition (2.4f);

    // On a dark backdrop: the graph's own background is transparent.
    juce::Image image (juce::Image::ARGB, 300, 120, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff202020));
        f.graph.paintEntireComponent (g, true);
    }

    EXPECT_EQ (checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/editors/images"),
                                      testHome().getChildFile ("ahdsr-graph-renders"), "ahdsr-graph-decay"),
               "");
}

} // namespace
} // namespace vantor::test
