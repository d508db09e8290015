// The editors of the "dynamics" nodes inside their node component: the
// display-buffer editor of the kit nodes and the follower, and the
// up/down compressor's transfer curve with its level bar.

#include "nodes/dynamics/DynamicsEditors.h"
#include "nodes/graph/DataWrapper.h"
#include "nodes/network/NodeParameter.h"
#include "tests/nodes/generators/GeneratorTestSupport.h"
#include "tests/nodes/graph/editors/InNodeDataEditorTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace nodalis::test
{
namespace
{

// The reference cast throws when the node is not a WrapperNode, so a node of the wrong kind fails
// the test at this point. The caller owns the returned component, and each test declares the node
// before its editor so that the editor is destroyed first.
std::unique_ptr<juce::Component> editorOf (NodeBase* n)
{
    return std::unique_ptr<juce::Component> (dynamic_cast<WrapperNode&> (*n).createExtraComponent());
}

// The points of a path's sub-paths (moves and lines), in order.
std::vector<juce::Point<float>> pointsOf (const juce::Path& p)
{
    std::vector<juce::Point<float>> points;

    // The start of a sub-path counts as a point too, so even an empty sub-path shows up in the
    // result. Curve segments and close commands are skipped.
    for (juce::Path::Iterator i (p); i.next();)
        if (i.elementType == juce::Path::Iterator::startNewSubPath || i.elementType == juce::Path::Iterator::lineTo)
            points.push_back ({ i.x1, i.y1 });

    return points;
}

// Sets the first n samples of the read buffer's first channel (the rest 0).
void fillLevels (vantor::SimpleRingBuffer& rb, float value, int n)
{
    // Held across the clear and the refill, so that other code taking this lock never sees the
    // buffer emptied but not yet written.
    const juce::ScopedLock sl (rb.getWriterLock());
    auto& b = rb.getReadBuffer();
    b.clear();

    // The limit by the buffer's own length keeps a large n in range; n = 0 leaves the whole buffer
    // silent.
    for (int i = 0; i < juce::jmin (n, b.getNumSamples()); ++i)
        b.setSample (0, i, value);
}

// An empty string means a match. The callers compare with "", so a mismatch prints the returned
// text.
juce::String matchesReference (juce::Component& c, const juce::String& name)
{
    return matchesEditorReference (c, "tests/nodes/dynamics/images", "dynamics-editor-renders", name);
}

} // namespace

//==============================================================================
TEST (DynamicsEditors, EveryTypeAndBuildShowsItsEditorOnTheDisplaySlot)
{
    for (bool polyphonic : { false, true })
    {
        for (auto* id : { "gate", "comp", "limiter", "envelope_follower", "updown_comp" })
        {
            SCOPED_TRACE (juce::String (id) + (polyphonic ? ", 256 voices" : ", 1 voice"));
            LibraryNetwork net (polyphonic);
            auto n = net.create<dynamics::Factory> (juce::String ("dynamics.") + id);
            ASSERT_NE (n, nullptr);

            auto editor = editorOf (n.get());
            ASSERT_NE (editor, nullptr);

            // The up/down compressor has an editor type of its own. Its branch ends in continue,
            // because the display_editor checks further down hold only for the other four ids.
            if (juce::String (id) == "updown_comp")
            {
                auto* e = dynamic_cast<dynamics::updown_editor*> (editor.get());
                ASSERT_NE (e, nullptr);
                EXPECT_EQ (e->getBounds(), juce::Rectangle<int> (0, 0, 358, 330));
                EXPECT_EQ (e->getCurveView().getObject(), n.get());
                EXPECT_NE (dynamic_cast<vantor::SimpleRingBuffer*> (e->getObject()->getCurrentData()), nullptr);
                // The area reserved in the node is 10 pixels taller than the editor's own 330.
                EXPECT_EQ (dynamic_cast<WrapperNode&> (*n).getExtraComponentArea(), juce::Rectangle<int> (0, 0, 358, 340));
                continue;
            }

            auto* e = dynamic_cast<dynamics::display_editor*> (editor.get());
            ASSERT_NE (e, nullptr);
            EXPECT_EQ (e->getLinkButton().getName(), "displaybuffer");

            // The display buffer's own display: the modulation plotter.
            auto* plotter = dynamic_cast<vantor::ModPlotter*> (e->getHostedEditor());
            ASSERT_NE (plotter, nullptr);
            // This compares addresses: the plotter has to draw the very buffer held by the slot,
            // not one with equal contents.
            EXPECT_EQ (plotter->getRingBuffer(), e->getSlot()->getCurrentData());
            EXPECT_EQ (e->getBounds(), juce::Rectangle<int> (0, 0, 256, 80));
        }
    }
}

TEST (DynamicsEditors, TheUpDownLayoutCentresTheCurveAboveTheHandleRow)
{
    LibraryNetwork net (false);
    auto n = net.create<dynamics::Factory> ("dynamics.updown_comp");
    auto editor = editorOf (n.get());
    auto& e = dynamic_cast<dynamics::updown_editor&> (*editor);

    struct Case
    {
        int w, h;
        juce::Rectangle<int> curve, handle;
    };

    // The handle takes the bottom 28 pixels, and the curve is the largest centred square above it
    // with a margin of 10. At 358 x 330 that leaves 302 - 20 = 282 pixels, starting at x = (358 -
    // 282) / 2 = 38. At a height of 47 only 19 pixels remain above the handle, less than the two
    // margins, so the curve gets no size. At 20 the handle row itself shrinks to the full height.
    const Case cases[] = { { 358, 330, { 38, 10, 282, 282 }, { 0, 302, 358, 28 } },
                           { 400, 100, { 174, 10, 52, 52 }, { 0, 72, 400, 28 } },
                           { 200, 47, { 100, 10, 0, 0 }, { 0, 19, 200, 28 } },
                           { 100, 20, { 60, 10, 0, 0 }, { 0, 0, 100, 20 } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        // A change of size lays out the children before setSize returns, so the bounds can be read
        // at once.
        e.setSize (c.w, c.h);
        EXPECT_EQ (e.getCurveView().getBounds(), c.curve);
        EXPECT_EQ (e.getHandleBounds(), c.handle);
    }
}

TEST (DynamicsEditors, TheCurveFollowsTheNodesParameters)
{
    using viz = dynamics::updown_editor::viz;

    // The defaults pass every level unchanged: the line from (0, 1) to
    // (99, 0.01), after the two empty sub-paths that fix the height.
    {
        const auto points = pointsOf (viz::createPaths (nullptr, 0).curve);
        // Two points from the empty sub-paths plus 100 curve points, so curve point j sits at
        // index j + 2 in the checks that follow.
        ASSERT_EQ (points.size(), 102u);
        EXPECT_EQ (points[0], juce::Point<float> (0.0f, 0.0f));
        EXPECT_EQ (points[1], juce::Point<float> (1.0f, 1.0f));

        for (int j = 0; j < 100; ++j)
        {
            EXPECT_FLOAT_EQ (points[(size_t) j + 2].x, (float) j);
            // y grows downwards, so a point is 1 minus the output: an input of 0.25 at j = 25 is
            // drawn at 0.75.
            EXPECT_NEAR (points[(size_t) j + 2].y, 1.0f - 0.01f * (float) j, 1e-6f) << j;
        }
    }

    // Through the node: a high threshold of -12 dB at ratio 4 and no knee
    // compresses above it; the viz follows on its next rebuild.
    LibraryNetwork net (false);
    auto n = net.create<dynamics::Factory> ("dynamics.updown_comp");
    auto editor = editorOf (n.get());
    auto& curve = dynamic_cast<dynamics::updown_editor&> (*editor).getCurveView();

    n->getParameterFromName ("HighThreshold")->setValueSync (-12.0);
    n->getParameterFromName ("HighRatio")->setValueSync (4.0);
    n->getParameterFromName ("Knee")->setValueSync (0.0);
    // The parameters have to be set before this call. Rebuilding directly spares the test from
    // waiting for the view's own update.
    curve.rebuildPaths();

    const auto h = std::pow (10.0, -12.0 / 20.0);
    const auto points = pointsOf (curve.getPaths().curve);
    ASSERT_EQ (points.size(), 102u);

    // The threshold is about 0.251, so j = 25 is the last listed point on the unity line. At j =
    // 30 the output is (0.3 - 0.251) / 4 + 0.251 = 0.263, drawn at about 0.737.
    for (int j : { 10, 20, 25, 30, 60, 99 })
    {
        const auto x = 0.01 * j;
        const auto expected = x > h ? (x - h) / 4.0 + h : x;
        EXPECT_NEAR (points[(size_t) j + 2].y, 1.0 - expected, 1e-5) << j;
    }

    // Values outside the ranges are limited as the node's setters limit
    // them; a value that is no number keeps the scratch's default.
    const double wild[] = { std::numeric_limits<double>::quiet_NaN(), 1000.0, -6.0, 0.0, 7.0, 50.0, 50.0, 1.0 };
    const auto limited = pointsOf (viz::createPaths (wild, 8).curve);
    // The values are in the order of the node's parameters. Not-a-number becomes the default of
    // -100, the ratio 1000 becomes 100, the ratio 0 becomes 0.2 and the knee 7 becomes 0.5; the
    // others are already in range.
    const double tame[] = { -100.0, 100.0, -6.0, 0.2, 0.5, 50.0, 50.0, 1.0 };
    EXPECT_EQ (limited, pointsOf (viz::createPaths (tame, 8).curve));

    for (const auto& p : limited)
        EXPECT_TRUE (p.y >= 0.0f && p.y <= 1.0f);

    const auto grid = pointsOf (viz::createPaths (nullptr, 0).grid);
    EXPECT_EQ (grid.size(), 12u);
    // With y growing downwards, (0, 1) to (1, 0) rises from the bottom left to the top right.
    EXPECT_EQ (pointsOf (viz::createPaths (nullptr, 0).diagonal),
               (std::vector<juce::Point<float>> { { 0.0f, 1.0f }, { 1.0f, 0.0f } }));
}

TEST (DynamicsEditors, TheLevelBarJumpsToPeaksAndDecaysThreePercentPerTick)
{
    struct Step
    {
        float held, level, expected;
    };

    // The level is compared with the held value before the decay: 0.5 against a held 0.5 is no new
    // peak, so the result is 0.5 * 0.97 = 0.485. A level of 3 is capped at 1. A negative level is
    // never a peak here, and neither is a value that is no number, so both just let the bar decay.
    const Step steps[] = { { 0.0f, 0.0f, 0.0f },     { 0.5f, 0.0f, 0.485f }, { 0.5f, 0.8f, 0.8f },
                           { 0.5f, 0.5f, 0.485f },   { 0.2f, 3.0f, 1.0f },   { 0.5f, -0.9f, 0.485f },
                           { 0.5f, std::numeric_limits<float>::quiet_NaN(), 0.485f } };

    for (const auto& s : steps)
        EXPECT_FLOAT_EQ (dynamics::updown_editor::nextHeldLevel (s.held, s.level), s.expected) << s.held << " " << s.level;

    // Through the ticks: the first 1323 samples of the display buffer count.
    LibraryNetwork net (false);
    auto n = net.create<dynamics::Factory> ("dynamics.updown_comp");
    auto editor = editorOf (n.get());
    auto& e = dynamic_cast<dynamics::updown_editor&> (*editor);
    auto& rb = dynamic_cast<vantor::SimpleRingBuffer&> (*e.getObject()->getCurrentData());

    // Negative samples show that the tick takes the magnitude before it asks for the next held
    // level. The callback is called directly, so no message loop is needed.
    fillLevels (rb, -0.6f, 1323);
    e.timerCallback();
    EXPECT_FLOAT_EQ (e.getHeldLevel(), 0.6f);

    fillLevels (rb, 0.0f, 0);
    {
        // Index 1323 is the first sample outside the counted range. If it were read, the bar would
        // jump to 1 instead of decaying from 0.6 to about 0.565 in two ticks.
        const juce::ScopedLock sl (rb.getWriterLock());
        rb.getReadBuffer().setSample (0, 1323, 1.0f);
    }

    e.timerCallback();
    e.timerCallback();
    EXPECT_FLOAT_EQ (e.getHeldLevel(), 0.6f * 0.97f * 0.97f);
}

TEST (DynamicsEditors, SnapshotsOfTheCompDisplayAndTheUpDownCurve)
{
    LibraryNetwork net (false);
    auto comp = net.create<dynamics::Factory> ("dynamics.comp");
    auto compEditor = editorOf (comp.get());
    auto& display = dynamic_cast<dynamics::display_editor&> (*compEditor);
    auto& compBuffer = dynamic_cast<vantor::SimpleRingBuffer&> (*display.getSlot()->getCurrentData());

    // A ducking amount that rises and falls over the visible range.
    {
        const juce::ScopedLock sl (compBuffer.getWriterLock());
        auto& b = compBuffer.getReadBuffer();

        // One cosine period: 0 at the start, 0.8 in the middle and back towards 0 at the end.
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (0, i, 0.4f * (1.0f - std::cos (juce::MathConstants<float>::twoPi * (float) i / (float) b.getNumSamples())));
    }

    // The samples were written straight into the buffer, so the plotter is refreshed by hand
    // before the picture is taken.
    dynamic_cast<vantor::RingBufferComponentBase&> (*display.getHostedEditor()).refresh();
    EXPECT_EQ (matchesReference (display, "comp-display"), "");

    auto updown = net.create<dynamics::Factory> ("dynamics.updown_comp");
    auto updownEditor = editorOf (updown.get());
    auto& e = dynamic_cast<dynamics::updown_editor&> (*updownEditor);
    updown->getParameterFromName ("LowThreshold")->setValueSync (-30.0);
    updown->getParameterFromName ("LowRatio")->setValueSync (3.0);
    updown->getParameterFromName ("HighThreshold")->setValueSync (-12.0);
    updown->getParameterFromName ("HighRatio")->setValueSync (4.0);
    e.getCurveView().rebuildPaths();

    fillLevels (dynamic_cast<vantor::SimpleRingBuffer&> (*e.getObject()->getCurrentData()), 0.6f, 1323);
    // One tick lifts the level bar from 0 to 0.6, which gives the picture a fixed bar height.
    e.timerCallback();
    EXPECT_EQ (matchesReference (e, "updown-curve"), "");
}

} // namespace nodalis::test
